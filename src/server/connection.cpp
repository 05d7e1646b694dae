#include "server/connection.hpp"

#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <pthread.h>

#include <algorithm>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <new>
#include <span>
#include <stdexcept>
#include <system_error>
#include <type_traits>
#include <utility>

#include "net/protocol.hpp"
#include "server/asio.hpp"

namespace corvane::serve {

namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace connection {

using Frame = std::vector<std::uint8_t>;

/// Events from the connection thread to its owner: unbounded, and neither side
/// ever waits for the other beyond the short lock of a push or a take.
class EventChannel {
public:
    /// Queues an event for the owner; false when the owner is gone.
    bool report(Event event) {
        std::lock_guard lock(mutex_);
        if (receiver_gone_) return false;
        events_.push_back(std::move(event));
        return true;
    }

    /// Every queued event, in order; the list built by the thread is handed over whole.
    std::vector<Event> take() {
        std::vector<Event> taken;
        std::lock_guard lock(mutex_);
        taken.swap(events_);
        return taken;
    }

    /// The owner is gone: later events are refused, and the undelivered ones discarded.
    void close_receiver() {
        std::vector<Event> discarded;
        std::lock_guard lock(mutex_);
        receiver_gone_ = true;
        discarded.swap(events_);
    }

private:
    std::mutex mutex_;
    std::vector<Event> events_;
    bool receiver_gone_ = false;
};

/// Frames from the owner to the connection thread. The thread attaches a
/// waker, which posts a notice to its event loop whenever a frame arrives or
/// the channel closes; the owner's side never waits.
class FrameChannel {
public:
    /// Queues a frame; dropped once the thread no longer reads the channel.
    void send(Frame frame) {
        std::lock_guard lock(mutex_);
        if (receiver_gone_) return;
        frames_.push_back(std::move(frame));
        if (wake_) wake_();
    }

    /// The owner is gone: the thread writes what is queued, then closes the link.
    void close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        if (wake_) wake_();
    }

    /// The thread's next frame, if one is queued.
    std::optional<Frame> next() {
        std::lock_guard lock(mutex_);
        if (frames_.empty()) return std::nullopt;
        Frame frame = std::move(frames_.front());
        frames_.pop_front();
        return frame;
    }

    bool closed() {
        std::lock_guard lock(mutex_);
        return closed_;
    }

    /// Called by the thread while its event loop exists.
    void attach(std::function<void()> wake) {
        std::lock_guard lock(mutex_);
        wake_ = std::move(wake);
    }

    /// The thread reads no more: the waker goes (before the loop it posts to),
    /// the queued frames are discarded and later ones dropped.
    void detach() {
        std::deque<Frame> discarded;
        std::function<void()> waker;
        std::lock_guard lock(mutex_);
        receiver_gone_ = true;
        discarded.swap(frames_);
        waker.swap(wake_);
    }

private:
    std::mutex mutex_;
    std::deque<Frame> frames_;
    std::function<void()> wake_;
    bool closed_ = false;
    bool receiver_gone_ = false;
};

}  // namespace connection

namespace {

using connection::EventChannel;

// ---------------------------------------------------------------------------
// Threads that outlive their Connection

struct Outliving {
    std::mutex mutex;
    std::vector<connection::Thread> threads;
};

Outliving& outliving() {
    // Never destroyed: a thread may still be registered while the process
    // exits. Built in static storage rather than on the heap, so that unloading
    // the library after the last join leaves no allocation behind.
    alignas(Outliving) static std::byte storage[sizeof(Outliving)];
    static Outliving* const list = ::new (static_cast<void*>(storage)) Outliving;
    return *list;
}

/// Keeps a thread that is still at work, joining the registered ones that have
/// finished meanwhile, so that the list holds only threads still running.
void keep(connection::Thread thread) {
    std::vector<connection::Thread> done;
    {
        Outliving& list = outliving();
        std::lock_guard lock(list.mutex);
        auto running = std::partition(list.threads.begin(), list.threads.end(), [](const connection::Thread& t) {
            return !t.finished->load(std::memory_order_acquire);
        });
        done.assign(std::make_move_iterator(running), std::make_move_iterator(list.threads.end()));
        list.threads.erase(running, list.threads.end());
        list.threads.push_back(std::move(thread));
    }
    // Each has set its flag as the last thing it does: these joins do not wait for the network.
    for (connection::Thread& t : done) t.handle.join();
}

// ---------------------------------------------------------------------------
// TLS

/// The process-wide TLS client context: the system's default certificate
/// paths (which honour SSL_CERT_FILE and SSL_CERT_DIR), peer verification, TLS
/// 1.2 or newer. Made once, by the first `Connection::open`; every link shares it.
struct TlsClient {
    std::shared_ptr<asio::ssl::context> context;
    std::string error;  // why there is no context
};

TlsClient make_tls_client() {
    TlsClient client;
    try {
        auto context = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_client);
        context->set_default_verify_paths();
        context->set_verify_mode(asio::ssl::verify_peer);
        if (SSL_CTX_set_min_proto_version(context->native_handle(), TLS1_2_VERSION) != 1) {
            client.error = "TLS 1.2 cannot be required";
            return client;
        }
        client.context = std::move(context);
    } catch (const std::exception& e) {
        client.error = e.what();
    }
    return client;
}

