#include "server/admin.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "server/asio.hpp"
#include "sim/content/embedded.hpp"

namespace corvane::content {
/// The administration pages, script and style sheet (src/server/admin/).
std::span<const EmbeddedFile> admin_files();
}  // namespace corvane::content

namespace corvane::admin {
namespace {

constexpr std::string_view ok = "200 OK";
constexpr std::string_view not_found_status = "404 Not Found";
constexpr std::string_view html = "text/html; charset=utf-8";
constexpr std::string_view json_type = "application/json";

/// A built-in file by name; the files are fixed at build time.
std::string_view asset(std::string_view name) {
    for (const content::EmbeddedFile& file : content::admin_files()) {
        if (file.name == name) return file.text;
    }
    return {};
}

Response stored(std::string_view status, std::string_view type, std::string_view body) {
    return Response{.status = status, .content_type = type, .built = {}, .stored = body};
}

Response built(std::string_view type, std::string body) {
    return Response{.status = ok, .content_type = type, .built = std::move(body), .stored = std::nullopt};
}

Response not_found() { return stored(not_found_status, "text/plain", "not found\n"); }

/// Length of the UTF-8 sequence at the start of `s` when it is well formed
/// (no overlong form, no surrogate, nothing above U+10FFFF), else 0; its
/// code point in `cp`.
std::size_t decode(std::string_view s, char32_t& cp) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char b0 = byte(0);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    std::size_t n = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3;
        cp = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4;
        cp = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (s.size() < n) return 0;
    for (std::size_t i = 1; i < n; ++i) {
        const unsigned char b = byte(i);
        if (b < (i == 1 ? lo : 0x80) || b > (i == 1 ? hi : 0xBF)) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    return n;
}

/// The code points with the Unicode White_Space property.
bool white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

/// The first two words of a request head split at white space (the second
/// empty when missing). The head is read as UTF-8 where invalid sequences
/// stand for the replacement character: such a sequence is never white space
/// and can match no path, so the words keep the bytes as they came.
std::pair<std::string_view, std::string_view> first_two_words(std::string_view head) {
    std::array<std::string_view, 2> words;
    std::size_t count = 0;
    std::size_t start = std::string_view::npos;
    std::size_t i = 0;
    while (i < head.size() && count < words.size()) {
        char32_t cp = 0;
        const std::size_t n = decode(head.substr(i), cp);
        const bool space = n != 0 && white_space(cp);
        const std::size_t step = n != 0 ? n : 1;
        if (space && start != std::string_view::npos) {
            words[count++] = head.substr(start, i - start);
            start = std::string_view::npos;
        } else if (!space && start == std::string_view::npos) {
            start = i;
        }
        i += step;
    }
    if (count < words.size() && start != std::string_view::npos) words[count++] = head.substr(start);
    return {words[0], words[1]};
}

template <class Samples>
void write_samples(json::Writer& w, const Samples& samples) {
    w.raw('[');
    bool first = true;
    for (const auto& sample : samples) {
        if (!first) w.raw(',');
        first = false;
        json::write_sorted(w, sample);
    }
    w.raw(']');
}

}  // namespace

std::string response_head(const Response& response) {
    std::string head;
    head.reserve(128);
    head += "HTTP/1.1 ";
    head += response.status;
    head += "\r\nContent-Type: ";
    head += response.content_type;
    head += "\r\nContent-Length: ";
    head += std::to_string(response.body().size());
    head += "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
    return head;
}

std::optional<std::uint32_t> room_id(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > 0xFFFFFFFFu) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

void write_history(std::string& out, const serve::History& history) {
    // A sample takes under 200 bytes: one allocation for the whole text.
    out.reserve(out.size() + 32 + 200 * history.global.size());
    json::Writer w(out);
    w.raw("{\"global\":");
    write_samples(w, history.global);
    w.raw('}');
}

void write_room(std::string& out, const net::lobby::RoomStats& room, std::span<const serve::RoomSample> history) {
    // A sample takes under 400 bytes, the room a few kilobytes.
    out.reserve(out.size() + 16384 + 400 * history.size());
    json::Writer w(out);
    w.raw("{\"history\":");
    write_samples(w, history);
    w.raw(",\"room\":");
    json::write_sorted(w, room);
    w.raw('}');
}

Response respond(std::string_view head, const serve::SharedMetrics& metrics, const serve::SharedHistory& history) {
    const auto [method, target] = first_two_words(head);
    const std::string_view path = target.substr(0, target.find('?'));
    // Every request works on its own copy of the figures, whatever it asks for.
    const serve::Metrics copy = metrics.copy();

    if (method != "GET") return not_found();
    if (path == "/admin" || path == "/admin/") return stored(ok, html, asset("overview.html"));
    if (path == "/admin/app.js") return stored(ok, "text/javascript; charset=utf-8", asset("app.js"));
    if (path == "/admin/app.css") return stored(ok, "text/css; charset=utf-8", asset("app.css"));
    if (path == "/admin/metrics") return built("text/plain; version=0.0.4", prometheus(copy));
    if (path == "/admin/status.json") return built(json_type, json::to_string(copy));
    if (path == "/admin/history.json") {
        std::string body;
        history.read([&](const serve::History& h) { write_history(body, h); });
        return built(json_type, std::move(body));
    }

    constexpr std::string_view room_prefix = "/admin/room/";
    if (!path.starts_with(room_prefix)) return not_found();
    const std::string_view rest = path.substr(room_prefix.size());
    if (rest.ends_with(".json")) {
        if (const auto id = room_id(rest.substr(0, rest.size() - 5))) {
            const auto room = std::find_if(copy.rooms.begin(), copy.rooms.end(),
                                           [&](const net::lobby::RoomStats& r) { return r.id == *id; });
            if (room == copy.rooms.end()) return stored(not_found_status, json_type, "{\"error\":\"no such game\"}");
            // Only the room's samples are copied under the lock; the text is written outside it.
            std::vector<serve::RoomSample> samples;
            history.read([&](const serve::History& h) {
                if (const auto series = h.rooms.find(*id); series != h.rooms.end()) {
                    samples.assign(series->second.begin(), series->second.end());
                }
            });
            std::string body;
            write_room(body, *room, samples);
            return built(json_type, std::move(body));
        }
    }
    if (room_id(rest)) return stored(ok, html, asset("game.html"));
    return not_found();
}

bool transient_accept_error(int error) {
    switch (error) {
        case ECONNABORTED:
        case EPROTO:
        case ENETDOWN:
        case ENOPROTOOPT:
        case EHOSTDOWN:
        case ENONET:
        case EHOSTUNREACH:
        case EOPNOTSUPP:
        case ENETUNREACH:
        case EMFILE:
        case ENFILE:
        case ENOBUFS:
        case ENOMEM:
            return true;
        default:
            return false;
    }
}

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using boost::system::error_code;

/// Size of the request head buffer; a longer head is judged on its start.
constexpr std::size_t head_buffer = 8192;

/// One administration connection (`admin::answer`): reads the request head,
/// answers it, shuts the sending side down and closes. Reading stops at the
/// blank line ending the head, when the buffer is full, at the end of the
/// stream, on an error, after `admin_read_wait` without data or after
/// `admin_head_time` in all; whatever was read is answered. The answer must
/// be written within `admin_write_time`. Failures are not reported.
class Answer : public std::enable_shared_from_this<Answer> {
public:
    Answer(tcp::socket socket, std::shared_ptr<const serve::SharedMetrics> metrics,
           std::shared_ptr<const serve::SharedHistory> history, const serve::Limits& limits,
           std::function<void()> done)
        : socket_(std::move(socket)),
          timer_(socket_.get_executor()),
          metrics_(std::move(metrics)),
          history_(std::move(history)),
          limits_(limits),
          done_(std::move(done)) {}

