#include "net/lobby/messages.hpp"

#include <array>
#include <string_view>
#include <variant>

namespace corvane::net::lobby {

// The variant names are the wire names, and the declaration order is the order
// the variants are known by: both are pinned here, where a reordering or a
// misspelt name stops the build.
static_assert(json::Codec<Up>::names == std::array<std::string_view, 13>{
                                            "Hello", "ListRooms", "CreateRoom", "ConfigureRoom", "JoinRoom",
                                            "LeaveRoom", "PickCountry", "SetRoles", "Chat", "Game", "FindMatch",
                                            "CancelMatch", "CrashReport"});
static_assert(json::Codec<Down>::names == std::array<std::string_view, 12>{
                                              "Hello", "Library", "Rooms", "Room", "RoomContent", "Members", "Chat",
                                              "Error", "Left", "Queue", "Game", "Thanks"});

}  // namespace corvane::net::lobby

namespace corvane::json {

template void write(Writer&, const net::lobby::Up&);
template void read(Reader&, net::lobby::Up&);
template void write(Writer&, const net::lobby::Down&);
template void read(Reader&, net::lobby::Down&);

}  // namespace corvane::json
