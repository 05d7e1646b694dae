// The supply day: rail records and hubs, each country's network over land and
// open sea, the supply of divisions with capacity, fuel and commanders, cut-off
// divisions, encirclements and attrition; and a long run of the default game.

#include "sim/economy/logistics.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <limits>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/json.hpp"
#include "sim/content/content.hpp"
#include "sim/game/simulation.hpp"
#include "sim/gen/mapgen.hpp"
#include "sim/war/military.hpp"
#include "sim/war_fixture.hpp"
#include "sim/world/event.hpp"
#include "sim/world/world.hpp"

namespace corvane {
namespace {

using testing::MapBuilder;

// A coast, two sea zones and an island chain, on the base content's figures:
//
//   x:      10       20       30       40                 130        230
//   y=10   west --- cap ---- east --- bcap
//           |  \              |
//   y=20    |   zw ========== ze
//           |                 |
//   y=30    |               isle1 ------------------ isle2 ------- isle3
//   y=110  hinter
//
// States (all infrastructure 2, so a plains step of 100 cells costs 110000):
// {west, hinter}, {cap}, {east}, {bcap}, {isle1, isle2, isle3}, each seated in
// its first province. A (0) holds the first three with its capital in cap, B (1)
// bcap, C (2) the isles with its capital in isle1. With the base rules R = 200000,
// S = 100000 and F = 150000.
struct SupplyMap {
    static constexpr CountryId A{0};
    static constexpr CountryId B{1};
    static constexpr CountryId C{2};

    content::Content content = *content::Content::base();
    MapBuilder map{300, 150};
    ProvinceId west, cap, east, bcap, zw, ze, isle1, isle2, isle3, hinter;
    StateId s_west, s_cap, s_east, s_bcap, s_isles;

    SupplyMap() {
        using T = Terrain;
        MapBuilder& m = map;
        west = m.province(T::Plains, {10, 10}, 1, true);
        cap = m.province(T::Plains, {20, 10});
        east = m.province(T::Plains, {30, 10}, 1, true);
        bcap = m.province(T::Plains, {40, 10});
        zw = m.province(T::Ocean, {10, 20});
        ze = m.province(T::Ocean, {30, 20});
        isle1 = m.province(T::Plains, {30, 30}, 1, true);
        isle2 = m.province(T::Plains, {130, 30});
        isle3 = m.province(T::Plains, {230, 30});
        hinter = m.province(T::Plains, {10, 110});
        m.connect(west, cap);
        m.connect(cap, east);
        m.connect(east, bcap);
        m.connect(west, zw);
        m.connect(east, ze);
        m.connect(zw, ze);
        m.connect(ze, isle1);
        m.connect(isle1, isle2);
        m.connect(isle2, isle3);
        m.connect(west, hinter);
        s_west = m.state({west, hinter}, 0);
        s_cap = m.state({cap}, 0);
        s_east = m.state({east}, 0);
        s_bcap = m.state({bcap}, 0);
        s_isles = m.state({isle1, isle2, isle3}, 1);
    }

    const Geography& geo() const { return map.g; }

    WorldState world() const {
        std::vector<Country> countries{testing::plain_country(content, 0, cap), testing::plain_country(content, 1, bcap),
                                       testing::plain_country(content, 2, isle1)};
        WorldState w = testing::world_on(map.g, content, std::move(countries), {A, A, A, B, C});
        w.date = GameDate::make(1936, 1, 1, 0);
        // Every seat held by its owner for long.
        for (std::size_t s = 0; s < map.g.states.size(); ++s) {
            w.rail.push_back(RailEntry{w.provinces[map.g.states[s].seed.index()].controller, 400});
        }
        return w;
    }

    std::vector<Event> day(WorldState& w) const { return logistics::daily(map.g, content, w); }

