#pragma once
// The rules value that the lobby greeting carries.

#include <cstdint>

namespace corvane::net::protocol {

/// A 64-bit digest of the sources of the game rules (every file under src/core and
/// src/sim), computed when the program is built. A player's program and a server
/// built from the same sources derive the same value; the server refuses any other.
std::uint64_t rules_value();

}  // namespace corvane::net::protocol
