// The land half of the game hour: training, marching with the carried progress,
// blocked steps, attackers waiting for their battle, occupation of provinces and
// capitals, the daily return to shore of stranded divisions, and the order of
// the hour's events.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "sim/war/army.hpp"
#include "sim/war/military.hpp"
#include "sim/war/war.hpp"
#include "sim/war_fixture.hpp"
#include "sim/world/event.hpp"
#include "sim/world/world.hpp"

namespace corvane {
namespace {

using testing::WarFixture;
constexpr CountryId A = WarFixture::A;
constexpr CountryId B = WarFixture::B;
constexpr CountryId C = WarFixture::C;

// Base templates: 0 infantry (speed 800, no fuel), 1 motorized (speed 2000, fuel).
constexpr std::uint32_t kInfantry = 0;
constexpr std::uint32_t kMotorized = 1;

// Step costs on the fixture at infrastructure 2 (factor 11): a_cap to a_port on
// plains 11000, a_port to a_hills into hills 19800, a_cap to a_forest 16500,
// a_forest to b_cap 11000.
constexpr std::uint64_t kCapToPort = 11000;
constexpr std::uint64_t kPortToHills = 19800;

struct Theatre : WarFixture {
    WorldState w = world();

    /// A trained division of the owner at `at` walking `path` (none when empty).
    std::size_t add(CountryId owner, ProvinceId at, std::vector<ProvinceId> path = {},
                    std::uint32_t template_index = kInfantry) {
        w.spawn_division(owner, template_index, at, 0);
        if (!path.empty()) w.divisions.back().movement = Movement{std::move(path), 0};
        return w.divisions.size() - 1;
    }
    Division& at(std::size_t i) { return w.divisions.at(i); }