    void start() {
        head_deadline_ = Clock::now() + limits_.admin_head_time;
        read();
    }

private:
    void read() {
        if (size_ == buffer_.size()) return answer();
        const Clock::time_point deadline = std::min(Clock::now() + limits_.admin_read_wait, head_deadline_);
        arm(deadline);
        socket_.async_read_some(asio::buffer(buffer_.data() + size_, buffer_.size() - size_),
                                [self = shared_from_this()](const error_code& ec, std::size_t n) {
                                    self->timer_.cancel();
                                    self->on_read(ec, n);
                                });
    }

    void on_read(const error_code& ec, std::size_t n) {
        // The blank line may straddle two reads: look back three bytes.
        const std::size_t from = size_ >= 3 ? size_ - 3 : 0;
        size_ += n;
        if (ec || n == 0) return answer();
        if (std::string_view(buffer_.data() + from, size_ - from).find("\r\n\r\n") != std::string_view::npos) {
            return answer();
        }
        read();
    }

    /// Cancels the pending operation at `deadline`. A wait that completes
    /// after its operation did finds a later deadline set and does nothing.
    void arm(Clock::time_point deadline) {
        timer_.expires_at(deadline);
        timer_.async_wait([self = shared_from_this()](const error_code& ec) {
            if (ec || self->timer_.expiry() > Clock::now()) return;
            error_code ignored;
            self->socket_.cancel(ignored);
        });
    }

