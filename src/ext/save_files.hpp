#pragma once
// The files a script names to `save_game` and `load_game`.
//
// A path from a script is outside input. It names a file only when it is not
// empty and holds no NUL character (the file system would stop reading at the
// first one and act on another file). A save is read only from a regular file,
// without blocking and within the size bound of saves (`read_regular_file`). A
// save replaces only a regular file or nothing: the finished text is renamed
// over the target, which would replace a device or folder entry of that name.
//
// Each refusal is a display text that names the path, in the form of the save
// failures' "I/O error: ..." texts.

#include <string>
#include <string_view>

#include "core/result.hpp"
#include "sim/world/save.hpp"

namespace corvane::ext::save_files {

/// The refusal of a path that names no file (empty, or holding a NUL), or the
/// empty text.
std::string refuse_path(std::string_view path);

/// The refusal of a save target that exists and is not a regular file (after
/// following links), or the empty text; also refuses what `refuse_path` does.
std::string refuse_target(std::string_view path);

/// The save record in the regular file at the path, or the display text of the
/// failure: a refusal above, a file that is not regular or over the bound, or
/// the failure of reading or of the record's form as `SaveGame::read` reports it.
Result<SaveGame, std::string> read(std::string_view path);

}  // namespace corvane::ext::save_files
