#pragma once
// Files compiled into the library. The build generates their tables from the
// files themselves (cmake/embed_files.cmake), so the texts in the library are
// always the texts in the repository.

#include <span>
#include <string_view>

namespace corvane::content {

/// One embedded file: its name and its bytes, exactly as in the file.
struct EmbeddedFile {
    std::string_view name;
    std::string_view text;
};

/// The files of the built-in base pack (content/*.toml), in byte order of
/// their names. The texts live for the whole process.
std::span<const EmbeddedFile> base_pack_files();

}  // namespace corvane::content
