// The victory panel and the player's guide, called by name through the engine
// on a small hand-built world of eight countries around Alpha: objectives and
// scores, the ranking with its tie rule, the share of factories, idle
// factories and forces, the construction estimates, wars, and the choice of a
// war target among the neighbours.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/variant.hpp"
#include "ext/game_fixture.hpp"
#include "sim/content/content.hpp"
#include "sim/game/simulation.hpp"
#include "sim/scenario_fixture.hpp"

namespace corvane::ext {
namespace {

using engine::Dictionary;
using engine::Variant;

const CountryId A{0};
const CountryId B{1};
const CountryId C{2};
const CountryId D{3};
const CountryId E{4};
const CountryId F{5};
const CountryId G{6};
const CountryId H{7};

content::ConstructionDef construction(std::string id, std::uint64_t cost) {
    content::ConstructionDef c;
    c.id = id;
    c.name = std::move(id);
    c.cost = cost;
    return c;
}

Division division(std::uint32_t id, CountryId owner, std::uint32_t training, std::optional<ArmyId> army) {
    Division d;
    d.id = DivisionId{id};
    d.owner = owner;
    d.training = training;
    d.army = army;
    return d;
}

// Ten provinces, state i = {province i}, owned by A C B B D E F G D H. Province
// 0 (Alpha's) touches 1, 2, 4, 5, 6 and 7; 2 touches 3; 6 touches 9 (H's).
// Alpha occupies Beta's capital 2. Scores (3 x factories + provinces + 2 x
// trained divisions): A 80, B 101, C 1, D 101, E 1, F 4, G 4; H is dead.
// Alpha fights Beta, is allied with C (alliance 1), has a pact with D and a
// truce with E. Objectives: 0 (3 points), 5 (2), 4 (4), 8 (5, no controller).
Simulation guide_simulation() {
    content::Content c = testing::tiny_content();
    c.rules.max_factories_per_project = 15;
    c.rules.construction_output = 1000;
    c.constructions = {construction("big", 450'000), construction("small", 60'000)};
    auto content = std::make_shared<const content::Content>(std::move(c));

    testing::MapBuilder m;
    for (int p = 0; p < 10; ++p) m.province(Terrain::Plains, Vec2{static_cast<float>(p), 0.5f});
    for (std::uint32_t p = 0; p < 10; ++p) m.state({ProvinceId{p}}, 0);
    for (std::uint32_t p : {1u, 2u, 4u, 5u, 6u, 7u}) m.connect(ProvinceId{0}, ProvinceId{p});
    m.connect(ProvinceId{2}, ProvinceId{3});
    m.connect(ProvinceId{6}, ProvinceId{9});

    const ProvinceId capitals[] = {ProvinceId{0}, ProvinceId{2}, ProvinceId{1}, ProvinceId{4},
                                   ProvinceId{5}, ProvinceId{6}, ProvinceId{7}, ProvinceId{9}};
    std::vector<Country> countries;
    for (std::uint16_t i = 0; i < 8; ++i) countries.push_back(testing::plain_country(*content, i, capitals[i]));
    WorldState w = testing::world_on(m.g, *content, std::move(countries), {A, C, B, B, D, E, F, G, D, H});
    w.date = GameDate::make(1936, 1, 1, 0);
    const GameDate later{w.date.hours + 1000};
    w.countries[H.index()].alive = false;
    w.countries[A.index()].alliance = 1;
    w.countries[C.index()].alliance = 1;
    w.countries[D.index()].alliance = 2;
    w.provinces[2].controller = A;
    w.provinces[2].population = 1000;
    w.provinces[3].population = 3000;
    w.provinces[8].controller.reset();
    w.states[0].civilian_factories = 20;
    w.states[0].military_factories = 5;
    w.states[3].civilian_factories = 33;
    w.states[4].civilian_factories = 33;
    w.states[6].civilian_factories = 1;
    w.states[7].civilian_factories = 1;
    w.wars = {War{A, B, w.date}};
    w.pacts = {Pact{D, A, later}};
    w.truces = {Truce{A, E, later}};

    // Alpha: 2 of its 5 military factories on a line; 20 civilian factories free
    // for a queue estimated at 30 days, 12 days and never.
    Country& a = w.countries[A.index()];
    a.economy.lines[0].factories = 2;
    a.economy.construction = {ConstructionProject{ConstructionId{0}, StateId{0}, 0},
                              ConstructionProject{ConstructionId{1}, StateId{0}, 0},
                              ConstructionProject{ConstructionId{1}, StateId{0}, 0}};
    // C has no factory free for its project.
    w.countries[C.index()].economy.construction = {ConstructionProject{ConstructionId{1}, StateId{1}, 0}};

    // Alpha's forces: two trained divisions (one without army, one in army 1),
    // two in training (one in army 0, one without army). Army 0 has an order,
    // army 1 has none, army 2 has no divisions.
    w.divisions = {division(0, A, 0, std::nullopt), division(1, A, 0, ArmyId{1}), division(2, A, 48, ArmyId{0}),
                   division(3, A, 48, std::nullopt)};
    w.next_division = 4;
    w.armies = {Army{ArmyId{0}, A, 1, std::nullopt, orders::Hold{}, false},
                Army{ArmyId{1}, A, 2, std::nullopt, std::nullopt, false},
                Army{ArmyId{2}, A, 3, std::nullopt, std::nullopt, false}};
    w.next_army = 3;

    Victory v;
    v.objectives = {Objective{ProvinceId{0}, 3}, Objective{ProvinceId{5}, 2}, Objective{ProvinceId{4}, 4},
                    Objective{ProvinceId{8}, 5}};
    v.deadline = GameDate{w.date.hours + 100};
    v.win_permille = 600;
    w.victory = v;
    return Simulation(std::move(m.g), std::move(w), {}, std::move(content));
}

class GuideViews : public fixture::EngineTest {
protected:
    static Variant guide_game() {
        Variant g = make_game();
        game(g).sim = std::make_unique<Simulation>(guide_simulation());
        return g;
    }

