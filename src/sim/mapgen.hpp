#pragma once
// Map generation: the parameters a map is made from. A save keeps these
// instead of the map, and every peer regenerates the same map from them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace corvane {

struct MapGenParams {
    std::uint64_t seed = 0;
    std::uint32_t width = 0;   // grid width in cells
    std::uint32_t height = 0;  // grid height in cells
    float land_ratio = 0.0f;   // wanted share of land, used clamped to 0.05 .. 0.95
    std::uint32_t land_provinces = 0;
    std::uint32_t sea_provinces = 0;
    std::uint32_t countries = 0;     // read by the starting scenario, not the map generator
    std::optional<std::string> map;  // id of a content map; none for a generated map

    /// Parameters for a game on a content map: sizes and counts come from the map,
    /// the land ratio is fixed at 0.3 (it has no effect on a content map).
    template <class MapDef>
    static MapGenParams for_map(const MapDef& def, std::uint64_t seed) {
        MapGenParams p;
        p.seed = seed;
        p.width = def.width;
        p.height = def.height;
        p.land_ratio = 0.3f;
        p.land_provinces = def.land_provinces;
        p.sea_provinces = def.sea_provinces;
        p.countries = def.countries;
        p.map = def.id;
        return p;
    }

    bool operator==(const MapGenParams&) const = default;

    static constexpr std::string_view expecting = "struct MapGenParams";
    template <class V>
    void reflect(V& v) {
        v("seed", seed);
        v("width", width);
        v("height", height);
        v("land_ratio", land_ratio);
        v("land_provinces", land_provinces);
        v("sea_provinces", sea_provinces);
        v("countries", countries);
        v("map", map, json::dflt, json::skip_none);
    }
};

}  // namespace corvane
