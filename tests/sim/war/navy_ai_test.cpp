// The naval computer player on the small theatre: home ports, new fleets,
// merging, the peace and war tasks and the order of the commands; over days
// through the game hour.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/json.hpp"
#include "sim/content/content.hpp"
#include "sim/game/simulation.hpp"
#include "sim/war/navy.hpp"
#include "sim/war_fixture.hpp"
#include "sim/world/world.hpp"

namespace corvane {
namespace {

using testing::WarFixture;
using Commands = std::vector<Command>;
constexpr CountryId A = WarFixture::A;
constexpr CountryId B = WarFixture::B;
constexpr CountryId C = WarFixture::C;
constexpr CountryId N = WarFixture::N;

/// The theatre with A alone computer-run. A's home port is a_port, its home
/// station at war west; C's are c_port and east.
struct Ai : WarFixture {
    WorldState w = world();

    Ai() {
        for (Country& c : w.countries) c.ai = c.id == A;
    }
    Commands run() const { return navy::ai(geo(), *content, w); }
    FleetId add(CountryId owner, ProvinceId at, std::vector<std::uint32_t> ships, std::uint32_t organization = 1000) {
        Fleet& f = testing::add_fleet(w, owner, at, std::move(ships));
        f.organization = organization;
        return f.id;
    }
    std::uint64_t& stock(CountryId c, std::size_t ship_class) {
        return w.countries[c.index()].economy.equipment[content->ships[ship_class].equipment.index()];
    }
};

Command move(CountryId c, FleetId f, ProvinceId to) { return cmd::MoveFleet{c, f, to}; }
Command blockade(CountryId c, FleetId f, ProvinceId area) {
    return cmd::SetFleetMission{c, f, Mission{MissionKind::Blockade, area}};
}

TEST(NavyAi, NoHomePortNoOrders) {
    {
        // A's coast occupied by its enemy: nothing, not even for a fleet away.
        Ai s;
        testing::declare_war(s.w, A, B);
        s.w.provinces[s.a_port.index()].controller = B;
        s.w.provinces[s.a_hills.index()].controller = B;
        s.add(A, s.middle, WarFixture::ships(2));
        s.stock(A, 0) = 5;
        EXPECT_EQ(s.run(), Commands{});
    }
    {
        // An ally's port never counts.
        Ai s;
        testing::ally(s.w, {A, N});
        s.w.provinces[s.a_port.index()].controller = N;
        s.w.provinces[s.a_hills.index()].controller = N;
        s.add(A, s.middle, WarFixture::ships(2));
        EXPECT_EQ(s.run(), Commands{});
    }
    {
        // No coast at all.
        Ai s;
        s.map.g.provinces[s.a_port.index()].coastal = false;
        s.map.g.provinces[s.a_hills.index()].coastal = false;
        s.add(A, s.middle, WarFixture::ships(2));
        EXPECT_EQ(s.run(), Commands{});
    }
    {
        // Countries a human leads at sea, and fallen ones, give no orders either.
        Ai s;
        s.add(A, s.middle, WarFixture::ships(2));
        s.w.countries[A.index()].human.military = true;
        EXPECT_EQ(s.run(), Commands{});
        s.w.countries[A.index()].human.military = false;
        s.w.countries[A.index()].alive = false;
        EXPECT_EQ(s.run(), Commands{});
    }
}

TEST(NavyAi, ThreeShipsInStockFormAFleetAtTheHomePort) {
    Ai s;
    s.stock(A, 0) = 1;
    s.stock(A, 3) = 1;
    EXPECT_EQ(s.run(), Commands{});
    // The low 32 bits of each stock count.
    s.stock(A, 1) = (std::uint64_t{1} << 32) + 1;
    const Commands made = s.run();
    EXPECT_EQ(made, (Commands{cmd::CreateFleet{A, s.a_port, {1, 1, 0, 1}}}));

    // Applied, the ships join A's fleet already in the port.
    s.add(A, s.a_port, WarFixture::ships(2));
    Simulation sim(s.geo(), s.w, {}, s.content);
    TickReport report;
    ASSERT_TRUE(sim.apply(made[0], report));
    ASSERT_EQ(sim.state.fleets.size(), 1u);
    EXPECT_EQ(sim.state.fleets[0].ships, WarFixture::ships(3, 1, 0, 1));
}

TEST(NavyAi, InPeaceReadyFleetsGoHome) {
    Ai s;
    const FleetId away = s.add(A, s.west, WarFixture::ships(1));
    s.add(A, s.a_port, WarFixture::ships(1));
    s.add(A, s.east, WarFixture::ships(1), 599);
    EXPECT_EQ(s.run(), (Commands{move(A, away, s.a_port)}));
}

TEST(NavyAi, AtWarEscortTheTroopsAtSeaFirst) {
    Ai s;
    testing::declare_war(s.w, A, C);
    const FleetId there = s.add(A, s.middle, WarFixture::ships(1));
    const FleetId near = s.add(A, s.west, WarFixture::ships(1));
    // One division at sea in middle, one on land about to sail through east.
    s.w.spawn_division(A, 0, s.middle, 0);
    s.w.spawn_division(A, 0, s.c_desert, 0);
    s.w.divisions.back().movement = Movement{{s.east, s.isle}, 0};
    EXPECT_EQ(s.run(), (Commands{move(A, near, s.middle)}));
    // Without the division at sea, the nearest sea point is east.
    s.w.divisions.erase(s.w.divisions.begin());
    EXPECT_EQ(s.run(), (Commands{move(A, there, s.east), move(A, near, s.east)}));
}

TEST(NavyAi, AtWarHuntOnlyFleetsBelowTenThirteenths) {
    // Thirteen destroyers (power 15210) at west; thirteen enemy destroyers at east
    // with wear 90 have power 11700, exactly 10/13; with wear 91 less.
    for (const std::uint32_t wear : {90u, 91u}) {
        SCOPED_TRACE(wear);
        Ai s;
        testing::declare_war(s.w, A, C);
        const FleetId hunter = s.add(A, s.west, WarFixture::ships(13));
        testing::add_fleet(s.w, C, s.east, WarFixture::ships(13)).wear[0] = wear;
        // East borders C's coast but holds C's fleet: no blockade there; the
        // hunter stands at its home station.
        EXPECT_EQ(s.run(), wear == 90 ? Commands{} : Commands{move(A, hunter, s.east)});
    }
}

TEST(NavyAi, AtWarBlockadesAreHeldStartedOrGivenUp) {
    Ai s;
    testing::declare_war(s.w, A, C);
    const FleetId holding = s.add(A, s.middle, WarFixture::ships(1));
    s.w.fleets.back().mission = Mission{MissionKind::Blockade, s.east};
    const FleetId fresh = s.add(A, s.west, WarFixture::ships(1));
    EXPECT_EQ(s.run(), (Commands{blockade(A, fresh, s.east)}));

    // Once the coast behind east is A's, the holder returns to the station.
    WorldState taken = s.w;
    s.w.provinces[s.c_desert.index()].controller = A;
    s.w.provinces[s.c_port.index()].controller = A;
    EXPECT_EQ(s.run(), (Commands{move(A, holding, s.west)}));

    // After peace both go home.
    s.w = taken;
    s.w.wars.clear();
    EXPECT_EQ(s.run(), (Commands{move(A, holding, s.a_port), move(A, fresh, s.a_port)}));
}

TEST(NavyAi, AZoneWithAnyEnemyFleetIsNoNewBlockade) {
    // Unarmed destroyers: A's fleet has power 0 and hunts nothing, so C's empty
    // fleet in east is no prey; it still keeps the blockade off east.
    Ai s;
    auto unarmed = std::make_shared<content::Content>(*s.content);
    unarmed->ships[0].attack = 0;
    s.content = unarmed;
    testing::declare_war(s.w, A, C);
    const FleetId f = s.add(A, s.middle, WarFixture::ships(1));
    s.add(C, s.east, WarFixture::ships(0));
    EXPECT_EQ(s.run(), (Commands{move(A, f, s.west)}));
}

TEST(NavyAi, CommandsComeCountryByCountry) {
    Ai s;
    s.w.countries[C.index()].ai = true;
    for (const CountryId c : {A, C}) {
        s.stock(c, 0) = 3;
    }
    const FleetId a1 = s.add(A, s.west, WarFixture::ships(1));
    const FleetId c1 = s.add(C, s.east, WarFixture::ships(1));
    const FleetId a2 = s.add(A, s.west, WarFixture::ships(1));
    const FleetId c2 = s.add(C, s.east, WarFixture::ships(1));
    const Commands want{
        cmd::CreateFleet{A, s.a_port, {3, 0, 0, 0}}, cmd::MergeFleet{A, a2, a1}, move(A, a1, s.a_port),
        cmd::CreateFleet{C, s.c_port, {3, 0, 0, 0}}, cmd::MergeFleet{C, c2, c1}, move(C, c1, s.c_port),
    };
    EXPECT_EQ(s.run(), want);
}

/// The theatre as a simulation at 23:00, so that every tick from there begins a
/// new day after 24 hours; A alone is computer-run.
Simulation at_day_end(Ai& s) {
    s.w.date = GameDate::make(1936, 1, 1, 23);
    return Simulation(s.geo(), s.w, {}, s.content);
}

/// Runs the simulation to the next day's end and returns the day's report.
TickReport next_day(Simulation& sim) {
    TickReport report = sim.tick();
    for (int h = 1; h < 24; ++h) report = sim.tick();
    EXPECT_TRUE(report.new_day);
    return report;
}

/// The rejected fleet commands of a report (the other computer phases may have
/// their own).
std::vector<Rejection> fleet_rejections(const TickReport& report) {
    std::vector<Rejection> out;
    for (const Rejection& r : report.rejected) {
        if (std::holds_alternative<cmd::CreateFleet>(r.command) || std::holds_alternative<cmd::MoveFleet>(r.command) ||
            std::holds_alternative<cmd::SetFleetMission>(r.command) ||
            std::holds_alternative<cmd::MergeFleet>(r.command))
            out.push_back(r);
    }
    return out;
}

std::vector<FleetId> ids(const WorldState& w) {
    std::vector<FleetId> out;
    for (const Fleet& f : w.fleets) out.push_back(f.id);
    return out;
}

TEST(NavyAi, FleetsLyingTogetherMergeOnePairADay) {
    Ai s;
    s.w.next_fleet = 4;
    s.add(A, s.east, WarFixture::ships(1));  // 4
    s.w.next_fleet = 7;
    s.add(A, s.east, WarFixture::ships(2));  // 7
    s.w.next_fleet = 9;
    s.add(A, s.east, WarFixture::ships(3));  // 9
    // Fleet 10 sails through east on a long way: never merged.
    const FleetId passing = s.add(A, s.east, WarFixture::ships(0, 0, 0, 1));
    s.w.fleets.back().movement = Movement{{s.middle, s.west}, 0};
    // In peace the fleets left standing are sent home at once.
    EXPECT_EQ(s.run(), (Commands{cmd::MergeFleet{A, FleetId{7}, FleetId{4}}, move(A, FleetId{4}, s.a_port),
                                 move(A, FleetId{9}, s.a_port)}));

    Simulation sim = at_day_end(s);
    const TickReport first = sim.tick();
    EXPECT_TRUE(first.new_day);
    EXPECT_TRUE(fleet_rejections(first).empty());
    EXPECT_EQ(ids(sim.state), (std::vector<FleetId>{FleetId{4}, FleetId{9}, passing}));
    EXPECT_EQ(sim.state.fleets[0].ships, WarFixture::ships(3));
}

TEST(NavyAi, NinthFleetJoinsTheFourthTheNextDay) {
    Ai s;
    testing::declare_war(s.w, A, C);
    s.w.next_fleet = 4;
    s.add(A, s.west, WarFixture::ships(1));
    s.w.next_fleet = 7;
    s.add(A, s.west, WarFixture::ships(2));
    s.w.next_fleet = 9;
    s.add(A, s.west, WarFixture::ships(3));
    // Keep them standing: no blockade to start (east watched by C's strong fleet,
    // which none of them hunts) and west is the station.
    s.add(C, s.east, WarFixture::ships(0, 0, 20));
    Simulation sim = at_day_end(s);
    sim.tick();
    EXPECT_EQ(ids(sim.state), (std::vector<FleetId>{FleetId{4}, FleetId{9}, FleetId{10}}));
    next_day(sim);
    EXPECT_EQ(ids(sim.state), (std::vector<FleetId>{FleetId{4}, FleetId{10}}));
    EXPECT_EQ(sim.state.fleets[0].ships, WarFixture::ships(6));
}

TEST(NavyAi, AFleetFormedTodayGetsItsTaskTomorrow) {
    Ai s;
    testing::declare_war(s.w, A, C);
    s.stock(A, 0) = 3;
    Simulation sim = at_day_end(s);
    sim.tick();
    ASSERT_EQ(sim.state.fleets.size(), 1u);
    EXPECT_EQ(sim.state.fleets[0].location, s.a_port);
    EXPECT_EQ(sim.state.fleets[0].mission, std::nullopt);
    next_day(sim);
    EXPECT_EQ(sim.state.fleets[0].mission, (Mission{MissionKind::Blockade, s.east}));
}

TEST(NavyAi, RefusedMovesAreRecordedAndTriedAgain) {
    Ai s;
    const ProvinceId lost = s.map.province(Terrain::Ocean, {90, 90});
    s.w = s.world();
    for (Country& c : s.w.countries) c.ai = c.id == A;
    const FleetId f = s.add(A, lost, WarFixture::ships(1));
    Simulation sim = at_day_end(s);
    for (int day = 0; day < 2; ++day) {
        const TickReport report = day == 0 ? sim.tick() : next_day(sim);
        EXPECT_EQ(fleet_rejections(report), (std::vector<Rejection>{{move(A, f, s.a_port), "no way by sea"}}));
    }
}

}  // namespace
}  // namespace corvane
