// The statistics of a lobby's rooms: what the lobby hands over of each room
// (members with a registered connection, the room's clock, its world) and that
// taking them changes nothing.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "net/lobby/lobby_fixture.hpp"
#include "net/lobby/server.hpp"
#include "net/lobby/stats.hpp"

namespace corvane::net::lobby {
namespace {

using testing::Lobby;
using testing::lines;
using testing::operation_world;

using Pairs = std::vector<std::pair<std::string, std::string>>;

constexpr CountryId first{3};
constexpr CountryId second{5};
constexpr CountryId third{6};

/// Two rooms on one small world. Room `a` has five members: Ann (the owner)
/// and Bob play the first country, a member whose connection lost its name
/// plays the second, Di watches, and Ed plays the third though his connection
/// is no longer registered; its world holds one war. Room `b` has the victory
/// rules of an "Operation" game; Fay played in it and dropped 12.5 s ago.
struct TwoRooms {
    Lobby l;
    std::uint32_t a = 0;
    std::uint32_t b = 0;

    TwoRooms() {
        l.greet(1, "Ann");
        l.greet(2, "Bob");
        l.greet(3, "Cy");
        l.greet(4, "Di");
        l.greet(5, "Ed");
        l.greet(6, "Fay");
        a = l.open_room(1, "Front");
        const std::uint32_t bob = l.join(2, a);
        const std::uint32_t cy = l.join(3, a);
        (void)l.join(4, a);
        const std::uint32_t ed = l.join(5, a);
        Room& ra = l.room(a);
        EXPECT_TRUE(ra.host.set_country(l.server.conns.at(1).room->second, first).ok());
        EXPECT_TRUE(ra.host.set_country(bob, first).ok());
        EXPECT_TRUE(ra.host.set_country(cy, second).ok());
        EXPECT_TRUE(ra.host.set_country(ed, third).ok());
        l.server.conns.at(3).name.reset();
        l.server.conns.erase(5);
        ra.host.sim.state.wars.push_back(War{first, second, ra.host.sim.state.date});

        b = l.open_room(6, "Quiet");
        Room& rb = l.room(b);
        rb.host.sim = operation_world();
        EXPECT_TRUE(rb.host.set_country(l.server.conns.at(6).room->second, first).ok());
        (void)l.server.leave_room_as(6, false);
        (void)l.server.tick(12.5);

        // Set after the tick so that the room's world stands still.
        ra.host.speed = 3;
        ra.host.paused = false;
        ra.host.desyncs = 2;
    }

    std::string tag(CountryId c) const { return l.server.rooms.at(a).host.sim.state.countries[c.index()].tag; }
};

const CountryStat* country(const RoomStats& s, std::string_view tag) {
    for (const CountryStat& c : s.countries) {
        if (c.tag == tag) return &c;
    }
    return nullptr;
}

TEST(ServerRoomStats, EveryRoomInAscendingIdWithItsRegisteredMembers) {
    TwoRooms t;
    const std::vector<RoomStats> stats = t.l.server.room_stats();
    ASSERT_EQ(stats.size(), 2u);
    const RoomStats& a = stats[0];
    const RoomStats& b = stats[1];
    ASSERT_LT(t.a, t.b);
    EXPECT_EQ(a.id, t.a);
    EXPECT_EQ(b.id, t.b);

    // Ed's connection is gone: he is left out of the members and of his
    // country's players; a connection without a name shows "".
    EXPECT_EQ(a.members, (Pairs{{"Ann", t.tag(first)}, {"Bob", t.tag(first)}, {"", t.tag(second)}, {"Di", ""}}));
    ASSERT_NE(country(a, t.tag(first)), nullptr);
    EXPECT_EQ(country(a, t.tag(first))->player, "Ann, Bob");
    ASSERT_NE(country(a, t.tag(second)), nullptr);
    EXPECT_EQ(country(a, t.tag(second))->player, "");
    ASSERT_NE(country(a, t.tag(third)), nullptr);
    EXPECT_EQ(country(a, t.tag(third))->player, "");
    EXPECT_EQ(country(a, t.tag(first))->at_war, 1u);

    EXPECT_EQ(a.name, "Front");
    EXPECT_EQ(a.owner, "Ann");
    EXPECT_FALSE(a.paused);
    EXPECT_EQ(a.speed, 3);
    EXPECT_EQ(a.desyncs, 2u);
    EXPECT_EQ(a.absent, 0u);
    EXPECT_EQ(a.empty_for, std::nullopt);
    EXPECT_EQ(json::to_string(a.wars),
              "[[\"" + t.tag(first) + "\",\"" + t.tag(second) + "\"," + std::to_string(std::get<2>(a.wars[0])) + "]]");
    EXPECT_TRUE(a.victory.empty());

    EXPECT_EQ(b.name, "Quiet");
    EXPECT_TRUE(b.members.empty());
    EXPECT_EQ(b.absent, 1u);
    EXPECT_EQ(b.empty_for, 12.5);
    EXPECT_TRUE(b.paused);
    EXPECT_FALSE(b.victory.empty());

    // Everything else is the room's world as `room_stats_of` describes it.
    for (const RoomStats& s : stats) {
        const Room& room = t.l.server.rooms.at(s.id);
        RoomStats expected = room_stats_of(RoomFacts{.id = s.id,
                                                     .name = room.name,
                                                     .owner_name = room.owner_name,
                                                     .settings = room.settings,
                                                     .started = room.started,
                                                     .paused = room.host.paused,
                                                     .speed = room.host.speed,
                                                     .desyncs = room.host.desyncs,
                                                     .now = t.l.server.now,
                                                     .empty_since = room.empty_since,
                                                     .absent = room.absent.size(),
                                                     .members = {}},
                                           room.host.sim.geo, room.host.sim.state);
        // Members and players were checked above; the order of the countries
        // does not depend on them.
        expected.members = s.members;
        for (std::size_t i = 0; i < expected.countries.size() && i < s.countries.size(); ++i) {
            expected.countries[i].player = s.countries[i].player;
        }
        EXPECT_EQ(json::to_string(s), json::to_string(expected));
    }
}

TEST(ServerRoomStats, ChangesNothing) {
    TwoRooms t;
    const Server& server = t.l.server;
    const std::vector<RoomInfo> rooms = server.room_list();
    const std::map<std::uint64_t, Conn> conns = server.conns;
    std::map<std::uint32_t, std::map<std::uint32_t, std::uint64_t>> members;
    std::map<std::uint32_t, std::vector<std::string>> member_lists;
    for (const auto& [id, room] : server.rooms) {
        members[id] = room.members;
        member_lists[id] = lines(server.members_update(id));
    }

    (void)server.room_stats();

    EXPECT_EQ(server.room_list(), rooms);
    EXPECT_EQ(server.conns, conns);
    for (const auto& [id, room] : server.rooms) {
        EXPECT_EQ(room.members, members.at(id));
        EXPECT_EQ(lines(server.members_update(id)), member_lists.at(id));
    }
}

TEST(ServerRoomStats, AnEmptyLobbyHasNone) {
    Lobby l;
    EXPECT_TRUE(l.server.room_stats().empty());
}

}  // namespace
}  // namespace corvane::net::lobby
