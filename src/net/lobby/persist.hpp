#pragma once
// Rooms kept across restarts of a game server.
//
// The lobby turns every room worth keeping into a `SavedRoom` (its settings,
// flags, chat and whole world, and the countries its players may come back
// to) with `Server::saved_rooms`, and opens a room again from such a record
// with `Server::restore_room`. The server loop writes and reads the records
// as room files; their text is the record's compact JSON form
// (`json::to_string`, `json::from_string<SavedRoom>`).
//
// A record comes from disk: reading checks its form, and reopening checks its
// packs and its world before the lobby changes at all.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "net/room_settings.hpp"
#include "sim/world/save.hpp"
#include "sim/base/ids.hpp"

namespace corvane::net::lobby {

/// One room as a room file stores it.
struct SavedRoom {
    std::uint32_t id = 0;
    std::string name{};
    RoomSettings settings{};
    bool started = false;
    /// Matchmaking opened the room.
    bool matched = false;
    /// The owner's name as the room showed it; empty for matched rooms.
    std::string owner_name{};
    /// Players who may come back, by the token they connect with, with the
    /// country each one had.
    std::map<std::string, CountryId> absent{};
    /// The remembered chat lines as (from, text), oldest first.
    std::vector<std::pair<std::string, std::string>> chat{};
    /// The room's world, with no commands waiting.
    SaveGame save{};

    bool operator==(const SavedRoom&) const = default;

    static constexpr std::string_view expecting = "struct SavedRoom";
    template <class V>
    void reflect(V& v) {
        v("id", id);
        v("name", name);
        v("settings", settings);
        v("started", started);
        v("matched", matched);
        v("owner_name", owner_name);
        v("absent", absent);
        v("chat", chat);
        v("save", save);
    }
};

}  // namespace corvane::net::lobby

namespace corvane::json {

// A saved room's JSON form is compiled once, in persist.cpp.
extern template void write(Writer&, const net::lobby::SavedRoom&);
extern template void read(Reader&, net::lobby::SavedRoom&);

}  // namespace corvane::json
