// The daily economy step on small hand-built worlds: income, converters,
// consumer goods and need, construction, line trimming, production, quality,
// level and shortage alarms.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "sim/base/rng.hpp"
#include "sim/content/content.hpp"
#include "sim/economy/economy.hpp"
#include "sim/game/simulation.hpp"
#include "sim/gen/mapgen.hpp"
#include "sim/scenario_fixture.hpp"
#include "sim/world/event.hpp"

namespace corvane {
namespace {

using content::ConstructionEffect;

const CountryId arn{0};
const CountryId bel{1};
const StateId home_state{0};   // provinces 0, 1, 2, held by ARN
const StateId small_state{1};  // province 3, held by ARN
const StateId bel_state{2};    // province 4, held by BEL

// Construction kinds of the fixture content.
const ConstructionId civilian{0};
const ConstructionId military{1};
const ConstructionId infrastructure{2};
const ConstructionId institute{3};
const ConstructionId refinery{4};  // takes 8 steel, makes 1 oil
const ConstructionId smelter{5};   // takes 1 oil, makes 3 steel

/// ARN holds two states, BEL one. Every line idle, no stock, no deposits, no
/// factories: each test sets what its figures need.
struct Fixture {
    content::Content content = testing::tiny_content();
    Geography geo;
    WorldState world;

    Fixture() {
        testing::MapBuilder m;
        std::vector<ProvinceId> p;
        for (int i = 0; i < 5; ++i) p.push_back(m.province(Terrain::Plains, Vec2{float(i), 0.0f}));
        m.state({p[0], p[1], p[2]}, 0);
        m.state({p[3]}, 0);
        m.state({p[4]}, 0);
        geo = m.g;

        const ConstructionEffect effects[] = {ConstructionEffect::CivilianFactory, ConstructionEffect::MilitaryFactory,
                                              ConstructionEffect::Infrastructure, ConstructionEffect::ResearchInstitute,
                                              ConstructionEffect::Converter, ConstructionEffect::Converter};
        for (const ConstructionEffect e : effects) {
            content::ConstructionDef def;
            def.effect = e;
            def.cost = 10'800'000;
            content.constructions.push_back(def);
        }
        content.constructions[4].consumes = {8, 0};
        content.constructions[4].produces = {0, 1};
        content.constructions[5].consumes = {0, 1};
        content.constructions[5].produces = {3, 0};
        content.construction_tech.assign(content.constructions.size(), std::nullopt);
        content.consumer_resources.clear();
        content.rules.factory_output = 4500;
        content.rules.construction_output = 5000;
        content.rules.max_factories_per_project = 15;
        content.rules.efficiency_cap = 1000;
        content.rules.max_infrastructure = 5;
        content.rules.population_per_consumer_factory = 5'000'000;
        content.rules.quality_learning = 200;
        content.rules.generation_cost_permille = 200;

        world = testing::world_on(geo, content,
                                  {testing::plain_country(content, 0, p[0]), testing::plain_country(content, 1, p[4])},
                                  {arn, arn, bel});
        for (Country& c : world.countries) {
            c.home.consumer_share = 0;
            c.home.expected_per_million = 0;
        }
    }

    Country& country(CountryId c = arn) { return world.countries[c.index()]; }
    Economy& economy(CountryId c = arn) { return country(c).economy; }
    StateData& state(StateId s) { return world.states[s.index()]; }

    void queue(ConstructionId kind, StateId s, std::uint64_t progress = 0, CountryId c = arn) {
        economy(c).construction.push_back(ConstructionProject{kind, s, progress});
    }

