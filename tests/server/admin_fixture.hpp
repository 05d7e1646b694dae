#pragma once
// Hand-filled figures of a game server, an administration interface serving
// them on 127.0.0.1 (port 0) from a thread of its own, and a plain blocking
// TCP client for it.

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
#include "server/asio.hpp"
#include "server/metrics.hpp"

namespace corvane::testing {

using net::lobby::CountryStat;
using net::lobby::RoomStats;

inline CountryStat country(std::string tag, std::string name, std::string color, std::string player,
                           std::uint32_t factories, std::uint32_t provinces, std::uint32_t divisions,
                           std::uint32_t at_war) {
    return CountryStat{.tag = std::move(tag),
                       .name = std::move(name),
                       .color = std::move(color),
                       .player = std::move(player),
                       .score = 3 * factories + provinces + 2 * divisions,
                       .factories = factories,
                       .provinces = provinces,
                       .divisions = divisions,
                       .at_war = at_war};
}

/// A started free game on a small map: two countries at war, a player, a
/// spectator and one absent player; its seed needs all 64 bits.
inline RoomStats war_room(std::uint32_t id, std::string name) {
    RoomStats room;
    room.id = id;
    room.name = std::move(name);
    room.owner = "ayşe";
    room.seed = 12345678901234567890u;
    room.size = net::MapSize::Small;
    room.started = true;
    room.date = {1936, 3, 14};
    room.speed = 2;
    room.members = {{"ayşe", "TUR"}, {"can", ""}};
    room.absent = 1;
    room.mode = net::GameMode::Free;
    room.hours = 1700;
    room.countries = {country("TUR", "Türkiye", "#c8102e", "ayşe", 12, 40, 20, 1),
                      country("GRE", "Yunanistan", "#0a5eb0", "", 6, 18, 9, 1)};
    room.wars = {{"TUR", "GRE", 125}};
    room.divisions = 29;
    room.battles = 2;
    return room;
}

/// A server with one or more rooms, every figure set.
inline serve::Metrics server_metrics(std::vector<RoomStats> rooms) {
    serve::Metrics m;
    m.server = "Deneme sunucusu";
    m.protocol = 11;
    m.version = "0.1.0-alpha.11";
    m.uptime_seconds = 3725;
    m.connections = 5;
    m.online = 4;
    m.rooms_pending = 1;
    m.connections_total = 1234567;
    m.rooms_created_total = 42;
    m.messages_in_total = 9000;
    m.messages_out_total = 18000;
    m.bytes_in_total = 2'500'000;
    m.bytes_out_total = 7'340'032;
    m.dropped_slow_total = 2;
    m.bad_messages_total = 3;
    m.crash_reports_total = 1;
    m.loop_ms_avg = 1.5;
    m.loop_ms_max = 7.25;
    m.rooms = std::move(rooms);
    return m;
}

/// A history of `records` snapshots 10 seconds apart, ending at `end`, the
/// totals and the room's game hours growing.
inline serve::History grown_history(const serve::Metrics& last, int records, std::uint64_t end) {
    serve::History history;
    for (int i = records - 1; i >= 0; --i) {
        serve::Metrics m = last;
        const auto back = static_cast<std::uint64_t>(i);
        m.bytes_in_total -= 1000 * back;
        m.bytes_out_total -= 5000 * back;
        m.online = 1 + (back % 4);
        for (RoomStats& room : m.rooms) room.hours -= static_cast<std::int64_t>(3 * back);
        history.record(m, end - 10 * back);
    }
    return history;
}

/// The administration interface on 127.0.0.1, port 0, served by a thread of
/// its own until the fixture ends.
class AdminServer {
public:
    AdminServer(serve::Metrics metrics, serve::History history, const serve::Limits& limits = {})
        : metrics_(std::make_shared<serve::SharedMetrics>(std::move(metrics))),
          history_(std::make_shared<serve::SharedHistory>(std::move(history))),
          work_(loop_.get_executor()) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        socklen_t length = sizeof address;
        const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                           ::listen(fd, 256) == 0 &&
                           ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
        EXPECT_TRUE(bound) << "cannot listen on 127.0.0.1";
        port_ = ntohs(address.sin_port);
        EXPECT_TRUE(admin::serve(loop_, fd, metrics_, history_, limits));
        thread_ = std::thread([this] { loop_.run(); });
    }
    ~AdminServer() {
        loop_.stop();
        thread_.join();
    }
    AdminServer(const AdminServer&) = delete;
    AdminServer& operator=(const AdminServer&) = delete;

