// Land routes: step costs, where divisions may go, route finding, arrival times.

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <vector>

#include "sim/content/content.hpp"
#include "sim/war/military.hpp"
#include "sim/war_fixture.hpp"
#include "sim/world/world.hpp"

namespace corvane {
namespace {

using testing::WarFixture;
using Path = std::optional<std::vector<ProvinceId>>;

TEST(StepCost, TerrainInfrastructureAndTheSea) {
    // Centres (0, 0) and (3, 4): distance 5000 milli-pixels.
    struct Case {
        const char* name;
        Terrain from;
        Terrain to;
        bool state;
        std::uint8_t infrastructure;
        std::uint64_t cost;
    };
    using T = Terrain;
    const Case cases[] = {
        {"plains at infrastructure 5", T::Plains, T::Plains, true, 5, 4000},
        {"mountains at infrastructure 0", T::Plains, T::Mountains, true, 0, 22750},
        {"land without a state", T::Plains, T::Plains, false, 0, 6000},
        {"land to sea", T::Plains, T::Ocean, false, 0, 64000},
        {"sea to land", T::Ocean, T::Mountains, true, 0, 60000},
        {"sea to sea", T::Ocean, T::Ocean, false, 0, 4000},
        {"infrastructure 13", T::Plains, T::Plains, true, 13, 0},
        {"infrastructure 20 does not wrap", T::Plains, T::Plains, true, 20, 0},
    };
    const auto content = content::Content::base();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::MapBuilder b;
        const ProvinceId from = b.province(c.from, {0, 0});
        const ProvinceId to = b.province(c.to, {3, 4});
        b.connect(from, to);
        if (c.state) b.state({to}, 0);
        WorldState w = testing::world_on(b.g, *content, {}, {});
        if (c.state) w.states[0].infrastructure = c.infrastructure;
        EXPECT_EQ(military::step_cost(b.g, *content, w, from, to), c.cost);
    }
}

TEST(StepCost, ExtremeTerrainSaturates) {
    content::Content content = *content::Content::base();
    content.terrain[static_cast<std::size_t>(Terrain::Mountains)].movement = 0xFFFFFFFFu;
    testing::MapBuilder b;
    const ProvinceId from = b.province(Terrain::Plains, {0, 0});
    const ProvinceId to = b.province(Terrain::Mountains, {5000000, 0});
    b.connect(from, to);
    const WorldState w = testing::world_on(b.g, content, {}, {});
    // 5e9 milli-pixels times 2^32 - 1 does not fit 64 bits, nor does a tenth of the
    // largest u64 times 12: both products stop at the largest u64.
    EXPECT_EQ(military::step_cost(b.g, content, w, from, to), UINT64_MAX / 10);
}

TEST(EntryRules, EnterAndPass) {
    // A is allied with B and at war with C; N is neutral; isle has no controller.
    const WarFixture f;
    WorldState peace = f.world();
    testing::ally(peace, {WarFixture::A, WarFixture::B});
    testing::declare_war(peace, WarFixture::A, WarFixture::C);
    peace.provinces[f.isle.index()].controller = std::nullopt;
    WorldState held = peace;
    testing::add_fleet(held, WarFixture::C, f.middle, WarFixture::ships(2));

    struct Enter {
        const char* name;
        ProvinceId province;
        bool ok;
    };
    const Enter enter[] = {
        {"sea", f.west, false},       {"no controller", f.isle, false}, {"own", f.a_cap, true},
        {"ally", f.b_cap, true},      {"enemy", f.c_cap, true},         {"neutral", f.n_cap, false},
    };
    for (const Enter& e : enter) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(military::can_enter(f.geo(), peace, WarFixture::A, e.province), e.ok);
        // Onto land, passing is entering.
        if (!f.geo().provinces[e.province.index()].sea) {
            EXPECT_EQ(military::can_pass(f.geo(), peace, WarFixture::A, f.a_cap, e.province), e.ok);
        }
    }

    struct Pass {
        const char* name;
        bool closed;  // C's fleet holds the middle sea
        ProvinceId from;
        ProvinceId to;
        bool ok;
    };
    const Pass pass[] = {
        {"embarking from own land", false, f.a_port, f.west, true},
        {"embarking from allied land", false, f.b_port, f.middle, true},
        {"embarking from enemy land", false, f.c_desert, f.east, false},
        {"embarking from neutral land", false, f.n_cap, f.middle, false},
        {"sea to sea", false, f.west, f.middle, true},
        {"landing on allied coast", false, f.middle, f.b_port, true},
        {"landing on neutral coast", false, f.middle, f.n_cap, false},
        {"into a closed sea by sea", true, f.west, f.middle, false},
        {"into a closed sea from land", true, f.b_port, f.middle, false},
        {"out of a closed sea", true, f.middle, f.west, true},
        {"landing from a closed sea", true, f.middle, f.b_port, true},
    };
    for (const Pass& p : pass) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(military::can_pass(f.geo(), p.closed ? held : peace, WarFixture::A, p.from, p.to), p.ok);
    }

    // An empty enemy fleet holds nothing; a friendly armed fleet lifts the hold.
    WorldState empty = peace;
    testing::add_fleet(empty, WarFixture::C, f.middle, WarFixture::ships(0));
    EXPECT_TRUE(military::can_pass(f.geo(), empty, WarFixture::A, f.west, f.middle));
    WorldState lifted = held;
    testing::add_fleet(lifted, WarFixture::B, f.middle, WarFixture::ships(0, 1));
    EXPECT_TRUE(military::can_pass(f.geo(), lifted, WarFixture::A, f.west, f.middle));
}

