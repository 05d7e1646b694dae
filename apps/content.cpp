// corvane content [DIR ...]: loads content packs and shows what they resolve to.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands.hpp"
#include "sim/content/base.hpp"
#include "sim/content/content.hpp"
#include "sim/content/pack.hpp"
#include "sim/content/toml.hpp"

namespace corvane::cli {
namespace {

constexpr std::string_view usage_text = "usage: corvane content [DIR ...]\n";

/// Closes a file descriptor when it goes out of scope.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

/// Reads one pack file. Absent (nothing under the name): none and no error.
/// Anything under the name that is not a readable regular file, after following
/// links, is an error naming it; the file is opened without waiting, so a FIFO
/// or a device never blocks, and its size is tested before it is read.
std::optional<std::string> read_pack_file(const std::string& path, std::string& error) {
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0) {
        if (errno == ENOENT) return std::nullopt;
        error = path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    const Descriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
    if (file.fd < 0) {
        error = path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) {
        error = path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        error = path + ": not a regular file";
        return std::nullopt;
    }
    const auto limit = static_cast<std::uint64_t>(content::toml::max_document_bytes);
    if (static_cast<std::uint64_t>(st.st_size) > limit) {
        error = path + ": larger than " + std::to_string(limit) + " bytes";
        return std::nullopt;
    }
    std::string text(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t have = 0;
    for (;;) {
        // One byte more than the size read at the start tells a file that grew.
        if (have == text.size()) {
            if (text.size() > limit) {
                error = path + ": larger than " + std::to_string(limit) + " bytes";
                return std::nullopt;
            }
            text.resize(text.size() + 1);
        }
        const ssize_t n = ::read(file.fd, text.data() + have, text.size() - have);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = path + ": " + std::strerror(errno);
            return std::nullopt;
        }
        if (n == 0) break;
        have += static_cast<std::size_t>(n);
    }
    text.resize(have);
    return text;
}

}  // namespace

bool read_pack(std::string_view dir, content::PackSource& pack, std::string& error) {
    struct stat st {};
    const std::string folder(dir);
    if (::stat(folder.c_str(), &st) != 0) {
        error = folder + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        error = folder + ": not a directory";
        return false;
    }
    for (const std::string_view name : content::PACK_FILES) {
        const std::string path = folder + "/" + std::string(name);
        std::optional<std::string> text = read_pack_file(path, error);
        if (!error.empty()) return false;
        if (text) pack.files.emplace(std::string(name), std::move(*text));
    }
    return true;
}

namespace {

void print(const content::Content& c) {
    for (const content::PackInfo& p : c.packs) std::printf("%s %s\n", p.id.c_str(), p.version.c_str());
    std::printf("fingerprint %016" PRIx64 "\n", c.fingerprint);
}

/// Prints one error line; the exit status of a failed load.
int failed(const std::string& what) {
    std::fprintf(stderr, "corvane content: %s\n", what.c_str());
    return 1;
}

}  // namespace

int run_content(std::span<const std::string_view> args) {
    const std::optional<Arguments> parsed = parse_arguments("content", usage_text, {}, args.size(), args);
    if (!parsed) return 2;
    if (parsed->help) return 0;
    try {
        if (parsed->plain.empty()) {
            print(*content::Content::base());
            return 0;
        }
        std::vector<content::PackSource> packs(parsed->plain.size());
        for (std::size_t i = 0; i < packs.size(); ++i) {
            std::string error;
            if (!read_pack(parsed->plain[i], packs[i], error)) return failed(error);
        }
        const auto loaded = content::Content::load(packs);
        if (!loaded) {
            // The loader's own text, as pack authors read it everywhere: a value
            // that fails inside a key gives a second line "in `path`".
            std::string text = loaded.error().display();
            if (!text.ends_with('\n')) text += '\n';
            std::fputs(text.c_str(), stderr);
            return 1;
        }
        print(*loaded);
        return 0;
    } catch (const std::bad_alloc&) {
        return failed("out of memory");
    }
}

}  // namespace corvane::cli
