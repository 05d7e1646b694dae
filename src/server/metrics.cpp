/*
 * Takes a server snapshot and does two jobs with it. `History::record` appends one server sample
 * and one sample per listed room to bounded deques, and works out each interval's growth from the
 * copy of the previous snapshot it keeps. `prometheus` writes the same snapshot as exposition text
 * appended into one string. There, `header` writes a family's HELP and TYPE lines, `family` adds
 * its single unlabelled sample, and `integer` and `append_seconds` format the value.
 */
#include "server/metrics.hpp"

#include <algorithm>
#include <array>
#include <charconv>

namespace corvane::serve {

void History::record(const Metrics& metrics, std::uint64_t t) {
    // A total that went back (it never should) gives 0, never a wrapped value.
    const auto delta = [&](std::uint64_t Metrics::*total) -> std::uint64_t {
        // The first record has no earlier snapshot, so every growth field of the first sample is
        // 0.
        if (!previous) return 0;
        // A pointer to member lets one lambda serve the four totals; bytes_in_total going from
        // 1000 to 1500 between two records gives bytes_in 500.
        const std::uint64_t now = metrics.*total;
        const std::uint64_t before = (*previous).*total;
        return now >= before ? now - before : 0;
    };
    // Pushing and then trimming from the front keeps at most global_cap (8640) samples; the 8641st
    // push drops the oldest one.
    global.push_back(GlobalSample{
        .t = t,
        .online = metrics.online,
        .connections = metrics.connections,
        .rooms = metrics.rooms.size(),
        .bytes_in = delta(&Metrics::bytes_in_total),
        .bytes_out = delta(&Metrics::bytes_out_total),
        .messages_in = delta(&Metrics::messages_in_total),
        .messages_out = delta(&Metrics::messages_out_total),
        .loop_ms_avg = metrics.loop_ms_avg,
        .loop_ms_max = metrics.loop_ms_max,
    });
    while (global.size() > global_cap) global.pop_front();

    // Series of rooms the snapshot no longer lists end here; a room listed
    // again later starts a new one.
    std::vector<std::uint32_t> listed;
    listed.reserve(metrics.rooms.size());
    for (const net::lobby::RoomStats& room : metrics.rooms) listed.push_back(room.id);
    // Sorting is what makes binary_search valid. The erase runs before the sampling loop, so the
    // map ends holding exactly the rooms of this snapshot.
    std::sort(listed.begin(), listed.end());
    std::erase_if(rooms, [&](const auto& entry) { return !std::binary_search(listed.begin(), listed.end(), entry.first); });

    for (const net::lobby::RoomStats& room : metrics.rooms) {
        RoomSample sample{
            .t = t,
            .hours = room.hours,
            .members = room.members.size(),
            .absent = room.absent,
            .divisions = room.divisions,
            .battles = room.battles,
            .desyncs = room.desyncs,
            .power = {},
        };
        // Only the first power_rows (10) countries are kept: a room listing 3 countries gives 3
        // rows, one listing 25 gives 10.
        const std::size_t rows = std::min(room.countries.size(), power_rows);
        sample.power.reserve(rows);
        for (std::size_t i = 0; i < rows; ++i) sample.power.emplace_back(room.countries[i].tag, room.countries[i].score);
        // operator[] creates an empty series for a room not yet in the map, which is how a newly
        // listed room starts its series.
        std::deque<RoomSample>& series = rooms[room.id];
        series.push_back(std::move(sample));
        while (series.size() > room_cap) series.pop_front();
    }

    // Assignment into the kept copy reuses its storage.
    if (previous) *previous = metrics;
    else previous.emplace(metrics);
}

}  // namespace corvane::serve

