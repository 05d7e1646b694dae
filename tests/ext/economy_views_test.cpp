// The economy and trade panels, called by name through the engine on a small
// hand-built world: industry of the held states, incomes from the deposits,
// production lines, the home front, construction estimates, trade deals and
// the best seller of each resource, with whole results in their text form.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/variant.hpp"
#include "ext/economy_views.hpp"
#include "ext/game_fixture.hpp"
#include "sim/content/content.hpp"
#include "sim/game/simulation.hpp"
#include "sim/scenario_fixture.hpp"

namespace corvane::ext {
namespace {

using engine::Array;
using engine::Dictionary;
using engine::Variant;

const CountryId alpha{0};
const CountryId beta{1};
const CountryId delta{3};
const CountryId epsilon{4};

content::ConstructionDef construction(std::string id, std::uint64_t cost) {
    content::ConstructionDef c;
    c.id = id;
    c.name = std::move(id);
    c.cost = cost;
    return c;
}

// Rules: 15 factories per project at 1,000 a day each, 8 units of trade per
// factory. Constructions: 0 "works" costs 30,000, 1 "fort" 60,000. Technology 0
// gives equipment 0 its third model; technology 1 gates equipment 1.
//
// Provinces 0 to 4, one state each but the first two (state 0 = {0, 1}):
// state 0 Alpha's (29 civilian, 6 military, deposits 10 and 4), state 1
// Alpha's but occupied by Beta (deposit 5 and 0), state 2 Beta's, state 3
// Delta's, state 4 Epsilon's. Gamma holds nothing. Epsilon is dead; Delta is
// at war with Alpha.
Simulation economy_simulation() {
    content::Content c = testing::tiny_content();
    c.rules.max_factories_per_project = 15;
    c.rules.construction_output = 1000;
    c.rules.trade_units_per_factory = 8;
    c.rules.min_consumer_share = 100;
    c.rules.max_consumer_share = 600;
    c.rules.discontent_below = 700;
    c.rules.unrest_below = 400;
    c.constructions = {construction("works", 30'000), construction("fort", 60'000)};
    content::TechDef rifles;
    rifles.id = "rifles3";
    rifles.cost = 1;
    rifles.model = std::pair{EquipmentId{0}, std::uint8_t{3}};
    content::TechDef gate = rifles;
    gate.id = "gate";
    gate.model.reset();
    c.technologies = {rifles, gate};
    c.equipment_tech[1] = TechId{1};
    auto content = std::make_shared<const content::Content>(std::move(c));

    testing::MapBuilder m;
    for (int p = 0; p < 6; ++p) m.province(Terrain::Plains, Vec2{});
    m.state({ProvinceId{0}, ProvinceId{1}}, 0);
    for (std::uint32_t p = 2; p < 6; ++p) m.state({ProvinceId{p}}, 0);

    std::vector<Country> countries;
    for (std::uint16_t i = 0; i < 5; ++i) countries.push_back(testing::plain_country(*content, i, ProvinceId{0}));
    WorldState w = testing::world_on(m.g, *content, std::move(countries), {alpha, alpha, beta, delta, epsilon});
    w.provinces[2].controller = beta;
    w.countries[4].alive = false;
    w.states[0].civilian_factories = 29;
    w.states[0].military_factories = 6;
    w.states[0].deposits = {10, 4};
    w.states[1].civilian_factories = 50;
    w.states[1].deposits = {5, 0};
    w.states[2].civilian_factories = 4;
    w.wars = {War{delta, alpha, GameDate{}}};

    Country& a = w.countries[0];
    // 29 civilian factories, 6 (ceil 5.8) for consumer goods, 3 paying for
    // imports: 20 free for construction.
    a.home.consumer_share = 200;
    a.home.need = 5'800;
    a.home.satisfaction = 950;
    a.home.morale = 880;
    a.home.level = 0;
    a.economy.trade_factories = -3;
    a.research.done[0] = true;
    ProductionLine& rifles_line = a.economy.lines[0];
    rifles_line.factories = 4;
    rifles_line.efficiency = 500;
    rifles_line.supply = 800;
    rifles_line.last_output = 7;
    rifles_line.model = 2;
    a.economy.lines[4].factories = 2;
    a.economy.equipment[0] = 120;
    a.economy.quality[0] = 900;
    a.economy.level[0] = 1'500'000;
    a.economy.stockpile = {300, 40};
    a.economy.construction = {ConstructionProject{ConstructionId{0}, StateId{0}, 0},
                              ConstructionProject{ConstructionId{1}, StateId{0}, 10'000},
                              ConstructionProject{ConstructionId{0}, StateId{1}, 0}};

    // Beta: 4 civilian factories free, one project already past its cost.
    Country& b = w.countries[1];
    b.home.penalty.factory_output = -50;
    b.economy.construction = {ConstructionProject{ConstructionId{0}, StateId{2}, 40'000}};

    // Last day's income and demand: what a country has to spare before its deals.
    // Alpha's differ from what the economy panel computes.
    const std::uint64_t steel[] = {99, 40, 20, 100, 500};
    const std::uint64_t oil[] = {99, 0, 0, 30, 0};
    for (std::size_t i = 0; i < 5; ++i) {
        w.countries[i].economy.income = {steel[i], oil[i]};
        w.countries[i].economy.demand = {0, 0};
    }
    w.countries[0].economy.demand = {77, 77};
    w.trades = {TradeDeal{alpha, beta, ResourceId{0}, 20, 15}, TradeDeal{delta, alpha, ResourceId{1}, 9, 9}};
    return Simulation(std::move(m.g), std::move(w), {}, std::move(content));
}

class EconomyViews : public fixture::EngineTest {
protected:
    static Variant economy_game() {
        Variant g = make_game();
        game(g).sim = std::make_unique<Simulation>(economy_simulation());
        return g;
    }

    static std::string text(const Variant& g, std::string_view method, std::int64_t id) {
        return engine::to_text(call(g, method, {id}));
    }

    static Variant entry(const Variant& g, std::string_view method, std::int64_t id, std::string_view key) {
        const Variant v = call(g, method, {id});
        const Dictionary* d = v.get_if<Dictionary>();
        return d ? d->get(Variant(key), Variant()) : Variant();
    }

    static void expect_fails(const Variant& g, std::string_view method, std::int64_t id) {
        const engine::Driver::CallResult r = driver().call(g, method, {id});
        EXPECT_EQ(r.error.kind, engine::CallErrorKind::BodyFailed) << method << " " << id;
        EXPECT_EQ(driver().take_errors().size(), 1u) << method;
    }
};

TEST_F(EconomyViews, ThePanelOfACountry) {
    const Variant g = economy_game();
    // A plain line: idle, starting efficiency, generation 1.
    const std::string plain =
        R"({ "factories": 0, "efficiency": 300, "supply": 1000, "last_output": 0, "stock": 0, "model": 1, )"
        R"("best_model": 1, "researched": true, "quality": 1000, "level": 1000 })";
    const std::string expected =
        // 29 civilian, 6 consumer, 3 for trade: 20 free, all at work on three projects.
        R"({ "civilian": 29, "military": 6, "consumer_goods": 6, "building": 20, "assigned": 6, )"
        // Held state 0 only: deposits 10 and 4 at infrastructure 2.
        R"("income": [7, 2], )"
        // Line 0: 4 factories x 1 steel; line 4: 2 factories x (5 steel, 5 oil).
        R"("demand": [14, 10], "stockpile": [300, 40], "lines": [)"
        R"({ "factories": 4, "efficiency": 500, "supply": 800, "last_output": 7, "stock": 120, "model": 2, )"
        R"("best_model": 3, "researched": true, "quality": 900, "level": 1500 }, )"
        R"({ "factories": 0, "efficiency": 300, "supply": 1000, "last_output": 0, "stock": 0, "model": 1, )"
        R"("best_model": 1, "researched": false, "quality": 1000, "level": 1000 }, )" +
        plain + ", " + plain + ", " +
        R"({ "factories": 2, "efficiency": 300, "supply": 1000, "last_output": 0, "stock": 0, "model": 1, )"
        R"("best_model": 1, "researched": true, "quality": 1000, "level": 1000 }], )"
        R"("home": { "consumer_share": 200, "min_share": 100, "max_share": 600, "need": 5800, )"
        R"("satisfaction": 950, "morale": 880, "level": 0, "discontent_below": 700, "unrest_below": 400, )"
        R"("penalty": {} }, )"
        // 15 factories: 30,000 in 2 days; 5 factories: 50,000 left in 10 days; none left.
        R"("construction": [{ "kind": 0, "state_name": "S0", "progress": 0.0, "eta_days": 2 }, )"
        R"({ "kind": 1, "state_name": "S0", "progress": 0.16666666666666666, "eta_days": 10 }, )"
        R"({ "kind": 0, "state_name": "S1", "progress": 0.0, "eta_days": -1 }] })";
    EXPECT_EQ(text(g, "economy_info", 0), expected);
}

TEST_F(EconomyViews, CountriesWithoutStatesOrQueueAndThePenalty) {
    const Variant g = economy_game();
    // Beta's project is past its cost: done in 0 days while a factory is free for it.
    EXPECT_EQ(engine::to_text(entry(g, "economy_info", 1, "construction")),
              R"([{ "kind": 0, "state_name": "S2", "progress": 1.3333333333333333, "eta_days": 0 }])");
    EXPECT_EQ(entry(g, "economy_info", 1, "building"), Variant(4));
    const Variant home = entry(g, "economy_info", 1, "home");
    EXPECT_EQ(home.get_if<Dictionary>()->get("penalty", Variant()), Variant(Dictionary{{"factory_output", -50}}));

    // Gamma holds no state and queues nothing.
    const Variant v = call(g, "economy_info", {2});
    const Dictionary& d = *v.get_if<Dictionary>();
    for (const char* key : {"civilian", "military", "consumer_goods", "building", "assigned"}) {
        EXPECT_EQ(d.get(key, Variant()), Variant(0)) << key;
    }
    EXPECT_EQ(d.get("income", Variant()), Variant(engine::PackedInt64Array{0, 0}));
    EXPECT_EQ(d.get("construction", Variant()), Variant(Array{}));
}

TEST(ConstructionEstimates, FreeFactoriesAreSharedFrontToBack) {
    content::Content c;
    c.rules.max_factories_per_project = 15;
    c.rules.construction_output = 1000;
    c.constructions = {construction("works", 30'000)};
    const std::vector<ConstructionProject> queue(3, ConstructionProject{ConstructionId{0}, StateId{0}, 0});
    EXPECT_EQ(views::construction_estimates(c, queue, 20), (std::vector<std::int64_t>{2, 6, -1}));
    EXPECT_EQ(views::construction_estimates(c, queue, 45), (std::vector<std::int64_t>{2, 2, 2}));
    EXPECT_EQ(views::construction_estimates(c, queue, 0), (std::vector<std::int64_t>{-1, -1, -1}));
    EXPECT_EQ(views::construction_estimates(c, queue, -4), (std::vector<std::int64_t>{-1, -1, -1}));
    c.rules.construction_output = 0;
    EXPECT_EQ(views::construction_estimates(c, queue, 20), (std::vector<std::int64_t>{-1, -1, -1}));
    EXPECT_EQ(views::construction_estimates(c, {}, 20), std::vector<std::int64_t>{});
}

TEST_F(EconomyViews, TradeDealsAndSellers) {
    const Variant g = economy_game();
    EXPECT_EQ(text(g, "trade_info", 0),
              R"({ "blockade": 0, "units_per_factory": 8, "factories": -3, )"
              // 20 units a day bind ceil(20 / 8) = 3 factories, 9 units 2.
              R"("bought": [{ "resource": 0, "country": 1, "amount": 20, "delivered": 15, "factories": 3 }], )"
              R"("sold": [{ "resource": 1, "country": 3, "amount": 9, "delivered": 9, "factories": 2 }], )"
              // Steel: Beta's 40 less the 20 sold to Alpha ties Gamma's 20, the lower id
              // wins; Delta (at war) and Epsilon (dead) spare more. Oil: only Delta.
              R"("sellers": [{ "country": 1, "spare": 20 }, { "country": -1, "spare": 0 }] })");
    // Beta may buy from Delta, which spares most of both.
    EXPECT_EQ(engine::to_text(entry(g, "trade_info", 1, "sellers")),
              R"([{ "country": 3, "spare": 100 }, { "country": 3, "spare": 30 }])");
    EXPECT_EQ(engine::to_text(entry(g, "trade_info", 1, "sold")),
              R"([{ "resource": 0, "country": 0, "amount": 20, "delivered": 15, "factories": 3 }])");
}

TEST_F(EconomyViews, UnknownCountriesFailTheCallAndTheWorldStaysAsItWas) {
    const Variant g = economy_game();
    const std::uint64_t before = game(g).sim->checksum();
    for (std::int64_t c = 0; c < 5; ++c) {
        call(g, "economy_info", {c});
        call(g, "trade_info", {c});
    }
    EXPECT_EQ(game(g).sim->checksum(), before);
    expect_fails(g, "economy_info", 5);
    expect_fails(g, "economy_info", -1);
    expect_fails(g, "trade_info", 5);
    expect_fails(g, "trade_info", -1);
    EXPECT_EQ(text(g, "trade_info", 65536), text(g, "trade_info", 0)) << "the low 16 bits";
}

}  // namespace
}  // namespace corvane::ext