    std::uint16_t port() const { return port_; }
    serve::SharedMetrics& metrics() { return *metrics_; }
    serve::SharedHistory& history() { return *history_; }
    std::string url(std::string_view path) const { return "http://127.0.0.1:" + std::to_string(port_) + std::string(path); }

private:
    std::shared_ptr<serve::SharedMetrics> metrics_;
    std::shared_ptr<serve::SharedHistory> history_;
    boost::asio::io_context loop_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
    std::thread thread_;
    std::uint16_t port_ = 0;
};

/// A connected TCP client socket (closed on destruction).
class Client {
public:
    explicit Client(std::uint16_t port, std::optional<int> receive_buffer = std::nullopt) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (receive_buffer) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &*receive_buffer, sizeof(int));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~Client() {
        if (fd_ >= 0) ::close(fd_);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool connected() const { return connected_; }
    int fd() const { return fd_; }

    bool send(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    /// True when data or the end of the stream is waiting.
    bool readable(std::chrono::milliseconds wait) const {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, static_cast<int>(wait.count())) > 0;
    }

    /// Everything until the server closes, or until `limit` has passed.
    std::string read_all(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        std::string out;
        const auto end = std::chrono::steady_clock::now() + limit;
        char chunk[65536];
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !readable(left)) break;
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0) break;
            out.append(chunk, static_cast<std::size_t>(n));
        }
        return out;
    }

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
    std::string header(std::string_view name) const {
        const std::string key = "\r\n" + std::string(name) + ": ";
        const std::string lines = "\r\n" + headers;
        const auto at = lines.find(key);
        if (at == std::string::npos) return "(missing)";
        const auto from = at + key.size();
        return lines.substr(from, lines.find("\r\n", from) - from);
    }
};

inline std::optional<Reply> parse_reply(const std::string& raw) {
    const auto head_end = raw.find("\r\n\r\n");
    constexpr std::string_view version = "HTTP/1.1 ";
    if (head_end == std::string::npos || !raw.starts_with(version)) return std::nullopt;
    const auto line_end = raw.find("\r\n");
    Reply reply;
    reply.status = raw.substr(version.size(), line_end - version.size());
    reply.headers = raw.substr(line_end + 2, head_end + 2 - (line_end + 2));
    reply.body = raw.substr(head_end + 4);
    return reply;
}

/// Sends a request and reads the answer to the end.
inline Reply fetch(std::uint16_t port, std::string_view request) {
    Client client(port);
    EXPECT_TRUE(client.connected());
    client.send(request);
    const std::string raw = client.read_all();
    const std::optional<Reply> reply = parse_reply(raw);
    EXPECT_TRUE(reply) << "not an HTTP answer: " << raw.substr(0, 200);
    return reply.value_or(Reply{});
}

inline Reply get(std::uint16_t port, std::string_view target) {
    return fetch(port, "GET " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
}

/// True when the keys of every object of a JSON text come in ascending byte order.
inline bool keys_sorted(std::string_view text) {
    struct Level {
        bool object = false;
        std::optional<std::string> last;
    };
    std::vector<Level> levels;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '{' || c == '[') {
            levels.push_back({c == '{', std::nullopt});
        } else if (c == '}' || c == ']') {
            if (!levels.empty()) levels.pop_back();
        } else if (c == '"') {
            std::size_t j = i + 1;
            while (j < text.size() && text[j] != '"') j += text[j] == '\\' ? 2 : 1;
            const std::string s(text.substr(i + 1, j - i - 1));
            i = j;
            if (i + 1 < text.size() && text[i + 1] == ':' && !levels.empty() && levels.back().object) {
                if (levels.back().last && !(*levels.back().last < s)) return false;
                levels.back().last = s;
            }
        }
    }
    return true;
}

}  // namespace corvane::testing
