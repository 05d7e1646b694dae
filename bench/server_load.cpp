// server_load: a game server under the load of many players, over loopback.
//
//     server_load [--clients N] [--rooms R] [--seconds S] [--busy-seconds B] [--top-seconds T]
//
// It starts `corvane serve --listen 127.0.0.1:0 --admin 127.0.0.1:0` as a
// child, reads its start lines and connects N WebSocket clients (200 by
// default). R of them (25) each create a Small room, the others join them, N/R
// to a room; every player takes a country of its own, and each owner starts
// its room's clock at speed 2. Then three phases:
//   play  S seconds (40) with one chat per client per second;
//   busy  B seconds (15) with 15 chats per client per second, below the
//         lobby's allowance of 20 a second;
//   top   T seconds (15) with every room at speed 4, the top speed, and one
//         chat per client per second.
// Per phase it prints the game hours per second each room's clients received
// (lowest and median over the rooms), the chat round trip from sending a line
// to its own echo (p50, p99, max), the frames delivered per second, and the
// largest `corvane_loop_seconds_max` scraped from the server's figures each
// second; then the server's resident memory before any client, after set-up
// and at the end, and its peak, and the slow drops, bad messages and desyncs
// the server counted. Three more clients send a frame that is no message, a
// truncated compressed frame and a compressed frame that inflates beyond the
// server's bound: the server must count each as a bad message and close it.
//
// It asserts no figure. It exits with status 1 when the server died, an
// honest client was dropped, or a desync, a slow drop or a bad message other
// than the three occurred (or when the set-up could not be completed), and 0
// otherwise. Every wait is bounded, so it ends by itself.

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "net/limits.hpp"
#include "net/lobby/messages.hpp"
#include "net/protocol.hpp"
#include "server/asio.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace asio = corvane::serve::asio;
namespace beast = corvane::serve::beast;
namespace websocket = beast::websocket;
namespace lobby = corvane::net::lobby;
namespace up = lobby::up;
namespace down = lobby::down;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

// -- Settings.

struct Settings {
    std::uint32_t clients = 200;
    std::uint32_t rooms = 25;
    std::uint32_t seconds = 40;
    std::uint32_t busy_seconds = 15;
    std::uint32_t top_seconds = 15;
};

constexpr std::string_view usage =
    "usage: server_load [--clients N] [--rooms R] [--seconds S] [--busy-seconds B] [--top-seconds T]\n";

std::optional<Settings> read_settings(int argc, char** argv) {
    Settings s;
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        std::uint32_t* target = name == "--clients"        ? &s.clients
                                : name == "--rooms"        ? &s.rooms
                                : name == "--seconds"      ? &s.seconds
                                : name == "--busy-seconds" ? &s.busy_seconds
                                : name == "--top-seconds"  ? &s.top_seconds
                                                           : nullptr;
        if (target == nullptr || i + 1 == argc) return std::nullopt;
        const std::string_view value = argv[++i];
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), *target);
        if (ec != std::errc{} || end != value.data() + value.size()) return std::nullopt;
    }
    // Every room has a player, and no more players than a Small map has countries.
    if (s.rooms == 0 || s.clients < s.rooms || s.rooms > corvane::net::limits::rooms) return std::nullopt;
    if ((s.clients + s.rooms - 1) / s.rooms > 10) return std::nullopt;
    return s;
}

// -- Phases.

/// The measured phases; the client threads count what arrives into the phase
/// that is current when it arrives.
enum Phase : int { play, busy, top, phase_count };
constexpr std::array<std::string_view, phase_count> phase_names{"play", "busy", "top"};
/// Not in a measured phase: set-up, the changes between phases, the end.
constexpr int no_phase = -1;
std::atomic<int> current_phase{no_phase};

/// Chats per client per second in a phase.
int chat_rate(int phase) {
    if (phase == busy) return 15;
    return phase == no_phase ? 0 : 1;
}

// -- The server as a child process.

