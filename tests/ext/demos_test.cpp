// The demonstration drivers of the game class, called by name through the
// engine as a script calls them: the border they stage on, the war, moves,
// occupation and offer they leave behind, the hours they run, the events they
// return, and the calls that must change nothing (an open online session, a
// refused war, a country without land, a negative player).

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ext/demos.hpp"
#include "ext/game_fixture.hpp"
#include "sim/diplomacy/diplomacy.hpp"
#include "sim/game/simulation.hpp"
#include "sim/scenario_fixture.hpp"

namespace corvane::ext {
namespace {

using engine::Array;
using engine::Dictionary;
using engine::Variant;

// Country ids match the positions in the countries vector built by `DemoMap::world`; Landless owns
// no province and is marked dead there.
constexpr CountryId X{0};
constexpr CountryId E{1};
constexpr CountryId Landless{2};

// Five provinces in a row, X's first one on the coast:
//
//   x0 (coast) -- x1 ---- e0 ---- e1
//     |
//   sea
//
// X owns x0 and x1 (capital x0), E owns e0 and e1 (capital e1); the third
// country owns nothing. Centres lie 30 pixels apart, far more than a division
// marches in 8 hours.
struct DemoMap {
    // Shared by every Simulation the Demos fixture builds, so all demo games read the same rules.
    std::shared_ptr<const content::Content> content = content::Content::base();
    testing::MapBuilder map;
    // Filled by the constructor in creation order, which is also index order: x0, sea, x1, e0, e1.
    ProvinceId x0, sea, x1, e0, e1;

    DemoMap() {
        testing::MapBuilder& m = map;
        // x0 is made before x1, so a walk over provinces in index order meets x0 first. This only
        // matters in BorderPair once the sea gets an owner: x0 then becomes the first border
        // province.
        x0 = m.province(Terrain::Plains, {10, 10}, 1, true);
        sea = m.province(Terrain::Ocean, {10, 40});
        x1 = m.province(Terrain::Plains, {40, 10});
        e0 = m.province(Terrain::Plains, {70, 10});
        e1 = m.province(Terrain::Plains, {95, 10});
        m.connect(x0, sea);
        m.connect(x0, x1);
        m.connect(x1, e0);
        m.connect(e0, e1);
        // The two states are listed in this order so that `world` can give the first to X and the
        // second to E. The sea joins no state.
        m.state({x0, x1}, 0);
        m.state({e0, e1}, 0);
    }

    WorldState world() const {
        // The third argument is each country's capital. Landless names x0 only because it needs
        // some province, and it owns nothing.
        std::vector<Country> countries{testing::plain_country(*content, 0, x0), testing::plain_country(*content, 1, e1),
                                       testing::plain_country(*content, 2, x0)};
        countries[2].alive = false;
        // Owners are given one per state, in the order the states were made: {x0, x1} to X and
        // {e0, e1} to E. The sea belongs to no state and stays unowned.
        WorldState w = testing::world_on(map.g, *content, std::move(countries), {X, E});
        // A fixed start date keeps every fresh world identical, so checksums and hour counts
        // compare across games.
        w.date = GameDate::make(1936, 1, 1, 0);
        return w;
    }
};

class Demos : public fixture::EngineTest {
protected:
    // Built once and shared by all tests. Each game still gets its own copy of the world through
    // `world()`, so one test's edits never reach another.
    static const DemoMap& demo_map() {
        static const DemoMap m;
        return m;
    }

    /// A game object running the demo map's world, changed by `edit` first.
    template <class Edit>
    static Variant map_game(Edit edit) {
        // `edit` runs on this copy before the Simulation is built. Divisions and armies it adds
        // are therefore part of the starting state and of the first checksum.
        WorldState world = demo_map().world();
        edit(world);
        Variant g = make_game();
        game(g).sim =
            std::make_unique<Simulation>(demo_map().map.g, std::move(world), std::vector<Command>{}, demo_map().content);
        return g;
    }

    static std::uint64_t checksum(const Variant& g) { return game(g).sim->checksum(); }
    static const WorldState& world(const Variant& g) { return game(g).sim->state; }

    // A value that is not an Array fails the expectation and yields a static empty Array. Callers
    // that index it must check its size first.
    static const Array& array(const Variant& v) {
        static const Array none;
        const Array* a = v.get_if<Array>();
        EXPECT_NE(a, nullptr) << engine::to_text(v);
        return a ? *a : none;
    }

