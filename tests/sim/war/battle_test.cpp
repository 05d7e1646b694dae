// Land battles: division values, finding battles, frontage, damage, breaking of
// the defence, removal of destroyed divisions and organization recovery.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/json.hpp"
#include "sim/war/war.hpp"
#include "sim/war_fixture.hpp"
#include "sim/world/event.hpp"
#include "sim/world/world.hpp"

namespace corvane {
namespace {

using testing::WarFixture;

// Base templates: 0 infantry (attack 27, defense 32, width 15), 1 motorized,
// 2 armored (armor 600).
constexpr std::uint32_t kInfantry = 0;
constexpr std::uint32_t kArmored = 2;

/// A fixture world with A at war with B, and helpers to place divisions.
struct Front : WarFixture {
    WorldState w = world();
    Front() { testing::declare_war(w, A, B); }

    /// A trained division of the country at `at`, marching to `to` when given.
    Division& add(CountryId owner, ProvinceId at, std::optional<ProvinceId> to = std::nullopt,
                  std::uint32_t template_index = kInfantry) {
        w.spawn_division(owner, template_index, at, 0);
        Division& d = w.divisions.back();
        if (to) d.movement = Movement{{*to}, 0};
        return d;
    }
    Division& at(std::size_t i) { return w.divisions[i]; }

