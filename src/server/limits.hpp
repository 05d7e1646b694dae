#pragma once
// Bounds of the game server on what outside peers may cost it, gathered in one
// record so that tests can shrink them.

#include <chrono>
#include <cstddef>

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
    std::chrono::milliseconds accept_retry{100};
};

}  // namespace corvane::serve
