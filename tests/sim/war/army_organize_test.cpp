// Commissioning commanders, raising armies and the starting grouping of
// divisions into armies.

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "sim/base/names.hpp"
#include "sim/scenario_fixture.hpp"
#include "sim/war/army.hpp"

namespace corvane {
namespace {

using testing::MapBuilder;
using testing::plain_country;
using testing::tiny_content;
using testing::world_on;

// The expected commander is rebuilt by repeating, on a copy of the generator, the draws commission
// makes: two place names joined by a space, an aggression from below(101), so 0 to 100, then four
// draws of below(4) that each raise one of four skills starting at 1. The final rng comparison
// shows that commission draws nothing beyond these.
TEST(Commission, NameThenAggressionThenFourSkillRaises) {
    WorldState w;
    w.rng = Rng{2024};
    w.next_commander = 7;
    Rng replay = w.rng;
    const CommanderId id = command::commission(w, CountryId{3});

    NameGen names;
    std::string name = names.place(replay);
    const std::string second = names.place(replay);
    name += ' ' + second;
    const std::uint32_t aggression = replay.below(101);
    std::array<std::uint8_t, 4> skills{1, 1, 1, 1};
    for (int k = 0; k < 4; ++k) ++skills[replay.below(4)];

    // The id comes from next_commander, 7 here, which then moves on to 8.
    EXPECT_EQ(id, CommanderId{7});
    EXPECT_EQ(w.next_commander, 8u);
    ASSERT_EQ(w.commanders.size(), 1u);
    const Commander& c = w.commanders[0];
    EXPECT_EQ(c.id, id);
    EXPECT_EQ(c.owner, CountryId{3});
    EXPECT_EQ(c.name, name);
    EXPECT_EQ(c.aggression, aggression);
    EXPECT_EQ(c.skills, skills);
    EXPECT_EQ(c.experience, 0u);
    EXPECT_FALSE(c.army);
    EXPECT_EQ(w.rng, replay);
}

// Four raises on a base of 1 give the sum 1 × 4 + 4 = 8. A skill reaches 5 only when all four
// raises pick it, so 400 commissions are run to see that case at least once.
TEST(Commission, SkillsSumToEightWithinOneToFive) {
    WorldState w;
    w.rng = Rng{1};
    bool saw_five = false;
    for (int k = 0; k < 400; ++k) {
        command::commission(w, CountryId{0});
        const Commander& c = w.commanders.back();
        EXPECT_EQ(std::accumulate(c.skills.begin(), c.skills.end(), 0), 8);
        for (const std::uint8_t s : c.skills) {
            EXPECT_GE(s, 1);
            EXPECT_LE(s, 5);
            saw_five = saw_five || s == 5;
        }
        EXPECT_LE(c.aggression, 100);
        const std::size_t space = c.name.find(' ');
        ASSERT_NE(space, std::string::npos);
        // The two parts of the name must never be the same place.
        EXPECT_NE(c.name.substr(0, space), c.name.substr(space + 1));
    }
    EXPECT_TRUE(saw_five) << "four raises of one skill reach 5";
}

// Country 0 owns commanders 1, 2 and 3, and its armies carry numbers 1 and 4, so the new army gets
// 4 + 1 = 5; country 1's army number 9 does not count. Commander 1 already leads army 4, so the
// first free commander of country 0 is commander 2.
TEST(RaiseArmy, NumbersAfterTheHighestAndTakesTheFirstFreeCommander) {
    WorldState w;
    w.next_army = 10;
    for (const std::uint16_t owner : {1, 0, 0, 0}) {
        Commander c;
        c.id = CommanderId{static_cast<std::uint32_t>(w.commanders.size())};
        c.owner = CountryId{owner};
        w.commanders.push_back(c);
    }
    w.commanders[1].army = ArmyId{4};
    for (const auto& [id, number] : {std::pair{4u, 1u}, std::pair{5u, 4u}}) {
        Army a;
        a.id = ArmyId{id};
        a.owner = CountryId{0};
        a.number = number;
        w.armies.push_back(a);
    }
    Army other;
    other.id = ArmyId{6};
    other.owner = CountryId{1};
    other.number = 9;
    w.armies.push_back(other);

    const ArmyId id = command::raise_army(w, CountryId{0});
    EXPECT_EQ(id, ArmyId{10});
    EXPECT_EQ(w.next_army, 11u);
    const Army& a = w.armies.back();
    EXPECT_EQ(a.number, 5u);
    EXPECT_EQ(a.commander, CommanderId{2});
    EXPECT_EQ(w.commanders[2].army, id);
    EXPECT_FALSE(a.order);
    EXPECT_FALSE(a.human);

    // The next one takes commander 3; then no commander of country 0 is free.
    command::raise_army(w, CountryId{0});
    EXPECT_EQ(w.armies.back().number, 6u);
    EXPECT_EQ(w.armies.back().commander, CommanderId{3});
    // With no free commander left, the army is still raised, numbered 7, and has no commander.
    command::raise_army(w, CountryId{0});
    EXPECT_FALSE(w.armies.back().commander);
    EXPECT_EQ(w.armies.back().number, 7u);
    // A country without armies starts at 1.
    command::raise_army(w, CountryId{2});
    EXPECT_EQ(w.armies.back().number, 1u);
}

// Provinces on a line at x = 0, 1, 10, 11, 5 (ids 0 to 4), all of one state.
struct LineMap {
    MapBuilder b;
    content::Content content = tiny_content();
    // Province ids follow the order of the calls, so the province at x = 5 is id 4, after the
    // pairs at 0, 1 and 10, 11.
    LineMap() {
        for (const float x : {0.0f, 1.0f, 10.0f, 11.0f, 5.0f}) b.province(Terrain::Plains, {x, 0});
        b.state({ProvinceId{0}, ProvinceId{1}, ProvinceId{2}, ProvinceId{3}, ProvinceId{4}}, 0);
    }
    // Both countries use province 0 as capital, but the single state is given to country 0 alone,
    // so every province is owned and controlled by country 0.
    WorldState world() const {
        return world_on(b.g, content,
                        {plain_country(content, 0, ProvinceId{0}), plain_country(content, 1, ProvinceId{0})},
                        {CountryId{0}});
    }
};

// Reports, in division order, the army number of each of the country's divisions, and 0 for one
// outside any army; every army id a division holds must name an existing army.
std::vector<std::uint32_t> army_numbers(const WorldState& w, CountryId country) {
    std::vector<std::uint32_t> out;
    for (const Division& d : w.divisions) {
        if (d.owner == country) out.push_back(d.army ? w.army(*d.army)->number : 0);
    }
    return out;
}

// tiny_content sets 12 divisions per army, so 30 divisions ask for three armies, but one occupied
// province gives one seed and hence one army, which keeps all 30. Commanders are commissioned for
// the three wanted armies plus a spare, 4 in all, and only the first gets an army.
TEST(Organize, ThirtyDivisionsInOneProvinceMakeOneArmy) {
    LineMap m;
    WorldState w = m.world();
    for (int k = 0; k < 30; ++k) w.spawn_division(CountryId{0}, 1, ProvinceId{2}, 0);
    command::organize(m.b.g, m.content, w, CountryId{0});
    ASSERT_EQ(w.armies.size(), 1u);
    EXPECT_EQ(w.armies[0].number, 1u);
    ASSERT_EQ(w.commanders.size(), 4u);
    EXPECT_EQ(w.armies[0].commander, w.commanders[0].id);
    for (std::size_t k = 1; k < 4; ++k) EXPECT_FALSE(w.commanders[k].army);
    EXPECT_EQ(army_numbers(w, CountryId{0}), std::vector<std::uint32_t>(30, 1));
}

TEST(Organize, SeedsFarApartAndNearestArmy) {
    LineMap m;
    m.content.rules.divisions_per_army = 2;
    WorldState w = m.world();
    // Five divisions, one per province, listed in the order 4, 3, 2, 1, 0.
    for (std::uint32_t p = 5; p-- > 0;) w.spawn_division(CountryId{0}, 1, ProvinceId{p}, 0);
    command::organize(m.b.g, m.content, w, CountryId{0});
    // Three armies seeded at 0 (the lowest), 3 (x = 11, farthest from 0) and 4
    // (x = 5, farthest from both).
    ASSERT_EQ(w.armies.size(), 3u);
    // The 4 commanders are one per wanted army plus a spare. Armies are numbered in seed order, 1,
    // 2 and 3 for seeds 0, 3 and 4; the division at x = 10 is 1 from seed 3 and 5 from seed 4, so
    // it joins army 2.
    EXPECT_EQ(w.commanders.size(), 4u);
    // Divisions at 4, 3, 2, 1, 0 join the armies of seeds 4, 3, 3, 0, 0.
    EXPECT_EQ(army_numbers(w, CountryId{0}), (std::vector<std::uint32_t>{3, 2, 2, 1, 1}));
}

TEST(Organize, FullArmiesPassDivisionsOnAndTheFirstTakesTheRest) {
    LineMap m;
    m.content.rules.divisions_per_army = 1;  // room for 2 per army
    WorldState w = m.world();
    for (int k = 0; k < 5; ++k) w.spawn_division(CountryId{0}, 1, ProvinceId{0}, 0);
    w.spawn_division(CountryId{0}, 1, ProvinceId{3}, 0);
    // Country 1's division stays out of it.
    w.spawn_division(CountryId{1}, 1, ProvinceId{1}, 0);
    command::organize(m.b.g, m.content, w, CountryId{0});
    // Six divisions want six armies; two positions give two.
    ASSERT_EQ(w.armies.size(), 2u);
    EXPECT_EQ(w.commanders.size(), 7u);
    // With room for two, the first two divisions at province 0 fill army 1 and the next two pass
    // on to army 2. Once both are full, the fifth at province 0 and the one at province 3 go to
    // army 1, the first. Six wanted armies give 6 + 1 = 7 commanders.
    EXPECT_EQ(army_numbers(w, CountryId{0}), (std::vector<std::uint32_t>{1, 1, 2, 2, 1, 1}));
    EXPECT_FALSE(w.divisions.back().army);
}

TEST(Organize, NoDivisionsNothingHappens) {
    LineMap m;
    WorldState w = m.world();
    w.rng = Rng{5};
    w.spawn_division(CountryId{1}, 1, ProvinceId{1}, 0);
    command::organize(m.b.g, m.content, w, CountryId{0});
    EXPECT_TRUE(w.armies.empty());
    EXPECT_TRUE(w.commanders.empty());
    // Without divisions of its own, a country gets no army and no commander, and the generator is
    // left exactly as it was, so no names are drawn.
    EXPECT_EQ(w.rng, Rng{5});
}

TEST(Organize, ZeroDivisionsPerArmyCountsAsOne) {
    LineMap m;
    m.content.rules.divisions_per_army = 0;
    WorldState w = m.world();
    w.spawn_division(CountryId{0}, 1, ProvinceId{0}, 0);
    w.spawn_division(CountryId{0}, 1, ProvinceId{3}, 0);
    command::organize(m.b.g, m.content, w, CountryId{0});
    // A limit of 0 is read as 1, so the two divisions want two armies and 2 + 1 = 3 commanders;
    // seeds at provinces 0 and 3 make armies 1 and 2.
    EXPECT_EQ(w.armies.size(), 2u);
    EXPECT_EQ(w.commanders.size(), 3u);
    EXPECT_EQ(army_numbers(w, CountryId{0}), (std::vector<std::uint32_t>{1, 2}));
}

}  // namespace
}  // namespace corvane
