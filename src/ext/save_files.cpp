#include "ext/save_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "core/json.hpp"

namespace corvane::ext::save_files {

namespace {

/// The path as a message shows it: each NUL written as \0.
std::string shown(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (const char c : path) {
        if (c == '\0') {
            out += "\\0";
        } else {
            out += c;
        }
    }
    return out;
}

std::string refusal(std::string_view path, std::string_view reason) {
    return "I/O error: " + shown(path) + ": " + std::string(reason);
}

std::string io_text(int error) {
    return SaveError{SaveError::Io{std::error_code(error, std::system_category())}}.display();
}

/// Closes the descriptor when the reading ends, however it ends.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

std::string refuse_path(std::string_view path) {
    if (path.empty()) return "I/O error: the path is empty";
    if (path.find('\0') != std::string_view::npos) return refusal(path, "the path holds a NUL character");
    return {};
}

std::string refuse_target(std::string_view path) {
    if (std::string refused = refuse_path(path); !refused.empty()) return refused;
    struct stat info {};
    const std::string name(path);
    if (::stat(name.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return refusal(path, "not a regular file");
    return {};
}

Result<SaveGame, std::string> read(std::string_view path) {
    if (std::string refused = refuse_path(path); !refused.empty()) return Err{std::move(refused)};
    const std::string name(path);
    // Opening a FIFO without a writer for reading would wait for one.
    const Descriptor file{::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (file.fd < 0) return Err{io_text(errno)};
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) return Err{io_text(errno)};
    if (!S_ISREG(info.st_mode)) return Err{refusal(path, "not a regular file")};
    const std::string too_large = "larger than " + std::to_string(max_save_bytes) + " bytes";
    if (static_cast<std::uint64_t>(info.st_size) > max_save_bytes) return Err{refusal(path, too_large)};

    // The size may change while the file is read: the bound holds for what is read.
    std::string text;
    text.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(file.fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return Err{io_text(errno)};
        }
        if (text.size() + static_cast<std::size_t>(n) > max_save_bytes) return Err{refusal(path, too_large)};
        text.append(buffer, static_cast<std::size_t>(n));
    }
    Result<SaveGame, json::Error> save = json::from_string<SaveGame>(text);
    if (!save) return Err{SaveError{SaveError::Format{std::move(save).error()}}.display()};
    return std::move(save).value();
}

}  // namespace corvane::ext::save_files
