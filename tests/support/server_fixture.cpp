// The server loop and WebSocket clients of tests/server/server_fixture.hpp.

#include "server/server_fixture.hpp"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <deque>
#include <future>
#include <mutex>

#include "server/asio.hpp"
#include "server/tasks.hpp"

namespace corvane::serve::testing {

using tcp = asio::ip::tcp;
namespace websocket = beast::websocket;

namespace {

/// Runs `io` one handler at a time until `done` or the time is up; true when done.
bool run_until(asio::io_context& io, const std::function<bool()>& done, std::chrono::milliseconds limit) {
    // A stopped context is restarted so run_one_until can work again after it ran out of handlers.
    // When nothing ran, the 1 ms sleep keeps the loop from spinning.
    const Clock::time_point deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() >= deadline) return false;
        if (io.stopped()) io.restart();
        if (io.run_one_until(deadline) == 0) std::this_thread::sleep_for(1ms);
    }
    return true;
}

}  // namespace

// The token appends the name to a fixed prefix, so each name gets its own token and the same name
// always gets the same one.
Up hello(const std::string& name) {
    return up::Hello{.protocol = net::PROTOCOL_VERSION,
                     .version = "test",
                     .name = name,
                     .token = "testtokentesttoken" + name,
                     .content = net::Library::base_fingerprint(),
                     .rules = net::protocol::rules_value()};
}

struct Running::State {
    // The concurrency hint of 1 matches the single thread that runs this context.
    asio::io_context io{1};
    std::shared_ptr<StopSignal> stop = std::make_shared<StopSignal>();
    std::optional<ServerLoop> loop;
    std::thread thread;
};

Running::Running(Limits limits, net::Library library) : state_(std::make_unique<State>()) {
    // Bound to port 0 so the kernel picks a free port, which is read back before the acceptor
    // moves into the loop.
    tcp::acceptor acceptor(state_->io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    port = acceptor.local_endpoint().port();
    ServerConfig config;
    config.name = "Test server";
    config.limits = limits;
    state_->loop.emplace(state_->io, std::move(config), std::move(library), state_->stop, std::move(acceptor));
    state_->loop->start();
    state_->thread = std::thread([state = state_.get()] { state->io.run(); });
}

Running::~Running() {
    // The join waits for io.run() to return after the stop is raised. The loop is destroyed only
    // after that, with no handler left to use it.
    state_->stop->raise();
    state_->thread.join();
    state_->loop.reset();
}

bool Running::on_loop(const std::function<void(const ServerLoop&)>& work) {
    // `work` refers to the caller's frame: once the caller has given up
    // waiting, the task must not run it any more.
    struct Call {
        std::mutex mutex;
        bool abandoned = false;
        std::promise<void> done;
    };
    auto call = std::make_shared<Call>();
    std::future<void> done = call->done.get_future();
    // Runs `work` on the loop's thread. The mutex makes the task either run fully before the
    // caller gives up or never run. The second wait, taken under the lock, catches a task that
    // finished between the timeout and the lock.
    asio::post(state_->io, [call, &work, state = state_.get()] {
        const std::lock_guard<std::mutex> lock(call->mutex);
        if (call->abandoned) return;
        work(*state->loop);
        call->done.set_value();
    });
    if (done.wait_for(10s) == std::future_status::ready) return true;
    const std::lock_guard<std::mutex> lock(call->mutex);
    if (done.wait_for(0s) == std::future_status::ready) return true;
    call->abandoned = true;
    return false;
}

Totals Running::totals() {
    return query([](const ServerLoop& l) { return l.totals(); });
}

std::size_t Running::lobby_connections() {
    return query([](const ServerLoop& l) { return l.lobby().conns.size(); });
}

// Polls `holds` on the loop's thread every 10 ms until it is true or `limit` passes.
bool Running::eventually(const std::function<bool(const ServerLoop&)>& holds, std::chrono::milliseconds limit) {
    const Clock::time_point deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        if (query([&holds](const ServerLoop& l) { return holds(l); })) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

bool Running::lobby_emptied(std::chrono::milliseconds limit) {
    return eventually([](const ServerLoop& l) { return l.lobby().conns.empty(); }, limit);
}

// Each client owns a private io_context, driven only by run_until on the calling thread. Reads
// therefore progress only while some client call is waiting.
struct Client::State {
    explicit State(bool reading) : ws(io), reading(reading) {}

    void read_next() {
        ws.async_read(buffer, [this](const error_code& ec, std::size_t) {
            if (ec) {
                ended = true;
                end = ec;
                return;
            }
            const auto data = buffer.cdata();
            const auto* begin = static_cast<const std::uint8_t*>(data.data());
            got.emplace_back(begin, begin + data.size());
            // Cleared before the next read, so each entry of `got` holds exactly one frame.
            buffer.clear();
            read_next();
        });
    }

    asio::io_context io;
    websocket::stream<tcp::socket> ws;
    beast::flat_buffer buffer;
    bool reading;
    bool open = false;
    std::deque<std::vector<std::uint8_t>> got;
    bool ended = false;
    error_code end;
};

// Connect and handshake are each bounded to five seconds. On failure the constructor returns with
// open() false rather than throwing.
Client::Client(std::uint16_t port, bool reading, int receive_buffer) : state_(std::make_unique<State>(reading)) {
    State& s = *state_;
    tcp::socket& socket = s.ws.next_layer();
    socket.open(tcp::v4());
    if (receive_buffer > 0) socket.set_option(asio::socket_base::receive_buffer_size(receive_buffer));
    std::optional<error_code> connected;
    socket.async_connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port),
                         [&](const error_code& ec) { connected = ec; });
    if (!run_until(s.io, [&] { return connected.has_value(); }, 5s) || *connected) return;
    std::optional<error_code> shook;
    s.ws.async_handshake("127.0.0.1", "/", [&](const error_code& ec) { shook = ec; });
    if (!run_until(s.io, [&] { return shook.has_value(); }, 5s) || *shook) return;
    s.open = true;
    // Without reading, incoming frames stay in the socket until start_reading.
    if (s.reading) s.read_next();
}

