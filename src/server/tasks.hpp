#pragma once
// The tasks on the server thread's event loop, as the server's own sources see
// them. Internal: only .cpp files of src/server include this header, which
// carries Asio types; the public headers stay free of them.

#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "net/library.hpp"
#include "server/asio.hpp"
#include "server/metrics.hpp"
#include "server/peer.hpp"
#include "server/server.hpp"

namespace corvane::serve {

/// The loop's queue of `Incoming` values. Each value may carry what to do once
/// the loop has served it (a reader waiting for its messages to be taken).
struct Inbox {
    struct Entry {
        Incoming value;
        std::function<void()> served;
    };
    std::deque<Entry> entries;
    /// Tells the loop that an entry arrived.
    std::function<void()> wake;

    void push(Incoming value, std::function<void()> served = {}) {
        entries.push_back(Entry{std::move(value), std::move(served)});
        if (wake) wake();
    }
};

/// A sending end of the loop's `Incoming` channel. Copies go to every
/// connection and world job; the loop owns the inbox, so sending fails once
/// the loop has ended.
class IncomingSender {
public:
    IncomingSender(asio::any_io_executor loop, std::weak_ptr<Inbox> inbox)
        : loop_(std::move(loop)), inbox_(std::move(inbox)) {}

    /// On the server thread: queues the value at once; false when the loop has ended.
    bool send(Incoming value, std::function<void()> served = {}) const {
        const std::shared_ptr<Inbox> inbox = inbox_.lock();
        if (!inbox) return false;
        inbox->push(std::move(value), std::move(served));
        return true;
    }

    /// From any thread: the value reaches the loop as its next task, or is
    /// dropped when the loop has ended by then.
    void post(Incoming value) const {
        asio::post(loop_, [inbox = inbox_, value = std::move(value)]() mutable {
            if (const std::shared_ptr<Inbox> alive = inbox.lock()) alive->push(std::move(value));
        });
    }

private:
    asio::any_io_executor loop_;
    std::weak_ptr<Inbox> inbox_;
};

/// The connection task of one accepted TCP stream: the WebSocket opening
/// handshake, then `Connected`, one `Message` per text or binary message and
/// `Closed` at the end; nothing at all when the handshake fails. It runs by
/// itself on the stream's event loop.
void serve_player(asio::ip::tcp::socket stream, std::uint64_t id, IncomingSender incoming, const Limits& limits);

class Loop;

/// The server loop with its state: the lobby, the open connections, the
/// totals. It serves its sources on `loop` once started, until the stop signal
/// stops `loop`; destroying it releases everything it owns (the worker pool
/// first, after the worlds being built are done).
class ServerLoop {
public:
    /// `metrics` and `history` are the figures the loop publishes; fresh ones when none.
    ServerLoop(asio::io_context& loop, ServerConfig config, net::Library library, std::shared_ptr<StopSignal> stop,
               asio::ip::tcp::acceptor listener, std::shared_ptr<SharedMetrics> metrics = nullptr,
               std::shared_ptr<SharedHistory> history = nullptr);
    ServerLoop(const ServerLoop&) = delete;
    ServerLoop& operator=(const ServerLoop&) = delete;
    ~ServerLoop();

    /// The start-up, up to the first wait of `loop`.
    void start();

    /// The loop has failed (something it ran threw) and ends: the rooms are
    /// saved where a data directory is set, as far as that can still be done.
    void end_on_failure();

    // What the loop keeps; to be read on the loop's thread.
    const Totals& totals() const;
    const net::lobby::Server& lobby() const;
    const Outboxes& outboxes() const;
    // The published figures; safe to read from any thread.
    const SharedMetrics& metrics() const;
    const SharedHistory& history() const;

private:
    std::unique_ptr<Loop> loop_;
};

/// The server loop on `loop` with the player listener, until the stop signal,
/// publishing its figures in `metrics` and `history`; `started` runs once the
/// loop is set up, before it serves anything. A failure of the set-up is
/// thrown. Anything thrown while it serves (by a source, a connection, a job
/// of the pool) ends it instead: the line "server stopped: {reason}" goes to
/// standard error, the rooms are saved where a data directory is set, and the
/// reason is returned; none after the stop signal.
std::optional<std::string> run(asio::io_context& loop, ServerConfig config, net::Library library,
                               std::shared_ptr<StopSignal> stop, asio::ip::tcp::acceptor listener,
                               std::shared_ptr<SharedMetrics> metrics, std::shared_ptr<SharedHistory> history,
                               const std::function<void()>& started = {});

/// The main of the server thread, named "corvane-server": an event loop takes
/// the listeners over (the descriptors are its own from now on) and runs the
/// server loop on them. Whatever fails while it sets up the loop ends the
/// thread at once without serving, and so does a failure while it serves; the
/// reason is left in `failure`. `started` is set once the loop is set up, or
/// when the thread ends without one (with the reason already in `failure`).
void thread_main(ServerConfig config, net::Library library, std::shared_ptr<StopSignal> stop, int listener,
                 int admin_listener, std::shared_ptr<FailureNote> failure, std::promise<void> started);

}  // namespace corvane::serve
