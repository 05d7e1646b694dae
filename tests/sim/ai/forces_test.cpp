// The computer player's forces on small hand-built worlds: the frontier,
// recruiting with its one draw, grouping into armies, spreading over the
// frontier, attacks and the monthly war choice, and their place in the day.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "sim/ai/ai.hpp"
#include "sim/content/content.hpp"
#include "sim/diplomacy/diplomacy.hpp"
#include "sim/scenario_fixture.hpp"
#include "sim/war/war.hpp"
#include "sim/war_fixture.hpp"
#include "sim/world/command.hpp"
#include "sim/world/world.hpp"

namespace corvane {
namespace {

using testing::WarFixture;

template <class C>
std::vector<C> only(const std::vector<Command>& commands) {
    std::vector<C> out;
    for (const Command& c : commands) {
        if (const C* x = std::get_if<C>(&c)) out.push_back(*x);
    }
    return out;
}

/// The multiplicative inverse of an odd number modulo 2^64.
constexpr std::uint64_t inverse(std::uint64_t a) {
    std::uint64_t x = a;
    for (int i = 0; i < 6; ++i) x *= 2 - a * x;
    return x;
}

/// Undoes y = x ^ (x >> s).
constexpr std::uint64_t unshift(std::uint64_t y, int s) {
    std::uint64_t x = y;
    for (int i = 0; i < 64 / s + 1; ++i) x = y ^ (x >> s);
    return x;
}

/// A generator whose next `next_u32` gives r.
Rng drawing(std::uint32_t r) {
    std::uint64_t z = std::uint64_t{r} << 32;
    z = unshift(z, 31) * inverse(0x94D049BB133111EBULL);
    z = unshift(z, 27) * inverse(0xBF58476D1CE4E5B9ULL);
    z = unshift(z, 30);
    Rng rng{z - Rng::golden};
    return rng;
}

TEST(AiForcesHelpers, CraftedDraws) {
    for (const std::uint32_t r : {0u, 1'288'490'188u, 1'288'490'189u, 644'245'095u, 0xFFFFFFFFu}) {
        Rng rng = drawing(r);
        EXPECT_EQ(rng.next_u32(), r);
    }
}

Division& add_division(WorldState& w, CountryId owner, ProvinceId at, const Template& t) {
    Division d;
    d.id = DivisionId{w.next_division++};
    d.owner = owner;
    d.template_ = t;
    d.location = at;
    w.divisions.push_back(d);
    return w.divisions.back();
}

// ---------------------------------------------------------------------------
// Frontier

TEST(AiFrontier, Weights) {
    WarFixture f;
    using E = ai::FrontierEntry;
    struct Case {
        const char* name;
        CountryId country;
        void (*setup)(WorldState&);
    };
    const Case cases[] = {
        {"peace: every foreign neighbour weighs 1", WarFixture::A, [](WorldState&) {}},
        {"at war: 4 facing the enemy, the quiet border 0; allies and sea not counted", WarFixture::B,
         [](WorldState& w) {
             testing::declare_war(w, WarFixture::C, WarFixture::B);
             testing::ally(w, {WarFixture::B, WarFixture::N});
         }},
        {"an ally on one side, a stranger on the other", WarFixture::N,
         [](WorldState& w) { testing::ally(w, {WarFixture::B, WarFixture::N}); }},
        {"surrounded by allies: no frontier", WarFixture::N,
         [](WorldState& w) { testing::ally(w, {WarFixture::B, WarFixture::C, WarFixture::N}); }},
    };
    const std::vector<std::vector<E>> want = {
        {{f.a_forest, 1}, {f.a_hills, 1}},
        {{f.b_cap, 0}, {f.b_hills, 4}, {f.b_port, 0}},
        {{f.n_cap, 1}},
        {},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        WorldState w = f.world();
        cases[i].setup(w);
        EXPECT_EQ(ai::frontier(f.geo().provinces, w, cases[i].country), want[i]) << cases[i].name;
    }

    // Control counts, not ownership: B occupying A's forest borders A's capital.
    WorldState w = f.world();
    w.provinces[f.a_forest.index()].controller = WarFixture::B;
    EXPECT_EQ(ai::frontier(f.geo().provinces, w, WarFixture::A),
              (std::vector<E>{{f.a_cap, 1}, {f.a_hills, 1}}));
}

// ---------------------------------------------------------------------------
// A small front on the tiny content:
//
//   q0 - q1 - q2 - q3 - q4 - q5        (landmass 0; q7 under q3, next to q3 and q4)
//                   |  /
//                   q7
//   q6                                 (landmass 1)
//
// A (0) holds {q0, q1} (capital q0), {q2, q3} and {q6}; B (1) holds {q4, q5} and {q7}.
struct Front {
    static constexpr CountryId A{0};
    static constexpr CountryId B{1};

