// The province, state and country panels, called by name through the engine as
// a script calls them, on a small hand-built world set on the game object and
// on default games: whole results in their text form (so the key order counts
// too), the flag and the leader, ids narrowed to their low bits, failed calls,
// and a world left as it was.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/variant.hpp"
#include "ext/game_fixture.hpp"
#include "sim/game/simulation.hpp"
#include "sim/scenario_fixture.hpp"

namespace corvane::ext {
namespace {

using engine::Array;
using engine::Color;
using engine::Dictionary;
using engine::PackedInt32Array;
using engine::PackedInt64Array;
using engine::Variant;

constexpr std::array<std::uint8_t, 3> ochre{180, 140, 40};

Color byte_color(const std::array<std::uint8_t, 3>& c) {
    return Color{static_cast<float>(c[0]) / 255.0f, static_cast<float>(c[1]) / 255.0f,
                 static_cast<float>(c[2]) / 255.0f, 1.0f};
}

// Palette entries a flag may pick.
const Color off_white{0.95f, 0.94f, 0.90f, 1.0f};
const Color black{0.10f, 0.10f, 0.10f, 1.0f};
const Color navy{0.10f, 0.18f, 0.45f, 1.0f};
const Color wine{0.55f, 0.10f, 0.25f, 1.0f};

// Seven provinces: 0 (Plains, 12 cells) touches 1 to 4; 4 is coastal on the sea
// province 5, which touches 6 (Marsh). States: 0 = {0, 1, 2} of Alpha (0), 1 =
// {3, 4} of Beta (1), 2 = {6} of nobody. Province 1 is occupied by Beta. Gamma
// (2) is dead, Delta (3) owns nothing. Wars: Alpha attacks Beta, Delta attacks
// Alpha. The supply list stops before province 6. Map seed 4.
Simulation small_simulation(std::uint64_t map_seed = 4, std::uint64_t institute_bonus = 0) {
    content::Content c = testing::tiny_content();
    c.rules.max_infrastructure = 5;
    c.rules.specialized_institute_bonus = institute_bonus;
    auto content = std::make_shared<const content::Content>(std::move(c));

    testing::MapBuilder m;
    m.province(Terrain::Plains, Vec2{10.0f, 10.0f}, 12);
    m.province(Terrain::Forest, Vec2{});
    m.province(Terrain::Hills, Vec2{});
    m.province(Terrain::Plains, Vec2{});
    m.province(Terrain::Plains, Vec2{}, 1, true);
    m.province(Terrain::Ocean, Vec2{});
    m.province(Terrain::Marsh, Vec2{});
    for (std::uint32_t p = 1; p <= 4; ++p) m.connect(ProvinceId{0}, ProvinceId{p});
    m.connect(ProvinceId{4}, ProvinceId{5});
    m.connect(ProvinceId{5}, ProvinceId{6});
    m.state({ProvinceId{0}, ProvinceId{1}, ProvinceId{2}}, 0);
    m.state({ProvinceId{3}, ProvinceId{4}}, 0);
    m.state({ProvinceId{6}}, 0);
    m.g.params.seed = map_seed;

    std::vector<Country> countries;
    const char* names[] = {"Alpha", "Beta", "Gamma", "Delta"};
    const ProvinceId capitals[] = {ProvinceId{0}, ProvinceId{3}, ProvinceId{6}, ProvinceId{6}};
    for (std::uint16_t i = 0; i < 4; ++i) {
        countries.push_back(testing::plain_country(*content, i, capitals[i]));
        countries.back().name = names[i];
    }
    countries[0].color = ochre;
    countries[0].alliance = 1;
    countries[0].home.level = 1;
    countries[2].alive = false;

    WorldState w = testing::world_on(m.g, *content, std::move(countries), {CountryId{0}, CountryId{1}, std::nullopt});
    const std::uint64_t population[] = {1000, 2000, 3000, 500, 700, 0, 40};
    for (std::size_t p = 0; p < 7; ++p) w.provinces[p].population = population[p];
    w.provinces[1].controller = CountryId{1};
    w.supply.assign(6, 1000);
    w.supply[0] = 750;
    w.states[0].civilian_factories = 4;
    w.states[0].military_factories = 2;
    w.states[0].deposits = {10, 3};
    w.states[0].research_institutes = 2;
    w.states[1].infrastructure = 1;
    w.states[1].institute_field = 0;
    w.wars = {War{CountryId{0}, CountryId{1}, GameDate{}}, War{CountryId{3}, CountryId{0}, GameDate{}}};
    return Simulation(std::move(m.g), std::move(w), {}, std::move(content));
}

class CountryViews : public fixture::EngineTest {
protected:
    static Variant small_game(std::uint64_t map_seed = 4, std::uint64_t institute_bonus = 0) {
        Variant g = make_game();
        game(g).sim = std::make_unique<Simulation>(small_simulation(map_seed, institute_bonus));
        return g;
    }

