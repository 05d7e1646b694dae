// The daily steps of the war: reinforcement of worn divisions from manpower and
// equipment, and the capitulation of countries that have lost too much of their
// land; both directly and inside the game hour, and a short war run twice.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sim/game/simulation.hpp"
#include "sim/war/army.hpp"
#include "sim/war/military.hpp"
#include "sim/war/war.hpp"
#include "sim/war_fixture.hpp"
#include "sim/world/event.hpp"
#include "sim/world/world.hpp"

namespace corvane {
namespace {

using testing::WarFixture;
// Tests the daily war steps. Reinforcement is driven through war::reinforce on a Depot world,
// capitulation through war::check_capitulations on a Collapse world, and both are also run inside
// Simulation::tick. Depot stocks A so richly that only supply, the daily cap, recent fighting or a
// store a test empties can limit a refill. Collapse gives every owned province 100 people, so the
// thresholds become simple fractions of A's four provinces. The simulation helper starts at hour
// 23, so the first tick crosses into a new day.
constexpr CountryId A = WarFixture::A;
constexpr CountryId B = WarFixture::B;
constexpr CountryId C = WarFixture::C;
constexpr CountryId N = WarFixture::N;

// The base infantry division needs 6500 men.
constexpr std::uint64_t kInfantryMen = 6500;

// Country A gets a billion men and a billion units of every equipment type, so neither store
// limits a refill unless a test empties it.
struct Depot : WarFixture {
    WorldState w = world();
    Depot() {
        w.countries[A.index()].military.manpower = 1'000'000'000;
        for (std::uint64_t& units : w.countries[A.index()].economy.equipment) units = 1'000'000'000;
    }
    // Spawns A's base infantry (template 0) in a_cap with the given strength and supply, and
    // returns its index in w.divisions; indices stay valid because reinforce removes no division.
    std::size_t add(std::uint32_t strength, std::uint32_t supply = 1000) {
        w.spawn_division(A, 0, a_cap, 0);
        w.divisions.back().strength = strength;
        w.divisions.back().supply = supply;
        return w.divisions.size() - 1;
    }
    std::uint32_t strength(std::size_t i) const { return w.divisions.at(i).strength; }
    std::uint64_t& pool() { return w.countries[A.index()].military.manpower; }
    std::vector<std::uint64_t>& stock() { return w.countries[A.index()].economy.equipment; }
};

// The daily refill is at most 50 per mille, scaled by supply and capped at full strength: 500 at
// supply 500 gains 50 x 500 / 1000 = 25 and reaches 525, 990 stops at 1000, and 0 reaches 50.
TEST(Reinforce, RefillScaledBySupply) {
    struct Case {
        std::uint32_t strength;
        std::uint32_t supply;
        std::uint32_t after;
    };
    const Case cases[] = {
        {990, 1000, 1000}, {500, 1000, 550}, {500, 500, 525}, {500, 0, 500}, {1000, 1000, 1000}, {0, 1000, 50},
    };
    for (const Case& c : cases) {
        Depot d;
        const std::size_t i = d.add(c.strength, c.supply);
        const std::uint64_t before = d.pool();
        war::reinforce(d.w);
        EXPECT_EQ(d.strength(i), c.after) << c.strength << " at supply " << c.supply;
        // Men drawn equal the per-mille gain times 6500 / 1000, so a gain of 50 costs 325 men.
        EXPECT_EQ(before - d.pool(), (c.after - c.strength) * kInfantryMen / 1000);
    }
}

TEST(Reinforce, FightersAndEmptyStoresGetNothing) {
    // Attackers and defenders of the last hour's battles wait a day.
    Depot fought;
    const std::size_t attacker = fought.add(500);
    const std::size_t defender = fought.add(500);
    const std::size_t resting = fought.add(500);
    // w.battles is filled by hand, so reinforce skips the two divisions listed there, while the
    // third, in no battle, gains its 50.
    fought.w.battles = {Battle{fought.b_cap, {fought.w.divisions[attacker].id}, {fought.w.divisions[defender].id}}};
    war::reinforce(fought.w);
    EXPECT_EQ(fought.strength(attacker), 500u);
    EXPECT_EQ(fought.strength(defender), 500u);
    EXPECT_EQ(fought.strength(resting), 550u);

    // No men: no equipment is spent either.
    Depot no_men;
    no_men.pool() = 0;
    // The copy is taken before the division exists and is compared afterwards, showing that a
    // refill blocked by manpower consumes no equipment.
    const std::vector<std::uint64_t> stock = no_men.stock();
    no_men.add(500);
    war::reinforce(no_men.w);
    EXPECT_EQ(no_men.strength(0), 500u);
    EXPECT_EQ(no_men.stock(), stock);

    // One needed equipment type run out: no men are spent.
    Depot no_rifles;
    const std::size_t i = no_rifles.add(500);
    const std::vector<std::uint64_t>& need = no_rifles.w.divisions[i].template_.stats.equipment;
    // Finds the first equipment type the template needs in a positive amount; emptying only that
    // stock blocks the whole refill and leaves the manpower pool untouched.
    const auto needed = std::find_if(need.begin(), need.end(), [](std::uint64_t n) { return n > 0; });
    ASSERT_NE(needed, need.end());
    no_rifles.stock()[static_cast<std::size_t>(needed - need.begin())] = 0;
    war::reinforce(no_rifles.w);
    EXPECT_EQ(no_rifles.strength(i), 500u);
    EXPECT_EQ(no_rifles.pool(), 1'000'000'000u);
}

TEST(Reinforce, ManpowerCapsAndEarlierDivisionsDrawFirst) {
    // A template without equipment is held back by manpower alone.
    Depot bare;
    const std::size_t i = bare.add(500);
    // Zeroing both the template's needs and the stock leaves manpower as the only limit: 6500 x 20
    // / 1000 = 130 men buy exactly 20 per mille and empty the pool.
    std::fill(bare.w.divisions[i].template_.stats.equipment.begin(),
              bare.w.divisions[i].template_.stats.equipment.end(), 0);
    std::fill(bare.stock().begin(), bare.stock().end(), 0);
    bare.pool() = kInfantryMen * 20 / 1000;
    war::reinforce(bare.w);
    EXPECT_EQ(bare.strength(i), 520u);
    EXPECT_EQ(bare.pool(), 0u);

    // Men for 60 per mille: the first division takes 50, the second the rest.
    Depot shared;
    const std::size_t first = shared.add(500);
    const std::size_t second = shared.add(500);
    // 390 men: the first division takes 325 for its full 50 per mille, and the 65 left give the
    // second 10, so spawn order decides who is served first.
    shared.pool() = kInfantryMen * 60 / 1000;
    war::reinforce(shared.w);
    EXPECT_EQ(shared.strength(first), 550u);
    EXPECT_EQ(shared.strength(second), 510u);
    EXPECT_EQ(shared.pool(), 0u);
}

/// The fixture at war with every land province's population set: A's four
/// provinces 100 each unless a test changes them.
struct Collapse : WarFixture {
    // Owned provinces get 100 people and unowned ones, sea zones included, get 0, so only land
    // counts toward the shares.
    WorldState w = world();
    Collapse() {
        for (ProvinceState& p : w.provinces) p.population = p.owner ? 100 : 0;
    }
    void hold(ProvinceId p, CountryId by) { w.province(p).controller = by; }
    std::vector<Event> check() { return war::check_capitulations(*content, w); }
};

// A's people total 400. Holding only a_cap keeps 100 / 400, exactly a quarter, and A stands; a
// capital of 90 gives 90 / 390 and A falls. Without the capital the bar is a half: 200 / 400
// holds, 190 / 390 falls. With morale 149, losing a_forest leaves 300 / 400, under nine tenths,
// and A falls; at 150 it holds.
TEST(Capitulation, ThresholdsOfControlledPeople) {
    struct Case {
        std::string name;
        std::function<void(Collapse&)> setup;
        bool falls;
    };
    const std::vector<Case> cases = {
        {"below a quarter, capital held",
         [](Collapse& c) {
             c.w.province(c.a_cap).population = 90;
             for (const ProvinceId p : {c.a_forest, c.a_port, c.a_hills}) c.hold(p, B);
         },
         true},
        {"exactly a quarter, capital held",
         [](Collapse& c) {
             for (const ProvinceId p : {c.a_forest, c.a_port, c.a_hills}) c.hold(p, B);
         },
         false},
        {"capital lost, below half",
         [](Collapse& c) {
             c.w.province(c.a_port).population = 90;
             c.hold(c.a_cap, B);
             c.hold(c.a_forest, B);
         },
         true},
        {"capital lost, exactly half",
         [](Collapse& c) {
             c.hold(c.a_cap, B);
             c.hold(c.a_forest, B);
         },
         false},
        {"capital held, below half",
         [](Collapse& c) {
             c.w.province(c.a_cap).population = 90;
             c.hold(c.a_port, B);
             c.hold(c.a_forest, B);
         },
         false},
        {"morale collapsed, below nine tenths",
         [](Collapse& c) {
             c.w.countries[A.index()].home.morale = 149;
             c.hold(c.a_forest, B);
         },
         true},
        {"morale at the threshold",
         [](Collapse& c) {
             c.w.countries[A.index()].home.morale = 150;
             c.hold(c.a_forest, B);
         },
         false},
        {"not at war",
         [](Collapse& c) {
             // Clearing the wars after declaring one shows that losing every province to B brings
             // no capitulation without a war.
             c.w.wars.clear();
             for (const ProvinceId p : {c.a_cap, c.a_forest, c.a_port, c.a_hills}) c.hold(p, B);
         },
         false},
        {"at war with nothing occupied",
         [](Collapse& c) {
             c.w.countries[A.index()].home.morale = 0;
         },
         false},
        {"land without a controller is no occupier",
         [](Collapse& c) {
             // With no controller anywhere, A's land is expected not to count as occupied, so A
             // stands.
             for (const ProvinceId p : {c.a_cap, c.a_forest, c.a_port, c.a_hills}) {
                 c.w.province(p).controller = std::nullopt;
             }
         },
         false},
    };
    for (const Case& k : cases) {
        Collapse c;
        // B is the attacker; Capitulated names the fallen country first, then the winner.
        testing::declare_war(c.w, B, A);
        k.setup(c);
        const std::vector<Event> events = c.check();
        if (!k.falls) {
            EXPECT_TRUE(events.empty()) << k.name;
            EXPECT_TRUE(c.w.countries[A.index()].alive) << k.name;
            continue;
        }
        EXPECT_EQ(events, (std::vector<Event>{ev::Capitulated{A, B}})) << k.name;
        EXPECT_FALSE(c.w.countries[A.index()].alive) << k.name;
    }
}

TEST(Capitulation, TheLandPassesAndTheCountryEnds) {
    // A holds eight provinces; C (at war with it) and N (at peace) each occupy
    // three; A keeps one and nobody controls the last.
    Collapse c;
    const ProvinceId mine[] = {c.a_cap, c.a_forest, c.a_port, c.a_hills, c.b_cap, c.b_hills, c.b_port, c.isle};
    // A owns and controls eight provinces of 100 people; after the lines below it keeps only
    // a_cap, 100 of 800, below a quarter.
    for (const ProvinceId p : mine) c.w.province(p) = ProvinceState{A, A, 100};
    for (const ProvinceId p : {c.a_forest, c.a_port, c.a_hills}) c.hold(p, N);
    for (const ProvinceId p : {c.b_cap, c.b_hills, c.b_port}) c.hold(p, C);
    c.w.province(c.isle).controller.reset();
    testing::declare_war(c.w, C, A);
    testing::declare_war(c.w, B, C);
    // A's divisions are interleaved with others, so removing them must keep B's and C's in order.
    c.w.spawn_division(B, 0, c.b_cap, 0);
    c.w.spawn_division(A, 0, c.a_cap, 0);
    c.w.spawn_division(C, 0, c.c_cap, 0);
    c.w.spawn_division(A, 0, c.a_cap, 0);
    c.w.countries[A.index()].economy.construction.resize(2);
    testing::add_fleet(c.w, A, c.west, WarFixture::ships(1));

    // N occupies A's land but is at peace with A, so C, the only enemy holding A's land, is the
    // winner.
    EXPECT_EQ(c.check(), (std::vector<Event>{ev::Capitulated{A, C}}));
    // Each occupier keeps its own; the winner, the lower id, takes the rest.
    for (const ProvinceId p : {c.a_forest, c.a_port, c.a_hills}) EXPECT_EQ(c.w.province(p), (ProvinceState{N, N, 100}));
    for (const ProvinceId p : {c.b_cap, c.b_hills, c.b_port, c.a_cap, c.isle}) {
        EXPECT_EQ(c.w.province(p), (ProvinceState{C, C, 100}));
    }
    ASSERT_EQ(c.w.divisions.size(), 2u);
    EXPECT_EQ(c.w.divisions[0].owner, B);
    EXPECT_EQ(c.w.divisions[1].owner, C);
    // Every war involving A is gone; only B's war on C remains.
    EXPECT_EQ(c.w.wars, (std::vector<War>{War{B, C, c.w.date}}));
    const Country& a = c.w.countries[A.index()];
    EXPECT_FALSE(a.alive);
    EXPECT_TRUE(a.economy.construction.empty());
    // The fleet A placed is expected to survive its capitulation.
    EXPECT_EQ(c.w.fleets.size(), 1u);
    // A fallen country is not examined again.
    EXPECT_TRUE(c.check().empty());
}

// Countries are checked in order, and each sees the results of earlier falls within the same call.
TEST(Capitulation, LaterCountriesSeeTheEarlierOnes) {
    Collapse c;
    testing::declare_war(c.w, A, B);
    testing::declare_war(c.w, B, C);
    testing::declare_war(c.w, C, A);
    testing::declare_war(c.w, A, N);
    // A has lost everything: three provinces to B, its most populous to C.
    c.w.province(c.a_hills).population = 1000;
    for (const ProvinceId p : {c.a_cap, c.a_forest, c.a_port}) c.hold(p, B);
    c.hold(c.a_hills, C);
    // C has lost its capital and more than half of its people, until a_hills is its.
    for (const ProvinceId p : {c.c_cap, c.c_mount, c.c_desert}) c.hold(p, B);
    // N's only province is in A's hands; only the war with A makes that count.
    c.hold(c.n_cap, A);

    // A controls none of its 1300 people and falls to B, even though C holds the 1000 in a_hills.
    EXPECT_EQ(c.check(), (std::vector<Event>{ev::Capitulated{A, B}}));
    // C owns a_hills after A's fall, which lifts it to 1000 of 1300 people and keeps it alive.
    EXPECT_EQ(c.w.province(c.a_hills), (ProvinceState{C, C, 1000}));
    EXPECT_TRUE(c.w.countries[C.index()].alive);
    EXPECT_TRUE(c.w.countries[N.index()].alive);
    // With A's wars removed N is at war with nobody, so A's hold on n_cap no longer topples it and
    // n_cap keeps controller A.
    EXPECT_EQ(c.w.province(c.n_cap).controller, A);
    EXPECT_EQ(c.w.wars, (std::vector<War>{War{B, C, c.w.date}}));
}

/// A simulation on the war fixture, at the last hour of a day.
Simulation simulation(const WarFixture& f, WorldState w) {
    // Hour 23, so the first tick starts a new day and runs the daily war steps.
    w.date = GameDate::make(1936, 1, 1, 23);
    return Simulation(f.geo(), std::move(w), {}, f.content);
}

// A has lost every province to B. One tick must end A and clear its divisions, armies and
// commanders while keeping its fleet, and it must give B's armies and report changed borders.
TEST(DailyWar, CapitulationInsideTheTick) {
    WarFixture f;
    WorldState w = f.world();
    for (ProvinceState& p : w.provinces) p.population = p.owner ? 100'000 : 0;
    testing::declare_war(w, B, A);
    for (const ProvinceId p : {f.a_cap, f.a_forest, f.a_port, f.a_hills}) w.province(p).controller = B;
    w.spawn_division(A, 0, f.a_cap, 0);
    w.spawn_division(B, 0, f.b_cap, 0);
    // organize is expected to create armies, which the assertion below checks before the tick.
    command::organize(f.geo(), *f.content, w, A);
    command::organize(f.geo(), *f.content, w, B);
    testing::add_fleet(w, A, f.west, WarFixture::ships(1));
    ASSERT_FALSE(w.armies.empty());

    Simulation sim = simulation(f, std::move(w));
    const TickReport report = sim.tick();
    ASSERT_TRUE(report.new_day);
    EXPECT_TRUE(report.borders_changed);
    EXPECT_EQ(std::count(report.events.begin(), report.events.end(), Event{ev::Capitulated{A, B}}), 1);
    const WorldState& s = sim.state;
    EXPECT_FALSE(s.countries[A.index()].alive);
    EXPECT_EQ(s.province(f.a_cap).owner, B);
    const auto of_a = [](const auto& r) { return r.owner == A; };
    EXPECT_TRUE(std::none_of(s.divisions.begin(), s.divisions.end(), of_a));
    EXPECT_TRUE(std::none_of(s.armies.begin(), s.armies.end(), of_a));
    EXPECT_TRUE(std::none_of(s.commanders.begin(), s.commanders.end(), of_a));
    EXPECT_TRUE(std::any_of(s.armies.begin(), s.armies.end(), [](const Army& a) { return a.owner == B; }));
    EXPECT_TRUE(std::any_of(s.fleets.begin(), s.fleets.end(), of_a));
}

TEST(DailyWar, ReinforcementOnTheNewDayOnly) {
    WarFixture f;
    WorldState w = f.world();
    w.countries[A.index()].military.manpower = 1'000'000;
    for (std::uint64_t& units : w.countries[A.index()].economy.equipment) units = 1'000'000;
    w.spawn_division(A, 0, f.a_cap, 0);
    w.divisions.back().strength = 500;
    Simulation sim = simulation(f, std::move(w));
    // Stepping back an hour keeps the first tick inside the day, so reinforcement waits for the
    // second.
    sim.state.date.hours -= 1;
    ASSERT_FALSE(sim.tick().new_day);
    EXPECT_EQ(sim.state.divisions[0].strength, 500u);
    ASSERT_TRUE(sim.tick().new_day);
    EXPECT_GT(sim.state.divisions[0].strength, 500u);
    // One day's refill at full supply is at most 50 per mille, so strength ends above 500 and at
    // most 550.
    EXPECT_LE(sim.state.divisions[0].strength, 550u);
}

// Two simulations start from the same world and are ticked for thirty days; after every hour their
// events and checksums must match.
TEST(DailyWar, SameWarSameGame) {
    WarFixture f;
    WorldState w = f.world();
    for (ProvinceState& p : w.provinces) p.population = p.owner ? 200'000 : 0;
    testing::declare_war(w, A, B);
    testing::declare_war(w, C, B);
    const auto march = [&](CountryId owner, ProvinceId from, ProvinceId to, std::uint32_t template_index) {
        w.spawn_division(owner, template_index, from, 0);
        // find_path plans the route for the owner. The ASSERT inside the lambda only leaves the
        // lambda, not the test.
        auto path = military::find_path(f.geo(), *f.content, w, owner, from, to);
        ASSERT_TRUE(path);
        w.divisions.back().movement = Movement{std::move(*path), 0};
    };
    march(A, f.a_cap, f.b_cap, 0);
    march(A, f.a_hills, f.b_port, 1);
    march(A, f.a_port, f.isle, 0);
    march(C, f.c_mount, f.b_hills, 2);
    march(C, f.c_cap, f.b_cap, 1);
    w.spawn_division(B, 0, f.b_cap, 0);
    w.spawn_division(B, 0, f.b_port, 0);
    for (const CountryId c : {A, B, C}) command::organize(f.geo(), *f.content, w, c);

    Simulation one(f.geo(), w, {}, f.content);
    Simulation two(f.geo(), w, {}, f.content);
    std::size_t events = 0;
    for (int hour = 0; hour < 30 * 24; ++hour) {
        const TickReport a = one.tick();
        const TickReport b = two.tick();
        ASSERT_EQ(a.events, b.events) << "hour " << hour;
        ASSERT_EQ(one.checksum(), two.checksum()) << "hour " << hour;
        events += a.events.size();
    }
    // The war did something worth comparing.
    EXPECT_GT(events, 0u);
    // Comparing controllers with the starting world w shows that some province changed hands, so
    // the run did more than stand still.
    bool occupied = false;
    for (std::size_t p = 0; p < w.provinces.size(); ++p) {
        occupied = occupied || one.state.provinces[p].controller != w.provinces[p].controller;
    }
    EXPECT_TRUE(occupied);
}

}  // namespace
}  // namespace corvane
