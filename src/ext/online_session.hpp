#pragma once
// OnlineSession: what the game object needs of its link to a lobby server.
//
// The game object holds a session while it is connected to a server. Whether a
// session is present decides where the player's commands go and whether fog of
// war may be switched off; whether the session has a game client (the player
// sits in a running online game) decides whether commands are queued locally or
// sent to the host. The real session (`Online`, ext/online.hpp) ties a lobby
// connection to a game client; tests stand in a fake that records what it was
// asked to send.
//
// The session never reaches into the game object: what polling the link means
// for the game (a room world to run, the link gone) comes back in `Polled`,
// and the game object acts on it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "engine/variant.hpp"
#include "net/lobby/messages.hpp"
#include "sim/base/ids.hpp"
#include "sim/game/simulation.hpp"

namespace corvane::ext {

/// What one poll of the session's link brought.
struct Polled {
    /// The event Dictionaries for the scripts, in the order of the link's events.
    engine::Array events;
    /// The room world joined last during the poll, to replace the running game.
    std::optional<Simulation> world;
    /// The link has ended: the session is over once the poll returns.
    bool closed = false;
};

class OnlineSession {
public:
    OnlineSession() = default;
    OnlineSession(const OnlineSession&) = delete;
    OnlineSession& operator=(const OnlineSession&) = delete;
    /// Ending a session closes its connection without waiting.
    virtual ~OnlineSession() = default;

    /// Hands one lobby message to the connection; never waits and never fails.
    virtual void send(net::lobby::Up message) = 0;
    /// The session as the scripts see it (the Dictionary of `net_info`).
    virtual engine::Dictionary info() const = 0;
    /// Handles everything the link has reported since the last poll, in order,
    /// and sends the game client's queued messages; never waits.
    virtual Polled poll() = 0;

    /// True while the session has a game client, i.e. the player is in an online game.
    virtual bool has_client() const = 0;

    /// Sends the lobby message that picks the player's country in the room:
    /// `country`, or none to pick no country.
    virtual void pick_country(std::optional<CountryId> country) = 0;

    // The game client; called only while `has_client()`, except `flush`.

    /// Replays the turns the host sent into `sim`, at most `limit` of them that
    /// advance time, after loading a snapshot of the host's world if one came:
    /// one report per replayed turn, in order, or the client's error text.
    virtual Result<std::vector<TickReport>, std::string> client_update(Simulation& sim, std::uint32_t limit) = 0;
    /// How many world snapshots of the host the client has loaded; it changes
    /// exactly when the world was replaced.
    virtual std::uint32_t client_resyncs() const = 0;
    /// Queues a command for the host.
    virtual void client_command(Command command) = 0;
    /// Leaves the online game after a failure: prints "left the online game: "
    /// and the text, drops the game client and tells the lobby. The session stays.
    virtual void fail(std::string_view text) = 0;
    /// Sends the game client's queued messages to the server; nothing without a client.
    virtual void flush() = 0;
};

}  // namespace corvane::ext