Client::~Client() {
    error_code ignored;
    state_->ws.next_layer().close(ignored);
}

bool Client::open() const { return state_->open; }

void Client::send(const Up& msg) { send_bytes(net::protocol::encode(msg)); }

// `text` selects the frame type for this and later writes. Returns false on a write error or after
// 10 s. Running the context here also advances any pending read.
bool Client::send_bytes(const std::vector<std::uint8_t>& bytes, bool text) {
    State& s = *state_;
    s.ws.text(text);
    std::optional<error_code> written;
    s.ws.async_write(asio::buffer(bytes), [&](const error_code& ec, std::size_t) { written = ec; });
    return run_until(s.io, [&] { return written.has_value(); }, 10s) && !*written;
}

bool Client::ping() {
    State& s = *state_;
    std::optional<error_code> sent;
    s.ws.async_ping({}, [&](const error_code& ec) { sent = ec; });
    return run_until(s.io, [&] { return sent.has_value(); }, 5s) && !*sent;
}

void Client::start_reading() {
    if (state_->reading) return;
    state_->reading = true;
    state_->read_next();
}

// Frames already buffered are returned even after the connection ended. An undecodable frame fails
// the test and is consumed.
std::optional<Down> Client::receive(std::chrono::milliseconds limit) {
    State& s = *state_;
    run_until(s.io, [&] { return !s.got.empty() || s.ended; }, limit);
    if (s.got.empty()) return std::nullopt;
    std::vector<std::uint8_t> frame = std::move(s.got.front());
    s.got.pop_front();
    auto msg = net::protocol::decode<Down>(frame);
    EXPECT_TRUE(msg.ok()) << "a frame that does not decode";
    if (!msg.ok()) return std::nullopt;
    return std::move(msg).value();
}

std::optional<error_code> Client::ended(std::chrono::milliseconds limit) {
    // Reading must be under way, because the end of the connection only surfaces as a failed read.
    start_reading();
    run_until(state_->io, [&] { return state_->ended; }, limit);
    if (!state_->ended) return std::nullopt;
    return state_->end;
}

// Over raw TCP, sends `request` (nothing when empty), then reads and discards until any read
// error, end of stream included. Returns true when that happens within `limit`.
bool closed_after(std::uint16_t port, const std::string& request, std::chrono::milliseconds limit) {
    asio::io_context io;
    tcp::socket socket(io);
    error_code ec;
    socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
    if (ec) return false;
    if (!request.empty()) asio::write(socket, asio::buffer(request), ec);
    std::array<char, 4096> buffer{};
    bool closed = false;
    // Held in a std::function so the handler can call it again to start the next read.
    std::function<void()> read = [&] {
        socket.async_read_some(asio::buffer(buffer), [&](const error_code& error, std::size_t) {
            if (error) {
                closed = true;
                return;
            }
            read();
        });
    };
    read();
    return run_until(io, [&] { return closed; }, limit);
}

// Keeps a listening loopback socket on a kernel-chosen port, so that port stays in use for the
// object's lifetime. port_ is 0 when binding failed.
TakenPort::TakenPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    const bool bound = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       ::listen(fd_, 16) == 0 &&
                       ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    EXPECT_TRUE(bound) << "cannot listen on 127.0.0.1";
    port_ = bound ? ntohs(address.sin_port) : 0;
}

TakenPort::~TakenPort() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace corvane::serve::testing
