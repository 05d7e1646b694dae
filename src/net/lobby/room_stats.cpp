// The statistics of every room of the lobby: the facts the lobby keeps of each
// room (its members' names and countries, its clock) handed with the room's
// world to `room_stats_of`.

#include <vector>

#include "net/lobby/server.hpp"
#include "net/lobby/stats.hpp"

namespace corvane::net::lobby {

std::vector<RoomStats> Server::room_stats() const {
    std::vector<RoomStats> all;
    all.reserve(rooms.size());
    // One list of members, refilled for every room.
    std::vector<MemberFacts> members;
    for (const auto& [id, room] : rooms) {
        // The host's players in ascending id who are members of the room and
        // whose connection is still registered.
        members.clear();
        for (const auto& [player, seat] : room.host.players) {
            const auto member = room.members.find(player);
            if (member == room.members.end()) continue;
            const auto conn = conns.find(member->second);
            if (conn == conns.end()) continue;
            members.push_back(MemberFacts{
                .name = conn->second.name ? std::optional<std::string_view>(*conn->second.name) : std::nullopt,
                .country = seat.country});
        }
        const RoomFacts facts{.id = id,
                              .name = room.name,
                              .owner_name = room.owner_name,
                              .settings = room.settings,
                              .started = room.started,
                              .paused = room.host.paused,
                              .speed = room.host.speed,
                              .desyncs = room.host.desyncs,
                              .now = now,
                              .empty_since = room.empty_since,
                              .absent = room.absent.size(),
                              .members = members};
        all.push_back(room_stats_of(facts, room.host.sim.geo, room.host.sim.state));
    }
    return all;
}

}  // namespace corvane::net::lobby
