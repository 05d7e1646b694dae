// The computer player's daily frame and its weekly economy and research turns,
// on small hand-built worlds: the weekly rhythm, the areas a human directs, the
// consumer goods share, production lines, construction, the research
// allocation, scientists and line models.

#include "sim/ai/ai.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "sim/content/content.hpp"
#include "sim/scenario_fixture.hpp"
#include "sim/war/war.hpp"
#include "sim/world/command.hpp"
#include "sim/world/world.hpp"

namespace corvane {
namespace {

// Index 0 and 1 into world.countries; the fixture makes ARN country 0 with capital at province 0
// and BEL country 1 with capital at province 4.
const CountryId arn{0};
const CountryId bel{1};

using content::ConstructionEffect;

/// ARN holds states 0 (three provinces, the last coastal) and 1 (one province),
/// BEL state 2. The content has three research fields with computer weights
/// (peace 3, 1, 2; war 1, 2, 1), a civilian factory, a military factory,
/// infrastructure and an institute. The day is -12418 (1936-01-02), ARN's
/// weekly day.
struct Fixture {
    content::Content content = testing::tiny_content();
    Geography geo;
    WorldState world;

    Fixture() {
        // Arguments four and five carry the peace and war weights, so a peace allocation of 3:1:2
        // over 1000 floors to 500, 166 and 333, and the missing one goes to field 0: 501, 166,
        // 333.
        content.fields = {content::FieldDef{"land", "Land", "", 3, 1}, content::FieldDef{"sea", "Sea", "", 1, 2},
                          content::FieldDef{"air", "Air", "", 2, 1}};
        // Pushed in this order, these get ConstructionIds 0 to 3: civilian factory, military
        // factory, infrastructure and institute. The Construction test appends a converter as id
        // 4.
        const ConstructionEffect effects[] = {ConstructionEffect::CivilianFactory, ConstructionEffect::MilitaryFactory,
                                              ConstructionEffect::Infrastructure, ConstructionEffect::ResearchInstitute};
        for (const ConstructionEffect e : effects) {
            content::ConstructionDef def;
            def.effect = e;
            def.cost = 1000;
            content.constructions.push_back(def);
        }
        // construction_tech is kept one entry per construction. The Construction test pushes
        // another entry when it appends the converter.
        content.construction_tech.assign(content.constructions.size(), std::nullopt);
        // Weight 1 for every equipment makes each one a candidate line. A test zeroes a weight to
        // drop a candidate.
        for (content::EquipmentDef& e : content.equipment) e.ai_weight = 1;
        // The share bounds 100 and 600 are what the ConsumerShare cases clamp to: 580 + 50 becomes
        // 600 and 120 - 50 becomes 100.
        content.rules.min_consumer_share = 100;
        content.rules.max_consumer_share = 600;
        // With discontent_below at 400, the war cases put the morale limit at 400 + 100 = 500.
        content.rules.discontent_below = 400;
        content.rules.max_infrastructure = 10;
        content.rules.max_factories_per_project = 15;

        testing::MapBuilder m;
        std::vector<ProvinceId> p;
        // Five plains provinces along the x axis. Only index 2 is coastal, which is the coast that
        // the ship line in CandidateLines needs.
        for (int i = 0; i < 5; ++i) p.push_back(m.province(Terrain::Plains, Vec2{float(i), 0.0f}, 1, i == 2));
        m.state({p[0], p[1], p[2]}, 0);
        m.state({p[3]}, 0);
        m.state({p[4]}, 0);
        geo = m.g;
        // Both countries are plain countries, ARN's capital at p[0] and BEL's at p[4]. The last
        // list gives the owners of states 0, 1 and 2 in order.
        world = testing::world_on(geo, content,
                                  {testing::plain_country(content, 0, p[0]), testing::plain_country(content, 1, p[4])},
                                  {arn, arn, bel});
        // This runs after world_on so the fixture's date replaces whatever date the world was
        // built with.
        set_day(-12418);
        for (Country& c : world.countries) {
            // Satisfaction 1000 equals the peace target, so by default no consumer share command
            // is sent.
            c.home.consumer_share = 300;
            c.home.satisfaction = 1000;
            c.home.morale = 1000;
            // Sums to 1000 but differs from the 501, 166, 333 a peace turn wants, so a research
            // turn always sends an allocation.
            c.research.allocation = {500, 167, 333};
            // One line per equipment, so tests can index e.lines[k] by equipment id.
            c.economy.lines.assign(content.equipment.size(), ProductionLine{});
        }
    }