    content::Content content = testing::tiny_content();
    Geography geo;
    WorldState world;
    std::vector<ProvinceId> q;

    Front() {
        testing::MapBuilder m;
        for (int i = 0; i < 6; ++i) q.push_back(m.province(Terrain::Plains, Vec2{float(10 * i), 0.0f}));
        q.push_back(m.province(Terrain::Plains, Vec2{20.0f, 50.0f}));  // q6
        q.push_back(m.province(Terrain::Plains, Vec2{30.0f, 10.0f}));  // q7
        for (int i = 0; i + 1 < 6; ++i) m.connect(q[i], q[i + 1]);
        m.connect(q[3], q[7]);
        m.connect(q[4], q[7]);
        m.state({q[0], q[1]}, 0);
        m.state({q[2], q[3]}, 0);
        m.state({q[4], q[5]}, 0);
        m.state({q[6]}, 1);
        m.state({q[7]}, 0);
        geo = m.g;
        // An armoured template after the mobile and line ones, dearer than the
        // line in people (10000 against 6000) and rifles (1000 against 600).
        std::vector<Country> countries{testing::plain_country(content, 0, q[0]), testing::plain_country(content, 1, q[4])};
        for (Country& c : countries) {
            c.military.templates.push_back(Template::make(content, "armor", content::TemplateRole::Armored, {6, 4}));
            c.military.manpower = 1'000'000;
            c.economy.equipment.assign(content.equipment.size(), 1'000'000);
        }
        world = testing::world_on(geo, content, std::move(countries), {A, A, B, A, B});
        world.date = GameDate::make(1936, 1, 3, 0);
    }

