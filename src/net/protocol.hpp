#pragma once
// Message frames: every message between a player and a game server travels as
// one frame, one binary WebSocket message, which delimits it.
//
// A frame is the message's compact JSON text when that text is at most 4096
// bytes long, and otherwise the byte 0x00 followed by the zlib stream of the
// text at compression level 1. A JSON message begins with `{` or `"`, so the
// first byte alone tells the two forms apart. The 4096-byte threshold binds only
// the sender: the decoder takes either form at any size.
//
// Decoding is a pure function of the frame: it keeps nothing, changes nothing,
// and returns every failure as a `json::Error`. A compressed frame is inflated
// in growing pieces and refused as soon as its text would pass the caller's
// bound, so a small hostile frame cannot make the decoder allocate or parse more
// than that bound.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"
#include "net/limits.hpp"

namespace corvane::net::protocol {

/// The frame of a message's JSON text: the text itself up to `limits::plain_frame`
/// bytes, above that 0x00 and the text's zlib stream at level 1.
std::vector<std::uint8_t> frame_text(std::string_view text);

/// The text held by the zlib stream of a compressed frame (the bytes after its
/// 0x00). Refused with "bad compressed message: " and the kind of damage (`empty
/// stream`, `truncated stream`, `bad data`, `bad checksum`, `too large`,
/// `trailing data`), with no position: "too large" as soon as the text would
/// pass `max_inflate` bytes, "trailing data" for bytes after the stream's end.
Result<std::string, json::Error> inflate(std::span<const std::uint8_t> stream, std::size_t max_inflate);

/// The frame of a message. Every message has a JSON form, so this cannot fail.
template <class T>
std::vector<std::uint8_t> encode(const T& message) {
    return frame_text(json::to_string(message));
}

/// The message a frame holds. A plain frame (empty, or not beginning with 0x00)
/// is read as one JSON value, white space around it allowed; a compressed one is
/// inflated, at most `max_inflate` bytes, and its text read by the same rule.
/// The JSON reader's errors pass through unchanged.
template <class T>
Result<T, json::Error> decode(std::span<const std::uint8_t> frame, std::size_t max_inflate = limits::down_inflate) {
    if (frame.empty() || frame.front() != 0x00) {
        return json::from_string<T>(std::string_view(reinterpret_cast<const char*>(frame.data()), frame.size()));
    }
    Result<std::string, json::Error> text = inflate(frame.subspan(1), max_inflate);
    if (!text.ok()) return Err{std::move(text).error()};
    return json::from_string<T>(*text);
}

}  // namespace corvane::net::protocol
