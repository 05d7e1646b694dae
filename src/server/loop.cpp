// The server thread and its loop.
//
// The loop owns the lobby and is the only code that touches it. Every input of
// the lobby enters here: a new connection, a decoded message, a closed
// connection, a finished world, the passing of time; every answer leaves
// through `send`. Each source marks itself ready (accepted sockets and
// `Incoming` values wait in the loop's queues) and one turn at a time serves
// one ready source: the first in the fixed order from a start drawn at random
// each turn, so that no source can starve another.

#include <netinet/in.h>
#include <sys/socket.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <future>
#include <latch>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "net/limits.hpp"
#include "net/lobby/server.hpp"
#include "net/protocol.hpp"
#include "server/admin.hpp"
#include "server/files.hpp"
#include "server/lan.hpp"
#include "server/metrics.hpp"
#include "server/tasks.hpp"

namespace corvane::serve {
namespace {

using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;
using Clock = std::chrono::steady_clock;
using net::lobby::Messages;

/// Writes one line on standard output.
void print_line(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

/// The text of the exception being handled: its `what`, or "unknown error"
/// for one without a text.
std::string failure_reason() {
    try {
        throw;
    } catch (const std::exception& e) {
        const char* what = e.what();
        return what != nullptr && *what != '\0' ? std::string(what) : std::string("unknown error");
    } catch (...) {
        return "unknown error";
    }
}

/// The wall clock in nanoseconds since 1970-01-01 00:00 UTC, modulo 2^64; 0
/// when the clock reads earlier.
std::uint64_t wall_clock_nanoseconds() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
    return ns < 0 ? 0 : static_cast<std::uint64_t>(ns);
}

/// The worker pool's size: one thread less than the machine has, at least one.
std::size_t worker_threads() {
    const unsigned hardware = std::thread::hardware_concurrency();
    return hardware > 1 ? hardware - 1 : 1;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

/// The wall clock in whole seconds since 1970-01-01 00:00 UTC; 0 when the clock reads earlier.
std::uint64_t wall_clock_seconds() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    return s < 0 ? 0 : static_cast<std::uint64_t>(s);
}

constexpr auto metrics_period = std::chrono::seconds(1);
constexpr auto lan_period = std::chrono::seconds(1);

}  // namespace

// The parts the loop holds by value. They live in a named namespace because a
// class with external linkage (the loop) should not hold members of types
// local to one source.
namespace loop_parts {

/// The pool of worker threads for blocking work (building worlds, writing
/// files), each named "corvane-worker". It is made whole or not at all: when a
/// thread cannot be started, those started before are stopped and joined and
/// the error is thrown, so a pool that could not be made never holds up its
/// owner. Jobs must not throw (`Loop::on_pool` sees to that).
class WorkerPool {
public:
    explicit WorkerPool(std::size_t count) : work_(asio::make_work_guard(io_)) {
        threads_.reserve(count);
        // Returns once every thread has named itself, so that what the caller
        // sees of the process is what the server keeps running.
        std::latch named(static_cast<std::ptrdiff_t>(count));
        try {
            for (std::size_t i = 0; i < count; ++i) {
                threads_.emplace_back([this, &named] {
                    ::pthread_setname_np(::pthread_self(), "corvane-worker");
                    named.count_down();
                    work();
                });
            }
        } catch (...) {
            stop();
            join();
            throw;
        }
        named.wait();
    }

    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    ~WorkerPool() {
        stop();
        join();
    }

    asio::io_context::executor_type executor() { return io_.get_executor(); }

    /// Jobs not started yet are dropped; those running finish.
    void stop() { io_.stop(); }

