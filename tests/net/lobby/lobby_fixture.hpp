#pragma once
// The lobby as the server loop drives it: connections registered by id and
// greeted, room jobs taken and handed back with a world, and the messages the
// lobby returns written one line each for comparison.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/json.hpp"
#include "net/library.hpp"
#include "net/lobby/server.hpp"
#include "net/room_settings.hpp"
#include "sim/game/simulation.hpp"

namespace corvane::net::lobby::testing {

inline std::shared_ptr<const content::Content> base_content() {
    static const std::shared_ptr<const content::Content> content = Library::base_only().room({})->content;
    return content;
}

inline RoomSettings settings(MapSize size = MapSize::Small, std::uint64_t seed = 7,
                             std::vector<std::string> packs = {}, GameMode mode = GameMode::Free) {
    RoomSettings s;
    s.size = size;
    s.seed = seed;
    s.packs = std::move(packs);
    s.mode = mode;
    return s;
}

/// A job for a world of the given mode on the base content.
inline RoomJob job_for(GameMode mode, std::uint64_t seed = 7, std::int64_t operation_days = 270) {
    RoomJob job;
    job.name = "Test";
    job.settings = settings(MapSize::Small, seed, {}, mode);
    job.content = base_content();
    job.operation_days = operation_days;
    return job;
}

/// One small "Free" world, built once per test program; tests take copies.
inline const Simulation& small_world() {
    static const Simulation world = job_for(GameMode::Free).world();
    return world;
}

/// A "Small" world of the "Operation" mode (teams split, objectives set), built once.
inline const Simulation& operation_world() {
    static const Simulation world = job_for(GameMode::Operation).world();
    return world;
}

inline void append(Messages& out, Messages more) {
    for (auto& m : more) out.push_back(std::move(m));
}

/// The server loop around one lobby.
struct Lobby {
    Server server = Server::make("Test server", Library::base_only(), 0);
    /// Worlds handed back to the lobby so far.
    std::size_t built = 0;

    /// Registers a connection that has passed its greeting.
    void greet(std::uint64_t conn, std::string name, std::string token = "") {
        server.connect(conn);
        Conn& c = server.conns.at(conn);
        if (token.empty()) token = "token0000000000" + name;
        c.token = std::move(token);
        c.name = std::move(name);
    }

    /// Takes every job and hands each back with a copy of the prebuilt small
    /// world, or with the world the job builds when `real`.
    Messages build(bool real = false) {
        Messages out;
        for (RoomJob& job : server.take_jobs()) {
            Simulation world = real ? job.world() : small_world();
            ++built;
            append(out, server.room_ready(std::move(job), std::move(world)));
        }
        return out;
    }

    /// A new room that `conn` asked for, built; its id.
    std::uint32_t open_room(std::uint64_t conn, std::string name = "Room") {
        EXPECT_TRUE(server.create_room(conn, name, settings()).empty());
        build();
        const Conn& c = server.conns.at(conn);
        EXPECT_TRUE(c.room.has_value());
        return c.room ? c.room->first : 0;
    }

    /// Joins and expects the join to pass; the player id.
    std::uint32_t join(std::uint64_t conn, std::uint32_t room) {
        (void)server.join_room(conn, room);
        const Conn& c = server.conns.at(conn);
        EXPECT_TRUE(c.room.has_value());
        return c.room ? c.room->second : 0;
    }

    Room& room(std::uint32_t id) { return server.rooms.at(id); }
};

/// One message as a line: the connection and the message's JSON text. A
/// `Welcome` shows its header without the world; a `Snapshot` only its kind;
/// the base content's fingerprint reads "<base>".
inline std::string line(std::uint64_t conn, const Down& msg) {
    std::string text;
    const auto* game = std::get_if<down::Game>(&msg);
    if (const auto* welcome = game ? std::get_if<server_msg::Welcome>(&game->value) : nullptr) {
        text = "{\"Game\":{\"Welcome\":{\"player\":" + std::to_string(welcome->player) + ",\"country\":" +
               (welcome->country ? std::to_string(welcome->country->value) : std::string("null")) +
               ",\"speed\":" + std::to_string(welcome->speed) + ",\"paused\":" + (welcome->paused ? "true" : "false") +
               "}}}";
    } else if (game && std::holds_alternative<server_msg::Snapshot>(game->value)) {
        text = "{\"Game\":\"Snapshot\"}";
    } else {
        text = json::to_string(msg);
    }
    const std::string base = std::to_string(base_content()->fingerprint);
    if (const auto at = text.find(base); at != std::string::npos) text.replace(at, base.size(), "<base>");
    return std::to_string(conn) + " " + text;
}

inline std::vector<std::string> lines(const Messages& out) {
    std::vector<std::string> all;
    for (const auto& [conn, msg] : out) all.push_back(line(conn, msg));
    return all;
}

/// The member row of a spectator.
inline Member spectator(std::uint32_t player, std::string name, bool owner = false) {
    return Member{.player = player, .name = std::move(name), .country = std::nullopt, .owner = owner, .roles = {}};
}

}  // namespace corvane::net::lobby::testing
