// The army operations planner: army summaries, the front, hop distances, order
// comparison, offensives, the reserve, the supply limit, depth reserves,
// sectors, landings and gathering at the capital, on a hand-built grid.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "sim/content/content.hpp"
#include "sim/war/army.hpp"
#include "sim/war/military.hpp"
#include "sim/war/operations.hpp"
#include "sim/war/war.hpp"
#include "sim/war_fixture.hpp"
#include "sim/world/command.hpp"
#include "sim/world/world.hpp"

namespace corvane {
namespace {

/// Eleven columns of three land provinces, 10 pixels apart, province (x, y) at
/// (10 + 10x, 10 + 10y) with id 3x + y; each column is a state seated in its top
/// province. A (0) owns columns 0-4 with its capital at (0, 0), B (1) columns
/// 5-10 with its capital at (10, 0). The bottom row is coast on one sea (id 33);
/// the island (id 34, its own state and landmass) lies in that sea below
/// column 5 and is C's (2), with C's capital. Nobody is at war and nobody has
/// forces until a test adds them.
struct Grid {
    static constexpr CountryId A{0};
    static constexpr CountryId B{1};
    static constexpr CountryId C{2};
    static constexpr int columns = 11;
    /// A's front column against B and B's first column.
    static constexpr int front_x = 4;

    std::shared_ptr<const content::Content> content = content::Content::base();
    testing::MapBuilder map{200, 100};
    ProvinceId sea;
    ProvinceId isle;
    WorldState w;

    Grid() {
        for (int x = 0; x < columns; ++x) {
            for (int y = 0; y < 3; ++y) {
                map.province(Terrain::Plains, {10.0f + 10.0f * static_cast<float>(x), 10.0f + 10.0f * static_cast<float>(y)},
                             1, y == 2);
            }
        }
        for (int x = 0; x < columns; ++x) {
            for (int y = 0; y < 3; ++y) {
                if (x + 1 < columns) map.connect(p(x, y), p(x + 1, y));
                if (y + 1 < 3) map.connect(p(x, y), p(x, y + 1));
            }
        }
        sea = map.province(Terrain::Ocean, {60, 45});
        isle = map.province(Terrain::Plains, {60, 60}, 1, true);
        for (int x = 0; x < columns; ++x) map.connect(sea, p(x, 2));
        map.connect(sea, isle);
        for (int x = 0; x < columns; ++x) map.state({p(x, 0), p(x, 1), p(x, 2)}, 0);
        map.state({isle}, 1);

        const content::Content& c = *content;
        std::vector<Country> countries{testing::plain_country(c, 0, p(0, 0)), testing::plain_country(c, 1, p(10, 0)),
                                       testing::plain_country(c, 2, isle)};
        std::vector<std::optional<CountryId>> owners;
        for (int x = 0; x < columns; ++x) owners.push_back(x <= front_x ? A : B);
        owners.push_back(C);
        w = testing::world_on(map.g, c, std::move(countries), owners);
        w.date = GameDate::make(1936, 1, 1, 0);
        w.divisions.reserve(64);
        w.armies.reserve(16);
    }

    const Geography& geo() const { return map.g; }
    static ProvinceId p(int x, int y) { return ProvinceId{static_cast<std::uint32_t>(3 * x + y)}; }
    std::vector<ProvinceId> column(int x) const { return {p(x, 0), p(x, 1), p(x, 2)}; }

    void war(CountryId a, CountryId b) { testing::declare_war(w, a, b); }

    ArmyId army(CountryId owner, std::optional<ArmyOrder> order = std::nullopt, bool human = false) {
        const ArmyId id{w.next_army++};
        w.armies.push_back(Army{id, owner, 1, std::nullopt, std::move(order), human});
        return id;
    }

    /// A trained infantry division; with `attack`, its template attacks with that
    /// figure (1000 x attack at full organization and supply) and does not defend.
    Division& add(CountryId owner, ProvinceId at, std::optional<ArmyId> in = std::nullopt,
                  std::uint32_t organization = 1000, std::uint32_t supply = 1000) {
        w.spawn_division(owner, 0, at, 0);
        Division& d = w.divisions.back();
        d.army = in;
        d.organization = organization;
        d.supply = supply;
        return d;
    }
    Division& unit(CountryId owner, ProvinceId at, std::optional<ArmyId> in, std::uint64_t attack,
                   std::uint64_t defense, std::uint32_t organization = 1000, std::uint32_t supply = 1000) {
        Division& d = add(owner, at, in, organization, supply);
        d.template_.stats.attack = attack;
        d.template_.stats.defense = defense;
        return d;
    }