namespace corvane::admin {
namespace {

void append_uint(std::string& out, std::uint64_t value) {
    std::array<char, 20> digits;
    // Twenty characters hold the largest 64-bit value (18446744073709551615), so the buffer always
    // suffices and ptr marks the end of the digits.
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    out.append(digits.data(), end);
}

// Milliseconds as seconds: the shortest decimal that reads back to the same
// double, in fixed notation (1.5 ms gives "0.0015", 0 gives "0").
void append_seconds(std::string& out, double milliseconds) {
    // Room for the longest fixed form of a double (about 330 characters).
    std::array<char, 400> text;
    const auto result =
        std::to_chars(text.data(), text.data() + text.size(), milliseconds / 1000.0, std::chars_format::fixed);
    out.append(text.data(), result.ptr);
}

// A metric family as written out: the name without its "corvane_" prefix, the Prometheus type and
// the help text. The views refer to the string literals passed at each call.
struct Family {
    std::string_view name;
    std::string_view type;
    std::string_view help;
};

// Writes "# HELP corvane_<name> <help>" and "# TYPE corvane_<name> <type>", each on its own line.
void header(std::string& out, const Family& family) {
    out += "# HELP corvane_";
    out += family.name;
    out += ' ';
    out += family.help;
    out += "\n# TYPE corvane_";
    out += family.name;
    out += ' ';
    out += family.type;
    out += '\n';
}

// The value is written by the callable, so integer and seconds families share one layout: the
// header, then "corvane_<name> <value>" and a newline.
template <class Append>
void family(std::string& out, const Family& f, Append&& value) {
    header(out, f);
    out += "corvane_";
    out += f.name;
    out += ' ';
    value(out);
    out += '\n';
}

void integer(std::string& out, const Family& f, std::uint64_t value) {
    family(out, f, [value](std::string& o) { append_uint(o, value); });
}

}  // namespace

std::string prometheus(const serve::Metrics& m) {
    std::string out;
    // The reservation is a fixed allowance for the server families plus one per room; it only
    // spares regrowth, and the text may grow past it.
    out.reserve(2048 + 96 * m.rooms.size());
    integer(out, {"uptime_seconds", "gauge", "Seconds since the server started."}, m.uptime_seconds);
    integer(out, {"connections", "gauge", "Open connections."}, m.connections);
    integer(out, {"players_online", "gauge", "Connections that said hello."}, m.online);
    integer(out, {"rooms", "gauge", "Open rooms."}, m.rooms.size());
    integer(out, {"rooms_pending", "gauge", "Rooms whose world is being generated."}, m.rooms_pending);
    integer(out, {"connections_total", "counter", "Connections accepted."}, m.connections_total);
    integer(out, {"rooms_created_total", "counter", "Rooms opened."}, m.rooms_created_total);
    integer(out, {"messages_in_total", "counter", "Messages received."}, m.messages_in_total);
    integer(out, {"messages_out_total", "counter", "Messages sent."}, m.messages_out_total);
    integer(out, {"bytes_in_total", "counter", "Bytes received."}, m.bytes_in_total);
    integer(out, {"bytes_out_total", "counter", "Bytes sent."}, m.bytes_out_total);
    integer(out, {"dropped_slow_total", "counter", "Connections dropped for falling behind."}, m.dropped_slow_total);
    integer(out, {"bad_messages_total", "counter", "Undecodable messages."}, m.bad_messages_total);
    integer(out, {"crash_reports_total", "counter", "Crash reports players sent."}, m.crash_reports_total);
    family(out, {"loop_seconds_avg", "gauge", "Game loop time per clock step, average over the last second."},
           [&m](std::string& o) { append_seconds(o, m.loop_ms_avg); });
    family(out, {"loop_seconds_max", "gauge", "Game loop time per clock step, maximum over the last second."},
           [&m](std::string& o) { append_seconds(o, m.loop_ms_max); });

    // The room families: header lines always, then one series per room.
    const auto rooms = [&](const Family& f, auto value) {
        header(out, f);
        for (const net::lobby::RoomStats& room : m.rooms) {
            out += "corvane_";
            out += f.name;
            out += "{room=\"";
            append_uint(out, room.id);
            out += "\"} ";
            append_uint(out, value(room));
            out += '\n';
        }
    };
    // The member count is the size of the room's members list, so players and spectators alike are
    // counted.
    rooms({"room_members", "gauge", "People in a room."},
          [](const net::lobby::RoomStats& room) -> std::uint64_t { return room.members.size(); });
    rooms({"room_desyncs_total", "counter", "Snapshots sent to out-of-step clients."},
          [](const net::lobby::RoomStats& room) -> std::uint64_t { return room.desyncs; });
    return out;
}

}  // namespace corvane::admin
