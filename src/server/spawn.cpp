// Starting a game server: its listeners are bound on the caller's thread, so
// that address errors come back at once, before the server thread starts.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <future>
#include <system_error>
#include <utility>

#include "server/server.hpp"
#include "server/tasks.hpp"

namespace corvane::serve {

// -- Socket addresses.

SocketAddress SocketAddress::ipv4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d,
                                  std::uint16_t port) {
    // The address starts as IPv4 with all sixteen bytes zero; only the first four are set, so the
    // other twelve stay zero and two equal IPv4 addresses compare equal with the defaulted `==`.
    SocketAddress address;
    address.bytes[0] = a;
    address.bytes[1] = b;
    address.bytes[2] = c;
    address.bytes[3] = d;
    address.port = port;
    return address;
}

std::optional<SocketAddress> SocketAddress::parse(std::string_view text) {
    // The last colon splits host from port, so "[::1]:8080" gives host "[::1]" and port "8080",
    // while an unbracketed "::1:8080" gives host "::1", which the IPv4 parse below rejects.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view host = text.substr(0, colon);
    const std::string_view port_text = text.substr(colon + 1);
    unsigned port = 0;
    const auto [end, error] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
    // Refused: an empty port, a sign, trailing text such as "80x", and values above 65535 such as
    // "70000".
    if (port_text.empty() || error != std::errc() || end != port_text.data() + port_text.size() || port > 65535) {
        return std::nullopt;
    }
    SocketAddress address;
    address.port = static_cast<std::uint16_t>(port);
    // IPv6 hosts must be bracketed; "[]" leaves an empty inner text, which `inet_pton` does not
    // accept.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        const std::string inner(host.substr(1, host.size() - 2));
        if (::inet_pton(AF_INET6, inner.c_str(), address.bytes.data()) != 1) return std::nullopt;
        address.v6 = true;
        return address;
    }
    // `inet_pton` needs a NUL-terminated string, which a `string_view` slice is not, so the host
    // is copied first.
    const std::string plain(host);
    // For IPv4, `inet_pton` writes only the first four bytes, in network order.
    if (::inet_pton(AF_INET, plain.c_str(), address.bytes.data()) != 1) return std::nullopt;
    return address;
}

std::string SocketAddress::to_string() const {
    // `INET6_ADDRSTRLEN` is big enough for the text of either family.
    char text[INET6_ADDRSTRLEN] = {};
    ::inet_ntop(v6 ? AF_INET6 : AF_INET, bytes.data(), text, sizeof text);
    // IPv6 hosts are bracketed so that `parse` reads the text back: ::1 with port 80 gives
    // "[::1]:80".
    const std::string host = v6 ? "[" + std::string(text) + "]" : std::string(text);
    return host + ":" + std::to_string(port);
}

namespace {

/// A socket descriptor, closed unless released.
class Descriptor {
public:
    // -1 means no descriptor is held.
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            // The descriptor held so far is closed before the other one is taken.
            if (fd_ >= 0) ::close(fd_);
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Hands the descriptor out without closing it; closing it becomes the caller's job.
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

std::string system_error_text(int error) { return std::system_category().message(error); }

// `length` receives the size of the family's own structure, which `bind` needs; the address bytes
// are already in network order and are copied as they are, only the port goes through `htons`.
sockaddr_storage to_sockaddr(const SocketAddress& address, socklen_t& length) {
    sockaddr_storage storage{};
    if (address.v6) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(address.port);
        std::memcpy(&in6->sin6_addr, address.bytes.data(), 16);
        length = sizeof(sockaddr_in6);
    } else {
        auto* in4 = reinterpret_cast<sockaddr_in*>(&storage);
        in4->sin_family = AF_INET;
        in4->sin_port = htons(address.port);
        std::memcpy(&in4->sin_addr, address.bytes.data(), 4);
        length = sizeof(sockaddr_in);
    }
    return storage;
}

/// The address a socket is bound to; none when it cannot be read.
std::optional<SocketAddress> bound_address(int fd) {
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    // When the configured port was 0, the port read here is the one the system chose.
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &length) != 0) return std::nullopt;
    SocketAddress address;
    if (storage.ss_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&storage);
        address.v6 = true;
        std::memcpy(address.bytes.data(), &in6->sin6_addr, 16);
        address.port = ntohs(in6->sin6_port);
        return address;
    }
    if (storage.ss_family == AF_INET) {
        const auto* in4 = reinterpret_cast<const sockaddr_in*>(&storage);
        std::memcpy(address.bytes.data(), &in4->sin_addr, 4);
        address.port = ntohs(in4->sin_port);
        return address;
    }
    // Any other family gives none.
    return std::nullopt;
}

/// A non-blocking TCP listener on `address` (address reuse on, backlog 128),
/// or the system's error text.
Result<Descriptor, std::string> listen_on(const SocketAddress& address) {
    // `SOCK_CLOEXEC` keeps the listener out of processes started by `exec`; on every early return
    // below, `Descriptor` closes the socket.
    Descriptor fd(::socket(address.v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0) return Err{system_error_text(errno)};
    const int on = 1;
    // `SO_REUSEADDR` lets the port be bound again while connections from an earlier listener on it
    // are still in `TIME_WAIT`.
    if (::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) return Err{system_error_text(errno)};
    socklen_t length = 0;
    const sockaddr_storage storage = to_sockaddr(address, length);
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&storage), length) != 0) {
        return Err{system_error_text(errno)};
    }
    if (::listen(fd.get(), 128) != 0) return Err{system_error_text(errno)};
    const int flags = ::fcntl(fd.get(), F_GETFL);
    // The listener is made non-blocking, so the event loop can call accept without stalling when
    // no connection waits.
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags | O_NONBLOCK) != 0) return Err{system_error_text(errno)};
    return fd;
}

}  // namespace

