#pragma once
// The fixed numbers of multiplayer: the protocol number and the limits and
// lengths that the lobby and the game messages share.

#include <cstddef>
#include <cstdint>

namespace corvane::net {

/// The one protocol number of the game messages, the lobby greeting, the LAN announcement and the metrics.
inline constexpr std::uint32_t PROTOCOL_VERSION = 11;

namespace limits {

/// Longest JSON text sent as a plain frame; longer texts are sent compressed (fixed).
inline constexpr std::size_t plain_frame = 4096;
/// Most bytes a player inflates from one compressed frame of the server (fixed: 256 MiB).
inline constexpr std::size_t down_inflate = 268'435'456;
/// Most bytes the server inflates from one compressed frame of a player (added: 1 MiB, far above any real player message).
inline constexpr std::size_t up_inflate = 1'048'576;

/// Game days an "Operation" game lasts unless the server is configured otherwise (fixed by the game's rules).
inline constexpr std::uint32_t operation_days = 270;
/// Game days a "Front" game lasts (fixed by the game's rules).
inline constexpr std::uint32_t front_days = 1095;
/// Game days a "Coalition" game lasts (fixed by the game's rules).
inline constexpr std::uint32_t coalition_days = 1095;

}  // namespace limits
}  // namespace corvane::net