    std::vector<Event> hour() {
        const std::vector<Battle> battles = war::find_battles(geo(), w);
        return war::resolve_battles(geo(), *content, w, battles);
    }
};

TEST(DivisionValues, FullStrengthInfantry) {
    Front f;
    Division& d = f.add(WarFixture::A, f.a_cap);
    EXPECT_EQ(division_attack(d), 27000u);
    EXPECT_EQ(division_defense(d), 41000u);
    EXPECT_EQ(division_power(d), 68000u);
    d.organization = 0;
    d.supply = 0;
    d.strength = 500;
    d.bonus.attack = 1500;
    // 500 x 27 x 500 / 1000 = 6750; x 500 / 1000 = 3375; x 1500 / 1000.
    EXPECT_EQ(division_attack(d), 5062u);
}

TEST(FindBattles, AttackersDefendersAndWhatOpensNone) {
    Front f;
    f.add(WarFixture::A, f.a_forest, f.b_cap);        // 0
    f.add(WarFixture::B, f.b_cap);                    // 1: defender
    f.add(WarFixture::A, f.a_hills, f.b_cap);         // 2: second attacker
    f.add(WarFixture::B, f.b_cap).training = 5;       // 3: untrained, no defender
    f.add(WarFixture::A, f.a_port, f.west);           // 4: a step to sea opens none
    f.add(WarFixture::A, f.a_cap, f.a_forest);        // 5: no enemies there
    f.add(WarFixture::A, f.a_hills, f.b_port).training = 1;  // 6: untrained attacker
    f.add(WarFixture::B, f.b_port);                   // 7
    f.add(WarFixture::A, f.a_hills).movement = Movement{{}, 0};  // 8: empty path stands
    const std::vector<Battle> battles = war::find_battles(f.geo(), f.w);
    ASSERT_EQ(battles.size(), 1u);
    EXPECT_EQ(battles[0].province, f.b_cap);
    EXPECT_EQ(battles[0].attackers, (std::vector<DivisionId>{DivisionId{0}, DivisionId{2}}));
    EXPECT_EQ(battles[0].defenders, (std::vector<DivisionId>{DivisionId{1}}));
    EXPECT_EQ(war::divisions_in_battle(battles), (std::vector<DivisionId>{DivisionId{0}, DivisionId{2}, DivisionId{1}}));

    // Defenders are those of the country that opened the battle: C, at war with
    // B and N, joins A's battle without adding N's division to its defenders.
    Front g;
    testing::declare_war(g.w, WarFixture::C, WarFixture::B);
    testing::declare_war(g.w, WarFixture::C, WarFixture::N);
    g.add(WarFixture::A, g.a_forest, g.b_cap);  // 0
    g.add(WarFixture::N, g.b_cap);              // 1
    g.add(WarFixture::B, g.b_cap);              // 2
    g.add(WarFixture::C, g.b_hills, g.b_cap);   // 3
    g.add(WarFixture::C, g.c_mount, g.a_cap);   // 4: C has no enemy in a_cap
    const std::vector<Battle> joined = war::find_battles(g.geo(), g.w);
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_EQ(joined[0].attackers, (std::vector<DivisionId>{DivisionId{0}, DivisionId{3}}));
    EXPECT_EQ(joined[0].defenders, (std::vector<DivisionId>{DivisionId{2}}));
}

TEST(Resolve, TheWorkedExample) {
    Front f;
    f.add(WarFixture::A, f.a_forest, f.b_cap);
    f.add(WarFixture::A, f.a_forest, f.b_cap);
    f.add(WarFixture::B, f.b_cap);
    f.add(WarFixture::B, f.b_cap);
    const std::vector<Event> events = f.hour();
    EXPECT_TRUE(events.empty());
    for (std::size_t i : {0u, 1u}) {
        EXPECT_EQ(f.at(i).organization, 989u);
        EXPECT_EQ(f.at(i).strength, 998u);
        EXPECT_TRUE(f.at(i).movement);
    }
    for (std::size_t i : {2u, 3u}) {
        EXPECT_EQ(f.at(i).organization, 993u);
        EXPECT_EQ(f.at(i).strength, 999u);
    }
    EXPECT_EQ(f.w.countries[0].research.experience, (std::array<std::uint32_t, 3>{1, 0, 0}));
    EXPECT_EQ(f.w.countries[1].research.experience, (std::array<std::uint32_t, 3>{0, 1, 0}));
}

TEST(Resolve, FrontageAndTheReserve) {
    // Plains are 40 wide: two infantry divisions of 15 fight, the third waits.
    Front f;
    for (int i = 0; i < 3; ++i) f.add(WarFixture::A, f.a_forest, f.b_cap);
    for (int i = 0; i < 3; ++i) f.add(WarFixture::B, f.b_cap);
    f.at(5).organization = 500;  // the defender in reserve holds the line
    for (std::size_t i : {3u, 4u}) f.at(i).organization = 100;
    const std::vector<Event> events = f.hour();
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(f.at(2).organization, 1000u);  // reserve attacker untouched
    // The engaged defenders at organization 100 strike back with 22550 each.
    EXPECT_EQ(f.at(0).organization, 994u);
    EXPECT_EQ(f.at(5).organization, 500u);
    EXPECT_EQ(f.at(3).organization, 93u);
    // Once the reserve is broken too, the defence breaks.
    f.at(5).organization = 99;
    const std::vector<Event> broken = f.hour();
    ASSERT_EQ(broken.size(), 1u);
    EXPECT_EQ(std::get<ev::BattleWon>(broken[0]).defenders, 3u);

    // A first division wider than the terrain still fights, alone.
    Front g;
    g.add(WarFixture::A, g.a_forest, g.b_cap).template_.stats.width = 50;
    g.add(WarFixture::A, g.a_forest, g.b_cap);
    g.add(WarFixture::B, g.b_cap);
    g.hour();
    EXPECT_EQ(g.at(0).organization, 989u);
    EXPECT_EQ(g.at(1).organization, 1000u);
    EXPECT_EQ(g.at(2).organization, 993u);  // hit by the first attacker alone
}

TEST(Resolve, TerrainSeaAndArmour) {
    struct Case {
        const char* name;
        bool from_sea;        // the attacker stands in the middle sea, landing on b_port
        bool mountains;       // C's mountain province instead of B's plains
        std::uint64_t armor;  // the defender's armour share
        std::uint32_t org, strength;
    };
    const Case cases[] = {
        // One against one: 27000 x 28 / 100000 = 7, a loss of 7000 per mille.
        {"plains", false, false, 0, 993, 999},
        {"mountains halve the attack", false, true, 0, 997, 1000},
        {"an attack from the sea counts half", true, false, 0, 997, 1000},
        {"armour 1000 takes 60 %", false, false, 1000, 996, 1000},
        {"armour 600 takes 76 %", false, false, 600, 995, 999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Front f;
        testing::declare_war(f.w, WarFixture::A, WarFixture::C);
        const ProvinceId target = c.mountains ? f.c_mount : c.from_sea ? f.b_port : f.b_cap;
        const ProvinceId start = c.mountains ? f.b_hills : c.from_sea ? f.middle : f.a_forest;
        f.add(WarFixture::A, start, target);
        f.add(c.mountains ? WarFixture::C : WarFixture::B, target).template_.stats.armor_permille = c.armor;
        f.hour();
        EXPECT_EQ(f.at(1).organization, c.org);
        EXPECT_EQ(f.at(1).strength, c.strength);
    }

    // The base armored division's template has armour 600.
    Front f;
    EXPECT_EQ(f.add(WarFixture::B, f.b_cap, std::nullopt, kArmored).template_.stats.armor_permille, 600u);
}

TEST(Resolve, NoDamageStillGivesExperience) {
    Front f;
    f.add(WarFixture::A, f.a_forest, f.b_cap).strength = 1;
    f.add(WarFixture::B, f.b_cap).strength = 1;
    const WorldState before = f.w;
    f.hour();
    EXPECT_EQ(f.at(0), before.divisions[0]);
    EXPECT_EQ(f.at(1), before.divisions[1]);
    EXPECT_EQ(f.w.countries[0].research.experience[0], 1u);
    EXPECT_EQ(f.w.countries[1].research.experience[1], 1u);
}

TEST(Resolve, AttackerAndDefenderInTwoBattles) {
    Front f;
    f.add(WarFixture::A, f.a_forest, f.b_cap);  // attacks b_cap, defends a_forest
    f.add(WarFixture::B, f.b_cap, f.a_forest);  // defends b_cap, attacks a_forest
    const std::vector<Battle> battles = war::find_battles(f.geo(), f.w);
    ASSERT_EQ(battles.size(), 2u);
    EXPECT_EQ(battles[0].province, f.b_cap);
    war::resolve_battles(f.geo(), *f.content, f.w, battles);
    // First battle, on plains: A takes 11 and B 7. Second, in A's forest (defense
    // 150) and with those losses: A (organization 989) takes 6, B (993) takes 11.
    EXPECT_EQ(f.at(0).organization, 983u);
    EXPECT_EQ(f.at(1).organization, 982u);
}

TEST(Resolve, BreakingRetreatAndDestruction) {
    {
        // B's division falls back to b_hills, its first own land neighbour without
        // enemies; its organization stays, its movement goes.
        Front f;
        f.add(WarFixture::A, f.a_forest, f.b_cap);
        Division& d = f.add(WarFixture::B, f.b_cap, f.b_port);
        d.organization = 50;
        const std::vector<Event> events = f.hour();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(std::get<ev::BattleWon>(events[0]),
                  (ev::BattleWon{WarFixture::A, WarFixture::B, f.b_cap, 1, 0}));
        EXPECT_EQ(f.at(1).location, f.b_hills);
        EXPECT_EQ(f.at(1).movement, std::nullopt);
        EXPECT_EQ(f.at(1).organization, 43u);
        EXPECT_EQ(f.w.countries[0].research.experience, (std::array<std::uint32_t, 3>{1, 0, 2}));
    }
    {
        // An enemy in b_hills closes it, b_port is next; a second defender may
        // follow into the same province.
        Front f;
        f.add(WarFixture::A, f.a_forest, f.b_cap);
        f.add(WarFixture::B, f.b_cap).organization = 50;
        f.add(WarFixture::B, f.b_cap).organization = 50;
        f.add(WarFixture::A, f.b_hills);
        f.hour();
        EXPECT_EQ(f.at(1).location, f.b_port);
        EXPECT_EQ(f.at(2).location, f.b_port);
    }
    {
        // B's division retreats, its ally N's division has no land of its own to
        // go to and is destroyed: one BattleWon, then its DivisionDestroyed.
        Front f;
        testing::declare_war(f.w, WarFixture::A, WarFixture::N);
        f.add(WarFixture::A, f.a_forest, f.b_cap);
        f.add(WarFixture::B, f.b_cap).organization = 50;
        f.add(WarFixture::N, f.b_cap).organization = 50;
        const std::vector<Event> events = f.hour();
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(std::get<ev::BattleWon>(events[0]), (ev::BattleWon{WarFixture::A, WarFixture::B, f.b_cap, 2, 1}));
        EXPECT_EQ(std::get<ev::DivisionDestroyed>(events[1]),
                  (ev::DivisionDestroyed{WarFixture::N, 1, "Infantry Division", f.b_cap}));
        EXPECT_EQ(f.w.countries[0].research.experience[2], 12u);
        ASSERT_EQ(f.w.divisions.size(), 2u);
        EXPECT_EQ(f.at(1).location, f.b_hills);
    }
    {
        // An attacker worn down to strength 0 is removed too; an attacker broken
        // below 100 organization stops.
        Front f;
        f.add(WarFixture::A, f.a_forest, f.b_cap).strength = 2;
        f.add(WarFixture::A, f.a_forest, f.b_cap).organization = 105;
        f.add(WarFixture::B, f.b_cap);
        f.add(WarFixture::B, f.b_cap);
        const std::vector<Event> events = f.hour();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(std::get<ev::DivisionDestroyed>(events[0]).owner, WarFixture::A);
        ASSERT_EQ(f.w.divisions.size(), 3u);
        EXPECT_EQ(f.at(0).organization, 94u);
        EXPECT_EQ(f.at(0).movement, std::nullopt);
    }
}

TEST(Recover, SupplyMovementAndPlanning) {
    struct Case {
        const char* name;
        std::uint32_t supply;
        bool moving;
        std::uint32_t planning;
        std::uint32_t training;
        std::uint32_t organization;
        std::uint32_t after;
    };
    const Case cases[] = {
        {"full supply standing", 1000, false, 1000, 0, 500, 504},
        {"full supply moving", 1000, true, 1000, 0, 500, 501},
        {"supply 400 standing", 400, false, 1000, 0, 500, 501},
        {"supply 400 moving", 400, true, 1000, 0, 500, 500},
        {"planning 1500", 1000, false, 1500, 0, 500, 506},
        {"in training", 1000, false, 1000, 3, 500, 500},
        {"capped", 1000, false, 1000, 0, 998, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Front f;
        Division& d = f.add(WarFixture::A, f.a_cap, c.moving ? std::optional{f.a_forest} : std::nullopt);
        d.supply = c.supply;
        d.bonus.planning = c.planning;
        d.training = c.training;
        d.organization = c.organization;
        war::recover(f.w, {});
        EXPECT_EQ(f.at(0).organization, c.after);
    }
    // Divisions of this hour's battles recover nothing.
    Front f;
    f.add(WarFixture::A, f.a_forest, f.b_cap).organization = 500;
    f.add(WarFixture::B, f.b_cap).organization = 500;
    f.add(WarFixture::B, f.b_hills).organization = 500;
    war::recover(f.w, war::find_battles(f.geo(), f.w));
    EXPECT_EQ(f.at(0).organization, 500u);
    EXPECT_EQ(f.at(1).organization, 500u);
    EXPECT_EQ(f.at(2).organization, 504u);
}

TEST(Resolve, SameWorldSameHour) {
    const auto run = [] {
        Front f;
        testing::declare_war(f.w, WarFixture::A, WarFixture::N);
        for (int i = 0; i < 4; ++i) f.add(WarFixture::A, f.a_forest, f.b_cap);
        for (int i = 0; i < 3; ++i) f.add(WarFixture::B, f.b_cap).organization = 120;
        f.add(WarFixture::N, f.b_cap).organization = 110;
        f.add(WarFixture::B, f.b_hills, f.a_forest);
        std::vector<std::vector<Event>> events;
        for (int h = 0; h < 6; ++h) events.push_back(f.hour());
        return std::pair{events, json::to_string(f.w)};
    };
    EXPECT_EQ(run(), run());
}

}  // namespace
}  // namespace corvane
