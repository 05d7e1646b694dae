#pragma once
// Player connections as the server loop sees them.
//
// Every player connection is served on the server thread by a reader, which
// passes what the player sends to the loop as `Incoming` values, and a writer,
// which writes the frames the loop queues for the player. Between the loop and
// each writer stands an `Outbox`: an unbounded queue of frames and a shared
// count of the frames not yet written. `send` is the loop's only way to reach
// players: it turns the lobby's answers into frames, queues them, keeps the
// outgoing totals and drops players that fall too far behind, telling the
// lobby that they left.
//
// The server never blocks on a slow player: a player is dropped at the next
// message addressed to it once 50000 frames, or more than 64 MiB of frames,
// wait for it.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "net/lobby/server.hpp"
#include "server/limits.hpp"
#include "sim/game/simulation.hpp"

namespace corvane::serve {

/// One encoded `Down`, written as one binary WebSocket message.
using Frame = std::vector<std::uint8_t>;

/// The frames of one connection on their way from the loop to its writer. Both
/// ends live on the server thread, so nothing here is locked: the sending end
/// (`FrameSender`) queues, the writer takes frames out and is woken when one
/// arrives or the sending end closes.
class FrameChannel {
public:
    /// Queues a frame and wakes the writer; false, with the frame dropped, once
    /// the writer has ended.
    bool push(Frame frame);

    /// The next frame; none when the queue is empty.
    std::optional<Frame> pop();

    /// The sending end is done: the writer writes what is queued, then closes.
    void close();

    /// The sending end is done and the frames still queued are dropped.
    void discard();

    /// The writer has ended: later frames are refused and queued ones dropped.
    void end();

    /// The writer has ended (`end`).
    bool ended() const { return ended_; }
    /// The sending end has closed or discarded.
    bool closed() const { return closed_; }
    /// The sending end discarded the queue.
    bool discarded() const { return discarded_; }
    /// Frames and bytes in the queue.
    std::size_t frames() const { return frames_.size(); }
    std::size_t bytes() const { return bytes_; }

    /// What wakes the writer: called after every push, close and discard.
    void on_change(std::function<void()> wake) { wake_ = std::move(wake); }

private:
    void wake() const {
        if (wake_) wake_();
    }

    std::deque<Frame> frames_;
    std::size_t bytes_ = 0;
    bool closed_ = false;
    bool discarded_ = false;
    bool ended_ = false;
    std::function<void()> wake_;
};

/// The sending end of a frame channel; there is one per channel. Dropping it
/// closes the channel, so the writer finishes and closes the link.
class FrameSender {
public:
    FrameSender() = default;
    explicit FrameSender(std::shared_ptr<FrameChannel> channel) : channel_(std::move(channel)) {}
    FrameSender(FrameSender&& other) noexcept = default;
    FrameSender& operator=(FrameSender&& other) noexcept;
    FrameSender(const FrameSender&) = delete;
    FrameSender& operator=(const FrameSender&) = delete;
    ~FrameSender();

    /// Queues a frame; false, with the frame dropped, when the writer has ended.
    bool send(Frame frame) const { return channel_ && channel_->push(std::move(frame)); }
    /// The writer has ended, so frames can no longer be queued.
    bool is_closed() const { return !channel_ || channel_->ended(); }
    /// Bytes of the frames queued and not yet taken by the writer.
    std::size_t queued_bytes() const { return channel_ ? channel_->bytes() : 0; }
    /// Closes the channel dropping the frames still queued.
    void discard();

private:
    std::shared_ptr<FrameChannel> channel_;
};

/// The loop's handle on one connection's writer.
struct Outbox {
    /// Frames for the writer.
    FrameSender tx;
    /// Frames queued by `send` and not yet written and flushed: `send` adds 1
    /// for every message it encodes for the connection, the writer subtracts 1
    /// after every frame it has written and flushed.
    std::shared_ptr<std::atomic<std::size_t>> backlog = std::make_shared<std::atomic<std::size_t>>(0);

    /// A new outbox on `channel`, its backlog 0.
    static Outbox make(std::shared_ptr<FrameChannel> channel) {
        return Outbox{.tx = FrameSender(std::move(channel)), .backlog = std::make_shared<std::atomic<std::size_t>>(0)};
    }
};

namespace incoming {
/// A connection's WebSocket opening handshake has completed.
struct Connected {
    std::uint64_t id = 0;
    Outbox outbox;
};
/// A text or binary WebSocket message arrived; `bytes` is its payload.
struct Message {
    std::uint64_t id = 0;
    std::vector<std::uint8_t> bytes;
};
/// A connection has ended (only after its `Connected`).
struct Closed {
    std::uint64_t id = 0;
};
/// The world of a room job has been built.
struct RoomReady {
    net::lobby::RoomJob job;
    Simulation world;
};
}  // namespace incoming

/// What the server loop receives from the connections and world jobs it starts.
using Incoming = std::variant<incoming::Connected, incoming::Message, incoming::Closed, incoming::RoomReady>;

/// The running totals of the server loop, never reset.
struct Totals {
    /// Accepted TCP connections, counted before the WebSocket handshake.
    std::uint64_t connections_total = 0;
    /// Finished room worlds handed to the lobby.
    std::uint64_t rooms_created_total = 0;
    /// Messages from players that decoded.
    std::uint64_t messages_in_total = 0;
    /// Frames encoded for players.
    std::uint64_t messages_out_total = 0;
    /// Payload bytes of the messages counted in `messages_in_total`.
    std::uint64_t bytes_in_total = 0;
    /// Bytes of the frames counted in `messages_out_total`.
    std::uint64_t bytes_out_total = 0;
    /// Messages addressed to a connection that was too far behind.
    std::uint64_t dropped_slow_total = 0;
    /// Messages from players that did not decode.
    std::uint64_t bad_messages_total = 0;
    /// Crash reports taken from the lobby.
    std::uint64_t crash_reports_total = 0;

    bool operator==(const Totals&) const = default;
};

/// The loop's open connections by id.
using Outboxes = std::map<std::uint64_t, Outbox>;

/// Delivers the lobby's answers, in passes until no answer is left: each
/// message is encoded and queued in its connection's outbox (messages for an
/// unknown id are discarded uncounted). A connection whose writer has ended,
/// or that already had `limits.slow_frames` frames or more than
/// `limits.slow_bytes` bytes waiting (each such message counted in
/// `dropped_slow_total`), is removed once at the end of the pass, the frames
/// still waiting for a slow or dead one dropped, and the lobby's answers to
/// its disconnection are sent in the next pass.
void send(Outboxes& outboxes, net::lobby::Server& lobby, net::lobby::Messages messages, Totals& totals,
          const Limits& limits = {});

}  // namespace corvane::serve