    /// Waits for every thread to end (after `stop`).
    void join() {
        for (std::thread& thread : threads_) {
            if (thread.joinable()) thread.join();
        }
    }

private:
    void work() {
        for (;;) {
            try {
                io_.run();
                return;
            } catch (...) {
                // A job's failure that could not even be handed to the loop
                // (memory ran out): the job is lost, the thread goes on.
            }
        }
    }

    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> work_;
    std::vector<std::thread> threads_;
};

/// The room saves of a data directory: one writer, and whether a periodic
/// save is on its way on the pool (a new one is skipped then).
struct Saves {
    explicit Saves(std::filesystem::path dir) : saver(std::move(dir)) {}
    Saver saver;
    std::atomic<bool> running{false};
};

/// A UDP socket announcements are sent from, closed with it.
class BeaconSocket {
public:
    /// IPv4 UDP bound to 0.0.0.0 port 0, allowed to broadcast; none when any of it fails.
    static std::optional<BeaconSocket> open() {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return std::nullopt;
        BeaconSocket socket(fd);
        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_addr.s_addr = htonl(INADDR_ANY);
        any.sin_port = 0;
        const int on = 1;
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) return std::nullopt;
        if (::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) return std::nullopt;
        return socket;
    }
    BeaconSocket(BeaconSocket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    BeaconSocket& operator=(BeaconSocket&& other) noexcept {
        if (this != &other) {
            if (fd_ >= 0) ::close(fd_);
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    BeaconSocket(const BeaconSocket&) = delete;
    BeaconSocket& operator=(const BeaconSocket&) = delete;
    ~BeaconSocket() {
        if (fd_ >= 0) ::close(fd_);
    }
    int fd() const { return fd_; }

private:
    explicit BeaconSocket(int fd) : fd_(fd) {}
    int fd_ = -1;
};

/// A periodic timer of the loop. It first fires as soon as the loop waits,
/// then once per period, each deadline the previous one plus the period. A
/// tick served more than `late_tick` after its deadline is a missed one:
/// `delay` then counts the next period from the moment it was served, so
/// missed ticks are not made up; `burst` keeps the deadlines, so missed ticks
/// fire back to back until the timer has caught up.
class Ticker {
public:
    enum class Missed { delay, burst };

    Ticker(asio::io_context& loop, Clock::duration period, Missed missed)
        : timer_(loop), period_(period), missed_(missed) {}

    /// Starts the timer; `fired` runs on the loop for every tick.
    void start(std::function<void()> fired) {
        fired_ = std::move(fired);
        deadline_ = Clock::now();
        arm();
    }

    /// The tick has been served at `noticed`: the next one is set.
    void served(Clock::time_point noticed) {
        const bool late = noticed - deadline_ > net::limits::late_tick;
        deadline_ = late && missed_ == Missed::delay ? noticed + period_ : deadline_ + period_;
        arm();
    }

private:
    void arm() {
        timer_.expires_at(deadline_);
        timer_.async_wait([this](const error_code& ec) {
            if (!ec) fired_();
        });
    }

    asio::steady_timer timer_;
    Clock::duration period_;
    Missed missed_;
    Clock::time_point deadline_;
    std::function<void()> fired_;
};

}  // namespace loop_parts

class Loop {
public:
    Loop(asio::io_context& loop, ServerConfig config, net::Library library, std::shared_ptr<StopSignal> stop,
         tcp::acceptor listener, std::shared_ptr<SharedMetrics> metrics, std::shared_ptr<SharedHistory> history)
        : io_(loop),
          config_(std::move(config)),
          library_(std::move(library)),
          stop_(std::move(stop)),
          listener_(std::move(listener)),
          accept_retry_(loop),
          signals_(loop),
          step_timer_(loop, net::limits::lobby_step, loop_parts::Ticker::Missed::delay),
          save_timer_(loop, config_.limits.save_period, loop_parts::Ticker::Missed::delay),
          metrics_timer_(loop, metrics_period, loop_parts::Ticker::Missed::burst),
          lan_timer_(loop, lan_period, loop_parts::Ticker::Missed::burst),
          metrics_(metrics ? std::move(metrics) : std::make_shared<SharedMetrics>()),
          history_(history ? std::move(history) : std::make_shared<SharedHistory>()),
          pool_(worker_threads()),
          turn_rng_(std::random_device{}()) {}

    Loop(const Loop&) = delete;
    Loop& operator=(const Loop&) = delete;

    ~Loop() {
        stop_->watch({});
        // Worlds being built are finished and discarded; jobs not started are dropped.
        pool_.stop();
        pool_.join();
    }

    const Totals& totals() const { return totals_; }
    const net::lobby::Server& lobby() const { return lobby_; }
    const Outboxes& outboxes() const { return outboxes_; }
    const SharedMetrics& metrics() const { return *metrics_; }
    const SharedHistory& history() const { return *history_; }

    /// The loop has failed and ends: the rooms are saved where a data
    /// directory is set, as far as that can still be done.
    void end_on_failure() {
        ended_ = true;
        try {
            final_save();
        } catch (...) {
            // Nothing more can be done for them.
        }
    }

    /// The start-up of the loop, up to its first wait.
    void start() {
        // 1. The start instant; the totals and step figures start at zero.
        started_ = Clock::now();
        start_figures();

        // 2. The `Incoming` channel.
        inbox_ = std::make_shared<Inbox>();
        inbox_->wake = [this] { mark(Source::incoming); };

        // 3. The lobby.
        lobby_ = net::lobby::Server::make(config_.name, std::move(library_), wall_clock_nanoseconds());
        if (config_.operation_days) lobby_.set_operation_days(*config_.operation_days);
        restore_rooms();

        // 4. The termination signal; without a handler that source never fires.
        error_code ec;
        signals_.add(SIGTERM, ec);
        if (!ec) {
            signals_.async_wait([this](const error_code& error, int) {
                if (!error) mark(Source::terminate);
            });
        }

        // 5. No connections yet: the outbox map is empty, the next id 1.
        // 6. The step timer.
        step_timer_.start([this] { mark(Source::step); });
        last_step_ = Clock::now();
        start_beacon();

        stop_->watch([this] { asio::post(io_, [this] { mark(Source::stop); }); });
        accept();
    }

private:
    /// The sources in their fixed order.
    enum class Source : std::size_t { stop, terminate, save, accept, incoming, step, metrics, lan };
    static constexpr std::size_t source_count = 8;

    // -- Turns.

    void mark(Source source) {
        ready_[static_cast<std::size_t>(source)] = true;
        schedule();
    }

    void schedule() {
        if (turn_posted_ || ended_) return;
        turn_posted_ = true;
        asio::post(io_, [this] { turn(); });
    }

    /// Serves one ready source and, while any is ready, posts the next turn.
    void turn() {
        turn_posted_ = false;
        if (ended_) return;
        const std::size_t first = std::uniform_int_distribution<std::size_t>(0, source_count - 1)(turn_rng_);
        for (std::size_t i = 0; i < source_count; ++i) {
            const std::size_t at = (first + i) % source_count;
            if (!ready_[at]) continue;
            ready_[at] = false;
            serve(static_cast<Source>(at));
            break;
        }
        if (!ended_ && std::find(ready_.begin(), ready_.end(), true) != ready_.end()) schedule();
    }

    void serve(Source source) {
        switch (source) {
        case Source::stop: return stop();
        case Source::terminate: return terminate();
        case Source::save: return save_tick();
        case Source::accept: return serve_accept();
        case Source::incoming: return serve_incoming();
        case Source::step: return step();
        case Source::metrics: return metrics_tick();
        case Source::lan: return lan_tick();
        }
    }

    // -- Source 1: the stop signal.

    void stop() {
        stop_duties();
        // Everything the loop owns is released when `run` returns; the
        // connections still open are dropped with the event loop.
        ended_ = true;
        io_.stop();
    }

    // -- Source 2: SIGTERM.

    [[noreturn]] void terminate() {
        print_line("stopping: saving rooms");
        try {
            terminate_duties();
        } catch (...) {
            // The process ends all the same, as the signal asks.
            try {
                print_error_line("server stopped: " + failure_reason());
            } catch (...) {
            }
        }
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(0);
    }

    // -- Source 4: new connections.

    void accept() {
        listener_.async_accept([this](const error_code& ec, tcp::socket socket) {
            if (ec) {
                // Nothing is counted; a moment later the listener is tried again,
                // so an error that persists does not spin the loop.
                accept_retry_.expires_after(config_.limits.accept_retry);
                accept_retry_.async_wait([this](const error_code& error) {
                    if (!error) accept();
                });
                return;
            }
            accepted_.emplace(std::move(socket));
            mark(Source::accept);
        });
    }

    void serve_accept() {
        if (!accepted_) return;
        tcp::socket socket = std::move(*accepted_);
        accepted_.reset();
        const std::uint64_t id = next_id_++;
        ++totals_.connections_total;
        serve_player(std::move(socket), id, IncomingSender(io_.get_executor(), inbox_), config_.limits);
        accept();
    }

    // -- Source 5: `Incoming`.

    void serve_incoming() {
        if (inbox_->entries.empty()) return;
        Inbox::Entry entry = std::move(inbox_->entries.front());
        inbox_->entries.pop_front();
        if (!inbox_->entries.empty()) ready_[static_cast<std::size_t>(Source::incoming)] = true;
        Messages answers = std::visit([this](auto& value) { return handle(std::move(value)); }, entry.value);
        if (entry.served) entry.served();
        after_lobby(std::move(answers));
    }

    Messages handle(incoming::Connected connected) {
        outboxes_.insert_or_assign(connected.id, std::move(connected.outbox));
        lobby_.connect(connected.id);
        return {};
    }

    Messages handle(incoming::Message message) {
        auto decoded = net::protocol::decode<net::lobby::Up>(message.bytes, net::limits::up_inflate);
        if (!decoded.ok()) {
            // Nothing is sent to the player: its writer writes what was queued
            // and closes the link.
            ++totals_.bad_messages_total;
            outboxes_.erase(message.id);
            return lobby_.disconnect(message.id);
        }
        ++totals_.messages_in_total;
        totals_.bytes_in_total += message.bytes.size();
        return lobby_.receive(message.id, std::move(decoded).value());
    }

    Messages handle(incoming::Closed closed) {
        outboxes_.erase(closed.id);
        return lobby_.disconnect(closed.id);
    }

    Messages handle(incoming::RoomReady ready) {
        ++totals_.rooms_created_total;
        return lobby_.room_ready(std::move(ready.job), std::move(ready.world));
    }

    // -- Source 6: the lobby's clock.

    void step() {
        const Clock::time_point now = Clock::now();
        step_timer_.served(now);
        const double dt = now > last_step_ ? seconds(now - last_step_) : 0.0;
        Messages answers = lobby_.tick(dt);
        last_step_ = now;
        send(outboxes_, lobby_, std::move(answers), totals_, config_.limits);
        const double ms = seconds(Clock::now() - now) * 1000.0;
        loop_ms_sum_ += ms;
        ++steps_;
        loop_ms_max_ = std::max(loop_ms_max_, ms);
        // Matches the clock opened and reports it took need no further traffic.
        take_lobby_work();
    }

    // -- Work on the pool.

    /// Runs `job` on the worker pool. A job that throws ends the server as a
    /// failure of the loop itself does: its exception is thrown again on the
    /// loop.
    template <class F>
    void on_pool(F job) {
        asio::post(pool_.executor(), [job = std::move(job), loop = io_.get_executor()]() mutable {
            try {
                job();
            } catch (...) {
                asio::post(loop, [failure = std::current_exception()] { std::rethrow_exception(failure); });
            }
        });
    }

    // -- After every call into the lobby.

    void after_lobby(Messages answers) {
        send(outboxes_, lobby_, std::move(answers), totals_, config_.limits);
        take_lobby_work();
    }

    /// Takes the crash reports and the room jobs out of the lobby: each report
    /// is counted, printed and handed on; each job's world is built on the pool
    /// and comes back as `RoomReady`.
    void take_lobby_work() {
        for (auto& [version, report] : lobby_.take_crash_reports()) {
            ++totals_.crash_reports_total;
            print_line("crash report from " + version + " (" + std::to_string(report.size()) + " bytes)");
            store_crash_report(totals_.crash_reports_total, std::move(version), std::move(report));
        }
        for (net::lobby::RoomJob& job : lobby_.take_jobs()) {
            on_pool([job = std::move(job), incoming = IncomingSender(io_.get_executor(), inbox_)]() mutable {
                Simulation world = job.world();
                incoming.post(incoming::RoomReady{.job = std::move(job), .world = std::move(world)});
            });
        }
    }

    // -- The duties of the loop's settings.

    /// The metrics timer is created and the port announced on the LAN read here.
    void start_figures() {
        metrics_timer_.start([this] { mark(Source::metrics); });
        error_code ec;
        const tcp::endpoint bound = listener_.local_endpoint(ec);
        port_ = ec ? 0 : bound.port();
    }

    /// The rooms saved in the data directory are reopened, in ascending id;
    /// a file the lobby refuses is set aside. Then the save timer starts.
    void restore_rooms() {
        if (!config_.data_dir) return;
        const std::filesystem::path dir(*config_.data_dir);
        saves_ = std::make_shared<loop_parts::Saves>(dir);
        for (auto& [path, saved] : load_rooms(dir)) {
            const std::uint32_t id = saved.id;
            const std::string name = saved.name;
            auto restored = lobby_.restore_room(std::move(saved));
            if (restored.ok()) {
                print_line("reopened room " + std::to_string(id) + " (" + name + ")");
            } else {
                const std::string line = "cannot reopen " + path.string() + ": " + restored.error() + "\n";
                std::fwrite(line.data(), 1, line.size(), stderr);
                std::fflush(stderr);
                set_aside(path);
            }
        }
        save_timer_.start([this] { mark(Source::save); });
    }

    /// The LAN beacon socket and its timer; without a socket nothing is announced.
    void start_beacon() {
        if (!config_.lan) return;
        beacon_ = loop_parts::BeaconSocket::open();
        if (beacon_) lan_timer_.start([this] { mark(Source::lan); });
    }

    /// Source 3: the rooms as they stand now are written on the pool, unless
    /// the previous periodic save is still on its way.
    void save_tick() {
        save_timer_.served(Clock::now());
        if (!saves_ || saves_->running.exchange(true)) return;
        const std::uint64_t sequence = saves_->saver.next_sequence();
        on_pool([saves = saves_, sequence, rooms = lobby_.saved_rooms()] {
            // The next periodic save may start however this one ends.
            struct Done {
                loop_parts::Saves& saves;
                ~Done() { saves.running = false; }
            } done{*saves};
            saves->saver.save(sequence, rooms);
        });
    }

    /// Source 7: a new snapshot of the figures is published and, every tenth
    /// tick from the first, the history recorded.
    void metrics_tick() {
        metrics_timer_.served(Clock::now());
        Metrics next;
        next.server = config_.name;
        next.protocol = net::PROTOCOL_VERSION;
        next.version = std::string(net::PROGRAM_VERSION);
        next.uptime_seconds = static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - started_).count());
        next.connections = lobby_.conns.size();
        next.online = lobby_.online();
        next.rooms_pending = lobby_.pending_rooms();
        next.connections_total = totals_.connections_total;
        next.rooms_created_total = totals_.rooms_created_total;
        next.messages_in_total = totals_.messages_in_total;
        next.messages_out_total = totals_.messages_out_total;
        next.bytes_in_total = totals_.bytes_in_total;
        next.bytes_out_total = totals_.bytes_out_total;
        next.dropped_slow_total = totals_.dropped_slow_total;
        next.bad_messages_total = totals_.bad_messages_total;
        next.crash_reports_total = totals_.crash_reports_total;
        next.loop_ms_avg = steps_ == 0 ? 0.0 : loop_ms_sum_ / static_cast<double>(steps_);
        next.loop_ms_max = loop_ms_max_;
        next.rooms = lobby_.room_stats();
        loop_ms_sum_ = 0.0;
        loop_ms_max_ = 0.0;
        steps_ = 0;
        if (metrics_ticks_++ % 10 == 0) {
            const std::uint64_t now = wall_clock_seconds();
            history_->update([&](History& history) { history.record(next, now); });
        }
        metrics_->replace(std::move(next));
    }

