// Economy queries: held and owned states, state income, industry and power, the
// equipment factor, the construction rules, the national factor, and the day
// remainder that periodic steps test.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "core/arith.hpp"
#include "sim/economy/economy.hpp"
#include "sim/scenario_fixture.hpp"

namespace corvane {
namespace {

using content::ConstructionEffect;

constexpr std::uint32_t u32_max = std::numeric_limits<std::uint32_t>::max();

const CountryId arn{0};
const CountryId bel{1};

// Construction kinds of the fixture content.
const ConstructionId civilian{0};
const ConstructionId military{1};
const ConstructionId infrastructure{2};
const ConstructionId institute{3};
const ConstructionId refinery{4};
const ConstructionId gated{5};  // a civilian factory that needs technology 0

/// Four states on one landmass:
///   state 0 = provinces 0, 1, 2, held by ARN (3 provinces, infrastructure 2: 7 slots);
///   state 1 = province 3, owned by ARN but occupied by BEL;
///   state 2 = province 4, owned by nobody;
///   state 3 = province 5, held by BEL.
struct Fixture {
    content::Content content = testing::tiny_content();
    Geography geo;
    WorldState world;

    Fixture() {
        testing::MapBuilder m;
        std::vector<ProvinceId> p;
        for (int i = 0; i < 6; ++i) p.push_back(m.province(Terrain::Plains, Vec2{float(i), 0.0f}));
        m.state({p[0], p[1], p[2]}, 0);
        m.state({p[3]}, 0);
        m.state({p[4]}, 0);
        m.state({p[5]}, 0);
        geo = m.g;

        const ConstructionEffect effects[] = {ConstructionEffect::CivilianFactory,   ConstructionEffect::MilitaryFactory,
                                              ConstructionEffect::Infrastructure,    ConstructionEffect::ResearchInstitute,
                                              ConstructionEffect::Converter,         ConstructionEffect::CivilianFactory};
        for (const ConstructionEffect e : effects) {
            content::ConstructionDef def;
            def.effect = e;
            def.cost = 1000;
            content.constructions.push_back(def);
        }
        content.construction_tech = {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, TechId{0}};
        content.technologies.resize(1);
        content.rules.max_infrastructure = 5;
        content.rules.generation_bonus_permille = 200;

        world = testing::world_on(geo, content,
                                  {testing::plain_country(content, 0, p[0]), testing::plain_country(content, 1, p[5])},
                                  {arn, arn, std::nullopt, bel});
        world.provinces[3].controller = bel;
        StateData& s0 = world.states[0];
        s0.civilian_factories = 4;
        s0.military_factories = 2;
        world.states[1].civilian_factories = 5;
        world.states[3].civilian_factories = 3;
        world.states[3].military_factories = 1;
        queue(arn, military, StateId{0});
    }

    void queue(CountryId c, ConstructionId kind, StateId state) {
        world.countries[c.index()].economy.construction.push_back(ConstructionProject{kind, state, 0});
    }