    void answer() {
        response_ = respond(std::string_view(buffer_.data(), size_), *metrics_, *history_);
        head_ = response_head(response_);
        const std::string_view body = response_.body();
        const std::array<asio::const_buffer, 2> buffers{asio::buffer(head_), asio::buffer(body.data(), body.size())};
        arm(Clock::now() + limits_.admin_write_time);
        asio::async_write(socket_, buffers, [self = shared_from_this()](const error_code&, std::size_t) {
            self->timer_.cancel();
            self->finish();
        });
    }

    void finish() {
        error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_send, ignored);
        socket_.close(ignored);
        if (done_) std::exchange(done_, nullptr)();
    }

    tcp::socket socket_;
    asio::steady_timer timer_;
    std::shared_ptr<const serve::SharedMetrics> metrics_;
    std::shared_ptr<const serve::SharedHistory> history_;
    serve::Limits limits_;
    std::function<void()> done_;
    std::array<char, head_buffer> buffer_{};
    std::size_t size_ = 0;  // bytes read into buffer_
    Clock::time_point head_deadline_;
    Response response_;
    std::string head_;
};

/// The accept loop (`admin::serve`): one `Answer` per connection, at most
/// `admin_connections` at once. While that many are served it accepts
/// nothing, so further connections wait in the listener's queue.
class Listener : public std::enable_shared_from_this<Listener> {
public:
    Listener(tcp::acceptor acceptor, std::shared_ptr<const serve::SharedMetrics> metrics,
             std::shared_ptr<const serve::SharedHistory> history, const serve::Limits& limits)
        : acceptor_(std::move(acceptor)),
          retry_(acceptor_.get_executor()),
          metrics_(std::move(metrics)),
          history_(std::move(history)),
          limits_(limits) {}

    void accept() {
        if (accepting_ || waiting_ || !acceptor_.is_open() || active_ >= std::max<std::size_t>(1, limits_.admin_connections)) {
            return;
        }
        accepting_ = true;
        acceptor_.async_accept([self = shared_from_this()](const error_code& ec, tcp::socket socket) {
            self->accepting_ = false;
            self->on_accept(ec, std::move(socket));
        });
    }

private:
    void on_accept(const error_code& ec, tcp::socket socket) {
        if (!ec) {
            ++active_;
            const auto answer = std::make_shared<Answer>(std::move(socket), metrics_, history_, limits_,
                                                         [self = shared_from_this()] {
                                                             --self->active_;
                                                             self->accept();
                                                         });
            answer->start();
            accept();
            return;
        }
        // A failure of one pending connection, or a shortage that passes:
        // wait a moment and accept again instead of ending the interface.
        if (ec.category() == boost::system::system_category() && transient_accept_error(ec.value())) {
            waiting_ = true;
            retry_.expires_after(limits_.accept_retry);
            retry_.async_wait([self = shared_from_this()](const error_code&) {
                self->waiting_ = false;
                self->accept();
            });
            return;
        }
        // Any other error ends the interface for the rest of the server's life.
        error_code ignored;
        acceptor_.close(ignored);
    }

    tcp::acceptor acceptor_;
    asio::steady_timer retry_;
    std::shared_ptr<const serve::SharedMetrics> metrics_;
    std::shared_ptr<const serve::SharedHistory> history_;
    serve::Limits limits_;
    std::size_t active_ = 0;  // connections being answered
    bool accepting_ = false;  // an accept is pending
    bool waiting_ = false;    // pausing after a transient accept error
};

}  // namespace

bool serve(asio::io_context& loop, int listener, std::shared_ptr<const serve::SharedMetrics> metrics,
           std::shared_ptr<const serve::SharedHistory> history, const serve::Limits& limits, std::string* error) {
    const auto refuse = [&](std::string reason) {
        ::close(listener);
        if (error != nullptr) *error = std::move(reason);
        return false;
    };
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return refuse(std::system_category().message(errno));
    }
    if (address.ss_family != AF_INET && address.ss_family != AF_INET6) {
        return refuse(std::system_category().message(EAFNOSUPPORT));
    }
    // Until the acceptor holds the descriptor, a failure closes it here.
    std::optional<tcp::acceptor> acceptor;
    try {
        acceptor.emplace(loop);
    } catch (...) {
        ::close(listener);
        throw;
    }
    error_code ec;
    acceptor->assign(address.ss_family == AF_INET6 ? tcp::v6() : tcp::v4(), listener, ec);
    if (ec) return refuse(ec.message());
    auto accept_loop = std::make_shared<Listener>(std::move(*acceptor), std::move(metrics), std::move(history), limits);
    // Started as a task of the loop, whichever thread calls.
    asio::post(loop, [accept_loop] { accept_loop->accept(); });
    return true;
}

}  // namespace corvane::admin