    /// Source 8: the server is announced on the local network.
    void lan_tick() {
        lan_timer_.served(Clock::now());
        if (!beacon_) return;
        Announcement announcement{.protocol = net::PROTOCOL_VERSION, .name = config_.name, .port = port_};
        for (const net::lobby::RoomInfo& room : lobby_.room_list()) {
            ++announcement.rooms;
            announcement.players += room.players + room.spectators;
        }
        Beacon::announce(beacon_->fd(), announcement);
    }

    /// The rooms are saved on this thread (after a periodic save still running).
    void final_save() {
        if (!saves_) return;
        const std::uint64_t sequence = saves_->saver.next_sequence();
        saves_->saver.save(sequence, lobby_.saved_rooms());
    }

    /// The rooms are saved in the data directory on this thread before the loop ends.
    void stop_duties() { final_save(); }
    /// The rooms are saved in the data directory on this thread before the process ends.
    void terminate_duties() { final_save(); }

    /// The report, numbered by the running total, is stored in the data
    /// directory's "crashes" folder on the pool; without one it is dropped.
    void store_crash_report(std::uint64_t number, std::string version, std::string report) {
        if (!config_.data_dir) return;
        on_pool([dir = std::filesystem::path(*config_.data_dir) / "crashes", number, version = std::move(version),
                 report = std::move(report)] {
            serve::store_crash_report(dir, number, version, report);
        });
    }