TEST(FindPath, NoneToItselfOrToSea) {
    const WarFixture f;
    const WorldState w = f.world();
    const auto& c = *f.content;
    EXPECT_EQ(military::find_path(f.geo(), c, w, WarFixture::A, f.a_cap, f.a_cap), std::nullopt);
    EXPECT_EQ(military::find_path(f.geo(), c, w, WarFixture::A, f.a_cap, f.west), std::nullopt);
    EXPECT_EQ(military::find_path(f.geo(), c, w, WarFixture::A, f.a_cap, f.b_cap), std::nullopt);  // not at war
    EXPECT_EQ(military::find_path(f.geo(), c, w, WarFixture::A, f.a_cap, f.a_hills),
              (std::vector<ProvinceId>{f.a_port, f.a_hills}));
    EXPECT_THROW(military::find_path(f.geo(), c, w, WarFixture::A, f.a_cap, ProvinceId{99}), std::out_of_range);
    EXPECT_THROW(military::find_path(f.geo(), c, w, WarFixture::A, ProvinceId{99}, f.a_cap), std::out_of_range);
    EXPECT_THROW(military::find_path(f.geo(), c, w, CountryId{9}, f.a_cap, f.a_hills), std::out_of_range);
}

TEST(FindPath, AroundNeutralLandAndClosedSeas) {
    const WarFixture f;
    const auto& c = *f.content;
    WorldState w = f.world();
    testing::declare_war(w, WarFixture::A, WarFixture::C);
    // B and N are neutral to A: the only way to C is by sea, embarking on A's coast
    // and landing on C's.
    const Path by_sea = military::find_path(f.geo(), c, w, WarFixture::A, f.a_cap, f.c_cap);
    ASSERT_TRUE(by_sea);
    EXPECT_EQ(*by_sea, (std::vector<ProvinceId>{f.a_port, f.west, f.middle, f.east, f.c_port, f.c_cap}));

    // With B allied the land route through B opens; N's coast stays closed.
    WorldState allied = w;
    testing::ally(allied, {WarFixture::A, WarFixture::B});
    const Path by_land = military::find_path(f.geo(), c, allied, WarFixture::A, f.a_cap, f.c_cap);
    ASSERT_TRUE(by_land);
    EXPECT_EQ(*by_land, (std::vector<ProvinceId>{f.a_forest, f.b_cap, f.b_hills, f.c_mount, f.c_cap}));

    // C's fleet in the middle sea cuts the sea route; an empty one does not.
    WorldState held = w;
    testing::add_fleet(held, WarFixture::C, f.middle, WarFixture::ships(0));
    EXPECT_EQ(military::find_path(f.geo(), c, held, WarFixture::A, f.a_cap, f.c_cap), by_sea);
    held.fleets.back().ships = WarFixture::ships(1);
    EXPECT_EQ(military::find_path(f.geo(), c, held, WarFixture::A, f.a_cap, f.c_cap), std::nullopt);
}

TEST(FindPath, LandingNeedsEntryAndCrossingStartsOnFriendlyCoast) {
    const WarFixture f;
    const auto& c = *f.content;
    WorldState w = f.world();
    // B's island: closed to A at peace, open at war, reached from A's own coast.
    EXPECT_EQ(military::find_path(f.geo(), c, w, WarFixture::A, f.a_cap, f.isle), std::nullopt);
    testing::declare_war(w, WarFixture::A, WarFixture::B);
    EXPECT_EQ(military::find_path(f.geo(), c, w, WarFixture::A, f.a_cap, f.isle),
              (std::vector<ProvinceId>{f.a_port, f.west, f.middle, f.isle}));
    // From B's own coast, which A holds as an enemy's land, A's divisions cannot
    // embark: the way back to the isle goes overland to A's coast first.
    EXPECT_EQ(military::find_path(f.geo(), c, w, WarFixture::A, f.b_port, f.isle),
              (std::vector<ProvinceId>{f.a_hills, f.west, f.middle, f.isle}));
    // A division already at sea may land anywhere it may enter.
    EXPECT_EQ(military::find_path(f.geo(), c, w, WarFixture::A, f.east, f.isle),
              (std::vector<ProvinceId>{f.middle, f.isle}));
}

