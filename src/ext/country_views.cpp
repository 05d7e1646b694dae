/*
 * Builds the province, state and country panels as new Dictionaries, together with a country's
 * flag and leader name, which country_info adds to its panel. Each view turns the 64-bit id into a
 * typed id with narrow and checks it with require against every table it indexes. It then copies
 * fields into the Dictionary, passing optional ids through or_none. The flag depends only on the
 * map seed, the country id and the colour, and the leader only on the name, so every call with the
 * same inputs gives the same result. The CorvaneGame methods at the end hand these views the
 * simulation's map, content and world.
 */
#include "ext/country_views.hpp"

#include <cmath>
#include <cstddef>

#include "core/hash.hpp"
#include "ext/game.hpp"
#include "ext/views.hpp"
#include "sim/base/names.hpp"
#include "sim/base/rng.hpp"
#include "sim/content/content.hpp"
#include "sim/economy/economy.hpp"
#include "sim/world/geo.hpp"
#include "sim/world/world.hpp"

namespace corvane::ext::views {

using engine::Array;
using engine::Color;
using engine::Dictionary;
using engine::PackedInt32Array;

namespace {

/// (|dr| + |dg|) + |db| in 32-bit floats, in that order of additions.
float distance(const FlagRgb& a, const FlagRgb& b) {
    // Off-white against black in the palette gives 0.85 + 0.84 + 0.80 = 2.49, far above the
    // threshold. A fixed order of additions keeps the float sum, and so each threshold test, the
    // same every time.
    return (std::fabs(a.r - b.r) + std::fabs(a.g - b.g)) + std::fabs(a.b - b.b);
}

/// Colours closer than this (or exactly this far apart) do not go together on a flag.
constexpr float min_flag_distance = 0.6f;

// Palette colours always come out fully opaque.
Color to_color(const FlagRgb& c) { return Color{c.r, c.g, c.b, 1.0f}; }

}  // namespace

// Mixes seed and country id into one value x. Two products of x then give p, which chooses the
// layout, and q, which chooses where the palette search starts.
Flag flag(std::uint64_t map_seed, CountryId country, const std::array<std::uint8_t, 3>& rgb) {
    // All of x, p and q wrap as unsigned 64-bit values.
    std::uint64_t x = map_seed ^ (std::uint64_t{country.value} * 0x9E3779B97F4A7C15ULL);
    // Folds the high bits into the low ones before x is multiplied.
    x ^= x >> 33;
    std::uint64_t p = x * 0xFF51AFD7ED558CCDULL;
    p ^= p >> 33;
    // Comes from the same x as p but with another multiplier, so the layout and the start index
    // are not one number.
    std::uint64_t q = x * 0xF7F449A05F92DC29ULL;
    q ^= q >> 33;

    // The country's own colour is the flag's first colour, and every pick must stay away from it.
    const Color own = color(rgb);
    const FlagRgb c{own.r, own.g, own.b};
    std::array<FlagRgb, 2> picks{};
    std::size_t picked = 0;
    // Walks the palette once, cyclically from q mod 7, and stops after two fits. With q % 7 == 2
    // the order is red, gold, navy, green, wine, off-white, black.
    for (std::uint64_t i = 0; i < FLAG_COLORS.size() && picked < picks.size(); ++i) {
        const FlagRgb& candidate = FLAG_COLORS[(q + i) % FLAG_COLORS.size()];
        bool fits = distance(candidate, c) > min_flag_distance;
        // A candidate must also clear every earlier pick. After red, wine is rejected at 0.20 +
        // 0.02 + 0.13 = 0.35.
        for (std::size_t k = 0; k < picked && fits; ++k) fits = distance(candidate, picks[k]) > min_flag_distance;
        if (fits) picks[picked++] = candidate;
    }
    // Too few distinct colours: the palette's off-white fills up, twice if need be.
    for (; picked < picks.size(); ++picked) picks[picked] = FLAG_COLORS[0];

    Flag out;
    // Always 0 to 6, one of the seven layouts.
    out.pattern = static_cast<std::int64_t>(p % 7);
    // Always three colours. When the fill loop ran, one or both picks are the palette's off-white.
    out.colors = {own, to_color(picks[0]), to_color(picks[1])};
    return out;
}

// The country id plays no part, so two countries with the same name get the same leader.
std::string leader(std::string_view country_name) {
    // A generator of its own: the world's generator is never drawn from.
    Rng rng{fnv1a64(country_name) ^ 0x9E3779B97F4A7C15ULL};
    return NameGen::person(rng);
}

Dictionary province_info(const Geography& geo, const WorldState& world, std::int64_t id) {
    const ProvinceId province = narrow<ProvinceId>(id);
    // The same index reads both the map's and the world's province lists, so it must be valid in
    // each.
    require(province, geo.provinces.size(), "province");
    require(province, world.provinces.size(), "province");
    const ProvinceGeo& pg = geo.provinces[province.index()];
    const ProvinceState& ps = world.provinces[province.index()];

    Dictionary d;
    d.set("name", pg.name);
    // Land is the negation of the map's sea flag.
    d.set("land", !pg.sea);
    d.set("terrain", static_cast<std::int64_t>(pg.terrain));
    d.set("area", pg.cells);
    d.set("population", ps.population);
    d.set("coastal", pg.coastal);
    d.set("neighbors", pg.neighbours.size());
    d.set("owner", or_none(ps.owner));
    d.set("controller", or_none(ps.controller));
    // The supply list may be shorter than the map (before the first supply day).
    d.set("supply", province.index() < world.supply.size() ? std::int64_t{world.supply[province.index()]} : 0);
    d.set("state", or_none(pg.state));
    return d;
}

Dictionary state_info(const Geography& geo, const content::Content& content, const WorldState& world,
                      std::int64_t id) {
    const StateId state = narrow<StateId>(id);
    require(state, geo.states.size(), "state");
    require(state, world.states.size(), "state");
    const StateGeo& sg = geo.states[state.index()];
    const StateData& sd = world.states[state.index()];

    Dictionary d;
    d.set("name", sg.name);
    d.set("provinces", sg.provinces.size());
    d.set("infrastructure", sd.infrastructure);
    d.set("max_infrastructure", content.rules.max_infrastructure);
    d.set("civilian", sd.civilian_factories);
    d.set("military", sd.military_factories);
    d.set("slots", economy::factory_slots(sg, sd));
    d.set("income", packed_i64(economy::state_income(sd)));
    // The owner is worked out from the world's provinces of the state rather than read from the
    // state's data.
    d.set("owner", or_none(economy::state_owner(geo.states, world.provinces, state)));
    d.set("institutes", sd.research_institutes);
    d.set("institute_field", or_none(sd.institute_field));
    // Reports only whether the rules give specialised institutes any bonus; this state is not
    // consulted.
    d.set("can_specialize", content.rules.specialized_institute_bonus != 0);
    return d;
}

Dictionary country_info(const Geography& geo, const WorldState& world, std::int64_t id) {
    const CountryId country = narrow<CountryId>(id);
    require(country, world.countries.size(), "country");
    const Country& c = world.countries[country.index()];

    // Population is summed in 64 bits over the owned provinces; a country owning none reports 0.
    const std::vector<ProvinceId> owned = world.owned_by(country);
    std::uint64_t population = 0;
    for (const ProvinceId p : owned) population += world.provinces[p.index()].population;
    PackedInt32Array enemies;
    for (const CountryId e : world.enemies_of(country)) enemies.push_back(e.value);

    // The map seed comes from the map's parameters, so a country's flag stays the same for as long
    // as the map does.
    const Flag f = flag(geo.params.seed, country, c.color);
    Dictionary d;
    d.set("name", c.name);
    d.set("tag", c.tag);
    d.set("color", color(c.color));
    d.set("capital", c.capital.value);
    d.set("capital_name", geo.province(c.capital).name);
    d.set("alive", c.alive);
    d.set("provinces", owned.size());
    d.set("population", population);
    d.set("enemies", std::move(enemies));
    d.set("home_level", c.home.level);
    d.set("alliance", or_none(c.alliance));
    // The flag is nested as its own Dictionary: the pattern number and a three-element colour
    // Array.
    d.set("flag", Dictionary{{"pattern", f.pattern}, {"colors", Array{f.colors[0], f.colors[1], f.colors[2]}}});
    d.set("leader", leader(c.name));
    return d;
}

}  // namespace corvane::ext::views

namespace corvane::ext {

// ---------------------------------------------------------------- module lib: map and country views

Dictionary CorvaneGame::province_info(std::int64_t id) const { return views::province_info(sim->geo, sim->state, id); }

// Only state_info needs the content, which it gets through the simulation's pointer.
Dictionary CorvaneGame::state_info(std::int64_t id) const {
    return views::state_info(sim->geo, *sim->content, sim->state, id);
}

Dictionary CorvaneGame::country_info(std::int64_t id) const { return views::country_info(sim->geo, sim->state, id); }

}  // namespace corvane::ext
