#pragma once
// A server loop on 127.0.0.1 (port 0) running on a thread of its own, whose
// state the test reads on that thread, and WebSocket clients that talk to it.
// Every wait of a client and every query is bounded in time.
//
// This header holds no Asio or Beast type: the fixtures are compiled once, in
// the test support library (tests/support/server_fixture.cpp). A test that
// reads the loop's state through `query` or `eventually`, or opens sockets of
// its own, includes server_fixture_asio.hpp instead, which adds the loop's
// declaration and Asio.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <boost/system/error_code.hpp>

#include "net/library.hpp"
#include "net/lobby/messages.hpp"
#include "net/protocol.hpp"
#include "net/rules.hpp"
#include "server/metrics.hpp"
#include "server/peer.hpp"
#include "server/server.hpp"

namespace corvane::serve {
class ServerLoop;
}  // namespace corvane::serve

namespace corvane::serve::testing {

using namespace std::chrono_literals;
using error_code = boost::system::error_code;
using Clock = std::chrono::steady_clock;
using net::lobby::Down;
using net::lobby::Up;
namespace down = net::lobby::down;
namespace up = net::lobby::up;

/// A greeting that the test server accepts.
Up hello(const std::string& name);

/// The server loop on its own thread.
class Running {
public:
    explicit Running(Limits limits = {}, net::Library library = net::Library::base_only());
    ~Running();
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

    /// `read` of the loop's state, run on the loop's thread.
    template <class F>
    auto query(F read) -> std::invoke_result_t<F, const ServerLoop&> {
        using T = std::invoke_result_t<F, const ServerLoop&>;
        std::optional<T> result;
        if (!on_loop([&](const ServerLoop& loop) { result.emplace(read(loop)); })) {
            ADD_FAILURE() << "the server loop did not answer";
            return T{};
        }
        return std::move(*result);
    }

    /// Runs `work` on the loop's thread and waits for it, 10 seconds at most;
    /// false when the loop did not answer in time (`work` then never runs).
    bool on_loop(const std::function<void(const ServerLoop&)>& work);

    Totals totals();

    /// Connections the lobby knows.
    std::size_t lobby_connections();

    /// Waits, polling the loop, until `holds` is true of it; true when it was.
    bool eventually(const std::function<bool(const ServerLoop&)>& holds, std::chrono::milliseconds limit = 10s);

    /// Waits until the lobby knows no connection; true when it came to that.
    bool lobby_emptied(std::chrono::milliseconds limit = 10s);

    /// The port of the player listener.
    std::uint16_t port = 0;

private:
    struct State;
    std::unique_ptr<State> state_;
};

/// A WebSocket client. Once open it reads in the background whenever its own
/// event loop runs (answering the server's pings), unless made a non-reader.
class Client {
public:
    /// Connects and performs the opening handshake. `receive_buffer`, when
    /// not 0, shrinks the socket's receive buffer first.
    explicit Client(std::uint16_t port, bool reading = true, int receive_buffer = 0);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool open() const;

    /// Sends a message as one binary frame.
    void send(const Up& msg);

    /// Sends bytes as one message; true when written in time.
    bool send_bytes(const std::vector<std::uint8_t>& bytes, bool text = false);

    bool ping();

    /// Starts reading (for a client made as a non-reader).
    void start_reading();

    /// The next message, decoded; none when none arrives in time or the link ended.
    std::optional<Down> receive(std::chrono::milliseconds limit = 10s);

    /// Skips messages until one of kind T; none when none arrives in time.
    template <class T>
    std::optional<T> wait_for(std::chrono::milliseconds limit = 10s) {
        const Clock::time_point deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            std::optional<Down> msg = receive(left);
            if (!msg) return std::nullopt;
            if (T* found = std::get_if<T>(&*msg)) return std::move(*found);
        }
        return std::nullopt;
    }

    /// Reads on until the link ends; the error the reads ended with, none when
    /// the link is still open when the time is up.
    std::optional<error_code> ended(std::chrono::milliseconds limit = 10s);

private:
    struct State;
    std::unique_ptr<State> state_;
};

/// A plain TCP connection that sends `request` (if any) and waits until the
/// server closes it; true when it did within `limit`.
bool closed_after(std::uint16_t port, const std::string& request, std::chrono::milliseconds limit);

/// A TCP listener on 127.0.0.1 holding a port the system chose, so that
/// nothing else can bind it, until it is destroyed.
class TakenPort {
public:
    TakenPort();
    ~TakenPort();
    TakenPort(const TakenPort&) = delete;
    TakenPort& operator=(const TakenPort&) = delete;

    std::uint16_t port() const { return port_; }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

}  // namespace corvane::serve::testing
