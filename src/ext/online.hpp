#pragma once
// Online: the game object's session with one lobby server.
//
// The session owns the WebSocket link to the server, remembers the player's
// name and token for the greeting, and keeps what the server last reported of
// the lobby (its name, the room list, the members of the current room, the
// content library, the current room and the matchmaking status), the content
// of the current room and, while the player is inside a running room world,
// the game client that follows the room's host.
//
// Everything runs on the engine's main thread and nothing here waits for the
// network: sending only queues a frame for the connection's thread, and
// dropping the session closes the link without waiting.
//
// The `online` functions turn the scripts' arguments into lobby messages and
// the session's records into the Dictionaries the scripts read. Script ints are
// never refused: they are clamped, floored, read as "none" or cut to their low
// bits, as each function says.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/variant.hpp"
#include "ext/online_session.hpp"
#include "net/client.hpp"
#include "net/library.hpp"
#include "net/lobby/messages.hpp"
#include "net/room_settings.hpp"
#include "server/connection.hpp"
#include "sim/content/content.hpp"

namespace corvane::ext {

class Online final : public OnlineSession {
public:
    /// A new session on a freshly opened connection: no server name yet, empty
    /// lists, no client, room, room content or matchmaking status.
    Online(serve::Connection connection, std::string name, std::string token);

    // ---------------------------------------------------------------- OnlineSession

    void send(net::lobby::Up message) override;
    /// The session Dictionary of `net_info` (see `online::session_dict`).
    engine::Dictionary info() const override;
    /// Every event of the connection so far, in order: the link's opening is
    /// answered with the greeting ("connected"); the lobby's messages replace
    /// the lobby state they carry; a room's pack files are built into
    /// `room_content` ("translations" when they hold catalogues) or, when they
    /// do not build or give another fingerprint than the server's, cleared and
    /// answered by leaving the room ("error" with a detail); the host's welcome
    /// starts a new client on the room's content, or on the base content when
    /// none came, and hands its world over ("world"; "error" and leaving the
    /// room when it cannot be joined); other game messages go to the client,
    /// and without one only a refusal is reported. Then `flush`.
    Polled poll() override;
    bool has_client() const override { return client.has_value(); }
    /// Sends `Up::PickCountry`.
    void pick_country(std::optional<CountryId> country) override;
    /// `Client::update` on `sim`; a client error as its display text. Without a
    /// client nothing is replayed.
    Result<std::vector<TickReport>, std::string> client_update(Simulation& sim, std::uint32_t limit) override;
    /// The client's count of loaded snapshots; 0 without a client.
    std::uint32_t client_resyncs() const override;
    /// `Client::command`; dropped without a client.
    void client_command(Command command) override;
    /// Prints "left the online game: {text}" through the engine's error print,
    /// drops the game client and sends `Up::LeaveRoom`. The session, its lobby
    /// state and the world stay.
    void fail(std::string_view text) override;
    /// Sends every message waiting in the client's outbox, oldest first, as
    /// `Up::Game`, leaving the outbox empty; nothing without a client.
    void flush() override;

    // ---------------------------------------------------------------- state

    /// The link to the lobby server.
    serve::Connection connection;
    /// The player name given to `net_connect`, sent in the greeting.
    std::string name;
    /// The token given to `net_connect`, sent in the greeting; the server
    /// recognises a returning player by it.
    std::string token;
    /// The server's name from its greeting; empty until that arrives.
    std::string server;
    /// The room list last received.
    std::vector<net::lobby::RoomInfo> rooms;
    /// The member list of the current room last received; emptied on leaving the room.
    std::vector<net::lobby::Member> members;
    /// The server's content library last received.
    std::vector<net::LibraryPack> library;
    /// The game client, from a joined room world until the player leaves the
    /// room, the client fails or the session ends.
    std::optional<net::Client> client;
    /// The current room's summary last received; none outside a room.
    std::optional<net::lobby::RoomInfo> room;
    /// The current room's content, built from the pack files the server sent.
    std::shared_ptr<const content::Content> room_content;
    /// The matchmaking status last received; none when none came or the server cleared it.
    std::optional<net::lobby::QueueInfo> queue;
};

namespace online {

/// A new event Dictionary holding only "kind".
engine::Dictionary event(std::string_view kind);

/// The greeting that answers an opened link: this protocol, the program
/// version, the player's name and token, the fingerprint of the built-in base
/// content (whatever content the game runs) and the rules value.
net::lobby::up::Hello greeting(std::string name, std::string token);

/// Room settings from a script's arguments: `size` clamped to 0..4 as the
/// index of the map size, a negative `seed` as 0 (else its value), the pack ids
/// in the array's order as given, `mode` clamped to 0..5 as the index of the
/// game mode.
net::RoomSettings settings(std::int64_t size, std::int64_t seed, const engine::PackedStringArray& packs,
                           std::int64_t mode);

/// Rights from a script's Dictionary: "leader", "industry", "research" and
/// "staff" are true only for a bool true (a missing key or any other type, an
/// int included, gives false); "armies" converted to a PackedInt64Array as the
/// engine converts values (no armies when missing or when it does not convert),
/// each element's low 32 bits an army id, in order.
net::Roles roles_from(const engine::Dictionary& roles);

/// {"leader", "industry", "research", "staff": bool, "armies": PackedInt64Array};
/// `roles_from` reads back exactly what this writes.
engine::Dictionary roles_dict(const net::Roles& roles);

/// A room summary: "size" and "mode" as indices, "packs", "started", "id",
/// "name", "owner", "players", "spectators", "seed" (its bits as a signed int),
/// "date" (PackedInt32Array [year, month, day]), "paused", "matched",
/// "starts_in" (-1 when no start is scheduled) and "over", in this order.
engine::Dictionary room_dict(const net::lobby::RoomInfo& room);

/// A member row: "player", "name", "country" (-1 for none), "owner", "roles".
engine::Dictionary member_dict(const net::lobby::Member& member);

/// A library pack: "id", "name", "version", "paid", "maps" (PackedStringArray).
engine::Dictionary pack_dict(const net::LibraryPack& pack);

/// The matchmaking status: {"waiting", "opens_in" (-1 for no opening time)}, or
/// an empty Dictionary without a status.
engine::Dictionary queue_dict(const std::optional<net::lobby::QueueInfo>& queue);

/// The Dictionary of `net_info` for a session, keys in this order: "online",
/// "server", "in_room", "player", "country", "speed", "paused", "owner",
/// "behind", "roles", "rooms", "members", "library", "room", "queue". Without a
/// game client: not in a room, player and country -1, speed 1, paused, not the
/// owner, 0 behind, no roles.
engine::Dictionary session_dict(const Online& session);

}  // namespace online
}  // namespace corvane::ext