    /// The text form of a call's result.
    static std::string text(const Variant& g, std::string_view method, std::int64_t id) {
        return engine::to_text(call(g, method, {id}));
    }

    /// One entry of a Dictionary a call returned.
    static Variant entry(const Variant& g, std::string_view method, std::int64_t id, std::string_view key) {
        const Variant v = call(g, method, {id});
        const Dictionary* d = v.get_if<Dictionary>();
        if (d == nullptr) return {};
        return d->get(Variant(key), Variant());
    }

    // A call that must fail through the guard, printing one error.
    static void expect_fails(const Variant& g, std::string_view method, std::int64_t id) {
        const engine::Driver::CallResult r = driver().call(g, method, {id});
        EXPECT_EQ(r.error.kind, engine::CallErrorKind::BodyFailed) << method << " " << id;
        EXPECT_TRUE(r.value.is_nil()) << method;
        EXPECT_EQ(driver().take_errors().size(), 1u) << method;
    }
};

TEST_F(CountryViews, Provinces) {
    const Variant g = small_game();
    EXPECT_EQ(text(g, "province_info", 0),
              R"({ "name": "P0", "land": true, "terrain": 1, "area": 12, "population": 1000, "coastal": false, )"
              R"("neighbors": 4, "owner": 0, "controller": 0, "supply": 750, "state": 0 })");
    // Sea: no state, no owner, terrain Ocean.
    EXPECT_EQ(text(g, "province_info", 5),
              R"({ "name": "P5", "land": false, "terrain": 0, "area": 1, "population": 0, "coastal": false, )"
              R"("neighbors": 2, "owner": -1, "controller": -1, "supply": 1000, "state": -1 })");
    // Beyond the supply list, unowned.
    EXPECT_EQ(text(g, "province_info", 6),
              R"({ "name": "P6", "land": true, "terrain": 6, "area": 1, "population": 40, "coastal": false, )"
              R"("neighbors": 1, "owner": -1, "controller": -1, "supply": 0, "state": 2 })");
    EXPECT_EQ(entry(g, "province_info", 1, "controller"), Variant(1)) << "occupied";
    EXPECT_EQ(entry(g, "province_info", 4, "coastal"), Variant(true));
}

TEST_F(CountryViews, States) {
    const Variant g = small_game();
    // 3 provinces + infrastructure 2 + 2 = 7 slots; deposits 10 and 3 at level 2 yield 7 and 2.
    EXPECT_EQ(text(g, "state_info", 0),
              R"({ "name": "S0", "provinces": 3, "infrastructure": 2, "max_infrastructure": 5, "civilian": 4, )"
              R"("military": 2, "slots": 7, "income": [7, 2], "owner": 0, "institutes": 2, "institute_field": -1, )"
              R"("can_specialize": false })");
    EXPECT_EQ(entry(g, "state_info", 1, "institute_field"), Variant(0));
    EXPECT_EQ(entry(g, "state_info", 1, "slots"), Variant(5));
    EXPECT_EQ(entry(g, "state_info", 2, "owner"), Variant(-1));
    EXPECT_EQ(entry(g, "state_info", 2, "income"), Variant(PackedInt64Array{0, 0})) << "one per resource";

    // Whether institutes can specialise is the content's rule alone, the same for every state.
    const Variant special = small_game(4, 250);
    for (std::int64_t s = 0; s < 3; ++s) EXPECT_EQ(entry(special, "state_info", s, "can_specialize"), Variant(true));
}

TEST_F(CountryViews, Countries) {
    const Variant g = small_game();
    const Dictionary alpha{
        {"name", "Alpha"},
        {"tag", "C0"},
        {"color", byte_color(ochre)},
        {"capital", 0},
        {"capital_name", "P0"},
        {"alive", true},
        {"provinces", 3},
        {"population", 6000},
        {"enemies", PackedInt32Array{1, 3}},  // war order: one war as attacker, one as defender
        {"home_level", 1},
        {"alliance", 1},
        // Seed 4 starts the palette at black; navy and green lie within 0.6 of it,
        // wine exactly 0.6 from it, so the off-white comes second.
        {"flag", Dictionary{{"pattern", 2}, {"colors", Array{byte_color(ochre), black, off_white}}}},
        {"leader", "Stei Olushei"},
    };
    EXPECT_EQ(text(g, "country_info", 0), engine::to_text(alpha));

    EXPECT_EQ(entry(g, "country_info", 1, "enemies"), Variant(PackedInt32Array{0}));
    EXPECT_EQ(entry(g, "country_info", 1, "alliance"), Variant(-1));
    // A dead country still answers.
    const Variant gamma = call(g, "country_info", {2});
    const Dictionary& d = *gamma.get_if<Dictionary>();
    EXPECT_EQ(d.get("alive", Variant()), Variant(false));
    EXPECT_EQ(d.get("provinces", Variant()), Variant(0));
    EXPECT_EQ(d.get("population", Variant()), Variant(0));
    EXPECT_EQ(d.get("enemies", Variant()), Variant(PackedInt32Array{}));
    EXPECT_EQ(d.get("capital_name", Variant()), Variant("P6"));
}

TEST_F(CountryViews, FlagsFollowTheMapSeedAndLeadersTheName) {
    // Another seed: the palette starts at navy, green is within 0.6 of it, wine is not.
    const Variant other = small_game(1);
    EXPECT_EQ(entry(other, "country_info", 0, "flag"),
              Variant(Dictionary{{"pattern", 5}, {"colors", Array{byte_color(ochre), navy, wine}}}));
    EXPECT_EQ(entry(other, "country_info", 0, "leader"), Variant("Stei Olushei"));

    // Two games of one map seed show the same flags.
    const Variant& first = shared();
    const Variant second = make_game();
    const std::int64_t countries = *call(first, "country_count").get_if<std::int64_t>();
    ASSERT_GT(countries, 5);
    std::vector<Variant> flags;
    for (std::int64_t c = 0; c < countries; ++c) {
        flags.push_back(entry(first, "country_info", c, "flag"));
        EXPECT_EQ(entry(second, "country_info", c, "flag"), flags.back()) << c;
    }
    // Another seed changes them.
    call(second, "new_game", {7});
    const std::int64_t now = std::min(countries, *call(second, "country_count").get_if<std::int64_t>());
    std::int64_t same = 0;
    for (std::int64_t c = 0; c < now; ++c) same += entry(second, "country_info", c, "flag") == flags[c];
    EXPECT_LT(same, 5);

    // The leader comes from the name alone, whatever the map.
    game(second).sim->state.countries.at(5).name = "Alpha";
    EXPECT_EQ(entry(second, "country_info", 5, "leader"), Variant("Stei Olushei"));
}

TEST_F(CountryViews, IdsAreTheirLowBitsAndUnknownIdsFailTheCall) {
    const Variant g = small_game();
    EXPECT_EQ(text(g, "province_info", std::int64_t{1} << 32), text(g, "province_info", 0));
    EXPECT_EQ(text(g, "state_info", (std::int64_t{1} << 32) + 2), text(g, "state_info", 2));
    EXPECT_EQ(text(g, "country_info", 65536 + 1), text(g, "country_info", 1));

    expect_fails(g, "province_info", -1);
    expect_fails(g, "province_info", 7);
    expect_fails(g, "state_info", 3);
    expect_fails(g, "state_info", -1);
    expect_fails(g, "country_info", 4);
    expect_fails(g, "country_info", -1);
    // A world list shorter than the map's fails as well.
    game(g).sim->state.provinces.pop_back();
    expect_fails(g, "province_info", 6);
    EXPECT_EQ(entry(g, "province_info", 5, "name"), Variant("P5")) << "still usable";
}

TEST_F(CountryViews, ViewsLeaveTheWorldAsItWas) {
    const Variant g = small_game();
    const std::uint64_t before = game(g).sim->checksum();
    for (std::int64_t p = 0; p < 7; ++p) call(g, "province_info", {p});
    for (std::int64_t s = 0; s < 3; ++s) call(g, "state_info", {s});
    for (std::int64_t c = 0; c < 4; ++c) call(g, "country_info", {c});
    EXPECT_EQ(game(g).sim->checksum(), before);
}

}  // namespace
}  // namespace corvane::ext
