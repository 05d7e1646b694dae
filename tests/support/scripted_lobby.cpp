// The scripted lobby's sockets: one Asio event loop on a thread of its own,
// compiled once for the tests that talk to it.
#include "ext/scripted_lobby.hpp"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "net/limits.hpp"
#include "net/protocol.hpp"
#include "server/asio.hpp"

namespace corvane::ext::fixture {

class ScriptedLobby::Impl {
    using tcp = serve::asio::ip::tcp;

public:
    Impl() : acceptor_(loop_, {serve::asio::ip::make_address("127.0.0.1"), 0}) {
        port_ = acceptor_.local_endpoint().port();
        accept_next();
        thread_ = std::thread([this] { loop_.run(); });
    }

    ~Impl() {
        serve::asio::post(loop_, [this] {
            serve::beast::error_code ignored;
            acceptor_.close(ignored);
            for (const std::shared_ptr<Peer>& peer : peers_) serve::beast::get_lowest_layer(peer->ws).close(ignored);
        });
        thread_.join();
    }

    std::string url() const { return "ws://127.0.0.1:" + std::to_string(port_) + "/"; }

    /// Sends a lobby message on link `link` (the links are numbered in the
    /// order they were accepted) after those handed over before.
    void send(std::size_t link, const net::lobby::Down& message) {
        queue(link, net::protocol::encode(message));
    }

    /// Closes link `link` with a WebSocket close once what was handed over is written.
    void close(std::size_t link) {
        serve::asio::post(loop_, [this, link] {
            const std::shared_ptr<Peer>& peer = peers_.at(link);
            peer->closing = true;
            write_next(peer);
        });
    }

    /// Returns once the other side of link `link` has read every message
    /// handed over before: a ping follows them, and the other side answers it
    /// only after reading what came first. False when no answer came in time.
    bool fence(std::size_t link) {
        const std::size_t want = ++pings_[link];
        queue(link, std::nullopt);
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, ScriptedLobby::patience,
                                 [&] { return links_.size() > link && links_[link].pongs >= want; });
    }

    /// The messages link `link` has sent, once it has sent `count` of them (or as
    /// they are after `patience`).
    std::vector<net::lobby::Up> wait_received(std::size_t link, std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, ScriptedLobby::patience,
                          [&] { return links_.size() > link && links_[link].received.size() >= count; });
        return links_.size() > link ? links_[link].received : std::vector<net::lobby::Up>{};
    }

private:
    /// A frame to write, or none for a ping.
    using Frame = std::optional<std::vector<std::uint8_t>>;

    struct Peer {
        explicit Peer(tcp::socket socket) : ws(std::move(socket)) {}
        serve::beast::websocket::stream<tcp::socket> ws;
        serve::beast::flat_buffer buffer;
        std::deque<Frame> out;
        std::size_t index = 0;
        bool open = false;
        bool writing = false;
        bool closing = false;
    };

    /// What one link has sent.
    struct Heard {
        std::vector<net::lobby::Up> received;
        /// Pongs that answered the lobby's pings.
        std::size_t pongs = 0;
    };

    void queue(std::size_t link, Frame frame) {
        serve::asio::post(loop_, [this, link, frame = std::move(frame)]() mutable {
            const std::shared_ptr<Peer>& peer = peers_.at(link);
            peer->out.push_back(std::move(frame));
            write_next(peer);
        });
    }

    void accept_next() {
        acceptor_.async_accept([this](const serve::beast::error_code& error, tcp::socket socket) {
            if (error) return;
            auto peer = std::make_shared<Peer>(std::move(socket));
            peer->index = peers_.size();
            peers_.push_back(peer);
            {
                std::lock_guard lock(mutex_);
                links_.emplace_back();
            }
            peer->ws.binary(true);
            // The index, not the peer: the stream keeps the callback.
            peer->ws.control_callback([this, index = peer->index](serve::beast::websocket::frame_type kind,
                                                                  serve::beast::string_view) {
                if (kind != serve::beast::websocket::frame_type::pong) return;
                {
                    std::lock_guard lock(mutex_);
                    ++links_[index].pongs;
                }
                changed_.notify_all();
            });
            peer->ws.async_accept([this, peer](const serve::beast::error_code& error) {
                if (error) return;
                peer->open = true;
                read_next(peer);
                write_next(peer);
            });
            accept_next();
        });
    }

    void read_next(const std::shared_ptr<Peer>& peer) {
        peer->ws.async_read(peer->buffer, [this, peer](const serve::beast::error_code& error, std::size_t) {
            if (error) return;
            const std::string bytes = serve::beast::buffers_to_string(peer->buffer.data());
            peer->buffer.consume(peer->buffer.size());
            const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
            auto message = net::protocol::decode<net::lobby::Up>({data, bytes.size()}, net::limits::up_inflate);
            {
                std::lock_guard lock(mutex_);
                if (message.ok()) links_[peer->index].received.push_back(std::move(message).value());
            }
            changed_.notify_all();
            read_next(peer);
        });
    }

    void write_next(const std::shared_ptr<Peer>& peer) {
        if (!peer->open || peer->writing) return;
        if (peer->out.empty()) {
            if (peer->closing) {
                peer->closing = false;
                peer->ws.async_close(serve::beast::websocket::close_code::normal,
                                     [peer](const serve::beast::error_code&) {});
            }
            return;
        }
        peer->writing = true;
        const auto written = [this, peer](const serve::beast::error_code& error, std::size_t = 0) {
            peer->writing = false;
            if (error) return;
            peer->out.pop_front();
            write_next(peer);
        };
        if (!peer->out.front()) {
            peer->ws.async_ping({}, [written](const serve::beast::error_code& error) { written(error); });
            return;
        }
        peer->ws.async_write(serve::asio::buffer(*peer->out.front()), written);
    }

    serve::asio::io_context loop_;
    tcp::acceptor acceptor_;
    std::uint16_t port_ = 0;
    /// Touched on the loop's thread only.
    std::vector<std::shared_ptr<Peer>> peers_;
    std::mutex mutex_;
    std::condition_variable changed_;
    /// Per link, what it sent; guarded by `mutex_`.
    std::vector<Heard> links_;
    /// Per link, the pings asked for; touched by the test's thread only.
    std::map<std::size_t, std::size_t> pings_;
    std::thread thread_;
};

ScriptedLobby::ScriptedLobby() : impl_(std::make_unique<Impl>()) {}

ScriptedLobby::~ScriptedLobby() = default;

std::string ScriptedLobby::url() const { return impl_->url(); }

void ScriptedLobby::send(std::size_t link, const net::lobby::Down& message) { impl_->send(link, message); }

void ScriptedLobby::close(std::size_t link) { impl_->close(link); }

bool ScriptedLobby::fence(std::size_t link) { return impl_->fence(link); }

std::vector<net::lobby::Up> ScriptedLobby::wait_received(std::size_t link, std::size_t count) {
    return impl_->wait_received(link, count);
}

}  // namespace corvane::ext::fixture
