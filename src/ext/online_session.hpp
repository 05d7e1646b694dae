#pragma once
// OnlineSession: what the game object needs of its link to a lobby server.
//
// The game object holds a session while it is connected to a server. Whether a
// session is present decides where the player's commands go and whether fog of
// war may be switched off; whether the session has a game client (the player
// sits in a running online game) decides whether commands are queued locally or
// sent to the host. The real session ties a lobby connection to a game client;
// tests stand in a fake that records what it was asked to send.

#include <optional>

#include "sim/world/ids.hpp"

namespace corvane::ext {

class OnlineSession {
public:
    OnlineSession() = default;
    OnlineSession(const OnlineSession&) = delete;
    OnlineSession& operator=(const OnlineSession&) = delete;
    /// Ending a session closes its connection (and joins the connection's thread).
    virtual ~OnlineSession() = default;

    /// True while the session has a game client, i.e. the player is in an online game.
    virtual bool has_client() const = 0;

    /// Sends the lobby message that picks the player's country in the room:
    /// `country`, or none to pick no country.
    virtual void pick_country(std::optional<CountryId> country) = 0;
};

}  // namespace corvane::ext