    std::pair<std::vector<Event>, bool> hour() { return military::hourly(geo(), *content, w); }
};

TEST(LandStep, MarchCarriesTheExcessOneStepAnHour) {
    Theatre t;
    const std::size_t d = t.add(A, t.a_cap, {t.a_port, t.a_hills});
    t.at(d).template_.stats.speed = 7000;
    t.at(d).movement->progress = 40000;
    t.hour();
    // 47000 covers both steps, yet only the first completes; the excess carries.
    EXPECT_EQ(t.at(d).location, t.a_port);
    ASSERT_TRUE(t.at(d).movement);
    EXPECT_EQ(t.at(d).movement->path, std::vector<ProvinceId>{t.a_hills});
    EXPECT_EQ(t.at(d).movement->progress, 40000 + 7000 - kCapToPort);
    t.hour();
    // The last step ends the march; its excess is dropped.
    EXPECT_EQ(t.at(d).location, t.a_hills);
    EXPECT_FALSE(t.at(d).movement);

    // Progress exactly at the cost completes the step with nothing left over.
    Theatre u;
    const std::size_t e = u.add(A, u.a_cap, {u.a_port, u.a_hills});
    u.at(e).movement->progress = kCapToPort - 800;
    u.hour();
    EXPECT_EQ(u.at(e).location, u.a_port);
    ASSERT_TRUE(u.at(e).movement);
    EXPECT_EQ(u.at(e).movement->progress, 0u);
    // One short of the next cost after many hours: still on the way.
    u.at(e).movement->progress = kPortToHills - 801;
    u.hour();
    EXPECT_EQ(u.at(e).location, u.a_port);
    EXPECT_EQ(u.at(e).movement->progress, kPortToHills - 1);
}

TEST(LandStep, PaceFollowsSupplyForMotorizedOnly) {
    struct Case {
        std::uint32_t template_index;
        std::uint32_t supply;
        std::uint64_t progress;
    };
    const Case cases[] = {
        {kMotorized, 1000, 2000}, {kMotorized, 600, 1200}, {kMotorized, 250, 500},
        {kMotorized, 0, 500},     {kInfantry, 0, 800},     {kInfantry, 1000, 800},
    };
    for (const Case& c : cases) {
        Theatre t;
        const std::size_t d = t.add(A, t.a_cap, {t.a_forest}, c.template_index);
        t.at(d).supply = c.supply;
        t.hour();
        ASSERT_TRUE(t.at(d).movement);
        EXPECT_EQ(t.at(d).movement->progress, c.progress) << c.template_index << " at supply " << c.supply;
    }
}

TEST(LandStep, TrainingEndsBeforeTheMarch) {
    Theatre t;
    const std::size_t d = t.add(A, t.a_cap, {t.a_port});
    t.at(d).training = 1;
    t.hour();
    EXPECT_EQ(t.at(d).training, 0u);
    EXPECT_EQ(t.at(d).location, t.a_cap);
    EXPECT_EQ(t.at(d).movement->progress, 0u);
    t.hour();
    EXPECT_EQ(t.at(d).movement->progress, 800u);
}

TEST(LandStep, BlockedStepsStopSilently) {
    struct Case {
        std::string name;
        std::function<std::size_t(Theatre&)> setup;
        bool blocked;
    };
    const std::vector<Case> cases = {
        {"an enemy fleet holds the next sea",
         [](Theatre& t) {
             testing::declare_war(t.w, A, B);
             testing::add_fleet(t.w, B, t.west, WarFixture::ships(1));
             return t.add(A, t.a_port, {t.west});
         },
         true},
        {"an own fleet there keeps it open",
         [](Theatre& t) {
             testing::declare_war(t.w, A, B);
             testing::add_fleet(t.w, B, t.west, WarFixture::ships(1));
             testing::add_fleet(t.w, A, t.west, WarFixture::ships(1));
             return t.add(A, t.a_port, {t.west});
         },
         false},
        {"a fleet without ships holds nothing",
         [](Theatre& t) {
             testing::declare_war(t.w, A, B);
             testing::add_fleet(t.w, B, t.west, WarFixture::ships(0));
             return t.add(A, t.a_port, {t.west});
         },
         false},
        {"a fleet of a country at peace holds nothing",
         [](Theatre& t) {
             testing::add_fleet(t.w, B, t.west, WarFixture::ships(1));
             return t.add(A, t.a_port, {t.west});
         },
         false},
        {"embarking from land no longer friendly",
         [](Theatre& t) {
             testing::declare_war(t.w, A, B);
             return t.add(A, t.b_port, {t.middle});
         },
         true},
        {"embarking from an ally's land",
         [](Theatre& t) {
             testing::ally(t.w, {A, B});
             return t.add(A, t.b_port, {t.middle});
         },
         false},
        {"the next land province closed after peace",
         [](Theatre& t) { return t.add(A, t.a_forest, {t.b_cap}); },
         true},
        {"the next land province of an enemy",
         [](Theatre& t) {
             testing::declare_war(t.w, A, B);
             return t.add(A, t.a_forest, {t.b_cap});
         },
         false},
        {"an empty path from a damaged save",
         [](Theatre& t) {
             const std::size_t d = t.add(A, t.a_cap);
             t.at(d).movement = Movement{{}, 500};
             return d;
         },
         true},
    };
    for (const Case& c : cases) {
        Theatre t;
        const std::size_t d = c.setup(t);
        const ProvinceId start = t.at(d).location;
        const auto [events, borders] = t.hour();
        EXPECT_TRUE(events.empty()) << c.name;
        EXPECT_FALSE(borders) << c.name;
        EXPECT_EQ(t.at(d).location, start) << c.name;
        if (c.blocked) {
            EXPECT_FALSE(t.at(d).movement) << c.name;
        } else {
            ASSERT_TRUE(t.at(d).movement) << c.name;
            EXPECT_EQ(t.at(d).movement->progress, 800u) << c.name;
        }
    }
}

TEST(LandStep, StopsExactlyWhereTheEntryRulesRefuse) {
    // Random wars, alliances, fleets and controllers: from every province a
    // division of a random country steps to a random neighbour, and the land step,
    // which answers from tables built once per country and hour, stops it exactly
    // when can_pass refuses.
    Rng rng{2024};
    std::size_t stopped = 0;
    std::size_t walked = 0;
    for (int round = 0; round < 200; ++round) {
        Theatre t;
        // An hour that begins no day: stopped divisions at sea stay without orders.
        t.w.date.hours += 1;
        const CountryId countries[] = {A, B, C, WarFixture::N};
        for (const CountryId a : countries) {
            for (const CountryId b : countries) {
                if (a < b && rng.below(3) == 0) testing::declare_war(t.w, a, b);
            }
            if (rng.below(3) == 0) t.w.countries[a.index()].alliance = static_cast<std::uint16_t>(rng.below(2));
        }
        for (ProvinceState& p : t.w.provinces) {
            if (p.owner && rng.below(4) == 0) p.controller = countries[rng.below(4)];
        }
        for (const ProvinceId sea : {t.west, t.middle, t.east}) {
            if (rng.below(2) == 0) testing::add_fleet(t.w, countries[rng.below(4)], sea, WarFixture::ships(rng.below(2)));
        }
        std::vector<bool> passes;
        for (const ProvinceGeo& p : t.geo().provinces) {
            const CountryId owner = countries[rng.below(4)];
            const ProvinceId next = p.neighbours[rng.below(static_cast<std::uint32_t>(p.neighbours.size()))];
            passes.push_back(military::can_pass(t.geo(), t.w, owner, p.id, next));
            t.add(owner, p.id, {next});
        }
        // No step completes within the hour (the cheapest costs 11000), so control
        // stays as it was; attackers that may pass wait with their movement.
        t.hour();
        for (std::size_t i = 0; i < passes.size(); ++i) {
            ASSERT_EQ(t.at(i).movement.has_value(), passes[i]) << "round " << round << " division " << i;
            ++(passes[i] ? walked : stopped);
        }
    }
    EXPECT_GT(stopped, 100u);
    EXPECT_GT(walked, 100u);
}

TEST(LandStep, AttackerWaitsAtTheStepCostUntilItsBattleEnds) {
    Theatre t;
    testing::declare_war(t.w, A, B);
    const std::size_t attacker = t.add(A, t.a_forest, {t.b_cap});
    t.at(attacker).template_.stats.speed = 4000;
    t.add(B, t.b_cap);
    const std::uint64_t expected[] = {4000, 8000, 11000, 11000};
    for (const std::uint64_t progress : expected) {
        t.hour();
        ASSERT_EQ(t.w.battles.size(), 1u);
        EXPECT_EQ(t.at(attacker).location, t.a_forest);
        ASSERT_TRUE(t.at(attacker).movement);
        EXPECT_EQ(t.at(attacker).movement->progress, progress);
    }
    // The defender leaves: the first hour without the battle completes the step.
    t.at(1).location = t.b_hills;
    t.hour();
    EXPECT_TRUE(t.w.battles.empty());
    EXPECT_EQ(t.at(attacker).location, t.b_cap);
    EXPECT_FALSE(t.at(attacker).movement);
}

TEST(LandStep, Occupation) {
    struct Case {
        std::string name;
        std::function<void(Theatre&)> setup;
        ProvinceId Theatre::* from;
        ProvinceId Theatre::* to;
        CountryId controller;
        std::vector<Event> events;
        bool borders;
    };
    const std::vector<Case> cases = {
        {"an enemy's own capital", [](Theatre& t) { testing::declare_war(t.w, A, B); }, &Theatre::a_forest,
         &Theatre::b_cap, A, {ev::CapitalFallen{B, A}}, true},
        {"the capital held by a third country at war",
         [](Theatre& t) {
             testing::declare_war(t.w, A, C);
             t.w.province(t.b_cap).controller = C;
         },
         &Theatre::a_forest, &Theatre::b_cap, A, {}, true},
        {"the capital held by a third country at peace",
         [](Theatre& t) {
             testing::declare_war(t.w, A, B);
             t.w.province(t.b_cap).controller = C;
         },
         &Theatre::a_forest, &Theatre::b_cap, C, {}, false},
        {"retaking one's own capital",
         [](Theatre& t) {
             testing::declare_war(t.w, A, B);
             t.w.province(t.a_cap).controller = B;
         },
         &Theatre::a_forest, &Theatre::a_cap, A, {}, true},
        {"an enemy province that is no capital", [](Theatre& t) { testing::declare_war(t.w, A, B); },
         &Theatre::b_cap, &Theatre::b_hills, A, {}, true},
        {"an ally's capital", [](Theatre& t) { testing::ally(t.w, {A, B}); }, &Theatre::a_forest, &Theatre::b_cap,
         B, {}, false},
    };
    for (const Case& c : cases) {
        Theatre t;
        c.setup(t);
        const std::size_t d = t.add(A, t.*c.from, {t.*c.to});
        t.at(d).template_.stats.speed = 100000;
        const auto [events, borders] = t.hour();
        EXPECT_EQ(t.w.province(t.*c.to).controller, c.controller) << c.name;
        EXPECT_EQ(events, c.events) << c.name;
        EXPECT_EQ(borders, c.borders) << c.name;
    }
}

TEST(LandStep, ReturnToShoreAtTheStartOfADay) {
    // The hour being simulated: only hour 0 of a day, before 1970 too.
    struct When {
        std::int64_t hours;
        bool moves;
    };
    const When whens[] = {{0, true}, {1, false}, {23, false}, {24, true}, {-24, true}, {-1, false}, {-23, false}};
    for (const When& when : whens) {
        Theatre t;
        t.w.date.hours = when.hours;
        const std::size_t d = t.add(A, t.west);
        t.hour();
        if (!when.moves) {
            EXPECT_FALSE(t.at(d).movement) << when.hours;
            continue;
        }
        // a_port and a_hills lie equally near: the lower id wins.
        ASSERT_TRUE(t.at(d).movement) << when.hours;
        EXPECT_EQ(t.at(d).movement->path, std::vector<ProvinceId>{t.a_port});
        EXPECT_EQ(t.at(d).movement->progress, 0u);
    }

    Theatre t;
    const std::size_t from_middle = t.add(A, t.middle);
    const std::size_t training = t.add(A, t.west);
    t.at(training).training = 2;
    const std::size_t marching = t.add(A, t.west, {t.middle});
    const std::size_t on_land = t.add(A, t.a_cap);
    t.hour();
    // The nearest friendly coast is a_hills, by way of west.
    ASSERT_TRUE(t.at(from_middle).movement);
    EXPECT_EQ(t.at(from_middle).movement->path, (std::vector<ProvinceId>{t.west, t.a_hills}));
    EXPECT_FALSE(t.at(training).movement);
    EXPECT_EQ(t.at(marching).movement->path, std::vector<ProvinceId>{t.middle});
    EXPECT_FALSE(t.at(on_land).movement);

    // An ally's coast is friendly: its island is nearest of all; an enemy's is not.
    Theatre allied;
    testing::ally(allied.w, {A, B});
    const std::size_t a = allied.add(A, allied.middle);
    allied.hour();
    EXPECT_EQ(allied.at(a).movement->path, std::vector<ProvinceId>{allied.isle});
    Theatre enemies;
    testing::declare_war(enemies.w, A, B);
    const std::size_t e = enemies.add(A, enemies.middle);
    enemies.hour();
    EXPECT_EQ(enemies.at(e).movement->path, (std::vector<ProvinceId>{enemies.west, enemies.a_hills}));
}

/// A sea zone with eight friendly coasts close by that no sea touches and one far
/// coast on the zone.
struct StrandedAtSea {
    std::shared_ptr<const content::Content> content = content::Content::base();
    testing::MapBuilder map;
    ProvinceId sea;
    std::vector<ProvinceId> near;
    ProvinceId far;
    WorldState w;