    asio::io_context& io_;
    ServerConfig config_;
    net::Library library_;  // given to the lobby at start-up
    std::shared_ptr<StopSignal> stop_;
    tcp::acceptor listener_;
    asio::steady_timer accept_retry_;
    asio::signal_set signals_;
    loop_parts::Ticker step_timer_;
    loop_parts::Ticker save_timer_;
    loop_parts::Ticker metrics_timer_;
    loop_parts::Ticker lan_timer_;
    std::shared_ptr<SharedMetrics> metrics_;
    std::shared_ptr<SharedHistory> history_;
    std::shared_ptr<loop_parts::Saves> saves_;  // with a data directory only
    std::optional<loop_parts::BeaconSocket> beacon_;
    std::uint16_t port_ = 0;  // announced on the LAN
    std::uint64_t metrics_ticks_ = 0;
    loop_parts::WorkerPool pool_;

    std::shared_ptr<Inbox> inbox_;
    net::lobby::Server lobby_;
    Outboxes outboxes_;
    std::uint64_t next_id_ = 1;
    Totals totals_;
    /// Sum and longest of the lobby steps' durations, in milliseconds, and
    /// their number, since the figures were last published.
    double loop_ms_sum_ = 0.0;
    double loop_ms_max_ = 0.0;
    std::uint32_t steps_ = 0;
    Clock::time_point started_;
    Clock::time_point last_step_;