    std::vector<cmd::SetArmyOrder> plan(CountryId country = A) const {
        std::vector<Command> commands;
        operations::plan(geo(), *content, w, country, commands);
        std::vector<cmd::SetArmyOrder> out;
        for (const Command& c : commands) out.push_back(std::get<cmd::SetArmyOrder>(c));
        return out;
    }
};

constexpr CountryId A = Grid::A;
constexpr CountryId B = Grid::B;
constexpr CountryId C = Grid::C;
ProvinceId p(int x, int y) { return Grid::p(x, y); }

cmd::SetArmyOrder give(CountryId c, ArmyId a, ArmyOrder o) { return cmd::SetArmyOrder{c, a, std::move(o)}; }
std::string text(const std::vector<cmd::SetArmyOrder>& commands) { return json::to_string(commands); }

/// The order the commands give the army, if any.
std::optional<ArmyOrder> order_of(const std::vector<cmd::SetArmyOrder>& commands, ArmyId army) {
    for (const cmd::SetArmyOrder& c : commands) {
        if (c.army == army) return c.order;
    }
    return std::nullopt;
}

TEST(ArmyStates, SumsMeansAndTheLowestDivisionsPlace) {
    Grid g;
    // Listed first with the higher id; sorted by id.
    g.w.armies.push_back(Army{ArmyId{5}, A, 1, std::nullopt, std::nullopt, false});
    g.w.armies.push_back(Army{ArmyId{3}, A, 2, std::nullopt, std::nullopt, false});
    g.w.armies.push_back(Army{ArmyId{7}, A, 3, std::nullopt, std::nullopt, true});  // human: left out
    g.w.armies.push_back(Army{ArmyId{8}, B, 1, std::nullopt, std::nullopt, false});
    g.add(A, g.p(2, 0), ArmyId{3}, 900, 700);
    g.add(A, g.p(1, 1), ArmyId{3}, 800, 600);
    g.add(A, g.p(3, 1), ArmyId{3}, 801, 601).training = 5;  // not ready
    g.add(A, g.p(0, 1), ArmyId{5});
    g.add(A, g.p(0, 0), ArmyId{7});
    g.add(B, g.p(6, 0), ArmyId{8});
    // Army 3's divisions stand in the list in reverse id order: its place is
    // that of the lowest id.
    std::swap(g.w.divisions[0], g.w.divisions[1]);

    const std::vector<operations::ArmyState> states = operations::army_states(g.w, A);
    ASSERT_EQ(states.size(), 2u);
    const Division& d0 = *g.w.division(DivisionId{0});
    const Division& d1 = *g.w.division(DivisionId{1});
    EXPECT_EQ(states[0], (operations::ArmyState{1, division_attack(d0) + division_attack(d1),
                                                d0.template_.stats.supply + d1.template_.stats.supply, g.p(2, 0),
                                                850, 650}));
    EXPECT_EQ(states[1].army, 0u);
    EXPECT_EQ(states[1].location, g.p(0, 1));
}

TEST(Planner, NoOrdersWithoutReadyComputerArmies) {
    Grid g;
    g.war(A, B);
    const ArmyId human = g.army(A, std::nullopt, true);
    g.add(A, g.p(4, 1), human);
    const ArmyId recruits = g.army(A);
    g.add(A, g.p(4, 0), recruits).training = 100;
    g.add(A, g.p(3, 0));  // in no army
    EXPECT_TRUE(g.plan().empty());
}

TEST(Front, EnemiesAtWarForeignersInPeaceNeverAllies) {
    Grid g;
    EXPECT_EQ(operations::front(g.geo(), g.w, A, false), g.column(4));
    // At war with C only, B's border is no front; the island touches no land.
    g.war(A, C);
    EXPECT_TRUE(operations::front(g.geo(), g.w, A, true).empty());
    EXPECT_TRUE(operations::front(g.geo(), g.w, C, true).empty());
    g.war(A, B);
    EXPECT_EQ(operations::front(g.geo(), g.w, A, true), g.column(4));
    // Land B occupied behind the line makes its neighbours front too.
    g.w.provinces[g.p(2, 1).index()].controller = B;
    EXPECT_EQ(operations::front(g.geo(), g.w, A, true),
              (std::vector<ProvinceId>{g.p(1, 1), g.p(2, 0), g.p(2, 2), g.p(3, 1), g.p(4, 0), g.p(4, 1), g.p(4, 2)}));
    // Allies face no front, in peace or war.
    g.w.wars.clear();
    g.w.provinces[g.p(2, 1).index()].controller = A;
    testing::ally(g.w, {A, B});
    EXPECT_TRUE(operations::front(g.geo(), g.w, A, false).empty());
}

TEST(Distances, FourLandStepsNoSea) {
    Grid g;
    const std::vector<ProvinceId> front = g.column(4);
    const std::vector<std::uint32_t> h = operations::distances(g.geo().provinces, front);
    for (int x = 0; x < Grid::columns; ++x) {
        const int steps = x < 4 ? 4 - x : x - 4;
        const std::uint32_t want = steps <= 4 ? static_cast<std::uint32_t>(steps) : operations::unreachable;
        for (int y = 0; y < 3; ++y) EXPECT_EQ(h[g.p(x, y).index()], want) << x << "," << y;
    }
    EXPECT_EQ(h[g.sea.index()], operations::unreachable);
    EXPECT_EQ(h[g.isle.index()], operations::unreachable);
    // A source at sea is not tested for sea, but sea is never entered.
    const std::vector<std::uint32_t> s = operations::distances(g.geo().provinces, std::vector{g.sea});
    EXPECT_EQ(s[g.sea.index()], 0u);
    EXPECT_EQ(s[g.isle.index()], 1u);
    EXPECT_EQ(s[g.p(0, 2).index()], 1u);
    EXPECT_EQ(s[g.p(0, 0).index()], 3u);

    EXPECT_EQ(operations::candidates_distance(g.geo(), {}, g.p(0, 0)), 0);
    EXPECT_EQ(operations::candidates_distance(g.geo(), front, g.p(0, 1)), 40'000LL * 40'000LL);
}

TEST(SetOrder, SendsOnlyChangedOrders) {
    Grid g;
    const ProvinceId a = g.p(1, 0), b = g.p(2, 0);
    struct Row {
        std::optional<ArmyOrder> stored;
        ArmyOrder fresh;
        bool sent;
    };
    const Row rows[] = {
        {std::nullopt, orders::Hold{{a}}, true},
        {orders::Hold{{a, b}}, orders::Hold{{b, a}}, false},
        {orders::Hold{{a, b}}, orders::Hold{{a, b, b}}, true},
        {orders::Hold{{a, a, b}}, orders::Hold{{a, b}}, true},
        {orders::Hold{{a}}, orders::Hold{{b}}, true},
        {orders::Advance{a}, orders::Advance{a}, false},
        {orders::Advance{a}, orders::Advance{b}, true},
        {orders::Reserve{a}, orders::Reserve{a}, false},
        {orders::Reserve{a}, orders::Reserve{b}, true},
        {orders::Advance{a}, orders::Reserve{a}, true},
        {orders::Hold{{a}}, orders::Reserve{a}, true},
    };
    for (const Row& r : rows) {
        g.w.armies.clear();
        const ArmyId id = g.army(A, r.stored);
        std::vector<Command> commands;
        operations::set(commands, g.w.armies, A, operations::ArmyState{}, r.fresh);
        const std::vector<Command> want =
            r.sent ? std::vector<Command>{cmd::SetArmyOrder{A, id, r.fresh}} : std::vector<Command>{};
        EXPECT_EQ(commands, want) << json::to_string(r.stored) << " -> " << json::to_string(r.fresh);
    }
}

TEST(Offensive, RunningOffensivesKeepTheirOrder) {
    // One army advancing on B's land: kept while its organization and supply
    // stay at 300 and its target enemy-held, otherwise placed on the front.
    struct Row {
        std::uint32_t organization;
        std::uint32_t supply;
        bool target_enemy_held;
        bool kept;
    };
    const Row rows[] = {
        {300, 300, true, true}, {299, 300, true, false}, {300, 299, true, false}, {1000, 1000, false, false}};
    for (const Row& r : rows) {
        Grid g;
        g.war(A, B);
        if (!r.target_enemy_held) g.w.provinces[g.p(6, 0).index()].controller = A;
        const ArmyId id = g.army(A, orders::Advance{g.p(6, 0)});
        g.add(A, g.p(4, 1), id, r.organization, r.supply);
        const std::vector<cmd::SetArmyOrder> got = g.plan();
        EXPECT_EQ(got.empty(), r.kept) << r.organization << " " << r.supply << ": " << text(got);
    }
}

TEST(Offensive, NewOffensivesWhileAtMostHalfRun) {
    // |S| = 2 with one running: a new one starts (1 <= 2 / 2); |S| = 3 with two
    // running: none does, the free army is placed on the front.
    for (const int running : {1, 2}) {
        Grid g;
        g.war(A, B);
        for (int k = 0; k < running; ++k) {
            const ArmyId busy = g.army(A, orders::Advance{g.p(6, k)});
            g.add(A, g.p(4, k), busy, 500, 500);
        }
        const ArmyId fresh = g.army(A);
        g.add(A, g.p(3, 1), fresh);
        const std::optional<ArmyOrder> got = order_of(g.plan(), fresh);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(std::holds_alternative<orders::Advance>(*got), running == 1) << json::to_string(got);
    }
}

TEST(Offensive, WorkedScore) {
    // A state seat with 3 + 2 factories, defence 41,000 around it, two steps
    // from the front, 100 pixels from the lead army.
    EXPECT_EQ(operations::target_score(20'000'000, 41'000, 2, 10'000'000'000), 356'180);
    EXPECT_EQ(operations::target_score(2'000'000, 999, 0, 999'999'999), 2'000'000);
    EXPECT_EQ(operations::target_score(2'000'000, 0, 4, 0), 2'000'000 - 240'000);
}

TEST(Offensive, TargetChoice) {
    // A lone strong army at (3, 1); B holds no divisions, so every offensive
    // launches and the target is the best-scored enemy province.
    struct Row {
        const char* name;
        std::optional<ProvinceId> b_capital;  // moved there
        std::optional<ProvinceId> c_capital;  // C's capital moved to B's land
        ProvinceId want;
    };
    const Row rows[] = {
        // Seats are worth 10,000,000, plain land 2,000,000: the nearest seat wins.
        {"nearest seat", std::nullopt, std::nullopt, p(5, 0)},
        // B's capital three steps away is worth 60,000,000.
        {"enemy capital", p(7, 0), std::nullopt, p(7, 0)},
        // Five steps from the front it is out of reach.
        {"capital out of reach", p(9, 0), std::nullopt, p(5, 0)},
        // C's capital held by B counts as plain land.
        {"occupied third capital", std::nullopt, p(5, 1), p(5, 0)},
    };
    for (const Row& r : rows) {
        Grid g;
        g.war(A, B);
        if (r.b_capital) g.w.countries[B.index()].capital = *r.b_capital;
        if (r.c_capital) g.w.countries[C.index()].capital = *r.c_capital;
        const ArmyId lead = g.army(A);
        g.add(A, g.p(3, 1), lead);
        EXPECT_EQ(order_of(g.plan(), lead), std::optional<ArmyOrder>(orders::Advance{r.want})) << r.name;
    }

    // Equal scores: the lower province id. Column 5's seat moves off the map's
    // top row and its middle is C's, so (5, 0) and (5, 2) are equal plain land
    // one step from the front and equally far from an army at (4, 1).
    Grid g;
    g.war(A, B);
    g.map.g.states[5].seed = g.p(0, 1);
    for (int x = 6; x < Grid::columns; ++x) {
        for (int y = 0; y < 3; ++y) g.w.provinces[g.p(x, y).index()].controller = C;
    }
    g.w.provinces[g.p(5, 1).index()].controller = C;
    const ArmyId lead = g.army(A);
    g.add(A, g.p(4, 1), lead);
    EXPECT_EQ(order_of(g.plan(), lead), std::optional<ArmyOrder>(orders::Advance{g.p(5, 0)}));
}

/// B holds only column 5 (the rest is C's), with one division at (5, 1) that
/// defends with 5,000 and is next to every target.
struct Strength : Grid {
    Strength() {
        war(A, B);
        w.states[4].infrastructure = 100;
        for (int x = 6; x < columns; ++x) {
            for (int y = 0; y < 3; ++y) w.provinces[p(x, y).index()].controller = C;
        }
        const Division& guard = unit(B, p(5, 1), std::nullopt, 0, 5);
        EXPECT_EQ(division_defense(guard), 5000u);
    }
};

TEST(Offensive, LaunchAtOnePointTwoTimesTheEnemy) {
    // The lead army attacks with 6,000: Pown = 6,000,000 = 1200 x E, while twice
    // the local defence (10,000) is beyond it. A little less does not launch.
    for (const std::uint32_t organization : {1000u, 998u}) {
        Strength g;
        const ArmyId lead = g.army(A);
        const Division& d = g.unit(A, g.p(4, 1), lead, 6, 0, organization);
        const std::optional<ArmyOrder> got = order_of(g.plan(), lead);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(std::holds_alternative<orders::Advance>(*got), division_attack(d) == 6000) << json::to_string(got);
    }
    // The lead army alone at twice the local defence launches whatever the whole.
    Strength g;
    g.unit(B, g.p(8, 1), std::nullopt, 0, 5);  // E = 10,000; around the target 5,000
    const ArmyId lead = g.army(A);
    g.unit(A, g.p(4, 0), lead, 10, 0);  // 10,000 x 1000 < 1200 x 10,000, but = 2000 x 5,000
    const std::optional<ArmyOrder> got = order_of(g.plan(), lead);
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(std::holds_alternative<orders::Advance>(*got)) << json::to_string(got);
}

TEST(Offensive, SecondArmyAtOnePointEightTimesTheFarthest) {
    // Powers 5,000 + 2,000 + 2,000 = 9,000: Pown = 1800 x E sends a second army,
    // the candidate farthest from the lead, on the same target.
    for (const std::uint32_t near_organization : {1000u, 998u}) {
        Strength g;
        const ArmyId lead = g.army(A);
        const ArmyId near = g.army(A);
        const ArmyId far = g.army(A);
        g.unit(A, g.p(4, 1), lead, 5, 0);
        g.unit(A, g.p(3, 1), near, 2, 0, near_organization);
        g.unit(A, g.p(0, 1), far, 2, 0);
        const std::vector<cmd::SetArmyOrder> got = g.plan();
        ASSERT_FALSE(got.empty());
        ASSERT_TRUE(got[0].army == lead && std::holds_alternative<orders::Advance>(*got[0].order)) << text(got);
        const bool second = near_organization == 1000;
        if (second) {
            EXPECT_EQ(order_of(got, far), got[0].order) << text(got);
        } else {
            ASSERT_TRUE(order_of(got, far).has_value()) << text(got);
            EXPECT_TRUE(std::holds_alternative<orders::Hold>(*order_of(got, far))) << text(got);
        }
        // The army left behind holds the front (no reserve with one free army).
        EXPECT_TRUE(std::holds_alternative<orders::Hold>(*order_of(got, near))) << text(got);
    }
}

TEST(Planner, PeaceWithAFrontGivesOnlyLines) {
    Grid g;
    g.w.states[4].infrastructure = 100;
    std::vector<ArmyId> armies;
    for (int k = 0; k < 3; ++k) {
        armies.push_back(g.army(A));
        g.add(A, g.p(4, k), armies.back());
    }
    const std::vector<cmd::SetArmyOrder> got = g.plan();
    const std::vector<cmd::SetArmyOrder> want{give(A, armies[0], orders::Hold{{g.p(4, 0)}}),
                                              give(A, armies[1], orders::Hold{{g.p(4, 1)}}),
                                              give(A, armies[2], orders::Hold{{g.p(4, 2)}})};
    EXPECT_EQ(got, want) << text(got);
    // Once given, nothing is sent again.
    for (const cmd::SetArmyOrder& c : got) g.w.army(c.army)->order = c.order;
    EXPECT_TRUE(g.plan().empty());
}

/// At war with B, no offensive candidates (organization below 600) and room
/// on the front for every army.
struct Reserves : Grid {
    Reserves() {
        war(A, B);
        w.states[4].infrastructure = 100;
    }
    ArmyId troop(ProvinceId at, std::uint32_t organization, std::optional<ArmyOrder> order = std::nullopt) {
        const ArmyId id = army(A, std::move(order));
        add(A, at, id, organization);
        return id;
    }
};

TEST(Reserve, TheLowestOrganizationOfThreeFreeArmies) {
    {
        Reserves g;
        g.troop(g.p(4, 0), 550);
        g.troop(g.p(4, 1), 540);
        for (const cmd::SetArmyOrder& c : g.plan()) EXPECT_TRUE(std::holds_alternative<orders::Hold>(*c.order));
    }
    Reserves g;
    g.troop(g.p(4, 0), 550);
    const ArmyId reserve = g.troop(g.p(4, 1), 540);
    g.troop(g.p(4, 2), 540);
    const std::vector<cmd::SetArmyOrder> got = g.plan();
    ASSERT_FALSE(got.empty());
    // The seat two steps behind the front.
    EXPECT_EQ(got[0], give(A, reserve, orders::Reserve{g.p(2, 0)})) << text(got);
    EXPECT_EQ(got.size(), 3u) << text(got);
}

TEST(Reserve, CounterAttacksTheLowestLostLineProvince) {
    struct Row {
        const char* name;
        std::uint32_t organization;
        bool lead_holds_the_line;
        std::optional<ProvinceId> want;
    };
    const Row rows[] = {
        {"organization 499", 499, false, std::nullopt},
        {"organization 500", 500, false, p(4, 0)},
        {"the offensive's own stored line", 500, true, p(4, 0)},
    };
    for (const Row& r : rows) {
        Reserves g;
        // (4, 0) and (4, 2) are lost; a line naming (4, 2) before (4, 0) only
        // counts (4, 2). The lowest over the lines is (4, 0).
        g.w.provinces[g.p(4, 0).index()].controller = B;
        g.w.provinces[g.p(4, 2).index()].controller = B;
        const ArmyOrder line = orders::Hold{{g.p(3, 0), g.p(4, 0)}};
        g.troop(g.p(3, 1), 550, orders::Hold{{g.p(4, 1), g.p(4, 2), g.p(4, 0)}});
        if (r.lead_holds_the_line) {
            const ArmyId lead = g.army(A, line);
            g.add(A, g.p(4, 1), lead);  // sent on the offensive in this run
        } else {
            g.troop(g.p(3, 0), 560, line);
        }
        g.troop(g.p(3, 2), 560);
        g.troop(g.p(2, 1), 570);
        const ArmyId reserve = g.troop(g.p(2, 2), r.organization);
        const std::optional<ArmyOrder> got = order_of(g.plan(), reserve);
        if (r.want) {
            EXPECT_EQ(got, std::optional<ArmyOrder>(orders::Advance{*r.want})) << r.name;
        } else {
            ASSERT_TRUE(got.has_value()) << r.name;
            EXPECT_TRUE(std::holds_alternative<orders::Reserve>(*got)) << r.name << json::to_string(got);
        }
    }
}

TEST(Reserve, WaitsTwoStepsBehindTheHotSpot) {
    Reserves g;
    const std::vector<std::uint32_t> hops = operations::distances(g.geo().provinces, g.column(4));
    // A seat two steps behind beats a nearer province.
    EXPECT_EQ(operations::behind(g.geo(), g.w, A, hops, g.p(4, 1)), g.p(2, 0));
    // Without a seat there: the nearest to the hot spot; the seat of column 1,
    // three steps behind, is never chosen.
    g.map.g.states[2].seed = g.p(1, 1);
    g.map.g.states[1].seed = g.p(1, 1);
    EXPECT_EQ(operations::behind(g.geo(), g.w, A, hops, g.p(4, 2)), g.p(2, 2));
    EXPECT_EQ(operations::behind(g.geo(), g.w, A, hops, g.p(4, 1)), g.p(2, 1));
    // Land the country does not hold does not count.
    for (int y = 0; y < 3; ++y) g.w.provinces[g.p(2, y).index()].controller = B;
    EXPECT_EQ(operations::behind(g.geo(), g.w, A, hops, g.p(4, 1)), std::nullopt);

    // The hot spot is the front province with the most enemy divisions next to it.
    Reserves h;
    h.map.g.states[2].seed = h.p(1, 1);
    h.add(B, h.p(5, 2));
    h.add(B, h.p(5, 2));
    h.add(B, h.p(5, 0));
    h.troop(h.p(4, 0), 550);
    h.troop(h.p(4, 1), 550);
    const ArmyId reserve = h.troop(h.p(4, 2), 540);
    EXPECT_EQ(order_of(h.plan(), reserve), std::optional<ArmyOrder>(orders::Reserve{h.p(2, 2)}));
    // Nowhere to wait: a one-province line where it stands.
    for (int y = 0; y < 3; ++y) h.w.provinces[h.p(2, y).index()].controller = C;
    EXPECT_EQ(order_of(h.plan(), reserve), std::optional<ArmyOrder>(orders::Hold{{h.p(4, 2)}}));
}

/// In peace; B holds (4, 2), so A's front is (3, 2), (4, 0) and (4, 1): the
/// states of columns 3 (infrastructure 2) and 4 (3), K = (30 + 45) x 11 / 10 = 82.
struct Supply : Grid {
    Supply() {
        w.provinces[p(4, 2).index()].controller = B;
        w.states[3].infrastructure = 2;
        w.states[4].infrastructure = 3;
    }
    ArmyId troop(ProvinceId at, std::uint64_t need) {
        const ArmyId id = army(A);
        add(A, at, id).template_.stats.supply = need;
        return id;
    }
};

TEST(SupplyLimit, ArmiesBeyondTheFrontsCapacityWaitInDepth) {
    ASSERT_EQ(Supply().content->rules.supply_per_infrastructure, 15u);
    struct Row {
        std::uint64_t needs[3];
        bool excess[3];
    };
    const Row rows[] = {
        // In distance order: 50 fits, 90 does not, 80 does.
        {{50, 40, 30}, {false, true, false}},
        // The nearest army is placed on the front even beyond the capacity.
        {{500, 10, 10}, {false, true, true}},
    };
    for (const Row& r : rows) {
        Supply g;
        const ArmyId a0 = g.troop(g.p(4, 0), r.needs[0]);
        const ArmyId a1 = g.troop(g.p(2, 0), r.needs[1]);
        const ArmyId a2 = g.troop(g.p(1, 0), r.needs[2]);
        const std::vector<cmd::SetArmyOrder> got = g.plan();
        const ArmyId ids[] = {a0, a1, a2};
        for (int k = 0; k < 3; ++k) {
            const std::optional<ArmyOrder> o = order_of(got, ids[k]);
            ASSERT_TRUE(o.has_value()) << text(got);
            EXPECT_EQ(std::holds_alternative<orders::Reserve>(*o), r.excess[k]) << k << ": " << text(got);
        }
    }

    // Two excess armies never share a state; depth states are two or three steps
    // behind (columns 2 and 1; column 0 is four), and their seats must be owned
    // and controlled by the country.
    Supply g;
    g.troop(g.p(4, 0), 80);
    const ArmyId e1 = g.troop(g.p(2, 1), 80);
    const ArmyId e2 = g.troop(g.p(2, 2), 80);
    const ArmyId e3 = g.troop(g.p(1, 1), 80);
    g.w.states[1].infrastructure = 5;  // column 1 carries most
    const std::vector<cmd::SetArmyOrder> got = g.plan();
    // e2 stands nearer to the front than e1 and takes column 1 first.
    EXPECT_EQ(order_of(got, e2), std::optional<ArmyOrder>(orders::Reserve{g.p(1, 0)})) << text(got);
    EXPECT_EQ(order_of(got, e1), std::optional<ArmyOrder>(orders::Reserve{g.p(2, 0)})) << text(got);
    // Nothing left for the third: it joins the front.
    ASSERT_TRUE(order_of(got, e3).has_value());
    EXPECT_TRUE(std::holds_alternative<orders::Hold>(*order_of(got, e3))) << text(got);

    Supply h;
    h.troop(h.p(4, 0), 80);
    const ArmyId e = h.troop(h.p(2, 1), 80);
    h.w.provinces[h.p(2, 0).index()].owner = C;  // column 2's seat: held, not owned
    EXPECT_EQ(order_of(h.plan(), e), std::optional<ArmyOrder>(orders::Reserve{h.p(1, 0)}));
}

TEST(Sectors, FarthestPointSeedsAndNearestArmies) {
    Grid g;
    const std::vector<ProvinceId> line{g.p(0, 0), g.p(1, 0), g.p(2, 0), g.p(3, 0), g.p(4, 0)};
    // Seeds (0, 0) and (4, 0); (2, 0) lies between them and goes to the first.
    EXPECT_EQ(operations::sectors(g.geo(), line, 2),
              (std::vector<std::vector<ProvinceId>>{{g.p(0, 0), g.p(1, 0), g.p(2, 0)}, {g.p(3, 0), g.p(4, 0)}}));
    EXPECT_EQ(operations::sectors(g.geo(), line, 9).size(), 5u);
    EXPECT_TRUE(operations::sectors(g.geo(), line, 0).empty());

    // Three front provinces, five armies: one each for the three lowest ids,
    // taking the nearest sector in id order; the two highest get nothing.
    Grid f;
    f.w.states[4].infrastructure = 100;
    const ProvinceId at[] = {f.p(3, 2), f.p(3, 1), f.p(4, 2), f.p(4, 0), f.p(4, 1)};
    std::vector<ArmyId> armies;
    for (const ProvinceId p : at) {
        armies.push_back(f.army(A));
        f.add(A, p, armies.back());
    }
    const std::vector<cmd::SetArmyOrder> got = f.plan();
    const std::vector<cmd::SetArmyOrder> want{give(A, armies[0], orders::Hold{{f.p(4, 2)}}),
                                              give(A, armies[1], orders::Hold{{f.p(4, 1)}}),
                                              give(A, armies[2], orders::Hold{{f.p(4, 0)}})};
    EXPECT_EQ(got, want) << text(got);
}

TEST(Landing, PeaceGathersAtTheCapitalOnce) {
    Grid g;
    const ArmyId a = g.army(C);
    const ArmyId b = g.army(C, orders::Advance{g.p(5, 2)});
    g.add(C, g.isle, a);
    g.add(C, g.isle, b, 100, 100);
    const std::vector<cmd::SetArmyOrder> got = g.plan(C);
    EXPECT_EQ(got, (std::vector<cmd::SetArmyOrder>{give(C, a, orders::Reserve{g.isle}),
                                                   give(C, b, orders::Reserve{g.isle})}));
    for (const cmd::SetArmyOrder& c : got) g.w.army(c.army)->order = c.order;
    EXPECT_TRUE(g.plan(C).empty());
}

TEST(Landing, AShipborneAdvanceUnderWayIsKept) {
    Grid g;
    g.war(C, B);
    const ArmyId kept = g.army(C, orders::Advance{g.p(6, 2)});
    const ArmyId other = g.army(C, orders::Advance{g.p(7, 2)});
    g.add(C, g.isle, kept, 0, 0);
    g.add(C, g.isle, other);
    EXPECT_EQ(g.plan(C), (std::vector<cmd::SetArmyOrder>{give(C, other, orders::Reserve{g.isle})}));
}

TEST(Landing, TheStrongestFitArmyToTheNearestReachableCoast) {
    // At war with both A and B, eleven enemy coast provinces; the eight nearest to
    // the island are those of columns 1 to 8, all one sea zone away: the lowest
    // of them, never column 0.
    struct Row {
        std::uint32_t organization;
        std::uint32_t supply;
        bool lands;
    };
    const Row rows[] = {{700, 600, true}, {699, 600, false}, {700, 599, false}};
    for (const Row& r : rows) {
        Grid g;
        g.war(C, A);
        g.war(C, B);
        const ArmyId weak = g.army(C);
        const ArmyId strong = g.army(C);
        g.unit(C, g.isle, weak, 5, 0, 500);  // never fit for a landing
        g.unit(C, g.isle, strong, 28, 0, r.organization, r.supply);
        const std::vector<cmd::SetArmyOrder> got = g.plan(C);
        const std::vector<cmd::SetArmyOrder> want =
            r.lands ? std::vector{give(C, strong, orders::Advance{g.p(1, 2)}), give(C, weak, orders::Reserve{g.isle})}
                    : std::vector{give(C, weak, orders::Reserve{g.isle}), give(C, strong, orders::Reserve{g.isle})};
        EXPECT_EQ(got, want) << r.organization << " " << r.supply << ": " << text(got);
    }

    // Enemy defence around a target of exactly half the army's power (28,000)
    // leaves it usable; more skips it and its neighbour to (3, 2).
    for (const std::uint64_t defense : {14u, 15u}) {
        Grid g;
        g.war(C, A);
        g.war(C, B);
        g.unit(A, g.p(1, 2), std::nullopt, 0, defense);
        const ArmyId army = g.army(C);
        g.unit(C, g.isle, army, 28, 0);
        EXPECT_EQ(order_of(g.plan(C), army),
                  std::optional<ArmyOrder>(orders::Advance{defense == 14 ? g.p(1, 2) : g.p(3, 2)}))
            << defense;
    }
}

TEST(Landing, NoGatheringAtAnOccupiedCapital) {
    Grid g;
    g.war(C, B);
    g.w.provinces[g.isle.index()].controller = B;
    const ArmyId a = g.army(C);
    g.add(C, g.isle, a, 500);
    EXPECT_TRUE(g.plan(C).empty());
}

TEST(PlanDays, EveryThirdDayAtWarEverySeventhInPeace) {
    // 1936-01-01 is day -12419.
    const std::int64_t day = GameDate::make(1936, 1, 1, 0).day_number();
    ASSERT_EQ(day, -12419);
    std::vector<std::uint16_t> peace;
    std::vector<std::uint16_t> war;
    for (std::uint16_t c = 0; c < 24; ++c) {
        if (operations::due(day, CountryId{c}, false)) peace.push_back(c);
        if (operations::due(day, CountryId{c}, true)) war.push_back(c);
    }
    EXPECT_EQ(peace, (std::vector<std::uint16_t>{1, 8, 15, 22}));
    EXPECT_EQ(war, (std::vector<std::uint16_t>{2, 5, 8, 11, 14, 17, 20, 23}));
}

}  // namespace
}  // namespace corvane
