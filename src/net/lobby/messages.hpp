#pragma once
// The lobby messages: `Up`, everything a player's program says to a lobby
// server, and `Down`, everything a server says to one connection, with the
// records only lobby messages carry (`RoomInfo`, `Member`, `QueueInfo`).
//
// Each message is one frame (protocol::encode / protocol::decode). The JSON
// forms come from the declarations below: variants externally tagged, by name,
// in declaration order (a unit variant is its bare name, "LeaveRoom"; any other
// is an object with that name as its one key), record keys in declaration order,
// every key always written and an empty optional as null. The 64-bit values
// (`content`, `rules`, `fingerprint`, `seed`) are read and written exactly.
//
// Reading: keys a record does not declare are skipped; a key given twice, a
// missing key that is not optional, a second key beside a variant's name, an
// unknown or differently cased variant name, a unit variant with a value other
// than null, a variant with data as a bare name and a number outside its
// field's width or sign are refused. A record may also come as an array of
// exactly its values in declaration order. The optional keys (`country` of
// PickCountry and Member, `starts_in`, `opens_in`) read as none when missing.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "core/json.hpp"
#include "net/game_msg.hpp"
#include "net/library.hpp"
#include "net/room_settings.hpp"
#include "sim/base/ids.hpp"

namespace corvane::net::lobby {

// ---------------------------------------------------------------------------
// Records of lobby messages

/// The summary of one room, as the room list and the room's members see it.
struct RoomInfo {
    std::uint32_t id = 0;
    std::string name;
    /// The owner's name; empty in a room that matchmaking made.
    std::string owner;
    /// The room host's players that play a country.
    std::uint32_t players = 0;
    /// The room's members that play no country.
    std::uint32_t spectators = 0;
    /// The map and world seed of the room's settings.
    std::uint64_t seed = 0;
    MapSize size = MapSize::Small;
    /// The pack ids of the room's settings (with the world map's pack for a "World" room).
    std::vector<std::string> packs;
    GameMode mode = GameMode::Free;
    /// The calendar day of the room world's current hour: year, month (1 to 12), day (1 to 31).
    std::tuple<std::int32_t, std::uint32_t, std::uint32_t> date{0, 1, 1};
    /// The room's game clock stands still.
    bool paused = false;
    bool started = false;
    /// Matchmaking made the room.
    bool matched = false;
    /// Whole seconds until the scheduled start, rounded up; none when no start is scheduled.
    std::optional<std::uint32_t> starts_in;
    /// The room's game has been decided.
    bool over = false;

    bool operator==(const RoomInfo&) const = default;

    static constexpr std::string_view expecting = "struct RoomInfo";
    template <class V>
    void reflect(V& v) {
        v("id", id);
        v("name", name);
        v("owner", owner);
        v("players", players);
        v("spectators", spectators);
        v("seed", seed);
        v("size", size);
        v("packs", packs);
        v("mode", mode);
        v("date", date);
        v("paused", paused);
        v("started", started);
        v("matched", matched);
        v("starts_in", starts_in);
        v("over", over);
    }
};

/// One row of a room's member list.
struct Member {
    /// The member's player id in the room's host.
    std::uint32_t player = 0;
    /// The name the member gave in its greeting.
    std::string name;
    /// The country the member plays; none for a spectator.
    std::optional<CountryId> country;
    /// The member's connection owns the room (never in a room that matchmaking made).
    bool owner = false;
    /// The member's rights within its country's team.
    Roles roles;

    bool operator==(const Member&) const = default;

    static constexpr std::string_view expecting = "struct Member";
    template <class V>
    void reflect(V& v) {
        v("player", player);
        v("name", name);
        v("country", country);
        v("owner", owner);
        v("roles", roles);
    }
};

/// The matchmaking status.
struct QueueInfo {
    /// Connections in the matchmaking queue.
    std::uint32_t waiting = 0;
    /// With two or more waiting: whole seconds, rounded up, until the longest
    /// waiting of them has waited long enough to open a match; none otherwise.
    std::optional<std::uint32_t> opens_in;

    bool operator==(const QueueInfo&) const = default;

