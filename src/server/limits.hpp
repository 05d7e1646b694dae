#pragma once
// Bounds of the game server on what outside peers may cost it, and the period of
// its room saves, gathered in one record so that tests can shrink them.

#include <chrono>
#include <cstddef>

#include "net/limits.hpp"

namespace corvane::serve {

/// Time and number limits of the server's connections.
struct Limits {
    /// Longest wait for one read of an administration request head.
    std::chrono::milliseconds admin_read_wait{5000};
    /// Longest time for the whole administration request head; the request is
    /// then answered with what was read.
    std::chrono::milliseconds admin_head_time{10000};
    /// Longest time for writing one administration answer; the connection is
    /// closed when it runs out.
    std::chrono::milliseconds admin_write_time{30000};
    /// Administration connections served at once; further ones wait in the
    /// listener's queue.
    std::size_t admin_connections = 64;
    /// Pause after an accept error that a later accept may not see again
    /// (a network error of one pending connection, descriptors or memory
    /// running short).
    std::chrono::milliseconds accept_retry{net::limits::accept_retry};

    /// Period of the room saves of a data directory (the first one at start);
    /// tests shorten it.
    std::chrono::milliseconds save_period{std::chrono::seconds(30)};

    // Player connections.

    /// Frames waiting for a player at which the next message to it drops the
    /// player as slow.
    std::size_t slow_frames = net::limits::slow_frames;
    /// Bytes of frames waiting for a player above which the next message to it
    /// drops the player as slow.
    std::size_t slow_bytes = net::limits::slow_bytes;
    /// Longest time for writing one frame; the connection is closed when it runs out.
    std::chrono::milliseconds frame_write_time{net::limits::frame_write_time};
    /// Longest closing handshake, and what is left of the frame being written
    /// when a slow or dead player is dropped.
    std::chrono::milliseconds close_wait{net::limits::close_wait};
    /// Longest WebSocket opening handshake.
    std::chrono::milliseconds handshake_time{net::limits::handshake_time};
    /// Silence after which a player is pinged.
    std::chrono::milliseconds ping_after{net::limits::ping_after};
    /// Silence, pongs included, after which a player's connection is closed.
    std::chrono::milliseconds silence_close{net::limits::silence_close};
    /// Largest WebSocket message a player may send.
    std::size_t player_message = net::limits::player_message;
    /// Messages of one player waiting for the loop at which its reader pauses.
    std::size_t reader_waiting = net::limits::reader_waiting;
};

}  // namespace corvane::serve
