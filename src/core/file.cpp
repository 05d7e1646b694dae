/*
 * Reads whole files from outside into memory within a size bound and reports each fault as a
 * std::error_code: an operating system code, or a code of its own category for an opened file that
 * is not regular. Also writes a buffer to a descriptor in full and flushes a folder's entries
 * after a rename. Every descriptor opened for reading is closed by a scope guard on every return
 * path.
 */
#include "core/file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

namespace corvane {

namespace {

class FileCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "file"; }
    // Only FileError::not_regular has a text; any other code of this category reads as unknown.
    std::string message(int code) const override {
        return code == static_cast<int>(FileError::not_regular) ? "not a regular file" : "unknown file error";
    }
};

std::error_code os_error(int code) { return {code, std::system_category()}; }

/// Closes the descriptor when it goes out of scope.
struct Descriptor {
    int fd;
    // A failed open leaves a negative descriptor, which is not closed.
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

const std::error_category& file_category() {
    static const FileCategory category;
    return category;
}

std::error_code make_error_code(FileError e) { return {static_cast<int>(e), file_category()}; }

Result<std::string, std::error_code> read_regular_file(const std::filesystem::path& path, std::uint64_t max_bytes) {
    // O_NONBLOCK lets the open of a FIFO without a writer return at once; the type check below
    // uses fstat on this descriptor, so it tests the very file that is read.
    const Descriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
    if (file.fd < 0) return Err{os_error(errno)};
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) return Err{os_error(errno)};
    if (!S_ISREG(st.st_mode)) return Err{make_error_code(FileError::not_regular)};
    const auto size = static_cast<std::uint64_t>(st.st_size);
    // An outsized file is refused before anything is allocated.
    if (size > max_bytes) return Err{os_error(EFBIG)};
    try {
        std::string text(static_cast<std::size_t>(size), '\0');
        std::size_t have = 0;
        for (;;) {
            // One byte more than the size found at the start tells a file that grew.
            if (have == text.size()) {
                // Once the buffer holds max_bytes, one more byte is read: any byte means the file
                // grew past the bound, and end of file means it fits exactly.
                if (text.size() >= max_bytes) {
                    char extra = 0;
                    ssize_t n = 0;
                    do n = ::read(file.fd, &extra, 1);
                    while (n < 0 && errno == EINTR);
                    if (n < 0) return Err{os_error(errno)};
                    if (n > 0) return Err{os_error(EFBIG)};
                    break;
                }
                // Growth for a file longer than its reported size, e.g. a reported size of 0 gives
                // room for 4096 bytes, then 4096 + 2048 + 4096 = 10240, never more than max_bytes.
                text.resize(std::min<std::uint64_t>(max_bytes, text.size() + (text.size() / 2) + 4096));
            }
            const ssize_t n = ::read(file.fd, text.data() + have, text.size() - have);
            if (n < 0) {
                if (errno == EINTR) continue;
                return Err{os_error(errno)};
            }
            // End of file can come before the size found at the start, if the file shrank.
            if (n == 0) break;
            have += static_cast<std::size_t>(n);
        }
        text.resize(have);
        return text;
    } catch (const std::bad_alloc&) {
        return Err{os_error(ENOMEM)};
    }
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A short write advances by the count written and loops for the rest.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void sync_directory(const std::filesystem::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace corvane