    const Template& line() const { return world.countries[0].military.templates[1]; }
    Division& add(CountryId owner, ProvinceId at) { return add_division(world, owner, at, line()); }
    ai::Survey survey() const { return ai::Survey::make(world); }
};

// ---------------------------------------------------------------------------
// The day's survey against the literal reading of the world, on random worlds.

TEST(AiSurvey, AnswersAsTheWorldListsDo) {
    // Also every country's frontier from one pass against each country's own.
    Rng rng{2024};
    for (int round = 0; round < 200; ++round) {
        Front f;
        WorldState& w = f.world;
        const std::uint32_t provinces = static_cast<std::uint32_t>(w.provinces.size());
        const std::uint32_t armies = rng.below(4);
        for (std::uint32_t a = 0; a < armies; ++a) {
            Army army;
            army.id = ArmyId{rng.below(3)};  // repeated ids: the first one counts
            army.owner = CountryId{static_cast<std::uint16_t>(rng.below(2))};
            army.human = rng.below(4) == 0;
            if (rng.below(3) == 0) army.order = ArmyOrder{orders::Reserve{ProvinceId{0}}};
            w.armies.push_back(army);
        }
        const std::uint32_t divisions = rng.below(12);
        for (std::uint32_t k = 0; k < divisions; ++k) {
            Division& d = f.add(CountryId{static_cast<std::uint16_t>(rng.below(2))}, ProvinceId{rng.below(provinces)});
            d.training = rng.below(3) == 0 ? 5 : 0;
            d.strength = 200 * rng.below(6);
            if (rng.below(4) == 0) d.movement = Movement{{ProvinceId{rng.below(provinces)}}, 0};
            if (rng.below(5) == 0) d.movement = Movement{};  // an empty path stands
            if (rng.below(2) == 0) d.army = ArmyId{rng.below(4)};  // id 3 names no army
        }
        if (divisions != 0 && rng.below(2) == 0) {
            w.battles.push_back(Battle{ProvinceId{0}, {DivisionId{rng.below(divisions)}}, {DivisionId{rng.below(divisions)}}});
        }
        if (rng.below(2) == 0) testing::declare_war(w, Front::A, Front::B);
        // A third country and random control, for the frontiers.
        w.countries.push_back(testing::plain_country(f.content, 2, f.q[5]));
        if (rng.below(2) == 0) testing::declare_war(w, CountryId{2}, Front::B);
        if (rng.below(3) == 0) testing::ally(w, {Front::A, CountryId{2}});
        for (std::uint32_t p = 0; p < provinces; ++p) {
            const std::uint32_t c = rng.below(4);
            w.provinces[p].controller = c == 3 ? std::nullopt : std::optional<CountryId>{CountryId{static_cast<std::uint16_t>(c)}};
        }

        const ai::Survey s = ai::Survey::make(w);
        const std::vector<std::vector<ai::FrontierEntry>> all = ai::frontiers(f.geo.provinces, w, s);
        ASSERT_EQ(all.size(), 3u);
        for (std::uint16_t c = 0; c < 3; ++c) EXPECT_EQ(all[c], ai::frontier(f.geo.provinces, w, CountryId{c})) << round;
        const std::vector<DivisionId> fighting = war::divisions_in_battle(w.battles);
        for (std::uint32_t p = 0; p < provinces; ++p) {
            std::vector<std::uint32_t> here;
            for (std::uint32_t i = 0; i < w.divisions.size(); ++i) {
                if (w.divisions[i].location == ProvinceId{p}) here.push_back(i);
            }
            const std::span<const std::uint32_t> got = s.divisions_at(ProvinceId{p});
            EXPECT_EQ(std::vector<std::uint32_t>(got.begin(), got.end()), here) << round;
        }
        for (const CountryId c : {Front::A, Front::B}) {
            std::vector<std::uint32_t> theirs;
            for (std::uint32_t i = 0; i < w.divisions.size(); ++i) {
                if (w.divisions[i].owner == c) theirs.push_back(i);
            }
            const std::span<const std::uint32_t> got = s.divisions_of(c);
            EXPECT_EQ(std::vector<std::uint32_t>(got.begin(), got.end()), theirs) << round;
            EXPECT_EQ(s.power(c), diplomacy::military_power(w, c)) << round;
            EXPECT_EQ(s.at_war(c, c == Front::A ? Front::B : Front::A), w.at_war(Front::A, Front::B)) << round;
        }
        for (std::uint32_t a = 0; a < 4; ++a) {
            if (w.army(ArmyId{a}) == nullptr) continue;  // asked only of armies there are
            std::uint32_t members = 0;
            for (const Division& d : w.divisions) members += d.army == ArmyId{a} ? 1 : 0;
            EXPECT_EQ(s.members(ArmyId{a}), members) << round;
        }
        for (std::uint32_t i = 0; i < w.divisions.size(); ++i) {
            const Division& d = w.divisions[i];
            const Army* army = d.army ? w.army(*d.army) : nullptr;
            const bool in_battle = std::find(fighting.begin(), fighting.end(), d.id) != fighting.end();
            const bool standing = !d.movement || d.movement->path.empty();
            const bool free = !d.army || (army && !army->order && !army->human);
            EXPECT_EQ(s.eligible(i), d.training == 0 && standing && !in_battle && free) << round << " " << i;
        }
    }
}

// ---------------------------------------------------------------------------
// Recruiting

TEST(AiRecruit, GoalAndTheOneDraw) {
    // Goals: 3 without a frontier, 35 at war with 30 entries, 60 (the cap) for 120.
    struct Case {
        std::size_t frontier;
        bool war;
        std::size_t goal;
    };
    const Case cases[] = {{0, false, 3}, {4, false, 3}, {30, true, 35}, {30, false, 20}, {120, false, 60}, {120, true, 60}};
    for (const Case& c : cases) {
        for (const bool below : {false, true}) {
            Front f;
            if (c.war) testing::declare_war(f.world, Front::B, Front::A);
            for (std::size_t i = 0; i + (below ? 1 : 0) < c.goal; ++i) f.add(Front::A, f.q[0]).training = 100;
            const std::vector<ai::FrontierEntry> border(c.frontier, ai::FrontierEntry{f.q[3], 1});
            Rng expected = f.world.rng;
            if (below) expected.next_u32();
            std::vector<Command> out;
            ai::recruit(f.geo, f.content, f.world, f.survey(), Front::A, border, out);
            EXPECT_EQ(f.world.rng, expected) << c.frontier << " " << below;
            EXPECT_EQ(out.size(), below ? 1u : 0u) << c.frontier << " " << below;
        }
    }
}

TEST(AiRecruit, TemplateAndPlace) {
    constexpr std::uint32_t line = 1;
    constexpr std::uint32_t armor = 2;
    struct Case {
        const char* name;
        std::uint32_t r;
        void (*setup)(Front&);
        std::optional<cmd::RecruitDivision> want;
    };
    const Case cases[] = {
        {"just below three in ten: armour", 1'288'490'188u, [](Front&) {},
         cmd::RecruitDivision{Front::A, armor, ProvinceId{0}}},
        {"at three in ten: the line", 1'288'490'189u, [](Front&) {},
         cmd::RecruitDivision{Front::A, line, ProvinceId{0}}},
        {"armour unaffordable in people: the line", 0,
         [](Front& f) { f.world.countries[0].military.manpower = 2 * f.line().stats.manpower; },
         cmd::RecruitDivision{Front::A, line, ProvinceId{0}}},
        {"armour unaffordable in equipment: the line", 0,
         [](Front& f) {
             // One and a half times the line's 600 rifles, short of the armour's 1500.
             f.world.countries[0].economy.equipment[0] = 900;
         },
         cmd::RecruitDivision{Front::A, line, ProvinceId{0}}},
        {"armour not researched: the line", 0,
         [](Front& f) {
             f.content.technologies = {content::TechDef{}};
             f.world.countries[0].research = Research::make(f.content);
             f.content.battalion_tech[1] = TechId{0};
         },
         cmd::RecruitDivision{Front::A, line, ProvinceId{0}}},
        {"nothing affordable", 0, [](Front& f) { f.world.countries[0].military.manpower = 0; }, std::nullopt},
        {"capital occupied: the seat of the first held state", 0,
         [](Front& f) { f.world.provinces[0].controller = Front::B; },
         cmd::RecruitDivision{Front::A, armor, ProvinceId{2}}},
        {"capital given away: likewise", 0, [](Front& f) { f.world.provinces[0].owner = Front::B; },
         cmd::RecruitDivision{Front::A, armor, ProvinceId{2}}},
        {"no held state", 0,
         [](Front& f) {
             for (ProvinceState& p : f.world.provinces) {
                 if (p.controller == Front::A) p.controller = Front::B;
             }
         },
         std::nullopt},
    };
    for (const Case& c : cases) {
        Front f;
        c.setup(f);
        f.world.rng = drawing(c.r);
        Rng expected = f.world.rng;
        expected.next_u32();
        std::vector<Command> out;
        ai::recruit(f.geo, f.content, f.world, f.survey(), Front::A, {}, out);
        EXPECT_EQ(f.world.rng, expected) << c.name;  // one draw, whatever comes of it
        if (c.want) {
            EXPECT_EQ(out, std::vector<Command>{*c.want}) << c.name;
        } else {
            EXPECT_TRUE(out.empty()) << c.name;
        }
    }
}

// ---------------------------------------------------------------------------
// Armies

TEST(AiArmies, Grouping) {
    // divisions_per_army 12: room for 24.
    const auto army = [](std::uint32_t id, CountryId owner, bool human = false) {
        Army a;
        a.id = ArmyId{id};
        a.owner = owner;
        a.human = human;
        return a;
    };
    struct Case {
        const char* name;
        std::vector<std::uint32_t> members;  // per army of the list: ids 3, 1, 2 (2 human)
        std::uint32_t free;
        std::optional<std::uint32_t> army;   // none: CreateArmy
        std::uint32_t sent = 0;
    };
    const Case cases[] = {
        {"10 and 10 members, 5 free: the lower id takes all", {10, 10, 0}, 5, 1, 5},
        {"fewest members", {9, 10, 0}, 5, 3, 5},
        {"15 free: neither has room", {10, 10, 0}, 15, std::nullopt},
        {"exactly full with them", {19, 20, 0}, 5, 3, 5},
        {"30 free, every army full: a new army", {24, 24, 0}, 30, std::nullopt},
        {"30 free and an empty army: the first 24", {24, 0, 0}, 30, 1, 24},
    };
    for (const Case& c : cases) {
        Front f;
        f.world.armies = {army(3, Front::A), army(1, Front::A), army(2, Front::A, true), army(4, Front::B)};
        const std::uint32_t ids[] = {3, 1, 2};
        for (std::size_t a = 0; a < 3; ++a) {
            for (std::uint32_t k = 0; k < c.members[a]; ++k) {
                Division& d = f.add(Front::A, f.q[1]);
                d.army = ArmyId{ids[a]};
                d.training = k % 2 == 0 ? 0 : 10;  // members in training count too
            }
        }
        f.add(Front::A, f.q[1]).training = 5;  // in training: not free
        f.add(Front::B, f.q[4]);               // not ours
        std::vector<DivisionId> free;
        for (std::uint32_t k = 0; k < c.free; ++k) free.push_back(f.add(Front::A, f.q[2]).id);
        std::vector<Command> out;
        ai::assign_to_armies(f.content, f.world, f.survey(), Front::A, out);
        if (c.army) {
            free.resize(c.sent);
            EXPECT_EQ(out, (std::vector<Command>{cmd::AssignToArmy{Front::A, ArmyId{*c.army}, free}})) << c.name;
        } else {
            EXPECT_EQ(out, std::vector<Command>{cmd::CreateArmy{Front::A}}) << c.name;
        }
    }

    // No free division: nothing.
    Front f;
    std::vector<Command> out;
    ai::assign_to_armies(f.content, f.world, f.survey(), Front::A, out);
    EXPECT_TRUE(out.empty());
}

TEST(AiArmies, ACrowdIsGroupedTheDayAfterItsArmyIsRaised) {
    Front f;
    Army full;
    full.id = ArmyId{0};
    full.owner = Front::A;
    f.world.armies.push_back(full);
    for (int k = 0; k < 24; ++k) f.add(Front::A, f.q[1]).army = ArmyId{0};
    std::vector<DivisionId> free;
    for (int k = 0; k < 30; ++k) free.push_back(f.add(Front::A, f.q[2]).id);

    std::vector<Command> day1;
    ai::assign_to_armies(f.content, f.world, f.survey(), Front::A, day1);
    EXPECT_EQ(day1, std::vector<Command>{cmd::CreateArmy{Front::A}});

    // The new army, as the day's commands leave it.
    Army raised;
    raised.id = ArmyId{1};
    raised.owner = Front::A;
    f.world.armies.push_back(raised);
    std::vector<Command> day2;
    ai::assign_to_armies(f.content, f.world, f.survey(), Front::A, day2);
    free.resize(24);
    EXPECT_EQ(day2, (std::vector<Command>{cmd::AssignToArmy{Front::A, ArmyId{1}, free}}));
}

// ---------------------------------------------------------------------------
// Defence

/// (division, target) of the moves, in order.
std::vector<std::pair<std::uint32_t, std::uint32_t>> moves(const std::vector<Command>& out) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> m;
    for (const cmd::MoveDivision& c : only<cmd::MoveDivision>(out)) m.emplace_back(c.division.value, c.target.value);
    return m;
}

TEST(AiDefense, Apportionment) {
    using Moves = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
    Front f;
    // Weights 4, 4, 0 over q1, q2, q3 with five divisions: quotas 3, 2, 0.
    const std::vector<ai::FrontierEntry> border{{f.q[1], 4}, {f.q[2], 4}, {f.q[3], 0}};
    for (int k = 0; k < 5; ++k) f.add(Front::A, f.q[0]);
    std::vector<Command> out;
    ai::plan_defense(f.geo, f.world, f.survey(), Front::A, border, out);
    EXPECT_EQ(moves(out), (Moves{{0, 1}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}));

    // One standing at q2 stays and counts; one walking to q1 counts there; a
    // division in training counts toward n but is never moved.
    Front g;
    g.add(Front::A, g.q[0]);
    g.add(Front::A, g.q[2]);
    Division& walking = g.add(Front::A, g.q[0]);
    walking.movement = Movement{{g.q[1]}, 0};
    g.add(Front::A, g.q[0]);
    g.add(Front::A, g.q[3]).training = 1;  // not among ours
    g.add(Front::A, g.q[0]);
    out.clear();
    ai::plan_defense(g.geo, g.world, g.survey(), Front::A, border, out);
    // Five trained: quotas 3, 2, 0. q1 has one walking there and needs 2, q2
    // has one standing there and needs 1: the larger need first.
    EXPECT_EQ(moves(out), (Moves{{0, 1}, {3, 1}, {5, 2}}));

    // No weight: no moves.
    out.clear();
    ai::plan_defense(g.geo, g.world, g.survey(), Front::A, std::vector<ai::FrontierEntry>{{g.q[3], 0}}, out);
    EXPECT_TRUE(out.empty());
}

TEST(AiDefense, PicksAndLimits) {
    using Moves = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
    {
        // More than 12 needed: exactly 12 moves.
        Front f;
        for (int k = 0; k < 20; ++k) f.add(Front::A, f.q[0]);
        std::vector<Command> out;
        ai::plan_defense(f.geo, f.world, f.survey(), Front::A, std::vector<ai::FrontierEntry>{{f.q[3], 4}}, out);
        EXPECT_EQ(out.size(), 12u);
    }
    {
        // The nearest first; at equal distance the lower id, wherever it stands
        // in the list; another landmass never.
        Front f;
        f.world.next_division = 7;
        f.add(Front::A, f.q[0]);  // id 7
        f.world.next_division = 3;
        f.add(Front::A, f.q[0]);  // id 3
        f.add(Front::A, f.q[6]);  // id 4, on the island
        f.add(Front::A, f.q[2]);  // id 5, the nearest
        std::vector<Command> out;
        ai::plan_defense(f.geo, f.world, f.survey(), Front::A,
                         std::vector<ai::FrontierEntry>{{f.q[3], 4}, {f.q[1], 0}}, out);
        // Quota of q3 is 4: three can come, the islander stays.
        EXPECT_EQ(moves(out), (Moves{{5, 3}, {3, 3}, {7, 3}}));
    }
    {
        // Divisions of armies with orders, in battle or walking are not movable.
        Front f;
        Army a;
        a.id = ArmyId{0};
        a.owner = Front::A;
        a.order = ArmyOrder{orders::Reserve{f.q[0]}};
        f.world.armies.push_back(a);
        f.add(Front::A, f.q[0]).army = ArmyId{0};
        f.add(Front::A, f.q[0]);
        f.world.battles.push_back(Battle{f.q[4], {DivisionId{1}}, {}});
        f.add(Front::A, f.q[1]).movement = Movement{{f.q[0]}, 0};
        std::vector<Command> out;
        ai::plan_defense(f.geo, f.world, f.survey(), Front::A, std::vector<ai::FrontierEntry>{{f.q[3], 4}}, out);
        EXPECT_TRUE(out.empty());
    }
}

// ---------------------------------------------------------------------------
// Attacks

TEST(AiAttacks, Odds) {
    // Four full line divisions attack with 4 x 60000; one enemy defends with
    // 140000. 2 x (240000 x (1000 - D) / 1000) against 420000: D = 125 is
    // exactly even, D = 126 short; above 1000 the attack counts as nothing.
    struct Case {
        std::uint64_t defense;
        bool attack;
    };
    const Case cases[] = {{0, true}, {125, true}, {126, false}, {1000, false}, {5000, false}};
    for (const Case& c : cases) {
        Front f;
        testing::declare_war(f.world, Front::A, Front::B);
        f.content.terrain[static_cast<std::size_t>(Terrain::Plains)].defense = c.defense;
        for (int k = 0; k < 4; ++k) f.add(Front::A, f.q[3]);
        f.add(Front::B, f.q[4]);
        f.add(Front::B, f.q[7]).training = 10;  // training or not, enemies defend
        f.world.divisions.back().strength = 0;   // ...here with nothing
        ASSERT_EQ(division_attack(f.world.divisions[0]), 60000u);
        ASSERT_EQ(division_defense(f.world.divisions[4]), 140000u);
        std::vector<Command> out;
        const std::vector<ai::FrontierEntry> border = ai::frontier(f.geo.provinces, f.world, Front::A);
        ai::plan_attacks(f.geo, f.content, f.world, f.survey(), Front::A, border, out);
        using Moves = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
        if (c.attack) {
            EXPECT_EQ(moves(out), (Moves{{0, 4}, {1, 4}, {2, 4}, {3, 4}})) << c.defense;
        } else {
            // q4 held; q7's defender has no defence left, so all four go there.
            EXPECT_EQ(moves(out), (Moves{{0, 7}, {1, 7}, {2, 7}, {3, 7}})) << c.defense;
        }
    }
}

TEST(AiAttacks, EmptyProvincesAndOrder) {
    using Moves = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
    struct Case {
        const char* name;
        std::vector<std::uint32_t> organization;  // of A's divisions at q3, ids from 0
        bool enemy_at_q7;
        Moves want;
    };
    const Case cases[] = {
        // q4 is empty; with an enemy on q7 a lone division keeps watch.
        {"lone, an enemy next door: stays", {1000}, true, {}},
        {"lone, nobody next door: walks in", {1000}, false, {{0, 4}}},
        // Two: the best organised walks into q4; the other faces q7's enemy alone and stays.
        {"two: the best organised goes", {500, 900}, true, {{1, 4}}},
        {"three, equal organisation: lower ids first, one per empty province", {900, 900, 500}, false,
         {{0, 4}, {1, 7}}},
    };
    for (const Case& c : cases) {
        Front f;
        testing::declare_war(f.world, Front::B, Front::A);
        for (const std::uint32_t o : c.organization) f.add(Front::A, f.q[3]).organization = o;
        if (c.enemy_at_q7) f.add(Front::B, f.q[7]).strength = 1000;
        std::vector<Command> out;
        const std::vector<ai::FrontierEntry> border = ai::frontier(f.geo.provinces, f.world, Front::A);
        ai::plan_attacks(f.geo, f.content, f.world, f.survey(), Front::A, border, out);
        EXPECT_EQ(moves(out), c.want) << c.name;
    }

    // At peace the frame sends no attacks; a neutral neighbour is never entered.
    Front f;
    f.add(Front::A, f.q[3]);
    std::vector<Command> out;
    ai::plan_attacks(f.geo, f.content, f.world, f.survey(), Front::A, ai::frontier(f.geo.provinces, f.world, Front::A),
                     out);
    EXPECT_TRUE(out.empty());
}

// ---------------------------------------------------------------------------
// War choice

/// The fixture's four countries on 1 April 1936, C occupying A's forest so that
/// A meets C before B. Powers in divisions of one template: A 5, B 2, C 2, N 1.
struct Choice {
    WarFixture f;
    WorldState w = f.world();

