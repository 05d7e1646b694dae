#pragma once
// The fixed numbers of multiplayer: the protocol number, the clock table and the
// limits and lengths that the lobby and the game messages share.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace corvane::net {

/// The one protocol number of the game messages, the lobby greeting, the LAN announcement and the metrics (fixed by the protocol).
inline constexpr std::uint32_t PROTOCOL_VERSION = 11;
/// The program's version text: in a player's greeting, a crash report and the server's figures.
inline constexpr std::string_view PROGRAM_VERSION = "0.1.0-alpha.11";
/// Game hours per real second of a room's clock at the speeds 0 to 4 (fixed by the protocol).
inline constexpr std::array<double, 5> TICKS_PER_SECOND = {2.0, 6.0, 24.0, 72.0, 240.0};

namespace limits {

/// Game days an "Operation" game lasts unless the server is configured otherwise (fixed by the game's rules).
inline constexpr std::uint32_t operation_days = 270;
/// Game days a "Front" game lasts (fixed by the game's rules).
inline constexpr std::uint32_t front_days = 1095;
/// Game days a "Coalition" game lasts (fixed by the game's rules).
inline constexpr std::uint32_t coalition_days = 1095;

/// Longest JSON text sent as a plain frame; longer texts are sent compressed (fixed by the protocol).
inline constexpr std::size_t plain_frame = 4096;
/// Most bytes a player inflates from one compressed frame of the server, 256 MiB (fixed by the protocol).
inline constexpr std::size_t down_inflate = 268'435'456;
/// Most bytes the server inflates from one compressed frame of a player, 1 MiB, far above any real one (this project's bound).
inline constexpr std::size_t up_inflate = 1'048'576;
/// Most turns one call of a host's clock runs; the hours owed beyond them are dropped (fixed by the protocol).
inline constexpr std::uint32_t turns_per_advance = 64;
/// Most checkpoint checksums a host keeps, the oldest dropped first (fixed by the protocol).
inline constexpr std::size_t checksum_history = 64;
/// Seconds of host time between two snapshots a host makes for one player, as a snapshot costs milliseconds (this project's bound).
inline constexpr double snapshot_interval = 2.0;
/// Most orders of one player waiting for the next turn; a one-click order to hundreds of divisions fits (this project's bound).
inline constexpr std::size_t orders_waiting = 1024;
/// Most bytes of compact JSON of one player's orders waiting for the next turn (this project's bound).
inline constexpr std::size_t order_bytes_waiting = 65'536;

/// Most rooms of one lobby, rooms being built counted (fixed).
inline constexpr std::size_t rooms = 32;
/// Most members of one room (fixed).
inline constexpr std::size_t room_members = 64;
/// Chat lines a room keeps for those who join later (fixed).
inline constexpr std::size_t chat_lines = 20;
/// Most characters of a room's name (fixed).
inline constexpr std::size_t room_name_chars = 48;
/// Most players of one matched game (fixed).
inline constexpr std::size_t match_size = 8;
/// Fewest players of a matched game (fixed).
inline constexpr std::size_t smallest_match = 2;
/// Seconds the longest-waiting player waits before a match smaller than `match_size` opens (fixed).
inline constexpr double match_wait = 30.0;
/// Seconds between the opening of a matched room and the start of its game (fixed).
inline constexpr double start_delay = 30.0;
/// Seconds an empty room whose game never started is kept for its absent players (fixed).
inline constexpr double unstarted_expiry = 300.0;
/// Seconds an empty room whose game started is kept for its absent players (fixed: 7 days).
inline constexpr double started_expiry = 604'800.0;
/// Matched games get seeds from 0 to this number minus 1 (fixed).
inline constexpr std::uint64_t match_seeds = 1'000'000;
/// Accepted crash reports that may wait for the server loop to store them; more are not taken (fixed).
inline constexpr std::size_t crash_reports_waiting = 32;
/// Fewest characters of a greeting's cleaned identity token (fixed).
inline constexpr std::size_t token_chars = 16;

/// Request units a connection holds when full, and at the start (added: one peer cannot stall every room).
inline constexpr std::int64_t request_allowance = 60;
/// Request units a connection gets back per second of lobby time, up to a full allowance (added).
inline constexpr std::int64_t request_refill = 20;
/// Units of creating, configuring or joining a room: a content loaded or a world copied (added).
inline constexpr std::int64_t heavy_request = 10;
/// Units of a chat line, a country pick or new roles: a message to every member (added).
inline constexpr std::int64_t light_request = 1;

// The game server's connections and loop.

/// Period of the lobby's clock step (fixed).
inline constexpr std::chrono::milliseconds lobby_step{50};
/// A timer tick noticed later than this after its deadline counts as missed (fixed).
inline constexpr std::chrono::milliseconds late_tick{5};
/// Frames waiting for a player's writer at which the next message drops the player as slow (fixed).
inline constexpr std::size_t slow_frames = 50'000;
/// Bytes of frames waiting for a player's writer above which the next message drops the player as
/// slow, 64 MiB (added: frames of whole worlds would otherwise pile up for a peer that never reads).
inline constexpr std::size_t slow_bytes = 67'108'864;
/// Longest time for writing one frame to a player (added).
inline constexpr std::chrono::seconds frame_write_time{30};
/// Longest closing handshake with a player, and longest time left for the frame being written when a
/// slow or dead player is dropped (added).
inline constexpr std::chrono::seconds close_wait{1};
/// Longest time for a player's WebSocket opening handshake (added).
inline constexpr std::chrono::seconds handshake_time{10};
/// Silence of a player after which the server pings it (added).
inline constexpr std::chrono::seconds ping_after{30};
/// Silence of a player, pongs included, after which the server closes its connection (added).
inline constexpr std::chrono::seconds silence_close{60};
/// Pause after a failed accept before the next one (added: an error that persists would spin).
inline constexpr std::chrono::milliseconds accept_retry{100};
/// Largest WebSocket message a player may send, 1 MiB (added).
inline constexpr std::size_t player_message = 1'048'576;
/// Messages of one player waiting for the server loop at which its reader pauses (added).
inline constexpr std::size_t reader_waiting = 64;

// LAN discovery.

/// Most datagrams one scan for LAN games reads; the others wait in the socket for the next scan
/// (added: a flood of announcements cannot make one scan on the game's main thread long).
inline constexpr std::size_t lan_datagrams_per_scan = 256;
/// Most games a LAN scanner keeps; a game heard for the first time when it is full takes the place
/// of the one heard longest ago (added: announcements from many senders cannot grow it).
inline constexpr std::size_t lan_games = 128;

}  // namespace limits
}  // namespace corvane::net
