// Commander experience, the command bonus of divisions, pruning the armies and
// commanders of fallen countries, and the monthly commissioning.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include "sim/content/content.hpp"
#include "sim/war/army.hpp"
#include "sim/world/event.hpp"
#include "sim/world_fixture.hpp"

namespace corvane {
namespace {

using testing::fixture_world;

/// The base content's army rules.
content::Content army_content() {
    // Only the army rules are set; every other rule keeps its default value.
    content::Content c;
    c.rules.divisions_per_army = 12;
    c.rules.commander_attack_per_level = 50;
    c.rules.commander_defense_per_level = 50;
    c.rules.commander_logistics_per_level = 50;
    c.rules.commander_planning_per_level = 100;
    c.rules.commander_experience_per_level = 800;
    c.rules.generation_bonus_permille = 200;
    return c;
}

// The fixture: ARN's division 0 stands in army 0 led by commander 0 "Varo Tesk"
// (skills 3, 1, 2, 5); commander 1 is free; BEL's division 1 has no army.

TEST(GainExperience, TheEightHundredthHourImprovesARandomSkillBelowFive) {
    const content::Content content = army_content();
    WorldState w = fixture_world();
    // Experience 798 becomes 799 on the first call, short of the 800 per level, so nothing
    // improves and no number is drawn; the second call brings it to 800 and draws the skill.
    w.commanders[0].experience = 798;
    const std::vector<DivisionId> fought{DivisionId{0}};

    const Rng before = w.rng;
    EXPECT_TRUE(command::gain_experience(content.rules, w, fought).empty());
    EXPECT_EQ(w.commanders[0].experience, 799u);
    EXPECT_EQ(w.rng, before);

    Rng replay = w.rng;
    // Only skills below 5 can be drawn, indices 0 to 2 here, by a single below(3).
    const std::array<std::uint8_t, 3> below_five{0, 1, 2};  // planning is already 5
    const std::uint8_t skill = below_five[replay.below(3)];
    const std::vector<Event> events = command::gain_experience(content.rules, w, fought);
    EXPECT_EQ(w.commanders[0].experience, 800u);
    EXPECT_EQ(w.rng, replay);
    std::array<std::uint8_t, 4> skills{3, 1, 2, 5};
    ++skills[skill];
    EXPECT_EQ(w.commanders[0].skills, skills);
    // The event names the country, the commander by name and the index of the raised skill.
    EXPECT_EQ(events, (std::vector<Event>{ev::CommanderImproved{CountryId{0}, "Varo Tesk", skill}}));
}

// At 799 one hour reaches 800, but with every skill at 5 there is nothing to raise: experience
// still grows, no number is drawn and no event is made.
TEST(GainExperience, AllSkillsAtFiveGainExperienceButDrawNothing) {
    const content::Content content = army_content();
    WorldState w = fixture_world();
    w.commanders[0].skills = {5, 5, 5, 5};
    w.commanders[0].experience = 799;
    const Rng before = w.rng;
    EXPECT_TRUE(command::gain_experience(content.rules, w, std::vector<DivisionId>{DivisionId{0}}).empty());
    EXPECT_EQ(w.commanders[0].experience, 800u);
    EXPECT_EQ(w.rng, before);
}

TEST(GainExperience, AnArmyGainsOnePointAnHourHoweverManyOfItsDivisionsFight) {
    const content::Content content = army_content();
    WorldState w = fixture_world();
    w.spawn_division(CountryId{0}, 0, ProvinceId{0}, 0);
    w.divisions.back().army = ArmyId{0};
    // Division 0 is listed twice and division 2 shares its army; division 1 is BEL's and has no
    // army, and 77 names no division. Army 0's commander still gains exactly one point, and the
    // free commander 1 gains none.
    const std::vector<DivisionId> fought{DivisionId{0}, DivisionId{2}, DivisionId{0}, DivisionId{1}, DivisionId{77}};
    command::gain_experience(content.rules, w, fought);
    EXPECT_EQ(w.commanders[0].experience, 1u);
    EXPECT_EQ(w.commanders[1].experience, 0u);
}

TEST(GainExperience, ArmiesInAscendingIdOrderAndNoPointWithoutACommander) {
    content::Content content = army_content();
    content.rules.commander_experience_per_level = 0;  // counts as 1: every hour improves
    WorldState w = fixture_world();
    // Army 5 (raised later, listed later) is led by commander 1; army 0 loses its commander.
    w.armies.push_back(Army{ArmyId{5}, CountryId{0}, 2, CommanderId{1}, std::nullopt, false});
    w.commanders[1].army = ArmyId{5};
    w.next_army = 6;
    w.spawn_division(CountryId{0}, 0, ProvinceId{0}, 0);
    w.divisions.back().army = ArmyId{5};

    // The divisions are passed with army 5's first, yet the events come in army id order: army 0's
    // Varo Tesk, then army 5's Ilsa Mor.
    const std::vector<Event> both = command::gain_experience(content.rules, w, std::vector{DivisionId{2}, DivisionId{0}});
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(std::get<ev::CommanderImproved>(both[0]).name, "Varo Tesk");
    EXPECT_EQ(std::get<ev::CommanderImproved>(both[1]).name, "Ilsa Mor");

    w.armies[0].commander.reset();
    w.commanders[0].army.reset();
    // Army 0 now has no commander, so only commander 1 gains: commander 0 stays at 1 and commander
    // 1 reaches 2.
    const std::vector<Event> one = command::gain_experience(content.rules, w, std::vector{DivisionId{0}, DivisionId{2}});
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(w.commanders[0].experience, 1u);
    EXPECT_EQ(w.commanders[1].experience, 2u);
}

TEST(GainExperience, TheEventKeepsTheNameAfterTheCommanderIsPruned) {
    content::Content content = army_content();
    content.rules.commander_experience_per_level = 1;
    WorldState w = fixture_world();
    const std::vector<Event> events = command::gain_experience(content.rules, w, std::vector{DivisionId{0}});
    ASSERT_EQ(events.size(), 1u);
    w.countries[0].alive = false;
    command::prune(w);
    EXPECT_TRUE(w.commanders.empty());
    // The event holds its own copy of the name, so removing the commander from the world leaves
    // the name readable.
    EXPECT_EQ(std::get<ev::CommanderImproved>(events[0]).name, "Varo Tesk");
}

TEST(GainExperience, ExperienceStopsAtItsLargestValue) {
    content::Content content = army_content();
    content.rules.commander_experience_per_level = 1;
    WorldState w = fixture_world();
    w.commanders[0].experience = std::numeric_limits<std::uint32_t>::max();
    const Rng before = w.rng;
    // Experience already at the largest uint32 cannot grow, so no level is reached and nothing is
    // drawn.
    EXPECT_TRUE(command::gain_experience(content.rules, w, std::vector{DivisionId{0}}).empty());
    EXPECT_EQ(w.commanders[0].experience, std::numeric_limits<std::uint32_t>::max());
    EXPECT_EQ(w.rng, before);
}

struct BonusCase {
    const char* what;
    std::array<std::uint8_t, 4> skills;  // of the leading commander; none when all 0xFF
    std::int32_t attack_mod;             // research + penalty, split evenly
    std::int32_t defense_mod;
    std::int32_t org_mod;
    std::uint32_t level;  // mean generation of the equipment, times 1,000,000
    // Expected attack, defense, logistics and planning factors, with 1000 meaning no change.
    CommandBonus want;
};

constexpr std::array<std::uint8_t, 4> no_commander{0xFF, 0xFF, 0xFF, 0xFF};

TEST(RefreshBonuses, CommanderSkillsNationalModifiersAndEquipment) {
    // Each skill above 1 adds its per-level rule once per step; attack 5, for example, gives 1000
    // + 50 × 4 = 1200. The attack and defense modifiers scale the first two factors and the org
    // modifier scales the fourth, never below 0, so -1200 gives 0. A mean of 1.5 generations
    // multiplies attack and defense by 1000 + 200 / 2 = 1100. In the last case attack is 1150 ×
    // 1250 / 1000 = 1437, then 1437 × 1100 / 1000 = 1580, floored after each step.
    const BonusCase cases[] = {
        {"attack 5 and planning 3", {5, 1, 2, 3}, 0, 0, 0, 1'000'000, {1200, 1000, 1050, 1200}},
        {"skill 0 counts as 1", {0, 0, 0, 0}, 0, 0, 0, 1'000'000, {1000, 1000, 1000, 1000}},
        {"no commander", no_commander, 100, -40, -200, 1'000'000, {1100, 960, 1000, 800}},
        {"modifiers at -1000 give 0", {5, 5, 5, 5}, -1000, -1200, -1000, 1'000'000, {0, 0, 1200, 0}},
        {"newer equipment", {5, 1, 1, 1}, 0, 0, 0, 1'500'000, {1320, 1100, 1000, 1000}},
        {"everything at once", {4, 2, 1, 2}, 250, -100, 50, 1'500'000, {1580, 1039, 1000, 1155}},
    };
    const content::Content content = army_content();
    for (const BonusCase& c : cases) {
        SCOPED_TRACE(c.what);
        WorldState w = fixture_world();
        Country& arn = w.countries[0];
        // Each modifier is split between research and the home penalty, which are added: 250
        // becomes 125 and 125, and -40 becomes -20 and -20.
        arn.research.modifiers.attack = c.attack_mod / 2;
        arn.home.penalty.attack = c.attack_mod - c.attack_mod / 2;
        arn.research.modifiers.defense = c.defense_mod / 2;
        arn.home.penalty.defense = c.defense_mod - c.defense_mod / 2;
        arn.research.modifiers.org_recovery = c.org_mod / 2;
        arn.home.penalty.org_recovery = c.org_mod - c.org_mod / 2;
        // Both equipment entries get the same level, so their mean is c.level.
        arn.economy.level = {c.level, c.level};
        if (c.skills == no_commander) {
            w.armies[0].commander.reset();
            w.commanders[0].army.reset();
        } else {
            w.commanders[0].skills = c.skills;
        }
        command::refresh_bonuses(content, w);
        EXPECT_EQ(w.divisions[0].bonus, c.want);
        // BEL's division has no army and no modifiers.
        EXPECT_EQ(w.divisions[1].bonus, CommandBonus{});
    }
}

TEST(RefreshBonuses, HugeRulesAndModifiersSaturateInsteadOfWrapping) {
    content::Content content = army_content();
    content.rules.commander_attack_per_level = std::numeric_limits<std::uint32_t>::max();
    content.rules.commander_logistics_per_level = std::numeric_limits<std::uint32_t>::max();
    WorldState w = fixture_world();
    Country& arn = w.countries[0];
    arn.research.modifiers.defense = std::numeric_limits<std::int32_t>::max();
    arn.home.penalty.defense = std::numeric_limits<std::int32_t>::max();
    arn.research.modifiers.org_recovery = std::numeric_limits<std::int32_t>::min();
    arn.home.penalty.org_recovery = std::numeric_limits<std::int32_t>::min();
    w.commanders[0].skills = {5, 1, 5, 1};
    command::refresh_bonuses(content, w);
    constexpr std::uint32_t max = std::numeric_limits<std::uint32_t>::max();
    // Attack and logistics at skill 5 overflow 1000 + max × 4 and stop at the largest value, and
    // two maximal defense modifiers stop there too. Two minimal org modifiers push the factor
    // below 0, so planning becomes 0.
    EXPECT_EQ(w.divisions[0].bonus, (CommandBonus{max, max, max, 0}));
}

/// The bonus of every division found the plain way: the first army and the first
/// commander with the id, in list order, by a scan.
std::vector<CommandBonus> linear_bonuses(const content::Content& content, WorldState w) {
    // The world is taken by value, so writing the bonuses leaves the caller's world as it was.
    for (Division& d : w.divisions) {
        const Commander* leader = nullptr;
        const Army* army = d.army ? w.army(*d.army) : nullptr;
        if (army && army->commander) {
            for (const Commander& c : w.commanders) {
                // Ids may repeat in the random test, so the first matching commander in list order
                // is taken.
                if (c.id == *army->commander) {
                    leader = &c;
                    break;
                }
            }
        }
        // Only the commander decides the bonus here (neutral country), so the four
        // skill levels are the whole answer.
        const std::array<std::uint8_t, 4> s = leader ? leader->skills : std::array<std::uint8_t, 4>{1, 1, 1, 1};
        // Skill 0 or 1 gives 1000; a per-level rule of 50 with skill 4 gives 1000 + 50 × 3 = 1150.
        const auto level = [](std::uint32_t per, std::uint8_t skill) {
            return static_cast<std::uint32_t>(1000 + per * (skill > 1 ? skill - 1u : 0u));
        };
        d.bonus = CommandBonus{level(content.rules.commander_attack_per_level, s[0]),
                               level(content.rules.commander_defense_per_level, s[1]),
                               level(content.rules.commander_logistics_per_level, s[2]),
                               level(content.rules.commander_planning_per_level, s[3])};
    }
    std::vector<CommandBonus> out;
    for (const Division& d : w.divisions) out.push_back(d.bonus);
    return out;
}

TEST(RefreshBonuses, TheIdIndexFindsTheSameRecordsAsAScan) {
    const content::Content content = army_content();
    Rng rng{99};
    for (int round = 0; round < 200; ++round) {
        WorldState w = fixture_world();
        w.divisions.clear();
        w.armies.clear();
        w.commanders.clear();
        // Few ids for many records, so that ids repeat and some are missing.
        const std::uint32_t ids = 1 + rng.below(6);
        for (std::uint32_t k = rng.below(8); k > 0; --k) {
            std::optional<CommanderId> leader;
            if (rng.below(4) != 0) leader = CommanderId{rng.below(ids)};
            w.armies.push_back(Army{ArmyId{rng.below(ids)}, CountryId{0}, k, leader, std::nullopt, false});
        }
        for (std::uint32_t k = rng.below(8); k > 0; --k) {
            const std::array<std::uint8_t, 4> skills{static_cast<std::uint8_t>(rng.below(7)),
                                                     static_cast<std::uint8_t>(rng.below(7)),
                                                     static_cast<std::uint8_t>(rng.below(7)),
                                                     static_cast<std::uint8_t>(rng.below(7))};
            w.commanders.push_back(Commander{CommanderId{rng.below(ids)}, CountryId{0}, "c", 0, skills, 0, {}});
        }
        for (std::uint32_t k = rng.below(10); k > 0; --k) {
            w.spawn_division(CountryId{0}, 0, ProvinceId{0}, 0);
            if (rng.below(5) != 0) w.divisions.back().army = ArmyId{rng.below(ids)};
        }
        const std::vector<CommandBonus> want = linear_bonuses(content, w);
        command::refresh_bonuses(content, w);
        // refresh_bonuses must pick the same army and commander as the scan, the first in list
        // order, for every division.
        for (std::size_t i = 0; i < want.size(); ++i) ASSERT_EQ(w.divisions[i].bonus, want[i]) << "round " << round;
    }
}

TEST(Prune, RemovesTheFallenAndKeepsTheOrderOfTheRest) {
    WorldState w = fixture_world();
    w.armies = {Army{ArmyId{0}, CountryId{0}, 1, {}, {}, false}, Army{ArmyId{1}, CountryId{1}, 1, {}, {}, false},
                Army{ArmyId{2}, CountryId{2}, 1, {}, {}, false}, Army{ArmyId{3}, CountryId{0}, 2, {}, {}, false},
                Army{ArmyId{4}, CountryId{1}, 2, {}, {}, false}};
    w.commanders = {Commander{CommanderId{0}, CountryId{1}, "a", 0, {1, 1, 1, 1}, 0, {}},
                    Commander{CommanderId{1}, CountryId{2}, "b", 0, {1, 1, 1, 1}, 0, {}},
                    Commander{CommanderId{2}, CountryId{3}, "c", 0, {1, 1, 1, 1}, 0, {}},
                    Commander{CommanderId{3}, CountryId{0}, "d", 0, {1, 1, 1, 1}, 0, {}}};
    // BEL falls and country 3 is already dead, so armies 1 and 4 and commanders 0 and 2, which
    // they own, go away. Everything else keeps its order, and the divisions are not touched.
    w.countries[1].alive = false;  // DUN (3) is dead already
    const std::size_t divisions = w.divisions.size();
    command::prune(w);
    std::vector<std::uint32_t> armies;
    for (const Army& a : w.armies) armies.push_back(a.id.value);
    std::vector<std::uint32_t> commanders;
    for (const Commander& c : w.commanders) commanders.push_back(c.id.value);
    EXPECT_EQ(armies, (std::vector<std::uint32_t>{0, 2, 3}));
    EXPECT_EQ(commanders, (std::vector<std::uint32_t>{1, 3}));
    EXPECT_EQ(w.divisions.size(), divisions);
}

TEST(Monthly, OneCommanderAMonthUntilOnePerTwelveDivisionsAndASpare) {
    const content::Content content = army_content();
    WorldState w = fixture_world();
    w.divisions.clear();
    w.armies.clear();
    w.commanders.clear();
    for (int k = 0; k < 13; ++k) w.spawn_division(CountryId{0}, 0, ProvinceId{0}, 0);
    for (int k = 0; k < 12; ++k) w.spawn_division(CountryId{1}, 0, ProvinceId{2}, 0);
    // COR has no divisions; DUN is dead.
    const auto counts = [&w] {
        // Counts commanders by owner index, for the fixture's four countries.
        std::array<int, 4> n{};
        for (const Commander& c : w.commanders) ++n[c.owner.index()];
        return n;
    };
    command::monthly(content, w);
    // Each month a living country gets one commander while it has fewer than its divisions over
    // 12, rounded up, plus one: ARN 2 + 1 = 3, BEL 1 + 1 = 2, COR 0 + 1 = 1. Dead DUN gets none.
    EXPECT_EQ(counts(), (std::array<int, 4>{1, 1, 1, 0}));
    for (int month = 0; month < 5; ++month) command::monthly(content, w);
    EXPECT_EQ(counts(), (std::array<int, 4>{3, 2, 1, 0}));
    // Commissioned in country order each month: ARN, BEL, COR, then ARN, BEL, then ARN.
    std::vector<std::uint16_t> owners;
    for (const Commander& c : w.commanders) owners.push_back(c.owner.value);
    EXPECT_EQ(owners, (std::vector<std::uint16_t>{0, 1, 2, 0, 1, 0}));
}

}  // namespace
}  // namespace corvane