const TlsClient& tls_client() {
    static const TlsClient client = make_tls_client();
    return client;
}

/// Names the server for a TLS handshake: as SNI and as the name the
/// certificate must hold, or, for an IP address, the address it must hold
/// (an address is never sent as SNI). False when OpenSSL refuses the name.
bool name_peer(SSL* ssl, const std::string& host) {
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    beast::error_code not_address;
    asio::ip::make_address(host, not_address);
    if (!not_address) return X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) == 1;
    return SSL_set_tlsext_host_name(ssl, host.c_str()) == 1 && SSL_set1_host(ssl, host.c_str()) == 1;
}

/// A failed handshake's text. A failed certificate check is worded from the
/// check's own result: the first error OpenSSL queues during a failed check
/// can be a lookup's side note (such as a trust store that cannot be searched
/// by name) rather than the failure itself.
std::string tls_error(const beast::error_code& error, SSL* ssl) {
    const long verified = SSL_get_verify_result(ssl);
    if (verified != X509_V_OK) return std::string("certificate verify failed: ") + X509_verify_cert_error_string(verified);
    return error.message();
}

// ---------------------------------------------------------------------------
// The link, on the connection thread

using PlainSocket = websocket::stream<beast::tcp_stream>;
using SecureSocket = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

enum class Phase { connecting, open, ended };

/// What the connection task keeps on its thread, alive for the whole run of the
/// event loop, so that handlers posted to the loop may refer to it. The socket
/// itself belongs to the session, which the pending operations keep alive.
class Link {
public:
    Link(asio::io_context& loop, std::shared_ptr<EventChannel> events, std::shared_ptr<connection::FrameChannel> frames,
         std::chrono::milliseconds connect_limit)
        : loop(loop),
          events(std::move(events)),
          frames(std::move(frames)),
          connect_limit(connect_limit),
          resolver(loop),
          deadline(loop) {}

    asio::io_context& loop;
    std::shared_ptr<EventChannel> events;
    std::shared_ptr<connection::FrameChannel> frames;
    std::chrono::milliseconds connect_limit;
    tcp::resolver resolver;
    /// The connect limit while connecting; after a drop, the close limit.
    asio::steady_timer deadline;
    Phase phase = Phase::connecting;
    bool timed_out = false;
    bool closing = false;  // the close limit runs
    /// Closes the session's socket while the session exists.
    std::function<void()> close_socket;
    /// Tells an idle session's writer that the frame channel has changed.
    std::function<void()> wake_writer;

    /// Starts the connect limit.
    void start_connecting() {
        deadline.expires_after(connect_limit);
        deadline.async_wait([this](const beast::error_code& error) {
            if (error || phase != Phase::connecting) return;
            // Whatever step is under way fails now and sees `timed_out`.
            timed_out = true;
            resolver.cancel();
            if (close_socket) close_socket();
        });
    }

    /// A step of connecting that failed or ran out of time.
    void connect_failed(std::string reason) { finish(timed_out ? "connection timed out" : std::move(reason)); }

    /// The opening handshake has completed.
    void opened() {
        phase = Phase::open;
        deadline.cancel();
        events->report(connection::Connected{});
        // Dropped while connecting: the queued frames and the close get the close limit.
        if (frames->closed()) start_closing();
    }

    /// Called on the loop after every send to the frame channel and after its close.
    void frames_changed() {
        if (phase != Phase::open) return;
        if (!closing && frames->closed()) start_closing();
        if (wake_writer) wake_writer();
    }

    /// The owner is gone: what was queued and the closing handshake get the
    /// close limit, then the socket is closed, whatever the server does.
    void start_closing() {
        closing = true;
        deadline.expires_after(connection::close_limit);
        deadline.async_wait([this](const beast::error_code& error) {
            if (!error && phase == Phase::open) finish("");
        });
    }