    StrandedAtSea() {
        sea = map.province(Terrain::Ocean, {50, 50});
        for (std::uint32_t k = 0; k < 8; ++k) {
            near.push_back(map.province(Terrain::Plains, {static_cast<float>(52 + k), 50}, 1, true));
        }
        far = map.province(Terrain::Plains, {90, 50}, 1, true);
        map.connect(sea, far);
        map.state({near[0], near[1], near[2], near[3], near[4], near[5], near[6], near[7], far}, 0);
        w = testing::world_on(map.g, *content, {testing::plain_country(*content, 0, far)}, {A});
        w.date.hours = 0;
        w.spawn_division(A, kInfantry, sea, 0);
    }
    void day() {
        military::hourly(map.g, *content, w);
        w.date.hours += 24;
    }
};

TEST(LandStep, ReturnToShoreTriesTheEightNearestOnly) {
    StrandedAtSea s;
    s.day();
    // None of the eight nearest can be reached; the far coast is the ninth.
    EXPECT_FALSE(s.w.divisions[0].movement);

    // One near coast less: the far coast becomes the eighth and is reached.
    StrandedAtSea fewer;
    fewer.map.g.provinces[fewer.near[7].index()].coastal = false;
    fewer.map.g.build_routes();
    fewer.day();
    ASSERT_TRUE(fewer.w.divisions[0].movement);
    EXPECT_EQ(fewer.w.divisions[0].movement->path, std::vector<ProvinceId>{fewer.far});

    // Stranded divisions try again the next day.
    s.map.connect(s.sea, s.near[5]);
    s.day();
    ASSERT_TRUE(s.w.divisions[0].movement);
    EXPECT_EQ(s.w.divisions[0].movement->path, std::vector<ProvinceId>{s.near[5]});
}

TEST(LandStep, EventsComeCommanderBattleCapital) {
    Theatre t;
    testing::declare_war(t.w, A, B);
    testing::declare_war(t.w, A, C);
    command::commission(t.w, A);
    const ArmyId army = command::raise_army(t.w, A);
    t.w.commanders.back().experience = t.content->rules.commander_experience_per_level - 1;
    const std::size_t attacker = t.add(A, t.a_forest, {t.b_cap});
    t.at(attacker).army = army;
    const std::size_t defender = t.add(B, t.b_cap);
    t.at(defender).organization = 50;
    const std::size_t taker = t.add(A, t.c_mount, {t.c_cap});
    t.at(taker).template_.stats.speed = 100000;

    const auto [events, borders] = t.hour();
    EXPECT_TRUE(borders);
    ASSERT_EQ(events.size(), 3u);
    const auto* improved = std::get_if<ev::CommanderImproved>(&events[0]);
    ASSERT_NE(improved, nullptr);
    EXPECT_EQ(improved->owner, A);
    // The defence broke: the defender fell back to b_hills.
    EXPECT_EQ(events[1], (Event{ev::BattleWon{A, B, t.b_cap, 1, 0}}));
    EXPECT_EQ(events[2], (Event{ev::CapitalFallen{C, A}}));
    EXPECT_EQ(t.w.battles.size(), 1u);
}

}  // namespace
}  // namespace corvane
