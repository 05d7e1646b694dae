#pragma once
// A lobby server played by the test: it sends the lobby messages a test
// chooses to the player's side of the library and records what comes back,
// over real WebSocket links on 127.0.0.1.
//
// This header holds no Asio or Beast type: the lobby's sockets are compiled
// once, in the test support library (tests/support/scripted_lobby.cpp).

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "net/lobby/messages.hpp"

namespace corvane::ext::fixture {

/// A scripted lobby: accepts WebSocket links on 127.0.0.1 (a port of the
/// system's choice), sends each link the lobby messages a test hands it, in
/// order, and records every lobby message the link sends. One thread runs all
/// its sockets; dropping it closes them and joins that thread.
class ScriptedLobby {
public:
    /// How long a wait for the other side lasts before it gives up.
    static constexpr std::chrono::seconds patience{20};

    ScriptedLobby();
    ~ScriptedLobby();
    ScriptedLobby(const ScriptedLobby&) = delete;
    ScriptedLobby& operator=(const ScriptedLobby&) = delete;

    std::string url() const;

    /// Sends a lobby message on link `link` (the links are numbered in the
    /// order they were accepted) after those handed over before.
    void send(std::size_t link, const net::lobby::Down& message);

    /// Closes link `link` with a WebSocket close once what was handed over is written.
    void close(std::size_t link);

    /// Returns once the other side of link `link` has read every message
    /// handed over before: a ping follows them, and the other side answers it
    /// only after reading what came first. False when no answer came in time.
    bool fence(std::size_t link);

    /// The messages link `link` has sent, once it has sent `count` of them (or as
    /// they are after `patience`).
    std::vector<net::lobby::Up> wait_received(std::size_t link, std::size_t count);

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace corvane::ext::fixture
