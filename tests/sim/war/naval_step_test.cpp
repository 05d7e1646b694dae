// The hourly naval step on the small theatre: battle flags, fire and losses,
// organization and the retreat to port, missions, movement, troops at sea and
// repair in port, each driven through `navy::hourly`.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "sim/content/content.hpp"
#include "sim/war/navy.hpp"
#include "sim/war_fixture.hpp"
#include "sim/world/event.hpp"
#include "sim/world/world.hpp"

namespace corvane {
namespace {

using testing::WarFixture;
using Ships = std::vector<std::uint32_t>;
constexpr CountryId A = WarFixture::A;
constexpr CountryId B = WarFixture::B;
constexpr CountryId C = WarFixture::C;
constexpr CountryId N = WarFixture::N;

/// The theatre with a world to change and run hours on.
struct Sea : WarFixture {
    WorldState w = world();

    std::vector<Event> hour() { return navy::hourly(geo(), *content, w); }
    Fleet& fleet(std::size_t i) { return w.fleets.at(i); }
    /// Adds a fleet and returns its index in the list.
    std::size_t add(CountryId owner, ProvinceId at, Ships ships, std::uint32_t organization = 1000) {
        Fleet& f = testing::add_fleet(w, owner, at, std::move(ships));
        f.organization = organization;
        return w.fleets.size() - 1;
    }
    std::optional<std::vector<ProvinceId>> path(std::size_t i) {
        const Fleet& f = fleet(i);
        if (!f.movement) return std::nullopt;
        return f.movement->path;
    }
};

Event sunk(CountryId owner, std::uint32_t ships, ProvinceId at) { return ev::ShipsSunk{owner, ships, at}; }

TEST(NavalBattle, FlagsDecideWhoFights) {
    {
        // Ten destroyers (fire 30) sink B's lone destroyer, which still fires its 3
        // with the figures from before the losses; once B is gone A is out of
        // battle again and recovers.
        Sea s;
        testing::declare_war(s.w, A, B);
        s.add(A, s.west, WarFixture::ships(10));
        s.add(B, s.west, WarFixture::ships(1));
        EXPECT_EQ(s.hour(), (std::vector<Event>{sunk(B, 1, s.west)}));
        ASSERT_EQ(s.w.fleets.size(), 1u);
        EXPECT_EQ(s.fleet(0).wear, (Ships{3, 0, 0, 0}));
        EXPECT_EQ(s.fleet(0).organization, 968u);
    }
    {
        // The same fleets in a port do not fight.
        Sea s;
        testing::declare_war(s.w, A, B);
        s.add(A, s.a_port, WarFixture::ships(10));
        s.add(B, s.a_port, WarFixture::ships(1));
        EXPECT_TRUE(s.hour().empty());
        EXPECT_EQ(s.fleet(1).ships, WarFixture::ships(1));
        EXPECT_EQ(s.fleet(0).wear, (Ships{0, 0, 0, 0}));
    }
    {
        // A fleet without ships neither fights nor makes another fight; it goes.
        Sea s;
        testing::declare_war(s.w, A, B);
        s.add(A, s.west, WarFixture::ships(0));
        s.add(B, s.west, WarFixture::ships(1), 500);
        EXPECT_EQ(navy::in_battle(s.geo(), s.w), (std::vector<bool>{false, false}));
        EXPECT_TRUE(s.hour().empty());
        ASSERT_EQ(s.w.fleets.size(), 1u);
        EXPECT_EQ(s.fleet(0).owner, B);
        EXPECT_EQ(s.fleet(0).organization, 508u);
    }
}

TEST(NavalBattle, FireIsSplitByHullPointsAndStealth) {
    // A at war with B and C, who are allies. Ten battleships fire 240 over B's
    // cruiser (hull 90) and C's destroyer (30) and submarine (20): total 140.
    Sea s;
    testing::ally(s.w, {B, C});
    testing::declare_war(s.w, A, B);
    testing::declare_war(s.w, A, C);
    const std::size_t a = s.add(A, s.middle, WarFixture::ships(0, 0, 10));
    s.add(B, s.middle, WarFixture::ships(0, 2));
    s.add(C, s.middle, WarFixture::ships(1, 0, 0, 1));
    const std::vector<Event> events = s.hour();
    // Weights are ships x hull: cruisers 180, destroyer 30, submarine 20, total
    // 230. The cruisers take 240 x 180 / 230 = 187 (both sunk), the destroyer 31
    // (sunk), the submarine 240 x 20 / 230 = 20, of which 40 % hits: 8.
    EXPECT_EQ(events, (std::vector<Event>{sunk(B, 2, s.middle), sunk(C, 1, s.middle)}));
    ASSERT_EQ(s.w.fleets.size(), 2u);  // B lost everything and is gone
    EXPECT_EQ(s.fleet(a).ships, WarFixture::ships(0, 0, 10));
    // B and C fire only at A: 2 x 8 + 3 + 6 = 25 on the battleships.
    EXPECT_EQ(s.fleet(a).wear, (Ships{0, 0, 25, 0}));
    const Fleet& left = s.fleet(1);
    EXPECT_EQ(left.owner, C);
    EXPECT_EQ(left.ships, WarFixture::ships(0, 0, 0, 1));
    EXPECT_EQ(left.wear, (Ships{0, 0, 0, 8}));
    EXPECT_EQ(left.organization, 960u);  // still in battle: no recovery
}

TEST(NavalBattle, OrganizationScalesTheFire) {
    struct Case {
        std::uint32_t organization;
        std::uint32_t wear;
    };
    // Ten destroyers fire 30 x (organization / 2 + 500) / 1000 at four destroyers.
    const Case cases[] = {{1000, 0}, {999, 29}, {1, 15}, {0, 15}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.organization);
        Sea s;
        testing::declare_war(s.w, A, B);
        s.add(A, s.west, WarFixture::ships(10), k.organization);
        s.add(B, s.west, WarFixture::ships(4));
        s.hour();
        EXPECT_EQ(s.fleet(1).wear[0], k.wear);
        EXPECT_EQ(s.fleet(1).ships[0], k.organization == 1000 ? 3u : 4u);
    }
}

TEST(NavalBattle, LossesSinkOneShipPerFullHull) {
    struct Case {
        const char* name;
        std::uint32_t shooters;  // destroyers firing 3 each
        std::uint32_t organization;
        std::uint32_t ships_left;
        std::uint32_t wear;
    };
    const Case cases[] = {
        {"30 damage sinks one", 10, 1000, 3, 0},
        {"29 damage sinks none", 10, 999, 4, 29},
        {"damage for 7 ships sinks all 4", 70, 1000, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Sea s;
        testing::declare_war(s.w, A, B);
        s.add(B, s.west, WarFixture::ships(4));
        s.add(A, s.west, WarFixture::ships(k.shooters), k.organization);
        const std::vector<Event> events = s.hour();
        if (k.ships_left == 0) {
            // The event first, the empty fleet gone within the hour.
            EXPECT_EQ(events, (std::vector<Event>{sunk(B, 4, s.west)}));
            ASSERT_EQ(s.w.fleets.size(), 1u);
            EXPECT_EQ(s.fleet(0).owner, A);
            continue;
        }
        EXPECT_EQ(s.fleet(0).ships[0], k.ships_left);
        EXPECT_EQ(s.fleet(0).wear[0], k.wear);
        EXPECT_EQ(events.size(), k.ships_left < 4 ? 1u : 0u);
    }
}

TEST(NavalBattle, OrganizationFallsInBattleAndRecoversOutOfIt) {
    Sea s;
    testing::declare_war(s.w, A, B);
    // A hundred cruisers and 40 battleships: both stay in battle.
    const std::size_t a = s.add(A, s.middle, WarFixture::ships(0, 0, 40), 40);
    s.add(B, s.middle, WarFixture::ships(0, 100));
    const std::size_t rested = s.add(C, s.east, WarFixture::ships(1), 996);
    s.hour();
    EXPECT_EQ(s.fleet(a).organization, 0u);
    EXPECT_EQ(s.fleet(rested).organization, 1000u);
}

TEST(NavalBattle, BatteredFleetsBreakOffForThePort) {
    // A's fleet at east under a patrol; C's cruisers keep it in battle. The
    // nearest of A's ports is c_mount, made coastal but with no sea beside it;
    // the first reachable is a_hills (nearer than a_port).
    struct Case {
        std::uint32_t organization;
        bool retreats;
    };
    for (const Case k : {Case{290, false}, Case{289, true}}) {
        SCOPED_TRACE(k.organization);
        Sea s;
        s.map.g.provinces[s.c_mount.index()].coastal = true;
        s.map.g.build_routes();
        s.w.provinces[s.c_mount.index()].controller = A;
        testing::declare_war(s.w, A, C);
        const std::size_t a = s.add(A, s.east, WarFixture::ships(0, 0, 40), k.organization);
        s.fleet(a).mission = Mission{MissionKind::Patrol, s.east};
        s.add(C, s.east, WarFixture::ships(0, 100));
        s.hour();
        EXPECT_EQ(s.fleet(a).organization, k.organization - 40);
        if (k.retreats) {
            EXPECT_EQ(s.fleet(a).movement, (Movement{{s.middle, s.west, s.a_hills}, 0}));
        } else {
            EXPECT_EQ(s.fleet(a).movement, std::nullopt);
        }
        EXPECT_EQ(s.fleet(a).mission, (Mission{MissionKind::Patrol, s.east}));
    }
    {
        // A fleet already bound for a port keeps its route; one bound for a sea zone
        // is sent to port instead.
        Sea s;
        testing::declare_war(s.w, A, C);
        const std::size_t home = s.add(A, s.east, WarFixture::ships(0, 0, 40), 100);
        s.fleet(home).movement = Movement{{s.middle, s.b_port}, 0};
        s.w.provinces[s.b_port.index()].controller = A;
        const std::size_t away = s.add(A, s.east, WarFixture::ships(0, 0, 40), 100);
        s.fleet(away).movement = Movement{{s.middle}, 0};
        s.add(C, s.east, WarFixture::ships(0, 100));
        s.hour();
        // Both sailed 3500 toward middle this hour.
        EXPECT_EQ(s.fleet(home).movement, (Movement{{s.middle, s.b_port}, 3500}));
        EXPECT_EQ(s.fleet(away).movement, (Movement{{s.middle, s.b_port}, 0}));
    }
}

TEST(NavalMissions, PatrolSweepsTheZonesWithinTwoHops) {
    // Around middle: west, middle and east, swept in ascending id order and from
    // the last back to the first; from outside the sweep the fleet heads for the
    // area first.
    const WarFixture f;
    const std::pair<ProvinceId, std::vector<ProvinceId>> cases[] = {
        {f.west, {f.middle}},
        {f.middle, {f.east}},
        {f.east, {f.middle, f.west}},
        {f.a_port, {f.west, f.middle}},
    };
    for (const auto& [from, route] : cases) {
        SCOPED_TRACE(from.value);
        Sea t;
        const std::size_t i = t.add(A, from, WarFixture::ships(1));
        t.fleet(i).mission = Mission{MissionKind::Patrol, t.middle};
        t.hour();
        ASSERT_TRUE(t.fleet(i).movement);
        EXPECT_EQ(t.fleet(i).movement->path, route);
    }
}

TEST(NavalMissions, PatrolsHuntWeakerFleetsAndTroopsAtSea) {
    // Thirteen destroyers (power 39 x 390 = 15210) patrol around west, where they
    // stand; the sweep alone would take them to middle. Thirteen enemy destroyers
    // at east with wear 90 have power 39 x 300 = 11700, exactly 10/13: not hunted;
    // with wear 91 they are.
    for (const std::uint32_t wear : {90u, 91u}) {
        SCOPED_TRACE(wear);
        Sea s;
        testing::declare_war(s.w, A, B);
        const std::size_t hunter = s.add(A, s.west, WarFixture::ships(13));
        s.fleet(hunter).mission = Mission{MissionKind::Patrol, s.west};
        const std::size_t prey = s.add(B, s.east, WarFixture::ships(13));
        s.fleet(prey).wear[0] = wear;
        s.hour();
        const std::vector<ProvinceId> want =
            wear == 90 ? std::vector<ProvinceId>{s.middle} : std::vector<ProvinceId>{s.middle, s.east};
        EXPECT_EQ(s.path(hunter), want);
    }
    {
        // Enemy troops at sea are hunted whatever their number.
        Sea s;
        testing::declare_war(s.w, A, B);
        const std::size_t hunter = s.add(A, s.west, WarFixture::ships(1));
        s.fleet(hunter).mission = Mission{MissionKind::Patrol, s.west};
        s.w.spawn_division(B, 0, s.east, 0);
        s.hour();
        EXPECT_EQ(s.path(hunter), (std::vector<ProvinceId>{s.middle, s.east}));
    }
}

TEST(NavalMissions, BlockadesSailAndOnlyReadyFleetsOutOfBattleChoose) {
    Sea s;
    testing::declare_war(s.w, A, B);
    const std::size_t blockade = s.add(A, s.a_port, WarFixture::ships(1));
    s.fleet(blockade).mission = Mission{MissionKind::Blockade, s.middle};
    const std::size_t tired = s.add(A, s.a_port, WarFixture::ships(1), 599);
    s.fleet(tired).mission = Mission{MissionKind::Blockade, s.middle};
    const std::size_t fighting = s.add(A, s.east, WarFixture::ships(0, 0, 10));
    s.fleet(fighting).mission = Mission{MissionKind::Blockade, s.middle};
    // A movement without a path (a damaged save) counts as standing.
    const std::size_t stuck = s.add(A, s.west, WarFixture::ships(1));
    s.fleet(stuck).movement = Movement{{}, 0};
    s.fleet(stuck).mission = Mission{MissionKind::Blockade, s.middle};
    s.add(B, s.east, WarFixture::ships(0, 0, 0, 1));  // sunk within the hour, after the others
    s.hour();
    EXPECT_EQ(s.fleet(blockade).movement, (Movement{{s.west, s.middle}, 5000}));
    EXPECT_EQ(s.fleet(tired).movement, std::nullopt);
    EXPECT_EQ(s.fleet(fighting).movement, std::nullopt);
    EXPECT_EQ(s.fleet(stuck).movement, (Movement{{s.middle}, 5000}));
}

TEST(NavalMovement, OneZoneAnHourAtTheSlowestPace) {
    Sea s;
    // west -> middle is 20000 long; destroyers and a submarine sail at 3000.
    const std::size_t carried = s.add(A, s.west, WarFixture::ships(1, 0, 0, 1));
    s.fleet(carried).movement = Movement{{s.middle, s.east}, 39999};
    const std::size_t slow = s.add(A, s.west, WarFixture::ships(1, 0, 0, 1));
    s.fleet(slow).movement = Movement{{s.middle}, 16000};
    const std::size_t arriving = s.add(A, s.west, WarFixture::ships(1));
    s.fleet(arriving).movement = Movement{{s.middle}, 15000};
    s.hour();
    EXPECT_EQ(s.fleet(carried).location, s.middle);
    EXPECT_EQ(s.fleet(carried).movement, (Movement{{s.east}, 22999}));
    EXPECT_EQ(s.fleet(slow).location, s.west);
    EXPECT_EQ(s.fleet(slow).movement, (Movement{{s.middle}, 19000}));
    EXPECT_EQ(s.fleet(arriving).location, s.middle);
    EXPECT_EQ(s.fleet(arriving).movement, std::nullopt);
}

TEST(NavalMovement, PortsLostAheadEndTheWayEnemySeasDoNot) {
    Sea s;
    testing::declare_war(s.w, A, B);
    const std::size_t to_port = s.add(A, s.west, WarFixture::ships(1));
    s.fleet(to_port).movement = Movement{{s.a_port}, 20000};
    s.w.provinces[s.a_port.index()].controller = B;
    const std::size_t into_enemy = s.add(A, s.west, WarFixture::ships(0, 0, 10));
    s.fleet(into_enemy).movement = Movement{{s.middle}, 19000};
    s.add(B, s.middle, WarFixture::ships(10));
    s.hour();
    EXPECT_EQ(s.fleet(to_port).location, s.west);
    EXPECT_EQ(s.fleet(to_port).movement, std::nullopt);
    EXPECT_EQ(s.fleet(into_enemy).location, s.middle);
    EXPECT_EQ(s.fleet(into_enemy).movement, std::nullopt);
    // It arrived in time to fight: 10 destroyers fired 30 at its battleships.
    EXPECT_EQ(s.fleet(into_enemy).wear, (Ships{0, 0, 30, 0}));
}

TEST(NavalStep, ContentGuardsKeepTheArithmeticSound) {
    // The loader keeps these figures away; the step stays sound without it.
    Sea s;
    auto odd = std::make_shared<content::Content>(*s.content);
    odd->ships[0].speed = 0;      // destroyers never advance
    odd->ships[1].hull = 0;       // cruisers are no target and lose nothing
    odd->ships[3].stealth = 1500;  // submarines take nothing
    s.content = odd;
    testing::declare_war(s.w, A, B);
    const std::size_t still = s.add(A, s.a_port, WarFixture::ships(1));
    s.fleet(still).movement = Movement{{s.west}, 999999};
    s.add(A, s.east, WarFixture::ships(0, 0, 10));
    const std::size_t target = s.add(B, s.east, WarFixture::ships(0, 5, 0, 3));
    EXPECT_TRUE(s.hour().empty());
    EXPECT_EQ(s.fleet(still).location, s.a_port);
    EXPECT_EQ(s.fleet(target).ships, WarFixture::ships(0, 5, 0, 3));
    EXPECT_EQ(s.fleet(target).wear, (Ships{0, 0, 0, 0}));
}

TEST(NavalStep, TroopsAtSeaUnderEnemyFleetsAreLost) {
    Sea s;
    testing::declare_war(s.w, A, B);
    s.add(A, s.middle, WarFixture::ships(1));
    s.w.spawn_division(B, 0, s.middle, 0);
    s.w.divisions.back().strength = 100;
    // C's division in middle is not at war; N's in east is out of reach.
    s.w.spawn_division(C, 0, s.middle, 0);
    EXPECT_TRUE(s.hour().empty());
    ASSERT_EQ(s.w.divisions.size(), 2u);
    EXPECT_EQ(s.w.divisions[0].strength, 40u);
    EXPECT_EQ(s.w.divisions[0].organization, 880u);
    EXPECT_EQ(s.w.divisions[1].strength, 1000u);

    // The next hour the division is lost, reported after the hour's sinkings.
    s.add(A, s.west, WarFixture::ships(10));
    s.add(B, s.west, WarFixture::ships(1));
    const Division& d = s.w.divisions[0];
    const Event lost = ev::DivisionDestroyed{B, d.number, d.template_.name, s.middle};
    EXPECT_EQ(s.hour(), (std::vector<Event>{sunk(B, 1, s.west), lost}));
    ASSERT_EQ(s.w.divisions.size(), 1u);
    EXPECT_EQ(s.w.divisions[0].owner, C);
}

TEST(NavalStep, AnAlliedFleetProtectsTroopsAtSea) {
    Sea s;
    testing::ally(s.w, {B, N});
    testing::declare_war(s.w, A, B);
    s.add(A, s.middle, WarFixture::ships(1));
    s.add(N, s.middle, WarFixture::ships(1));
    s.w.spawn_division(B, 0, s.middle, 0);
    s.hour();
    EXPECT_EQ(s.w.divisions[0].strength, 1000u);
}

TEST(NavalStep, PortsRepairFourPercentOfAHullAnHour) {
    Sea s;
    const std::size_t i = s.add(A, s.a_port, WarFixture::ships(0, 1, 0, 1), 500);
    s.fleet(i).wear = {0, 10, 0, 10};
    const std::size_t at_sea = s.add(A, s.west, WarFixture::ships(0, 1));
    s.fleet(at_sea).wear = {0, 10, 0, 0};
    s.hour();
    // Cruisers (hull 90) lose 3; submarines (hull 20) nothing, in 32-bit
    // arithmetic 20 x 40 / 1000 = 0.
    EXPECT_EQ(s.fleet(i).wear, (Ships{0, 7, 0, 10}));
    EXPECT_EQ(s.fleet(i).organization, 508u);
    EXPECT_EQ(s.fleet(at_sea).wear, (Ships{0, 10, 0, 0}));
}

}  // namespace
}  // namespace corvane