    Country& country(CountryId c = arn) { return world.countries[c.index()]; }
    // A day number counts days as hours, 24 each. Negative days lie before 1970, such as -12418
    // for 1936-01-02.
    void set_day(std::int64_t day) { world.date.hours = day * 24; }
    // plan_economy only appends to `out`. The result is the economy turn of country `c` alone,
    // whatever its weekly day.
    std::vector<Command> economy(CountryId c = arn) {
        std::vector<Command> out;
        ai::plan_economy(geo, content, world, c, out);
        return out;
    }
    std::vector<Command> research(CountryId c = arn) {
        std::vector<Command> out;
        ai::plan_research(content, world, c, out);
        return out;
    }
    // Filters the commands of one alternative, keeping their relative order, so tests can compare
    // sequences.
    template <class C>
    std::vector<C> only(const std::vector<Command>& commands) {
        std::vector<C> out;
        for (const Command& c : commands) {
            if (const C* x = std::get_if<C>(&c)) out.push_back(*x);
        }
        return out;
    }
};

// The expectations fit a country taking its turn when day plus index is a multiple of seven. Since
// -12418 = -7 * 1774, indices 0, 7, 14 and 21 of the 23 act on that day.
TEST(AiFrame, WeeklyRhythmBeforeNineteenSeventy) {
    Fixture f;
    // 1936-01-02 is day -12418: countries 0, 7, 14 and 21 take their turn.
    f.world.date = GameDate::make(1936, 1, 2, 0);
    ASSERT_EQ(f.world.date.day_number(), -12418);
    f.world.countries.clear();
    for (std::uint16_t i = 0; i < 23; ++i) {
        Country c = testing::plain_country(f.content, i, ProvinceId{0});
        c.home.consumer_share = 300;
        // Satisfaction 0 is below the target, so every country taking a turn sends exactly one
        // SetConsumerShare, 300 + 50 = 350. That makes the turn takers visible.
        c.home.satisfaction = 0;  // wants more consumer goods
        f.world.countries.push_back(c);
    }
    // A copy from before the call, used to prove that daily changes nothing but the random
    // generator.
    const WorldState before = f.world;
    const std::vector<Command> commands = ai::daily(f.geo, f.content, f.world);
    std::vector<std::uint16_t> turns;
    for (const cmd::SetConsumerShare& c : f.only<cmd::SetConsumerShare>(commands)) {
        EXPECT_EQ(c.share, 350u);
        turns.push_back(c.country.value);
    }
    EXPECT_EQ(turns, (std::vector<std::uint16_t>{0, 7, 14, 21}));
    // Nothing changes but the generator: one recruiting draw for each of the
    // four, all without divisions.
    WorldState expected = before;
    // Advancing the copy's generator once per turn-taking country reproduces the draws, so the two
    // worlds compare equal only if nothing else moved.
    for (int k = 0; k < 4; ++k) expected.rng.next_u32();
    EXPECT_EQ(f.world, expected);
}

TEST(AiFrame, WhoTakesPart) {
    Fixture f;
    // Zero satisfaction makes an economy turn observable as one SetConsumerShare.
    for (Country& c : f.world.countries) c.home.satisfaction = 0;
    f.set_day(-12418);  // ARN's turn; BEL's comes the day before
    struct Case {
        bool alive;
        bool ai;
        HumanControl human;
        bool economy;
        bool research;
    };
    // The cases show how the three HumanControl flags work. The first alone removes the economy
    // turn, the second alone removes the research turn, and the third leaves both. A dead or human
    // country takes neither turn.
    const Case cases[] = {
        {true, true, {}, true, true},
        {false, true, {}, false, false},
        {true, false, {}, false, false},
        {true, true, {true, false, false}, false, true},
        {true, true, {false, true, false}, true, false},
        {true, true, {false, false, true}, true, true},
    };
    // All cases share one Fixture. Each case overwrites alive, ai and human before calling daily.
    for (const Case& c : cases) {
        f.country().alive = c.alive;
        f.country().ai = c.ai;
        f.country().human = c.human;
        const std::vector<Command> commands = ai::daily(f.geo, f.content, f.world);
        EXPECT_EQ(f.only<cmd::SetConsumerShare>(commands).size(), c.economy ? 1u : 0u);
        EXPECT_EQ(f.only<cmd::SetResearchAllocation>(commands).size(), c.research ? 1u : 0u);
    }
    // The other days of the week ARN takes no turn; BEL takes its own on the sixth.
    f.country().alive = true;
    f.country().ai = true;
    f.country().human = {};
    for (int d = 1; d < 7; ++d) {
        f.set_day(-12418 + d);
        const std::vector<cmd::SetConsumerShare> sent = f.only<cmd::SetConsumerShare>(ai::daily(f.geo, f.content, f.world));
        // On day -12412, -12412 + 1 = -12411 is a multiple of seven, so BEL acts on d == 6.
        EXPECT_EQ(sent.size(), d == 6 ? 1u : 0u) << d;
        for (const cmd::SetConsumerShare& c : sent) EXPECT_EQ(c.country, bel);
    }
}

// Sets up something for every group in one turn: low satisfaction, three military factories with
// stock of resource 1, a researched tech giving equipment 1 model 2, and an unassigned scientist.
// The command kinds must then come out grouped in this fixed order.
TEST(AiFrame, GroupOrder) {
    Fixture f;
    f.country().home.satisfaction = 0;
    f.world.states[0].military_factories = 3;
    f.world.states[0].civilian_factories = 4;
    f.world.states[0].deposits = {10, 0};
    f.country().economy.stockpile = {0, 300};
    f.content.technologies = {content::TechDef{}};
    // Technology 0 names model 2 for equipment 1. With it done, the research turn ends with a
    // SetLineModel.
    f.content.technologies[0].model = std::pair{EquipmentId{1}, std::uint8_t{2}};
    f.country().research = Research::make(f.content);
    f.country().research.done[0] = true;
    f.country().research.scientists.push_back(Scientist{0, "Ilsa Varn", 2, 1, 0, std::nullopt});
    const std::vector<Command> commands = ai::daily(f.geo, f.content, f.world);
    std::vector<std::size_t> kinds;
    for (const Command& c : commands) kinds.push_back(c.index());
    const std::vector<std::size_t> want = {
        Command{cmd::SetConsumerShare{}}.index(),      Command{cmd::SetProduction{}}.index(),
        Command{cmd::SetProduction{}}.index(),         Command{cmd::SetProduction{}}.index(),
        Command{cmd::QueueConstruction{}}.index(),     Command{cmd::SetResearchAllocation{}}.index(),
        Command{cmd::AssignScientist{}}.index(),       Command{cmd::SetLineModel{}}.index(),
    };
    EXPECT_EQ(kinds, want);
}

// The expectations fit BEL (index 1) planning when day + 1 divides by 3 at war: -12423 = -3 *
// 4141. In peace it plans when day + 1 divides by 7: -12418 = -7 * 1774.
TEST(AiFrame, ArmyPlansEveryThirdDayAtWarEverySeventhInPeace) {
    // BEL (id 1) has one army that the planner always wants at its capital; the
    // order is never applied, so every planning day sends it again.
    for (const bool war : {false, true}) {
        Fixture f;
        // A war between ARN and BEL is what switches BEL to the three-day rhythm.
        if (war) f.world.wars.push_back(War{arn, bel, f.world.date});
        f.world.armies.push_back(Army{ArmyId{0}, bel, 1, std::nullopt, std::nullopt, false});
        f.world.spawn_division(bel, 0, f.world.countries[bel.index()].capital, 0);
        f.world.divisions.back().army = ArmyId{0};
        std::vector<std::int64_t> days;
        for (std::int64_t day = -12425; day < -12404; ++day) {
            f.set_day(day);
            // Each day plans on a fresh copy, so draws or changes made by daily on one day cannot
            // shift the next day's result.
            WorldState world = f.world;
            const std::vector<Command> commands = ai::daily(f.geo, f.content, world);
            if (!f.only<cmd::SetArmyOrder>(commands).empty()) days.push_back(day);
        }
        const std::vector<std::int64_t> want =
            war ? std::vector<std::int64_t>{-12424, -12421, -12418, -12415, -12412, -12409, -12406}
                : std::vector<std::int64_t>{-12419, -12412, -12405};
        EXPECT_EQ(days, want) << (war ? "war" : "peace");
    }
}

// The cases trace a target T of 1000, or 850 at war when morale exceeds discontent_below + 100.
// Below T the share rises by 50; above T + 150 it falls by 50; in between, or at a bound already,
// nothing is sent.
TEST(AiEconomy, ConsumerShare) {
    struct Case {
        bool war;
        std::uint32_t morale;
        std::uint32_t satisfaction;
        std::uint32_t share;
        std::optional<std::uint32_t> sent;
    };
    const Case cases[] = {
        {false, 1000, 1000, 300, std::nullopt},  // exactly T
        {false, 1000, 1150, 300, std::nullopt},  // exactly T + 150
        {false, 1000, 1151, 300, 250},
        {false, 1000, 999, 300, 350},  // T - 1
        {false, 1000, 999, 580, 600},  // up to the bound
        {false, 1000, 999, 600, std::nullopt},
        {false, 1000, 2000, 120, 100},  // down to the bound
        {false, 1000, 2000, 100, std::nullopt},
        {true, 500, 900, 300, 350},  // morale exactly discontent_below + 100: T stays 1000
        {true, 501, 900, 300, std::nullopt},  // one above: T = 850
        {true, 501, 849, 300, 350},
        {true, 501, 1001, 300, 250},
    };
    for (const Case& c : cases) {
        Fixture f;
        if (c.war) f.world.wars.push_back(War{bel, arn, f.world.date});
        f.country().home.morale = c.morale;
        f.country().home.satisfaction = c.satisfaction;
        f.country().home.consumer_share = c.share;
        const std::vector<cmd::SetConsumerShare> sent = f.only<cmd::SetConsumerShare>(f.economy());
        if (c.sent) {
            EXPECT_EQ(sent, (std::vector<cmd::SetConsumerShare>{{arn, *c.sent}})) << c.satisfaction << " " << c.share;
        } else {
            EXPECT_TRUE(sent.empty()) << c.satisfaction << " " << c.share;
        }
    }
}


/// Factories per equipment of the SetProduction commands, in their order.
std::vector<std::pair<std::uint16_t, std::uint32_t>> lines_of(const std::vector<cmd::SetProduction>& sent) {
    std::vector<std::pair<std::uint16_t, std::uint32_t>> out;
    for (const cmd::SetProduction& c : sent) out.emplace_back(c.equipment.value, c.factories);
    return out;
}

// Five factories over five weight-1 candidates give one each. With four candidates each still gets
// one, and the leftover factory goes to the first, equipment 0, hence {0, 2}.
TEST(AiEconomy, CandidateLines) {
    // Five military factories over the candidates, each weighing 1: with one
    // test failing, four candidates share them and the first takes the fifth.
    enum class Fail { None, Resources, Coast, Weight, Technology };
    struct Case {
        Fail fail;
        std::vector<std::pair<std::uint16_t, std::uint32_t>> lines;
    };
    const Case cases[] = {
        {Fail::None, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}},
        {Fail::Resources, {{0, 2}, {1, 1}, {2, 1}, {3, 1}}},         // 299 oil is not 60 days of 5
        {Fail::Coast, {{0, 2}, {1, 1}, {2, 1}, {4, 1}}},             // the destroyers' line
        {Fail::Weight, {{0, 2}, {1, 1}, {3, 1}, {4, 1}}},
        {Fail::Technology, {{0, 2}, {2, 1}, {3, 1}, {4, 1}}},
    };
    for (const Case& c : cases) {
        Fixture f;
        // Making equipment 3 the first ship's equipment ties its line to a coastal province, which
        // the Coast case removes.
        f.content.ships[0].equipment = EquipmentId{3};
        f.world.states[0].military_factories = 5;
        f.world.states[0].deposits = {10, 0};
        f.country().economy.stockpile = {0, c.fail == Fail::Resources ? 299u : 300u};
        if (c.fail == Fail::Coast) f.geo.provinces[2].coastal = false;
        if (c.fail == Fail::Weight) f.content.equipment[2].ai_weight = 0;
        if (c.fail == Fail::Technology) {
            f.content.technologies = {content::TechDef{}};
            f.country().research = Research::make(f.content);
            // Equipment 1 now needs technology 0, which a fresh Research leaves undone, so
            // equipment 1 drops out.
            f.content.equipment_tech[1] = TechId{0};
        }
        EXPECT_EQ(lines_of(f.only<cmd::SetProduction>(f.economy())), c.lines) << static_cast<int>(c.fail);
    }

