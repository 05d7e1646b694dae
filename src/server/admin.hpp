#pragma once
// The administration interface of a game server: a small read-only HTTP
// service under "/admin" with the overview and game pages, their script and
// style sheet, the current figures as JSON and Prometheus text, and the
// history as JSON. Each connection sends one request head and gets one
// complete answer; then the connection is closed. There is no login: the
// interface belongs on loopback or a private network.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "server/limits.hpp"
#include "server/metrics.hpp"

namespace boost::asio {
class io_context;
}  // namespace boost::asio

namespace corvane::admin {

/// One answer: status, content type and body.
struct Response {
    std::string_view status;        // "200 OK" or "404 Not Found"
    std::string_view content_type;  // the Content-Type header's value
    /// A text built for this request (documents, metrics).
    std::string built;
    /// A text built into the program (pages, script, style sheet, fixed
    /// answers), sent as stored; when set, `built` is unused.
    std::optional<std::string_view> stored;

    std::string_view body() const { return stored ? *stored : std::string_view(built); }
};

/// The response head: status line, Content-Type, Content-Length (the body's
/// length in bytes), Cache-Control: no-store and Connection: close.
std::string response_head(const Response& response);

/// The answer to a request head (the bytes read of it, at most 8192): only
/// "GET" is served, the path is the request target up to its first "?".
/// Copies the shared `Metrics` whatever the path, and reads the history
/// under its lock for the history and room documents.
Response respond(std::string_view head, const serve::SharedMetrics& metrics, const serve::SharedHistory& history);

/// The id of the room paths: decimal digits after one optional "+", not
/// empty, at most 4294967295.
std::optional<std::uint32_t> room_id(std::string_view text);

/// Appends the document "/admin/history.json": {"global":[samples, oldest
/// first]}, every key in ascending byte order.
void write_history(std::string& out, const serve::History& history);

/// Appends a room document: {"history":[samples, oldest first],"room":stats},
/// every key in ascending byte order.
void write_room(std::string& out, const net::lobby::RoomStats& room, std::span<const serve::RoomSample> history);

/// An accept error after which accepting goes on (after `Limits::accept_retry`):
/// network errors of one pending connection and shortages of descriptors or
/// memory. Any other error ends the interface.
bool transient_accept_error(int error);

/// Starts the accept loop on `loop` for the listening TCP socket `listener`
/// (a descriptor, taken over by the loop): every connection is answered by a
/// task of its own, at most `limits.admin_connections` at once; further ones
/// wait in the listener's queue. The loop ends, closing the listener, only on
/// an accept error that is not transient. Returns false, with the descriptor
/// closed and the reason in `error` (when given), when the loop cannot take
/// the socket over.
bool serve(boost::asio::io_context& loop, int listener, std::shared_ptr<const serve::SharedMetrics> metrics,
           std::shared_ptr<const serve::SharedHistory> history, const serve::Limits& limits = {},
           std::string* error = nullptr);

}  // namespace corvane::admin