    /// The `kind` of an event Dictionary.
    static std::string kind(const Variant& event) {
        const Dictionary* d = event.get_if<Dictionary>();
        // Yields an empty string when the event is not a Dictionary or has no "kind" entry, so
        // comparing it fails cleanly instead of crashing.
        return d && d->find(Variant("kind")) ? engine::to_text(*d->find(Variant("kind"))) : std::string();
    }
};

TEST(BorderPair, FirstForeignNeighbourOfTheFirstBorderProvince) {
    const DemoMap m;
    WorldState w = m.world();
    const std::optional<demos::BorderPair> land{{m.x1, m.e0, E}};
    EXPECT_EQ(demos::border_pair(m.map.g, w, X, false), land);
    EXPECT_EQ(demos::border_pair(m.map.g, w, X, true), land);
    // For E the walk meets e0 before e1, and e0's only foreign neighbour is x1.
    EXPECT_EQ(demos::border_pair(m.map.g, w, E, true), (demos::BorderPair{m.e0, m.x1, X}));
    EXPECT_EQ(demos::border_pair(m.map.g, w, Landless, false), std::nullopt);
    // An id with no country behind it yields no pair instead of failing.
    EXPECT_EQ(demos::border_pair(m.map.g, w, CountryId{700}, false), std::nullopt);

    // A sea zone with an owner counts as a border, except where land is required.
    w.provinces[m.sea.index()].owner = E;
    EXPECT_EQ(demos::border_pair(m.map.g, w, X, false), (demos::BorderPair{m.x0, m.sea, E}));
    EXPECT_EQ(demos::border_pair(m.map.g, w, X, true), land);

    // Nothing to walk.
    EXPECT_EQ(demos::border_pair(Geography{}, WorldState{}, X, false), std::nullopt);
}

// Days become hours at 24 per day and are clamped to 0..3650 days. For example, 2 days gives 48
// and 3650 gives 87,600. Huge inputs such as 2^62 also give 87,600, so the product never
// overflows.
TEST(OrderTicks, DaysClampedToTenYears) {
    EXPECT_EQ(demos::order_ticks(-5), 0u);
    EXPECT_EQ(demos::order_ticks(0), 0u);
    EXPECT_EQ(demos::order_ticks(2), 48u);
    EXPECT_EQ(demos::order_ticks(3650), 87'600u);
    EXPECT_EQ(demos::order_ticks(3651), 87'600u);
    EXPECT_EQ(demos::order_ticks(std::int64_t{1} << 62), 87'600u);
    EXPECT_EQ(demos::order_ticks(INT64_MIN), 0u);
}

TEST_F(Demos, BattleSendsTwoReadyDivisionsOverTheFirstLandBorder) {
    // Spawned in this order so that `first` and `second` are the first two ready divisions in X's
    // list. `training` lies between them, and `third` comes after.
    DivisionId first, training, second, third, enemy;
    const Variant g = map_game([&](WorldState& w) {
        first = w.spawn_division(X, 0, demo_map().x0, 0);
        training = w.spawn_division(X, 0, demo_map().x0, 100);
        enemy = w.spawn_division(E, 0, demo_map().e1, 0);
        second = w.spawn_division(X, 0, demo_map().x0, 0);
        third = w.spawn_division(X, 0, demo_map().x0, 0);
    });
    const DemoMap& m = demo_map();
    const std::int64_t before = world(g).date.hours;
    // Set to a value the demo has no reason to write, so the check at the end shows the frame
    // clock was left untouched.
    game(g).clock = 0.25;

    // The demo returns the id of the enemy province it attacks, here e0, which lies across the
    // first land border x1–e0.
    EXPECT_EQ(call(g, "demo_battle", {X.value}), Variant(m.e0.value));
    const WorldState& w = world(g);
    EXPECT_EQ(w.date.hours, before + 8);
    EXPECT_TRUE(w.at_war(X, E));
    for (const DivisionId id : {first, second}) {
        const Division& d = *w.division(id);
        EXPECT_EQ(d.location, m.x1) << id.value;
        ASSERT_TRUE(d.movement) << id.value;
        EXPECT_EQ(d.movement->path, std::vector<ProvinceId>{m.e0});
        // After the 8 hours the divisions have started toward e0 but are far from it: the centres
        // lie 30 pixels apart.
        EXPECT_GT(d.movement->progress, 0u);
    }
    // Beyond the first two ready ones, and in training: left where they were.
    EXPECT_EQ(w.division(training)->location, m.x0);
    EXPECT_EQ(w.division(third)->location, m.x0);
    EXPECT_FALSE(w.division(third)->movement);
    EXPECT_EQ(w.division(enemy)->location, m.e0);
    EXPECT_FALSE(w.division(enemy)->movement);
    EXPECT_EQ(game(g).clock, 0.25) << "the frame clock is left alone";
}

// With no divisions, the war is still declared and the 8 hours still run. The result is the
// province across E's border, x1.
TEST_F(Demos, BattleWithoutDivisionsStillDeclaresAndRuns) {
    const Variant g = map_game([](WorldState&) {});
    const std::int64_t before = world(g).date.hours;
    EXPECT_EQ(call(g, "demo_battle", {E.value}), Variant(demo_map().x1.value));
    EXPECT_EQ(world(g).date.hours, before + 8);
    EXPECT_TRUE(world(g).at_war(E, X));
}

// Runs on the default game's own map, so the expected enemy and province are worked out with
// `border_pair` instead of being written in.
TEST_F(Demos, PeaceOnTheDefaultGame) {
    const Variant g = make_game();
    const CountryId country{0};
    const std::optional<demos::BorderPair> border =
        demos::border_pair(game(g).sim->geo, world(g), country, false);
    ASSERT_TRUE(border);
    const std::int64_t before = world(g).date.hours;

    EXPECT_EQ(call(g, "demo_peace", {0}), Variant(border->enemy.value));
    const WorldState& w = world(g);
    // The demo leaves an occupation and an offer behind without running the clock. The war goes
    // on, the border province is held by the enemy, and country 0 is no longer AI-run.
    EXPECT_EQ(w.date.hours, before) << "no hour runs";
    EXPECT_TRUE(w.at_war(border->enemy, country));
    EXPECT_EQ(w.provinces[border->province.index()].controller, border->enemy);
    EXPECT_FALSE(w.countries[0].ai);
    const Variant listed = call(g, "peace_offers", {0});
    const Array& offers = array(listed);
    ASSERT_EQ(offers.size(), 1u);
    const Dictionary& offer = *offers[0].get_if<Dictionary>();
    EXPECT_EQ(*offer.find(Variant("from")), Variant(border->enemy.value));
    EXPECT_EQ(*offer.find(Variant("white")), Variant(false));
}

TEST_F(Demos, PeaceRefusedWarChangesNothing) {
    // The truce with E blocks the war the demo needs, so it returns -1.
    const Variant g = map_game([](WorldState& w) { w.truces.push_back(Truce{E, X, GameDate{w.date.hours + 1000}}); });
    const std::uint64_t before = checksum(g);
    EXPECT_EQ(call(g, "demo_peace", {X.value}), Variant(-1));
    // The equal checksum, together with the AI flag and the empty offer list, shows that nothing
    // was changed along the way.
    EXPECT_EQ(checksum(g), before);
    EXPECT_TRUE(world(g).countries[X.index()].ai);
    EXPECT_TRUE(world(g).peace_offers.empty());
}

TEST_F(Demos, NothingHappensWhileOnlineForANegativePlayerOrWithoutLand) {
    const Variant online = map_game([](WorldState& w) { w.spawn_division(X, 0, demo_map().x0, 0); });
    // A stub session makes the game count as online. Every demo must then refuse while leaving the
    // world as it was.
    game(online).online = std::make_unique<fixture::StubSession>();
    const Variant offline = map_game([](WorldState& w) { w.spawn_division(X, 0, demo_map().x0, 0); });
    struct Case {
        const Variant* game;
        const char* method;
        std::vector<Variant> args;
        Variant expected;
    };
    const std::vector<Case> cases = {
        {&online, "demo_battle", {X.value}, Variant(-1)},
        {&online, "demo_peace", {X.value}, Variant(-1)},
        {&online, "demo_war", {X.value}, Variant(Array{})},
        {&offline, "demo_war", {-1}, Variant(Array{})},
        {&offline, "demo_battle", {Landless.value}, Variant(-1)},
        {&offline, "demo_peace", {Landless.value}, Variant(-1)},
        {&offline, "demo_war", {Landless.value}, Variant(Array{})},
        {&offline, "demo_battle", {700}, Variant(-1)},
        {&online, "demo_orders", {X.value, 2}, Variant(Array{})},
        {&offline, "demo_orders", {-1, 2}, Variant(Array{})},
        {&offline, "demo_orders", {Landless.value, 2}, Variant(Array{})},
    };
    for (const Case& c : cases) {
        // The checksum is taken for each case on its own, because the cases share two game
        // objects.
        const std::uint64_t before = checksum(*c.game);
        EXPECT_EQ(call(*c.game, c.method, c.args), c.expected) << c.method;
        EXPECT_EQ(checksum(*c.game), before) << c.method;
    }
}

TEST_F(Demos, OrdersForOneArmyAdvanceOnTheEnemyCapitalWithoutTime) {
    const Variant g = map_game([](WorldState& w) {
        w.armies.push_back(Army{ArmyId{0}, X, 1, std::nullopt, std::nullopt, true});
        w.armies.push_back(Army{ArmyId{1}, E, 1, std::nullopt, std::nullopt, false});
        w.next_army = 2;
    });
    const std::int64_t before = world(g).date.hours;
    // With 0 days no hour runs. The only event is the declaration, and X's one army is sent toward
    // E's capital e1.
    const Variant result = call(g, "demo_orders", {X.value, 0});
    const Array& events = array(result);
    ASSERT_EQ(events.size(), 1u) << "the declaration only";
    EXPECT_EQ(kind(events[0]), "war_declared");
    const WorldState& w = world(g);
    EXPECT_EQ(w.date.hours, before);
    EXPECT_EQ(w.armies[0].order, ArmyOrder{orders::Advance{demo_map().e1}});
    EXPECT_FALSE(w.armies[1].order) << "another country's army";
}

TEST_F(Demos, OrdersForTwoArmiesByNumberThenDaysRun) {
    // Listed out of number order; the army numbered 2 has no divisions.
    const Variant g = map_game([](WorldState& w) {
        // Army 0 carries number 2 and has no divisions, while army 1 carries number 1 and holds
        // the only division, in x1.
        w.armies.push_back(Army{ArmyId{0}, X, 2, std::nullopt, std::nullopt, true});
        w.armies.push_back(Army{ArmyId{1}, X, 1, std::nullopt, std::nullopt, true});
        w.next_army = 2;
        w.spawn_division(X, 0, demo_map().x1, 0);
        w.divisions.back().army = ArmyId{1};
    });
    const std::int64_t before = world(g).date.hours;
    const Variant result = call(g, "demo_orders", {X.value, 2});
    ASSERT_FALSE(array(result).empty());
    EXPECT_EQ(kind(array(result)[0]), "war_declared");
    const WorldState& w = world(g);
    // 2 days run, so 48 hours. Army number 1 advances on e1, and the empty army number 2 holds the
    // front x1.
    EXPECT_EQ(w.date.hours, before + 48);
    EXPECT_EQ(w.armies[1].order, ArmyOrder{orders::Advance{demo_map().e1}});
    // The front proposed for the empty army: X's land facing E, x1 alone.
    EXPECT_EQ(w.armies[0].order, ArmyOrder{orders::Hold{{demo_map().x1}}});
}

TEST_F(Demos, WarOnTheDefaultGame) {
    const Variant g = make_game();
    const CountryId player{0};
    const std::optional<demos::BorderPair> border = demos::border_pair(game(g).sim->geo, world(g), player, false);
    ASSERT_TRUE(border);
    const std::int64_t before = world(g).date.hours;
    game(g).clock = 0.5;

    const Variant result = call(g, "demo_war", {player.value});
    const Array& events = array(result);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(kind(events[0]), "war_declared");
    const Dictionary& declared = *events[0].get_if<Dictionary>();
    EXPECT_EQ(*declared.find(Variant("attacker")), Variant(player.value));
    EXPECT_EQ(*declared.find(Variant("defender")), Variant(border->enemy.value));
    // `demo_war` runs 288 hours, which is 12 days, and again leaves the frame clock as it was.
    EXPECT_EQ(world(g).date.hours, before + 288);
    EXPECT_EQ(game(g).clock, 0.5);
}

}  // namespace
}  // namespace corvane::ext
