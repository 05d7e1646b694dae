#pragma once
// The protocol number and the fixed bounds of multiplayer play.

#include <cstddef>
#include <cstdint>

namespace corvane::net {

/// The protocol number of the game messages, the lobby greeting, the LAN announcement and the metrics (fixed by the protocol).
inline constexpr std::uint32_t PROTOCOL_VERSION = 11;

namespace limits {

/// Longest JSON text sent as a plain frame; longer texts are sent compressed (fixed by the protocol).
inline constexpr std::size_t plain_frame = 4096;
/// Most bytes a player inflates from one compressed frame of the server, 256 MiB (fixed by the protocol).
inline constexpr std::size_t down_inflate = 268'435'456;
/// Most bytes the server inflates from one compressed frame of a player, 1 MiB, far above any real one (this project's bound).
inline constexpr std::size_t up_inflate = 1'048'576;

}  // namespace limits
}  // namespace corvane::net