    std::array<bool, source_count> ready_{};
    std::optional<tcp::socket> accepted_;  // accepted and not yet served
    bool turn_posted_ = false;
    bool ended_ = false;
    std::minstd_rand turn_rng_;
};

ServerLoop::ServerLoop(asio::io_context& loop, ServerConfig config, net::Library library,
                       std::shared_ptr<StopSignal> stop, tcp::acceptor listener,
                       std::shared_ptr<SharedMetrics> metrics, std::shared_ptr<SharedHistory> history)
    : loop_(std::make_unique<Loop>(loop, std::move(config), std::move(library), std::move(stop), std::move(listener),
                                   std::move(metrics), std::move(history))) {}

ServerLoop::~ServerLoop() = default;

void ServerLoop::start() { loop_->start(); }
void ServerLoop::end_on_failure() { loop_->end_on_failure(); }
const Totals& ServerLoop::totals() const { return loop_->totals(); }
const net::lobby::Server& ServerLoop::lobby() const { return loop_->lobby(); }
const Outboxes& ServerLoop::outboxes() const { return loop_->outboxes(); }
const SharedMetrics& ServerLoop::metrics() const { return loop_->metrics(); }
const SharedHistory& ServerLoop::history() const { return loop_->history(); }

std::optional<std::string> run(asio::io_context& loop, ServerConfig config, net::Library library,
                               std::shared_ptr<StopSignal> stop, tcp::acceptor listener,
                               std::shared_ptr<SharedMetrics> metrics, std::shared_ptr<SharedHistory> history,
                               const std::function<void()>& started) {
    // A failure up to here is one of the set-up: it goes to the caller as it is.
    ServerLoop server(loop, std::move(config), std::move(library), std::move(stop), std::move(listener),
                      std::move(metrics), std::move(history));
    server.start();
    if (started) started();
    try {
        loop.run();
        return std::nullopt;
    } catch (...) {
        // Whatever a source, a connection or a job throws while the server
        // serves ends the server, never the process.
        std::string reason = failure_reason();
        print_error_line("server stopped: " + reason);
        server.end_on_failure();
        return reason;
    }
}

namespace {

/// The shared figures and, with an administration listener, the
/// administration pages started on it (which take the descriptor over); the
/// reason when they cannot take it.
std::optional<std::string> prepare_duties(asio::io_context& loop, int& admin_listener, const Limits& limits,
                                          std::shared_ptr<SharedMetrics>& metrics,
                                          std::shared_ptr<SharedHistory>& history) {
    metrics = std::make_shared<SharedMetrics>();
    history = std::make_shared<SharedHistory>();
    if (admin_listener < 0) return std::nullopt;
    const int descriptor = std::exchange(admin_listener, -1);
    std::string error;
    if (admin::serve(loop, descriptor, metrics, history, limits, &error)) return std::nullopt;
    return "administration listener: " + error;
}

/// Takes a listening descriptor over into the event loop; the reason when it cannot.
std::optional<std::string> take_over(tcp::acceptor& acceptor, int descriptor) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return std::system_category().message(errno);
    }
    if (address.ss_family != AF_INET && address.ss_family != AF_INET6) {
        return std::system_category().message(EAFNOSUPPORT);
    }
    error_code ec;
    acceptor.assign(address.ss_family == AF_INET6 ? tcp::v6() : tcp::v4(), descriptor, ec);
    if (ec) return ec.message();
    return std::nullopt;
}

}  // namespace

