#pragma once
// The built-in base pack: thirteen TOML files compiled into the library, so
// that a complete game can be built without reading any file. Its content is
// `Content::base()`.

#include "sim/content/pack.hpp"

namespace corvane::content {

/// A fresh copy of the base pack's files, file name to text (no "maps.toml":
/// games on the base content run on generated maps). No parsing takes place.
PackSource base_source();

}  // namespace corvane::content
