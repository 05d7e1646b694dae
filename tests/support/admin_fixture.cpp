// The figures, administration interface and HTTP client of
// tests/server/admin_fixture.hpp.

#include "server/admin_fixture.hpp"

#include "server/asio.hpp"

namespace corvane::testing {

// Derives the score as three per factory, one per province and two per division. For example, 12
// factories, 40 provinces and 20 divisions give 36 + 40 + 40 = 116.
CountryStat country(std::string tag, std::string name, std::string color, std::string player,
                    std::uint32_t factories, std::uint32_t provinces, std::uint32_t divisions, std::uint32_t at_war) {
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

RoomStats war_room(std::uint32_t id, std::string name) {
    RoomStats room;
    room.id = id;
    room.name = std::move(name);
    room.owner = "ayşe";
    // A seed above the signed 64-bit range, so output must carry the full unsigned value. The
    // names and tags below use non-ASCII UTF-8.
    room.seed = 12345678901234567890u;
    room.size = net::MapSize::Small;
    room.started = true;
    room.date = {1936, 3, 14};
    room.speed = 2;
    // The second member has picked no country, shown by the empty tag.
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

serve::Metrics server_metrics(std::vector<RoomStats> rooms) {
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

// Records `records` snapshots, oldest first, ending with one derived from `last`. The snapshot i
// steps back has bytes in and out lowered by 1000 and 5000 per step, room hours lowered by 3 per
// step, online set to 1 + i % 4, and a stamp 10 per step before `end`. With records = 3 and end =
// 100, the stamps are 80, 90 and 100, and the newest snapshot equals `last` except that online is
// 1.
serve::History grown_history(const serve::Metrics& last, int records, std::uint64_t end) {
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

struct AdminServer::Loop {
    boost::asio::io_context io;
    // The work guard keeps io.run() from returning while no handler is queued, so the thread lives
    // until the destructor stops the context.
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work{io.get_executor()};
    std::thread thread;
};

AdminServer::AdminServer(serve::Metrics metrics, serve::History history, const serve::Limits& limits)
    : metrics_(std::make_shared<serve::SharedMetrics>(std::move(metrics))),
      history_(std::make_shared<serve::SharedHistory>(std::move(history))),
      loop_(std::make_unique<Loop>()) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port; getsockname then writes the chosen one back into
    // `address`.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       ::listen(fd, 256) == 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    // Reported rather than thrown, so construction continues. When bind fails, port_ reads the
    // zeroed port.
    EXPECT_TRUE(bound) << "cannot listen on 127.0.0.1";
    port_ = ntohs(address.sin_port);
    EXPECT_TRUE(admin::serve(loop_->io, fd, metrics_, history_, limits));
    // The thread takes the raw Loop pointer; the destructor joins it before loop_ is destroyed.
    loop_->thread = std::thread([loop = loop_.get()] { loop->io.run(); });
}

AdminServer::~AdminServer() {
    // stop() makes run() return despite the work guard, and join must follow so no handler is
    // still running when the members go away.
    loop_->io.stop();
    loop_->thread.join();
}

Client::Client(std::uint16_t port, std::optional<int> receive_buffer) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // Set before connect, because the receive buffer affects the window negotiated when the
    // connection opens.
    if (receive_buffer) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &*receive_buffer, sizeof(int));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

Client::~Client() {
    if (fd_ >= 0) ::close(fd_);
}

bool Client::send(std::string_view bytes) {
    while (!bytes.empty()) {
        // Loops over partial sends. MSG_NOSIGNAL turns a send to a closed peer into a false return
        // rather than a SIGPIPE.
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool Client::readable(std::chrono::milliseconds wait) const {
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(wait.count())) > 0;
}

// Reads until the peer closes, recv fails, or `limit` runs out. The remaining wait is recomputed
// on each pass, so the total time never exceeds `limit`.
std::string Client::read_all(std::chrono::milliseconds limit) {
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

std::string Reply::header(std::string_view name) const {
    // Prefixing "\r\n" to both the key and the header block lets the first header match the same
    // pattern as the rest. It also stops a name from matching the tail of a longer header name.
    // Matching is case-sensitive.
    const std::string key = "\r\n" + std::string(name) + ": ";
    const std::string lines = "\r\n" + headers;
    const auto at = lines.find(key);
    if (at == std::string::npos) return "(missing)";
    const auto from = at + key.size();
    // Works for the last header too, because parse_reply keeps the block's trailing "\r\n".
    return lines.substr(from, lines.find("\r\n", from) - from);
}

// Splits at the first blank line. For example, "HTTP/1.1 200 OK\r\nA: b\r\n\r\nxyz" gives status
// "200 OK", headers "A: b\r\n" and body "xyz". The body is not checked against any length header.
std::optional<Reply> parse_reply(const std::string& raw) {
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

// Opens one connection per request. On a malformed answer it records a test failure and returns an
// empty Reply.
Reply fetch(std::uint16_t port, std::string_view request) {
    Client client(port);
    EXPECT_TRUE(client.connected());
    client.send(request);
    const std::string raw = client.read_all();
    const std::optional<Reply> reply = parse_reply(raw);
    EXPECT_TRUE(reply) << "not an HTTP answer: " << raw.substr(0, 200);
    return reply.value_or(Reply{});
}

Reply get(std::uint16_t port, std::string_view target) {
    return fetch(port, "GET " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
}

// Checks that the keys of every JSON object are in strictly increasing byte order, so a duplicate
// key also fails. A string counts as a key only when a colon follows it directly and the innermost
// open bracket is an object. Strings inside arrays are ignored.
bool keys_sorted(std::string_view text) {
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