    /// Supply of the provinces in id order: west, cap, east, bcap, zw, ze, isle1,
    /// isle2, isle3, hinter.
    std::vector<std::uint16_t> supply_after_day(WorldState& w) const {
        day(w);
        return w.supply;
    }
};

void control(WorldState& w, std::initializer_list<ProvinceId> provinces, std::optional<CountryId> by) {
    for (const ProvinceId p : provinces) w.provinces[p.index()].controller = by;
}

/// A ready division of the owner at the location, needing `supply` units a day
/// and burning `fuel`.
Division& add_division(WorldState& w, CountryId owner, ProvinceId at, std::uint64_t supply = 0,
                       std::uint64_t fuel = 0) {
    w.spawn_division(owner, 0, at, 0);
    Division& d = w.divisions.back();
    d.template_.stats.supply = supply;
    d.template_.stats.fuel = fuel;
    return d;
}

std::uint64_t& oil(WorldState& w, CountryId country, const content::Content& content) {
    return w.countries[country.index()].economy.stockpile.at(content.fuel->index());
}

using Supply = std::vector<std::uint16_t>;

TEST(SupplyNetwork, HubsFeedTheirLandAndSupplyFadesBeyondTheRange) {
    const SupplyMap m;
    WorldState w = m.world();
    w.supply.assign(w.supply.size(), 777);  // yesterday's list is overwritten
    // isle3 lies 220000 from C's hub: 20000 beyond the range, 133 of fade.
    EXPECT_EQ(m.supply_after_day(w), (Supply{1000, 1000, 1000, 1000, 0, 0, 1000, 1000, 867, 1000}));
}

TEST(SupplyNetwork, LandOverseasIsReachedAcrossOpenSeaAtTheCostOfHalfTheRange) {
    const SupplyMap m;
    WorldState w = m.world();
    control(w, {m.isle1, m.isle2, m.isle3}, SupplyMap::A);
    // The landing at S = 100000 has full supply, which fades over land from there:
    // isle2 at 210000, isle3 at 320000. C, without its capital or a hub, has none.
    EXPECT_EQ(m.supply_after_day(w), (Supply{1000, 1000, 1000, 1000, 0, 0, 1000, 934, 200, 1000}));
}

TEST(SupplyNetwork, EnemyHeldSeasCutTheSeaLeg) {
    const SupplyMap m;
    WorldState w = m.world();
    control(w, {m.isle1, m.isle2, m.isle3}, SupplyMap::A);
    testing::declare_war(w, SupplyMap::B, SupplyMap::A);
    // Holding zw leaves A the way from east through ze.
    testing::add_fleet(w, SupplyMap::B, m.zw, {1, 0, 0, 0});
    EXPECT_EQ(m.supply_after_day(w)[m.isle1.index()], 1000);
    // Holding ze as well closes the only zone next to the isles: west still reaches
    // zw, but the way on runs through ze.
    testing::add_fleet(w, SupplyMap::B, m.ze, {1, 0, 0, 0});
    EXPECT_EQ(m.supply_after_day(w), (Supply{1000, 1000, 1000, 1000, 0, 0, 0, 0, 0, 1000}));
    // A fleet of A's own in ze lifts the enemy's hold there.
    testing::add_fleet(w, SupplyMap::A, m.ze, {1, 0, 0, 0});
    EXPECT_EQ(m.supply_after_day(w)[m.isle3.index()], 200);
}

TEST(SupplyNetwork, AnOccupiedCapitalLeavesTheBestEquippedHubAsRoot) {
    const SupplyMap m;
    WorldState w = m.world();
    control(w, {m.cap}, SupplyMap::B);
    w.states[m.s_east.index()].infrastructure = 5;
    // Root east; west is a hub but cut off by B's hold on cap, so it is no source:
    // it is a landing at S, and hinter lies 110000 beyond it. cap has no supply
    // for B, whose land does not reach it.
    Supply s = m.supply_after_day(w);
    EXPECT_EQ(s, (Supply{1000, 0, 1000, 1000, 0, 0, 1000, 1000, 867, 934}));

    // With zw held by the enemy, west and hinter get nothing.
    testing::declare_war(w, SupplyMap::B, SupplyMap::A);
    testing::add_fleet(w, SupplyMap::B, m.zw, {1, 0, 0, 0});
    s = m.supply_after_day(w);
    EXPECT_EQ(s[m.west.index()], 0);
    EXPECT_EQ(s[m.hinter.index()], 0);
    EXPECT_EQ(s[m.east.index()], 1000);

    // Equal infrastructure: the hub with the lower province id, west, is the root,
    // and now east, behind the closed zone, is the one left without supply.
    w.states[m.s_west.index()].infrastructure = 5;
    s = m.supply_after_day(w);
    EXPECT_EQ(s[m.west.index()], 1000);
    EXPECT_EQ(s[m.hinter.index()], 1000);
    EXPECT_EQ(s[m.east.index()], 0);
}

TEST(SupplyNetwork, RouteCostsAgainstRangeAndFalloff) {
    struct Case {
        std::uint64_t range;
        std::int32_t research_bonus;
        std::int32_t home_penalty;
        std::uint16_t isle2;
        std::uint16_t isle3;
    };
    // isle2 lies 110000 from C's hub, isle3 220000; F = 150000.
    const Case cases[] = {
        {220000, 0, 0, 1000, 1000},  // cost R
        {145000, 0, 0, 1000, 500},   // R + F / 2
        {70001, 0, 0, 734, 1},       // R + F - 1
        {70000, 0, 0, 734, 0},       // R + F
        {200000, 500, -400, 1000, 1000},  // M = 1100: R = 220000
        {200000, 0, -1000, 267, 0},       // M = 0: R = 0
        {200000, -3000, 0, 267, 0},       // M never below 0
        // M x range taken wide: 1000 x this range wraps round to 384 in 64 bits.
        {18446744073709552ull, 0, 0, 1000, 1000},
    };
    for (const Case& c : cases) {
        SupplyMap m;
        m.content.rules.supply_range = c.range;
        WorldState w = m.world();
        w.countries[SupplyMap::C.index()].research.modifiers.supply_range = c.research_bonus;
        w.countries[SupplyMap::C.index()].home.penalty.supply_range = c.home_penalty;
        const Supply s = m.supply_after_day(w);
        EXPECT_EQ(s[m.isle1.index()], 1000);
        EXPECT_EQ(s[m.isle2.index()], c.isle2) << "range " << c.range;
        EXPECT_EQ(s[m.isle3.index()], c.isle3) << "range " << c.range;
    }
}

TEST(SupplyNetwork, FadeOfAHugeRouteCostTakenWide) {
    // Two provinces so far apart, on terrain so hard, that the route cost is close
    // to the largest 64-bit value: (c - R) x 1000 does not fit 64 bits.
    MapBuilder map;
    const ProvinceId hub = map.province(Terrain::Plains, {0, 0});
    const ProvinceId far = map.province(Terrain::Plains, {100000000.0f, 0});
    map.connect(hub, far);
    map.state({hub, far}, 0);
    content::Content content = *content::Content::base();
    content.terrain[static_cast<std::size_t>(Terrain::Plains)].movement = std::numeric_limits<std::uint32_t>::max();
    content.rules.supply_range = 0;
    content.rules.supply_falloff = std::uint64_t{1} << 62;
    WorldState w = testing::world_on(map.g, content, {testing::plain_country(content, 0, hub)}, {CountryId{0}});
    const std::uint64_t cost = military::step_cost(map.g, content, w, hub, far);
    ASSERT_EQ(cost, 1844674407370955161ull);
    logistics::daily(map.g, content, w);
    // 1000 - cost x 1000 / 2^62 = 1000 - 399; in 64 bits it would have been 997.
    EXPECT_EQ(w.supply, (Supply{1000, 601}));
}

TEST(Rail, SeatsCountTheirDaysAndCapturedSeatsBecomeHubsAfterRepair) {
    struct Case {
        RailEntry before;
        std::uint16_t days_after;
        bool hub;
    };
    // A holds B's seat bcap; its owner is still B.
    const Case cases[] = {
        {{SupplyMap::A, 28}, 29, false},
        {{SupplyMap::A, 29}, 30, true},  // the 30th day
        {{SupplyMap::B, 400}, 0, false},  // taken today
        {{std::nullopt, 3}, 0, false},
        {{SupplyMap::A, 65535}, 65535, true},  // the count stops at its top
    };
    const SupplyMap m;
    for (const Case& c : cases) {
        WorldState w = m.world();
        control(w, {m.bcap}, SupplyMap::A);
        w.rail[m.s_bcap.index()] = c.before;
        // A seat A owns is a hub at once, even on the day it comes back.
        w.rail[m.s_west.index()] = RailEntry{SupplyMap::B, 90};
        m.day(w);
        EXPECT_EQ(w.rail[m.s_bcap.index()], (RailEntry{SupplyMap::A, c.days_after}));
        EXPECT_EQ(w.rail[m.s_west.index()], (RailEntry{SupplyMap::A, 0}));
        std::vector<ProvinceId> hubs{ProvinceId{99}};  // whatever was there goes
        logistics::country_supply(m.geo(), m.content, w, SupplyMap::A, hubs);
        std::vector<ProvinceId> expected{m.west, m.cap, m.east};
        if (c.hub) expected.push_back(m.bcap);
        EXPECT_EQ(hubs, expected) << "days " << c.days_after;
    }
}

TEST(Rail, FollowsTheStatesOnAWorldReadWithoutIt) {
    const SupplyMap m;
    WorldState w = m.world();
    w.rail.clear();
    std::string text = json::to_string(w);
    const std::string key = R"("rail":[],)";
    const std::size_t at = text.find(key);
    ASSERT_NE(at, std::string::npos);
    text.erase(at, key.size());
    auto read = json::from_string<WorldState>(text);
    ASSERT_TRUE(read.ok());
    WorldState back = std::move(read).value();
    control(back, {m.isle1}, std::nullopt);
    m.day(back);
    // New entries start as nobody's with 0 days: a seat nobody holds has kept its
    // keeper for a day.
    EXPECT_EQ(back.rail, (std::vector<RailEntry>{{SupplyMap::A, 0}, {SupplyMap::A, 0}, {SupplyMap::A, 0},
                                                  {SupplyMap::B, 0}, {std::nullopt, 1}}));
    // Entries beyond the states go.
    back.rail.resize(9, RailEntry{SupplyMap::C, 1});
    m.day(back);
    EXPECT_EQ(back.rail.size(), m.geo().states.size());
    EXPECT_EQ(back.rail[4], (RailEntry{std::nullopt, 2}));
}

TEST(DivisionSupply, OwnAndAlliedLandCapacityFuelAndCommander) {
    const SupplyMap m;
    WorldState w = m.world();
    testing::ally(w, {SupplyMap::A, SupplyMap::C});
    oil(w, SupplyMap::A, m.content) = 40;
    oil(w, SupplyMap::B, m.content) = 77;

    const auto at = [&](std::size_t i) -> Division& { return w.divisions[i]; };
    add_division(w, SupplyMap::A, m.cap);         // 0: own land
    add_division(w, SupplyMap::A, m.isle2);       // 1: an ally's land, the ally's supply
    add_division(w, SupplyMap::B, m.isle2);       // 2: foreign land, no alliance
    add_division(w, SupplyMap::A, m.bcap);        // 3: foreign land
    add_division(w, SupplyMap::A, m.zw);          // 4: at sea
    add_division(w, SupplyMap::A, m.east, 60, 50);  // 5: in training, counts for nothing
    at(5).training = 12;
    at(5).supply = 123;
    at(5).strength = 456;
    at(5).cut_off = true;
    add_division(w, SupplyMap::A, m.cap).bonus.logistics = 1500;  // 6: capped at 1000
    add_division(w, SupplyMap::A, m.east, 60).bonus.logistics = 1500;  // 7: half the capacity, then x 1.5
    add_division(w, SupplyMap::B, m.east, 60);       // 8: B's need does not share A's capacity
    add_division(w, SupplyMap::A, m.cap, 0, 100);    // 9: fuel need 100, 40 in stock
    add_division(w, SupplyMap::A, m.west, 30, 0);    // 10: 30 of 30000: no cut
    add_division(w, SupplyMap::A, m.isle3, 0, 0);    // 11: the ally's 867

    const std::vector<Event> events = m.day(w);
    EXPECT_TRUE(events.empty());
    struct Expect {
        std::uint32_t supply;
        std::uint32_t strength;
        bool cut_off;
    };
    const Expect expected[] = {
        {1000, 1000, false}, {1000, 1000, false}, {0, 990, false}, {0, 990, false},    {0, 990, false},
        {123, 456, true},    {1000, 1000, false}, {750, 1000, false}, {0, 990, false}, {400, 1000, false},
        {1000, 1000, false}, {867, 1000, false},
    };
    ASSERT_EQ(w.divisions.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(at(i).supply, expected[i].supply) << "division " << i;
        EXPECT_EQ(at(i).strength, expected[i].strength) << "division " << i;
        EXPECT_EQ(at(i).cut_off, expected[i].cut_off) << "division " << i;
    }
    // A burned what it had, 40 of the 100 it needed; B needed none.
    EXPECT_EQ(oil(w, SupplyMap::A, m.content), 0u);
    EXPECT_EQ(oil(w, SupplyMap::B, m.content), 77u);
}

TEST(DivisionSupply, AttritionBelowTheThreshold) {
    struct Case {
        std::uint32_t logistics;  // on full supply, the division's supply
        std::uint32_t strength;
        std::uint32_t after;
    };
    const Case cases[] = {
        {0, 1000, 990}, {250, 1000, 999}, {240, 1000, 998}, {299, 1000, 999}, {300, 1000, 1000}, {0, 7, 0},
    };
    const SupplyMap m;
    WorldState w = m.world();
    for (const Case& c : cases) {
        Division& d = add_division(w, SupplyMap::A, m.cap);
        d.bonus.logistics = c.logistics;
        d.strength = c.strength;
    }
    const std::vector<Event> events = m.day(w);
    // The last one fell to 0 and is gone, with its event.
    ASSERT_EQ(w.divisions.size(), std::size(cases) - 1);
    for (std::size_t i = 0; i + 1 < std::size(cases); ++i) {
        EXPECT_EQ(w.divisions[i].supply, cases[i].logistics);
        EXPECT_EQ(w.divisions[i].strength, cases[i].after) << "supply " << cases[i].logistics;
    }
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<ev::DivisionDestroyed>(events[0]));
}

TEST(DivisionSupply, WideCapacityAndFuelShare) {
    // Both products wrap round to 384 in 64 bits: infrastructure 2 x this figure x
    // 1000, and this stock x 1000.
    SupplyMap m;
    m.content.rules.supply_per_infrastructure = 9223372036854776ull;
    WorldState w = m.world();
    const std::uint64_t stock = 18446744073709552ull;
    oil(w, SupplyMap::A, m.content) = stock;
    add_division(w, SupplyMap::A, m.cap, 60, 100);
    m.day(w);
    EXPECT_EQ(w.divisions[0].supply, 1000u);
    EXPECT_EQ(oil(w, SupplyMap::A, m.content), stock - 100);
}

TEST(Encirclement, TwoNewlyCutOffDivisionsOfAnOwnerMakeOneEvent) {
    const SupplyMap m;
    WorldState w = m.world();
    // A holds the isles, but B holds ze; B holds cap, out of reach of its own land.
    control(w, {m.isle1, m.isle2, m.isle3}, SupplyMap::A);
    control(w, {m.cap}, SupplyMap::B);
    testing::declare_war(w, SupplyMap::B, SupplyMap::A);
    testing::add_fleet(w, SupplyMap::B, m.ze, {1, 0, 0, 0});
    add_division(w, SupplyMap::A, m.west);              // 0: supplied
    add_division(w, SupplyMap::A, m.isle2);             // 1: newly cut off, the first
    add_division(w, SupplyMap::B, m.cap);               // 2: B's only one: no event
    add_division(w, SupplyMap::A, m.isle1);             // 3: newly cut off
    add_division(w, SupplyMap::A, m.isle3).cut_off = true;  // 4: cut off before
    add_division(w, SupplyMap::A, m.zw).strength = 4;   // 5: lost at sea
    const std::uint32_t lost = w.divisions[5].number;

    const std::vector<Event> events = m.day(w);
    const std::vector<Event> expected{
        ev::Encircled{SupplyMap::A, 2, m.isle2},
        ev::DivisionDestroyed{SupplyMap::A, lost, w.divisions[0].template_.name, m.zw},
    };
    EXPECT_EQ(events, expected);
    ASSERT_EQ(w.divisions.size(), 5u);
    const bool cut[] = {false, true, true, true, true};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(w.divisions[i].cut_off, cut[i]) << "division " << i;

    // Still cut off the next day: nothing new to report.
    EXPECT_TRUE(m.day(w).empty());
    // The sea opens again: supply returns and the flags clear.
    w.fleets.clear();
    EXPECT_TRUE(m.day(w).empty());
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(w.divisions[i].cut_off, i == 2) << "division " << i;
    }
}

