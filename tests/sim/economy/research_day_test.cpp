// Daily research on a small hand-built world with a content of three research
// fields: capacity and field points, recruiting, experience, projects, targets,
// completion with exclusive rivals and breakthroughs, and the random draws.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "sim/base/rng.hpp"
#include "sim/content/content.hpp"
#include "sim/economy/research.hpp"
#include "sim/research_fixture.hpp"
#include "sim/scenario_fixture.hpp"
#include "sim/world/event.hpp"

namespace corvane {
namespace {

using namespace research_world;

TEST(ResearchDay, CapacityAndTheFortyPointTechnology) {
    Fixture f;
    EXPECT_EQ(research::capacity(f.geo, f.content, f.world, arn), 2800u);  // (3 x 600 + 1000)
    EXPECT_EQ(research::capacity(f.geo, f.content, f.world, bel), 1000u);
    EXPECT_EQ(f.points(land), 1400u);
    EXPECT_EQ(f.points(air), 0u);

    f.days(28);
    EXPECT_EQ(f.research().progress[land_a.index()], 39'200u);
    EXPECT_EQ(f.research().target[land_a.index()], 40'000u);
    EXPECT_FALSE(f.research().done[land_a.index()]);
    EXPECT_EQ(f.research().project[land], land_a);

    const std::vector<Event> events = f.day();
    EXPECT_TRUE(f.research().done[land_a.index()]);
    EXPECT_EQ(f.research().project[land], std::nullopt);
    EXPECT_EQ(f.research().progress[land_a.index()], 40'600u);  // kept, not carried over
    // BEL's 500 a day in land brings it to 14,500 in the same 29 days.
    EXPECT_EQ(f.research(bel).progress[land_a.index()], 14'500u);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], researched(arn, land_a, false));
}

TEST(ResearchDay, NationalResearchFactor) {
    struct Case {
        std::int32_t modifier;
        std::int32_t penalty;
        std::uint64_t capacity;
    };
    const Case cases[] = {{0, 0, 2800}, {-600, -400, 0}, {-1000, -500, 0}, {500, 0, 4200}, {100, -300, 2240}};
    for (const Case& c : cases) {
        Fixture f;
        f.research().modifiers.research = c.modifier;
        f.world.countries[0].home.penalty.research = c.penalty;
        EXPECT_EQ(research::capacity(f.geo, f.content, f.world, arn), c.capacity) << c.modifier << " " << c.penalty;
        f.day();
        EXPECT_EQ(f.research().progress[land_a.index()], c.capacity * 500 / 1000) << c.modifier;
    }
}

TEST(ResearchDay, SpecialisedInstitutes) {
    Fixture f;
    f.world.states[0].institute_field = sea;
    // Without a bonus the marked institutes stay general.
    EXPECT_EQ(research::capacity(f.geo, f.content, f.world, arn), 2800u);
    EXPECT_EQ(research::specialized(f.geo, f.content, f.world, arn, sea), 0u);

    f.content.rules.specialized_institute_bonus = 500;
    f.research().modifiers.research = 100;
    // 1 general institute: (600 + 1000) x 1100 / 1000.
    EXPECT_EQ(research::capacity(f.geo, f.content, f.world, arn), 1760u);
    // 2 x 600 x 1500 / 1000 x 1100 / 1000.
    EXPECT_EQ(research::specialized(f.geo, f.content, f.world, arn, sea), 1980u);
    EXPECT_EQ(research::specialized(f.geo, f.content, f.world, arn, land), 0u);
    EXPECT_EQ(f.points(land), 880u);
    EXPECT_EQ(f.points(sea), 1980u + 880u);
    EXPECT_EQ(f.points(air), 0u);  // allocation 0
    // Institutes of a state that is not held count for nobody.
    f.world.provinces[0].controller = bel;
    EXPECT_EQ(research::specialized(f.geo, f.content, f.world, arn, sea), 0u);
    EXPECT_EQ(research::specialized(f.geo, f.content, f.world, bel, sea), 0u);

    f.world.provinces[0].controller = arn;
    f.day();
    EXPECT_EQ(f.research().progress[land_a.index()], 880u);
    EXPECT_EQ(f.research().progress[sea_b.index()], 2860u);
}

TEST(ResearchDay, ScientistBonusAndExperience) {
    Fixture f;
    f.content.rules.scientist_bonus_per_level = 100;
    f.content.rules.specialist_bonus = 250;
    f.research().allocation = {300, 200, 0};
    Scientist& s = f.hire(2, land, land);
    EXPECT_EQ(research::scientist_bonus(f.content, f.research(), land), 450u);
    EXPECT_EQ(research::scientist_bonus(f.content, f.research(), sea), 0u);
    EXPECT_EQ(f.points(land), 840u * 1450 / 1000);
    EXPECT_EQ(f.points(sea), 560u);  // allocation under 1000 leaves capacity idle
    s.field = sea;
    EXPECT_EQ(research::scientist_bonus(f.content, f.research(), sea), 200u);  // not the specialty
    // A second scientist of the field does not count: the first in list order works.
    f.hire(5, sea, sea);
    EXPECT_EQ(research::scientist_bonus(f.content, f.research(), sea), 200u);
}

TEST(ResearchDay, ScientistLevels) {
    Fixture f;
    f.content.rules.scientist_experience_per_level = 1;  // a level at skill x 1000 milli-points
    Scientist* s = &f.hire(1, land, land);
    f.day();  // 1400 >= 1000: level 2, experience back to 0
    EXPECT_EQ(s->skill, 2);
    EXPECT_EQ(s->experience, 0u);
    f.day();  // 1400 < 2000
    EXPECT_EQ(s->skill, 2);
    EXPECT_EQ(s->experience, 1400u);

    // One level a day at most, also with far more experience than needed.
    s->experience = 1'000'000;
    f.day();
    EXPECT_EQ(s->skill, 3);
    EXPECT_EQ(s->experience, 0u);

    // The top level keeps learning but rises no further.
    s->skill = 5;
    s->experience = 999'999;
    f.day();
    EXPECT_EQ(s->skill, 5);
    EXPECT_EQ(s->experience, 1'001'399u);

    // Per level 0: no levels at all; experience saturates.
    f.content.rules.scientist_experience_per_level = 0;
    s->skill = 1;
    s->experience = std::numeric_limits<std::uint64_t>::max() - 5;
    f.day();
    EXPECT_EQ(s->skill, 1);
    EXPECT_EQ(s->experience, std::numeric_limits<std::uint64_t>::max());
}

TEST(ResearchDay, FieldWithoutTechnologyStillTeaches) {
    Fixture f;
    f.research().allocation = {0, 0, 1000};
    f.research().done[air_a.index()] = true;
    f.research().excluded[air_b.index()] = true;
    f.research().project[air] = air_b;  // excluded: stays recorded
    Scientist& s = f.hire(1, air, air);
    EXPECT_TRUE(f.day().empty());
    EXPECT_EQ(s.experience, 2800u);
    EXPECT_EQ(f.research().project[air], air_b);
    EXPECT_EQ(f.research().progress[air_b.index()], 0u);
    EXPECT_EQ(f.research().target[air_b.index()], 0u);
}

TEST(ResearchDay, ProjectChoice) {
    Fixture f;
    // Equal costs: the lower id. A chosen project stays while available.
    f.research().allocation = {500, 0, 500};
    f.research().project[land] = land_b;
    f.day();
    EXPECT_EQ(f.research().project[air], air_a);
    EXPECT_EQ(f.research().project[land], land_b);
    EXPECT_EQ(f.research().progress[land_b.index()], 1400u);
    EXPECT_EQ(f.research().target[land_b.index()], 60'000u);
    EXPECT_EQ(f.research().target[land_a.index()], 0u);

    // A target once fixed is not drawn again, whatever the cost does.
    f.content.technologies[land_b.index()].cost = 10;
    f.content.rules.research_spread_permille = 100;
    f.day();
    EXPECT_EQ(f.research().target[land_b.index()], 60'000u);
}

TEST(ResearchDay, CompletionOpensALaterFieldTheSameDay) {
    Fixture f;
    f.research().progress[land_a.index()] = 39'000;
    f.research().target[land_a.index()] = 40'000;
    const std::vector<Event> events = f.day();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(f.research().done[land_a.index()]);
    // sea_a (50) needs land_a and is cheaper than sea_b (80).
    EXPECT_EQ(f.research().project[sea], sea_a);
    EXPECT_EQ(f.research().progress[sea_a.index()], 1400u);
    EXPECT_EQ(f.research().progress[sea_b.index()], 0u);
}

TEST(ResearchDay, ExclusiveRivals) {
    Fixture f;
    f.content.technologies[land_a.index()].modifiers.research = 100;
    f.content.technologies[air_a.index()].modifiers.research = -30;
    f.content.technologies[air_a.index()].modifiers.attack = 7;
    // air_a shuts out land_b (an earlier field's project) and air_b.
    f.content.technologies[air_a.index()].exclusive = {land_b, air_b};
    f.research().allocation = {500, 0, 500};
    f.research().project[land] = land_b;
    f.research().done[land_a.index()] = true;
    f.research().modifiers.research = 100;
    f.research().progress[air_a.index()] = 29'000;
    f.research().target[air_a.index()] = 30'000;

    const std::vector<Event> events = f.day();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], researched(arn, air_a, false));
    EXPECT_TRUE(f.research().excluded[land_b.index()]);
    EXPECT_TRUE(f.research().excluded[air_b.index()]);
    EXPECT_FALSE(f.research().done[air_b.index()]);
    EXPECT_EQ(f.research().modifiers.research, 70);
    EXPECT_EQ(f.research().modifiers.attack, 7);
    // The earlier field worked on land_b today and picks anew the next day.
    EXPECT_EQ(f.research().project[land], land_b);
    EXPECT_EQ(f.research().progress[land_b.index()], 1540u);
    EXPECT_EQ(f.research().project[air], std::nullopt);
    f.day();
    // Nothing is left in land: the shut-out project stays recorded and gains nothing.
    EXPECT_EQ(f.research().project[land], land_b);
    EXPECT_EQ(f.research().progress[land_b.index()], 1540u);

    // A later field whose project is shut out picks anew the same day.
    Fixture g;
    g.content.technologies[land_a.index()].exclusive = {sea_b};
    g.research().project[sea] = sea_b;
    g.research().progress[land_a.index()] = 39'999;
    g.research().target[land_a.index()] = 40'000;
    g.day();
    EXPECT_EQ(g.research().project[sea], sea_a);
    EXPECT_EQ(g.research().progress[sea_b.index()], 0u);
}

TEST(ResearchDay, SpreadAndBreakthrough) {
    for (int i = 0; i < 40; ++i) {
        Fixture g;
        g.content.rules.research_spread_permille = 100;
        g.world.rng = Rng{static_cast<std::uint64_t>(i)};
        g.day();
        const std::uint64_t target = g.research().target[land_a.index()];
        EXPECT_GE(target, 36'000u);
        EXPECT_LE(target, 44'000u);
    }

    // Breakthrough: a target strictly below 90 % of the cost on the day of completion.
    struct Case {
        std::uint64_t cost;
        std::uint64_t target;
        bool breakthrough;
    };
    const Case cases[] = {{40, 36'000, false}, {40, 35'999, true}, {41, 36'900, false}, {41, 36'899, true}};
    for (const Case& c : cases) {
        Fixture g;
        g.content.technologies[land_a.index()].cost = c.cost;
        g.research().target[land_a.index()] = c.target;
        g.research().progress[land_a.index()] = c.target - 1;
        const std::vector<Event> events = g.day();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0], researched(arn, land_a, c.breakthrough)) << c.target;
    }
    // The cost of the day counts: a year later the technology is cheaper to beat.
    Fixture g;
    g.content.technologies[land_a.index()].year = 1937;  // 50,000 in 1936
    g.research().target[land_a.index()] = 44'000;
    g.research().progress[land_a.index()] = 43'999;
    EXPECT_EQ(g.day(), std::vector<Event>{researched(arn, land_a, true)});
}

TEST(ResearchDay, SpreadAboveOneThousandCountsAsOneThousand) {
    for (const std::uint64_t seed : {1u, 2u, 3u, 4u, 5u}) {
        Fixture a;
        Fixture b;
        a.content.rules.research_spread_permille = 1000;
        b.content.rules.research_spread_permille = 50'000;
        a.world.rng = b.world.rng = Rng{seed};
        a.day();
        b.day();
        EXPECT_EQ(a.research().target, b.research().target);
        EXPECT_EQ(a.world.rng, b.world.rng);
    }
    // Factor 0 still gives a target of at least 1.
    Fixture f;
    f.content.rules.research_spread_permille = 1000;
    bool found = false;
    for (std::uint64_t seed = 0; seed < 1'000'000 && !found; ++seed) {
        Rng probe{seed};
        if (probe.below(2001) == 0) {
            f.world.rng = Rng{seed};
            found = true;
        }
    }
    ASSERT_TRUE(found);
    f.day();
    EXPECT_EQ(f.research().target[land_a.index()], 1u);
    EXPECT_TRUE(f.research().done[land_a.index()]);
}

TEST(ResearchDay, HugeFiguresSaturate) {
    Fixture f;
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    f.content.rules.research_spread_permille = 1000;
    f.content.technologies[land_a.index()].cost = max / 10;
    f.research().done[land_b.index()] = true;  // land_a is the only land technology left
    f.content.rules.research_per_institute = max / 2;
    EXPECT_EQ(research::capacity(f.geo, f.content, f.world, arn), max);
    f.world.rng = Rng{7};
    f.day();
    const std::uint64_t target = f.research().target[land_a.index()];
    EXPECT_GT(target, 0u);
    EXPECT_EQ(f.research().progress[land_a.index()], max / 2);  // 500 of a saturated capacity
    // A cost whose x900 passes 64 bits still compares right.
    Fixture g;
    g.content.technologies[land_a.index()].cost = max / 1000;
    g.research().done[land_b.index()] = true;
    g.research().target[land_a.index()] = max - 1;
    g.research().progress[land_a.index()] = max - 2;
    EXPECT_EQ(g.day(), std::vector<Event>{researched(arn, land_a, false)});
    EXPECT_EQ(g.research().progress[land_a.index()], max);
}

TEST(ResearchDay, RecruitingDays) {
    struct Case {
        std::int64_t day;
        std::size_t arn_scientists;
        std::size_t bel_scientists;
    };
    const Case cases[] = {
        {recruit_day, 1, 0},       // country 0: day a multiple of 180
        {recruit_day - 37, 0, 1},  // country 1: day + 37 a multiple of 180
        {recruit_day + 1, 0, 0},
        {recruit_day + 180, 1, 0},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.content.rules.max_scientists = 2;
        f.set_day(c.day);
        const Rng before = f.world.rng;
        f.day();
        EXPECT_EQ(f.research(arn).scientists.size(), c.arn_scientists) << c.day;
        EXPECT_EQ(f.research(bel).scientists.size(), c.bel_scientists) << c.day;
        EXPECT_EQ(f.world.rng == before, c.arn_scientists + c.bel_scientists == 0) << c.day;
    }

    Fixture f;
    f.set_day(recruit_day);
    // No scientists with max_scientists 0, none beyond it, none without fields; no draw.
    const Rng before = f.world.rng;
    f.day();
    EXPECT_TRUE(f.research().scientists.empty());
    f.content.rules.max_scientists = 1;
    f.hire(1, land, std::nullopt);
    f.day();
    EXPECT_EQ(f.research().scientists.size(), 1u);
    f.research().scientists.clear();
    f.content.fields.clear();
    f.day();
    EXPECT_TRUE(f.research().scientists.empty());
    EXPECT_EQ(f.world.rng, before);
    // A dead country neither recruits nor researches.
    Fixture g;
    g.content.rules.max_scientists = 1;
    g.set_day(recruit_day);
    g.world.countries[0].alive = false;
    g.day();
    EXPECT_TRUE(g.research().scientists.empty());
    EXPECT_EQ(g.research().progress[land_a.index()], 0u);
}

TEST(ResearchDay, DrawOrderGolden) {
    // Recorded once: any change of the number or order of draws shows here.
    Fixture f;
    f.content.rules.max_scientists = 5;
    f.content.rules.research_spread_permille = 100;
    f.world.rng = Rng{0xC0FFEE};
    f.research(bel).allocation = {0, 400, 600};
    f.world.countries.push_back(testing::plain_country(f.content, 2, ProvinceId{0}));  // no land: base points only
    f.research(CountryId{2}).allocation = {1000, 0, 0};
    std::vector<std::string> recruits;
    for (const std::int64_t day : {recruit_day, recruit_day - 37, recruit_day - 74}) {
        f.set_day(day);
        f.day();
    }
    for (const Country& c : f.world.countries) {
        for (const Scientist& s : c.research.scientists) recruits.push_back(json::to_string(s));
    }
    std::vector<std::uint64_t> targets;
    for (const Country& c : f.world.countries) {
        targets.insert(targets.end(), c.research.target.begin(), c.research.target.end());
    }
    EXPECT_EQ(recruits,
              (std::vector<std::string>{
                  R"({"id":0,"name":"Brofagor Heilas","specialty":0,"skill":2,"experience":0,"field":null})",
                  R"({"id":0,"name":"Bathstau Entraith","specialty":2,"skill":1,"experience":0,"field":null})",
                  R"({"id":0,"name":"Draipei Hosa","specialty":1,"skill":1,"experience":0,"field":null})"}));
    EXPECT_EQ(targets, (std::vector<std::uint64_t>{36240, 0, 0, 76000, 29310, 0, 41720, 0, 0, 85120, 32910, 0, 42120,
                                                   0, 0, 74240, 30990, 0}));
    EXPECT_EQ(f.world.rng.state, 7531385872575330669u);
}

}  // namespace
}  // namespace corvane
