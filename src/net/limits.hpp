#pragma once
// The protocol number and the fixed bounds of multiplayer play.

#include <cstddef>
#include <cstdint>

namespace corvane::net {

/// The protocol number of the game messages, the lobby greeting, the LAN announcement and the metrics (fixed).
inline constexpr std::uint32_t PROTOCOL_VERSION = 11;

namespace limits {

/// Longest JSON text sent as a plain frame; longer texts are sent compressed (fixed).
inline constexpr std::size_t plain_frame = 4096;
/// Most bytes a player inflates from one compressed frame of the server (fixed: 256 MiB).
inline constexpr std::size_t down_inflate = 268'435'456;
/// Most bytes the server inflates from one compressed frame of a player (added: 1 MiB, far above any real player message).
inline constexpr std::size_t up_inflate = 1'048'576;

}  // namespace limits
}  // namespace corvane::net
