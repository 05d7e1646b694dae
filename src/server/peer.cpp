// The connection task of one player: the WebSocket opening handshake, the
// reader passing messages to the loop and the writer writing the loop's frames.
//
// Every wait has a bound: the opening handshake, each frame written, the
// closing handshake, and the player's silence (a ping goes out first, then the
// connection is closed). A reader stops reading while the loop has not yet
// taken `Limits::reader_waiting` of its messages, so a flooding player is
// slowed down at its own socket instead of growing the loop's queue.
//
// The writer runs after the loop's turn that queued frames, not inside it, so
// it finds together every frame of one turn of the loop (a room's clock step
// queues a dozen game turns at the top speed). While frames wait behind the
// one being written the socket is corked until the frames queued at that
// moment are written: the frames of a burst leave in one segment rather than
// one each, which is most of what a frame costs.

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "server/tasks.hpp"

namespace corvane::serve {
namespace {

using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;
using Clock = std::chrono::steady_clock;
namespace websocket = beast::websocket;

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket stream, std::uint64_t id, IncomingSender incoming, const Limits& limits)
        : ws_(std::move(stream)),
          silence_(ws_.get_executor()),
          write_timer_(ws_.get_executor()),
          id_(id),
          incoming_(std::move(incoming)),
          limits_(limits) {}

    void start() {
        // Small frames go out at once; a failure here changes nothing else.
        error_code ignored;
        ws_.next_layer().set_option(tcp::no_delay(true), ignored);

        websocket::stream_base::timeout timeout{};
        timeout.handshake_timeout = limits_.handshake_time;
        timeout.idle_timeout = websocket::stream_base::none();
        timeout.keep_alive_pings = false;
        ws_.set_option(timeout);
        ws_.read_message_max(limits_.player_message);
        ws_.binary(true);
        ws_.auto_fragment(false);
        ws_.control_callback([this](websocket::frame_type kind, beast::string_view) {
            heard();
            // The player began the closing handshake: it gets the same time to
            // finish it as a closing handshake the server begins.
            if (kind == websocket::frame_type::close && !close_deadline_) {
                close_deadline_ = Clock::now() + limits_.close_wait;
                arm_silence();
            }
        });
        ws_.async_accept([self = shared_from_this()](const error_code& ec) { self->on_accept(ec); });
    }

private:
    void on_accept(const error_code& ec) {
        if (ec) return;  // the loop never hears of this connection

        // From now on the handshake limit bounds the closing handshake.
        websocket::stream_base::timeout timeout{};
        timeout.handshake_timeout = limits_.close_wait;
        timeout.idle_timeout = websocket::stream_base::none();
        timeout.keep_alive_pings = false;
        ws_.set_option(timeout);

        channel_ = std::make_shared<FrameChannel>();
        Outbox outbox = Outbox::make(channel_);
        backlog_ = outbox.backlog;
        if (!incoming_.send(incoming::Connected{.id = id_, .outbox = std::move(outbox)})) {
            channel_->end();
            error_code ignored;
            ws_.next_layer().close(ignored);
            return;
        }
        channel_->on_change([weak = weak_from_this()] {
            if (const auto self = weak.lock()) self->schedule_pump();
        });
        last_heard_ = Clock::now();
        arm_silence();
        read();
        pump();
    }

    // -- The reader.

    void read() {
        if (finished_) return;
        if (waiting_ >= std::max<std::size_t>(1, limits_.reader_waiting)) {
            paused_ = true;
            return;
        }
        ws_.async_read(buffer_, [self = shared_from_this()](const error_code& ec, std::size_t) { self->on_read(ec); });
    }

    void on_read(const error_code& ec) {
        if (ec) return finish();  // a close, the end of the stream or an error
        heard();
        const auto data = buffer_.cdata();
        const auto* begin = static_cast<const std::uint8_t*>(data.data());
        std::vector<std::uint8_t> bytes(begin, begin + data.size());
        buffer_.clear();
        ++waiting_;
        const bool sent = incoming_.send(incoming::Message{.id = id_, .bytes = std::move(bytes)},
                                         [self = shared_from_this()] { self->served(); });
        if (!sent) return finish();
        read();
    }

    /// The loop has taken one of this reader's messages.
    void served() {
        --waiting_;
        if (paused_ && waiting_ < std::max<std::size_t>(1, limits_.reader_waiting)) {
            paused_ = false;
            read();
        }
    }

    /// The reader is done: the loop hears `Closed`, the writer stops where it
    /// stands with its queued frames dropped, and the socket closes.
    void finish() {
        if (finished_) return;
        finished_ = true;
        (void)incoming_.send(incoming::Closed{.id = id_});
        if (channel_) channel_->end();
        kill();
    }

    // -- The writer.

    /// Runs `pump` once the current handler is done; one run however many
    /// frames arrive meanwhile.
    void schedule_pump() {
        if (pump_posted_) return;
        pump_posted_ = true;
        asio::post(ws_.get_executor(), [self = shared_from_this()] {
            self->pump_posted_ = false;
            self->pump();
        });
    }

    /// Holds back partial segments (on) or sends what is held at once (off).
    /// A failure only costs the coalescing.
    void cork(bool on) {
        if (corked_ == on) return;
        corked_ = on;
        const int value = on ? 1 : 0;
        ::setsockopt(ws_.next_layer().native_handle(), IPPROTO_TCP, TCP_CORK, &value, sizeof value);
    }