TEST(DefaultGame, SixtyDaysOfSupplyStayInRangeAndTwoRunsAgree) {
    Simulation a = Simulation::make(MapGenParams::defaults());
    Simulation b = Simulation::make(MapGenParams::defaults());
    const Geography& geo = a.geo;
    int days = 0;
    std::uint64_t supplied = 0;
    for (int hour = 0; hour < 60 * 24; ++hour) {
        const TickReport report = a.tick();
        b.tick();
        if (!report.new_day) continue;
        ++days;
        ASSERT_EQ(a.checksum(), b.checksum()) << "day " << days;
        const WorldState& w = a.state;
        ASSERT_EQ(w.supply.size(), geo.provinces.size());
        ASSERT_EQ(w.rail.size(), geo.states.size());
        for (std::size_t p = 0; p < w.supply.size(); ++p) {
            ASSERT_LE(w.supply[p], 1000) << "province " << p;
            if (geo.provinces[p].sea) {
                ASSERT_EQ(w.supply[p], 0) << "province " << p;
            }
            supplied += w.supply[p] > 0;
        }
        for (const Division& d : w.divisions) ASSERT_LE(d.supply, 1000u);
    }
    EXPECT_EQ(days, 60);
    EXPECT_GT(supplied, 0u);
}

}  // namespace
}  // namespace corvane