// S and T on a line, two middle provinces above and below at equal cost: the one
// with the lower id comes off the heap first among equal keys, and the other's
// equal cost does not replace it as T's predecessor.
TEST(FindPath, EqualCostDiamondGoesToTheLowerId) {
    const auto content = content::Content::base();
    for (const bool upper_first : {true, false}) {
        SCOPED_TRACE(upper_first ? "upper first" : "lower first");
        testing::MapBuilder b;
        const ProvinceId s = b.province(Terrain::Plains, {0, 10});
        const ProvinceId t = b.province(Terrain::Plains, {20, 10});
        const ProvinceId first = b.province(Terrain::Plains, {10, upper_first ? 5.0f : 15.0f});
        const ProvinceId second = b.province(Terrain::Plains, {10, upper_first ? 15.0f : 5.0f});
        for (const ProvinceId m : {first, second}) {
            b.connect(s, m);
            b.connect(m, t);
        }
        b.state({s, t, first, second}, 0);
        WorldState w = testing::world_on(b.g, *content, {testing::plain_country(*content, 0, s)}, {CountryId{0}});
        EXPECT_EQ(military::find_path(b.g, *content, w, CountryId{0}, s, t), (std::vector<ProvinceId>{first, t}));
        EXPECT_EQ(military::find_path(b.g, *content, w, CountryId{0}, t, s), (std::vector<ProvinceId>{first, s}));
    }
}

TEST(FindPath, MapWithoutRouteDataGivesTheSameRoutes) {
    const WarFixture f;
    WorldState w = f.world();
    testing::declare_war(w, WarFixture::A, WarFixture::C);
    Geography bare = f.geo();
    bare.routes = RouteGraph{};
    for (const ProvinceId to : {f.c_cap, f.c_port, f.a_hills}) {
        EXPECT_EQ(military::find_path(bare, *f.content, w, WarFixture::A, f.a_cap, to),
                  military::find_path(f.geo(), *f.content, w, WarFixture::A, f.a_cap, to));
    }
}

TEST(Eta, PaceAndRoundingUp) {
    const WarFixture f;
    WorldState w = f.world();
    // Template 0 is infantry (speed 800, no fuel), 1 motorized (speed 2000, fuel).
    w.spawn_division(WarFixture::A, 0, f.a_cap, 0);
    w.spawn_division(WarFixture::A, 1, f.a_cap, 0);
    Division& infantry = w.divisions[0];
    Division& motorized = w.divisions[1];
    EXPECT_EQ(military::eta_hours(f.geo(), *f.content, w, infantry), std::nullopt);

    // a_cap to a_forest: 10000 x 15 / 10 x (13 - 2) / 10 = 16500.
    ASSERT_EQ(military::step_cost(f.geo(), *f.content, w, f.a_cap, f.a_forest), 16500u);
    struct Case {
        std::uint32_t supply;
        std::uint64_t progress;
        std::uint64_t infantry_pace, infantry_hours, motorized_pace, motorized_hours;
    };
    const Case cases[] = {
        {1000, 0, 800, 21, 2000, 9},   // 20.6 and 8.25 hours round up
        {250, 0, 800, 21, 500, 33},    // a quarter of the speed
        {0, 0, 800, 21, 500, 33},      // never below a quarter
        {1000, 500, 800, 20, 2000, 8}, // 16000 left: exact
        {600, 20000, 800, 0, 1200, 0}, // progress past the cost
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "supply " << c.supply << " progress " << c.progress);
        for (Division* d : {&infantry, &motorized}) {
            d->supply = c.supply;
            d->movement = Movement{{f.a_forest}, c.progress};
        }
        EXPECT_EQ(military::pace(infantry), c.infantry_pace);
        EXPECT_EQ(military::pace(motorized), c.motorized_pace);
        EXPECT_EQ(military::eta_hours(f.geo(), *f.content, w, infantry), c.infantry_hours);
        EXPECT_EQ(military::eta_hours(f.geo(), *f.content, w, motorized), c.motorized_hours);
    }

    // Later steps add their full costs: a_forest to b_cap is 10000 x 10 / 10 x 11 / 10.
    infantry.supply = 1000;
    infantry.movement = Movement{{f.a_forest, f.b_cap}, 0};
    EXPECT_EQ(military::eta_hours(f.geo(), *f.content, w, infantry), (16500u + 11000u + 799u) / 800u);

    // A movement with an empty path (a damaged save) counts as standing. A template
    // that cannot move is taken at pace 1.
    infantry.movement = Movement{{}, 0};
    EXPECT_FALSE(military::walking(infantry.movement));
    EXPECT_EQ(military::eta_hours(f.geo(), *f.content, w, infantry), std::nullopt);
    infantry.movement = Movement{{f.a_forest}, 0};
    infantry.template_.stats.speed = 0;
    EXPECT_EQ(military::eta_hours(f.geo(), *f.content, w, infantry), 16500u);
}

}  // namespace
}  // namespace corvane
