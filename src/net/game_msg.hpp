#pragma once
// The game messages of a room: what a player's lockstep client says to the
// room's host (`ClientMsg`), what the host says back (`ServerMsg`), the whole
// world a player starts or resumes from (`Snapshot`) and a player's rights in
// its country (`Roles`).
//
// Game messages ride inside the lobby messages; each has one JSON form, driven
// by the declarations below: variants externally tagged in declaration order,
// record keys in declaration order. Reading ignores keys a record does not
// declare, refuses a key given twice, and reads a missing `country` as none.
//
// A tick is the world's date in whole game hours (`GameDate::hours`), written as
// a bare number. A player id is the number the host gave the player; 0 is the
// host itself.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "net/limits.hpp"
#include "sim/world/command.hpp"
#include "sim/world/save.hpp"
#include "sim/base/ids.hpp"

namespace corvane {
class Simulation;
}

namespace corvane::net {

/// A player's rights inside its country. The default holds no right and no army.
struct Roles {
    /// Every command of the country.
    bool leader = false;
    /// Production, construction, production-line models and trade.
    bool industry = false;
    /// Research allocation, projects, scientists and institutes.
    bool research = false;
    /// Templates, recruiting, armies, commanders, divisions, army orders, fleets and tactics.
    bool staff = false;
    /// Single armies the player commands: their standing orders and their divisions' movements.
    std::vector<ArmyId> armies;

    bool operator==(const Roles&) const = default;

    static constexpr std::string_view expecting = "struct Roles";
    template <class V>
    void reflect(V& v) {
        v("leader", leader);
        v("industry", industry);
        v("research", research);
        v("staff", staff);
        v("armies", armies);
    }
};

/// A whole running game, as a player starts or resumes from it.
struct Snapshot {
    /// The world's date in hours when the snapshot was made.
    std::int64_t tick = 0;
    /// The game's save record, with no queued commands.
    SaveGame save;

    /// The snapshot of a running game: its save record with the queue emptied
    /// (the queued commands reach every player in the next turn instead), at its
    /// current date. The simulation does not change.
    static Snapshot of(const Simulation& sim);

    bool operator==(const Snapshot&) const = default;

    static constexpr std::string_view expecting = "struct Snapshot";
    template <class V>
    void reflect(V& v) {
        v("tick", tick);
        v("save", save);
    }
};

/// True for the ticks after whose advancing turn the clients report their
/// checksums: the last hour of every day (tick + 1 a multiple of 24), before
/// 1970 as after.
constexpr bool is_checkpoint(std::int64_t tick) {
    // The remainder keeps the sign of a negative tick; no addition, so no overflow.
    const std::int64_t r = tick % 24;
    return r == 23 || r == -1;
}

namespace client_msg {

/// An order of the player's, checked by the host and applied in a later turn.
struct Command {
    corvane::Command value;

    bool operator==(const Command&) const = default;

    static constexpr std::string_view variant_name = "Command";
};

/// The client's world checksum after replaying the advancing turn of a checkpoint tick.
struct Checksum {
    std::int64_t tick = 0;
    /// The full 64-bit world checksum.
    std::uint64_t value = 0;

    bool operator==(const Checksum&) const = default;

    static constexpr std::string_view variant_name = "Checksum";
    static constexpr std::string_view expecting = "struct variant ClientMsg::Checksum";
    template <class V>
    void reflect(V& v) {
        v("tick", tick);
        v("value", value);
    }
};

/// The client lost track of the turns and asks for a snapshot.
struct Resync {
    bool operator==(const Resync&) const = default;

    static constexpr std::string_view variant_name = "Resync";
};

/// A request to set the room's clock.
struct Time {
    /// Index into the host's clock table.
    std::uint8_t speed = 0;
    bool paused = false;

    bool operator==(const Time&) const = default;

