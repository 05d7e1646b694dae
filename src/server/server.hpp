#pragma once
// A game server: a lobby that players reach over WebSocket, running on its own
// thread "corvane-server" until it is stopped through its handle or the
// process receives SIGTERM.
//
// `spawn` binds the listening sockets on the caller's thread, so that address
// errors are reported at once, and then starts the server thread. On that
// thread one event loop runs the server loop, which alone touches the lobby,
// and one reader and one writer per player connection; room worlds are built
// on a pool of worker threads and come back to the loop as messages.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "core/result.hpp"
#include "net/library.hpp"
#include "server/limits.hpp"

namespace corvane::serve {

/// An IPv4 or IPv6 address with a port.
struct SocketAddress {
    bool v6 = false;
    /// The address, most significant byte first; IPv4 uses the first four bytes.
    std::array<std::uint8_t, 16> bytes{};
    std::uint16_t port = 0;

    /// An IPv4 address from its four bytes.
    static SocketAddress ipv4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d, std::uint16_t port);
    /// 127.0.0.1 with the port.
    static SocketAddress loopback(std::uint16_t port = 0) { return ipv4(127, 0, 0, 1, port); }
    /// "a.b.c.d:port" or "[v6 address]:port"; none for anything else.
    static std::optional<SocketAddress> parse(std::string_view text);

    /// The form `parse` reads.
    std::string to_string() const;

    bool operator==(const SocketAddress&) const = default;
};

/// The settings of a game server.
struct ServerConfig {
    /// The players' WebSocket listener; port 0 lets the system choose.
    SocketAddress listen = SocketAddress::loopback();
    /// The administration HTTP listener; none: no administration pages.
    std::optional<SocketAddress> admin_listen;
    /// The server's name, sent to players in the lobby's greeting.
    std::string name;
    /// Where room files and crash reports are kept; none: nothing is stored.
    std::optional<std::string> data_dir;
    /// Length of "Operation" games in days; none: the lobby's default.
    std::optional<std::int64_t> operation_days;
    /// Announce the server on the local network every second.
    bool lan = false;
    /// What outside peers may cost the server.
    Limits limits;
};

/// The one-shot stop signal between a handle and its server loop; safe to use
/// from any thread.
class StopSignal {
public:
    /// Raises the signal (once; later calls do nothing) and wakes the loop watching it.
    void raise();
    /// Lets the loop be woken by `wake`, called at once when the signal is already
    /// raised; an empty function stops watching. `wake` runs under the signal's lock.
    void watch(std::function<void()> wake);

private:
    std::mutex mutex_;
    bool raised_ = false;
    std::function<void()> wake_;
};

/// The sending end of the stop signal. Dropping it without sending stops the
/// server all the same.
class StopSender {
public:
    explicit StopSender(std::shared_ptr<StopSignal> signal) : signal_(std::move(signal)) {}
    StopSender(StopSender&& other) noexcept = default;
    StopSender& operator=(StopSender&& other) noexcept;
    StopSender(const StopSender&) = delete;
    StopSender& operator=(const StopSender&) = delete;
    ~StopSender() { send(); }

    /// Raises the signal; a second call does nothing.
    void send();

private:
    std::shared_ptr<StopSignal> signal_;
};

/// Why a server thread ended by itself: it could not set up its loop, or
/// something failed while it served. Written by that thread, read through its
/// handle from any thread.
class FailureNote {
public:
    /// Keeps `reason` unless a reason is kept already.
    void set(std::string reason) noexcept;
    /// The reason kept; none while the server serves or after it was stopped.
    std::optional<std::string> get() const;

private:
    mutable std::mutex mutex_;
    std::optional<std::string> reason_;
};

/// A running game server, owned by the one who spawned it. Dropping it stops
/// the server and waits for its thread.
struct ServerHandle {
    /// The address the player listener is bound to (with the port the system chose).
    SocketAddress addr;
    /// The bound address of the administration listener; none when none was
    /// configured or its address could not be read.
    std::optional<SocketAddress> admin_addr;
    /// Present until the stop signal has been sent.
    std::optional<StopSender> stop;
    /// Present until the server thread has been joined.
    std::optional<std::thread> thread;
    /// Shared with the server thread: why it ended by itself, if it did.
    std::shared_ptr<FailureNote> failed;

    ServerHandle() = default;
    ServerHandle(ServerHandle&& other) noexcept;
    ServerHandle& operator=(ServerHandle&& other) noexcept;
    ServerHandle(const ServerHandle&) = delete;
    ServerHandle& operator=(const ServerHandle&) = delete;
    ~ServerHandle() { shutdown(); }

    /// Sends the stop signal and waits until the server thread has ended; a
    /// second call does nothing.
    void shutdown();

    /// Why the server thread ended by itself: the reason it could not set up
    /// its loop (known when `spawn` returns; the thread then serves nothing),
    /// or what failed while it served. None while it serves and after a stop.
    std::optional<std::string> failure() const;
};

/// Binds the listeners and starts the server thread with a fresh lobby
/// offering `library`; returns once the thread has set up its loop or has
/// ended because it could not (see `ServerHandle::failure`). Fails with the
/// system's error text, leaving nothing open and nothing running, when a
/// listener cannot be bound or the thread cannot be started.
Result<ServerHandle, std::string> spawn(ServerConfig config, net::Library library);

}  // namespace corvane::serve