    /// Ends the link with its one `Closed`: the socket is closed, which ends
    /// the pending reads and writes, and the frame channel released.
    void finish(std::string reason) {
        if (phase == Phase::ended) return;
        phase = Phase::ended;
        events->report(connection::Closed{std::move(reason)});
        frames->detach();
        deadline.cancel();
        resolver.cancel();
        if (close_socket) close_socket();
        close_socket = nullptr;
        wake_writer = nullptr;
    }
};

/// Why a read ended: a close from the server and the end of the stream are an
/// orderly end, with an empty reason; anything else gives the error's text.
std::string read_end(const beast::error_code& error) {
    if (error == websocket::error::closed || error == asio::error::eof ||
        error == asio::ssl::error::stream_truncated) {
        return {};
    }
    return error.message();
}

/// The Host header of the opening handshake: the host, an IPv6 address in
/// brackets, and the port unless it is the scheme's default.
std::string host_header(const connection::Address& address) {
    std::string host = address.host.find(':') == std::string::npos ? address.host : "[" + address.host + "]";
    if (address.port != (address.secure ? 443 : 80)) host += ":" + std::to_string(address.port);
    return host;
}

/// One link's socket and the steps that open and serve it: resolve, TCP
/// connect, for wss the TLS handshake, the WebSocket handshake, `Connected`,
/// then one read always pending and the owner's frames written one at a time.
/// Every pending operation holds the session; the link ends it by closing the socket.
template <class Socket>
class ClientSession : public std::enable_shared_from_this<ClientSession<Socket>> {
public:
    template <class... Args>
    ClientSession(Link& link, connection::Address address, Args&&... socket_args)
        : link_(link), address_(std::move(address)), socket_(std::forward<Args>(socket_args)...) {}

    void start() {
        std::weak_ptr<ClientSession> weak = this->shared_from_this();
        link_.close_socket = [weak] {
            if (std::shared_ptr<ClientSession> session = weak.lock()) {
                beast::error_code ignored;
                beast::get_lowest_layer(session->socket_).socket().close(ignored);
            }
        };
        link_.wake_writer = [weak] {
            if (std::shared_ptr<ClientSession> session = weak.lock()) session->write_next();
        };
        link_.start_connecting();
        link_.resolver.async_resolve(
            address_.host, std::to_string(address_.port),
            [self = this->shared_from_this()](const beast::error_code& error, tcp::resolver::results_type endpoints) {
                self->resolved(error, std::move(endpoints));
            });
    }

private:
    bool connect_step_failed(const beast::error_code& error, const std::string& reason) {
        if (!error && !link_.timed_out) return false;
        link_.connect_failed(reason);
        return true;
    }

    void resolved(const beast::error_code& error, const tcp::resolver::results_type& endpoints) {
        if (connect_step_failed(error, error.message())) return;
        beast::get_lowest_layer(socket_).async_connect(
            endpoints, [self = this->shared_from_this()](const beast::error_code& error, const tcp::endpoint&) {
                self->connected(error);
            });
    }

    void connected(const beast::error_code& error) {
        if (connect_step_failed(error, error.message())) return;
        // Lobby and game messages are small and wait for no reply: send each at once.
        beast::error_code ignored;
        beast::get_lowest_layer(socket_).socket().set_option(tcp::no_delay(true), ignored);
        if constexpr (std::is_same_v<Socket, SecureSocket>) {
            auto& tls = socket_.next_layer();
            if (!name_peer(tls.native_handle(), address_.host)) {
                link_.connect_failed("the TLS client refused the host name " + address_.host);
                return;
            }
            tls.async_handshake(asio::ssl::stream_base::client,
                                [self = this->shared_from_this()](const beast::error_code& error) {
                                    auto& tls = self->socket_.next_layer();
                                    if (self->connect_step_failed(error, tls_error(error, tls.native_handle()))) return;
                                    self->handshake();
                                });
        } else {
            handshake();
        }
    }

    void handshake() {
        socket_.read_message_max(connection::read_limit);
        socket_.binary(true);
        socket_.async_handshake(host_header(address_), address_.target,
                                [self = this->shared_from_this()](const beast::error_code& error) {
                                    if (self->connect_step_failed(error, error.message())) return;
                                    self->link_.opened();
                                    self->read_next();
                                    self->write_next();
                                });
    }