    /// Writes the next queued frame or, once the loop has let go, closes the link.
    void pump() {
        if (!channel_ || finished_ || writer_done_) return;
        if (writing_) {
            // A slow or dead player gets only a moment for the frame in flight.
            if (channel_->discarded() && !hurried_) {
                hurried_ = true;
                arm_write(std::min(write_deadline_, Clock::now() + limits_.close_wait));
            }
            return;
        }
        if (!channel_->discarded()) {
            if (std::optional<Frame> frame = channel_->pop()) {
                if (burst_left_ == 0) {
                    // A burst: this frame and those queued behind it now.
                    burst_left_ = 1 + channel_->frames();
                    if (burst_left_ > 1) cork(true);
                }
                return write(std::move(*frame));
            }
        }
        cork(false);
        if (channel_->closed()) close_link();
    }

    void write(Frame frame) {
        writing_ = true;
        frame_ = std::move(frame);
        arm_write(Clock::now() + limits_.frame_write_time);
        ws_.async_write(asio::buffer(frame_), [self = shared_from_this()](const error_code& ec, std::size_t) {
            self->on_write(ec);
        });
    }

    void on_write(const error_code& ec) {
        writing_ = false;
        frame_ = Frame();
        if (ec) {
            // The frame is lost; the loop finds the writer ended at its next frame.
            writer_done_ = true;
            if (channel_) channel_->end();
            return;
        }
        backlog_->fetch_sub(1);
        // The burst is written: what the socket holds back goes out now, so
        // frames queued meanwhile never hold a burst back.
        if (--burst_left_ == 0) cork(false);
        pump();
    }

    /// Closes the socket when the frame in flight is not written by `deadline`.
    /// A timer already set to wake no later is left alone (frames follow each
    /// other far faster than their bound): when it wakes it looks at the frame
    /// then in flight, if any, and waits on for that frame's deadline.
    void arm_write(Clock::time_point deadline) {
        write_deadline_ = deadline;
        if (write_armed_ && write_timer_.expiry() <= deadline) return;
        write_armed_ = true;
        write_timer_.expires_at(deadline);  // a wait set earlier ends with an error
        write_timer_.async_wait([weak = weak_from_this()](const error_code& ec) {
            const auto self = weak.lock();
            if (ec || !self) return;
            self->write_armed_ = false;
            if (!self->writing_) return;
            if (Clock::now() < self->write_deadline_) return self->arm_write(self->write_deadline_);
            self->kill();
        });
    }

    /// The closing handshake, bounded by `Limits::close_wait`; then the writer ends.
    void close_link() {
        writer_done_ = true;
        cork(false);
        ws_.async_close(websocket::close_code::normal, [self = shared_from_this()](const error_code&) {
            if (self->channel_) self->channel_->end();
        });
    }

    // -- Silence.

    void heard() {
        last_heard_ = Clock::now();
        pinged_ = false;
    }

    /// Wakes at the next moment a ping or a close may be due; what is due is
    /// decided when it wakes, so hearing from the player needs no new wait.
    void arm_silence() {
        Clock::time_point at = last_heard_ + (pinged_ ? limits_.silence_close : limits_.ping_after);
        if (close_deadline_) at = std::min(at, *close_deadline_);
        silence_.expires_at(at);
        silence_.async_wait([weak = weak_from_this()](const error_code& ec) {
            const auto self = weak.lock();
            if (ec || !self) return;
            self->on_silence();
        });
    }

    void on_silence() {
        if (finished_) return;
        const Clock::time_point now = Clock::now();
        if ((close_deadline_ && now >= *close_deadline_) || now - last_heard_ >= limits_.silence_close) {
            return kill();
        }
        if (now - last_heard_ >= limits_.ping_after && !pinged_) {
            // Counted as pinged even when no ping can go out (one is still on
            // its way, or the link is closing): the close follows all the same.
            pinged_ = true;
            if (!ping_pending_ && !writer_done_) {
                ping_pending_ = true;
                ws_.async_ping({}, [self = shared_from_this()](const error_code&) { self->ping_pending_ = false; });
            }
        }
        arm_silence();
    }

    /// Closes the socket at once: every pending operation ends with an error,
    /// so the reader finishes and the loop hears `Closed`.
    void kill() {
        error_code ignored;
        ws_.next_layer().close(ignored);
        silence_.cancel();
        write_timer_.cancel();
    }

    websocket::stream<tcp::socket> ws_;
    asio::steady_timer silence_;
    asio::steady_timer write_timer_;
    std::uint64_t id_;
    IncomingSender incoming_;
    Limits limits_;
    beast::flat_buffer buffer_;

    std::shared_ptr<FrameChannel> channel_;
    std::shared_ptr<std::atomic<std::size_t>> backlog_;

    std::size_t waiting_ = 0;  // messages sent to the loop and not yet taken
    bool paused_ = false;      // the reader waits for the loop to take its messages
    bool finished_ = false;    // the reader has ended

    Frame frame_;                      // the frame being written
    bool writing_ = false;             // a frame is being written
    bool pump_posted_ = false;         // a run of `pump` is on its way
    bool corked_ = false;              // the socket holds back partial segments
    std::size_t burst_left_ = 0;       // frames of the current burst not yet written
    bool write_armed_ = false;         // the write timer waits
    bool hurried_ = false;             // the frame in flight got the short deadline
    bool writer_done_ = false;         // the writer closed the link or failed
    Clock::time_point write_deadline_;

    Clock::time_point last_heard_;
    bool pinged_ = false;        // a ping went out since the player was last heard
    bool ping_pending_ = false;  // that ping is still being written
    /// When the player began a closing handshake: the moment it must be done.
    std::optional<Clock::time_point> close_deadline_;
};

}  // namespace

void serve_player(tcp::socket stream, std::uint64_t id, IncomingSender incoming, const Limits& limits) {
    std::make_shared<Session>(std::move(stream), id, std::move(incoming), limits)->start();
}

}  // namespace corvane::serve
