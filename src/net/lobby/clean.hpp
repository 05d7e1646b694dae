#pragma once
// Cleaning of the texts players send to the lobby.
//
// Texts are read as UTF-8 scalar values. Trimming removes characters with the
// Unicode White_Space property at both ends; the filter then drops control
// characters (U+0000 to U+001F and U+007F to U+009F), so white space that a
// control character hid at an end remains. Limits count the characters kept.
// A broken UTF-8 sequence reads as one U+FFFD, which the cleaned text keeps.

#include <cstddef>
#include <string>
#include <string_view>

namespace corvane::net::lobby {

/// The greeting's display name: trimmed, controls dropped, at most 24 characters.
std::string clean_name(std::string_view text);

/// The greeting's identity token: ASCII letters and digits only, at most 64 of them.
std::string clean_token(std::string_view text);

/// A chat line: trimmed, controls dropped, at most 300 characters.
std::string clean_chat(std::string_view text);

/// A room name asked for: trimmed, controls dropped, at most 48 characters.
/// The caller names an empty result after the asking player.
std::string clean_room_name(std::string_view text);

/// A crash report's program version: controls dropped (not trimmed), at most 40 characters.
std::string clean_crash_version(std::string_view text);

/// The longest a crash report is kept, in bytes.
inline constexpr std::size_t crash_report_bytes = 65'536;

/// A crash report kept byte for byte but cut to at most 65,536 bytes; a cut that
/// would fall inside a character moves back to the start of that character.
std::string cut_report(std::string_view text);

}  // namespace corvane::net::lobby