    Choice() {
        w.date = GameDate::make(1936, 4, 1, 0);
        w.provinces[f.a_forest.index()].controller = WarFixture::C;
        const Template& t = w.countries[0].military.templates[0];
        const std::pair<CountryId, ProvinceId> at[] = {{WarFixture::A, f.a_cap}, {WarFixture::B, f.b_cap},
                                                       {WarFixture::C, f.c_cap}, {WarFixture::N, f.n_cap}};
        const int count[] = {5, 2, 2, 1};
        for (int i = 0; i < 4; ++i) {
            for (int k = 0; k < count[i]; ++k) add_division(w, at[i].first, at[i].second, t);
        }
    }

    /// The command and whether one draw was made.
    std::pair<std::vector<Command>, bool> run(std::uint32_t r = 0) {
        w.rng = drawing(r);
        const Rng before = w.rng;
        std::vector<Command> out;
        ai::consider_war(f.geo(), w, ai::Survey::make(w), WarFixture::A, out);
        Rng once = before;
        once.next_u32();
        EXPECT_TRUE(w.rng == before || w.rng == once);
        return {out, w.rng == once};
    }
};

TEST(AiWarChoice, Gates) {
    struct Case {
        const char* name;
        void (*setup)(Choice&);
        bool draw;
    };
    const Case cases[] = {
        {"1 April 1936", [](Choice&) {}, true},
        {"1 March 1936", [](Choice& c) { c.w.date = GameDate::make(1936, 3, 1, 0); }, false},
        {"2 April", [](Choice& c) { c.w.date = GameDate::make(1936, 4, 2, 0); }, false},
        {"at war", [](Choice& c) { testing::declare_war(c.w, WarFixture::N, WarFixture::A); }, false},
        {"allied with a human-run country", [](Choice& c) {
             testing::ally(c.w, {WarFixture::A, WarFixture::N});
             c.w.countries[3].ai = false;
         }, false},
        {"allied with a country whose research a human runs", [](Choice& c) {
             testing::ally(c.w, {WarFixture::A, WarFixture::N});
             c.w.countries[3].human.research = true;
         }, false},
        {"a fallen ally with a human player does not count", [](Choice& c) {
             testing::ally(c.w, {WarFixture::A, WarFixture::N});
             c.w.countries[3].ai = false;
             c.w.countries[3].alive = false;
         }, true},
        {"its own economy run by a human", [](Choice& c) { c.w.countries[0].human.economy = true; }, false},
    };
    for (const Case& c : cases) {
        Choice ch;
        c.setup(ch);
        EXPECT_EQ(ch.run().second, c.draw) << c.name;
    }
}

TEST(AiWarChoice, Target) {
    struct Case {
        const char* name;
        void (*setup)(Choice&);
        std::uint32_t r;
        std::optional<CountryId> target;
    };
    const Case cases[] = {
        // B and C each have 2 of A's 5: equal strength, the lower id although C is met first.
        {"equal strength: the lower id", [](Choice&) {}, 0, WarFixture::B},
        {"just below the chance", [](Choice&) {}, 644'245'094u, WarFixture::B},
        {"at the chance: no war", [](Choice&) {}, 644'245'095u, std::nullopt},
        {"the weaker one", [](Choice& c) { c.w.divisions.erase(c.w.divisions.begin() + 7); }, 0, WarFixture::C},
        {"exactly half does not qualify", [](Choice& c) {
             // A 4: B and C with 2 each are exactly half.
             c.w.divisions.erase(c.w.divisions.begin());
         }, 0, std::nullopt},
        {"a guarantor's power blocks", [](Choice& c) {
             c.w.guarantees.push_back(Guarantee{WarFixture::N, WarFixture::B});
         }, 0, WarFixture::C},
        {"a pact holds", [](Choice& c) {
             c.w.pacts.push_back(Pact{WarFixture::B, WarFixture::A, GameDate{c.w.date.hours + 1}});
         }, 0, WarFixture::C},
        {"a pact ending now no longer protects", [](Choice& c) {
             c.w.pacts.push_back(Pact{WarFixture::B, WarFixture::A, c.w.date});
         }, 0, WarFixture::B},
        {"a truce holds", [](Choice& c) {
             c.w.truces.push_back(Truce{WarFixture::A, WarFixture::B, GameDate{c.w.date.hours + 24}});
         }, 0, WarFixture::C},
        {"allies are no targets", [](Choice& c) { testing::ally(c.w, {WarFixture::A, WarFixture::B}); }, 0,
         WarFixture::C},
        {"divisions in training add no power", [](Choice& c) {
             for (int i = 0; i < 5; ++i) c.w.divisions[i].training = 1;
         }, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        Choice ch;
        c.setup(ch);
        const auto [out, drew] = ch.run(c.r);
        EXPECT_TRUE(drew) << c.name;  // one draw a month, target or not
        if (c.target) {
            EXPECT_EQ(out, (std::vector<Command>{cmd::DeclareWar{WarFixture::A, *c.target}})) << c.name;
        } else {
            EXPECT_TRUE(out.empty()) << c.name;
        }
    }
}

// ---------------------------------------------------------------------------
// The day

TEST(AiForcesDay, GroupsAndDrawsInOrder) {
    // 1936-04-01 is day -12328: with -12328 + 1 a multiple of 7 it is the
    // weekly day of country 1, B, which recruits below its goal of 3 before it
    // considers war; the others only consider war.
    Choice ch;
    ASSERT_EQ(ch.w.date.day_number(), -12328);
    for (Country& c : ch.w.countries) {
        c.military.manpower = 1'000'000'000;
        c.economy.equipment.assign(c.economy.equipment.size(), 1'000'000);
    }
    ch.w.divisions.clear();
    const Template& t = ch.w.countries[0].military.templates[0];
    for (int k = 0; k < 2; ++k) add_division(ch.w, WarFixture::B, ch.f.b_port, t);
    const Rng start = ch.w.rng;
    const std::vector<Command> out = ai::daily(ch.f.geo(), *ch.f.content, ch.w);

    // Draws: A, C and N consider war (one each), B recruits and considers war.
    Rng expected = start;
    for (int k = 0; k < 5; ++k) expected.next_u32();
    EXPECT_EQ(ch.w.rng, expected);

    // B's military groups come in order: recruit, army, defence.
    std::vector<std::size_t> kinds;
    for (const Command& c : out) {
        const bool military = std::holds_alternative<cmd::RecruitDivision>(c) || std::holds_alternative<cmd::CreateArmy>(c) ||
                              std::holds_alternative<cmd::AssignToArmy>(c) || std::holds_alternative<cmd::MoveDivision>(c) ||
                              std::holds_alternative<cmd::DeclareWar>(c);
        if (military) kinds.push_back(c.index());
    }
    ASSERT_FALSE(kinds.empty());
    EXPECT_EQ(kinds[0], Command{cmd::RecruitDivision{}}.index());
    EXPECT_EQ(kinds[1], Command{cmd::CreateArmy{}}.index());
    for (std::size_t k = 2; k < kinds.size(); ++k) {
        const bool late = kinds[k] == Command{cmd::MoveDivision{}}.index() || kinds[k] == Command{cmd::DeclareWar{}}.index();
        EXPECT_TRUE(late) << k;
    }

    // A human general: nothing military and no draw.
    for (Country& c : ch.w.countries) c.human.military = true;
    const Rng before = ch.w.rng;
    for (const Command& c : ai::daily(ch.f.geo(), *ch.f.content, ch.w)) {
        EXPECT_FALSE(std::holds_alternative<cmd::RecruitDivision>(c) || std::holds_alternative<cmd::CreateArmy>(c) ||
                     std::holds_alternative<cmd::MoveDivision>(c) || std::holds_alternative<cmd::DeclareWar>(c));
    }
    EXPECT_EQ(ch.w.rng, before);
}

}  // namespace
}  // namespace corvane
