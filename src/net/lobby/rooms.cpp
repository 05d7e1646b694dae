// Rooms: building a room's world, creating, rebuilding, joining and leaving
// rooms, and the summaries and member lists their members get.

#include <algorithm>
#include <array>
#include <limits>
#include <set>
#include <variant>

#include "net/lobby/clean.hpp"
#include "net/lobby/server.hpp"
#include "sim/diplomacy/victory.hpp"
#include "sim/game/teams.hpp"

namespace corvane::net::lobby {

namespace {

/// The modes whose countries are split into a west and an east team.
bool team_mode(GameMode mode) {
    // Only these three modes get `victory::split_teams` in `RoomJob::world`. Coalition, Free and
    // Coop keep the alliances the world was made with.
    return mode == GameMode::Teams || mode == GameMode::Operation || mode == GameMode::Front;
}

/// A number of days as the victory set-ups take it; a negative length is none.
std::uint64_t days(std::int64_t n) { return n < 0 ? 0 : static_cast<std::uint64_t>(n); }

// Saturates instead of wrapping: a count above 4294967295 reports 4294967295, not its low 32 bits.
std::uint32_t count32(std::size_t n) {
    return n > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                         : static_cast<std::uint32_t>(n);
}

/// The living countries of an alliance, those owning the most provinces first,
/// equal counts by ascending id.
std::vector<CountryId> team(const WorldState& world, const std::vector<std::uint32_t>& provinces,
                            std::uint16_t alliance) {
    std::vector<CountryId> members;
    for (const Country& c : world.countries) {
        if (c.alive && c.alliance == alliance) members.push_back(c.id);
    }
    // The tally is indexed by country index, and an id beyond it counts as 0 provinces. Example:
    // counts 5, 9, 9 for ids 0, 1, 2 sort as 1, 2, 0, because the tie at 9 goes to the lower id.
    std::sort(members.begin(), members.end(), [&](CountryId a, CountryId b) {
        const std::uint32_t pa = a.index() < provinces.size() ? provinces[a.index()] : 0;
        const std::uint32_t pb = b.index() < provinces.size() ? provinces[b.index()] : 0;
        return pa != pb ? pa > pb : a < b;
    });
    return members;
}

}  // namespace

Simulation RoomJob::world() const {
    // The world is made from the job's settings and shared content, and it keeps that content:
    // rooms later read its fingerprint through `host.sim.content`.
    Simulation sim = Simulation::with_content(params_with(settings.size, settings.seed, *content), content);
    sim.state.teams_locked = false;
    // The teams come first: the victory set-ups read the alliances.
    if (team_mode(settings.mode)) victory::split_teams(sim);
    // Operation takes its length from the job, copied from the server when the job was made, so a
    // later `set_operation_days` leaves a queued world alone. A negative length becomes 0 through
    // `days`. Front and Coalition use fixed limits.
    switch (settings.mode) {
        case GameMode::Operation: victory::operation(sim.geo, sim.state, days(operation_days)); break;
        case GameMode::Front: victory::front(sim.geo, sim.state, limits::front_days); break;
        case GameMode::Coalition: victory::coalition(sim.geo, sim.state, limits::coalition_days); break;
        // Teams only gets the alliance split above. Free and Coop get neither step.
        case GameMode::Free:
        case GameMode::Coop:
        case GameMode::Teams: break;
    }
    return sim;
}

Messages Server::create_room(std::uint64_t conn_id, std::string_view asked, RoomSettings settings) {
    const auto found = conns.find(conn_id);
    // An unknown connection gets no answer at all, not even an error.
    if (found == conns.end()) return {};
    Conn& conn = found->second;
    // A room on its way or a queue place is refused like a seat already taken.
    if (room_of(conn) || conn.pending_job || conn.queued_since) return error(conn_id, leave_first);
    // The limit also counts waiting jobs and jobs the loop is building, so several creates in a
    // row cannot pass it before any world comes back.
    if (rooms_and_jobs() >= limits::rooms) return error(conn_id, server_full);
    std::string name = clean_room_name(asked);
    // A name that cleans down to nothing becomes the asker's name followed by "'s game". A
    // connection without a name gets that suffix alone.
    if (name.empty()) name = conn.name.value_or("") + "'s game";
    std::optional<RoomSettings> with_map = with_map_pack(std::move(settings));
    if (!with_map) return error(conn_id, no_world_map);
    Result<RoomContent, std::string> content = library.room(with_map->packs);
    if (!content.ok()) return error(conn_id, no_such_pack);

    // Cleared again by `install_room` once the world is back. Until then this connection's further
    // `create_room` calls are refused.
    conn.pending_job = true;
    // `operation_days` is copied now, so the world is built with the length in force at the
    // request.
    jobs.push_back(RoomJob{.name = std::move(name),
                           .settings = std::move(*with_map),
                           .files = std::move(content->files),
                           .content = std::move(content->content),
                           .players = {},
                           .target = std::nullopt,
                           .conn = conn_id,
                           .operation_days = operation_days});
    // Nothing is sent yet: the asker's answer comes from `install_room` through `room_ready`.
    return {};
}

std::optional<RoomSettings> Server::with_map_pack(RoomSettings settings) const {
    // Repeats say nothing more and would only lengthen what every player is
    // sent and every room file keeps.
    std::vector<std::string>& asked = settings.packs;
    // `first[i]` marks the first occurrence of each id. The set holds views into `asked`, so its
    // scope closes before any string is moved out of it. Example: a, b, a, c gives marks 1, 1, 0,
    // 1 and packs a, b, c.
    std::vector<bool> first(asked.size());
    {
        std::set<std::string_view> seen;
        for (std::size_t i = 0; i < asked.size(); ++i) first[i] = seen.insert(asked[i]).second;
    }
    std::vector<std::string> packs;
    for (std::size_t i = 0; i < asked.size(); ++i) {
        if (first[i]) packs.push_back(std::move(asked[i]));
    }
    asked = std::move(packs);
    // Only the World size needs the map pack.
    if (settings.size != MapSize::World) return settings;
    std::optional<std::string> pack = library.map_pack("world");
    if (!pack) return std::nullopt;
    // The map pack is appended only when absent, so a request that already named it keeps its
    // order.
    if (std::find(settings.packs.begin(), settings.packs.end(), *pack) == settings.packs.end()) {
        settings.packs.push_back(std::move(*pack));
    }
    return settings;
}

void Server::queue_rebuild(std::uint32_t room_id, RoomJob job) {
    const auto found = rooms.find(room_id);
    if (found == rooms.end()) return;
    Room& room = found->second;
    // Setting the target is what makes `room_ready` send the finished world to `install_rebuild`.
    job.target = room_id;
    // Only one job per room is ever with the loop. A newer request overwrites any waiting one, so
    // settings between the first and the latest are never built.
    if (room.rebuilding) {
        room.next_rebuild = std::move(job);
    } else {
        room.rebuilding = true;
        jobs.push_back(std::move(job));
    }
}

Messages Server::room_ready(RoomJob job, Simulation world) {
    // Each world handed back ends one job that `take_jobs` counted. The guard keeps the counter
    // from wrapping below zero.
    if (building > 0) --building;
    // Checked in this order: a target means a rebuild, players mean a match, anything else is a
    // new room.
    if (job.target) return install_rebuild(std::move(job), std::move(world));
    if (!job.players.empty()) return open_match(std::move(job), std::move(world));
    return install_room(std::move(job), std::move(world));
}

Messages Server::install_rebuild(RoomJob job, Simulation world) {
    const std::uint32_t id = *job.target;
    const auto found = rooms.find(id);
    if (found == rooms.end()) return {};
    Room& room = found->second;
    room.rebuilding = false;
    // A game that started meanwhile keeps its world: this one and any waiting rebuild are dropped.
    if (room.started) {
        room.next_rebuild.reset();
        return {};
    }
    if (room.next_rebuild) {
        // Settings asked for later replace these: build those instead.
        room.rebuilding = true;
        // Pushed straight to the waiting jobs with `rebuilding` set again, so the next `take_jobs`
        // counts it.
        jobs.push_back(std::move(*room.next_rebuild));
        room.next_rebuild.reset();
        return {};
    }

    room.settings = std::move(job.settings);
    room.files = std::move(job.files);
    // The new host starts without players, so every member is seated again below. Kept absent
    // countries are cleared because they name countries of the old world.
    room.host = Host(std::move(world));
    room.absent.clear();
    // The old map is moved out so members can be added under the ids the new host gives. `clear`
    // follows because a moved-from map is only guaranteed valid, not empty.
    const std::map<std::uint32_t, std::uint64_t> before = std::move(room.members);
    room.members.clear();
    Messages out;
    const std::uint64_t fingerprint = room.host.sim.content->fingerprint;
    // Members rejoin in ascending old player id, each as a spectator: countries they held are not
    // given back.
    for (const auto& [old_player, conn_id] : before) {
        auto joined = room.host.join(std::nullopt);
        if (!joined.ok()) continue;  // a spectator is always seated
        auto [player, welcome] = std::move(joined).value();
        room.members.emplace(player, conn_id);
        // The connection's record is pointed at the new player id so `room_of` and later leaves
        // find the right seat.
        if (const auto conn = conns.find(conn_id); conn != conns.end()) conn->second.room = {{id, player}};
        // Content comes before the welcome, the same order `join_room` uses.
        out.emplace_back(conn_id, down::RoomContent{room.files, fingerprint});
        out.emplace_back(conn_id, down::Game{std::move(welcome)});
    }
    // Summary and member list go out once, after everyone is seated.
    for (auto& m : room_update(id)) out.push_back(std::move(m));
    for (auto& m : members_update(id)) out.push_back(std::move(m));
    return out;
}

Messages Server::install_room(RoomJob job, Simulation world) {
    const auto found = conns.find(job.conn);
    if (found == conns.end()) return {};
    Conn& conn = found->second;
    // Cleared before the checks below, so even a dropped world frees the asker to create again.
    conn.pending_job = false;
    // If the asker got into another room meanwhile, the world is dropped and no room opens.
    if (room_of(conn)) return {};

    const std::uint32_t id = fresh_room_id();
    // The room opens with no members. `join_room` then seats the asker, and because no owner is
    // present it makes the asker owner again under the same name.
    rooms.emplace(id, Room{.empty_since = std::nullopt,
                           .starts_at = std::nullopt,
                           .name = std::move(job.name),
                           .settings = std::move(job.settings),
                           .files = std::move(job.files),
                           .host = Host(std::move(world)),
                           .owner_name = conn.name.value_or(""),
                           .owner = job.conn});
    return join_room(job.conn, id);
}

Messages Server::open_match(RoomJob job, Simulation world) {
    std::vector<std::uint64_t> waiting;
    // Only players still waiting for this match, pending and in no room, are seated, in the job's
    // order.
    for (const std::uint64_t conn_id : job.players) {
        const auto found = conns.find(conn_id);
        if (found == conns.end()) continue;
        if (found->second.pending_job && !room_of(found->second)) waiting.push_back(conn_id);
    }
    // Every listed player's pending flag is cleared, seated or not, so none stays barred from
    // creating a room.
    for (const std::uint64_t conn_id : job.players) {
        if (const auto found = conns.find(conn_id); found != conns.end()) found->second.pending_job = false;
    }
    // If everyone left or found another room meanwhile, the world is dropped.
    if (waiting.empty()) return {};

    // Owned provinces per country index. A province without an owner, or with an owner index out
    // of range, counts for no one.
    std::vector<std::uint32_t> provinces(world.state.countries.size(), 0);
    for (const ProvinceState& p : world.state.provinces) {
        if (p.owner && p.owner->index() < provinces.size()) ++provinces[p.owner->index()];
    }
    // Team 0 is alliance 1 and team 1 is alliance 2. A team with fewer countries than players
    // leaves the extra players as spectators.
    const std::array<std::vector<CountryId>, 2> teams = {team(world.state, provinces, 1),
                                                         team(world.state, provinces, 2)};

    const std::uint32_t id = fresh_room_id();
    // Being matched, the room keeps `waiting.front()` as owner: `join_room` skips its owner
    // hand-over for matched rooms.
    Room& room = rooms
                     .emplace(id, Room{.empty_since = std::nullopt,
                                       .starts_at = now + limits::start_delay,
                                       .name = std::move(job.name),
                                       .settings = std::move(job.settings),
                                       .files = std::move(job.files),
                                       .host = Host(std::move(world)),
                                       .owner_name = {},
                                       .owner = waiting.front(),
                                       .matched = true})
                     .first->second;
    Messages out;
    // Player i goes to team i % 2 at place i / 2. Example: five players give team 0 the places 0,
    // 1, 2 (players 0, 2, 4) and team 1 the places 0, 1 (players 1, 3).
    for (std::size_t i = 0; i < waiting.size(); ++i) {
        for (auto& m : join_room(waiting[i], id)) out.push_back(std::move(m));
        const std::vector<CountryId>& side = teams[i % 2];
        const std::size_t place = i / 2;
        // The seat is read back from the connection because `join_room` may have refused, leaving
        // it in no room or another one.
        const auto& seat = conns.at(waiting[i]).room;
        if (place >= side.size() || !seat || seat->first != id) continue;
        auto given = room.host.set_country(seat->second, side[place]);
        if (given.ok()) {
            for (auto& m : route(id, std::move(given).value())) out.push_back(std::move(m));
        }
    }
    // One final member list after every country is assigned, on top of the lists each join sent.
    for (auto& m : members_update(id)) out.push_back(std::move(m));
    return out;
}

Messages Server::join_room(std::uint64_t conn_id, std::uint32_t room_id) {
    const auto found = conns.find(conn_id);
    if (found == conns.end()) return {};
    Conn& conn = found->second;
    // A queued player would be matched from inside the room and seated nowhere.
    if (room_of(conn) || conn.queued_since) return error(conn_id, leave_first);
    const auto room_found = rooms.find(room_id);
    if (room_found == rooms.end()) return error(conn_id, no_such_room);
    Room& room = room_found->second;
    // Only connected members count toward the limit; absent players do not.
    if (room.members.size() >= limits::room_members) return error(conn_id, room_full);

    // Every joiner is seated as a spectator, without a country.
    auto joined = room.host.join(std::nullopt);
    if (!joined.ok()) return {};  // a spectator is always seated
    auto [player, welcome] = std::move(joined).value();
    // In unmatched rooms the joiner takes ownership when the recorded owner is not a member. That
    // covers a room just installed and a room reopened from a file, whose owner value matches no
    // connection.
    if (!room.matched) {
        const bool owner_here = std::any_of(room.members.begin(), room.members.end(),
                                            [&](const auto& member) { return member.second == room.owner; });
        if (!owner_here) {
            room.owner = conn_id;
            room.owner_name = conn.name.value_or("");
        }
    }
    room.members.emplace(player, conn_id);
    // A member is present again, so the empty-room clock stops.
    room.empty_since.reset();

    Messages out;
    // The joiner gets the content first, then its welcome, then the chat history oldest first.
    out.emplace_back(conn_id, down::RoomContent{room.files, room.host.sim.content->fingerprint});
    out.emplace_back(conn_id, down::Game{std::move(welcome)});
    for (const auto& [from, text] : room.chat) out.emplace_back(conn_id, down::Chat{from, text});

    // A returning token reclaims the country kept when its connection dropped. The entry is erased
    // whether or not `set_country` succeeds.
    if (const auto absent = room.absent.find(conn.token); absent != room.absent.end()) {
        const CountryId country = absent->second;
        room.absent.erase(absent);
        auto given = room.host.set_country(player, country);
        if (given.ok()) {
            for (auto& m : route(room_id, std::move(given).value())) out.push_back(std::move(m));
        }
    }
    // A started matched game left paused while it stood empty is set running again through
    // `set_time(1, false)` once someone joins, unless it is already decided.
    if (room.matched && room.started && room.host.paused && !room.over()) {
        for (auto& m : route(room_id, room.host.set_time(1, false))) out.push_back(std::move(m));
    }
    // Recorded only after every refusal has passed, so a refused join leaves the connection in no
    // room.
    conn.room = {{room_id, player}};
    for (auto& m : room_update(room_id)) out.push_back(std::move(m));
    for (auto& m : members_update(room_id)) out.push_back(std::move(m));
    return out;
}

Messages Server::leave_room_as(std::uint64_t conn_id, bool voluntary) {
    const auto found = conns.find(conn_id);
    if (found == conns.end()) return {};
    Conn& conn = found->second;
    Room* room = room_of(conn);
    if (!room) return {};
    // Copied before the reset, since the record is cleared at once.
    const auto [room_id, player] = *conn.room;
    conn.room.reset();

    // Only a dropped connection keeps its country. `insert_or_assign` replaces an earlier entry
    // for the same token.
    if (!voluntary) {
        const auto seated = room->host.players.find(player);
        if (seated != room->host.players.end() && seated->second.country) {
            room->absent.insert_or_assign(conn.token, *seated->second.country);
        }
    }
    room->host.leave(player);
    room->members.erase(player);

    // With nobody left and nobody to come back, the room goes at once. Otherwise it is paused, its
    // speed capped at 4, and `empty_since` starts the clock `tick` uses to remove it.
    if (room->members.empty()) {
        if (room->absent.empty()) {
            rooms.erase(room_id);
        } else {
            room->host.paused = true;
            room->host.speed = std::min<std::uint8_t>(room->host.speed, 4);
            room->empty_since = now;
        }
        return {};
    }
    // Ownership passes to the member with the lowest player id. Matched rooms have no owner to
    // pass on.
    if (room->owner == conn_id && !room->matched) {
        const std::uint64_t heir = room->members.begin()->second;
        room->owner = heir;
        const auto heir_conn = conns.find(heir);
        room->owner_name = heir_conn != conns.end() ? heir_conn->second.name.value_or("") : std::string();
    }
    // Only the member list changes, so the summary is not re-sent.
    return members_update(room_id);
}

RoomInfo Server::room_info(std::uint32_t id, const Room& room) const {
    std::size_t playing = 0;
    // Players are host seats holding a country. Spectators are the members left over, floored at 0
    // if more seats hold countries than there are members.
    for (const auto& entry : room.host.players) playing += entry.second.country.has_value() ? 1 : 0;
    const Ymd date = room.host.sim.state.date.ymd();
    RoomInfo info;
    info.id = id;
    info.name = room.name;
    info.owner = room.owner_name;
    info.players = count32(playing);
    info.spectators = count32(room.members.size() > playing ? room.members.size() - playing : 0);
    info.seed = room.settings.seed;
    info.size = room.settings.size;
    info.packs = room.settings.packs;
    info.mode = room.settings.mode;
    info.date = {date.year, date.month, date.day};
    info.paused = room.host.paused;
    info.started = room.started;
    info.matched = room.matched;
    // Rounded up to whole seconds, and 0 once the start time has passed.
    if (room.starts_at) info.starts_in = whole_seconds(*room.starts_at - now);
    info.over = room.over();
    return info;
}

Messages Server::room_update(std::uint32_t room_id) const {
    Messages out;
    const auto found = rooms.find(room_id);
    if (found == rooms.end()) return out;
    const RoomInfo info = room_info(room_id, found->second);
    // Every member gets its own copy of the same summary.
    for (const auto& [player, conn] : found->second.members) out.emplace_back(conn, down::Room{info});
    return out;
}

Messages Server::members_update(std::uint32_t room_id) const {
    Messages out;
    const auto found = rooms.find(room_id);
    if (found == rooms.end()) return out;
    const Room& room = found->second;
    std::vector<Member> list;
    // The list follows the host's player order and skips host players that are not members.
    for (const auto& [player, seat] : room.host.players) {
        const auto member = room.members.find(player);
        if (member == room.members.end()) continue;
        const auto conn = conns.find(member->second);
        list.push_back(Member{.player = player,
                              .name = conn != conns.end() ? conn->second.name.value_or("") : std::string(),
                              .country = seat.country,
                              .owner = member->second == room.owner && !room.matched,
                              .roles = seat.roles});
    }
    for (const auto& [player, conn] : room.members) out.emplace_back(conn, down::Members{list});
    return out;
}

std::vector<RoomInfo> Server::room_list() const {
    std::vector<RoomInfo> list;
    list.reserve(rooms.size());
    for (const auto& [id, room] : rooms) list.push_back(room_info(id, room));
    return list;
}

}  // namespace corvane::net::lobby
