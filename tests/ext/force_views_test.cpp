// The army, division, battle and fleet views of the game class, called by name
// through the engine as a script calls them, on the small theatre of war (and
// one tiny map for a port between two seas) with hand-placed forces. Whole
// results are compared through their text form, so key order counts too.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ext/game_fixture.hpp"
#include "sim/game/simulation.hpp"
#include "sim/war/military.hpp"
#include "sim/war_fixture.hpp"

namespace corvane::ext {
namespace {

using engine::Array;
using engine::Dictionary;
using engine::PackedInt32Array;
using engine::PackedInt64Array;
using engine::PackedVector2Array;
using engine::Variant;
using engine::Vector2;
using testing::WarFixture;

// Short names for the four countries of the shared theatre; the views take a country as its plain
// index, so A is passed as 0, B as 1, C as 2 and N as 3 in the calls below.
constexpr CountryId A = WarFixture::A;
constexpr CountryId B = WarFixture::B;
constexpr CountryId C = WarFixture::C;
constexpr CountryId N = WarFixture::N;

// Results are compared through this text form rather than through Variant equality wherever the
// order of dictionary keys and array entries must match as well.
std::string text(const Variant& v) { return engine::to_text(v); }

std::int64_t id_of(ProvinceId p) { return p.value; }

// Each test builds its own game object over a copy of one shared theatre, so edits made in one
// test never reach another.
class ForceViews : public fixture::EngineTest {
protected:
    // Built on first use and then kept for every test; it is const, so tests change only the
    // copied world handed to their edit.
    static const WarFixture& theatre() {
        static const WarFixture fixture;
        return fixture;
    }
    static const content::Content& content() { return *theatre().content; }
    static const Geography& geo() { return theatre().geo(); }
    // Converts the province's stored centre into the engine's vector type, so it can be compared
    // with positions the views return.
    static Vector2 centre(ProvinceId p) { return Vector2{geo().province(p).centre.x, geo().province(p).centre.y}; }
    static std::string name(ProvinceId p) { return geo().province(p).name; }

    /// A game object running the theatre's world, changed by `edit` first.
    template <class Edit>
    static Variant theatre_game(Edit edit) {
        // A copy of the theatre's starting world, which the edit may change freely before the
        // simulation takes ownership of it.
        WorldState world = theatre().world();
        edit(world);
        Variant g = make_game();
        // The simulation starts with no queued commands, so it holds exactly the edited world that
        // the views then read.
        game(g).sim = std::make_unique<Simulation>(geo(), std::move(world), std::vector<Command>{}, theatre().content);
        return g;
    }

    /// Raises a trained division of the country's first template and returns it.
    static Division& raise(WorldState& w, CountryId owner, ProvinceId at, std::uint32_t training = 0) {
        // Template 0 is the country's first template; a non-zero training value keeps the new
        // division in training, and the views below leave such divisions out of markers but count
        // them in armies.
        w.spawn_division(owner, 0, at, training);
        return w.divisions.back();
    }

