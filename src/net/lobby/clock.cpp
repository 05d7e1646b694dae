// The lobby clock: expiry of empty rooms, matchmaking, the start of matched
// games and the clocks of every room's host.

#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>
#include <string>

#include "net/lobby/server.hpp"
#include "sim/base/rng.hpp"

namespace corvane::net::lobby {

namespace {

/// The first living country of the alliance, in list order.
std::optional<CountryId> first_of(const WorldState& world, std::uint16_t alliance) {
    // Walks the countries in list order, so when an alliance has several living members the
    // earliest listed one wins; dead countries are skipped.
    for (const Country& c : world.countries) {
        if (c.alive && c.alliance == alliance) return c.id;
    }
    // With no living member of the alliance, start() declares no war.
    return std::nullopt;
}

}  // namespace

// One lobby step: drops expired empty rooms, matchmakes, starts the rooms whose countdown is due
// and advances every room's host by dt, gathering their messages in that order.
Messages Server::tick(double dt) {
    // Lobby time never runs backwards: expiry and the queue measure waits by it.
    if (std::isfinite(dt) && dt > 0.0) now += dt;

    // An emptied room is kept for unstarted_expiry or started_expiry seconds; e.g. a started room
    // empty since 100.0 is erased once now reaches 604900.0, when the difference equals the limit.
    std::erase_if(rooms, [this](const auto& entry) {
        const Room& room = entry.second;
        if (!room.empty_since) return false;
        const double kept = room.started ? limits::started_expiry : limits::unstarted_expiry;
        return now - *room.empty_since >= kept;
    });
    // The ids are copied first, so the loop does not walk the map itself while start(), route()
    // and room_update() run; each id is looked up again and a room that is gone is skipped.
    std::vector<std::uint32_t> ids;
    ids.reserve(rooms.size());
    for (const auto& [id, room] : rooms) ids.push_back(id);

    // Runs after expiry, so the rooms freed in this step no longer count against the room limit it
    // checks.
    Messages out = matchmake();
    for (const std::uint32_t id : ids) {
        const auto found = rooms.find(id);
        if (found == rooms.end()) continue;
        Room& room = found->second;
        // Due by the same measure that shows the seconds left, so a room
        // that shows 0 starts in this step.
        if (room.starts_at && due(*room.starts_at - now)) {
            // The host's time is set with 1 and false, and those messages are routed to the room
            // before start() adds the declaration of war and the room update.
            append(out, route(id, room.host.set_time(1, false)));
            append(out, start(id));
        }
        // Read before advancing, so the room update is sent only in the step the game ends, not in
        // every later step.
        const bool was_over = room.over();
        append(out, route(id, room.host.advance(dt)));
        if (!was_over && room.over()) append(out, room_update(id));
    }
    return out;
}

// Opens at most one matched room per step. E.g. players queued at 10.0 and 25.0 are ready once
// due(10.0 + 30.0 - now) holds, around now = 40.0; eight waiting players are ready at once.
Messages Server::matchmake() {
    const std::vector<std::pair<double, std::uint64_t>> queue = queued();
    // The wait is over by the same measure that shows the queue's seconds left.
    const bool ready = queue.size() >= limits::match_size ||
                       (queue.size() >= limits::smallest_match &&
                        due(queue.front().first + limits::match_wait - now));
    // With no room free, counting rooms and jobs, the players stay queued and the check repeats in
    // the next step.
    if (!ready || rooms_and_jobs() + 1 > limits::rooms) return {};
    // The base content alone; it always loads.
    Result<RoomContent, std::string> content = library.room({});
    if (!content.ok()) return {};

    Messages out;
    std::vector<std::uint64_t> players;
    // Takes the first match_size players in queue order; each leaves the queue, is marked
    // pending_job (which FindMatch refuses) and gets an empty Queue message.
    for (std::size_t i = 0; i < queue.size() && i < limits::match_size; ++i) {
        const std::uint64_t conn_id = queue[i].second;
        Conn& conn = conns.at(conn_id);
        conn.queued_since.reset();
        conn.pending_job = true;
        players.push_back(conn_id);
        out.emplace_back(conn_id, down::Queue{std::nullopt});
    }
    // Numbers the room names: the third match is named "Operation 3".
    ++next_match;
    // Draws from a copy of the server's generator and writes its state back, so successive matches
    // get successive draws; the modulo keeps the seed below match_seeds.
    Rng generator{rng};
    const std::uint64_t seed = generator.next_u64() % limits::match_seeds;
    rng = generator.state;

    RoomSettings settings;
    settings.size = MapSize::Small;
    settings.seed = seed;
    settings.mode = GameMode::Operation;
    const std::uint64_t first = players.front();
    jobs.push_back(RoomJob{.name = "Operation " + std::to_string(next_match),
                           .settings = std::move(settings),
                           .files = std::move(content->files),
                           .content = std::move(content->content),
                           .players = std::move(players),
                           .target = std::nullopt,
                           .conn = first,
                           .operation_days = operation_days});
    // The players still waiting get their new count and countdown.
    append(out, queue_update());
    return out;
}

// Marks the room started and clears its countdown; in the two-sided modes the first living country
// of alliance 1 declares war on that of alliance 2, only if both exist.
Messages Server::start(std::uint32_t room_id) {
    const auto found = rooms.find(room_id);
    if (found == rooms.end()) return {};
    Room& room = found->second;
    room.started = true;
    room.starts_at.reset();
    const GameMode mode = room.settings.mode;
    if (mode == GameMode::Teams || mode == GameMode::Operation || mode == GameMode::Front) {
        const WorldState& world = room.host.sim.state;
        const std::optional<CountryId> west = first_of(world, 1);
        const std::optional<CountryId> east = first_of(world, 2);
        if (west && east) room.host.server_command(cmd::DeclareWar{*west, *east});
    }
    return room_update(room_id);
}

// Orders by the time queued, then by connection id for equal times; strong_order gives a total
// order over doubles.
std::vector<std::pair<double, std::uint64_t>> Server::queued() const {
    std::vector<std::pair<double, std::uint64_t>> queue;
    for (const auto& [id, conn] : conns) {
        if (conn.queued_since) queue.emplace_back(*conn.queued_since, id);
    }
    std::sort(queue.begin(), queue.end(), [](const auto& a, const auto& b) {
        const std::strong_ordering order = std::strong_order(a.first, b.first);
        return order != 0 ? order < 0 : a.second < b.second;
    });
    return queue;
}

// Every queued connection gets the same QueueInfo: the count waiting, capped at the uint32
// maximum, and once smallest_match are waiting, the whole seconds until the earliest waiter's wait
// ends; with one player opens_in stays unset.
Messages Server::queue_update() const {
    const std::vector<std::pair<double, std::uint64_t>> queue = queued();
    Messages out;
    if (queue.empty()) return out;
    QueueInfo info;
    info.waiting = static_cast<std::uint32_t>(
        std::min<std::size_t>(queue.size(), std::numeric_limits<std::uint32_t>::max()));
    if (queue.size() >= limits::smallest_match) {
        info.opens_in = whole_seconds(queue.front().first + limits::match_wait - now);
    }
    for (const auto& [since, conn] : queue) out.emplace_back(conn, down::Queue{info});
    return out;
}

// Counts the connections marked pending_job.
std::size_t Server::pending_rooms() const {
    return static_cast<std::size_t>(
        std::count_if(conns.begin(), conns.end(), [](const auto& entry) { return entry.second.pending_job; }));
}

// Days below 1 become 1, e.g. 0 or -5 gives 1; larger values are stored as given.
void Server::set_operation_days(std::int64_t days) { operation_days = std::max<std::int64_t>(days, 1); }

}  // namespace corvane::net::lobby