class Child {
public:
    /// `program` serve --listen 127.0.0.1:0 --admin 127.0.0.1:0, its standard
    /// output on a pipe of ours.
    explicit Child(const std::string& program) {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            const char* argv[] = {program.c_str(), "serve", "--listen", "127.0.0.1:0", "--admin", "127.0.0.1:0",
                                  nullptr};
            ::execv(argv[0], const_cast<char* const*>(argv));
            ::_exit(127);
        }
        ::close(out[1]);
        out_ = out[0];
    }
    ~Child() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) ::close(out_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }

    /// The next line of its standard output within `limit`; none at its end or when the time is up.
    std::optional<std::string> line(std::chrono::milliseconds limit) {
        const Clock::time_point deadline = Clock::now() + limit;
        for (;;) {
            if (const std::size_t at = pending_.find('\n'); at != std::string::npos) {
                std::string line = pending_.substr(0, at);
                pending_.erase(0, at + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left <= 0ms) return std::nullopt;
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char chunk[4096];
            const ssize_t n = ::read(out_, chunk, sizeof chunk);
            if (n <= 0) return std::nullopt;
            pending_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    /// Whether it has ended (by itself or not), without waiting.
    bool ended() {
        if (status_) return true;
        int raw = 0;
        if (::waitpid(pid_, &raw, WNOHANG) != pid_) return false;
        status_ = raw;
        return true;
    }

    /// Sends SIGTERM and waits up to `limit`; whether it then exited with status 0.
    bool terminate(std::chrono::milliseconds limit) {
        if (!ended()) ::kill(pid_, SIGTERM);
        const Clock::time_point deadline = Clock::now() + limit;
        while (!ended() && Clock::now() < deadline) {
            line(10ms);  // its last line goes into our pipe, which must not fill
        }
        return status_ && WIFEXITED(*status_) && WEXITSTATUS(*status_) == 0;
    }

    /// The processor time it has used, user and system, in seconds; 0 when it cannot be read.
    double cpu_seconds() const {
        const std::string path = "/proc/" + std::to_string(pid_) + "/stat";
        std::FILE* file = std::fopen(path.c_str(), "r");
        if (file == nullptr) return 0.0;
        char text[1024];
        const std::size_t n = std::fread(text, 1, sizeof text - 1, file);
        std::fclose(file);
        text[n] = '\0';
        // The fields after the command name in parentheses: state is the 3rd, utime the 14th.
        const char* at = std::strrchr(text, ')');
        if (at == nullptr) return 0.0;
        unsigned long long utime = 0;
        unsigned long long stime = 0;
        if (std::sscanf(at + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) != 2) {
            return 0.0;
        }
        return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
    }

    /// "VmRSS" or "VmHWM" of /proc/{pid}/status in kibibytes; 0 when it cannot be read.
    std::uint64_t memory(std::string_view field) const {
        const std::string path = "/proc/" + std::to_string(pid_) + "/status";
        std::FILE* file = std::fopen(path.c_str(), "r");
        if (file == nullptr) return 0;
        char text[256];
        std::uint64_t kib = 0;
        while (std::fgets(text, sizeof text, file) != nullptr) {
            const std::string_view line = text;
            if (!line.starts_with(field) || line.size() <= field.size() || line[field.size()] != ':') continue;
            std::string_view rest = line.substr(field.size() + 1);
            rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
            std::from_chars(rest.data(), rest.data() + rest.size(), kib);
        }
        std::fclose(file);
        return kib;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string pending_;
    std::optional<int> status_;
};

// -- The server's figures.

struct Scraped {
    double loop_seconds_max = 0;
    std::uint64_t dropped_slow = 0;
    std::uint64_t bad_messages = 0;
    std::uint64_t desyncs = 0;
};

/// The Prometheus text of "/admin/metrics" on 127.0.0.1:`port`, read with a
/// two-second bound on every step; none on any failure.
std::optional<Scraped> scrape(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    const timeval bound{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string text;
    const std::string_view request = "GET /admin/metrics HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        char chunk[16384];
        for (ssize_t n; (n = ::recv(fd, chunk, sizeof chunk, 0)) > 0 && text.size() < (16u << 20);) {
            text.append(chunk, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    if (!text.starts_with("HTTP/1.1 200")) return std::nullopt;
    Scraped s;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string_view line(text.data() + start, end - start);
        start = end + 1;
        const std::size_t space = line.rfind(' ');
        if (line.starts_with('#') || space == std::string_view::npos) continue;
        const std::string_view name = line.substr(0, space);
        const std::string_view value = line.substr(space + 1);
        std::uint64_t count = 0;
        std::from_chars(value.data(), value.data() + value.size(), count);
        if (name == "corvane_loop_seconds_max") {
            std::from_chars(value.data(), value.data() + value.size(), s.loop_seconds_max);
        } else if (name == "corvane_dropped_slow_total") {
            s.dropped_slow = count;
        } else if (name == "corvane_bad_messages_total") {
            s.bad_messages = count;
        } else if (name.starts_with("corvane_room_desyncs_total{")) {
            s.desyncs += count;
        }
    }
    return s;
}

// -- The players.

/// What one client received and measured in one phase.
struct PhaseCounts {
    std::uint64_t hours = 0;   // advancing turns
    std::uint64_t frames = 0;  // frames of every kind
    std::uint64_t chats_sent = 0;
    std::vector<double> round_trips_ms;
};

/// One WebSocket client, served by one client thread's event loop: everything
/// but its atomics is touched only there (and read by the main thread once the
/// threads have ended).
class Player {
public:
    Player(asio::io_context& io, std::uint32_t index, std::uint16_t port)
        : io_(io), ws_(io), chat_timer_(io), port_(port), name_("load-" + std::to_string(index)) {
        std::string digits = std::to_string(index);
        token_ = "loadtoken" + std::string(12 - std::min<std::size_t>(digits.size(), 12), '0') + digits;
        ws_.binary(true);
        // Spread the chats of the clients over the second.
        chat_offset_ = std::chrono::microseconds(997'331ull * index % 1'000'000);
    }

    const std::string& name() const { return name_; }
    const std::string& token() const { return token_; }

    /// Connects and shakes hands, then reads until the link ends.
    void open() {
        asio::post(io_, [this] {
            ws_.next_layer().async_connect(tcp::endpoint(asio::ip::address_v4::loopback(), port_),
                                           [this](const error_code& ec) {
                                               if (ec) return end(ec);
                                               ws_.next_layer().set_option(tcp::no_delay(true));
                                               ws_.async_handshake("127.0.0.1", "/", [this](const error_code& e) {
                                                   if (e) return end(e);
                                                   opened = true;
                                                   read();
                                                   chat_tick();
                                               });
                                           });
        });
    }

    /// Sends a frame (from any thread).
    void send(std::vector<std::uint8_t> frame) {
        asio::post(io_, [this, frame = std::move(frame)]() mutable {
            outbox_.push_back(std::move(frame));
            if (outbox_.size() == 1) write();
        });
    }
    void send(const lobby::Up& msg) { send(corvane::net::protocol::encode(msg)); }

    /// Closes the link (from any thread); its end is then no drop.
    void close() {
        closing = true;
        asio::post(io_, [this] {
            chat_timer_.cancel();
            error_code ignored;
            ws_.next_layer().close(ignored);
        });
    }

    // Set on the client's thread, read by the main thread.
    std::atomic<bool> opened{false};
    std::atomic<bool> ended{false};
    std::atomic<bool> closing{false};
    std::atomic<bool> greeted{false};
    std::atomic<std::uint32_t> room{0};
    std::atomic<bool> welcomed{false};
    std::atomic<bool> has_country{false};
    std::atomic<int> speed{-1};  // the room's clock as last heard; -1: paused or not heard
    std::atomic<std::uint32_t> errors{0};
    std::atomic<std::uint32_t> undecodable{0};

    /// Lines sent that never came back.
    std::uint64_t lost_chats = 0;
    std::array<PhaseCounts, phase_count> counts;

    /// The text of the last refusal the client got (from any thread).
    std::string last_error() const {
        const std::lock_guard lock(error_mutex_);
        return last_error_;
    }

private:
    void end(const error_code&) {
        ended = true;
        chat_timer_.cancel();
    }

    void read() {
        ws_.async_read(buffer_, [this](const error_code& ec, std::size_t) {
            if (ec) return end(ec);
            const auto data = buffer_.cdata();
            received({static_cast<const std::uint8_t*>(data.data()), data.size()});
            buffer_.consume(buffer_.size());
            read();
        });
    }

    void write() {
        ws_.async_write(asio::buffer(outbox_.front()), [this](const error_code& ec, std::size_t) {
            if (ec) return end(ec);
            outbox_.pop_front();
            if (!outbox_.empty()) write();
        });
    }

    void received(std::span<const std::uint8_t> frame) {
        const int phase = current_phase.load(std::memory_order_relaxed);
        PhaseCounts* counts = phase == no_phase ? nullptr : &this->counts[static_cast<std::size_t>(phase)];
        if (counts) ++counts->frames;
        auto decoded = corvane::net::protocol::decode<lobby::Down>(frame);
        if (!decoded.ok()) {
            ++undecodable;
            return;
        }
        std::visit([&](auto& msg) { handle(msg, counts); }, decoded.value());
    }

    void handle(const down::Hello&, PhaseCounts*) { greeted = true; }
    void handle(const down::Room& msg, PhaseCounts*) { room = msg.value.id; }
    void handle(const down::Error& msg, PhaseCounts*) {
        const std::lock_guard lock(error_mutex_);
        last_error_ = msg.message;
        ++errors;
    }
    void handle(const down::Chat& msg, PhaseCounts*) {
        if (msg.from != name_) return;
        std::uint64_t sequence = 0;
        const auto [end, ec] = std::from_chars(msg.text.data(), msg.text.data() + msg.text.size(), sequence);
        if (ec != std::errc{}) return;
        const Clock::time_point now = Clock::now();
        // A room's lines come back in the order they were sent.
        while (!in_flight_.empty() && in_flight_.front().sequence < sequence) {
            in_flight_.pop_front();
            ++lost_chats;
        }
        if (in_flight_.empty() || in_flight_.front().sequence != sequence) return;
        const Sent sent = in_flight_.front();
        in_flight_.pop_front();
        if (sent.phase != no_phase) {
            counts[static_cast<std::size_t>(sent.phase)].round_trips_ms.push_back(
                std::chrono::duration<double, std::milli>(now - sent.at).count());
        }
    }
    void handle(const down::Game& msg, PhaseCounts* counts) {
        if (const auto* turn = std::get_if<corvane::net::server_msg::Turn>(&msg.value)) {
            if (turn->advance && counts) ++counts->hours;
        } else if (std::holds_alternative<corvane::net::server_msg::Welcome>(msg.value)) {
            welcomed = true;
        } else if (const auto* time = std::get_if<corvane::net::server_msg::Time>(&msg.value)) {
            speed = time->paused ? -1 : time->speed;
        } else if (const auto* country = std::get_if<corvane::net::server_msg::Country>(&msg.value)) {
            has_country = country->country.has_value();
        }
    }
    template <class Other>
    void handle(const Other&, PhaseCounts*) {}

    /// The chat clock: lines at the current phase's rate, each numbered.
    void chat_tick() {
        const int phase = current_phase.load(std::memory_order_relaxed);
        const int rate = chat_rate(phase);
        Clock::duration wait = 100ms;
        if (rate > 0 && !ended) {
            if (!chat_started_) {
                chat_started_ = true;
                wait = chat_offset_ / rate;
            } else {
                const std::uint64_t sequence = ++sequence_;
                in_flight_.push_back(Sent{sequence, Clock::now(), phase});
                ++counts[static_cast<std::size_t>(phase)].chats_sent;
                send(lobby::Up{up::Chat{std::to_string(sequence)}});
                wait = std::chrono::duration_cast<Clock::duration>(1s) / rate;
            }
        } else {
            chat_started_ = false;
        }
        if (ended) return;
        chat_timer_.expires_after(wait);
        chat_timer_.async_wait([this](const error_code& ec) {
            if (!ec) chat_tick();
        });
    }

    struct Sent {
        std::uint64_t sequence;
        Clock::time_point at;
        int phase;
    };

    asio::io_context& io_;
    websocket::stream<tcp::socket> ws_;
    beast::flat_buffer buffer_;
    std::deque<std::vector<std::uint8_t>> outbox_;
    asio::steady_timer chat_timer_;
    std::uint16_t port_;
    std::string name_;
    std::string token_;
    std::chrono::microseconds chat_offset_{0};
    bool chat_started_ = false;
    std::uint64_t sequence_ = 0;
    std::deque<Sent> in_flight_;
    mutable std::mutex error_mutex_;
    std::string last_error_;
};

/// The client threads, each with its own event loop.
class ClientThreads {
public:
    explicit ClientThreads(std::size_t count) : loops_(count) {
        for (auto& loop : loops_) {
            loop = std::make_unique<Loop>();
            Loop* l = loop.get();
            l->thread = std::thread([l] { l->io.run(); });
        }
    }
    ~ClientThreads() { stop(); }
    asio::io_context& loop(std::size_t i) { return loops_[i % loops_.size()]->io; }
    void stop() {
        for (auto& loop : loops_) {
            loop->work.reset();
            loop->io.stop();
        }
        for (auto& loop : loops_) {
            if (loop->thread.joinable()) loop->thread.join();
        }
    }

private:
    struct Loop {
        asio::io_context io{1};
        std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work{io.get_executor()};
        std::thread thread;
    };
    std::vector<std::unique_ptr<Loop>> loops_;
};

/// Waits up to `limit` until `done` holds of every player in `players`; false after printing what failed.
bool wait_all(const std::vector<Player*>& players, std::string_view what, std::chrono::seconds limit,
              const std::function<bool(const Player&)>& done) {
    const Clock::time_point deadline = Clock::now() + limit;
    for (;;) {
        std::size_t ready = 0;
        for (const Player* p : players) {
            if (done(*p)) ++ready;
            if (p->ended) {
                std::fprintf(stderr, "server_load: %s lost its connection during set-up (%.*s)\n",
                             p->name().c_str(), static_cast<int>(what.size()), what.data());
                return false;
            }
            if (p->errors > 0) {
                std::fprintf(stderr, "server_load: %s was refused during set-up (%.*s): %s\n", p->name().c_str(),
                             static_cast<int>(what.size()), what.data(), p->last_error().c_str());
                return false;
            }
        }
        if (ready == players.size()) return true;
        if (Clock::now() >= deadline) {
            std::fprintf(stderr, "server_load: %zu of %zu clients did not get through: %.*s\n",
                         players.size() - ready, players.size(), static_cast<int>(what.size()), what.data());
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
}

double percentile(std::vector<double>& sorted, double p) {
    if (sorted.empty()) return 0.0;
    const std::size_t at = std::min(sorted.size() - 1, static_cast<std::size_t>(p * static_cast<double>(sorted.size())));
    return sorted[at];
}

double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

/// The three frames of the dishonest clients: no message at all, a compressed
/// frame cut short, and a compressed frame whose text passes the server's bound.
std::array<std::vector<std::uint8_t>, 3> hostile_frames() {
    const std::string garbage = "this is no message";
    std::vector<std::uint8_t> truncated =
        corvane::net::protocol::frame_text("{\"Chat\":{\"text\":\"" + std::string(8000, 'x') + "\"}}");
    truncated.resize(truncated.size() / 2);
    std::vector<std::uint8_t> bomb =
        corvane::net::protocol::frame_text(std::string(4 * corvane::net::limits::up_inflate, ' '));
    return {std::vector<std::uint8_t>(garbage.begin(), garbage.end()), std::move(truncated), std::move(bomb)};
}

std::string mib(std::uint64_t kib) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(kib) / 1024.0);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Settings> settings = read_settings(argc, argv);
    if (!settings) {
        std::fprintf(stderr, "%.*s", static_cast<int>(usage.size()), usage.data());
        return 2;
    }
    const Settings& s = *settings;
    ::signal(SIGPIPE, SIG_IGN);

    // The server and its start lines.
    Child server(CORVANE_CLI);
    std::uint16_t port = 0;
    std::uint16_t admin = 0;
    std::uint64_t content = 0;
    std::uint64_t rules = 0;
    for (int i = 0; i < 4; ++i) {
        const std::optional<std::string> line = server.line(30s);
        if (!line) break;
        const auto number = [&](std::string_view prefix, auto& out) {
            if (!line->starts_with(prefix)) return;
            const char* at = line->data() + prefix.size();
            std::from_chars(at, line->data() + line->size(), out);
        };
        number("listening on 127.0.0.1:", port);
        number("admin on 127.0.0.1:", admin);
        number("content ", content);
        number("rules ", rules);
    }
    if (port == 0 || admin == 0 || rules == 0) {
        std::fprintf(stderr, "server_load: the server did not start\n");
        return 1;
    }
    const std::uint64_t rss_start = server.memory("VmRSS");
    const Clock::time_point setup_started = Clock::now();

    // The players: room r has players [r * N / R, (r + 1) * N / R); its first one owns it.
    // Two threads read for all the clients: more would only compete with the
    // server for the processors and slow the round trips they measure.
    ClientThreads threads(2);
    std::vector<std::unique_ptr<Player>> owned;
    std::vector<Player*> players;
    std::vector<std::uint32_t> room_of;  // the room index of each player
    std::vector<std::uint32_t> seat;     // its place in its room
    std::vector<Player*> owners;
    for (std::uint32_t i = 0; i < s.clients; ++i) {
        owned.push_back(std::make_unique<Player>(threads.loop(i), i, port));
        players.push_back(owned.back().get());
        const std::uint32_t room = static_cast<std::uint32_t>(std::uint64_t{i} * s.rooms / s.clients);
        if (room_of.empty() || room_of.back() != room) owners.push_back(players.back());
        seat.push_back(room_of.empty() || room_of.back() != room ? 0 : seat.back() + 1);
        room_of.push_back(room);
    }
    const auto setup_failed = [&] {
        for (Player* p : players) p->close();
        threads.stop();
        server.terminate(30s);
        return 1;
    };

    for (Player* p : players) p->open();
    if (!wait_all(players, "connecting", 60s, [](const Player& p) { return p.opened.load(); })) return setup_failed();
    for (Player* p : players) {
        p->send(lobby::Up{up::Hello{.protocol = corvane::net::PROTOCOL_VERSION,
                                    .version = "server_load",
                                    .name = p->name(),
                                    .token = p->token(),
                                    .content = content,
                                    .rules = rules}});
    }
    if (!wait_all(players, "greeting", 60s, [](const Player& p) { return p.greeted.load(); })) return setup_failed();
    for (std::size_t r = 0; r < owners.size(); ++r) {
        corvane::net::RoomSettings room_settings;
        room_settings.size = corvane::net::MapSize::Small;
        room_settings.seed = r + 1;
        owners[r]->send(lobby::Up{up::CreateRoom{.name = "Load " + std::to_string(r + 1), .settings = room_settings}});
    }
    if (!wait_all(owners, "creating the rooms", 300s,
                  [](const Player& p) { return p.welcomed && p.room != 0; })) {
        return setup_failed();
    }
    for (std::size_t i = 0; i < players.size(); ++i) {
        if (seat[i] != 0) players[i]->send(lobby::Up{up::JoinRoom{owners[room_of[i]]->room}});
    }
    if (!wait_all(players, "joining the rooms", 120s, [](const Player& p) { return p.welcomed.load(); })) {
        return setup_failed();
    }
    for (std::size_t i = 0; i < players.size(); ++i) {
        players[i]->send(lobby::Up{up::PickCountry{corvane::CountryId{static_cast<std::uint16_t>(seat[i])}}});
    }
    if (!wait_all(players, "picking countries", 60s, [](const Player& p) { return p.has_country.load(); })) {
        return setup_failed();
    }
    // The owners start their clocks one after another over one game day at
    // speed 2 (a second), as players of a real server do at their own moments:
    // started together, every room would run its daily work in the same step.
    const auto set_speed = [&](std::uint8_t speed, Clock::duration spread) {
        for (std::size_t r = 0; r < owners.size(); ++r) {
            if (r > 0) std::this_thread::sleep_for(spread / owners.size());
            owners[r]->send(lobby::Up{up::Game{corvane::net::client_msg::Time{.speed = speed, .paused = false}}});
        }
        return wait_all(players, "setting the clocks", 30s, [speed](const Player& p) { return p.speed == speed; });
    };
    if (!set_speed(2, 1s)) return setup_failed();
    const double setup_seconds = std::chrono::duration<double>(Clock::now() - setup_started).count();
    const std::uint64_t rss_setup = server.memory("VmRSS");

    // The dishonest clients: each must be counted as a bad message and closed.
    std::vector<std::unique_ptr<Player>> hostile;
    std::vector<Player*> hostile_players;
    for (std::uint32_t i = 0; i < 3; ++i) {
        hostile.push_back(std::make_unique<Player>(threads.loop(i), s.clients + i, port));
        hostile_players.push_back(hostile.back().get());
        hostile.back()->open();
    }
    bool hostile_closed = wait_all(hostile_players, "connecting the dishonest clients", 30s,
                                   [](const Player& p) { return p.opened.load(); });
    if (hostile_closed) {
        const auto frames = hostile_frames();
        for (std::size_t i = 0; i < frames.size(); ++i) hostile[i]->send(frames[i]);
        const Clock::time_point deadline = Clock::now() + 30s;
        while (Clock::now() < deadline &&
               !std::all_of(hostile.begin(), hostile.end(), [](const auto& p) { return p->ended.load(); })) {
            std::this_thread::sleep_for(10ms);
        }
        hostile_closed = std::all_of(hostile.begin(), hostile.end(), [](const auto& p) { return p->ended.load(); });
    }

    // The phases, with the figures scraped every second.
    bool server_died = false;
    const auto honest_dropped = [&] {
        return std::count_if(players.begin(), players.end(), [](const Player* p) { return p->ended && !p->closing; });
    };
    std::array<double, phase_count> loop_max{};
    std::array<double, phase_count> seconds{};
    std::array<double, phase_count> server_cpu{};
    std::array<bool, phase_count> scraped_all{true, true, true};
    Scraped last;
    const std::array<std::uint32_t, phase_count> lengths{s.seconds, s.busy_seconds, s.top_seconds};
    for (int phase = 0; phase < phase_count && !server_died && honest_dropped() == 0; ++phase) {
        if (phase == top && !set_speed(4, 0s)) break;
        const Clock::time_point started = Clock::now();
        const double cpu_before = server.cpu_seconds();
        current_phase = phase;
        for (std::uint32_t second = 1; second <= lengths[static_cast<std::size_t>(phase)]; ++second) {
            std::this_thread::sleep_until(started + std::chrono::seconds(second));
            if (server.ended()) {
                server_died = true;
                break;
            }
            if (const std::optional<Scraped> figures = scrape(admin)) {
                loop_max[static_cast<std::size_t>(phase)] =
                    std::max(loop_max[static_cast<std::size_t>(phase)], figures->loop_seconds_max);
                last = *figures;
            } else {
                scraped_all[static_cast<std::size_t>(phase)] = false;
            }
            if (honest_dropped() > 0) break;
        }
        current_phase = no_phase;
        seconds[static_cast<std::size_t>(phase)] = std::chrono::duration<double>(Clock::now() - started).count();
        server_cpu[static_cast<std::size_t>(phase)] = server.cpu_seconds() - cpu_before;
    }
    // The last lines' echoes come home.
    std::this_thread::sleep_for(1s);
    if (const std::optional<Scraped> figures = scrape(admin)) last = *figures;
    const std::uint64_t rss_end = server.memory("VmRSS");
    const std::uint64_t hwm = server.memory("VmHWM");
    server_died = server_died || server.ended();
    const long dropped = honest_dropped();

    for (Player* p : players) p->close();
    for (Player* p : hostile_players) p->close();
    threads.stop();
    const bool stopped = !server_died && server.terminate(30s);

    // The figures.
    std::printf("server_load: %u clients in %u rooms (Small maps), %u cores; set-up %.1f s\n", s.clients, s.rooms,
                std::thread::hardware_concurrency(), setup_seconds);
    std::uint32_t undecodable = 0;
    std::uint64_t lost = 0;
    for (const Player* p : players) {
        undecodable += p->undecodable;
        lost += p->lost_chats;
    }
    for (std::size_t phase = 0; phase < phase_count; ++phase) {
        if (seconds[phase] == 0.0) continue;
        std::vector<double> room_hours(s.rooms, -1.0);
        std::vector<double> trips;
        std::uint64_t frames = 0;
        std::uint64_t chats = 0;
        for (std::size_t i = 0; i < players.size(); ++i) {
            const PhaseCounts& c = players[i]->counts[phase];
            const double rate = static_cast<double>(c.hours) / seconds[phase];
            double& room = room_hours[room_of[i]];
            room = room < 0.0 ? rate : std::min(room, rate);
            trips.insert(trips.end(), c.round_trips_ms.begin(), c.round_trips_ms.end());
            frames += c.frames;
            chats += c.chats_sent;
        }
        std::sort(trips.begin(), trips.end());
        std::printf("%-4s %5.1f s: game hours/s per room lowest %.1f median %.1f; chat round trip p50 %.2f ms "
                    "p99 %.2f ms max %.2f ms (%llu lines, %zu echoed); frames delivered %.0f/s; "
                    "loop_seconds_max %.4f; server processor %.2f cores%s\n",
                    phase_names[phase].data(), seconds[phase],
                    *std::min_element(room_hours.begin(), room_hours.end()), median(room_hours),
                    percentile(trips, 0.5), percentile(trips, 0.99), trips.empty() ? 0.0 : trips.back(),
                    static_cast<unsigned long long>(chats), trips.size(),
                    static_cast<double>(frames) / seconds[phase], loop_max[phase], server_cpu[phase] / seconds[phase],
                    scraped_all[phase] ? "" : " (some scrapes failed)");
    }
    std::printf("memory: VmRSS %s before any client, %s after set-up, %s at the end; VmHWM %s\n",
                mib(rss_start).c_str(), mib(rss_setup).c_str(), mib(rss_end).c_str(), mib(hwm).c_str());
    std::printf("slow drops %llu, bad messages %llu (3 expected), desyncs %llu, honest clients dropped %ld, "
                "chats without echo %llu, frames from the server that did not decode %u\n",
                static_cast<unsigned long long>(last.dropped_slow), static_cast<unsigned long long>(last.bad_messages),
                static_cast<unsigned long long>(last.desyncs), dropped, static_cast<unsigned long long>(lost),
                undecodable);

    bool failed = false;
    const auto fault = [&](bool happened, const char* what) {
        if (!happened) return;
        std::printf("FAILED: %s\n", what);
        failed = true;
    };
    fault(server_died, "the server died");
    fault(!server_died && !stopped, "the server did not stop with status 0 on SIGTERM");
    fault(dropped > 0, "an honest client was dropped");
    fault(last.desyncs > 0, "a room desynchronized");
    fault(last.dropped_slow > 0, "a client was dropped as slow");
    fault(last.bad_messages != 3 || undecodable > 0, "an unexpected bad message");
    fault(!hostile_closed, "a dishonest client was not closed");
    for (std::size_t phase = 0; phase < phase_count; ++phase) {
        fault(seconds[phase] == 0.0 && !server_died && dropped == 0, "a phase did not run");
    }
    return failed ? 1 : 0;
}
