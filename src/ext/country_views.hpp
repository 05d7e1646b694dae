#pragma once
// The map and country panels: what the interface shows for one province, one
// state and one country, including the country's generated flag and the name
// of its leader. Each view reads the map, the world and the content in place
// and builds a new Dictionary; nothing is kept and nothing is changed.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/variant.hpp"
#include "sim/base/ids.hpp"

namespace corvane {
struct Geography;
struct WorldState;
namespace content {
struct Content;
}
}  // namespace corvane

namespace corvane::ext::views {

/// A flag colour: red, green, blue as 32-bit floats.
struct FlagRgb {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
};

/// The palette the flags pick their two further colours from, in pick order.
inline constexpr std::array<FlagRgb, 7> FLAG_COLORS = {{
    {0.95f, 0.94f, 0.90f},
    {0.10f, 0.10f, 0.10f},
    {0.75f, 0.12f, 0.12f},
    {0.90f, 0.72f, 0.15f},
    {0.10f, 0.18f, 0.45f},
    {0.10f, 0.42f, 0.20f},
    {0.55f, 0.10f, 0.25f},
}};

/// A country's flag: which of seven layouts, and its three colours (the
/// country's own, then two picks from the palette).
struct Flag {
    std::int64_t pattern = 0;
    std::array<engine::Color, 3> colors{};
};

/// The flag of a country on a map: fixed by the map seed, the country id and
/// the country colour alone. A palette colour is picked when it differs from
/// the country colour and from every earlier pick by more than 0.6 (summed
/// channel differences); the palette's first entry fills up missing picks.
Flag flag(std::uint64_t map_seed, CountryId country, const std::array<std::uint8_t, 3>& rgb);

/// The leader of a country of this name: a person's name drawn from a generator
/// seeded by the name's hash, so the same name always gives the same leader.
std::string leader(std::string_view country_name);

/// The province panel: name, land, terrain, area, population, coastal,
/// neighbors (a count), owner, controller, supply, state. The id (low 32 bits)
/// must index the map's and the world's provinces.
engine::Dictionary province_info(const Geography& geo, const WorldState& world, std::int64_t id);

/// The state panel: name, provinces, infrastructure, max_infrastructure,
/// civilian, military, slots, income (per resource), owner, institutes,
/// institute_field, can_specialize. The id (low 32 bits) must index the map's
/// and the world's states.
engine::Dictionary state_info(const Geography& geo, const content::Content& content, const WorldState& world,
                              std::int64_t id);

/// The country panel: name, tag, color, capital, capital_name, alive,
/// provinces, population, enemies, home_level, alliance, flag, leader. The id
/// (low 16 bits) must index the world's countries.
engine::Dictionary country_info(const Geography& geo, const WorldState& world, std::int64_t id);

}  // namespace corvane::ext::views
