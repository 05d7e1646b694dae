// The economy commands: production lines, the construction queue, line models
// and the consumer-goods share, with their refusals leaving the world as it was.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "sim/content/content.hpp"
#include "sim/game/simulation.hpp"
#include "sim/scenario_fixture.hpp"

namespace corvane {
namespace {

constexpr CountryId arn{0};
constexpr CountryId bel{1};
constexpr CountryId gone{2};
const ConstructionId civilian{0};
const ConstructionId infrastructure{1};
const EquipmentId rifles{0};    // model 2 with technology 1
const EquipmentId trucks{1};
const EquipmentId tanks{3};     // needs technology 0

/// ARN holds state 0 (provinces 0 to 2) and state 1 (province 3, 10 military
/// factories); BEL holds state 2 (province 4); the third country is gone.
Simulation fixture() {
    auto c = std::make_shared<content::Content>(testing::tiny_content());
    content::ConstructionDef factory;
    factory.effect = content::ConstructionEffect::CivilianFactory;
    factory.cost = 1000;
    content::ConstructionDef roads = factory;
    roads.effect = content::ConstructionEffect::Infrastructure;
    c->constructions = {factory, roads};
    c->construction_tech = {std::nullopt, std::nullopt};
    c->technologies.resize(2);
    c->technologies[1].model = std::pair{rifles, std::uint8_t{2}};
    c->equipment_tech[tanks.index()] = TechId{0};
    c->rules.max_infrastructure = 5;
    c->rules.min_consumer_share = 100;
    c->rules.max_consumer_share = 600;
    c->rules.prototype_quality = 700;
    c->rules.retool_keep_permille = 500;

    testing::MapBuilder m;
    std::vector<ProvinceId> p;
    for (int i = 0; i < 5; ++i) p.push_back(m.province(Terrain::Plains, Vec2{float(i), 0.0f}));
    m.state({p[0], p[1], p[2]}, 0);
    m.state({p[3]}, 0);
    m.state({p[4]}, 0);
    WorldState w = testing::world_on(m.g, *c,
                                     {testing::plain_country(*c, 0, p[0]), testing::plain_country(*c, 1, p[4]),
                                      testing::plain_country(*c, 2, p[0])},
                                     {arn, arn, bel});
    w.countries[2].alive = false;
    w.states[1].military_factories = 10;
    return Simulation(m.g, std::move(w), {}, c);
}

Economy& economy_of(Simulation& sim, CountryId c = arn) { return sim.state.countries[c.index()].economy; }

/// The sentence a command is refused with ("" when applied). A refusal must
/// leave the world's text as it was, and the same command refused again must
/// give the same sentence.
std::string_view outcome(Simulation& sim, const Command& command) {
    const std::string before = json::to_string(sim.state);
    TickReport report;
    const Result<Ok, std::string_view> r = sim.apply(command, report);
    EXPECT_EQ(report, TickReport{}) << json::to_string(command);
    if (r) return {};
    EXPECT_EQ(json::to_string(sim.state), before) << json::to_string(command);
    TickReport again;
    const Result<Ok, std::string_view> second = sim.apply(command, again);
    if (second.ok()) {
        ADD_FAILURE() << "applied on the second try: " << json::to_string(command);
    } else {
        EXPECT_EQ(second.error(), r.error());
    }
    return r.error();
}

TEST(EconomyCommands, SetProduction) {
    {
        Simulation sim = fixture();
        std::vector<ProductionLine>& lines = economy_of(sim).lines;
        // 10 military factories with lines of 6 and 4.
        lines[0].factories = 6;
        lines[1].factories = 4;
        EXPECT_EQ(outcome(sim, cmd::SetProduction{arn, trucks, 5}), "not enough military factories");
        EXPECT_EQ(outcome(sim, cmd::SetProduction{arn, trucks, 3}), "");
        EXPECT_EQ(outcome(sim, cmd::SetProduction{arn, rifles, 7}), "");
        EXPECT_EQ(lines[0].factories, 7u);
        EXPECT_EQ(lines[1].factories, 3u);
        // A request near 2^32 would wrap a 32-bit total round to 6.
        EXPECT_EQ(outcome(sim, cmd::SetProduction{arn, EquipmentId{2}, 4294967292u}), "not enough military factories");
    }
    {
        // 4 factories at 800 raised to 8: (4 x 800 + 300 x 4) / 8 = 550.
        Simulation sim = fixture();
        ProductionLine& line = economy_of(sim).lines[0];
        line.factories = 4;
        line.efficiency = 800;
        EXPECT_EQ(outcome(sim, cmd::SetProduction{arn, rifles, 8}), "");
        EXPECT_EQ(line.factories, 8u);
        EXPECT_EQ(line.efficiency, 550u);
    }
    {
        // Equipment not researched: no factories on it, but emptying its line
        // needs no research and resets the efficiency.
        Simulation sim = fixture();
        ProductionLine& line = economy_of(sim).lines[tanks.index()];
        EXPECT_EQ(outcome(sim, cmd::SetProduction{arn, tanks, 1}), "not researched yet");
        line.factories = 2;
        line.efficiency = 900;
        EXPECT_EQ(outcome(sim, cmd::SetProduction{arn, tanks, 0}), "");
        EXPECT_EQ(line.factories, 0u);
        EXPECT_EQ(line.efficiency, 300u);
        sim.state.countries[0].research.done[0] = true;
        EXPECT_EQ(outcome(sim, cmd::SetProduction{arn, tanks, 1}), "");
    }
    {
        // Lines above the factories held (the state was lost) may only be lowered
        // to a total that fits.
        Simulation sim = fixture();
        std::vector<ProductionLine>& lines = economy_of(sim).lines;
        lines[0].factories = 8;
        lines[1].factories = 8;
        EXPECT_EQ(outcome(sim, cmd::SetProduction{arn, trucks, 4}), "not enough military factories");
        EXPECT_EQ(outcome(sim, cmd::SetProduction{arn, trucks, 2}), "");
    }
    {
        Simulation sim = fixture();
        // The acting country is checked first; the military factories counted
        // are those of held states only.
        EXPECT_EQ(outcome(sim, cmd::SetProduction{gone, rifles, 1}), "country no longer exists");
        EXPECT_EQ(outcome(sim, cmd::SetProduction{arn, EquipmentId{5}, 0}), "no such equipment");
        sim.state.provinces[3].controller = bel;
        EXPECT_EQ(outcome(sim, cmd::SetProduction{arn, rifles, 1}), "not enough military factories");
    }
}

TEST(EconomyCommands, QueueAndCancelConstruction) {
    Simulation sim = fixture();
    sim.state.provinces[3].controller = bel;
    const std::vector<std::pair<Command, std::string_view>> cases = {
        {cmd::QueueConstruction{arn, StateId{3}, civilian}, "no such state"},
        {cmd::QueueConstruction{arn, StateId{0}, ConstructionId{2}}, "no such construction"},
        {cmd::QueueConstruction{arn, StateId{2}, civilian}, "state is not owned by this country"},
        {cmd::QueueConstruction{arn, StateId{1}, civilian}, "state is occupied"},
        {cmd::CancelConstruction{arn, 0}, "no such construction project"},
    };
    for (const auto& [command, want] : cases) EXPECT_EQ(outcome(sim, command), want) << json::to_string(command);

    EXPECT_EQ(outcome(sim, cmd::QueueConstruction{arn, StateId{0}, civilian}), "");
    EXPECT_EQ(outcome(sim, cmd::QueueConstruction{arn, StateId{0}, infrastructure}), "");
    EXPECT_EQ(outcome(sim, cmd::QueueConstruction{arn, StateId{0}, civilian}), "");
    EXPECT_EQ(economy_of(sim).construction,
              (std::vector<ConstructionProject>{
                  {civilian, StateId{0}, 0}, {infrastructure, StateId{0}, 0}, {civilian, StateId{0}, 0}}));
    // Infrastructure 2 and three queued projects reach the maximum of 5.
    EXPECT_EQ(outcome(sim, cmd::QueueConstruction{arn, StateId{0}, infrastructure}), "");
    EXPECT_EQ(outcome(sim, cmd::QueueConstruction{arn, StateId{0}, infrastructure}), "");
    EXPECT_EQ(outcome(sim, cmd::QueueConstruction{arn, StateId{0}, infrastructure}),
              "infrastructure already at maximum");

    // Cancelling moves the later entries up and refunds nothing.
    economy_of(sim).construction[1].progress = 500;
    EXPECT_EQ(outcome(sim, cmd::CancelConstruction{arn, 5}), "no such construction project");
    EXPECT_EQ(outcome(sim, cmd::CancelConstruction{arn, 1}), "");
    EXPECT_EQ(economy_of(sim).construction.size(), 4u);
    EXPECT_EQ(economy_of(sim).construction[1], (ConstructionProject{civilian, StateId{0}, 0}));

    Simulation one = fixture();
    economy_of(one).construction = {{civilian, StateId{0}, 700}};
    EXPECT_EQ(outcome(one, cmd::CancelConstruction{arn, 1}), "no such construction project");
    EXPECT_EQ(outcome(one, cmd::CancelConstruction{arn, 0}), "");
    EXPECT_TRUE(economy_of(one).construction.empty());
    EXPECT_EQ(outcome(one, cmd::CancelConstruction{gone, 0}), "country no longer exists");
}

TEST(EconomyCommands, SetLineModel) {
    Simulation sim = fixture();
    Economy& e = economy_of(sim);
    e.lines[0].efficiency = 900;
    e.lines[0].progress = 400;
    EXPECT_EQ(outcome(sim, cmd::SetLineModel{arn, EquipmentId{5}, 1}), "no such equipment");
    EXPECT_EQ(outcome(sim, cmd::SetLineModel{arn, rifles, 0}), "model not researched");
    EXPECT_EQ(outcome(sim, cmd::SetLineModel{arn, rifles, 2}), "model not researched");
    // The model a line already builds changes nothing.
    EXPECT_EQ(outcome(sim, cmd::SetLineModel{arn, rifles, 1}), "");
    EXPECT_EQ(e.lines[0].progress, 400u);
    sim.state.countries[0].research.done[1] = true;
    EXPECT_EQ(outcome(sim, cmd::SetLineModel{arn, rifles, 3}), "model not researched");
    EXPECT_EQ(outcome(sim, cmd::SetLineModel{arn, rifles, 2}), "");
    EXPECT_EQ(e.lines[0].model, 2u);
    EXPECT_EQ(e.lines[0].efficiency, 450u);
    EXPECT_EQ(e.lines[0].progress, 0u);
    EXPECT_EQ(e.quality[0], 700u);
    // Other equipment has only model 1.
    EXPECT_EQ(outcome(sim, cmd::SetLineModel{arn, trucks, 2}), "model not researched");
}

TEST(EconomyCommands, SetConsumerShare) {
    struct Case {
        std::uint32_t share;
        std::string_view want;
    };
    const Case cases[] = {{99, "consumer goods share out of range"},
                          {100, ""},
                          {350, ""},
                          {600, ""},
                          {601, "consumer goods share out of range"},
                          {4294967295u, "consumer goods share out of range"}};
    for (const Case& k : cases) {
        Simulation sim = fixture();
        sim.state.countries[0].home.consumer_share = 300;
        EXPECT_EQ(outcome(sim, cmd::SetConsumerShare{arn, k.share}), k.want) << k.share;
        EXPECT_EQ(sim.state.countries[0].home.consumer_share, k.want.empty() ? k.share : 300u) << k.share;
    }
}

}  // namespace
}  // namespace corvane
