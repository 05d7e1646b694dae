#pragma once
// Hand-filled figures of a game server, an administration interface serving
// them on 127.0.0.1 (port 0) from a thread of its own, and a plain blocking
// TCP client for it. Compiled once, in the test support library
// (tests/support/admin_fixture.cpp): this header holds no Asio type.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "server/admin.hpp"
#include "server/metrics.hpp"

namespace corvane::testing {

using net::lobby::CountryStat;
using net::lobby::RoomStats;

CountryStat country(std::string tag, std::string name, std::string color, std::string player,
                    std::uint32_t factories, std::uint32_t provinces, std::uint32_t divisions, std::uint32_t at_war);

/// A started free game on a small map: two countries at war, a player, a
/// spectator and one absent player; its seed needs all 64 bits.
RoomStats war_room(std::uint32_t id, std::string name);

/// A server with one or more rooms, every figure set.
serve::Metrics server_metrics(std::vector<RoomStats> rooms);

/// A history of `records` snapshots 10 seconds apart, ending at `end`, the
/// totals and the room's game hours growing.
serve::History grown_history(const serve::Metrics& last, int records, std::uint64_t end);

/// The administration interface on 127.0.0.1, port 0, served by a thread of
/// its own until the fixture ends.
class AdminServer {
public:
    AdminServer(serve::Metrics metrics, serve::History history, const serve::Limits& limits = {});
    ~AdminServer();
    AdminServer(const AdminServer&) = delete;
    AdminServer& operator=(const AdminServer&) = delete;

    std::uint16_t port() const { return port_; }
    serve::SharedMetrics& metrics() { return *metrics_; }
    serve::SharedHistory& history() { return *history_; }
    std::string url(std::string_view path) const { return "http://127.0.0.1:" + std::to_string(port_) + std::string(path); }

private:
    struct Loop;
    std::shared_ptr<serve::SharedMetrics> metrics_;
    std::shared_ptr<serve::SharedHistory> history_;
    std::unique_ptr<Loop> loop_;
    std::uint16_t port_ = 0;
};

/// A connected TCP client socket (closed on destruction).
class Client {
public:
    explicit Client(std::uint16_t port, std::optional<int> receive_buffer = std::nullopt);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool connected() const { return connected_; }
    int fd() const { return fd_; }

    bool send(std::string_view bytes);

    /// True when data or the end of the stream is waiting.
    bool readable(std::chrono::milliseconds wait) const;

    /// Everything until the server closes, or until `limit` has passed.
    std::string read_all(std::chrono::milliseconds limit = std::chrono::seconds(20));

private:
    int fd_ = -1;
    bool connected_ = false;
};

/// An HTTP answer split into status, the headers' text and body.
struct Reply {
    std::string status;   // "200 OK"
    std::string headers;  // the lines after the status line, each ending in "\r\n"
    std::string body;

    /// The value of a header, or "(missing)".
    std::string header(std::string_view name) const;
};

std::optional<Reply> parse_reply(const std::string& raw);

/// Sends a request and reads the answer to the end.
Reply fetch(std::uint16_t port, std::string_view request);

Reply get(std::uint16_t port, std::string_view target);

/// True when the keys of every object of a JSON text come in ascending byte order.
bool keys_sorted(std::string_view text);

}  // namespace corvane::testing