    static constexpr std::string_view expecting = "struct QueueInfo";
    template <class V>
    void reflect(V& v) {
        v("waiting", waiting);
        v("opens_in", opens_in);
    }
};

// ---------------------------------------------------------------------------
// From a player to the server

namespace up {

/// The first message of a connection: who the player is and what it runs.
struct Hello {
    /// The protocol number the player's program speaks.
    std::uint32_t protocol = 0;
    /// The player's program version text (not checked).
    std::string version;
    /// The display name the player chose.
    std::string name;
    /// The identity token the player's program keeps between connections.
    std::string token;
    /// The fingerprint of the player's built-in base content.
    std::uint64_t content = 0;
    /// The player's rules value; equal values mean equal game rules.
    std::uint64_t rules = 0;

    bool operator==(const Hello&) const = default;

    static constexpr std::string_view variant_name = "Hello";
    static constexpr std::string_view expecting = "struct variant Up::Hello";
    template <class V>
    void reflect(V& v) {
        v("protocol", protocol);
        v("version", version);
        v("name", name);
        v("token", token);
        v("content", content);
        v("rules", rules);
    }
};

/// Asks for the current room list.
struct ListRooms {
    bool operator==(const ListRooms&) const = default;
    static constexpr std::string_view variant_name = "ListRooms";
};

/// Asks for a new room.
struct CreateRoom {
    /// The room name asked for (the server cleans it and fills in an empty one).
    std::string name;
    RoomSettings settings;

    bool operator==(const CreateRoom&) const = default;

    static constexpr std::string_view variant_name = "CreateRoom";
    static constexpr std::string_view expecting = "struct variant Up::CreateRoom";
    template <class V>
    void reflect(V& v) {
        v("name", name);
        v("settings", settings);
    }
};

/// New settings for the sender's room.
struct ConfigureRoom {
    RoomSettings settings;

    bool operator==(const ConfigureRoom&) const = default;

    static constexpr std::string_view variant_name = "ConfigureRoom";
    static constexpr std::string_view expecting = "struct variant Up::ConfigureRoom";
    template <class V>
    void reflect(V& v) {
        v("settings", settings);
    }
};

/// Joins a room as a spectator.
struct JoinRoom {
    std::uint32_t room = 0;

    bool operator==(const JoinRoom&) const = default;

    static constexpr std::string_view variant_name = "JoinRoom";
    static constexpr std::string_view expecting = "struct variant Up::JoinRoom";
    template <class V>
    void reflect(V& v) {
        v("room", room);
    }
};

/// Leaves the sender's room, if any.
struct LeaveRoom {
    bool operator==(const LeaveRoom&) const = default;
    static constexpr std::string_view variant_name = "LeaveRoom";
};

/// The country the sender wants to play; none to give its country up and watch.
struct PickCountry {
    std::optional<CountryId> country;

    bool operator==(const PickCountry&) const = default;

    static constexpr std::string_view variant_name = "PickCountry";
    static constexpr std::string_view expecting = "struct variant Up::PickCountry";
    template <class V>
    void reflect(V& v) {
        v("country", country);
    }
};

/// Gives a player of the sender's room new rights.
struct SetRoles {
    /// The player's id in the room's host.
    std::uint32_t player = 0;
    Roles roles;

    bool operator==(const SetRoles&) const = default;

    static constexpr std::string_view variant_name = "SetRoles";
    static constexpr std::string_view expecting = "struct variant Up::SetRoles";
    template <class V>
    void reflect(V& v) {
        v("player", player);
        v("roles", roles);
    }
};

/// A chat line for the sender's room.
struct Chat {
    std::string text;

    bool operator==(const Chat&) const = default;

    static constexpr std::string_view variant_name = "Chat";
    static constexpr std::string_view expecting = "struct variant Up::Chat";
    template <class V>
    void reflect(V& v) {
        v("text", text);
    }
};

/// A game message for the host of the sender's room.
struct Game {
    ClientMsg value;

    bool operator==(const Game&) const = default;

    static constexpr std::string_view variant_name = "Game";
};

/// Enters the matchmaking queue.
struct FindMatch {
    bool operator==(const FindMatch&) const = default;
    static constexpr std::string_view variant_name = "FindMatch";
};

/// Leaves the matchmaking queue.
struct CancelMatch {
    bool operator==(const CancelMatch&) const = default;
    static constexpr std::string_view variant_name = "CancelMatch";
};

/// A crash report of the player's program; accepted even before the greeting.
struct CrashReport {
    /// The reporting program's version text.
    std::string version;
    std::string report;

    bool operator==(const CrashReport&) const = default;

