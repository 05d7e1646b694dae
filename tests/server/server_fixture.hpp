#pragma once
// A server loop on 127.0.0.1 (port 0) running on a thread of its own, whose
// state the test reads on that thread, and WebSocket clients that talk to it.
// Every wait of a client and every query is bounded in time.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "net/library.hpp"
#include "net/lobby/messages.hpp"
#include "net/protocol.hpp"
#include "net/rules.hpp"
#include "server/asio.hpp"
#include "server/peer.hpp"
#include "server/server.hpp"
#include "server/tasks.hpp"

namespace corvane::serve::testing {

using namespace std::chrono_literals;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;
using Clock = std::chrono::steady_clock;
using net::lobby::Down;
using net::lobby::Up;
namespace down = net::lobby::down;
namespace up = net::lobby::up;
namespace websocket = beast::websocket;

/// A greeting that the test server accepts.
inline Up hello(const std::string& name) {
    return up::Hello{.protocol = net::PROTOCOL_VERSION,
                     .version = "test",
                     .name = name,
                     .token = "testtokentesttoken" + name,
                     .content = net::Library::base_fingerprint(),
                     .rules = net::protocol::rules_value()};
}

/// Runs `io` one handler at a time until `done` or the time is up; true when done.
inline bool run_until(asio::io_context& io, const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const Clock::time_point deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() >= deadline) return false;
        if (io.stopped()) io.restart();
        if (io.run_one_until(deadline) == 0) std::this_thread::sleep_for(1ms);
    }
    return true;
}

/// The server loop on its own thread.
struct Running {
    asio::io_context io{1};
    std::shared_ptr<StopSignal> stop = std::make_shared<StopSignal>();
    std::optional<ServerLoop> loop;
    std::thread thread;
    std::uint16_t port = 0;

    explicit Running(Limits limits = {}, net::Library library = net::Library::base_only()) {
        tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
        port = acceptor.local_endpoint().port();
        ServerConfig config;
        config.name = "Test server";
        config.limits = limits;
        loop.emplace(io, std::move(config), std::move(library), stop, std::move(acceptor));
        loop->start();
        thread = std::thread([this] { io.run(); });
    }

    ~Running() {
        stop->raise();
        thread.join();
        loop.reset();
    }

    /// `read` of the loop's state, run on the loop's thread.
    template <class F>
    auto query(F read) -> std::invoke_result_t<F, const ServerLoop&> {
        using T = std::invoke_result_t<F, const ServerLoop&>;
        auto promise = std::make_shared<std::promise<T>>();
        std::future<T> result = promise->get_future();
        asio::post(io, [this, promise, read] { promise->set_value(read(*loop)); });
        if (result.wait_for(10s) != std::future_status::ready) {
            ADD_FAILURE() << "the server loop did not answer";
            return T{};
        }
        return result.get();
    }

    Totals totals() {
        return query([](const ServerLoop& l) { return l.totals(); });
    }

    /// Connections the lobby knows.
    std::size_t lobby_connections() {
        return query([](const ServerLoop& l) { return l.lobby().conns.size(); });
    }