    void read_next() {
        if (link_.phase != Phase::open) return;
        socket_.async_read(buffer_, [self = this->shared_from_this()](const beast::error_code& error, std::size_t) {
            self->was_read(error);
        });
    }

    void was_read(const beast::error_code& error) {
        // A buffer that held a large message is given back rather than kept for the link's life.
        constexpr std::size_t kept_buffer = std::size_t{1} << 20;
        if (link_.phase != Phase::open) return;
        if (error) return link_.finish(read_end(error));
        // Text messages are ignored; pings are answered and pongs dropped by the WebSocket layer.
        if (socket_.got_binary()) {
            const auto data = buffer_.cdata();
            auto down = net::protocol::decode<net::lobby::Down>(
                std::span(static_cast<const std::uint8_t*>(data.data()), data.size()));
            if (!down.ok()) return link_.finish("bad message from server: " + down.error().display());
            if (!link_.events->report(connection::Message{std::move(*down)})) return link_.finish("");
        }
        buffer_.clear();
        if (buffer_.capacity() > kept_buffer) buffer_.shrink_to_fit();
        read_next();
    }

    /// Starts writing the next frame, or, once the owner is gone and every frame
    /// is written, the close; does nothing while a write is under way.
    void write_next() {
        if (link_.phase != Phase::open || writing_) return;
        if (std::optional<connection::Frame> frame = link_.frames->next()) {
            writing_ = true;
            frame_ = std::move(*frame);
            socket_.async_write(asio::buffer(frame_),
                                [self = this->shared_from_this()](const beast::error_code& error, std::size_t) {
                                    self->writing_ = false;
                                    self->frame_ = {};
                                    if (self->link_.phase != Phase::open) return;
                                    if (error) return self->link_.finish(error.message());
                                    self->write_next();
                                });
        } else if (link_.frames->closed()) {
            writing_ = true;
            // A failure to close changes nothing: the link ends either way.
            socket_.async_close(websocket::close_code::normal,
                                [self = this->shared_from_this()](const beast::error_code&) { self->link_.finish(""); });
        }
    }

    Link& link_;
    connection::Address address_;
    Socket socket_;
    beast::flat_buffer buffer_;
    connection::Frame frame_;  // the frame being written
    bool writing_ = false;     // a write or the close is under way
};

/// Starts the connection task: the link to `url`, or a single `Closed` when it cannot be made.
void start_connection(Link& link, const std::string& url, const TlsClient& tls) {
    Result<connection::Address, std::string> address = connection::parse_address(url);
    if (!address.ok()) return link.finish(std::move(address).error());
    if (!address->secure) {
        std::make_shared<ClientSession<PlainSocket>>(link, std::move(*address), link.loop)->start();
    } else if (tls.context) {
        std::make_shared<ClientSession<SecureSocket>>(link, std::move(*address), link.loop, *tls.context)->start();
    } else {
        link.finish(tls.error);
    }
}

void name_thread() {
    // Linux keeps 15 bytes of a thread's name: "corvane-connection" shows as "corvane-connect".
    constexpr std::string_view name = "corvane-connection";
    char shown[16] = {};
    name.copy(shown, sizeof shown - 1);
    pthread_setname_np(pthread_self(), shown);
}

void run_thread(std::string url, std::shared_ptr<EventChannel> events, std::shared_ptr<connection::FrameChannel> frames,
                std::shared_ptr<std::atomic<bool>> finished, std::chrono::milliseconds connect_limit) {
    name_thread();
    const TlsClient& tls = tls_client();
    try {
        asio::io_context loop(1);
        Link link(loop, events, frames, connect_limit);
        // The waker goes before the link and the loop it posts to.
        struct Detach {
            connection::FrameChannel& frames;
            ~Detach() { frames.detach(); }
        } detach{*frames};
        frames->attach([&loop, &link] { asio::post(loop, [&link] { link.frames_changed(); }); });
        try {
            start_connection(link, url, tls);
            loop.run();
        } catch (const std::exception& e) {
            link.finish(e.what());
        }
    } catch (...) {
        // No event loop could be built: the thread ends without an event.
    }
    finished->store(true, std::memory_order_release);
}

bool is_host_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
}

}  // namespace

// ---------------------------------------------------------------------------
// Addresses

