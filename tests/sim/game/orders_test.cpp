// Standing army orders: the thresholds, advancing, holding a line, gathering in
// reserve, the spreading by quotas and the favourability of attacks, on the
// hand-built theatre of war.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "sim/content/content.hpp"
#include "sim/game/orders.hpp"
#include "sim/game/simulation.hpp"
#include "sim/war/military.hpp"
#include "sim/war/operations.hpp"
#include "sim/war/war.hpp"
#include "sim/war_fixture.hpp"
#include "sim/world/command.hpp"
#include "sim/world/world.hpp"

namespace corvane {
namespace {

using testing::WarFixture;

constexpr CountryId A = WarFixture::A;
constexpr CountryId B = WarFixture::B;
constexpr CountryId C = WarFixture::C;
constexpr CountryId N = WarFixture::N;

/// The theatre with A at war with B. Base infantry at full strength attacks with
/// 27000 and defends with 41000.
struct Orders : WarFixture {
    WorldState w = world();

    Orders() {
        testing::declare_war(w, A, B);
        w.divisions.reserve(64);
        w.armies.reserve(8);
    }

    /// A trained infantry division of the owner at the location, in the army when given.
    Division& add(CountryId owner, ProvinceId at, std::optional<ArmyId> army = std::nullopt) {
        w.spawn_division(owner, 0, at, 0);
        w.divisions.back().army = army;
        return w.divisions.back();
    }

    /// An army of the owner with the order, led by a new commander of the given
    /// aggression when one is given.
    ArmyId army(CountryId owner, ArmyOrder order, std::optional<std::uint8_t> aggression = std::nullopt) {
        const ArmyId id{w.next_army++};
        std::optional<CommanderId> leader;
        if (aggression) {
            leader = CommanderId{w.next_commander++};
            w.commanders.push_back(Commander{*leader, owner, "Ada Brin", *aggression, {1, 1, 1, 1}, 0, id});
        }
        w.armies.push_back(Army{id, owner, 1, leader, std::move(order), false});
        return id;
    }

    std::vector<Command> day() const { return orders::daily(geo(), *content, w); }

