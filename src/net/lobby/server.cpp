/*
 * Shared lobby helpers: turning a floating-point time left into whole microseconds or seconds,
 * single refusals, and fanning a room host's output out to member connections. It also covers job
 * handoff to the loop, where `building` counts taken jobs until `room_ready` lowers it. Room ids
 * come from a wrapping search that skips 0, and `room_of` lazily clears a connection's stale room
 * record.
 */
#include "net/lobby/server.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>
#include <variant>

namespace corvane::net::lobby {

Messages error(std::uint64_t conn, std::string_view text) {
    Messages out;
    out.emplace_back(conn, down::Error{std::string(text)});
    return out;
}

std::int64_t micros_left(double left) {
    // 10^12 seconds (over 30,000 years), 10^18 microseconds: inside the 64-bit range.
    constexpr double most = 1e12;
    // Checked first: NaN would pass through `clamp` unchanged.
    if (std::isnan(left)) return 0;
    const double micros = std::clamp(left, -most, most) * 1e6;
    return static_cast<std::int64_t>(std::llround(micros));
}

std::uint32_t whole_seconds(double left) {
    constexpr std::int64_t per_second = 1'000'000;
    constexpr std::int64_t most = std::numeric_limits<std::uint32_t>::max();
    const std::int64_t micros = micros_left(left);
    if (micros <= 0) return 0;
    // Rounded up. Example: 30,000,001 µs gives 30 + 1 = 31, while 30,000,000 µs gives 30. The cap
    // matters because up to 10^12 s can arrive here.
    return static_cast<std::uint32_t>(std::min(micros / per_second + (micros % per_second != 0 ? 1 : 0), most));
}

// A remainder under half a microsecond already counts as due.
bool due(double left) { return micros_left(left) <= 0; }

Server Server::make(std::string name, Library library, std::uint64_t rng_seed) {
    Server server{.name = std::move(name), .library = std::move(library)};
    server.rng = rng_seed;
    return server;
}

// A reused id loses its old room and name records.
void Server::connect(std::uint64_t conn) { conns.insert_or_assign(conn, Conn{}); }

Messages Server::route(std::uint32_t room, std::vector<Outgoing> out) const {
    Messages messages;
    const auto found = rooms.find(room);
    if (found == rooms.end()) return messages;
    const auto& members = found->second.members;
    for (Outgoing& o : out) {
        if (auto* to = std::get_if<outgoing::To>(&o)) {
            const auto member = members.find(to->player);
            if (member != members.end()) messages.emplace_back(member->second, down::Game{std::move(to->msg)});
        } else {
            // Each member gets its own copy of a message meant for all.
            const ServerMsg& msg = std::get<outgoing::All>(o).msg;
            for (const auto& [player, conn] : members) messages.emplace_back(conn, down::Game{msg});
        }
    }
    return messages;
}

std::size_t Server::online() const {
    return static_cast<std::size_t>(
        std::count_if(conns.begin(), conns.end(), [](const auto& entry) { return entry.second.name.has_value(); }));
}

std::vector<RoomJob> Server::take_jobs() {
    std::vector<RoomJob> taken = std::move(jobs);
    // Cleared explicitly because a moved-from vector is not guaranteed empty.
    jobs.clear();
    building += taken.size();
    return taken;
}

std::uint32_t Server::fresh_room_id() {
    constexpr std::uint32_t last = std::numeric_limits<std::uint32_t>::max();
    // Wraps from 4294967295 to 1, so 0 is never handed out.
    const auto after = [](std::uint32_t id) { return id == last ? 1u : id + 1; };
    // Fewer rooms than ids are ever open, so the search ends.
    std::uint32_t id = next_room_id == 0 ? 1 : next_room_id;
    while (rooms.contains(id)) id = after(id);
    next_room_id = after(id);
    return id;
}

std::uint64_t Server::rooms_and_jobs() const { return rooms.size() + jobs.size() + building; }

Room* Server::room_of(Conn& conn) {
    if (!conn.room) return nullptr;
    const auto found = rooms.find(conn.room->first);
    if (found == rooms.end()) {
        // Clearing here lets every caller treat a removed room as no room.
        conn.room.reset();
        return nullptr;
    }
    return &found->second;
}

}  // namespace corvane::net::lobby
