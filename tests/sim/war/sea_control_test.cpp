// Fleet figures, ports, sea routes, battle flags, sea hops, sea control and
// blockade.

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <vector>

#include "sim/content/content.hpp"
#include "sim/war/navy.hpp"
#include "sim/war_fixture.hpp"
#include "sim/world/world.hpp"

namespace corvane {
namespace {

using testing::WarFixture;
using Path = std::optional<std::vector<ProvinceId>>;

// Fleet figures live on the fleet itself, but power needs the content's ship table, so each power
// check passes it in.
TEST(FleetFigures, ShipCountAndPower) {
    const auto content = content::Content::base();
    Fleet f;
    // Four ships of class 0 and one of class 1, so ship_count sums the classes to 5.
    f.ships = WarFixture::ships(4, 1);
    f.wear = {0, 0, 0, 0};
    EXPECT_EQ(f.ship_count(), 5u);
    EXPECT_TRUE(f.armed());
    // Firepower 4 x 3 + 8 = 20, hull 4 x 30 + 90 = 210.
    EXPECT_EQ(f.power(*content), 4200u);
    // Wear beyond the hull leaves hull 0, taken as 1.
    f.wear = {500, 500, 0, 0};
    // Wear of 1000 against a hull of 210 would go below zero; the hull is held at 0 and then taken
    // as 1, so power is 20 x 1.
    EXPECT_EQ(f.power(*content), 20u);
    f.wear = {10, 0, 0, 0};
    // Wear 10 leaves hull 210 - 10 = 200, so power is 20 x 200 = 4000.
    EXPECT_EQ(f.power(*content), 20u * 200u);
    // Ships without attack have no power.
    content::Content unarmed = *content;
    // The copy zeroes attack on every ship class, so firepower is 0 and power is 0 whatever the
    // hull.
    for (content::ShipDef& s : unarmed.ships) s.attack = 0;
    EXPECT_EQ(f.power(unarmed), 0u);
    // Classes beyond the content's table count nothing; a short wear list counts
    // only the classes it covers.
    f.ships = {4, 1, 0, 0, 7};
    f.wear = {0};
    // Firepower still counts classes 0 and 1 (4 x 3 + 8 = 20), but with a one-entry wear list the
    // hull counts only class 0 (4 x 30 = 120), giving 2400.
    EXPECT_EQ(f.power(*content), 20u * 120u);
    f.ships = WarFixture::ships(0);
    EXPECT_EQ(f.ship_count(), 0u);
    // A fleet of zero ships is not armed and has no power.
    EXPECT_FALSE(f.armed());
    EXPECT_EQ(f.power(*content), 0u);
    f.ships = {0xFFFFFFFFu, 2};
    // The sum 0xFFFFFFFF + 2 does not wrap to 1: the count stops at the largest 32-bit value.
    EXPECT_EQ(f.ship_count(), 0xFFFFFFFFu);
}

// A port is coastal land controlled by the country or an ally; the owner of the province does not
// decide it.
TEST(Ports, ControlAndAlliesDecide) {
    const WarFixture f;
    WorldState w = f.world();
    testing::ally(w, {WarFixture::A, WarFixture::B});
    w.provinces[f.a_hills.index()].controller = WarFixture::C;  // occupied by an enemy
    w.provinces[f.c_desert.index()].controller = WarFixture::A;  // occupied by A
    struct Case {
        const char* name;
        CountryId country;
        ProvinceId province;
        bool port;
    };
    const Case cases[] = {
        {"own coast", WarFixture::A, f.a_port, true},
        {"ally's coast", WarFixture::A, f.b_port, true},
        {"ally's island", WarFixture::A, f.isle, true},
        {"own coast occupied by an enemy", WarFixture::A, f.a_hills, false},
        {"the occupier's port", WarFixture::C, f.a_hills, true},
        {"enemy coast held by A", WarFixture::A, f.c_desert, true},
        {"neutral coast", WarFixture::A, f.n_cap, false},
        {"sea", WarFixture::A, f.west, false},
        {"inland", WarFixture::A, f.a_cap, false},
        {"province outside the map", WarFixture::A, ProvinceId{16}, false},
        {"country outside the world", CountryId{4}, f.a_port, false},
    };
    // SCOPED_TRACE puts the case name on any failure, so a failing row can be found in the table.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(navy::is_port(f.geo(), w, c.country, c.province), c.port);
    }
}

TEST(SeaPath, PortsZonesAndTargets) {
    const WarFixture f;
    WorldState w = f.world();
    // Every path here is asked for country A; the returned list leaves out the start and ends at
    // the target.
    const auto path = [&](ProvinceId from, ProvinceId to) { return navy::find_path(f.geo(), w, WarFixture::A, from, to); };
    EXPECT_EQ(path(f.a_port, f.west), (std::vector<ProvinceId>{f.west}));
    EXPECT_EQ(path(f.a_port, f.east), (std::vector<ProvinceId>{f.west, f.middle, f.east}));
    EXPECT_EQ(path(f.east, f.a_hills), (std::vector<ProvinceId>{f.middle, f.west, f.a_hills}));
    // A trip to the same zone gives no path rather than an empty one.
    EXPECT_EQ(path(f.west, f.west), std::nullopt);
    EXPECT_EQ(path(f.west, f.a_cap), std::nullopt);           // inland
    EXPECT_EQ(path(f.west, f.b_port), std::nullopt);          // another country's port
    EXPECT_EQ(path(f.west, ProvinceId{16}), std::nullopt);    // outside the map
    EXPECT_EQ(path(f.west, ProvinceId{0xFFFFFFFF}), std::nullopt);
    // A target outside the map only gives no path, but a start outside the map throws
    // std::out_of_range.
    EXPECT_THROW(path(ProvinceId{16}, f.west), std::out_of_range);
    // An enemy-held port is no target; an allied one is.
    testing::declare_war(w, WarFixture::A, WarFixture::B);
    // At war, B's port is an enemy port and gives no path.
    EXPECT_EQ(path(f.west, f.b_port), std::nullopt);
    w.wars.clear();
    testing::ally(w, {WarFixture::A, WarFixture::B});
    // As allies, B's port is a target, reached through middle.
    EXPECT_EQ(path(f.west, f.b_port), (std::vector<ProvinceId>{f.middle, f.b_port}));
    // Enemy fleets do not bar the way.
    testing::declare_war(w, WarFixture::A, WarFixture::C);
    testing::add_fleet(w, WarFixture::C, f.middle, WarFixture::ships(9));
    // An enemy fleet of nine ships in middle leaves the route through middle unchanged.
    EXPECT_EQ(path(f.a_port, f.east), (std::vector<ProvinceId>{f.west, f.middle, f.east}));
}

// Zone z1, port p and zone z2 on a line, and a long way round through z3: fleets
// may start or end at the port but never pass through it.
TEST(SeaPath, NeverThroughAPort) {
    const auto content = content::Content::base();
    testing::MapBuilder b;
    const ProvinceId z1 = b.province(Terrain::Ocean, {0, 0});
    // p is coastal plains, the only link between z1 and z2 until z3 is added.
    const ProvinceId p = b.province(Terrain::Plains, {10, 0}, 1, true);
    const ProvinceId z2 = b.province(Terrain::Ocean, {20, 0});
    const ProvinceId z3 = b.province(Terrain::Ocean, {10, 30});
    b.connect(z1, p);
    b.connect(p, z2);
    b.state({p}, 0);
    // A world of one country holding p, so p is that country's own port.
    WorldState w = testing::world_on(b.g, *content, {testing::plain_country(*content, 0, p)}, {CountryId{0}});
    const CountryId c{0};
    // The only way from z1 to z2 crosses p, and a port may not be passed through, so there is no
    // path.
    EXPECT_EQ(navy::find_path(b.g, w, c, z1, z2), std::nullopt);
    // A port may still be the end of a path.
    EXPECT_EQ(navy::find_path(b.g, w, c, z1, p), (std::vector<ProvinceId>{p}));
    // A port may still be the start of a path.
    EXPECT_EQ(navy::find_path(b.g, w, c, p, z2), (std::vector<ProvinceId>{z2}));
    b.connect(z1, z3);
    b.connect(z3, z2);
    // With z3 linked, the long way round is taken: two hops, ending at z2.
    EXPECT_EQ(navy::find_path(b.g, w, c, z1, z2), (std::vector<ProvinceId>{z3, z2}));
}

// in_battle gives one flag per fleet, in the order of w.fleets.
TEST(BattleFlags, ArmedEnemiesAtSea) {
    const WarFixture f;
    WorldState w = f.world();
    testing::declare_war(w, WarFixture::A, WarFixture::C);
    testing::add_fleet(w, WarFixture::A, f.middle, WarFixture::ships(1));  // 0: meets C's fleet 2
    testing::add_fleet(w, WarFixture::B, f.middle, WarFixture::ships(1));  // 1: B is at peace
    // Fleet 2 is C's, with one ship of class 2; it fights A's fleet 0 in the same zone.
    testing::add_fleet(w, WarFixture::C, f.middle, WarFixture::ships(0, 0, 1));
    testing::add_fleet(w, WarFixture::A, f.east, WarFixture::ships(1));    // 3: only an empty enemy
    // Fleet 4 has no ships, so it is no battle for A's fleet 3.
    testing::add_fleet(w, WarFixture::C, f.east, WarFixture::ships(0));
    testing::add_fleet(w, WarFixture::A, f.c_port, WarFixture::ships(1));  // 5, 6: in port
    testing::add_fleet(w, WarFixture::C, f.c_port, WarFixture::ships(1));
    // Fleets 5 and 6 are enemies in the same province, but it is a port and not sea, so neither is
    // in battle.
    EXPECT_EQ(navy::in_battle(f.geo(), w), (std::vector<bool>{true, false, true, false, false, false, false}));
    w.wars.clear();
    // Without any war, every fleet is out of battle.
    EXPECT_EQ(navy::in_battle(f.geo(), w), std::vector<bool>(7, false));
}

// sea_hops counts hops over sea zones from a start, up to a maximum; 0xFFFFFFFF marks provinces
// not reached.
TEST(SeaHops, SeaOnlyAndBoundedByMax) {
    const WarFixture f;
    const Geography& g = f.geo();
    const std::uint32_t none = 0xFFFFFFFFu;
    const std::vector<std::uint32_t> from_port = navy::sea_hops(g.provinces, g.provinces.size(), f.a_port, 2);
    for (std::size_t i = 0; i < g.provinces.size(); ++i) {
        const ProvinceId p{static_cast<std::uint32_t>(i)};
        std::uint32_t expected = none;
        if (p == f.a_port) expected = 0;
        if (p == f.west) expected = 1;
        if (p == f.middle) expected = 2;  // east would be 3: past max
        EXPECT_EQ(from_port[i], expected) << i;
    }
    // With a maximum of 0, only the start itself is reached.
    const std::vector<std::uint32_t> zero = navy::sea_hops(g.provinces, g.provinces.size(), f.middle, 0);
    EXPECT_EQ(zero[f.middle.index()], 0u);
    EXPECT_EQ(zero[f.west.index()], none);
    // From east, west is two hops away, through middle.
    EXPECT_EQ(navy::sea_hops(g.provinces, g.provinces.size(), f.east, 5)[f.west.index()], 2u);
    // With a count of 3 instead of the map's size, the call throws std::out_of_range.
    EXPECT_THROW(navy::sea_hops(g.provinces, 3, f.east, 5), std::out_of_range);
}

// An armed enemy fleet holds its zone for A unless an armed fleet of A or an ally is there too.
TEST(SeaControl, EnemyFleetsHoldZones) {
    const WarFixture f;
    WorldState w = f.world();
    testing::add_fleet(w, WarFixture::C, f.middle, WarFixture::ships(3));
    testing::add_fleet(w, WarFixture::C, f.c_port, WarFixture::ships(3));
    // At peace nothing is held.
    EXPECT_TRUE(navy::closed_seas(f.geo(), w, WarFixture::A).empty());
    EXPECT_FALSE(navy::enemy_controls(w, WarFixture::A, f.middle));
    testing::declare_war(w, WarFixture::C, WarFixture::A);
    // Both of C's fleets are armed, but only middle is listed, since c_port is not a sea zone.
    EXPECT_EQ(navy::closed_seas(f.geo(), w, WarFixture::A), (std::vector<ProvinceId>{f.middle}));
    EXPECT_TRUE(navy::enemy_controls(w, WarFixture::A, f.middle));
    // The port is no sea zone for closed_seas; enemy_controls does not ask.
    EXPECT_TRUE(navy::enemy_controls(w, WarFixture::A, f.c_port));
    // An empty fleet of A's ally does not lift the hold, an armed one does.
    testing::ally(w, {WarFixture::A, WarFixture::B});
    // An ally's fleet with no ships does not contest the zone.
    testing::add_fleet(w, WarFixture::B, f.middle, WarFixture::ships(0));
    EXPECT_EQ(navy::closed_seas(f.geo(), w, WarFixture::A), (std::vector<ProvinceId>{f.middle}));
    // One ship of class 3 makes the ally's fleet armed, which lifts the hold on middle.
    w.fleets.back().ships = WarFixture::ships(0, 0, 0, 1);
    EXPECT_TRUE(navy::closed_seas(f.geo(), w, WarFixture::A).empty());
    EXPECT_FALSE(navy::enemy_controls(w, WarFixture::A, f.middle));
    // An empty enemy fleet closes nothing.
    WorldState empty = f.world();
    testing::declare_war(empty, WarFixture::C, WarFixture::A);
    // C's fleet in west has no ships, so it holds nothing even at war.
    testing::add_fleet(empty, WarFixture::C, f.west, WarFixture::ships(0));
    EXPECT_TRUE(navy::closed_seas(f.geo(), empty, WarFixture::A).empty());
    EXPECT_FALSE(navy::enemy_controls(empty, WarFixture::A, f.west));
}

// enemy_coast asks whether a sea zone borders land controlled by an enemy of the country.
TEST(SeaControl, EnemyCoast) {
    const WarFixture f;
    WorldState w = f.world();
    // At peace, C's coast beside east is no enemy coast.
    EXPECT_FALSE(navy::enemy_coast(f.geo(), w, WarFixture::A, f.east));
    testing::declare_war(w, WarFixture::A, WarFixture::C);
    EXPECT_TRUE(navy::enemy_coast(f.geo(), w, WarFixture::A, f.east));
    // middle borders no coast that C controls yet.
    EXPECT_FALSE(navy::enemy_coast(f.geo(), w, WarFixture::A, f.middle));
    // Control counts, not ownership.
    w.provinces[f.n_cap.index()].controller = WarFixture::C;
    // Once C controls n_cap, middle borders enemy-controlled land, though the province's owner has
    // not changed.
    EXPECT_TRUE(navy::enemy_coast(f.geo(), w, WarFixture::A, f.middle));
}

// Ten coastal provinces of country 0 in a row; zone `near` borders three of them,
// zone `far` the other seven.
struct Coast {
    std::shared_ptr<const content::Content> content = content::Content::base();
    testing::MapBuilder map;
    ProvinceId near, far;
    Coast() {
        std::vector<ProvinceId> land;
        // Ten coastal plains provinces, 10 units apart.
        for (int i = 0; i < 10; ++i) land.push_back(map.province(Terrain::Plains, {10.0f * i, 0}, 1, true));
        near = map.province(Terrain::Ocean, {10, 10});
        far = map.province(Terrain::Ocean, {60, 10});
        // Provinces 0 to 2 border near, and 3 to 9 border far.
        for (int i = 0; i < 10; ++i) map.connect(land[i], i < 3 ? near : far);
        // All ten go into one state of country 0.
        map.state({land[0], land[1], land[2], land[3], land[4], land[5], land[6], land[7], land[8], land[9]}, 0);
    }
    WorldState world() const {
        const content::Content& c = *content;
        // Three countries; only country 0 is passed in the world's last list.
        WorldState w = testing::world_on(map.g, c,
                                         {testing::plain_country(c, 0, ProvinceId{0}),
                                          testing::plain_country(c, 1, ProvinceId{0}),
                                          testing::plain_country(c, 2, ProvinceId{0})},
                                         {CountryId{0}});
        // Country 1 is at war with country 0; country 2 takes no part unless a case allies it.
        testing::declare_war(w, CountryId{1}, CountryId{0});
        return w;
    }
};

// blockade gives the per-mille share of the country's controlled coast that borders a zone holding
// an enemy fleet on a blockade mission there.
TEST(Blockade, ShareOfTheCoastNextToBlockadingFleets) {
    const Coast c;
    const auto blockade = [&](const WorldState& w) { return navy::blockade(c.map.g, w, CountryId{0}); };
    const auto blockading = [&](WorldState& w, ProvinceId at, ProvinceId area) -> Fleet& {
        // Each blockading fleet belongs to country 1 and has two ships.
        Fleet& f = testing::add_fleet(w, CountryId{1}, at, WarFixture::ships(2));
        f.mission = Mission{MissionKind::Blockade, area};
        return f;
    };
    {
        WorldState w = c.world();
        blockading(w, c.near, c.near);
        // near borders 3 of the 10 coastal provinces: 3 x 1000 / 10 = 300.
        EXPECT_EQ(blockade(w), 300u);
        blockading(w, c.far, c.far);
        // With far blockaded too, all ten are covered: 1000.
        EXPECT_EQ(blockade(w), 1000u);
    }
    {
        // An allied armed fleet in the zone lifts it.
        WorldState w = c.world();
        blockading(w, c.near, c.near);
        testing::ally(w, {CountryId{0}, CountryId{2}});
        testing::add_fleet(w, CountryId{2}, c.near, WarFixture::ships(1));
        // Country 2's armed fleet in near, allied with country 0, leaves no blockade.
        EXPECT_EQ(blockade(w), 0u);
    }
    {
        // Patrolling, on its way, empty, or at peace: nothing.
        WorldState w = c.world();
        // A patrol mission in the same zone does not blockade.
        blockading(w, c.near, c.near).mission->kind = MissionKind::Patrol;
        Fleet& sailing = blockading(w, c.far, c.near);
        // This fleet's mission area is near, but it is still moving there from far, so it does not
        // count.
        sailing.movement = Movement{{c.near}, 0};
        // A blockading fleet with no ships does not count.
        blockading(w, c.near, c.near).ships = WarFixture::ships(0);
        EXPECT_EQ(blockade(w), 0u);
        WorldState peace = c.world();
        peace.wars.clear();
        blockading(peace, c.near, c.near);
        // A blockade mission without a war gives 0.
        EXPECT_EQ(blockade(peace), 0u);
    }
    {
        // Control counts: occupied coast is not the country's, and no coast gives 0.
        WorldState w = c.world();
        blockading(w, c.near, c.near);
        for (std::uint32_t i = 3; i < 8; ++i) w.provinces[i].controller = CountryId{1};
        // Provinces 3 to 7 now belong to country 1's control, leaving 0, 1, 2, 8 and 9; near
        // borders three of these five: 3 x 1000 / 5 = 600.
        EXPECT_EQ(blockade(w), 600u);  // 3 of the 5 left
        for (std::uint32_t i = 0; i < 10; ++i) w.provinces[i].controller = CountryId{1};
        // With no coast controlled, the share is 0 and not a division by zero.
        EXPECT_EQ(blockade(w), 0u);
    }
}

}  // namespace
}  // namespace corvane