// -- The stop signal.

void StopSignal::raise() {
    // The lock keeps `raised_` and `wake_` consistent between threads; `wake_` runs while it is
    // held.
    const std::lock_guard lock(mutex_);
    if (raised_) return;
    raised_ = true;
    if (wake_) wake_();
}

void StopSignal::watch(std::function<void()> wake) {
    const std::lock_guard lock(mutex_);
    wake_ = std::move(wake);
    // A signal raised before the loop starts watching still wakes it here, so an early stop is not
    // lost.
    if (raised_ && wake_) wake_();
}

StopSender& StopSender::operator=(StopSender&& other) noexcept {
    if (this != &other) {
        // Replacing a sender raises the signal it held, just as dropping it would.
        send();
        signal_ = std::move(other.signal_);
    }
    return *this;
}

void StopSender::send() {
    // `signal_` is cleared before `raise`, so a second `send`, the destructor and a moved-from
    // sender all do nothing.
    if (signal_) std::exchange(signal_, nullptr)->raise();
}

// -- The note of a failure.

void FailureNote::set(std::string reason) noexcept {
    const std::lock_guard lock(mutex_);
    // The first reason is kept; later ones are ignored.
    if (!reason_) reason_ = std::move(reason);
}

std::optional<std::string> FailureNote::get() const {
    const std::lock_guard lock(mutex_);
    return reason_;
}

// -- The handle.

ServerHandle::ServerHandle(ServerHandle&& other) noexcept
    : addr(other.addr),
      admin_addr(other.admin_addr),
      stop(std::exchange(other.stop, std::nullopt)),
      thread(std::exchange(other.thread, std::nullopt)),
      failed(std::move(other.failed)) {}

// The server this handle held is stopped and joined before the other handle's parts are taken;
// `other` is left with no sender and no thread, so its destructor does nothing.
ServerHandle& ServerHandle::operator=(ServerHandle&& other) noexcept {
    if (this != &other) {
        shutdown();
        addr = other.addr;
        admin_addr = other.admin_addr;
        stop = std::exchange(other.stop, std::nullopt);
        thread = std::exchange(other.thread, std::nullopt);
        failed = std::move(other.failed);
    }
    return *this;
}

std::optional<std::string> ServerHandle::failure() const {
    if (!failed) return std::nullopt;
    return failed->get();
}

// The sender is moved out and `stop` cleared before sending, so a second `shutdown` finds nothing
// to send.
void ServerHandle::shutdown() {
    if (stop) {
        StopSender sender = std::move(*stop);
        stop.reset();
        sender.send();
    }
    if (thread) {
        std::thread server = std::move(*thread);
        thread.reset();
        // A thread that is not joinable has nothing to wait for.
        if (!server.joinable()) return;
        // Only the server thread itself cannot wait for its own end.
        if (server.get_id() == std::this_thread::get_id()) {
            // A thread joining itself makes `join` throw, so when the server thread drops its own
            // handle it is detached instead.
            server.detach();
        } else {
            server.join();
        }
    }
}

// -- Starting.

Result<ServerHandle, std::string> spawn(ServerConfig config, net::Library library) {
    // The player listener is bound first; if that fails, nothing else has been opened.
    Result<Descriptor, std::string> player = listen_on(config.listen);
    if (!player.ok()) return Err{std::move(player).error()};
    const std::optional<SocketAddress> addr = bound_address(player->get());
    // The `errno` here is the one left by `getsockname`; `player` closes its socket on this
    // return.
    if (!addr) return Err{system_error_text(errno)};

    Descriptor admin;
    std::optional<SocketAddress> admin_addr;
    if (config.admin_listen) {
        Result<Descriptor, std::string> bound = listen_on(*config.admin_listen);
        // When the administration listener fails, the player listener is closed by its
        // `Descriptor` on return.
        if (!bound.ok()) return Err{std::move(bound).error()};
        // `admin_addr` may be none while the listener is still handed to the thread.
        admin_addr = bound_address(bound->get());
        admin = std::move(bound).value();
    }

    auto signal = std::make_shared<StopSignal>();
    auto failure = std::make_shared<FailureNote>();
    ServerHandle handle;
    handle.addr = *addr;
    handle.admin_addr = admin_addr;
    handle.failed = failure;
    std::promise<void> started;
    std::future<void> up = started.get_future();
    try {
        // The lambda takes only the numbers of the descriptors; the `Descriptor`s here still own
        // them, so if starting the thread throws, both sockets are closed on return.
        handle.thread.emplace([config = std::move(config), library = std::move(library), signal, failure,
                               listener = player->get(), admin_listener = admin.get(),
                               started = std::move(started)]() mutable {
            thread_main(std::move(config), std::move(library), std::move(signal), listener, admin_listener,
                        std::move(failure), std::move(started));
        });
    } catch (const std::system_error& error) {
        // `std::thread` throws `std::system_error` when the system cannot start a thread.
        return Err{error.code().message()};
    }
    // The server thread owns both descriptors now.
    (void)player->release();
    (void)admin.release();
    // Returns once the loop is set up (its worker threads started and named), so
    // what the caller sees of the process is what the server keeps running; or
    // once the thread has given up setting it up, its reason in the handle.
    up.wait();
    // The stop sender is stored last; from here on, dropping the handle raises the signal and
    // joins the thread.
    handle.stop.emplace(std::move(signal));
    return handle;
}

}  // namespace corvane::serve