    // No candidate at all: every free factory goes to equipment 0.
    Fixture f;
    for (content::EquipmentDef& e : f.content.equipment) e.ai_weight = 0;
    f.world.states[0].military_factories = 5;
    EXPECT_EQ(lines_of(f.only<cmd::SetProduction>(f.economy())),
              (std::vector<std::pair<std::uint16_t, std::uint32_t>>{{0, 5}}));
}

// The two cases sit on either side of the threshold. A gap of exactly 1000 between the largest and
// smallest deficit sends nothing, while 1001 moves a factory. In the moving case the surplus line
// is lowered before the short line is raised.
TEST(AiEconomy, Rebalancing) {
    // Equipment 0 (weight 1) and 2 (weight 999) are candidates; equipment 1 is
    // not (weight 0) but has a factory: a surplus of a whole factory.
    struct Case {
        std::uint32_t military;
        std::uint32_t line2;
        std::vector<std::pair<std::uint16_t, std::uint32_t>> lines;
    };
    const Case cases[] = {
        {1000, 999, {}},                // deficits 0, -1000, 0: a gap of exactly 1000
        {1001, 1000, {{1, 0}, {0, 2}}},  // deficits 1, -1000, -1: 1001, lowered first
    };
    for (const Case& c : cases) {
        Fixture f;
        for (content::EquipmentDef& e : f.content.equipment) e.ai_weight = 0;
        f.content.equipment[0].ai_weight = 1;
        f.content.equipment[2].ai_weight = 999;
        f.world.states[0].military_factories = c.military;
        f.world.states[0].deposits = {10, 0};
        Economy& e = f.country().economy;
        e.lines[0].factories = 1;
        e.lines[1].factories = 1;
        e.lines[2].factories = c.line2;
        EXPECT_EQ(lines_of(f.only<cmd::SetProduction>(f.economy())), c.lines) << c.military;
    }
}

// The cases walk through the choices in turn. Two projects queued means nothing more. Converters
// come while income allows them, and a second is not queued. Institutes come at eight civilian
// factories, counting queued ones. War means military factories, as does more than eleven civilian
// factories per military one. The state with the larger key wins, and a tie goes to the lower id.
TEST(AiEconomy, Construction) {
    const ConstructionId civilian{0};
    const ConstructionId military{1};
    const ConstructionId institute{3};
    const ConstructionId converter{4};
    struct Case {
        const char* name;
        std::uint32_t civilian;
        std::uint32_t military;
        bool war;
        std::vector<ConstructionId> queue;
        std::uint64_t steel_income;
        std::uint32_t institutes;
        std::uint8_t infrastructure1;  // of state 1; state 0 has 2 and three provinces
        std::optional<cmd::QueueConstruction> sent;
    };
    const Case cases[] = {
        {"two queued", 0, 0, false, {civilian, civilian}, 10, 0, 2, std::nullopt},
        {"converter wanted", 0, 0, false, {}, 10, 0, 2, cmd::QueueConstruction{arn, StateId{0}, converter}},
        {"one converter queued", 0, 0, false, {converter}, 10, 0, 2, cmd::QueueConstruction{arn, StateId{0}, civilian}},
        {"converter refused", 0, 0, false, {civilian}, 1, 0, 2, cmd::QueueConstruction{arn, StateId{0}, civilian}},
        {"8 civilian, an institute", 8, 0, false, {}, 1, 0, 2, cmd::QueueConstruction{arn, StateId{0}, institute}},
        {"7 civilian, a factory", 7, 0, false, {}, 1, 0, 2, cmd::QueueConstruction{arn, StateId{0}, civilian}},
        {"queued institutes count", 8, 0, false, {institute}, 1, 0, 2,
         cmd::QueueConstruction{arn, StateId{0}, civilian}},
        {"at war", 8, 0, true, {}, 1, 0, 2, cmd::QueueConstruction{arn, StateId{0}, military}},
        {"12 civilian over 1 military", 12, 1, false, {}, 1, 1, 2, cmd::QueueConstruction{arn, StateId{0}, military}},
        {"11 civilian over 1 military", 11, 1, false, {}, 1, 1, 2, cmd::QueueConstruction{arn, StateId{0}, civilian}},
        {"state key tie", 0, 0, false, {}, 1, 0, 4, cmd::QueueConstruction{arn, StateId{0}, civilian}},
        {"larger state key", 0, 0, false, {}, 1, 0, 5, cmd::QueueConstruction{arn, StateId{1}, civilian}},
    };
    for (const Case& c : cases) {
        Fixture f;
        content::ConstructionDef def;
        def.effect = ConstructionEffect::Converter;
        def.cost = 1000;
        // The converter turns resource 0 into resource 1. With demand 5 of resource 1 and no
        // income of it, the converter is wanted unless resource 0 income is only 1.
        def.consumes = {1, 0};
        def.produces = {0, 1};
        f.content.constructions.push_back(def);
        f.content.construction_tech.push_back(std::nullopt);
        if (c.war) f.world.wars.push_back(War{bel, arn, f.world.date});
        Economy& e = f.country().economy;
        e.income = {c.steel_income, 0};
        e.demand = {0, 5};
        for (const ConstructionId k : c.queue) e.construction.push_back(ConstructionProject{k, StateId{0}, 0});
        // State 0: 3 provinces, infrastructure 2, no factories: key 7. The
        // factories stand in state 1 (1 province), whose infrastructure is
        // raised by as many: key 3 + `infrastructure1`.
        f.world.states[1].civilian_factories = c.civilian;
        f.world.states[1].military_factories = c.military;
        f.world.states[1].research_institutes = c.institutes;
        // The cast is needed because the sum is computed as an int while the field is a uint8_t.
        f.world.states[1].infrastructure = static_cast<std::uint8_t>(c.infrastructure1 + c.civilian + c.military);
        f.world.states[0].infrastructure = 2;
        const std::vector<cmd::QueueConstruction> sent = f.only<cmd::QueueConstruction>(f.economy());
        if (c.sent) {
            EXPECT_EQ(sent, std::vector<cmd::QueueConstruction>{*c.sent}) << c.name;
        } else {
            EXPECT_TRUE(sent.empty()) << c.name;
        }
    }
}

// Both states are full: state 0 has seven factories in seven slots and state 1 has five in five.
// The wanted institute has no slot, so the turn queues infrastructure (ConstructionId 2) instead.
TEST(AiEconomy, InfrastructureWhenNoStateTakesAFactory) {
    Fixture f;
    f.world.states[0].civilian_factories = 4;  // 3 + 2 + 2 slots, 7 used
    f.world.states[0].military_factories = 3;
    f.world.states[1].civilian_factories = 5;  // 1 + 2 + 2 slots
    f.world.states[0].deposits = {10, 0};
    f.world.states[1].deposits = {0, 11};
    // 9 civilian factories: an institute, which needs a slot too.
    EXPECT_EQ(f.only<cmd::QueueConstruction>(f.economy()),
              (std::vector<cmd::QueueConstruction>{cmd::QueueConstruction{arn, StateId{1}, ConstructionId{2}}}));
}

// Each case floors weight * 1000 / total and gives what is left to field 0. With equal weights,
// 333 * 3 = 999, so field 0 gets 334. With all weights zero, field 0 takes all 1000.
TEST(AiResearch, Allocation) {
    struct Case {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> weights;  // peace, war
        bool war;
        std::vector<std::uint16_t> allocation;
    };
    const Case cases[] = {
        {{{3, 1}, {1, 2}, {2, 1}}, false, {501, 166, 333}},
        {{{3, 1}, {1, 2}, {2, 1}}, true, {250, 500, 250}},
        {{{1, 1}, {1, 1}, {1, 1}}, false, {334, 333, 333}},
        {{{0, 0}, {0, 0}, {0, 0}}, false, {1000, 0, 0}},
    };
    for (const Case& c : cases) {
        Fixture f;
        for (std::size_t i = 0; i < c.weights.size(); ++i) {
            f.content.fields[i].ai_peace = c.weights[i].first;
            f.content.fields[i].ai_war = c.weights[i].second;
        }
        if (c.war) f.world.wars.push_back(War{arn, bel, f.world.date});
        EXPECT_EQ(f.only<cmd::SetResearchAllocation>(f.research()),
                  (std::vector<cmd::SetResearchAllocation>{cmd::SetResearchAllocation{arn, c.allocation}}));
        // Nothing is sent when the allocation already is the wanted one.
        f.country().research.allocation = c.allocation;
        EXPECT_TRUE(f.research().empty());
    }

    // The base content's six fields.
    const std::shared_ptr<const content::Content> base = content::Content::base();
    WorldState w;
    w.countries = {testing::plain_country(*base, 0, ProvinceId{0}), testing::plain_country(*base, 1, ProvinceId{0})};
    std::vector<Command> peace;
    ai::plan_research(*base, w, arn, peace);
    ASSERT_FALSE(peace.empty());
    EXPECT_EQ(std::get<cmd::SetResearchAllocation>(peace[0]).allocation,
              (std::vector<std::uint16_t>{334, 111, 111, 111, 111, 222}));
    w.wars.push_back(War{arn, bel, w.date});
    std::vector<Command> war;
    ai::plan_research(*base, w, arn, war);
    ASSERT_FALSE(war.empty());
    EXPECT_EQ(std::get<cmd::SetResearchAllocation>(war[0]).allocation,
              (std::vector<std::uint16_t>{112, 222, 222, 222, 111, 111}));
}

// Fields are ranked by the stored allocation 500, 300, 200. Each of the first fields gets one
// scientist while scientists last, so with two scientists field 2 gets none.
TEST(AiResearch, Scientists) {
    struct Case {
        std::vector<Scientist> scientists;
        std::vector<cmd::AssignScientist> sent;
    };
    const Case cases[] = {
        // No specialist of field 0: the most skilled; field 1 gets the other; field 2 none.
        {{{3, "A", 2, 1, 0, std::nullopt}, {5, "B", 1, 4, 0, std::nullopt}},
         {{arn, 5, 0}, {arn, 3, 1}}},
        // Specialists first.
        {{{3, "A", 1, 1, 0, std::nullopt}, {5, "B", 0, 1, 0, std::nullopt}}, {{arn, 5, 0}, {arn, 3, 1}}},
        // Equal skill: the lower id, wherever it stands in the list.
        {{{7, "A", 2, 2, 0, std::nullopt}, {4, "B", 2, 2, 0, std::nullopt}}, {{arn, 4, 0}, {arn, 7, 1}}},
        // Already in place: nothing; a scientist of another field is moved.
        {{{3, "A", 2, 1, 0, 0}, {5, "B", 2, 1, 0, 0}}, {{arn, 5, 1}}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.country().research.allocation = {500, 300, 200};
        f.content.fields[1].ai_peace = 3;  // the stored allocation ranks, not the new one
        f.country().research.scientists = c.scientists;
        EXPECT_EQ(f.only<cmd::AssignScientist>(f.research()), c.sent) << c.scientists.size();
    }
}

TEST(AiResearch, LineModelsAndNoFields) {
    Fixture f;
    f.content.technologies.assign(3, content::TechDef{});
    f.content.technologies[0].model = std::pair{EquipmentId{1}, std::uint8_t{2}};
    f.content.technologies[1].model = std::pair{EquipmentId{1}, std::uint8_t{3}};
    f.content.technologies[2].model = std::pair{EquipmentId{2}, std::uint8_t{2}};
    Research& r = f.country().research;
    r = Research::make(f.content);
    r.done = {true, true, true};
    r.scientists.push_back(Scientist{0, "A", 0, 1, 0, std::nullopt});
    Economy& e = f.country().economy;
    e.lines[2].model = 2;  // already the best
    e.lines[3].model = 4;  // newer than anything researched: left alone
    f.content.fields.clear();
    EXPECT_EQ(f.research(), (std::vector<Command>{cmd::SetLineModel{arn, EquipmentId{1}, 3}}));
}

}  // namespace
}  // namespace corvane
