/*
 * Checks the paths a script names for saves and reads save records from them, turning every
 * failure into a display text. `refuse_path` judges the path text alone, `refuse_target` adds a
 * look at an existing target, and `read` runs `refuse_path`, then a bounded read of a regular
 * file, then the JSON decoding into `SaveGame`. Refusals that name the path share the form "I/O
 * error: <path>: <reason>".
 */
#include "ext/save_files.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "core/file.hpp"
#include "core/json.hpp"
#include "sim/base/limits.hpp"

namespace corvane::ext::save_files {

namespace {

/// The path as a message shows it: each NUL written as \0.
std::string shown(std::string_view path) {
    // A NUL shows as a backslash and a zero, so the message text never holds a raw NUL.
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
    // A failing `stat`, as for a missing file, refuses nothing, so a save may create its target;
    // `stat` follows links, so a link to a regular file passes.
    if (::stat(name.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        return refusal(path, make_error_code(FileError::not_regular).message());
    }
    return {};
}

Result<SaveGame, std::string> read(std::string_view path) {
    if (std::string refused = refuse_path(path); !refused.empty()) return Err{std::move(refused)};
    Result<std::string, std::error_code> text = read_regular_file(std::string(path), limits::save_bytes);
    if (!text) {
        const std::error_code error = text.error();
        // The refusals of this reader name the path; the system's own failures read
        // as before.
        if (error == FileError::not_regular || error == std::errc::file_too_large) {
            return Err{refusal(path, error.message())};
        }
        return Err{SaveError{SaveError::Io{error}}.display()};
    }
    Result<SaveGame, json::Error> save = json::from_string<SaveGame>(text.value());
    if (!save) return Err{SaveError{SaveError::Format{std::move(save).error()}}.display()};
    return std::move(save).value();
}

}  // namespace corvane::ext::save_files
