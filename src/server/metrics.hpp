#pragma once
// The figures a game server keeps about itself: one snapshot (`Metrics`),
// replaced whole every second by the server loop, and its time series
// (`History`), a day of server samples and twelve hours of samples per room.
// The administration pages publish both; `admin::prometheus` writes the
// snapshot as Prometheus exposition text.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "net/lobby/stats.hpp"

namespace corvane::serve {

/// One snapshot of the server. Its JSON form, keys in declaration order, is
/// the document "/admin/status.json".
struct Metrics {
    std::string server;  // the server's name
    std::uint32_t protocol = 0;
    std::string version;
    std::uint64_t uptime_seconds = 0;
    /// Connections the lobby knows (handshake done, not yet disconnected).
    std::uint64_t connections = 0;
    /// Connections that completed the lobby hello.
    std::uint64_t online = 0;
    /// Connections waiting for the world of a new room.
    std::uint64_t rooms_pending = 0;
    // The server loop's running totals, never reset.
    std::uint64_t connections_total = 0;
    std::uint64_t rooms_created_total = 0;
    std::uint64_t messages_in_total = 0;
    std::uint64_t messages_out_total = 0;
    std::uint64_t bytes_in_total = 0;
    std::uint64_t bytes_out_total = 0;
    std::uint64_t dropped_slow_total = 0;
    std::uint64_t bad_messages_total = 0;
    std::uint64_t crash_reports_total = 0;
    /// Average and longest duration of one 50 ms clock step since the previous
    /// snapshot, in milliseconds; 0 when no step ran.
    double loop_ms_avg = 0;
    double loop_ms_max = 0;
    /// One per room, in ascending room id.
    std::vector<net::lobby::RoomStats> rooms;

    bool operator==(const Metrics&) const = default;

    static constexpr std::string_view expecting = "struct Metrics";
    template <class V>
    void reflect(V& v) {
        v("server", server);
        v("protocol", protocol);
        v("version", version);
        v("uptime_seconds", uptime_seconds);
        v("connections", connections);
        v("online", online);
        v("rooms_pending", rooms_pending);
        v("connections_total", connections_total);
        v("rooms_created_total", rooms_created_total);
        v("messages_in_total", messages_in_total);
        v("messages_out_total", messages_out_total);
        v("bytes_in_total", bytes_in_total);
        v("bytes_out_total", bytes_out_total);
        v("dropped_slow_total", dropped_slow_total);
        v("bad_messages_total", bad_messages_total);
        v("crash_reports_total", crash_reports_total);
        v("loop_ms_avg", loop_ms_avg);
        v("loop_ms_max", loop_ms_max);
        v("rooms", rooms);
    }
};

/// One point of the server's history.
struct GlobalSample {
    std::uint64_t t = 0;  // seconds since 1970-01-01 00:00 UTC
    std::uint64_t online = 0;
    std::uint64_t connections = 0;
    std::uint64_t rooms = 0;  // rooms in the snapshot
    // Growth of the totals since the previous sample (0 where a total went back).
    std::uint64_t bytes_in = 0;
    std::uint64_t bytes_out = 0;
    std::uint64_t messages_in = 0;
    std::uint64_t messages_out = 0;
    double loop_ms_avg = 0;
    double loop_ms_max = 0;

    bool operator==(const GlobalSample&) const = default;

    static constexpr std::string_view expecting = "struct GlobalSample";
    template <class V>
    void reflect(V& v) {
        v("t", t);
        v("online", online);
        v("connections", connections);
        v("rooms", rooms);
        v("bytes_in", bytes_in);
        v("bytes_out", bytes_out);
        v("messages_in", messages_in);
        v("messages_out", messages_out);
        v("loop_ms_avg", loop_ms_avg);
        v("loop_ms_max", loop_ms_max);
    }
};

/// One point of a room's history, taken from its `RoomStats`.
struct RoomSample {
    std::uint64_t t = 0;  // seconds since 1970-01-01 00:00 UTC
    std::int64_t hours = 0;  // game hours since 1 January 1936
    std::uint64_t members = 0;  // players and spectators
    std::uint32_t absent = 0;
    std::uint32_t divisions = 0;
    std::uint32_t battles = 0;
    std::uint32_t desyncs = 0;
    /// (tag, score) of the room's first countries, strongest first.
    std::vector<std::pair<std::string, std::uint32_t>> power;

    bool operator==(const RoomSample&) const = default;

    static constexpr std::string_view expecting = "struct RoomSample";
    template <class V>
    void reflect(V& v) {
        v("t", t);
        v("hours", hours);
        v("members", members);
        v("absent", absent);
        v("divisions", divisions);
        v("battles", battles);
        v("desyncs", desyncs);
        v("power", power);
    }
};

/// The time series of a server: a sample every 10 seconds, kept for 24 hours
/// for the server and 12 hours for each room that is still open.
struct History {
    /// 24 hours of samples.
    static constexpr std::size_t global_cap = 8640;
    /// 12 hours of samples.
    static constexpr std::size_t room_cap = 4320;
    /// Countries of a room sample's `power`.
    static constexpr std::size_t power_rows = 10;

    /// Oldest first.
    std::deque<GlobalSample> global;
    /// By room id, each oldest first; only the rooms of the latest snapshot.
    std::map<std::uint32_t, std::deque<RoomSample>> rooms;
    /// The snapshot given to the last `record`.
    std::optional<Metrics> previous;

    /// Appends the samples of a snapshot taken at `t` (seconds since 1970):
    /// one for the server and one per room, drops the series of rooms the
    /// snapshot no longer lists, trims every series to its cap and keeps a copy
    /// of the snapshot for the next deltas. Cannot fail.
    void record(const Metrics& metrics, std::uint64_t t);
};

/// A record shared between the server loop, which replaces or updates it, and
/// the administration tasks, which read it. Every access holds the lock only
/// for the copy or the update itself; new values are built outside the lock
/// and swapped in, so a holder never leaves the record half-changed.
template <class T>
class Shared {
public:
    Shared() = default;
    explicit Shared(T value) : value_(std::move(value)) {}

    /// A copy of the value.
    T copy() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    /// Replaces the value; the old one is released after the lock.
    void replace(T value) {
        {
            std::lock_guard lock(mutex_);
            std::swap(value_, value);
        }
    }
    /// Runs `f` on the value under the lock and returns its result.
    template <class F>
    decltype(auto) read(F&& f) const {
        std::lock_guard lock(mutex_);
        return std::forward<F>(f)(std::as_const(value_));
    }
    /// Runs `f` on the value under the lock, for changes in place.
    template <class F>
    decltype(auto) update(F&& f) {
        std::lock_guard lock(mutex_);
        return std::forward<F>(f)(value_);
    }

private:
    mutable std::mutex mutex_;
    T value_{};
};

using SharedMetrics = Shared<Metrics>;
using SharedHistory = Shared<History>;

}  // namespace corvane::serve

namespace corvane::admin {

/// The Prometheus exposition text (version 0.0.4) of a snapshot: sixteen
/// families of server figures, then the members and checksum mismatches of
/// every room.
std::string prometheus(const serve::Metrics& metrics);

}  // namespace corvane::admin