void thread_main(ServerConfig config, net::Library library, std::shared_ptr<StopSignal> stop, int listener,
                 int admin_listener, std::shared_ptr<FailureNote> failure, std::promise<void> started) {
    ::pthread_setname_np(::pthread_self(), "corvane-server");
    bool reported = false;
    const auto report = [&] {
        if (!std::exchange(reported, true)) started.set_value();
    };
    // Whatever fails while the thread sets up its loop (the event loop, the
    // listeners, the worker pool, the signal set, an allocation) ends the
    // thread at once without serving, and so does a failure while it serves;
    // the reason is left for the handle.
    try {
        asio::io_context loop(1);
        tcp::acceptor acceptor(loop);
        std::optional<std::string> failed = take_over(acceptor, listener);
        if (!failed) {
            listener = -1;
            std::shared_ptr<SharedMetrics> metrics;
            std::shared_ptr<SharedHistory> history;
            failed = prepare_duties(loop, admin_listener, config.limits, metrics, history);
            if (!failed) {
                failed = run(loop, std::move(config), std::move(library), std::move(stop), std::move(acceptor),
                             std::move(metrics), std::move(history), report);
            }
        }
        if (failed) failure->set(std::move(*failed));
    } catch (...) {
        try {
            failure->set(failure_reason());
        } catch (...) {
            failure->set("unknown error");
        }
    }
    report();
    // Descriptors nothing took over are closed with the thread.
    if (listener >= 0) ::close(listener);
    if (admin_listener >= 0) ::close(admin_listener);
}

}  // namespace corvane::serve