Result<connection::Address, std::string> connection::parse_address(std::string_view url) {
    for (char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7f) return Err{std::string("URL contains a space or control character")};
    }
    const std::size_t separator = url.find("://");
    if (separator == std::string_view::npos) return Err{std::string("URL has no scheme")};
    std::string scheme(url.substr(0, separator));
    for (char& c : scheme) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    Address address;
    if (scheme == "wss") {
        address.secure = true;
    } else if (scheme != "ws") {
        return Err{"URL scheme is not ws or wss: " + scheme};
    }

    const std::string_view rest = url.substr(separator + 3);
    const std::size_t authority_end = rest.find_first_of("/?#");
    const std::string_view authority = rest.substr(0, authority_end);
    const std::string_view tail = authority_end == std::string_view::npos ? std::string_view() : rest.substr(authority_end);
    if (tail.find('#') != std::string_view::npos) return Err{std::string("URL has a fragment")};
    if (authority.find('@') != std::string_view::npos) return Err{std::string("URL has user information")};

    std::string_view host;
    std::string_view port;
    bool has_port = false;
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return Err{std::string("URL has a bad IPv6 address")};
        host = authority.substr(1, close - 1);
        beast::error_code error;
        asio::ip::make_address_v6(std::string(host), error);
        if (error) return Err{std::string("URL has a bad IPv6 address")};
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return Err{std::string("URL has a bad IPv6 address")};
            has_port = true;
            port = after.substr(1);
        }
    } else {
        const std::size_t colon = authority.find(':');
        host = authority.substr(0, colon);
        if (colon != std::string_view::npos) {
            has_port = true;
            port = authority.substr(colon + 1);
        }
        if (host.empty()) return Err{std::string("URL has no host")};
        for (char c : host) {
            if (!is_host_char(c)) return Err{"URL has a bad host: " + std::string(host)};
        }
    }
    address.host = std::string(host);

    address.port = address.secure ? 443 : 80;
    // An empty port after the colon stands for the default one.
    if (has_port && !port.empty()) {
        std::uint32_t value = 0;
        for (char c : port) {
            if (c < '0' || c > '9' || value > 65535) return Err{"URL has a bad port: " + std::string(port)};
            value = value * 10 + static_cast<std::uint32_t>(c - '0');
        }
        if (value == 0 || value > 65535) return Err{"URL has a bad port: " + std::string(port)};
        address.port = static_cast<std::uint16_t>(value);
    }

    address.target = tail.empty() || tail.front() == '?' ? "/" + std::string(tail) : std::string(tail);
    return address;
}

// ---------------------------------------------------------------------------
// The owner's side

Connection Connection::open(std::string_view url) { return open(url, connection::connect_limit); }

Connection Connection::open(std::string_view url, std::chrono::milliseconds connect_limit) {
    tls_client();
    auto events = std::make_shared<EventChannel>();
    auto frames = std::make_shared<connection::FrameChannel>();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    Connection made;
    try {
        std::thread handle(run_thread, std::string(url), events, frames, finished, connect_limit);
        made.thread.emplace(connection::Thread{std::move(handle), std::move(finished)});
    } catch (const std::system_error&) {
        throw std::runtime_error("connection thread");
    }
    made.events = std::move(events);
    made.outgoing = std::move(frames);
    return made;
}

Connection::Connection(Connection&& other) noexcept
    : events(std::move(other.events)), outgoing(std::move(other.outgoing)), thread(std::exchange(other.thread, {})) {}

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        drop();
        events = std::move(other.events);
        outgoing = std::move(other.outgoing);
        thread = std::exchange(other.thread, {});
    }
    return *this;
}

Connection::~Connection() { drop(); }

void Connection::drop() {
    if (outgoing) {
        outgoing->close();
        outgoing.reset();
    }
    if (thread) {
        connection::Thread taken = std::move(*thread);
        thread.reset();
        if (taken.finished->load(std::memory_order_acquire)) {
            taken.handle.join();
        } else {
            keep(std::move(taken));
        }
    }
    if (events) {
        events->close_receiver();
        events.reset();
    }
}

std::vector<connection::Event> Connection::poll() {
    if (!events) return {};
    return events->take();
}

void Connection::send(const net::lobby::Up& message) {
    if (!outgoing) return;
    connection::Frame frame;
    try {
        std::string text;
        text.reserve(128);
        json::append(text, message);
        frame = net::protocol::frame_text(text);
    } catch (const std::exception&) {
        throw std::runtime_error("messages serialize");
    }
    outgoing->send(std::move(frame));
}

void join_connection_threads() {
    std::vector<connection::Thread> threads;
    {
        Outliving& list = outliving();
        std::lock_guard lock(list.mutex);
        threads.swap(list.threads);
    }
    for (connection::Thread& t : threads) t.handle.join();
}

}  // namespace corvane::serve