    static std::string text(const Variant& g, std::string_view method, const std::vector<Variant>& args = {}) {
        return engine::to_text(call(g, method, args));
    }

    static Variant entry(const Variant& g, std::int64_t country, std::string_view key) {
        const Variant v = call(g, "guide_info", {country});
        const Dictionary* d = v.get_if<Dictionary>();
        return d ? d->get(Variant(key), Variant()) : Variant();
    }
};

TEST_F(GuideViews, Victory) {
    const Variant g = guide_game();
    EXPECT_EQ(text(g, "victory_info"),
              // Province 5's controller E has no alliance, province 8 has no controller.
              R"({ "objectives": [{ "province": 0, "points": 3, "holder": 1, "pos": (0.0, 0.5) }, )"
              R"({ "province": 5, "points": 2, "holder": -1, "pos": (5.0, 0.5) }, )"
              R"({ "province": 4, "points": 4, "holder": 2, "pos": (4.0, 0.5) }, )"
              R"({ "province": 8, "points": 5, "holder": -1, "pos": (8.0, 0.5) }], )"
              // Alliance numbers as int keys, ascending; 100 hours are 4 whole days.
              R"("scores": { 1: 3, 2: 4 }, "days_left": 4, "winner": -1, "win_permille": 600 })");

    Victory& v = *game(g).sim->state.victory;
    v.outcome = victory::Draw{};
    v.deadline = GameDate{game(g).sim->state.date.hours - 5};
    const Variant drawn = call(g, "victory_info");
    EXPECT_EQ(drawn.get_if<Dictionary>()->get("winner", Variant()), Variant(0));
    EXPECT_EQ(drawn.get_if<Dictionary>()->get("days_left", Variant()), Variant(0));
    v.outcome = victory::Won{2};
    v.deadline = GameDate{std::numeric_limits<std::int64_t>::max()};
    const Variant won = call(g, "victory_info");
    EXPECT_EQ(won.get_if<Dictionary>()->get("winner", Variant()), Variant(2));
    // From 1936 to the last hour: more hours than a signed 64-bit count holds.
    EXPECT_EQ(won.get_if<Dictionary>()->get("days_left", Variant()),
              Variant(static_cast<std::int64_t>(
                  (static_cast<__int128>(std::numeric_limits<std::int64_t>::max()) - game(g).sim->state.date.hours) /
                  24)));

    game(g).sim->state.victory.reset();
    EXPECT_EQ(text(g, "victory_info"), "{}");
}

TEST_F(GuideViews, TheGuideOfACountry) {
    const Variant g = guide_game();
    EXPECT_EQ(text(g, "guide_info", {0}),
              // B and D score 101 each: the higher id leads. 25 of the 93 factories.
              R"({ "rank": 3, "of": 7, "score": 80, "leader": 3, "leader_score": 101, "share": 268, )"
              // 5 military factories, 2 on a line; the smaller estimate of 30 and 12 days.
              R"("idle_military": 3, "queue": 3, "next_build_days": 12, "unassigned": 2, "idle_armies": 1, )"
              // A holds a quarter of B's people and B's capital.
              R"("wars": [{ "enemy": 1, "score": 500 }], "at_war": true, )"
              // B at war, C allied, D under a pact, E under a truce: F and G (4 each) remain.
              R"("target": 5, "target_ratio": 20000 })");
    EXPECT_EQ(engine::to_text(entry(g, 1, "wars")), R"([{ "enemy": 0, "score": -500 }])") << "from B's side";
    EXPECT_EQ(entry(g, 3, "rank"), Variant(1));
    EXPECT_EQ(entry(g, 2, "next_build_days"), Variant(-1)) << "only estimates of -1";

    // Once F and G are bound by pacts too, no neighbour is left.
    game(g).sim->state.pacts.push_back(Pact{A, F, GameDate{game(g).sim->state.date.hours + 10}});
    game(g).sim->state.pacts.push_back(Pact{G, A, GameDate{game(g).sim->state.date.hours + 10}});
    EXPECT_EQ(entry(g, 0, "target"), Variant(-1));
    EXPECT_EQ(entry(g, 0, "target_ratio"), Variant(0));
}

TEST_F(GuideViews, ADeadAskerAWorldWithoutFactoriesAndUnknownCountries) {
    const Variant g = guide_game();
    // H is dead but still owns province 9, next to F.
    EXPECT_EQ(text(g, "guide_info", {7}),
              R"({ "rank": 0, "of": 7, "score": 0, "leader": 3, "leader_score": 101, "share": 0, )"
              R"("idle_military": 0, "queue": 0, "next_build_days": -1, "unassigned": 0, "idle_armies": 0, )"
              R"("wars": [], "at_war": false, "target": 5, "target_ratio": 0 })");

    for (StateData& s : game(g).sim->state.states) s.civilian_factories = s.military_factories = 0;
    EXPECT_EQ(entry(g, 0, "share"), Variant(0));

    EXPECT_EQ(text(g, "guide_info", {-1}), "{}");
    EXPECT_EQ(text(g, "guide_info", {8}), "{}");
    EXPECT_EQ(text(g, "guide_info", {-65536}), "{}") << "negative, though its low bits name country 0";
}

TEST_F(GuideViews, ViewsLeaveTheWorldAsItWas) {
    const Variant g = guide_game();
    const std::uint64_t before = game(g).sim->checksum();
    call(g, "victory_info");
    for (std::int64_t c = -1; c < 9; ++c) call(g, "guide_info", {c});
    EXPECT_EQ(game(g).sim->checksum(), before);
}

}  // namespace
}  // namespace corvane::ext