    static constexpr std::string_view variant_name = "CrashReport";
    static constexpr std::string_view expecting = "struct variant Up::CrashReport";
    template <class V>
    void reflect(V& v) {
        v("version", version);
        v("report", report);
    }
};

}  // namespace up

/// A message from a player to a lobby server.
using Up = std::variant<up::Hello, up::ListRooms, up::CreateRoom, up::ConfigureRoom, up::JoinRoom, up::LeaveRoom,
                        up::PickCountry, up::SetRoles, up::Chat, up::Game, up::FindMatch, up::CancelMatch,
                        up::CrashReport>;

// ---------------------------------------------------------------------------
// From the server to one connection

namespace down {

/// The greeting that accepts a player's hello.
struct Hello {
    /// The server's protocol number.
    std::uint32_t protocol = 0;
    /// The server's name.
    std::string server;

    bool operator==(const Hello&) const = default;

    static constexpr std::string_view variant_name = "Hello";
    static constexpr std::string_view expecting = "struct variant Down::Hello";
    template <class V>
    void reflect(V& v) {
        v("protocol", protocol);
        v("server", server);
    }
};

/// The packs the server offers (the base pack not included), in ascending id order.
struct Library {
    std::vector<LibraryPack> value;

    bool operator==(const Library&) const = default;

    static constexpr std::string_view variant_name = "Library";
};

/// Every room on the server, in ascending room id.
struct Rooms {
    std::vector<RoomInfo> value;

    bool operator==(const Rooms&) const = default;

    static constexpr std::string_view variant_name = "Rooms";
};

/// The receiver's current room.
struct Room {
    RoomInfo value;

    bool operator==(const Room&) const = default;

    static constexpr std::string_view variant_name = "Room";
};

/// The pack files of a room's content and the fingerprint they must load to.
struct RoomContent {
    /// Each extra pack's files (name to text), in ascending pack id; empty for the base pack alone.
    std::vector<std::map<std::string, std::string>> packs;
    /// The fingerprint of the room's resolved content.
    std::uint64_t fingerprint = 0;

    bool operator==(const RoomContent&) const = default;

    static constexpr std::string_view variant_name = "RoomContent";
    static constexpr std::string_view expecting = "struct variant Down::RoomContent";
    template <class V>
    void reflect(V& v) {
        v("packs", packs);
        v("fingerprint", fingerprint);
    }
};

/// A room's member list, in ascending player id.
struct Members {
    std::vector<Member> value;

    bool operator==(const Members&) const = default;

    static constexpr std::string_view variant_name = "Members";
};

/// A chat line of the receiver's room.
struct Chat {
    /// The writer's name.
    std::string from;
    std::string text;

    bool operator==(const Chat&) const = default;

    static constexpr std::string_view variant_name = "Chat";
    static constexpr std::string_view expecting = "struct variant Down::Chat";
    template <class V>
    void reflect(V& v) {
        v("from", from);
        v("text", text);
    }
};

/// Why the receiver's request was refused.
struct Error {
    /// A fixed English sentence.
    std::string message;

    bool operator==(const Error&) const = default;

    static constexpr std::string_view variant_name = "Error";
    static constexpr std::string_view expecting = "struct variant Down::Error";
    template <class V>
    void reflect(V& v) {
        v("message", message);
    }
};

/// The receiver is in no room any more.
struct Left {
    bool operator==(const Left&) const = default;
    static constexpr std::string_view variant_name = "Left";
};

/// The receiver's matchmaking status; none once it is out of the queue.
struct Queue {
    std::optional<QueueInfo> value;

    bool operator==(const Queue&) const = default;

    static constexpr std::string_view variant_name = "Queue";
};

/// A game message of the room's host.
struct Game {
    ServerMsg value;

    bool operator==(const Game&) const = default;

    static constexpr std::string_view variant_name = "Game";
};

/// The receiver's crash report was accepted.
struct Thanks {
    bool operator==(const Thanks&) const = default;
    static constexpr std::string_view variant_name = "Thanks";
};

}  // namespace down

/// A message from a lobby server to one connection.
using Down = std::variant<down::Hello, down::Library, down::Rooms, down::Room, down::RoomContent, down::Members,
                          down::Chat, down::Error, down::Left, down::Queue, down::Game, down::Thanks>;

}  // namespace corvane::net::lobby

namespace corvane::json {

// The lobby messages' JSON forms are compiled once, in messages.cpp, not in
// every file that sends or reads one.
extern template void write(Writer&, const net::lobby::Up&);
extern template void read(Reader&, net::lobby::Up&);
extern template void write(Writer&, const net::lobby::Down&);
extern template void read(Reader&, net::lobby::Down&);

}  // namespace corvane::json