    /// The division's template replaced by one of these battalion counts.
    static void battalions(Division& d, std::vector<std::uint8_t> counts) {
        // Every division changed this way reports the template name "Mix", which the battle setup
        // test expects.
        d.template_ = Template::make(content(), "Mix", content::TemplateRole::Custom, std::move(counts));
    }
};

// ---------------------------------------------------------------- armies and divisions

TEST_F(ForceViews, ArmiesByNumberWithMeansCentreAndOrder) {
    // A's armies are numbered 1, 2 and 1, so the expected list, sorted by number and then by id,
    // runs 3, 9, 5; B's army 4 never appears in A's view.
    const Variant g = theatre_game([](WorldState& w) {
        w.armies = {Army{ArmyId{5}, A, 2, std::nullopt, orders::Advance{ProvinceId{17}}},
                    Army{ArmyId{3}, A, 1, CommanderId{7}, std::nullopt},
                    Army{ArmyId{4}, B, 1, std::nullopt, std::nullopt},
                    Army{ArmyId{9}, A, 1, std::nullopt, orders::Hold{{theatre().a_forest, theatre().a_hills}}}};
        // The two divisions of army 3 give the army's means: organization (500 + 700) / 2 = 600,
        // strength (1000 + 501) / 2 = 750 after integer division, and supply (800 + 1000) / 2 =
        // 900.
        Division& x = raise(w, A, theatre().a_cap);
        x.army = ArmyId{3};
        x.organization = 500;
        x.supply = 800;
        raise(w, A, theatre().a_port);                      // in no army
        Division& y = raise(w, A, theatre().a_forest, 30);  // training divisions count too
        y.army = ArmyId{3};
        y.organization = 700;
        y.strength = 501;
    });
    const WorldState& w = game(g).sim->state;
    // Builds one expected army entry with its keys in the exact order the view writes them.
    const auto army = [](std::int64_t id, std::int64_t number, std::int64_t commander, PackedInt64Array ids,
                         std::int64_t org, std::int64_t strength, std::int64_t supply, Vector2 center,
                         std::string order, PackedInt64Array provinces, std::int64_t target) {
        return Dictionary{{"id", id},
                          {"number", number},
                          {"commander", commander},
                          {"ids", ids},
                          {"organization", org},
                          {"strength", strength},
                          {"supply", supply},
                          {"center", center},
                          {"order", order},
                          {"order_provinces", provinces},
                          {"order_target", target}};
    };
    // Armies without divisions report zeros and a zero vector for their centre; a missing
    // commander becomes -1, as does the target of any order other than advance.
    const Array expected{
        army(3, 1, 7, {w.divisions[0].id.value, w.divisions[2].id.value}, 600, 750, 900, Vector2{15.0f, 10.0f}, "", {},
             -1),
        army(9, 1, -1, {}, 0, 0, 0, Vector2{}, "hold", {id_of(theatre().a_forest), id_of(theatre().a_hills)}, -1),
        army(5, 2, -1, {}, 0, 0, 0, Vector2{}, "advance", {}, 17),
    };
    // A hold order lists its provinces and keeps target -1, while an advance order has no
    // provinces and gives its target province as a number.
    EXPECT_EQ(text(call(g, "armies_info", {0})), text(expected));
    // Country 3 has no armies, so the answer is an empty array rather than an error.
    EXPECT_EQ(call(g, "armies_info", {3}), Variant(Array{}));
    // Only the division raised at a_port has no army; the training division belongs to army 3 and
    // so is not listed.
    EXPECT_EQ(call(g, "unassigned_divisions", {0}), Variant(PackedInt64Array{w.divisions[1].id.value}));
    // A negative country gives an empty array here, unlike army_info and suggest_front, which fail
    // on an index out of range.
    EXPECT_EQ(call(g, "unassigned_divisions", {-1}), Variant(PackedInt64Array{}));
}

TEST_F(ForceViews, TheRecruitmentPanel) {
    const Variant g = theatre_game([](WorldState& w) {
        // A gets exactly 1000 men, the line between the two templates' needs of 1000 and 1001.
        Country& a = w.countries[A.index()];
        a.military.manpower = 1000;
        Template slow = Template::make(content(), "Slow", content::TemplateRole::Custom, {1, 0, 0, 0});
        slow.stats.speed = 800;
        slow.stats.manpower = 1000;
        // Only equipment 1 is needed, 10 units by Slow and none by Fast, while the stock of
        // equipment 1 is set to 9 below.
        slow.stats.equipment.assign(2, 0);
        slow.stats.equipment[1] = 10;
        Template fast = slow;
        fast.name = "Fast";
        // Fast's speed of 1999 shows truncation: 1999 * 5 / 1000 = 9 km/h, where Slow's 800 gives
        // 4.
        fast.stats.speed = 1999;
        fast.stats.manpower = 1001;
        fast.stats.equipment[1] = 0;
        a.military.templates = {slow, fast};
        a.economy.equipment.assign(a.economy.equipment.size(), 1000000);
        a.economy.equipment[1] = 9;
        // Training values of 1, 24 and 25 hours give 1, 1 and 2 days, a count rounded up to whole
        // days; the one division with 0 is the single ready one, and B's division is left out of
        // A's panel.
        raise(w, A, theatre().a_cap, 1).number = 11;
        raise(w, A, theatre().a_cap);
        raise(w, B, theatre().b_cap, 5);
        raise(w, A, theatre().a_cap, 24).number = 12;
        raise(w, A, theatre().a_cap, 25).number = 13;
    });
    // army_info returns a dictionary; dereferencing the pointer assumes that type and would crash
    // the test otherwise.
    const Dictionary info = *call(g, "army_info", {0}).get_if<Dictionary>();
    EXPECT_EQ(info.get("manpower", {}), Variant(1000));
    EXPECT_EQ(info.get("ready", {}), Variant(1));
    const Array templates = *info.get("templates", {}).get_if<Array>();
    ASSERT_EQ(templates.size(), 2u);
    const auto entry = [](const Dictionary& t) {
        // Picks only the four keys under test from each template entry, in a fixed order.
        return Array{t.get("name", {}), t.get("speed_kmh", {}), t.get("manpower_ok", {}), t.get("affordable", {})};
    };
    // Slow lacks one unit of equipment 1; Fast lacks one man, whatever the stock.
    EXPECT_EQ(text(entry(*templates[0].get_if<Dictionary>())), text(Array{"Slow", 4, true, false}));
    EXPECT_EQ(text(entry(*templates[1].get_if<Dictionary>())), text(Array{"Fast", 9, false, false}));
    // The key order of a template entry is checked directly: "name" must come first.
    EXPECT_EQ(text(templates[0].get_if<Dictionary>()->key_at(0)), "name");
    const std::string infantry_name = game(g).sim->state.divisions[0].template_.name;
    EXPECT_EQ(text(info.get("training", {})),
              text(Array{Dictionary{{"number", 11}, {"template", infantry_name}, {"days", 1}},
                         Dictionary{{"number", 12}, {"template", infantry_name}, {"days", 1}},
                         Dictionary{{"number", 13}, {"template", infantry_name}, {"days", 2}}}));

    // One battalion type at count 9 gives 9 times that type's manpower, and its speed scaled by 5
    // / 1000 as with templates; the equipment must match the call with a trailing 0 and -4, so
    // extra zero and negative counts change nothing.
    EXPECT_EQ(
        text(call(g, "template_preview", {PackedInt32Array{9}})),
        text(Dictionary{
            {"manpower", 9 * content().battalions[0].manpower},
            {"equipment",
             call(g, "template_preview", {PackedInt32Array{9, 0, -4}}).get_if<Dictionary>()->get("equipment", {})},
            {"speed_kmh", content().battalions[0].speed * 5 / 1000}}));
    // An empty battalion list yields zero manpower, zero speed and an equipment array of zeros as
    // long as the content's equipment list.
    std::vector<std::int64_t> none(content().equipment.size(), 0);
    EXPECT_EQ(
        text(call(g, "template_preview", {PackedInt32Array{}})),
        text(Dictionary{{"manpower", 0}, {"equipment", PackedInt64Array(none.begin(), none.end())}, {"speed_kmh", 0}}));

    // Country 4 is past the theatre's countries, so the call fails in its body and records exactly
    // one error with the driver.
    const auto failed = driver().call(g, "army_info", {4});
    EXPECT_EQ(failed.error.kind, engine::CallErrorKind::BodyFailed);
    EXPECT_EQ(driver().take_errors().size(), 1u);
}

TEST_F(ForceViews, OneDivisionByNames) {
    const WarFixture& t = theatre();
    const Variant g = theatre_game([&](WorldState& w) {
        // Army 8 carries number 4, and division_info reports that number, not the army id.
        w.armies = {Army{ArmyId{8}, A, 4, std::nullopt, std::nullopt}};
        Division& walker = raise(w, A, t.a_cap);
        // The path's last province, b_hills, is what the view reports as the target, while the
        // location stays a_cap until the division has stepped on.
        walker.movement = Movement{{t.a_forest, t.b_cap, t.b_hills}, 10};
        walker.army = ArmyId{8};
        walker.strength = 640;
        // Army 99 does not exist, so this division reports army -1, like a division with no army
        // at all.
        raise(w, A, t.a_port).army = ArmyId{99};  // an army that is gone
        // The division at a_port defends a battle there, which is what makes its fighting flag
        // true.
        w.battles = {Battle{t.a_port, {}, {w.divisions.back().id}}};
    });
    const WorldState& w = game(g).sim->state;
    const Division& walker = w.divisions[0];
    // The expected ETA is computed by the same military helper the view uses; the assertion below
    // makes sure the walker really has a positive time left.
    const std::int64_t eta = static_cast<std::int64_t>(*military::eta_hours(geo(), content(), w, walker));
    ASSERT_GT(eta, 0);
    // Organization and supply stay at their defaults of 1000, since neither division changes them.
    const auto info = [&](const Division& d, std::int64_t army, ProvinceId at, bool fighting, std::string target,
                          std::int64_t hours) {
        return Dictionary{
            {"number", d.number},
            {"template", d.template_.name},
            {"battalions", PackedInt32Array(d.template_.battalions.begin(), d.template_.battalions.end())},
            {"strength", d.strength},
            {"organization", 1000},
            {"supply", 1000},
            {"army", army},
            {"location", name(at)},
            {"fighting", fighting},
            {"target", target},
            {"eta_hours", hours}};
    };
    EXPECT_EQ(text(call(g, "division_info", {walker.id.value})),
              text(info(walker, 4, t.a_cap, false, name(t.b_hills), eta)));
    // A division with no movement has an empty target and an eta_hours of -1.
    EXPECT_EQ(text(call(g, "division_info", {w.divisions[1].id.value})),
              text(info(w.divisions[1], -1, t.a_port, true, "", -1)));
    // An unknown division id answers with an empty dictionary and no error, and division_exists
    // answers false for it and for -1.
    EXPECT_EQ(call(g, "division_info", {77}), Variant(Dictionary{}));
    EXPECT_EQ(call(g, "division_exists", {walker.id.value}), Variant(true));
    EXPECT_EQ(call(g, "division_exists", {77}), Variant(false));
    EXPECT_EQ(call(g, "division_exists", {-1}), Variant(false));
}

TEST_F(ForceViews, CommandersWithTheArmyTheyLead) {
    const Variant g = theatre_game([](WorldState& w) {
        // Commander 2 is B's and leads nothing; commander 4 is A's and records army 12, which is
        // reported although no such army exists in this world.
        w.commanders = {Commander{CommanderId{2}, B, "Ada Brun", 40, {1, 2, 3, 4}, 9, std::nullopt},
                        Commander{CommanderId{4}, A, "Olt Marr", 70, {5, 1, 1, 1}, 0, ArmyId{12}}};
    });
    // Only commanders of the asked country are listed, and a missing army becomes -1.
    EXPECT_EQ(text(call(g, "commanders_info", {1})), text(Array{Dictionary{{"id", 2},
                                                                           {"name", "Ada Brun"},
                                                                           {"aggression", 40},
                                                                           {"skills", PackedInt32Array{1, 2, 3, 4}},
                                                                           {"experience", 9},
                                                                           {"army", -1}}}));
    EXPECT_EQ(text(call(g, "commanders_info", {0})), text(Array{Dictionary{{"id", 4},
                                                                           {"name", "Olt Marr"},
                                                                           {"aggression", 70},
                                                                           {"skills", PackedInt32Array{5, 1, 1, 1}},
                                                                           {"experience", 0},
                                                                           {"army", 12}}}));
    // Country 3 has no commanders: empty array, no error.
    EXPECT_EQ(call(g, "commanders_info", {3}), Variant(Array{}));
}

// ---------------------------------------------------------------- unit markers

TEST_F(ForceViews, StacksPerProvinceAndPerState) {
    const WarFixture& t = theatre();
    const Variant g = theatre_game([&](WorldState& w) {
        // Two standing divisions at a_cap share one marker, while the third, moving toward
        // a_forest, gets a marker of its own in the same province.
        raise(w, A, t.a_cap);
        raise(w, A, t.a_cap);
        raise(w, A, t.a_cap).movement = Movement{{t.a_forest}, 0};
        // The training division is left out of both the per-province and the per-state markers.
        raise(w, A, t.a_cap, 12);  // training: no marker
        raise(w, B, t.b_cap);
        raise(w, A, t.a_forest);
    });
    const WorldState& w = game(g).sim->state;
    // Turns indices into the division list into the ids the markers carry, in the given order.
    const auto ids = [&](std::initializer_list<std::size_t> at) {
        PackedInt64Array out;
        for (const std::size_t i : at) out.push_back(w.divisions[i].id.value);
        return out;
    };
    // Expected marker entry: condition values stay at 1000 and kind 0 because the divisions keep
    // their default infantry templates.
    const auto stack = [](std::int64_t owner, std::int64_t province, PackedInt64Array ids, Vector2 pos, bool moving,
                          PackedVector2Array path) {
        return Dictionary{
            {"owner", owner}, {"province", province}, {"ids", ids},       {"pos", pos},     {"moving", moving},
            {"path", path},   {"organization", 1000}, {"strength", 1000}, {"supply", 1000}, {"kind", 0}};
    };
    // The moving division comes first in its province: its next step sorts
    // below the standing key's.
    EXPECT_EQ(
        text(call(g, "unit_stacks", {false})),
        text(Array{stack(0, id_of(t.a_cap), ids({2}), centre(t.a_cap), true, {centre(t.a_cap), centre(t.a_forest)}),
                   stack(0, id_of(t.a_cap), ids({0, 1}), centre(t.a_cap), false, {}),
                   stack(0, id_of(t.a_forest), ids({5}), centre(t.a_forest), false, {}),
                   stack(1, id_of(t.b_cap), ids({4}), centre(t.b_cap), false, {})}));
    // Per state: the seat's centre, and the complement of the first division's province.
    ASSERT_EQ(id_of(t.a_cap), 0);
    // A's and B's capitals lie in these states; their seed provinces give the per-state marker
    // positions.
    const StateId a_home = *geo().province(t.a_cap).state;
    const StateId b_home = *geo().province(t.b_cap).state;
    // With per-state markers, A's standing and moving divisions all merge into one marker whose
    // province field is -1 - 0 = -1, because the first division stands in province 0; B's gets -1
    // - id(b_cap).
    EXPECT_EQ(text(call(g, "unit_stacks", {true})),
              text(Array{stack(0, -1, ids({0, 1, 2, 5}), centre(geo().state(a_home).seed), false, {}),
                         stack(1, -1 - id_of(t.b_cap), ids({4}), centre(geo().state(b_home).seed), false, {})}));
}

TEST_F(ForceViews, MarkerKindsByBattalionMix) {
    // Base battalion types: infantry, artillery, motorized, armor.
    const std::vector<std::pair<std::vector<std::uint8_t>, std::int64_t>> mixes = {
        {{3, 1, 0, 0}, 0},                     // artillery 1 is not more than the other 3
        {{2, 3, 0, 0}, 3}, {{7, 0, 0, 3}, 2},  // 30 >= 30
        {{0, 0, 8, 2}, 1},                     // 20 < 30, 16 >= 10
        {{0, 0, 0, 0}, 0},
    };
    const WarFixture& t = theatre();
    // Each mix is put in its own province, so each one forms a marker of its own, with a kind that
    // depends on that mix alone.
    const ProvinceId places[] = {t.a_cap, t.a_forest, t.a_port, t.a_hills, t.b_cap};
    const Variant g = theatre_game([&](WorldState& w) {
        // The index i picks both the mix and the place, so mixes and places must stay the same
        // length.
        for (std::size_t i = 0; i < mixes.size(); ++i) battalions(raise(w, A, places[i]), mixes[i].first);
        // A stack sums its divisions: 2 armor beside 7 infantry makes 3 of 10 tenths with the 1 armor here.
        battalions(raise(w, B, t.b_hills), {7, 0, 0, 2});
        battalions(raise(w, B, t.b_hills), {0, 0, 0, 1});
    });
    std::vector<std::pair<std::int64_t, std::int64_t>> kinds;
    // Each marker gives its province and kind; the pairs are collected in the view's own order.
    const Variant stacks = call(g, "unit_stacks", {false});
    for (const Variant& s : *stacks.get_if<Array>()) {
        const Dictionary& d = *s.get_if<Dictionary>();
        kinds.emplace_back(*d.get("province", {}).get_if<std::int64_t>(), *d.get("kind", {}).get_if<std::int64_t>());
    }
    std::vector<std::pair<std::int64_t, std::int64_t>> expected;
    // Expected pairs are sorted by province; since each province has one marker, equality also
    // shows the view lists these markers in ascending province order.
    for (std::size_t i = 0; i < mixes.size(); ++i) expected.emplace_back(id_of(places[i]), mixes[i].second);
    // The two B divisions at b_hills merge into one marker of kind 2, the worked case in the
    // comment above.
    expected.emplace_back(id_of(t.b_hills), 2);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(kinds, expected);
}

// ---------------------------------------------------------------- front proposals

TEST_F(ForceViews, FrontsNearestTheArmyFirst) {
    const WarFixture& t = theatre();
    // A and B hold every other province of both rows, so each of A's six borders B.
    const Variant g = theatre_game([&](WorldState& w) {
        // The capital moves to c_port so that an army without divisions starts its search from
        // there.
        const ProvinceId a_held[] = {t.a_cap, t.b_cap, t.c_mount, t.a_hills, t.n_cap, t.c_port};
        const ProvinceId b_held[] = {t.a_forest, t.b_hills, t.c_cap, t.a_port, t.b_port, t.c_desert};
        for (const ProvinceId p : a_held) w.provinces[p.index()].controller = A;
        for (const ProvinceId p : b_held) w.provinces[p.index()].controller = B;
        w.countries[A.index()].capital = t.c_port;
        w.armies = {Army{ArmyId{1}, A, 1, std::nullopt, std::nullopt},
                    Army{ArmyId{2}, A, 2, std::nullopt, std::nullopt},
                    Army{ArmyId{3}, A, 3, std::nullopt, std::nullopt}};
        // Army 1 has one division at a_cap; army 2 has four divisions still in training there;
        // army 3 has none.
        raise(w, A, t.a_cap).army = ArmyId{1};
        for (int i = 0; i < 4; ++i) raise(w, A, t.a_cap, 10).army = ArmyId{2};
    });
    // Turns provinces into the id array that suggest_front returns, in the given order.
    const auto ids = [](std::initializer_list<ProvinceId> list) {
        PackedInt64Array out;
        for (const ProvinceId p : list) out.push_back(p.value);
        return out;
    };
    // One division: three provinces by distance from a_cap.
    EXPECT_EQ(call(g, "suggest_front", {0, 1}), Variant(ids({t.a_cap, t.a_hills, t.b_cap})));
    // Four divisions (in training too): up to eight; all six here.
    EXPECT_EQ(call(g, "suggest_front", {0, 2}),
              Variant(ids({t.a_cap, t.a_hills, t.b_cap, t.n_cap, t.c_mount, t.c_port})));
    // No divisions: from the capital.
    EXPECT_EQ(call(g, "suggest_front", {0, 3}), Variant(ids({t.c_port, t.c_mount, t.n_cap})));
    // N controls nothing; C is at war with A but holds nothing next to A.
    EXPECT_EQ(call(g, "suggest_front", {3, 1}), Variant(PackedInt64Array{}));
    // C now declares war on A, which changes which neighbours count as the front.
    testing::declare_war(game(g).sim->state, C, A);
    // With C at war with A and holding nothing beside A, the proposal for army 1 comes back empty,
    // though A's provinces still border B.
    EXPECT_EQ(call(g, "suggest_front", {0, 1}), Variant(PackedInt64Array{}));

    // Country 4 is out of range, so the call fails in its body and records one error.
    const auto failed = driver().call(g, "suggest_front", {4, 1});
    EXPECT_EQ(failed.error.kind, engine::CallErrorKind::BodyFailed);
    EXPECT_EQ(driver().take_errors().size(), 1u);
}

// ---------------------------------------------------------------- battles

TEST_F(ForceViews, BattleMarkersAndProvinces) {
    const WarFixture& t = theatre();
    const Variant g = theatre_game([&](WorldState& w) {
        raise(w, A, t.a_forest);
        // The first battle has an attacker at a_forest; the second has none; the third names
        // division 77, which does not exist.
        w.battles = {Battle{t.b_cap, {w.divisions[0].id}, {}}, Battle{t.b_hills, {}, {}},
                     Battle{t.c_cap, {DivisionId{77}}, {}}};
    });
    // With a known attacker, the marker sits midway between the battle's centre and the attacker's
    // province centre; the other two battles fall back to their own centre.
    const Vector2 p = centre(t.b_cap);
    const Vector2 a = centre(t.a_forest);
    EXPECT_EQ(call(g, "battle_markers"), Variant(PackedVector2Array{Vector2{(p.x + a.x) * 0.5f, (p.y + a.y) * 0.5f},
                                                                    centre(t.b_hills), centre(t.c_cap)}));
    // Battle provinces come in the order of the battle list, whether or not a battle has known
    // divisions.
    EXPECT_EQ(call(g, "battle_provinces"), Variant(PackedInt64Array{id_of(t.b_cap), id_of(t.b_hills), id_of(t.c_cap)}));
}

TEST_F(ForceViews, BattlesSeenFromEachSide) {
    const WarFixture& t = theatre();
    std::uint64_t cost = 0;
    // Attackers: A's three at half, all and twice their step, a missing id, C's
    // just setting out. Defenders: B's (which leads), C's, N's.
    const Variant g = theatre_game([&](WorldState& w) {
        // The cost of the a_forest to b_cap step, used to set each attacker's progress as a share
        // of it.
        cost = military::step_cost(geo(), content(), w, t.a_forest, t.b_cap);
        for (const std::uint64_t progress : {cost / 2, cost, 2 * cost}) {
            // Progress of half, all and twice the step gives 500, 1000 and 1000 per mille, so
            // progress past the cost is capped at 1000.
            raise(w, A, t.a_forest).movement = Movement{{t.b_cap}, progress};
        }
        raise(w, C, t.b_hills).movement = Movement{{t.b_cap}, 0};
        raise(w, B, t.b_cap);
        raise(w, C, t.b_cap);
        raise(w, N, t.b_cap);
        const auto id = [&](std::size_t i) { return w.divisions[i].id; };
        // Attackers are A's three, the missing id 99 and C's mover; defenders are B's, C's and N's
        // divisions, with B's first, the one that leads.
        w.battles = {Battle{t.b_cap, {id(0), id(1), DivisionId{99}, id(2), id(3)}, {id(4), id(5), id(6)}},
                     Battle{t.c_cap, {}, {id(5)}}};  // no attackers: no sides, never listed
        // B's Elastic entry is 30 hours old and A's Assault entry is dated now; the battle's
        // reported age of 30 hours comes from B's entry.
        w.tactics = {BattleTactic{B, t.b_cap, Tactic::Elastic, GameDate{w.date.hours - 30}},
                     BattleTactic{A, t.b_cap, Tactic::Assault, w.date}};
    });
    // An even cost makes cost / 2 exactly half the step, so the first attacker's share is exactly
    // 500.
    ASSERT_EQ(cost % 2, 0u);
    const WorldState& w = game(g).sim->state;
    // Builds one side from indices into the division list; the missing id 99 is not among them, so
    // unknown ids drop out of the lists.
    const auto side = [&](std::initializer_list<std::size_t> at) {
        Array out;
        for (const std::size_t i : at) {
            const Division& d = w.divisions[i];
            out.push_back(Dictionary{{"number", d.number},
                                     {"template", d.template_.name},
                                     {"owner", d.owner.value},
                                     {"strength", 1000},
                                     {"organization", 1000}});
        }
        return out;
    };
    const Array attackers = side({0, 1, 2, 3});
    const Array defenders = side({4, 5, 6});
    // The moving attackers give 500, 1000, 1000 and 0: the attack is 625 per mille on.
    const auto view = [&](bool attacking, bool leads, std::int64_t our_tactic, std::int64_t their_tactic) {
        return Array{Dictionary{{"province", id_of(t.b_cap)},
                                {"name", name(t.b_cap)},
                                {"attacking", attacking},
                                {"leads", leads},
                                {"ours", attacking ? attackers : defenders},
                                {"theirs", attacking ? defenders : attackers},
                                {"our_tactic", our_tactic},
                                {"their_tactic", their_tactic},
                                {"hours", 30},  // from B's entry, whoever asks
                                {"advance", 625}}};
    };
    const int assault = 1;
    const int elastic = 5;
    // A attacks and leads: its own Assault against B's Elastic; B's view swaps these values.
    EXPECT_EQ(text(call(g, "battles_of", {0})), text(view(true, true, assault, elastic)));
    EXPECT_EQ(text(call(g, "battles_of", {1})), text(view(false, true, elastic, assault)));
    // C fights on both sides: listed once, as attacker under A's lead.
    EXPECT_EQ(text(call(g, "battles_of", {2})), text(view(true, false, assault, elastic)));
    // N defends under B's lead and with B's tactic.
    EXPECT_EQ(text(call(g, "battles_of", {3})), text(view(false, false, elastic, assault)));
    // Country 9 does not exist, yet the answer is an empty array rather than an error, unlike
    // army_info.
    EXPECT_EQ(call(g, "battles_of", {9}), Variant(Array{}));

    // Without C's attacker A's three give 833; without tactic entries the age
    // is 0 and both sides fight Standard.
    WorldState& world = game(g).sim->state;
    // Removing C's division, the last attacker, leaves A's three: (500 + 1000 + 1000) / 3 = 833
    // after integer division.
    world.battles[0].attackers.pop_back();
    world.tactics.clear();
    // The first battle is still the only one listed, so the first entry of the array is read.
    const Dictionary now = *call(g, "battles_of", {0}).get_if<Array>()->begin()->get_if<Dictionary>();
    EXPECT_EQ(now.get("advance", {}), Variant(833));
    EXPECT_EQ(now.get("hours", {}), Variant(0));
    EXPECT_EQ(now.get("our_tactic", {}), Variant(0));
    EXPECT_EQ(now.get("their_tactic", {}), Variant(0));
}

TEST_F(ForceViews, BattleSetupDownToBattalions) {
    const WarFixture& t = theatre();
    const Variant g = theatre_game([&](WorldState& w) {
        // The attacker has nine battalions of type 0; the defender has two of type 0 and one of
        // type 3.
        battalions(raise(w, A, t.a_forest), {9, 0, 0, 0});
        battalions(raise(w, B, t.b_cap), {2, 0, 0, 1});
        // The second battle sits at the largest 32-bit province id, so an empty answer for -1
        // shows the argument is not wrapped onto that battle.
        w.battles = {Battle{t.b_cap, {w.divisions[0].id, DivisionId{99}}, {w.divisions[1].id}},
                     Battle{ProvinceId{4294967295u}, {}, {}}};
    });
    const WorldState& w = game(g).sim->state;
    // A battalion entry copies the content's definition of that type and adds its count.
    const auto bat = [&](std::size_t type, std::int64_t count) {
        const content::BattalionDef& b = content().battalions[type];
        return Dictionary{{"symbol", b.symbol}, {"kind", b.id},         {"attack", b.attack}, {"defense", b.defense},
                          {"speed", b.speed},   {"armored", b.armored}, {"count", count}};
    };
    const auto division = [&](std::size_t i, Array battalions) {
        const Division& d = w.divisions[i];
        return Dictionary{{"id", d.id.value}, {"owner", d.owner.value}, {"number", d.number},      {"template", "Mix"},
                          {"strength", 1000}, {"organization", 1000},   {"battalions", battalions}};
    };
    // Only battalion types with a non-zero count appear, in type order, and the missing attacker
    // id 99 is left out.
    EXPECT_EQ(text(call(g, "battle_setup", {id_of(t.b_cap)})),
              text(Dictionary{{"terrain", static_cast<std::int64_t>(Terrain::Plains)},
                              {"attackers", Array{division(0, Array{bat(0, 9)})}},
                              {"defenders", Array{division(1, Array{bat(0, 2), bat(3, 1)})}}}));
    EXPECT_EQ(call(g, "battle_setup", {-1}), Variant(Dictionary{}));
    // Adding 2^32 to b_cap's id must not truncate back to b_cap; the view answers empty.
    EXPECT_EQ(call(g, "battle_setup", {id_of(t.b_cap) + (std::int64_t{1} << 32)}), Variant(Dictionary{}));
    // a_cap has no battle, so its setup is empty too.
    EXPECT_EQ(call(g, "battle_setup", {id_of(t.a_cap)}), Variant(Dictionary{}));
}

// ---------------------------------------------------------------- fleets

TEST_F(ForceViews, FleetMarkersInPortAtSeaAndUnderWay) {
    const WarFixture& t = theatre();
    const Variant g = theatre_game([&](WorldState& w) {
        // A fleet at sea sits on its sea's centre; the fleet in port at a_port is drawn 45 percent
        // of the way toward the sea west.
        testing::add_fleet(w, A, t.west, WarFixture::ships(2));
        testing::add_fleet(w, A, t.a_port, WarFixture::ships(1));
        Fleet& leaving = testing::add_fleet(w, B, t.b_port, WarFixture::ships(0, 3));
        // B's fleet is halfway through its first step toward middle, counted in the same distance
        // units the geography gives.
        leaving.movement = Movement{{t.middle, t.east}, geo().distance(t.b_port, t.middle) / 2};
    });
    const WorldState& w = game(g).sim->state;
    const Vector2 port = centre(t.a_port);
    const Vector2 west = centre(t.west);
    const Vector2 port_marker{port.x + (west.x - port.x) * 0.45f, port.y + (west.y - port.y) * 0.45f};
    const Vector2 b = centre(t.b_port);
    const Vector2 m = centre(t.middle);
    const std::uint64_t d = geo().distance(t.b_port, t.middle);
    // Integer halving of the distance before the float division matches the progress set above,
    // even when the distance is odd.
    const float half = static_cast<float>(d / 2) / static_cast<float>(d);
    const Vector2 under_way{b.x + half * (m.x - b.x), b.y + half * (m.y - b.y)};
    // Expected fleet entry with its keys in the view's order; organization keeps its default of
    // 1000.
    const auto fleet = [&](std::size_t i, Vector2 pos, std::int64_t ships, bool moving, PackedVector2Array path,
                           bool in_port) {
        const Fleet& f = w.fleets[i];
        return Dictionary{{"id", f.id.value}, {"owner", f.owner.value}, {"number", f.number},
                          {"pos", pos},       {"ships", ships},         {"organization", 1000},
                          {"moving", moving}, {"path", path},           {"in_port", in_port}};
    };
    // The leaving fleet still reports in_port true since it has not left b_port, and its path
    // starts at its drawn position before passing the remaining sea centres.
    EXPECT_EQ(text(call(g, "fleets")),
              text(Array{fleet(0, west, 2, false, {}, false), fleet(1, port_marker, 1, false, {}, true),
                         fleet(2, under_way, 3, true, {under_way, m, centre(t.east)}, true)}));
}

TEST_F(ForceViews, APortBetweenTwoSeasLooksTowardTheLowerId) {
    // Sea 0 and sea 2 lie at equal distance on either side of the port 1.
    testing::MapBuilder map;
    // low_sea is created first and so gets the lower id; both seas sit at the same distance from
    // the port's centre.
    const ProvinceId low_sea = map.province(Terrain::Ocean, Vec2{10.0f, 30.0f});
    const ProvinceId port = map.province(Terrain::Plains, Vec2{20.0f, 20.0f}, 1, true);
    const ProvinceId high_sea = map.province(Terrain::Ocean, Vec2{30.0f, 30.0f});
    map.connect(port, high_sea);
    map.connect(port, low_sea);
    map.state({port}, 0);
    std::vector<Country> countries{testing::plain_country(content(), 0, port)};
    // A one-country world on this tiny map, with A as its only country.
    WorldState world = testing::world_on(map.g, content(), std::move(countries), {A});
    testing::add_fleet(world, A, port, WarFixture::ships(1));
    const Variant g = make_game();
    game(g).sim =
        std::make_unique<Simulation>(std::move(map.g), std::move(world), std::vector<Command>{}, theatre().content);
    const Dictionary f = *call(g, "fleets").get_if<Array>()->begin()->get_if<Dictionary>();
    // The tie is broken toward low_sea: the marker lies 45 percent of the way from the port toward
    // that sea's centre.
    EXPECT_EQ(f.get("pos", {}), Variant(Vector2{20.0f + (10.0f - 20.0f) * 0.45f, 20.0f + (30.0f - 20.0f) * 0.45f}));
}

TEST_F(ForceViews, OneFleetsPanel) {
    const WarFixture& t = theatre();
    const Variant g = theatre_game([&](WorldState& w) {
        // A is at war with C, so C's fleets count as enemies for A's fighting flag.
        testing::declare_war(w, A, C);
        // Class 4 has no content entry, so it is left out of the named ship list, while zero
        // counts are skipped as well; the total still comes from ship_count.
        Fleet& bound = testing::add_fleet(w, A, t.west, {2, 0, 1, 0, 7});  // a class the content lacks
        // The movement's last province, b_port, is what the panel reports as the target.
        bound.movement = Movement{{t.middle, t.b_port}, 5};
        // A blockade mission is reported as code 1, with its area given by name.
        bound.mission = Mission{MissionKind::Blockade, t.east};
        testing::add_fleet(w, A, t.a_port, WarFixture::ships(1));
        testing::add_fleet(w, C, t.west, WarFixture::ships(0));  // an enemy without ships still counts
        testing::add_fleet(w, C, t.a_port, WarFixture::ships(4));
        testing::add_fleet(w, B, t.middle, WarFixture::ships(1));
    });
    const WorldState& w = game(g).sim->state;
    const auto names = content().ships;
    // A's first fleet shares west with C's empty fleet, which makes it fighting even though the
    // enemy has no ships.
    EXPECT_EQ(text(call(g, "fleet_info", {w.fleets[0].id.value})),
              text(Dictionary{{"number", w.fleets[0].number},
                              {"owner", 0},
                              {"ships", Array{Dictionary{{"name", names[0].name}, {"count", 2}},
                                              Dictionary{{"name", names[2].name}, {"count", 1}}}},
                              {"total", w.fleets[0].ship_count()},
                              {"organization", 1000},
                              {"location", name(t.west)},
                              {"in_port", false},
                              {"target", name(t.b_port)},
                              {"fighting", true},
                              {"mission", 1},
                              {"mission_area", name(t.east)},
                              {"mission_here", -1}}));
    // The fleet in port at a_port shares it with C's four-ship fleet yet reports no fight; no
    // movement or mission gives an empty target and area and -1 codes.
    const Dictionary in_port = *call(g, "fleet_info", {w.fleets[1].id.value}).get_if<Dictionary>();
    EXPECT_EQ(text(Array{in_port.get("in_port", {}), in_port.get("target", {}), in_port.get("fighting", {}),
                         in_port.get("mission", {}), in_port.get("mission_area", {}), in_port.get("mission_here", {})}),
              text(Array{true, "", false, -1, "", -1}));
    // B's fleet at middle has no enemy there and no mission, yet reports its own sea's id as
    // mission_here.
    const Dictionary at_sea = *call(g, "fleet_info", {w.fleets[4].id.value}).get_if<Dictionary>();
    EXPECT_EQ(at_sea.get("fighting", {}), Variant(false));
    EXPECT_EQ(at_sea.get("mission_here", {}), Variant(id_of(t.middle)));
    // An unknown fleet id answers with an empty dictionary and no error.
    EXPECT_EQ(call(g, "fleet_info", {-1}), Variant(Dictionary{}));
}

TEST_F(ForceViews, ShipsInStockCountEachClass) {
    const Variant g = theatre_game([](WorldState& w) {
        // Ships in stock are equipment entries: each ship class names the equipment slot that
        // holds its count.
        std::vector<std::uint64_t>& stock = w.countries[A.index()].economy.equipment;
        stock[content().ships[0].equipment.index()] = 3;
        stock[content().ships[2].equipment.index()] = 1;
    });
    // Three of class 0 and one of class 2 sum to 4; B has none.
    EXPECT_EQ(call(g, "ships_in_stock", {0}), Variant(4));
    EXPECT_EQ(call(g, "ships_in_stock", {1}), Variant(0));
    // A negative country fails in the body and records one error.
    const auto failed = driver().call(g, "ships_in_stock", {-1});
    EXPECT_EQ(failed.error.kind, engine::CallErrorKind::BodyFailed);
    EXPECT_EQ(driver().take_errors().size(), 1u);
}

TEST_F(ForceViews, ViewsLeaveTheWorldAsItWas) {
    const WarFixture& t = theatre();
    const Variant g = theatre_game([&](WorldState& w) {
        testing::declare_war(w, A, B);
        raise(w, A, t.a_forest).movement = Movement{{t.b_cap}, 100};
        raise(w, B, t.b_cap);
        w.battles = {Battle{t.b_cap, {w.divisions[0].id}, {w.divisions[1].id}}};
        testing::add_fleet(w, A, t.west, WarFixture::ships(2));
    });
    // The checksum over the whole simulation is taken before any view runs and compared after all
    // of them.
    const std::uint64_t before = game(g).sim->checksum();
    for (const auto& [method, args] :
         std::vector<std::pair<std::string, std::vector<Variant>>>{{"armies_info", {0}},
                                                                   {"army_info", {0}},
                                                                   {"division_info", {0}},
                                                                   {"unit_stacks", {true}},
                                                                   {"unit_stacks", {false}},
                                                                   {"commanders_info", {0}},
                                                                   {"unassigned_divisions", {0}},
                                                                   {"division_exists", {0}},
                                                                   {"suggest_front", {0, 0}},
                                                                   {"template_preview", {PackedInt32Array{1}}},
                                                                   {"battle_provinces", {}},
                                                                   {"battle_markers", {}},
                                                                   {"battles_of", {0}},
                                                                   {"battle_setup", {1}},
                                                                   {"fleets", {}},
                                                                   {"fleet_info", {0}},
                                                                   {"ships_in_stock", {0}}}) {
        // Results are discarded; only the effect on the world state matters here.
        call(g, method, args);
    }
    EXPECT_EQ(game(g).sim->checksum(), before);
}

}  // namespace
}  // namespace corvane::ext