    std::string_view check(CountryId c, StateId state, ConstructionId kind) const {
        const Result<Ok, std::string_view> r = economy::check_construction(geo, content, world, c, state, kind);
        return r ? std::string_view{} : r.error();
    }
};

TEST(EconomyQueries, HeldAndOwnedStates) {
    const Fixture f;
    // The occupied state stays owned but is no longer held.
    EXPECT_EQ(economy::held_states(f.geo, f.world, arn), std::vector<StateId>{StateId{0}});
    EXPECT_EQ(economy::owned_states(f.geo, f.world, arn), (std::vector<StateId>{StateId{0}, StateId{1}}));
    EXPECT_EQ(economy::held_states(f.geo, f.world, bel), std::vector<StateId>{StateId{3}});
    EXPECT_EQ(economy::owned_states(f.geo, f.world, bel), std::vector<StateId>{StateId{3}});
    EXPECT_TRUE(economy::held_states(f.geo, f.world, CountryId{7}).empty());
    EXPECT_TRUE(economy::holds(f.geo, f.world, arn, StateId{0}));
    EXPECT_FALSE(economy::holds(f.geo, f.world, arn, StateId{1}));
    EXPECT_FALSE(economy::holds(f.geo, f.world, bel, StateId{1}));
    EXPECT_FALSE(economy::holds(f.geo, f.world, arn, StateId{4}));

    EXPECT_EQ(economy::state_owner(f.geo.states, f.world.provinces, StateId{1}), arn);
    EXPECT_EQ(economy::state_owner(f.geo.states, f.world.provinces, StateId{2}), std::nullopt);
    EXPECT_THROW((void)economy::state_owner(f.geo.states, f.world.provinces, StateId{4}), std::out_of_range);
}

TEST(EconomyQueries, StateIncome) {
    struct Case {
        std::uint64_t deposit;
        std::uint8_t infrastructure;
        std::uint64_t income;
    };
    const Case cases[] = {
        {10, 0, 5}, {10, 3, 8}, {10, 5, 10}, {3, 0, 1}, {0, 5, 0},
        // Wider than the Part's 64-bit product, which would wrap here.
        {std::uint64_t{1} << 62, 5, std::uint64_t{1} << 62},
        {std::numeric_limits<std::uint64_t>::max(), 255, std::numeric_limits<std::uint64_t>::max()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(economy::deposit_income(c.deposit, c.infrastructure), c.income) << c.deposit;
    }
    StateData s;
    s.infrastructure = 3;
    s.deposits = {10, 0, 21};
    EXPECT_EQ(economy::state_income(s), (std::vector<std::uint64_t>{8, 0, 16}));
}

TEST(EconomyQueries, Industry) {
    Fixture f;
    Country& arn_c = f.world.countries[0];
    arn_c.home.consumer_share = 300;
    f.world.states[0].civilian_factories = 7;
    f.world.states[0].military_factories = 2;
    const std::vector<StateId> held = economy::held_states(f.geo, f.world, arn);

    struct Case {
        std::int32_t trade;
        std::int64_t available;
    };
    // 7 civilian factories at a share of 300 bind ceil(2.1) = 3 to consumer goods.
    const Case cases[] = {{0, 4}, {-2, 2}, {-5, 0}, {-100, 0}, {6, 10}};
    for (const Case& c : cases) {
        arn_c.economy.trade_factories = c.trade;
        const Industry i = economy::country_industry(f.world, arn, held);
        EXPECT_EQ(i, (Industry{7, 2, 3, c.trade}));
        EXPECT_EQ(i.available_civilian(), c.available) << c.trade;
    }

    // The rules' share and no trade; the occupied state's 5 factories count only
    // when a caller passes it.
    f.content.rules.consumer_goods_permille = 500;
    EXPECT_EQ(economy::industry(f.content, f.world, held), (Industry{7, 2, 4, 0}));
    const StateId both[] = {StateId{0}, StateId{1}};
    EXPECT_EQ(economy::industry(f.content, f.world, both), (Industry{12, 2, 6, 0}));

    // Factory sums saturate instead of wrapping around.
    f.world.states[1].civilian_factories = u32_max;
    f.world.states[1].military_factories = u32_max;
    arn_c.home.consumer_share = 2000;
    const Industry wide = economy::country_industry(f.world, arn, both);
    EXPECT_EQ(wide.civilian, u32_max);
    EXPECT_EQ(wide.military, u32_max);
    EXPECT_EQ(wide.consumer, u32_max);

    const StateId beyond[] = {StateId{9}};
    EXPECT_THROW((void)economy::industry(f.content, f.world, beyond), std::out_of_range);
    EXPECT_THROW((void)economy::country_industry(f.world, CountryId{9}, held), std::out_of_range);
}

TEST(EconomyQueries, Power) {
    Fixture f;
    f.world.spawn_division(arn, 0, ProvinceId{0}, 0);
    f.world.spawn_division(arn, 0, ProvinceId{1}, 24);  // still training
    f.world.spawn_division(bel, 0, ProvinceId{5}, 0);
    // Factories of the held state only; provinces owned, the occupied one included.
    EXPECT_EQ(Power::of(f.geo, f.world, arn), (Power{6, 4, 1}));
    EXPECT_EQ(Power::of(f.geo, f.world, bel), (Power{4, 1, 1}));

    // A country that holds nothing and has no divisions keeps its owned provinces.
    f.world.provinces[5].controller = arn;
    f.world.divisions.pop_back();
    EXPECT_EQ(Power::of(f.geo, f.world, bel), (Power{0, 1, 0}));
    EXPECT_EQ(Power::of(f.geo, f.world, CountryId{9}), Power{});

    f.world.states[0].civilian_factories = u32_max;
    EXPECT_EQ(Power::of(f.geo, f.world, arn).factories, u32_max);
}

TEST(EconomyQueries, LineDemandAndAssignedFactories) {
    Fixture f;
    Economy& e = f.world.countries[0].economy;
    // Equipment e uses e + 1 steel a factory, equipment 4 also 5 oil.
    e.lines[0].factories = 2;
    e.lines[4].factories = 3;
    EXPECT_EQ(economy::line_demand(f.content, e), (std::vector<std::uint64_t>{2 + 15, 15}));
    EXPECT_EQ(e.assigned_factories(), 5u);

    e.lines[1].factories = u32_max;
    EXPECT_EQ(e.assigned_factories(), u32_max);
    f.content.equipment[1].resources[0] = std::numeric_limits<std::uint64_t>::max() / 2;
    EXPECT_EQ(economy::line_demand(f.content, e)[0], std::numeric_limits<std::uint64_t>::max());
}

TEST(EconomyQueries, EquipmentFactor) {
    content::Content c;
    c.equipment.resize(2);
    c.rules.generation_bonus_permille = 200;
    struct Case {
        std::vector<std::uint64_t> need;
        std::uint32_t level;
        std::uint8_t model;
        std::uint32_t quality;
        std::uint64_t factor;
    };
    constexpr std::uint64_t half = std::uint64_t{1} << 63;
    const Case cases[] = {
        {{}, 1'500'000, 2, 700, 1000},
        {{0, 0}, 1'500'000, 2, 700, 1000},
        // L = 1500: g = 1100, d = 500, q = 850, 100 x 1100 x 850 / 1000 / 100.
        {{100, 0}, 1'500'000, 2, 700, 935},
        {{100, 0}, 1'500'000, 1, 700, 1100},
        // All generation 1: quality does not matter.
        {{100, 0}, 1'000'000, 2, 300, 1000},
        // Mostly of the new model: d = 1000.
        {{100, 0}, 2'000'000, 2, 700, 840},
        // A quality above 1000 read from a save counts as 1000.
        {{100, 0}, 1'500'000, 2, 1500, 1100},
        // Weighted: (93,500 + 300 x 1000) / 400 with equipment 1 at generation 1.
        {{100, 300}, 1'500'000, 2, 700, 983},
        // Needs whose sums pass 64 bits.
        {{half, half}, 1'500'000, 1, 1000, 1100},
    };
    for (const Case& k : cases) {
        Economy e = Economy::make(c);
        e.level[0] = k.level;
        e.lines[0].model = k.model;
        e.quality[0] = k.quality;
        if (k.need.size() == 2 && k.need[0] == half) e.level[1] = k.level;
        EXPECT_EQ(e.equipment_factor(c, k.need), k.factor) << k.level << " " << int(k.model) << " " << k.quality;
    }
}

TEST(EconomyQueries, ConstructionRules) {
    struct Case {
        CountryId country;
        StateId state;
        ConstructionId kind;
        std::string_view refusal;  // empty: may be queued
    };
    const Case cases[] = {
        {arn, StateId{4}, ConstructionId{6}, "no such state"},
        {arn, StateId{0}, ConstructionId{6}, "no such construction"},
        // The technology is tested before ownership.
        {arn, StateId{2}, gated, "not researched yet"},
        {arn, StateId{2}, civilian, "state is not owned by this country"},
        {bel, StateId{1}, civilian, "state is not owned by this country"},
        {arn, StateId{1}, gated, "not researched yet"},
        {arn, StateId{1}, civilian, "state is occupied"},
        // 4 civilian + 2 military + 1 queued military factory fill the 7 slots ...
        {arn, StateId{0}, civilian, "no free factory slots"},
        {arn, StateId{0}, military, "no free factory slots"},
        {arn, StateId{0}, institute, "no free factory slots"},
        {arn, StateId{0}, refinery, "no free factory slots"},
        // ... but not the infrastructure.
        {arn, StateId{0}, infrastructure, ""},
        // A country id past the countries skips the technology test.
        {CountryId{7}, StateId{0}, gated, "state is not owned by this country"},
        {bel, StateId{3}, military, ""},
    };
    const Fixture f;
    for (const Case& c : cases) {
        EXPECT_EQ(f.check(c.country, c.state, c.kind), c.refusal)
            << c.country.value << " " << c.state.value << " " << c.kind.value;
    }
}

TEST(EconomyQueries, ConstructionSlotsAndInfrastructure) {
    {
        // Infrastructure 4 and one queued project reach the maximum of 5; queued
        // factories do not count against infrastructure.
        Fixture f;
        f.world.states[0].infrastructure = 4;
        f.world.states[0].civilian_factories = 0;
        f.queue(arn, civilian, StateId{0});
        EXPECT_EQ(f.check(arn, StateId{0}, infrastructure), "");
        f.queue(arn, infrastructure, StateId{0});
        EXPECT_EQ(f.check(arn, StateId{0}, infrastructure), "infrastructure already at maximum");
        // A queued infrastructure project takes no factory slot (9 slots, 4 used).
        EXPECT_EQ(f.check(arn, StateId{0}, civilian), "");
        f.world.states[0].infrastructure = 5;
        f.world.countries[0].economy.construction.pop_back();
        EXPECT_EQ(f.check(arn, StateId{0}, infrastructure), "infrastructure already at maximum");
    }
    {
        // Only this country's queue counts, and only projects in this state.
        Fixture f;
        f.world.countries[0].economy.construction.clear();
        f.queue(bel, civilian, StateId{0});
        f.queue(bel, civilian, StateId{0});
        f.queue(arn, civilian, StateId{3});
        EXPECT_EQ(f.check(arn, StateId{0}, civilian), "");
        f.queue(arn, refinery, StateId{0});
        EXPECT_EQ(f.check(arn, StateId{0}, civilian), "no free factory slots");
    }
    {
        // Institutes and converters use slots: 4 + 1 + 2 = 7.
        Fixture f;
        f.world.countries[0].economy.construction.clear();
        StateData& s = f.world.states[0];
        s.military_factories = 0;
        s.research_institutes = 1;
        s.converters = {{refinery, 1}};
        EXPECT_EQ(f.check(arn, StateId{0}, civilian), "");
        s.converters = {{refinery, 2}};
        EXPECT_EQ(f.check(arn, StateId{0}, civilian), "no free factory slots");
    }
    {
        // Factory counts near 2^32 would wrap a 32-bit sum of used slots to 1.
        Fixture f;
        f.world.countries[0].economy.construction.clear();
        f.world.states[0].civilian_factories = u32_max;
        f.world.states[0].military_factories = 2;
        EXPECT_EQ(f.check(arn, StateId{0}, civilian), "no free factory slots");
    }
    {
        // With the technology done the gated kind follows the slot rule.
        Fixture f;
        f.world.countries[0].research.done[0] = true;
        EXPECT_EQ(f.check(arn, StateId{0}, gated), "no free factory slots");
        f.world.countries[0].economy.construction.clear();
        EXPECT_EQ(f.check(arn, StateId{0}, gated), "");
    }
}

TEST(EconomyQueries, NationalFactor) {
    struct Case {
        std::int32_t research;
        std::int32_t penalty;
        std::uint64_t factor;
    };
    constexpr std::int32_t most = std::numeric_limits<std::int32_t>::max();
    const Case cases[] = {
        {-1000, -200, 0},
        {-600, -400, 0},
        {0, 0, 1000},
        {400, -150, 1250},
        // Summed in 64 bits: a huge bonus does not wrap into a factor of 0.
        {most, most, 1000 + 2 * std::uint64_t{most}},
        {most, 1, 1000 + std::uint64_t{most} + 1},
    };
    for (const Case& c : cases) {
        Country country;
        country.research.modifiers.construction = c.research;
        country.home.penalty.construction = c.penalty;
        country.research.modifiers.factory_output = 77;  // other keys play no part
        EXPECT_EQ(economy::national_factor(country, &content::Modifiers::construction), c.factor)
            << c.research << " " << c.penalty;
    }
}

TEST(EconomyQueries, DayRhythmBefore1970) {
    // 1 January 1936 is day -12419: the weekly rhythm carries on across 1970 as
    // it would across any other new year.
    const GameDate start = GameDate::make(1936, 1, 1, 0);
    ASSERT_EQ(start.day_number(), -12419);
    EXPECT_EQ(floor_mod<std::int64_t>(start.day_number(), 7), 6);
    EXPECT_EQ(floor_mod<std::int64_t>(GameDate::make(1936, 1, 2, 23).day_number(), 7), 0);
    EXPECT_EQ(floor_mod<std::int64_t>(GameDate::make(1969, 12, 31, 23).day_number(), 7), 6);
    EXPECT_EQ(floor_mod<std::int64_t>(GameDate::make(1970, 1, 1, 0).day_number(), 7), 0);
    // Days follow each other without a jump at the change of sign.
    std::int64_t previous = floor_mod<std::int64_t>(GameDate::make(1969, 12, 25, 0).day_number(), 7);
    for (std::uint32_t day = 26; day <= 31; ++day) {
        const std::int64_t r = floor_mod<std::int64_t>(GameDate::make(1969, 12, day, 0).day_number(), 7);
        EXPECT_EQ(r, (previous + 1) % 7);
        previous = r;
    }
}

}  // namespace
}  // namespace corvane