    Command move(std::size_t division, ProvinceId to) const {
        const Division& d = w.divisions[division];
        return cmd::MoveDivision{d.owner, d.id, to};
    }
};

std::string text(const std::vector<Command>& commands) { return json::to_string(commands); }

TEST(Thresholds, ByTheCommandersAggression) {
    Orders f;
    const ArmyOrder hold = orders::Hold{{f.a_cap}};
    struct Row {
        std::optional<std::uint8_t> aggression;
        orders::Thresholds want;
    };
    const Row rows[] = {
        {100, {1200, 500, 200}}, {66, {1200, 500, 200}}, {65, {1500, 700, 400}}, {35, {1500, 700, 400}},
        {34, {2000, 850, 600}},  {0, {2000, 850, 600}},  {std::nullopt, {1500, 700, 400}},
    };
    for (const Row& r : rows) {
        const ArmyId id = f.army(A, hold, r.aggression);
        EXPECT_EQ(orders::thresholds(f.w, *f.w.army(id)), r.want) << (r.aggression ? int{*r.aggression} : -1);
    }
    // An army naming a commander that is gone counts as having none.
    Army& lost = *f.w.army(f.army(A, hold, 90));
    f.w.commanders.pop_back();
    EXPECT_EQ(orders::thresholds(f.w, lost), (orders::Thresholds{1500, 700, 400}));
}

TEST(Favorable, PowerAgainstDefenceReducedByTerrain) {
    Orders f;
    // Three full infantry divisions (81000) against one (41000) at ratio 1500.
    for (int i = 0; i < 3; ++i) f.add(A, f.a_forest);
    const std::vector<const Division*> attackers{&f.w.divisions[0], &f.w.divisions[1], &f.w.divisions[2]};
    f.add(B, f.b_cap);
    f.add(B, f.b_hills);
    f.add(N, f.n_cap);
    const auto& terrain = f.content->terrain;
    EXPECT_TRUE(orders::favorable(f.geo(), terrain, f.w, attackers, f.b_cap, 1500));
    // In hills 81000 x 750 / 1000 = 60750 falls short of 61500.
    EXPECT_FALSE(orders::favorable(f.geo(), terrain, f.w, attackers, f.b_hills, 1500));
    EXPECT_TRUE(orders::favorable(f.geo(), terrain, f.w, attackers, f.b_hills, 1200));
    // Without enemy divisions there, always: N is no enemy, b_port is empty.
    EXPECT_TRUE(orders::favorable(f.geo(), terrain, f.w, attackers, f.n_cap, 2000));
    EXPECT_TRUE(orders::favorable(f.geo(), terrain, f.w, {attackers.data(), 1}, f.b_port, 2000));
    // Two divisions: 54000 x 1000 against 61500 x 1000.
    EXPECT_FALSE(orders::favorable(f.geo(), terrain, f.w, {attackers.data(), 2}, f.b_cap, 1500));

    // Terrain that defends with 1000 or more leaves the attackers nothing.
    std::vector<content::TerrainDef> walls = terrain;
    walls[static_cast<std::size_t>(Terrain::Hills)].defense = 1500;
    f.w.divisions[4].strength = 1;
    EXPECT_FALSE(orders::favorable(f.geo(), walls, f.w, attackers, f.b_hills, 1));
    f.w.divisions.pop_back();
    f.w.divisions.pop_back();
    EXPECT_TRUE(orders::favorable(f.geo(), walls, f.w, attackers, f.b_hills, 1));
}

TEST(Advance, ATakenObjectiveBecomesAHoldAndMovesNobody) {
    Orders f;
    const ArmyId army = f.army(A, orders::Advance{f.b_cap});
    f.add(A, f.a_forest, army);
    f.add(A, f.a_cap, army);
    f.w.provinces[f.b_cap.index()].controller = A;
    f.w.provinces[f.b_port.index()].controller = A;
    // The held neighbours in map order: a_forest and b_port; b_hills is B's.
    const std::vector<Command> want{
        cmd::SetArmyOrder{A, army, ArmyOrder{orders::Hold{{f.b_cap, f.a_forest, f.b_port}}}}};
    EXPECT_EQ(text(f.day()), text(want));
}

TEST(Advance, MarchCloseUpOrAttackTheFirstProvinceNotHeld) {
    Orders f;
    const ArmyId army = f.army(A, orders::Advance{f.b_hills});
    f.add(A, f.a_cap, army);     // 0: b_cap is the second step: closes up to a_forest
    f.add(A, f.a_forest, army);  // 1: b_cap is the first step: attacks it
    f.add(A, f.a_forest, army).organization = 699;  // 2: too disorganized
    f.add(A, f.a_forest, army).supply = 399;        // 3: short of supply
    f.add(A, f.a_forest, army).movement = Movement{{f.a_cap}, 0};  // 4: busy
    f.add(A, f.a_forest);                                           // 5: no army
    EXPECT_EQ(text(f.day()), text({f.move(0, f.a_forest), f.move(1, f.b_cap)}));

    // A defended b_cap is attacked only when the group is strong enough: one
    // division against one is not, three are.
    f.add(B, f.b_cap);
    EXPECT_EQ(text(f.day()), text({f.move(0, f.a_forest)}));
    f.w.divisions[2].organization = 700;
    f.w.divisions[3].supply = 400;
    EXPECT_EQ(text(f.day()),
              text({f.move(0, f.a_forest), f.move(1, f.b_cap), f.move(2, f.b_cap), f.move(3, f.b_cap)}));
}

TEST(Advance, LandingNeedsHalfTheSupply) {
    Orders f;
    // From a_port the way to the island starts at sea: 200 of supply will do; the
    // way from a_forest to b_cap starts on land and needs 400.
    const ArmyId army = f.army(A, orders::Advance{f.isle});
    f.add(A, f.a_port, army).supply = 200;
    f.add(A, f.a_port, army).supply = 199;
    EXPECT_EQ(text(f.day()), text({f.move(0, f.isle)}));

    const ArmyId other = f.army(A, orders::Advance{f.b_cap});
    f.add(A, f.a_forest, other).supply = 399;
    f.add(A, f.a_forest, other).supply = 400;
    EXPECT_EQ(text(f.day()), text({f.move(0, f.isle), f.move(3, f.b_cap)}));
}

TEST(Advance, ADivisionOnTheObjectiveTakesNoPart) {
    Orders f;
    const ArmyId army = f.army(A, orders::Advance{f.b_cap});
    f.add(A, f.b_cap, army);
    f.add(A, f.a_forest, army);
    EXPECT_EQ(text(f.day()), text({f.move(1, f.b_cap)}));
}

TEST(Hold, AttacksFirstThenSpreadsByWeight) {
    Orders f;
    // a_forest borders B's division in b_cap (4), a_hills B's b_port (2), a_cap
    // only A's land (1); b_port is B's and empty, so attacked from a_hills.
    const ArmyId army = f.army(A, orders::Hold{{f.a_forest, f.a_hills, f.b_port, f.a_cap}});
    f.add(A, f.a_hills, army);  // 0, 1: the attackers
    f.add(A, f.a_hills, army);
    for (int i = 0; i < 5; ++i) f.add(A, f.a_port, army);  // 2..6
    f.add(B, f.b_cap);
    // 7 members, quotas 4, 2, 1. The attackers still count for a_hills, so it
    // needs none; a_forest takes the four nearest (equal: lowest ids), a_cap one.
    EXPECT_EQ(text(f.day()), text({f.move(0, f.b_port), f.move(1, f.b_port), f.move(2, f.a_forest),
                                   f.move(3, f.a_forest), f.move(4, f.a_forest), f.move(5, f.a_forest),
                                   f.move(6, f.a_cap)}));

    // A line without a held province only attacks.
    f.w.armies[0].order = orders::Hold{{f.b_port, f.b_cap}};
    EXPECT_EQ(text(f.day()), text({f.move(0, f.b_port), f.move(1, f.b_port)}));
}

TEST(Hold, BusyMembersStayAndAMovingOneCountsWhereItGoes) {
    Orders f;
    const ArmyId army = f.army(A, orders::Hold{{f.a_cap}});
    f.add(A, f.a_port, army);                                       // 0: free, sent
    f.add(A, f.a_hills, army).movement = Movement{{f.a_port, f.a_cap}, 0};  // 1: bound for a_cap
    f.add(A, f.a_port, army).training = 10;                         // 2: in training, no member
    f.add(A, f.a_port, army);                                       // 3: fighting
    f.w.battles = {Battle{f.b_port, {DivisionId{3}}, {}}};
    // 3 members, quota 3 in a_cap; one is on its way, so two are needed and
    // only division 0 is free to go.
    EXPECT_EQ(text(f.day()), text({f.move(0, f.a_cap)}));
}

TEST(Spread, QuotasByLargestRemainder) {
    // 10 members over provinces 5, 8 and 3 weighing 4, 1 and 1: quotas 6, 1, 1
    // with remainder 4 each; the two extra go to 3 and 5 (ascending ids), so 3
    // gets 2, 5 gets 7 and 8 gets 1.
    Orders f;
    ASSERT_EQ(f.b_hills, ProvinceId{3});
    ASSERT_EQ(f.c_cap, ProvinceId{5});
    ASSERT_EQ(f.b_port, ProvinceId{8});
    f.w.provinces[f.c_cap.index()].controller = B;
    f.w.provinces[f.c_mount.index()].controller = B;
    for (int i = 0; i < 10; ++i) f.add(B, f.c_cap, ArmyId{0});
    std::vector<const Division*> members;
    for (const Division& d : f.w.divisions) members.push_back(&d);
    const orders::Weight weights[] = {{f.c_cap, 4}, {f.b_port, 1}, {f.b_hills, 1}};

    orders::Day day(f.geo(), *f.content, f.w);
    std::vector<Command> out;
    orders::spread(day, B, weights, members, members, out);
    // Seven stay in 5; the needs are 2 in 3, then 1 in 8.
    EXPECT_EQ(text(out), text({f.move(7, f.b_hills), f.move(8, f.b_hills), f.move(9, f.b_port)}));

    // Zero weights spread nothing.
    out.clear();
    const orders::Weight none[] = {{f.c_cap, 0}};
    orders::spread(day, B, none, members, members, out);
    EXPECT_TRUE(out.empty());
}

TEST(Spread, TheNearestMoverWithARouteFillsANeed) {
    Orders f;
    // The need is in b_hills, which A holds. Division 0 in C's c_cap is nearer
    // than division 1 in a_cap but has no way out of C's land.
    f.w.provinces[f.b_hills.index()].controller = A;
    f.add(A, f.c_cap);
    f.add(A, f.a_cap);
    std::vector<const Division*> members;
    for (const Division& d : f.w.divisions) members.push_back(&d);
    ASSERT_LT(f.geo().dist2(f.c_cap, f.b_hills), f.geo().dist2(f.a_cap, f.b_hills));
    const orders::Weight weights[] = {{f.b_hills, 1}};
    orders::Day day(f.geo(), *f.content, f.w);
    std::vector<Command> out;
    // One member's worth of quota.
    orders::spread(day, A, weights, {members.data(), 1}, members, out);
    EXPECT_EQ(text(out), text({f.move(1, f.b_hills)}));
}

TEST(Reserve, GathersAroundTheProvinceWithinTwoSteps) {
    Orders f;
    // The quarters of a_cap: a_cap, a_forest, a_port, then a_hills (b_cap is B's):
    // a_cap weighs 4, the others 1 each.
    const ArmyId army = f.army(A, orders::Reserve{f.a_cap});
    for (int i = 0; i < 7; ++i) f.add(A, f.a_cap, army);
    EXPECT_EQ(text(f.day()), text({f.move(4, f.a_forest), f.move(5, f.a_port), f.move(6, f.a_hills)}));

    // Without held land around it, everyone goes to the province itself.
    Orders g;
    const ArmyId alone = g.army(A, orders::Reserve{g.a_cap});
    g.w.provinces[g.a_forest.index()].controller = B;
    g.w.provinces[g.a_port.index()].controller = B;
    for (int i = 0; i < 3; ++i) g.add(A, g.a_hills, alone);
    EXPECT_EQ(text(g.day()), text({g.move(0, g.a_cap), g.move(1, g.a_cap), g.move(2, g.a_cap)}));
}

TEST(Daily, ArmiesByIdAndNothingForFallenCountries) {
    Orders f;
    const ArmyId first = f.army(A, orders::Reserve{f.a_cap});
    const ArmyId second = f.army(C, orders::Reserve{f.c_cap});
    // The later army is listed first; ids decide the order of the commands.
    std::swap(f.w.armies[0], f.w.armies[1]);
    f.add(A, f.a_forest, first);
    f.add(C, f.c_mount, second);
    f.add(A, f.a_forest);  // no army
    f.w.armies.push_back(Army{ArmyId{9}, B, 1, std::nullopt, std::nullopt, false});
    f.add(B, f.b_hills, ArmyId{9});  // no order
    EXPECT_EQ(text(f.day()), text({f.move(0, f.a_cap), f.move(1, f.c_cap)}));

    f.w.countries[A.index()].alive = false;
    EXPECT_EQ(text(f.day()), text({f.move(1, f.c_cap)}));
}

TEST(Daily, MembersAreTheArmysReadyDivisionsInListOrder) {
    // The day's grouping of members gives what the plain scan gives, on worlds
    // with armies and training in every mix.
    Orders f;
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        f.w.divisions.clear();
        const int n = static_cast<int>(random() % 40);
        for (int i = 0; i < n; ++i) {
            Division& d = f.add(A, f.a_cap);
            const std::uint32_t army = random() % 6;
            if (army < 5) d.army = ArmyId{army};
            d.training = random() % 3 == 0 ? 5 : 0;
        }
        const orders::Day day(f.geo(), *f.content, f.w);
        for (std::uint32_t a = 0; a < 6; ++a) {
            const std::vector<const Division*> plain = operations::army_divisions(f.w, ArmyId{a});
            const std::span<const Division* const> grouped = day.members(ArmyId{a});
            EXPECT_EQ(std::vector<const Division*>(grouped.begin(), grouped.end()), plain) << round << " " << a;
        }
    }
}

TEST(EndToEnd, AnArmyMarchesFightsTakesItsObjectiveAndThenHoldsIt) {
    Orders f;
    for (Country& c : f.w.countries) c.ai = false;
    const ArmyId army = f.army(A, orders::Advance{f.b_cap});
    for (int i = 0; i < 3; ++i) f.add(A, f.a_forest, army);
    Division& defender = f.add(B, f.b_cap);
    defender.strength = 300;
    defender.organization = 200;
    Simulation sim(f.geo(), f.w, {}, f.content);
    const auto order = [&] { return sim.state.army(army)->order; };
    const auto holder = [&] { return sim.state.provinces[f.b_cap.index()].controller; };

    // The first day's orders send the three to b_cap.
    while (!sim.tick().new_day) {
    }
    for (int i = 0; i < 3; ++i) {
        const Division& d = sim.state.divisions[i];
        ASSERT_TRUE(military::walking(d.movement)) << i;
        EXPECT_EQ(d.movement->path.back(), f.b_cap);
    }
    bool fought = false;
    for (int hour = 0; hour < 240 && holder() != A; ++hour) {
        sim.tick();
        fought = fought || !sim.state.battles.empty();
    }
    EXPECT_TRUE(fought);
    ASSERT_EQ(holder(), A);
    // The day after, the advance is over: the army holds the objective and its
    // held neighbour a_forest.
    if (std::holds_alternative<orders::Advance>(*order())) {
        while (!sim.tick().new_day) {
        }
    }
    EXPECT_EQ(order(), (ArmyOrder{orders::Hold{{f.b_cap, f.a_forest}}}));
}

}  // namespace
}  // namespace corvane
