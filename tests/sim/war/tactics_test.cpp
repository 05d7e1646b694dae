// Battle tactics: the factor table, the sides of a battle, and the hourly upkeep
// of the tactic entries with the computer's choice.

#include <gtest/gtest.h>

#include <vector>

#include "sim/war/tactics.hpp"
#include "sim/war/war.hpp"
#include "sim/war_fixture.hpp"
#include "sim/world/event.hpp"
#include "sim/world/world.hpp"

namespace corvane {
namespace {

using testing::WarFixture;
using T = Tactic;

TEST(TacticFactors, TableAndCrossSideEntries) {
    struct Case {
        Tactic attacker, defender;
        std::uint64_t fa, fd;
    };
    const Case cases[] = {
        {T::Standard, T::Standard, 100, 100}, {T::Standard, T::Hold, 100, 100},
        {T::Standard, T::Elastic, 100, 85},   {T::Standard, T::Counterattack, 100, 115},
        {T::Assault, T::Standard, 110, 100},  {T::Assault, T::Hold, 80, 110},
        {T::Assault, T::Elastic, 125, 85},    {T::Assault, T::Counterattack, 100, 115},
        {T::Flank, T::Standard, 110, 100},    {T::Flank, T::Hold, 125, 100},
        {T::Flank, T::Elastic, 100, 85},      {T::Flank, T::Counterattack, 90, 125},
        {T::Barrage, T::Standard, 105, 100},  {T::Barrage, T::Hold, 100, 100},
        {T::Barrage, T::Elastic, 75, 85},     {T::Barrage, T::Counterattack, 125, 80},
        // A defender holding an attacker's tactic: 100 / 100 whatever attacks.
        {T::Assault, T::Flank, 100, 100},     {T::Barrage, T::Assault, 100, 100},
        // An attacker holding a defender's tactic is read as Standard.
        {T::Hold, T::Elastic, 100, 85},       {T::Counterattack, T::Standard, 100, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << static_cast<int>(c.attacker) << " vs " << static_cast<int>(c.defender));
        EXPECT_EQ(tactics::factors(c.attacker, c.defender), (std::pair{c.fa, c.fd}));
    }
}

/// A at war with B; A's division 0 in a_forest marches on b_cap, B's division 1
/// stands there. The world's date is 1936-01-01 00:00.
struct Fight : WarFixture {
    WorldState w = world();
    Fight() {
        testing::declare_war(w, A, B);
        w.spawn_division(A, 0, a_forest, 0);
        w.divisions.back().movement = Movement{{b_cap}, 0};
        w.spawn_division(B, 0, b_cap, 0);
    }
    std::vector<Battle> battles() const { return war::find_battles(geo(), w); }
    void hour() { tactics::hourly(*content, w, battles()); }
};

TEST(TacticSides, FirstListedDivisions) {
    Fight f;
    std::vector<Battle> b = f.battles();
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(tactics::sides(f.w, b[0]), (std::pair{WarFixture::A, WarFixture::B}));
    b[0].attackers.insert(b[0].attackers.begin(), DivisionId{77});
    EXPECT_EQ(tactics::sides(f.w, b[0]), std::nullopt);
    b[0].attackers.clear();
    EXPECT_EQ(tactics::sides(f.w, b[0]), std::nullopt);
    EXPECT_EQ(tactics::tactic_of(f.w, WarFixture::A, f.b_cap), Tactic::Standard);
}

TEST(TacticHourly, PlayersGetStandardComputersChoose) {
    Fight f;
    f.w.countries[1].human.military = true;
    f.hour();
    // The draw for A (country 0) at b_cap decides A's choice; B is led by a human
    // and gets Standard. Attacker entries come first.
    ASSERT_EQ(f.w.tactics.size(), 2u);
    EXPECT_EQ(f.w.tactics[0].country, WarFixture::A);
    EXPECT_EQ(f.w.tactics[1], (BattleTactic{WarFixture::B, f.b_cap, Tactic::Standard, f.w.date}));
    const std::uint64_t g = (static_cast<std::uint64_t>(f.w.date.hours) * 40503u + f.b_cap.value * 2654435761ull) % 100;
    const Tactic attack[] = {Tactic::Assault, Tactic::Flank, Tactic::Barrage};
    EXPECT_EQ(f.w.tactics[0].tactic, attack[g % 3]);

    // Both sides human: defaults only, attacker first.
    Fight h;
    for (Country& c : h.w.countries) c.ai = false;
    h.hour();
    EXPECT_EQ(h.w.tactics, (std::vector<BattleTactic>{{WarFixture::A, h.b_cap, Tactic::Standard, h.w.date},
                                                       {WarFixture::B, h.b_cap, Tactic::Standard, h.w.date}}));
}

// At 1936-01-01 00:00 (hours -298056), country 0 and province 0 draw G = 48.
TEST(TacticHourly, TheDrawAndArtillery) {
    struct Case {
        const char* name;
        bool attacking;                    // A (country 0) attacks a_cap rather than defending it
        std::vector<std::uint8_t> counts;  // battalions of A's division: infantry, artillery, ...
        Tactic chosen;
    };
    const Case cases[] = {
        {"attacker with little artillery", true, {6, 1, 0, 0}, Tactic::Assault},
        {"defender with little artillery", false, {6, 1, 0, 0}, Tactic::Hold},
        {"attacker a quarter artillery", true, {3, 1, 0, 0}, Tactic::Barrage},
        {"defender a quarter artillery", false, {3, 1, 0, 0}, Tactic::Counterattack},
        {"no battalions at all", true, {0, 0, 0, 0}, Tactic::Assault},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WarFixture f;
        WorldState w = f.world();
        ASSERT_EQ(w.date.hours, -298056);
        ASSERT_EQ(f.a_cap, ProvinceId{0});
        testing::declare_war(w, WarFixture::A, WarFixture::B);
        w.countries[1].ai = false;
        const Template t = Template::make(*f.content, "mixed", content::TemplateRole::Custom, c.counts);
        if (c.attacking) {
            w.provinces[0].controller = WarFixture::B;
            w.spawn_division(WarFixture::A, 0, f.a_forest, 0);
            w.divisions.back().movement = Movement{{f.a_cap}, 0};
            w.divisions.back().template_ = t;
            w.spawn_division(WarFixture::B, 0, f.a_cap, 0);
        } else {
            w.spawn_division(WarFixture::B, 0, f.a_forest, 0);
            w.divisions.back().movement = Movement{{f.a_cap}, 0};
            w.spawn_division(WarFixture::A, 0, f.a_cap, 0);
            w.divisions.back().template_ = t;
        }
        tactics::hourly(*f.content, w, war::find_battles(f.geo(), w));
        EXPECT_EQ(tactics::tactic_of(w, WarFixture::A, f.a_cap), c.chosen);
    }
}

TEST(TacticHourly, KeepingChangingAndPruning) {
    Fight f;
    f.w.countries[1].ai = false;
    // A Standard entry set by command is chosen over; `since` stays.
    const GameDate earlier = GameDate{f.w.date.hours - 5};
    f.w.tactics.push_back(BattleTactic{WarFixture::A, f.b_cap, Tactic::Standard, earlier});
    f.w.tactics.push_back(BattleTactic{WarFixture::B, f.b_cap, Tactic::Elastic, earlier});
    f.hour();
    ASSERT_EQ(f.w.tactics.size(), 2u);
    EXPECT_NE(f.w.tactics[0].tactic, Tactic::Standard);
    EXPECT_EQ(f.w.tactics[0].since, earlier);
    EXPECT_EQ(f.w.tactics[1].tactic, Tactic::Elastic);
    // Any other tactic is kept, even by a computer country.
    f.w.tactics[0].tactic = Tactic::Flank;
    f.hour();
    EXPECT_EQ(f.w.tactics[0].tactic, Tactic::Flank);

    // When C's division becomes the first listed attacker, A's entry goes and C's
    // comes, after B's.
    testing::declare_war(f.w, WarFixture::C, WarFixture::B);
    f.w.spawn_division(WarFixture::C, 0, f.b_hills, 0);
    f.w.divisions.back().movement = Movement{{f.b_cap}, 0};
    std::rotate(f.w.divisions.begin(), f.w.divisions.end() - 1, f.w.divisions.end());
    f.hour();
    ASSERT_EQ(f.w.tactics.size(), 2u);
    EXPECT_EQ(f.w.tactics[0].country, WarFixture::B);
    EXPECT_EQ(f.w.tactics[1].country, WarFixture::C);
    EXPECT_EQ(f.w.tactics[1].since, f.w.date);
    // Entries of battles that ended go.
    f.hour();
    tactics::hourly(*f.content, f.w, {});
    EXPECT_TRUE(f.w.tactics.empty());
}

TEST(TacticHourly, ResolutionUsesTheFactors) {
    // A assaults, B holds: A deals 80 % and takes 110 %.
    Fight f;
    f.w.tactics = {BattleTactic{WarFixture::A, f.b_cap, Tactic::Assault, f.w.date},
                   BattleTactic{WarFixture::B, f.b_cap, Tactic::Hold, f.w.date}};
    war::resolve_battles(f.geo(), *f.content, f.w, f.battles());
    // 80 x 27000 / 100 x 28 / 100000 = 6; 110 x 41000 / 100 x 28 / 100000 = 12.
    EXPECT_EQ(f.w.divisions[1].organization, 994u);
    EXPECT_EQ(f.w.divisions[0].organization, 988u);
}

}  // namespace
}  // namespace corvane
