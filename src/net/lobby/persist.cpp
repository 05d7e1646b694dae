// Rooms kept across restarts: the records of the rooms worth keeping, and
// rooms opened again from such records.

#include "net/lobby/persist.hpp"

#include <iterator>
#include <limits>
#include <optional>

#include "net/lobby/server.hpp"

namespace corvane::net::lobby {

namespace {

/// The owner of a reopened room: no connection has this id, so the first
/// connection to join becomes the owner.
constexpr std::uint64_t no_owner = std::numeric_limits<std::uint64_t>::max();

}  // namespace

std::vector<SavedRoom> Server::saved_rooms() const {
    std::vector<SavedRoom> saved;
    for (const auto& [id, room] : rooms) {
        // A room that never started and that nobody is in or expected back to
        // is not worth keeping.
        if (!room.started && room.members.empty() && room.absent.empty()) continue;

        // Every member playing a country can take it back after a restart, as
        // if its connection had dropped.
        std::map<std::string, CountryId> absent = room.absent;
        for (const auto& [player, seat] : room.host.players) {
            if (!seat.country) continue;
            const auto member = room.members.find(player);
            if (member == room.members.end()) continue;
            const auto conn = conns.find(member->second);
            if (conn == conns.end()) continue;
            absent.insert_or_assign(conn->second.token, *seat.country);
        }

        // Orders the host accepted but has not turned yet live in the host,
        // not in the world; none are kept.
        SaveGame save = room.host.sim.to_save();
        save.pending.clear();

        saved.push_back(SavedRoom{.id = id,
                                  .name = room.name,
                                  .settings = room.settings,
                                  .started = room.started,
                                  .matched = room.matched,
                                  .owner_name = room.owner_name,
                                  .absent = std::move(absent),
                                  .chat = {room.chat.begin(), room.chat.end()},
                                  .save = std::move(save)});
    }
    return saved;
}

Result<Ok, std::string> Server::restore_room(SavedRoom saved) {
    // Everything that can fail runs before the lobby changes.
    if (rooms.contains(saved.id)) return Err{"room " + std::to_string(saved.id) + " exists"};
    Result<RoomContent, std::string> content = library.room(saved.settings.packs);
    if (!content) return Err{std::move(content).error()};
    Result<Simulation, SaveError> world = Simulation::from_save(std::move(saved.save), content->content);
    if (!world) return Err{world.error().display()};

    // A matched game that had not started yet starts as a new matched room
    // does; without a start time it would wait paused for good, as its
    // players cannot set the clock of a matched room.
    std::optional<double> starts_at;
    if (saved.matched && !saved.started) starts_at = now + limits::start_delay;

    // The chat comes back whole, even beyond what a room normally remembers.
    rooms.emplace(saved.id, Room{.empty_since = now,
                                 .starts_at = starts_at,
                                 .name = std::move(saved.name),
                                 .settings = std::move(saved.settings),
                                 .files = std::move(content->files),
                                 .host = Host(std::move(world).value()),
                                 .owner_name = std::move(saved.owner_name),
                                 .chat = {std::make_move_iterator(saved.chat.begin()),
                                          std::make_move_iterator(saved.chat.end())},
                                 .owner = no_owner,
                                 .members = {},
                                 .absent = std::move(saved.absent),
                                 .started = saved.started,
                                 .matched = saved.matched});

    // The id after the last one does not fit: new rooms then search for a
    // free id from where the search stands.
    if (saved.id != std::numeric_limits<std::uint32_t>::max() && next_room_id <= saved.id) {
        next_room_id = saved.id + 1;
    }
    return Ok{};
}

}  // namespace corvane::net::lobby

namespace corvane::json {

template void write(Writer&, const net::lobby::SavedRoom&);
template void read(Reader&, net::lobby::SavedRoom&);

}  // namespace corvane::json
