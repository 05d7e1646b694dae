#pragma once
// Terrain figures and resource deposit rules as a content pack writes them.
//
// The map generator decides which terrain class each province has; the content
// says what each class means for movement, population and battle. Deposit rules
// say how world creation places resource deposits in provinces.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "sim/base/terrain.hpp"

namespace corvane::content {

/// The content ids of the terrain classes, at the ordinal of their `Terrain`
/// value. The content's terrain table holds one record per id in this order.
inline constexpr std::array<std::string_view, terrain_count> TERRAIN_IDS{
    "ocean", "plains", "forest", "hills", "mountains", "desert", "marsh", "tundra"};

/// The terrain class a content terrain id names (byte for byte, case counts).
constexpr std::optional<Terrain> terrain_from_id(std::string_view id) {
    for (std::size_t i = 0; i < TERRAIN_IDS.size(); ++i) {
        if (TERRAIN_IDS[i] == id) return static_cast<Terrain>(i);
    }
    return std::nullopt;
}

/// Figures of one terrain class. The resolved content keeps this record as read.
struct TerrainDef {
    std::string id;              // one of TERRAIN_IDS
    std::uint32_t movement = 0;  // relative cost of moving and spreading through; plains are 10
    std::uint64_t density = 0;   // people per 1000 square pixels of map
    std::uint64_t defense = 0;   // defender's advantage: attackers' power times (1000 - defense) / 1000
    std::uint32_t width = 0;     // frontage of each side in a battle here

    bool operator==(const TerrainDef&) const = default;

    static constexpr std::string_view expecting = "struct TerrainDef";
    template <class V>
    void reflect(V& v) {
        v("id", id);
        v("movement", movement);
        v("density", density);
        v("defense", defense);
        v("width", width);
    }
};

/// A deposit rule as written: terrain and resource still as id texts. World
/// creation rolls each rule, in file order, for every province of that terrain.
struct RawDeposit {
    std::string id;        // name of the rule; need not be unique
    std::string terrain;   // terrain id (TERRAIN_IDS)
    std::string resource;  // resource id
    std::uint32_t chance = 0;  // percent; 100 or more always places the deposit
    std::uint32_t min = 0;     // smallest daily extraction a placed deposit adds
    std::uint32_t max = 0;     // largest daily extraction a placed deposit adds
    bool south = false;        // applies only to provinces in the south of the map

    bool operator==(const RawDeposit&) const = default;

    static constexpr std::string_view expecting = "struct RawDeposit";
    template <class V>
    void reflect(V& v) {
        v("id", id);
        v("terrain", terrain);
        v("resource", resource);
        v("chance", chance);
        v("min", min);
        v("max", max);
        v("south", south, json::dflt);
    }
};

}  // namespace corvane::content
