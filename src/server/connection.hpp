#pragma once
// The player's side of one WebSocket link to a lobby server.
//
// A `Connection` runs its link on a thread of its own ("corvane-connection")
// with its own single-threaded event loop. The owner, on the engine's main
// thread, never waits for the network: `send` encodes a lobby message into a
// frame and queues it, `poll` drains what the thread has reported, and
// dropping the `Connection` returns at once, leaving a thread that is still
// busy to end by itself. The thread decodes every message of the server, so the
// owner receives ready `Down` values.
//
// The events of one connection come in one of two shapes: a single `Closed`
// (the link could not be made), or `Connected`, any number of `Message`, then
// one `Closed`. Nothing follows `Closed`.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "core/result.hpp"
#include "net/lobby/messages.hpp"

namespace corvane::serve {

namespace connection {

/// The WebSocket opening handshake has completed.
struct Connected {
    bool operator==(const Connected&) const = default;
};

/// A binary message of the server, decoded.
struct Message {
    net::lobby::Down value;
    bool operator==(const Message&) const = default;
};

/// The link has ended or could not be made: an error text, "bad message from
/// server: " and the decoder's error, or empty for an orderly end.
struct Closed {
    std::string reason;
    bool operator==(const Closed&) const = default;
};

/// What the connection thread reports to the owner.
using Event = std::variant<Connected, Message, Closed>;

/// How long resolving, connecting, the TLS handshake and the WebSocket
/// handshake may take together before the link ends with "connection timed
/// out". An open link has no time limit.
inline constexpr std::chrono::milliseconds connect_limit{30'000};

/// How long a link whose `Connection` was dropped may take to write what was
/// queued and to close; then its socket is closed.
inline constexpr std::chrono::milliseconds close_limit{5'000};

/// Most bytes of one WebSocket message from the server (256 MiB), the same
/// bound the frame decoder puts on an inflated message.
inline constexpr std::uint64_t read_limit = 268'435'456;

/// A WebSocket address taken apart.
struct Address {
    bool secure = false;  // wss
    /// The host name or address, IPv6 addresses without their brackets.
    std::string host;
    std::uint16_t port = 0;
    /// The request target: the path ("/" when absent) and the query, if any.
    std::string target;
    bool operator==(const Address&) const = default;
};

/// Takes a WebSocket address apart: scheme "ws" or "wss" (any case), "://", a
/// host name or an IPv4 address or an IPv6 address in brackets, an optional
/// ":" and port (80 for ws and 443 for wss when absent), an optional path
/// starting with "/" and an optional query. Refuses anything else (other
/// schemes, user information, a fragment, spaces or control characters) with
/// a text naming what is wrong.
Result<Address, std::string> parse_address(std::string_view url);

/// The state the connection thread shares with its owner, reference counted so
/// that a thread outliving its `Connection` touches no freed memory.
class EventChannel;
class FrameChannel;

/// A connection thread and the flag it sets as the last thing it does.
struct Thread {
    std::thread handle;
    std::shared_ptr<const std::atomic<bool>> finished;
};

}  // namespace connection

/// One link to a lobby server, owned by its creator on one thread.
class Connection {
public:
    /// Starts the connection thread for a "ws://" or "wss://" address and
    /// returns at once, before any network work; everything about the link
    /// comes later as events. Throws std::runtime_error("connection thread")
    /// when the operating system refuses to start the thread.
    static Connection open(std::string_view url);
    /// The same with another connect limit than `connection::connect_limit`.
    static Connection open(std::string_view url, std::chrono::milliseconds connect_limit);

    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    /// Closes the link: the frames queued before are still written, then a
    /// WebSocket close. Returns at once; a thread still at work ends by itself.
    ~Connection();

    /// Every event the thread has reported so far, in order; never waits.
    std::vector<connection::Event> poll();

    /// Encodes a lobby message into a frame on the caller's thread and queues it.
    /// Frames queued before the link opens are written once it is open; frames
    /// queued after the link has ended are dropped. Never waits. Throws
    /// std::runtime_error("messages serialize") should the JSON writer fail.
    void send(const net::lobby::Up& message);

private:
    Connection() = default;
    void drop();

    std::shared_ptr<connection::EventChannel> events;
    /// Present from `open` until the `Connection` is dropped.
    std::shared_ptr<connection::FrameChannel> outgoing;
    /// Present from `open` until the `Connection` is dropped.
    std::optional<connection::Thread> thread;
};

/// Waits for every connection thread that was still at work when its
/// `Connection` was dropped. The extension calls it when it is unloaded, so that
/// no thread runs its code afterwards; it may wait up to `connect_limit`.
void join_connection_threads();

}  // namespace corvane::serve