    std::pair<std::vector<Completed>, std::vector<Event>> day() { return economy::daily(geo, content, world); }
};

TEST(EconomyDaily, IncomeAndConverters) {
    Fixture f;
    f.state(home_state).deposits = {10, 3};
    f.state(home_state).infrastructure = 3;
    f.state(small_state).deposits = {10, 0};
    f.state(small_state).infrastructure = 5;
    f.state(bel_state).deposits = {100, 100};  // BEL's
    // Deposits yield steel 8 + 10 and oil 2 (3 x 800 / 1000) a day, which the
    // converters can use at once.
    f.state(home_state).converters = {{refinery, 3}};
    f.state(small_state).converters = {{refinery, 1}};
    f.economy().stockpile = {1, 0};
    f.day();
    // 19 steel pay for two of the three refineries; the next pair is still tried
    // and finds too little. The oil made counts as income.
    EXPECT_EQ(f.economy().income, (std::vector<std::uint64_t>{18, 2 + 2}));
    EXPECT_EQ(f.economy().stockpile, (std::vector<std::uint64_t>{3, 4}));
    EXPECT_EQ(f.economy(bel).stockpile, (std::vector<std::uint64_t>{70, 70}));  // at infrastructure 2

    // The first state's pair runs before the second state's.
    f.economy().stockpile = {14, 0};
    f.day();
    EXPECT_EQ(f.economy().stockpile, (std::vector<std::uint64_t>{0, 2 + 4}));
    EXPECT_EQ(f.economy().income, (std::vector<std::uint64_t>{18, 2 + 4}));

    // A pair that stops early does not stop the next, which may use its output.
    f.state(home_state).converters = {{refinery, 3}, {smelter, 1}};
    f.state(small_state).converters.clear();
    f.economy().stockpile = {0, 0};
    f.day();
    EXPECT_EQ(f.economy().stockpile, (std::vector<std::uint64_t>{18 - 16 + 3, 2 + 2 - 1}));
    EXPECT_EQ(f.economy().income, (std::vector<std::uint64_t>{18 + 3, 2 + 2}));
}

TEST(EconomyDaily, ConvertersRunInClosedFormAsOneByOne) {
    // The count of runs is worked out in one go; on random small cases it must
    // agree with running the converters one at a time.
    Rng rng{12345};
    for (int round = 0; round < 2000; ++round) {
        content::ConstructionDef def;
        std::vector<std::uint64_t> stock(3);
        for (std::size_t r = 0; r < 3; ++r) {
            def.consumes.push_back(rng.below(4));
            def.produces.push_back(rng.below(4));
            stock[r] = rng.below(30);
        }
        if (rng.below(4) == 0) def.produces.resize(rng.below(3));
        const std::uint32_t count = static_cast<std::uint32_t>(rng.below(12));

        std::vector<std::uint64_t> expected_stock = stock;
        std::vector<std::uint64_t> expected_income(3, 1);
        std::uint64_t expected_runs = 0;
        for (std::uint32_t i = 0; i < count; ++i) {
            bool can = true;
            for (std::size_t r = 0; r < 3; ++r) can = can && expected_stock[r] >= def.consumes[r];
            if (!can) break;
            for (std::size_t r = 0; r < 3; ++r) {
                const std::uint64_t made = r < def.produces.size() ? def.produces[r] : 0;
                expected_stock[r] = expected_stock[r] - def.consumes[r] + made;
                expected_income[r] += made;
            }
            ++expected_runs;
        }

        std::vector<std::uint64_t> income(3, 1);
        EXPECT_EQ(economy::run_converter(def, count, stock, income), expected_runs) << round;
        EXPECT_EQ(stock, expected_stock) << round;
        EXPECT_EQ(income, expected_income) << round;
    }

    // Four billion converters cost no more than one.
    content::ConstructionDef def;
    def.consumes = {1, 0};
    def.produces = {0, 3};
    std::vector<std::uint64_t> stock = {5'000'000'000ull, 0};
    std::vector<std::uint64_t> income = {0, 0};
    const std::uint32_t many = std::numeric_limits<std::uint32_t>::max();
    EXPECT_EQ(economy::run_converter(def, many, stock, income), many);
    EXPECT_EQ(stock, (std::vector<std::uint64_t>{5'000'000'000ull - many, 3ull * many}));
}

TEST(EconomyDaily, ConsumerGoodsAndNeed) {
    struct Case {
        const char* what;
        std::vector<std::uint64_t> uses;  // per consumer factory a day
        std::vector<std::uint64_t> stock;
        std::uint64_t population;
        std::uint64_t expected_per_million;
        std::vector<std::uint64_t> stock_after;
        std::uint64_t need;
        std::uint32_t satisfaction;
    };
    const Case cases[] = {
        // ratio min(1 x 1000 / 3, 10 x 1000 / 3) = 333 takes 0 of each; f = 666.
        {"short of steel", {1, 1}, {1, 10}, 20'000'000, 0, {1, 10}, 4000, 3 * 666 * 1000 / 4000},
        {"full supply", {1, 2}, {50, 50}, 20'000'000, 0, {47, 44}, 4000, 750},
        {"nothing in stock", {1, 2}, {0, 0}, 20'000'000, 0, {0, 0}, 4000, 375},
        {"no consumer resources", {}, {5, 5}, 20'000'000, 0, {5, 5}, 4000, 750},
        {"expected rate", {}, {0, 0}, 2'000'500, 600, {0, 0}, 1200, 2000},
        {"need at least one factory", {}, {0, 0}, 1000, 0, {0, 0}, 1000, 2000},
    };
    for (const Case& k : cases) {
        Fixture f;
        f.content.consumer_resources = k.uses;
        // 10 civilian factories at a share of 300 make 3 consumer factories.
        f.state(home_state).civilian_factories = 10;
        f.country().home.consumer_share = 300;
        f.country().home.expected_per_million = k.expected_per_million;
        f.world.provinces[0].population = k.population;
        f.economy().stockpile = k.stock;
        f.day();
        EXPECT_EQ(f.economy().stockpile, k.stock_after) << k.what;
        EXPECT_EQ(f.country().home.need, k.need) << k.what;
        EXPECT_EQ(f.country().home.satisfaction, k.satisfaction) << k.what;
        std::vector<std::uint64_t> demand(2, 0);
        for (std::size_t r = 0; r < k.uses.size(); ++r) demand[r] = 3 * k.uses[r];
        EXPECT_EQ(f.economy().demand, demand) << k.what;
    }
}

TEST(EconomyDaily, ConstructionShares) {
    Fixture f;
    // 10 civilian factories, 3 of them on consumer goods: 7 free for the first
    // project, none for the second.
    f.state(home_state).civilian_factories = 10;
    f.country().home.consumer_share = 300;
    f.queue(civilian, home_state);
    f.queue(military, small_state);
    f.day();
    EXPECT_EQ(f.economy().construction[0].progress, 7u * 5000);
    EXPECT_EQ(f.economy().construction[1].progress, 0u);

    // Trade balance counts: importing for 4 factories leaves 3 for the first.
    f.economy().trade_factories = -4;
    f.day();
    EXPECT_EQ(f.economy().construction[0].progress, 10u * 5000);
    EXPECT_EQ(f.economy().trade_factories, -4);

    // A construction modifier sum of -1200 stops all work but keeps the projects.
    f.country().research.modifiers.construction = -1000;
    f.country().home.penalty.construction = -200;
    f.day();
    EXPECT_EQ(f.economy().construction.size(), 2u);
    EXPECT_EQ(f.economy().construction[0].progress, 10u * 5000);
    // +250 makes each factory worth 6250.
    f.country().research.modifiers.construction = 250;
    f.country().home.penalty.construction = 0;
    f.economy().trade_factories = 0;
    f.day();
    EXPECT_EQ(f.economy().construction[0].progress, 10u * 5000 + 7 * 6250);
}

TEST(EconomyDaily, ProjectFinishesOnDay144) {
    Fixture f;
    f.state(home_state).civilian_factories = 20;
    f.queue(civilian, small_state);
    f.queue(military, small_state);
    for (int day = 1; day < 144; ++day) {
        ASSERT_TRUE(f.day().first.empty()) << day;
    }
    // 15 factories at 5000 a day: 75,000 a day, 10,800,000 after 144 days; the
    // second project got the other 5 factories.
    EXPECT_EQ(f.economy().construction[0].progress, 143u * 75'000);
    EXPECT_EQ(f.economy().construction[1].progress, 143u * 25'000);
    const auto [completed, events] = f.day();
    EXPECT_EQ(completed, (std::vector<Completed>{{arn, small_state, civilian}}));
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(f.state(small_state).civilian_factories, 1u);
    // Progress above the cost is lost with the project; the next day the other
    // project gets the free factories.
    EXPECT_EQ(f.economy().construction, (std::vector<ConstructionProject>{{military, small_state, 144u * 25'000}}));
    f.day();
    EXPECT_EQ(f.economy().construction[0].progress, 144u * 25'000 + 15 * 5000);
}

TEST(EconomyDaily, CompletionsAndEffects) {
    Fixture f;
    f.state(home_state).civilian_factories = 3;
    const std::uint64_t done = 10'800'000;
    f.state(small_state).infrastructure = 5;
    f.queue(civilian, home_state, done - 1);     // finishes with today's work
    f.queue(military, small_state, done - 100);  // gets nothing today, stays
    f.queue(infrastructure, small_state, done);  // at the maximum already
    f.queue(institute, home_state, done + 5);
    f.queue(refinery, home_state, done);
    f.queue(refinery, home_state, done);
    f.queue(infrastructure, home_state, done);
    f.state(home_state).converters = {{smelter, 1}};  // another kind's pair stays first
    const auto [completed, events] = f.day();
    const std::vector<Completed> expected = {{arn, home_state, civilian},      {arn, small_state, infrastructure},
                                             {arn, home_state, institute},     {arn, home_state, refinery},
                                             {arn, home_state, refinery},      {arn, home_state, infrastructure}};
    EXPECT_EQ(completed, expected);
    EXPECT_EQ(f.economy().construction, (std::vector<ConstructionProject>{{military, small_state, done - 100}}));
    EXPECT_EQ(f.state(home_state).civilian_factories, 4u);
    EXPECT_EQ(f.state(home_state).research_institutes, 1u);
    EXPECT_EQ(f.state(home_state).infrastructure, 3u);
    EXPECT_EQ(f.state(small_state).infrastructure, 5u);
    EXPECT_EQ(f.state(home_state).converters,
              (std::vector<std::pair<ConstructionId, std::uint32_t>>{{smelter, 1}, {refinery, 2}}));
}

TEST(EconomyDaily, ProjectsOutsideHeldStatesAreDropped) {
    Fixture f;
    f.state(home_state).civilian_factories = 5;
    f.queue(civilian, small_state, 500);
    f.queue(civilian, home_state);
    f.queue(civilian, bel_state, 10'800'000);
    f.world.provinces[3].controller = bel;  // the small state is occupied
    const auto [completed, events] = f.day();
    EXPECT_TRUE(completed.empty());
    EXPECT_EQ(f.economy().construction, (std::vector<ConstructionProject>{{civilian, home_state, 5 * 5000}}));
}

TEST(EconomyDaily, CountryWithoutStates) {
    Fixture f;
    f.world.provinces[0].controller = bel;
    f.world.provinces[3].controller = bel;
    f.state(home_state).deposits = {10, 10};
    f.state(home_state).military_factories = 20;
    f.economy().lines[0].factories = 8;
    f.economy().lines[3].factories = 2;
    f.economy().stockpile = {100, 7};
    f.economy().equipment[1] = 40;
    f.queue(civilian, home_state, 10'800'000);
    const auto [completed, events] = f.day();
    EXPECT_TRUE(completed.empty());
    EXPECT_TRUE(f.economy().construction.empty());
    EXPECT_EQ(f.economy().assigned_factories(), 0u);
    EXPECT_EQ(f.economy().income, (std::vector<std::uint64_t>{0, 0}));
    EXPECT_EQ(f.economy().stockpile, (std::vector<std::uint64_t>{100, 7}));
    EXPECT_EQ(f.economy().equipment[1], 40u);
}

TEST(EconomyDaily, LinesTrimmedFromTheLast) {
    Fixture f;
    f.state(home_state).military_factories = 12;
    f.economy().lines[0].factories = 10;
    f.economy().lines[2].factories = 5;
    f.economy().lines[4].factories = 5;
    f.economy().lines[4].efficiency = 700;
    f.economy().stockpile = {1'000'000, 1'000'000};
    f.day();
    EXPECT_EQ(f.economy().lines[0].factories, 10u);
    EXPECT_EQ(f.economy().lines[2].factories, 2u);
    EXPECT_EQ(f.economy().lines[4].factories, 0u);
    EXPECT_EQ(f.economy().lines[4].efficiency, 700u);  // trimming leaves efficiency alone
    EXPECT_EQ(f.economy().lines[4].supply, 1000u);
}

/// ARN with one line of 5 factories on equipment 0 (one steel a factory), 8
/// military factories, efficiency 300 and plenty of steel.
Fixture line_fixture(std::uint64_t unit_cost) {
    Fixture f;
    f.content.equipment[0].cost = unit_cost;
    f.state(home_state).military_factories = 8;
    f.economy().lines[0].factories = 5;
    f.economy().lines[0].efficiency = 300;
    f.economy().stockpile = {1000, 0};
    return f;
}

TEST(EconomyDaily, Production) {
    struct Case {
        const char* what;
        std::uint8_t model;
        std::uint64_t steel;  // in stock
        std::uint64_t progress;
        std::uint64_t made;
        std::uint32_t supply;
        std::uint32_t efficiency;
        std::uint64_t steel_after;
    };
    // 5 x 4500 x 300 / 1000 = 6750 milli-points a day at full supply.
    const Case cases[] = {
        {"model 1: 13 units of 500", 1, 1000, 250, 13, 1000, 314, 995},
        {"model 2: unit cost 600", 2, 1000, 150, 11, 1000, 314, 995},
        // 2 of 5 steel: w = 400, 2700 milli-points.
        {"short supply", 1, 2, 200, 5, 400, 314, 0},
        {"no supply", 1, 0, 0, 0, 0, 300, 0},
    };
    for (const Case& k : cases) {
        Fixture f = line_fixture(500);
        f.economy().lines[0].model = k.model;
        f.economy().stockpile[0] = k.steel;
        f.day();
        const ProductionLine& line = f.economy().lines[0];
        EXPECT_EQ(line.progress, k.progress) << k.what;
        EXPECT_EQ(line.last_output, k.made) << k.what;
        EXPECT_EQ(f.economy().equipment[0], k.made) << k.what;
        EXPECT_EQ(line.supply, k.supply) << k.what;
        EXPECT_EQ(line.efficiency, k.efficiency) << k.what;
        EXPECT_EQ(f.economy().stockpile[0], k.steel_after) << k.what;
        EXPECT_EQ(f.economy().demand, (std::vector<std::uint64_t>{5, 0})) << k.what;
    }

    // Half the resources (2 of 4 steel): half the progress of 5400, all the
    // steel there is, and the line still learns.
    Fixture half = line_fixture(500);
    half.economy().lines[0].factories = 4;
    half.economy().stockpile[0] = 2;
    half.day();
    EXPECT_EQ(half.economy().lines[0].supply, 500u);
    EXPECT_EQ(half.economy().lines[0].last_output * 500 + half.economy().lines[0].progress, 2700u);
    EXPECT_EQ(half.economy().stockpile[0], 0u);
    EXPECT_EQ(half.economy().lines[0].efficiency, 314u);

    // Lines earlier in content order are fed first: line 4 wants steel 5 and oil 5
    // a factory and gets the 7 steel line 0 left of 12.
    Fixture order = line_fixture(500);
    order.economy().lines[4].factories = 2;
    order.economy().stockpile = {12, 100};
    order.day();
    EXPECT_EQ(order.economy().lines[0].supply, 1000u);
    EXPECT_EQ(order.economy().lines[4].supply, 700u);
    EXPECT_EQ(order.economy().stockpile, (std::vector<std::uint64_t>{0, 93}));
    EXPECT_EQ(order.economy().demand, (std::vector<std::uint64_t>{5 + 10, 10}));
}

TEST(EconomyDaily, EfficiencyLearning) {
    struct Case {
        std::uint32_t before;
        std::uint32_t after;
    };
    const Case cases[] = {{300, 314}, {990, 991}, {999, 1000}, {1000, 1000}, {1200, 1000}};
    for (const Case& k : cases) {
        Fixture f = line_fixture(500);
        f.economy().lines[0].efficiency = k.before;
        f.day();
        EXPECT_EQ(f.economy().lines[0].efficiency, k.after) << k.before;
    }
}

TEST(EconomyDaily, QualityAndLevel) {
    {
        // 6750 milli-points at a unit cost of 135 make exactly 50 units.
        Fixture f = line_fixture(135);
        f.economy().quality[0] = 700;
        f.day();
        EXPECT_EQ(f.economy().lines[0].last_output, 50u);
        EXPECT_EQ(f.economy().quality[0], 760u);  // 700 + 50 x 300 / 250
    }
    {
        // 90 generation-1 units (80 in store, 10 in the field) and 10 new units
        // of generation 2 give level 1,100,000.
        Fixture f = line_fixture(1000);
        f.economy().lines[0].model = 2;
        f.economy().lines[0].progress = 10 * 1200 - 6750;
        f.economy().equipment[0] = 80;
        f.country().military.templates[0].stats.equipment = {10, 0, 0, 0, 0};
        f.world.spawn_division(arn, 0, ProvinceId{0}, 100);  // in training, still counted
        f.world.spawn_division(bel, 0, ProvinceId{4}, 0);    // another country's
        f.day();
        EXPECT_EQ(f.economy().lines[0].last_output, 10u);
        EXPECT_EQ(f.economy().level[0], 1'100'000u);
        EXPECT_EQ(f.economy().equipment[0], 90u);
    }
    {
        // Equipment of divisions in this hour's battles improves, up to 1000.
        Fixture f;
        for (Template& t : f.country().military.templates) t.stats.equipment = {5, 0, 3, 0, 0};
        const DivisionId fighting = f.world.spawn_division(arn, 0, ProvinceId{0}, 0);
        f.world.spawn_division(bel, 0, ProvinceId{4}, 0);
        f.world.battles.push_back(Battle{ProvinceId{1}, {DivisionId{77}}, {fighting}});
        f.economy().quality = {955, 700, 700, 999, 1000};
        f.day();
        EXPECT_EQ(f.economy().quality, (std::vector<std::uint32_t>{956, 700, 703, 999, 1000}));
        EXPECT_EQ(f.economy(bel).quality, std::vector<std::uint32_t>(5, 1000));
    }
}

TEST(EconomyDaily, ShortageAlarms) {
    // A line of 8 factories on equipment 0 wants 8 steel a day; a deposit of 10 at
    // infrastructure 0 yields 5.
    Fixture f = line_fixture(1'000'000);
    f.economy().lines[0].factories = 8;
    f.state(home_state).deposits = {10, 0};
    f.state(home_state).infrastructure = 0;
    f.economy().stockpile = {0, 0};
    f.economy().short_.clear();  // an older save without flags

    auto day = [&f](std::uint64_t stock_before) {
        f.economy().stockpile[0] = stock_before;
        return f.day().second;
    };
    const std::vector<Event> alarm = {Event{ev::Shortage{arn, ResourceId{0}}}};
    EXPECT_EQ(day(0), alarm);
    EXPECT_EQ(f.economy().short_, (std::vector<bool>{true, false}));
    EXPECT_TRUE(day(0).empty());  // no second event while short
    EXPECT_TRUE(day(58).empty());  // 55 left: below 7 days of 8
    EXPECT_TRUE(f.economy().short_[0]);
    EXPECT_TRUE(day(59).empty());  // 56 left: cleared
    EXPECT_FALSE(f.economy().short_[0]);
    EXPECT_EQ(day(0), alarm);  // runs dry again

    // Income equal to demand raises nothing.
    Fixture even = line_fixture(1'000'000);
    even.economy().lines[0].factories = 5;
    even.state(home_state).deposits = {10, 0};
    even.state(home_state).infrastructure = 0;
    even.economy().stockpile = {0, 0};
    EXPECT_TRUE(even.day().second.empty());
    EXPECT_EQ(even.economy().stockpile[0], 0u);
    EXPECT_FALSE(even.economy().short_[0]);

    // The flag list follows the resource count.
    f.economy().short_ = {false, false, true};
    f.day();
    EXPECT_EQ(f.economy().short_.size(), 2u);
}

TEST(EconomyDaily, NinetyDaysOfTheDefaultGame) {
    // Two games from the same parameters stay identical day by day, and every
    // economy keeps its invariants.
    Simulation a = Simulation::make(MapGenParams::defaults());
    Simulation b = Simulation::make(MapGenParams::defaults());
    const content::Content& content = *a.content;
    std::string text_a;
    std::string text_b;
    std::uint64_t made = 0;
    for (int day = 1; day <= 90; ++day) {
        for (int hour = 0; hour < 24; ++hour) {
            a.tick();
            b.tick();
        }
        ASSERT_EQ(checksum(a.state, text_a), checksum(b.state, text_b)) << "day " << day;
        for (const Country& c : a.state.countries) {
            const Economy& e = c.economy;
            const std::vector<StateId> held = economy::held_states(a.geo, a.state, c.id);
            EXPECT_LE(e.assigned_factories(), economy::industry(content, a.state, held).military) << c.tag;
            for (const std::uint32_t q : e.quality) EXPECT_LE(q, 1000u) << c.tag;
            EXPECT_EQ(e.short_.size(), content.resources.size()) << c.tag;
            EXPECT_LE(c.home.satisfaction, 2000u) << c.tag;
            for (const ProductionLine& line : e.lines) made += line.last_output;
        }
    }
    // The lines did work.
    EXPECT_GT(made, 0u);
}

}  // namespace
}  // namespace corvane