    static constexpr std::string_view variant_name = "Time";
    static constexpr std::string_view expecting = "struct variant ClientMsg::Time";
    template <class V>
    void reflect(V& v) {
        v("speed", speed);
        v("paused", paused);
    }
};

}  // namespace client_msg

/// A message from a player to the room's host.
using ClientMsg = std::variant<client_msg::Command, client_msg::Checksum, client_msg::Resync, client_msg::Time>;

namespace server_msg {

/// The first game message a player receives on entering a room.
struct Welcome {
    /// The host's protocol number, `PROTOCOL_VERSION`.
    std::uint32_t protocol = 0;
    /// The player's id in this host.
    std::uint32_t player = 0;
    /// The country the player joined with; none for a spectator.
    std::optional<CountryId> country;
    /// Index into the host's clock table.
    std::uint8_t speed = 0;
    bool paused = false;
    /// The world to start from.
    net::Snapshot snapshot;

    bool operator==(const Welcome&) const = default;

    static constexpr std::string_view variant_name = "Welcome";
    static constexpr std::string_view expecting = "struct variant ServerMsg::Welcome";
    template <class V>
    void reflect(V& v) {
        v("protocol", protocol);
        v("player", player);
        v("country", country);
        v("speed", speed);
        v("paused", paused);
        v("snapshot", snapshot);
    }
};

/// One step of the host's simulation.
struct Turn {
    /// The world's date before the step.
    std::int64_t tick = 0;
    /// The step ran one game hour (false: it only applied commands).
    bool advance = false;
    /// The commands submitted for the step, in order, each with its sender's player id.
    std::vector<PlayerCommand> commands;

    bool operator==(const Turn&) const = default;

    static constexpr std::string_view variant_name = "Turn";
    static constexpr std::string_view expecting = "struct variant ServerMsg::Turn";
    template <class V>
    void reflect(V& v) {
        v("tick", tick);
        v("advance", advance);
        v("commands", commands);
    }
};

/// A whole world for one player, after a checksum mismatch or a resync request.
struct Snapshot {
    net::Snapshot value;

    bool operator==(const Snapshot&) const = default;

    static constexpr std::string_view variant_name = "Snapshot";
};

/// The room's clock after a change.
struct Time {
    /// Index into the host's clock table.
    std::uint8_t speed = 0;
    bool paused = false;

    bool operator==(const Time&) const = default;

    static constexpr std::string_view variant_name = "Time";
    static constexpr std::string_view expecting = "struct variant ServerMsg::Time";
    template <class V>
    void reflect(V& v) {
        v("speed", speed);
        v("paused", paused);
    }
};

/// The player's country after a change.
struct Country {
    /// None: the player became a spectator.
    std::optional<CountryId> country;

    bool operator==(const Country&) const = default;

    static constexpr std::string_view variant_name = "Country";
    static constexpr std::string_view expecting = "struct variant ServerMsg::Country";
    template <class V>
    void reflect(V& v) {
        v("country", country);
    }
};

/// The player's rights within its country after a change.
struct Roles {
    net::Roles roles;

    bool operator==(const Roles&) const = default;

    static constexpr std::string_view variant_name = "Roles";
    static constexpr std::string_view expecting = "struct variant ServerMsg::Roles";
    template <class V>
    void reflect(V& v) {
        v("roles", roles);
    }
};

/// The host would not accept one of the player's commands.
struct Refused {
    /// The command, unchanged.
    corvane::Command command;
    /// One of the host's refusal sentences.
    std::string reason;

    bool operator==(const Refused&) const = default;

    static constexpr std::string_view variant_name = "Refused";
    static constexpr std::string_view expecting = "struct variant ServerMsg::Refused";
    template <class V>
    void reflect(V& v) {
        v("command", command);
        v("reason", reason);
    }
};

}  // namespace server_msg

/// A message from the room's host to one player or to every member.
using ServerMsg = std::variant<server_msg::Welcome, server_msg::Turn, server_msg::Snapshot, server_msg::Time,
                               server_msg::Country, server_msg::Roles, server_msg::Refused>;

}  // namespace corvane::net

namespace corvane::json {

// The game messages' JSON forms are compiled once, in game_msg.cpp, not in
// every file that sends or reads one.
extern template void write(Writer&, const net::ClientMsg&);
extern template void read(Reader&, net::ClientMsg&);
extern template void write(Writer&, const net::ServerMsg&);
extern template void read(Reader&, net::ServerMsg&);

}  // namespace corvane::json
