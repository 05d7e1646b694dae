#pragma once
// Files of the game's own and from outside. Reading a whole file from outside:
// only a regular file, opened without waiting (a FIFO or a device never blocks
// the reader), and only up to a size bound, so that neither /dev/zero nor an
// outsized file can exhaust memory. Writing: the pieces that files replaced
// through a temporary file and a rename share.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "core/result.hpp"

namespace corvane {

/// The faults of read_regular_file that the operating system has no code for.
enum class FileError { not_regular = 1 };

/// The category of FileError codes: "not a regular file".
const std::error_category& file_category();
std::error_code make_error_code(FileError e);

/// The whole content of the regular file at `path`. Fails with the operating
/// system's code (ENOENT, EACCES, ...), with FileError::not_regular for anything
/// but a regular file once links are followed, with EFBIG ("File too large")
/// beyond `max_bytes` (a file that grows past the bound while read included),
/// and with ENOMEM when the text cannot be held.
Result<std::string, std::error_code> read_regular_file(const std::filesystem::path& path, std::uint64_t max_bytes);

/// Writes all of `bytes` to the descriptor, going on after short writes and
/// interruptions; false with errno set on failure.
bool write_all(int fd, std::string_view bytes);

/// Flushes the entries of the folder at `dir` (renames, new files) to disk, so
/// that a rename survives a power loss. Failures are ignored: the files
/// themselves are complete either way.
void sync_directory(const std::filesystem::path& dir);

}  // namespace corvane

template <>
struct std::is_error_code_enum<corvane::FileError> : std::true_type {};
