#pragma once
// Translation catalogues carried in content packs.
//
// A pack may hold gettext PO files, one per language, in its folder "locale":
// "locale/de.po" holds the German texts. When a room's pack files arrive, the
// online session reads every catalogue among them and hands the scripts one
// Dictionary per language code, from source text to translation; the engine
// applies them. Reading never fails: whatever does not read as an entry is
// skipped, and only entries whose source text and translation are both
// non-empty are kept (so the header entry and untranslated entries never
// appear).

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/variant.hpp"

namespace corvane::ext::online {

/// The (source text, translation) pairs of a catalogue's complete entries, in
/// file order. Lines are split at line feeds, a carriage return ending a line
/// is dropped and each line trimmed; "msgid ", "msgstr ", "msgstr[0] " and
/// continuation lines (starting with a double quote) are read, the plural
/// source and further plural forms ignored, comments and other keywords
/// skipped. An empty line or the next "msgid " completes an entry.
std::vector<std::pair<std::string, std::string>> parse_po(std::string_view text);

/// The value of one quoted catalogue string: trimmed, one double quote taken
/// off each end where present, and the escapes \n, \" and \\ resolved once
/// from left to right; any other backslash stays with the character after it.
std::string unquote(std::string_view text);

/// The catalogues among a room's pack files: language code to a Dictionary
/// from source text to translation. Packs are read in the given order, each
/// pack's files in name order; a file is a catalogue when its name is
/// "locale/<code>.po" (the code may hold slashes or be empty). A later pair
/// with the same source text replaces the earlier one, and a later pack's
/// catalogue of a code replaces the earlier one whole. Empty when no pack
/// holds a catalogue.
engine::Dictionary collect_translations(std::span<const std::map<std::string, std::string>> packs);

}  // namespace corvane::ext::online
