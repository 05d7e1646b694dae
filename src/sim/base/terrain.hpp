#pragma once
// Terrain classes of provinces, in their fixed order: every table indexed by
// terrain (the content's terrain table, the state-growth step costs) uses it.

#include <array>
#include <cstdint>
#include <string_view>

namespace corvane {

enum class Terrain : std::uint8_t { Ocean, Plains, Forest, Hills, Mountains, Desert, Marsh, Tundra };

inline constexpr std::size_t terrain_count = 8;

inline constexpr std::array<std::string_view, terrain_count> terrain_names{
    "Ocean", "Plains", "Forest", "Hills", "Mountains", "Desert", "Marsh", "Tundra"};

/// Name table of the JSON form ("Ocean", "Plains", ...).
constexpr const std::array<std::string_view, terrain_count>& enum_names(Terrain) { return terrain_names; }

}  // namespace corvane
