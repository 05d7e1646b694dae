#pragma once
// The starting scenario: turns a generated map and the content into the first
// world of a new game. It founds the countries at spread-out capitals, divides
// the states among them, names them, sets the population of every province, then
// gives every state its infrastructure, factories and deposits and every country
// its production lines, stockpile, manpower, institutes, divisions, fleet, armies
// and commanders.
//
// Everything depends on the map and the content alone: one Rng, seeded from the
// map seed, makes every random choice in a fixed order and then becomes the
// world's generator, so the running game continues the same stream and every
// machine builds the same world byte for byte.

#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "sim/base/ids.hpp"
#include "sim/base/rng.hpp"
#include "sim/economy/economy.hpp"
#include "sim/world/geo.hpp"
#include "sim/world/world.hpp"

namespace corvane::content {
struct Content;
}

namespace corvane::scenario {

/// The scenario generator starts from the map seed XOR this value.
inline constexpr std::uint64_t seed_mix = 0xC2D0DBA97F4A7C14ULL;

/// The tags handed out so far, in byte order.
using TagSet = std::set<std::string, std::less<>>;

/// The first world of a new game on this map and content. The map must be
/// consistent (as the map generator makes it): every state has provinces and
/// every landmass number is below `geo.landmasses`.
WorldState initial_state(const Geography& geo, const content::Content& content);

/// A three-letter upper-case tag not yet in `used`, recorded there: the first
/// three ASCII letters of the name when they are free, else the name's first
/// letter (X without one) followed by two random letters, redrawn until free.
/// When the first letter has no free tag left, or redrawing keeps failing, the
/// lowest free tag of that letter or of the letters after it is taken instead, so
/// the call always ends; with every three-letter tag taken the tag is the first
/// letter followed by a number.
std::string make_tag(std::string_view name, TagSet& used, Rng& rng);

/// The map colour of the country at `index` (red, green, blue): a golden-ratio
/// hue with a random saturation (0.45 to 0.75) and value (0.6 to 0.9). Two draws.
std::array<std::uint8_t, 3> country_color(std::uint32_t index, Rng& rng);

/// The industry record of a state before any random draw: infrastructure 2,
/// plus 1 above 12,000,000 inhabitants, minus 1 when more than half of its
/// provinces are rough (mountains, marsh, tundra), plus 1 for a capital; no factories,
/// institutes or converters; no deposits (one zero per content resource).
/// `provinces` are the world's province records, index = ProvinceId.
StateData initial_state_data(const Geography& geo, const content::Content& content,
                             std::span<const ProvinceState> provinces, StateId state, bool is_capital);

// The two passes that complete initial_state once the countries and the
// province populations exist. They are steps of initial_state, declared here so
// that each can be run on a prepared world.

/// Builds `world.states` (one record per map state, `capitals` listing the
/// capital states) and then, drawing from `world.rng` state by state, adds the
/// random infrastructure level, the resource deposits of the deposit rules and
/// the civilian and military factories.
void state_pass(const Geography& geo, const content::Content& content, std::span<const StateId> capitals,
                WorldState& world);

/// Gives every country, in id order, its production lines, starting stockpile
/// and equipment, manpower, consumer-goods expectation, research institutes,
/// starting divisions and fleet; then organizes every country's divisions into
/// armies under new commanders, which draws from `world.rng`. Reads the
/// provinces' owners and populations, the states and the countries' capitals.
void country_pass(const Geography& geo, const content::Content& content, WorldState& world);

}  // namespace corvane::scenario