    /// Waits, polling the loop, until `holds` is true of it; true when it was.
    bool eventually(const std::function<bool(const ServerLoop&)>& holds, std::chrono::milliseconds limit = 10s) {
        const Clock::time_point deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            if (query([&holds](const ServerLoop& l) { return holds(l); })) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
};

/// A WebSocket client. Once open it reads in the background whenever its own
/// event loop runs (answering the server's pings), unless made a non-reader.
class Client {
public:
    /// Connects and performs the opening handshake. `receive_buffer`, when
    /// not 0, shrinks the socket's receive buffer first.
    explicit Client(std::uint16_t port, bool reading = true, int receive_buffer = 0) : ws_(io_), reading_(reading) {
        tcp::socket& socket = ws_.next_layer();
        socket.open(tcp::v4());
        if (receive_buffer > 0) socket.set_option(asio::socket_base::receive_buffer_size(receive_buffer));
        std::optional<error_code> connected;
        socket.async_connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port),
                             [&](const error_code& ec) { connected = ec; });
        if (!run_until(io_, [&] { return connected.has_value(); }, 5s) || *connected) return;
        std::optional<error_code> shook;
        ws_.async_handshake("127.0.0.1", "/", [&](const error_code& ec) { shook = ec; });
        if (!run_until(io_, [&] { return shook.has_value(); }, 5s) || *shook) return;
        open_ = true;
        if (reading_) read_next();
    }

    ~Client() {
        error_code ignored;
        ws_.next_layer().close(ignored);
    }

    bool open() const { return open_; }

    /// Sends a message as one binary frame.
    void send(const Up& msg) { send_bytes(net::protocol::encode(msg)); }

    /// Sends bytes as one message; true when written in time.
    bool send_bytes(const std::vector<std::uint8_t>& bytes, bool text = false) {
        ws_.text(text);
        std::optional<error_code> written;
        ws_.async_write(asio::buffer(bytes), [&](const error_code& ec, std::size_t) { written = ec; });
        return run_until(io_, [&] { return written.has_value(); }, 10s) && !*written;
    }

    bool ping() {
        std::optional<error_code> sent;
        ws_.async_ping({}, [&](const error_code& ec) { sent = ec; });
        return run_until(io_, [&] { return sent.has_value(); }, 5s) && !*sent;
    }

    /// Starts reading (for a client made as a non-reader).
    void start_reading() {
        if (reading_) return;
        reading_ = true;
        read_next();
    }

    /// The next message, decoded; none when none arrives in time or the link ended.
    std::optional<Down> receive(std::chrono::milliseconds limit = 10s) {
        run_until(io_, [&] { return !got_.empty() || ended_; }, limit);
        if (got_.empty()) return std::nullopt;
        std::vector<std::uint8_t> frame = std::move(got_.front());
        got_.pop_front();
        auto msg = net::protocol::decode<Down>(frame);
        EXPECT_TRUE(msg.ok()) << "a frame that does not decode";
        if (!msg.ok()) return std::nullopt;
        return std::move(msg).value();
    }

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
    std::optional<error_code> ended(std::chrono::milliseconds limit = 10s) {
        start_reading();
        run_until(io_, [&] { return ended_; }, limit);
        if (!ended_) return std::nullopt;
        return end_;
    }

private:
    void read_next() {
        ws_.async_read(buffer_, [this](const error_code& ec, std::size_t) {
            if (ec) {
                ended_ = true;
                end_ = ec;
                return;
            }
            const auto data = buffer_.cdata();
            const auto* begin = static_cast<const std::uint8_t*>(data.data());
            got_.emplace_back(begin, begin + data.size());
            buffer_.clear();
            read_next();
        });
    }

    asio::io_context io_;
    websocket::stream<tcp::socket> ws_;
    beast::flat_buffer buffer_;
    bool reading_;
    bool open_ = false;
    std::deque<std::vector<std::uint8_t>> got_;
    bool ended_ = false;
    error_code end_;
};

/// A plain TCP connection that sends `request` (if any) and waits until the
/// server closes it; true when it did within `limit`.
inline bool closed_after(std::uint16_t port, const std::string& request, std::chrono::milliseconds limit) {
    asio::io_context io;
    tcp::socket socket(io);
    error_code ec;
    socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
    if (ec) return false;
    if (!request.empty()) asio::write(socket, asio::buffer(request), ec);
    std::array<char, 4096> buffer{};
    bool closed = false;
    std::function<void()> read = [&] {
        socket.async_read_some(asio::buffer(buffer), [&](const error_code& error, std::size_t) {
            if (error) {
                closed = true;
                return;
            }
            read();
        });
    };
    read();
    return run_until(io, [&] { return closed; }, limit);
}

}  // namespace corvane::serve::testing
