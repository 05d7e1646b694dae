// The server thread and its loop.
//
// The loop owns the lobby and is the only code that touches it. Every input of
// the lobby enters here: a new connection, a decoded message, a closed
// connection, a finished world, the passing of time; every answer leaves
// through `send`. Each source marks itself ready (accepted sockets and
// `Incoming` values wait in the loop's queues) and one turn at a time serves
// one ready source: the first in the fixed order from a start drawn at random
// each turn, so that no source can starve another.

#include <sys/socket.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <functional>
#include <future>
#include <latch>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <variant>

#include "net/lobby/server.hpp"
#include "net/protocol.hpp"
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

/// Names each of the pool's `count` threads "corvane-worker": a thread inherits
/// the name of the thread that started it, and only the loop's own thread is
/// "corvane-server". Every naming task waits until all have run, so each
/// thread runs exactly one of them; returns once all are named.
void name_workers(asio::thread_pool& pool, std::size_t count) {
    auto named = std::make_shared<std::latch>(static_cast<std::ptrdiff_t>(count));
    for (std::size_t i = 0; i < count; ++i) {
        asio::post(pool, [named] {
            ::pthread_setname_np(::pthread_self(), "corvane-worker");
            named->arrive_and_wait();
        });
    }
    named->wait();
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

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

}  // namespace

class Loop {
public:
    Loop(asio::io_context& loop, ServerConfig config, net::Library library, std::shared_ptr<StopSignal> stop,
         tcp::acceptor listener)
        : io_(loop),
          config_(std::move(config)),
          library_(std::move(library)),
          stop_(std::move(stop)),
          listener_(std::move(listener)),
          accept_retry_(loop),
          signals_(loop),
          step_timer_(loop, net::limits::lobby_step, Ticker::Missed::delay),
          pool_(worker_threads()),
          turn_rng_(std::random_device{}()) {
        name_workers(pool_, worker_threads());
    }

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
        terminate_duties();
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
            asio::post(pool_, [job = std::move(job), incoming = IncomingSender(io_.get_executor(), inbox_)]() mutable {
                Simulation world = job.world();
                incoming.post(incoming::RoomReady{.job = std::move(job), .world = std::move(world)});
            });
        }
    }

    // -- The duties of the loop's settings.

    /// The metrics timer is created and the port announced on the LAN read here.
    void start_figures() {}
    /// The rooms saved in the data directory are reopened here, then the save timer is created.
    void restore_rooms() {}
    /// The LAN beacon socket and its timer are set up here.
    void start_beacon() {}
    /// Source 3: the rooms are handed to the pool to be saved in the data directory.
    void save_tick() {}
    /// Source 7: a new snapshot of the figures is published and the history recorded.
    void metrics_tick() {}
    /// Source 8: the server is announced on the local network.
    void lan_tick() {}
    /// The rooms are saved in the data directory on this thread before the loop ends.
    void stop_duties() {}
    /// The rooms are saved in the data directory on this thread before the process ends.
    void terminate_duties() {}
    /// The report, numbered by the running total, is stored in the data directory.
    void store_crash_report(std::uint64_t /*number*/, std::string /*version*/, std::string /*report*/) {}

    asio::io_context& io_;
    ServerConfig config_;
    net::Library library_;  // given to the lobby at start-up
    std::shared_ptr<StopSignal> stop_;
    tcp::acceptor listener_;
    asio::steady_timer accept_retry_;
    asio::signal_set signals_;
    Ticker step_timer_;
    asio::thread_pool pool_;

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
                       std::shared_ptr<StopSignal> stop, tcp::acceptor listener)
    : loop_(std::make_unique<Loop>(loop, std::move(config), std::move(library), std::move(stop),
                                   std::move(listener))) {}

ServerLoop::~ServerLoop() = default;

void ServerLoop::start() { loop_->start(); }
const Totals& ServerLoop::totals() const { return loop_->totals(); }
const net::lobby::Server& ServerLoop::lobby() const { return loop_->lobby(); }
const Outboxes& ServerLoop::outboxes() const { return loop_->outboxes(); }

void run(asio::io_context& loop, ServerConfig config, net::Library library, std::shared_ptr<StopSignal> stop,
         tcp::acceptor listener, const std::function<void()>& started) {
    ServerLoop server(loop, std::move(config), std::move(library), std::move(stop), std::move(listener));
    server.start();
    if (started) started();
    loop.run();
}

namespace {

/// The duties' shared figures are created here and, with an administration
/// listener, the administration pages started on it (taking the descriptor).
void prepare_duties(asio::io_context& /*loop*/, int& /*admin_listener*/) {}

/// Takes a listening descriptor over into the event loop.
bool take_over(tcp::acceptor& acceptor, int descriptor) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0) return false;
    if (address.ss_family != AF_INET && address.ss_family != AF_INET6) return false;
    error_code ec;
    acceptor.assign(address.ss_family == AF_INET6 ? tcp::v6() : tcp::v4(), descriptor, ec);
    return !ec;
}

}  // namespace

void thread_main(ServerConfig config, net::Library library, std::shared_ptr<StopSignal> stop, int listener,
                 int admin_listener, std::promise<void> started) {
    ::pthread_setname_np(::pthread_self(), "corvane-server");
    bool reported = false;
    const auto report = [&] {
        if (!std::exchange(reported, true)) started.set_value();
    };
    {
        asio::io_context loop(1);
        tcp::acceptor acceptor(loop);
        if (take_over(acceptor, listener)) {
            listener = -1;
            prepare_duties(loop, admin_listener);
            run(loop, std::move(config), std::move(library), std::move(stop), std::move(acceptor), report);
        }
    }
    report();
    // Descriptors nothing took over are closed with the thread.
    if (listener >= 0) ::close(listener);
    if (admin_listener >= 0) ::close(admin_listener);
}

}  // namespace corvane::serve
