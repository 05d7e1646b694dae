/*
 * Checks how `History` turns successive `Metrics` snapshots into a day-long global series of
 * per-record growth and per-room series, how `Metrics` and the two sample types are written as
 * JSON, and how `admin::prometheus` renders the text exposition. `room_with` and `totals` build
 * inputs with known numbers. `families` fills the room count into the expected block of scalar
 * families. `room_headers` holds the two per-room families that always follow that block, rooms or
 * not.
 */
#include "server/metrics.hpp"

#include <gtest/gtest.h>

#include <string>

#include "server/admin_fixture.hpp"

namespace corvane {
namespace {

using serve::History;
using serve::Metrics;
using testing::country;
using testing::RoomStats;

// Only the id and `hours` (100 + id) vary between rooms. `countries` sets how many country entries
// the room lists.
RoomStats room_with(std::uint32_t id, std::size_t countries) {
    RoomStats room;
    room.id = id;
    room.hours = 100 + id;
    // Three members, one with an empty second field; the sample still counts all three (see the
    // expected `members = 3` below).
    room.members = {{"a", "T00"}, {"b", ""}, {"c", "T01"}};
    room.absent = 2;
    room.divisions = 40;
    room.battles = 3;
    room.desyncs = 1;
    for (std::size_t i = 0; i < countries; ++i) {
        // Strongest first, as the lobby lists them.
        const auto rank = static_cast<std::uint32_t>(countries - i);
        // The tag is "T" plus the last two digits of 100 + i, so i = 0 gives "T00" and i = 24
        // gives "T24". The fifth argument counts down from `countries` to 1.
        room.countries.push_back(country("T" + std::to_string(100 + i).substr(1), "", "#000000", "", rank, 0, 0, 0));
    }
    return room;
}

// Sets only the four cumulative counters; every other field keeps its default, including an empty
// room list.
Metrics totals(std::uint64_t bytes_in, std::uint64_t bytes_out, std::uint64_t messages_in, std::uint64_t messages_out) {
    Metrics m;
    m.bytes_in_total = bytes_in;
    m.bytes_out_total = bytes_out;
    m.messages_in_total = messages_in;
    m.messages_out_total = messages_out;
    return m;
}

TEST(History, DeltasStartAtZeroAndNeverGoBackwards) {
    History h;
    Metrics first = totals(1000, 2000, 30, 40);
    first.online = 3;
    first.connections = 4;
    first.loop_ms_avg = 1.25;
    first.loop_ms_max = 9.5;
    first.rooms = {room_with(1, 2), room_with(2, 2)};
    // The first record has no earlier totals, so all four byte and message figures are 0. The
    // gauges are copied through, and `rooms` is the length of the room list, 2.
    h.record(first, 1'700'000'000);
    ASSERT_EQ(h.global.size(), 1u);
    EXPECT_EQ(h.global[0], (serve::GlobalSample{.t = 1'700'000'000,
                                                .online = 3,
                                                .connections = 4,
                                                .rooms = 2,
                                                .bytes_in = 0,
                                                .bytes_out = 0,
                                                .messages_in = 0,
                                                .messages_out = 0,
                                                .loop_ms_avg = 1.25,
                                                .loop_ms_max = 9.5}));
    // `previous` keeps the whole snapshot last recorded, as the base for the next deltas.
    EXPECT_EQ(h.previous, first);

    // Growth since the last record; a total below the previous one gives 0.
    h.record(totals(1500, 1999, 30, 45), 1'700'000'010);
    // Against the first record: bytes_in 1500 - 1000 = 500; bytes_out 1999 < 2000 gives 0 rather
    // than wrapping; messages_out 45 - 40 = 5. `rooms` is 0 because `totals` lists no rooms.
    const serve::GlobalSample& second = h.global[1];
    EXPECT_EQ(second.bytes_in, 500u);
    EXPECT_EQ(second.bytes_out, 0u);
    EXPECT_EQ(second.messages_in, 0u);
    EXPECT_EQ(second.messages_out, 5u);
    EXPECT_EQ(second.rooms, 0u);
    // The next delta is taken against the record that went back.
    h.record(totals(1500, 2100, 31, 45), 1'700'000'020);
    // 2100 - 1999 = 101 shows the base is the second record's 1999, not the first record's 2000.
    // messages_in grows by 31 - 30 = 1.
    EXPECT_EQ(h.global[2].bytes_out, 101u);
    EXPECT_EQ(h.global[2].messages_in, 1u);
}

TEST(History, GlobalKeepsADayAndSlides) {
    History h;
    // 8641 records one second apart against a cap of 8640. Only the oldest (t = 1000) is evicted,
    // leaving t = 1001 through 1000 + 8640 = 9640.
    for (std::uint64_t i = 0; i < 8641; ++i) h.record(Metrics{}, 1000 + i);
    ASSERT_EQ(h.global.size(), 8640u);
    EXPECT_EQ(h.global.front().t, 1001u);
    EXPECT_EQ(h.global.back().t, 9640u);
}

TEST(History, RoomSeriesKeepTwelveHoursAndEndWithTheirRoom) {
    History h;
    Metrics both;
    // Rooms 4 and 9, each listing one country.
    both.rooms = {room_with(4, 1), room_with(9, 1)};
    Metrics only_nine;
    only_nine.rooms = {room_with(9, 1)};

    h.record(both, 10);
    h.record(both, 20);
    ASSERT_EQ(h.rooms.size(), 2u);
    EXPECT_EQ(h.rooms.at(4).size(), 2u);

    // Room 4 missing from one record loses its series; listed again, it starts anew.
    h.record(only_nine, 30);
    EXPECT_FALSE(h.rooms.contains(4));
    EXPECT_EQ(h.rooms.at(9).size(), 3u);
    // Room 4 is listed again after being absent once, so its series holds only the sample taken at
    // t = 40.
    h.record(both, 40);
    ASSERT_EQ(h.rooms.at(4).size(), 1u);
    EXPECT_EQ(h.rooms.at(4).front().t, 40u);

    // Room 9 already holds t = 10, 20, 30 and 40. This fills it, ten seconds apart, until it
    // reaches `room_cap`.
    for (std::uint64_t t = 50; h.rooms.at(9).size() < History::room_cap; t += 10) h.record(only_nine, t);
    const std::uint64_t oldest = h.rooms.at(9).front().t;
    // One record past the cap evicts the oldest sample: the size stays at the cap, the front moves
    // later, and the new sample is last.
    h.record(only_nine, 1'000'000);
    EXPECT_EQ(h.rooms.at(9).size(), History::room_cap);
    EXPECT_GT(h.rooms.at(9).front().t, oldest);
    EXPECT_EQ(h.rooms.at(9).back().t, 1'000'000u);
}

// `power` pairs each tag with its score, in list order, for at most the first ten countries.
// Counts of 0, 3, 10 and 25 give 0, 3, 10 and 10 pairs.
TEST(History, RoomSampleTakesTheFirstTenCountries) {
    struct Case {
        std::size_t countries;
        std::size_t pairs;
    };
    for (const Case c : {Case{0, 0}, Case{3, 3}, Case{10, 10}, Case{25, 10}}) {
        History h;
        Metrics m;
        m.rooms = {room_with(5, c.countries)};
        h.record(m, 77);
        const serve::RoomSample& s = h.rooms.at(5).back();
        ASSERT_EQ(s.power.size(), c.pairs) << c.countries << " countries";
        for (std::size_t i = 0; i < c.pairs; ++i) {
            EXPECT_EQ(s.power[i].first, m.rooms[0].countries[i].tag);
            EXPECT_EQ(s.power[i].second, m.rooms[0].countries[i].score);
        }
        // The other fields are copied from the room: hours 105 = 100 + id 5, and members 3 is the
        // whole member list. `power` is compared with itself because the loop above already
        // checked it.
        EXPECT_EQ(s, (serve::RoomSample{.t = 77,
                                        .hours = 105,
                                        .members = 3,
                                        .absent = 2,
                                        .divisions = 40,
                                        .battles = 3,
                                        .desyncs = 1,
                                        .power = s.power}));
    }
}

// The prefix fixes the key order to the field order of `Metrics` and of its rooms. Reading the
// text back must give an equal value, and writing that value again must give identical text.
TEST(Metrics, JsonKeepsDeclarationOrderAndReadsBack) {
    const Metrics m = testing::server_metrics({testing::war_room(7, "Kuzey")});
    const std::string text = json::to_string(m);
    EXPECT_TRUE(text.starts_with(
        R"({"server":"Deneme sunucusu","protocol":11,"version":"0.1.0-alpha.11","uptime_seconds":3725,)"
        R"("connections":5,"online":4,"rooms_pending":1,"connections_total":1234567,"rooms_created_total":42,)"
        R"("messages_in_total":9000,"messages_out_total":18000,"bytes_in_total":2500000,"bytes_out_total":7340032,)"
        R"("dropped_slow_total":2,"bad_messages_total":3,"crash_reports_total":1,"loop_ms_avg":1.5,)"
        R"("loop_ms_max":7.25,"rooms":[{"id":7,"name":"Kuzey",)"))
        << text;
    const auto back = json::from_string<Metrics>(text);
    ASSERT_TRUE(back.ok()) << back.error().message;
    EXPECT_EQ(back.value(), m);
    EXPECT_EQ(json::to_string(back.value()), text);
}

// `write_sorted` orders keys alphabetically rather than by field order. The positional
// initialisers follow the order of the designated ones above: t, online, connections, rooms, the
// four byte and message counts, then the two loop figures.
TEST(Metrics, SortedSampleKeys) {
    std::string text;
    {
        json::Writer w(text);
        json::write_sorted(w, serve::GlobalSample{1, 2, 3, 4, 5, 6, 7, 8, 0.5, 1.0});
    }
    EXPECT_EQ(text,
              R"({"bytes_in":5,"bytes_out":6,"connections":3,"loop_ms_avg":0.5,"loop_ms_max":1.0,)"
              R"("messages_in":7,"messages_out":8,"online":2,"rooms":4,"t":1})");
    text.clear();
    {
        json::Writer w(text);
        // `hours` is signed, so -3 is written as is. `power` keeps its given order (TUR 99 before
        // GRE 7) even though the keys are sorted.
        json::write_sorted(w, serve::RoomSample{9, -3, 2, 1, 40, 3, 0, {{"TUR", 99}, {"GRE", 7}}});
    }
    EXPECT_EQ(text,
              R"({"absent":1,"battles":3,"desyncs":0,"divisions":40,"hours":-3,"members":2,)"
              R"("power":[["TUR",99],["GRE",7]],"t":9})");
}

// The expected families for `testing::server_metrics`, in a fixed order. The loop figures are
// converted from milliseconds to seconds (1.5 ms gives 0.0015). "{rooms}" is filled in by
// `families`.
constexpr std::string_view scalar_families =
    "# HELP corvane_uptime_seconds Seconds since the server started.\n"
    "# TYPE corvane_uptime_seconds gauge\n"
    "corvane_uptime_seconds 3725\n"
    "# HELP corvane_connections Open connections.\n"
    "# TYPE corvane_connections gauge\n"
    "corvane_connections 5\n"
    "# HELP corvane_players_online Connections that said hello.\n"
    "# TYPE corvane_players_online gauge\n"
    "corvane_players_online 4\n"
    "# HELP corvane_rooms Open rooms.\n"
    "# TYPE corvane_rooms gauge\n"
    "corvane_rooms {rooms}\n"
    "# HELP corvane_rooms_pending Rooms whose world is being generated.\n"
    "# TYPE corvane_rooms_pending gauge\n"
    "corvane_rooms_pending 1\n"
    "# HELP corvane_connections_total Connections accepted.\n"
    "# TYPE corvane_connections_total counter\n"
    "corvane_connections_total 1234567\n"
    "# HELP corvane_rooms_created_total Rooms opened.\n"
    "# TYPE corvane_rooms_created_total counter\n"
    "corvane_rooms_created_total 42\n"
    "# HELP corvane_messages_in_total Messages received.\n"
    "# TYPE corvane_messages_in_total counter\n"
    "corvane_messages_in_total 9000\n"
    "# HELP corvane_messages_out_total Messages sent.\n"
    "# TYPE corvane_messages_out_total counter\n"
    "corvane_messages_out_total 18000\n"
    "# HELP corvane_bytes_in_total Bytes received.\n"
    "# TYPE corvane_bytes_in_total counter\n"
    "corvane_bytes_in_total 2500000\n"
    "# HELP corvane_bytes_out_total Bytes sent.\n"
    "# TYPE corvane_bytes_out_total counter\n"
    "corvane_bytes_out_total 7340032\n"
    "# HELP corvane_dropped_slow_total Connections dropped for falling behind.\n"
    "# TYPE corvane_dropped_slow_total counter\n"
    "corvane_dropped_slow_total 2\n"
    "# HELP corvane_bad_messages_total Undecodable messages.\n"
    "# TYPE corvane_bad_messages_total counter\n"
    "corvane_bad_messages_total 3\n"
    "# HELP corvane_crash_reports_total Crash reports players sent.\n"
    "# TYPE corvane_crash_reports_total counter\n"
    "corvane_crash_reports_total 1\n"
    "# HELP corvane_loop_seconds_avg Game loop time per clock step, average over the last second.\n"
    "# TYPE corvane_loop_seconds_avg gauge\n"
    "corvane_loop_seconds_avg 0.0015\n"
    "# HELP corvane_loop_seconds_max Game loop time per clock step, maximum over the last second.\n"
    "# TYPE corvane_loop_seconds_max gauge\n"
    "corvane_loop_seconds_max 0.00725\n";

// Both per-room families print their HELP and TYPE lines even when there is no room to report.
constexpr std::string_view room_headers[] = {
    "# HELP corvane_room_members People in a room.\n# TYPE corvane_room_members gauge\n",
    "# HELP corvane_room_desyncs_total Snapshots sent to out-of-step clients.\n"
    "# TYPE corvane_room_desyncs_total counter\n",
};

std::string families(std::string_view rooms) {
    std::string text(scalar_families);
    // Replaces the 7-character placeholder "{rooms}" with the room count text.
    text.replace(text.find("{rooms}"), 7, rooms);
    return text;
}

TEST(Prometheus, NoRooms) {
    const Metrics m = testing::server_metrics({});
    // With no rooms, the rooms gauge is 0 and the per-room families are headers with no samples.
    EXPECT_EQ(admin::prometheus(m), families("0") + std::string(room_headers[0]) + std::string(room_headers[1]));
}

TEST(Prometheus, TwoRooms) {
    RoomStats other = testing::war_room(12, "Güney");
    other.members = {};
    other.desyncs = 4;
    const Metrics m = testing::server_metrics({testing::war_room(7, "Kuzey"), other});
    // Samples are grouped by family, and within a family they follow the order of `m.rooms`: room
    // 7 comes before room 12, even though "12" sorts before "7" as text. The emptied member list
    // gives 0.
    EXPECT_EQ(admin::prometheus(m), families("2") + std::string(room_headers[0]) +
                                        "corvane_room_members{room=\"7\"} 2\n"
                                        "corvane_room_members{room=\"12\"} 0\n" +
                                        std::string(room_headers[1]) +
                                        "corvane_room_desyncs_total{room=\"7\"} 0\n"
                                        "corvane_room_desyncs_total{room=\"12\"} 4\n");
}

TEST(Prometheus, LoopFiguresInSecondsWithoutExponent) {
    struct Case {
        double ms;
        std::string_view seconds;
    };
    // Each value in milliseconds is divided by 1000 and printed in plain decimal, with no exponent
    // and no trailing zeros. 0.001 ms must appear as 0.000001, where default stream formatting
    // would give 1e-06; 2e6 ms gives 2000; 0 gives 0.
    for (const Case c : {Case{1.5, "0.0015"}, Case{0, "0"}, Case{50, "0.05"}, Case{0.001, "0.000001"},
                         Case{1234.5678, "1.2345678"}, Case{2e6, "2000"}, Case{0.1, "0.0001"}}) {
        Metrics m;
        m.loop_ms_avg = c.ms;
        m.loop_ms_max = c.ms;
        const std::string text = admin::prometheus(m);
        // Newlines on both sides of the searched text force a whole-line match, so a longer value
        // such as 0.00150 would fail.
        EXPECT_NE(text.find("\ncorvane_loop_seconds_avg " + std::string(c.seconds) + "\n"), std::string::npos)
            << c.ms << " ms";
        EXPECT_NE(text.find("\ncorvane_loop_seconds_max " + std::string(c.seconds) + "\n"), std::string::npos)
            << c.ms << " ms";
    }
}

}  // namespace
}  // namespace corvane
