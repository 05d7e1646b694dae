/*
 * Writes and reads save records as JSON files and renders their errors as text. Writing builds the
 * whole text first, then puts it into a uniquely named temporary file beside the target, syncs it
 * and renames it over the target, so the path holds either the old file or the new one. Reading
 * caps the file size, parses the text and reports an allocation failure as an I/O error. Both text
 * forms of SaveError visit the error variant with one overload helper built from lambdas.
 */
#include "sim/world/save.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <new>
#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

#include "core/file.hpp"
#include "sim/base/limits.hpp"
#include "sim/content/content.hpp"

namespace corvane {

namespace {

// Wraps an errno value in the system category, which debug() later prints in its Os form.
SaveError io_error(int error) { return SaveError{SaveError::Io{std::error_code(error, std::system_category())}}; }

/// Creates a new file next to the target, named after it, that no other writer
/// uses; its descriptor, or -1 with errno set.
int create_temporary(const std::filesystem::path& target, std::filesystem::path& temporary) {
    // One counter shared by every call in the process keeps names apart between threads, while the
    // pid in the stem keeps them apart between processes.
    static std::atomic<std::uint64_t> counter{0};
    const std::filesystem::path folder = target.parent_path();
    const std::string stem = "." + target.filename().string() + "." + std::to_string(::getpid()) + ".";
    // O_EXCL makes open fail with EEXIST when the name is taken, and only that failure moves on to
    // the next counter value; any other error returns at once. After 100 taken names the result is
    // -1 with errno still EEXIST.
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = folder / (stem + std::to_string(counter.fetch_add(1)) + ".tmp");
        // The 0666 mode is narrowed by the process umask.
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Merges several lambdas into one callable whose call operators overload each other, so std::visit
// picks the lambda matching each error variant; the deduction guide below lets Overloaded{...} be
// written without template arguments.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

/// [("id", "version"), ...]
std::string debug_packs(const std::vector<PackVersion>& packs) {
    // Each pair is quoted by debug_quoted, so one pack gives [("base", "1.0")] and an empty list
    // gives [].
    std::string out = "[";
    for (std::size_t i = 0; i < packs.size(); ++i) {
        if (i != 0) out += ", ";
        out += '(' + json::debug_quoted(packs[i].first) + ", " + json::debug_quoted(packs[i].second) + ')';
    }
    return out + "]";
}

/// id version, id version
std::string display_packs(const std::vector<PackVersion>& packs) {
    // No quoting here: two packs give "base 1.0, extra 2", and an empty list gives an empty
    // string.
    std::string out;
    for (std::size_t i = 0; i < packs.size(); ++i) {
        if (i != 0) out += ", ";
        out += packs[i].first + ' ' + packs[i].second;
    }
    return out;
}

}  // namespace

SavedContent SavedContent::of(const content::Content& content) {
    SavedContent saved;
    saved.packs.reserve(content.packs.size());
    for (const content::PackInfo& pack : content.packs) saved.packs.emplace_back(pack.id, pack.version);
    saved.fingerprint = content.fingerprint;
    return saved;
}

Result<Ok, SaveError> SaveGame::write(const std::filesystem::path& path) const {
    // A bare file name has an empty parent, so folder creation is skipped and "." is synced at the
    // end instead.
    const std::filesystem::path folder = path.parent_path();
    if (!folder.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec) return Err{SaveError{SaveError::Io{ec}}};
    }
    const std::string text = json::to_string(*this);

    std::filesystem::path temporary;
    const int fd = create_temporary(path, temporary);
    if (fd < 0) return Err{io_error(errno)};
    // errno is captured right after the first failing call, before close can overwrite it; a close
    // failure counts only when nothing failed earlier.
    const bool written = write_all(fd, text) && ::fsync(fd) == 0;
    int error = written ? 0 : errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    // The rename runs only after write, sync and close all succeeded, and on POSIX it replaces the
    // target in one step.
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        return Err{io_error(error)};
    }
    // Make the rename itself durable; the save is complete either way.
    sync_directory(folder.empty() ? std::filesystem::path(".") : folder);
    return Ok{};
}

Result<SaveGame, SaveError> SaveGame::read(const std::filesystem::path& path) {
    // Files over limits::save_bytes or not regular come back as error codes and become Io.
    Result<std::string, std::error_code> text = read_regular_file(path, limits::save_bytes);
    if (!text) return Err{SaveError{SaveError::Io{text.error()}}};
    try {
        Result<SaveGame, json::Error> save = json::from_string<SaveGame>(*text);
        if (!save) return Err{SaveError{SaveError::Format{std::move(save).error()}}};
        return std::move(save).value();
    } catch (const std::bad_alloc&) {
        return Err{io_error(ENOMEM)};
    }
}

std::string SaveError::debug() const {
    return std::visit(
        Overloaded{
            [](const Io& e) {
                const std::string message = json::debug_quoted(e.error.message());
                // Codes of the system category print as Os; codes of any other category also name
                // their category.
                if (e.error.category() == std::system_category()) {
                    return "Io(Os { code: " + std::to_string(e.error.value()) + ", message: " + message + " })";
                }
                return "Io(Custom { category: " + json::debug_quoted(e.error.category().name()) +
                       ", code: " + std::to_string(e.error.value()) + ", message: " + message + " })";
            },
            [](const Format& e) {
                return "Format(Error(" + json::debug_quoted(e.error.message) + ", line: " +
                       std::to_string(e.error.line) + ", column: " + std::to_string(e.error.column) + "))";
            },
            [](const Version& e) { return "Version(" + std::to_string(e.version) + ")"; },
            [](const Mismatch&) { return std::string("Mismatch"); },
            [](const Content& e) {
                return "Content { saved: " + debug_packs(e.saved) + ", loaded: " + debug_packs(e.loaded) + " }";
            },
        },
        kind);
}

std::string SaveError::display() const {
    return std::visit(
        Overloaded{
            [](const Io& e) { return "I/O error: " + e.error.message(); },
            [](const Format& e) { return "corrupt save: " + e.error.display(); },
            [](const Version& e) {
                return "unsupported save version " + std::to_string(e.version) + " (expected " +
                       std::to_string(save_version) + ")";
            },
            [](const Mismatch&) { return std::string("save does not match the current map generator"); },
            [](const Content& e) {
                return "save was made with content [" + display_packs(e.saved) + "] but [" +
                       display_packs(e.loaded) + "] is loaded";
            },
        },
        kind);
}

}  // namespace corvane

namespace corvane::json {

// Explicit instantiations matching the extern declarations in the header, so the SaveGame JSON
// code is compiled only in this file.
template void write(Writer&, const SaveGame&);
template void read(Reader&, SaveGame&);

}  // namespace corvane::json
