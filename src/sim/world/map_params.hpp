#pragma once
// The parameters a map is made from. A save keeps them instead of the map, and
// every peer regenerates the same map from them (sim/gen/mapgen.hpp).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/result.hpp"
#include "sim/content/maps.hpp"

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

    /// The parameters of a new game on a generated map when nobody chose others:
    /// seed 1936, a 1600 by 800 grid, land ratio 0.42, 1100 land and 140 sea
    /// provinces, 22 countries.
    static MapGenParams defaults() { return MapGenParams{1936, 1600, 800, 0.42f, 1100, 140, 22, std::nullopt}; }

    /// Parameters for a game on a content map: sizes and counts come from the map,
    /// the land ratio is fixed at 0.3 (it has no effect on a content map).
    static MapGenParams for_map(const content::MapDef& def, std::uint64_t seed);

    /// The largest grid the generator takes: 2^24 cells.
    static constexpr std::uint64_t max_cells = 16'777'216;
    /// The most countries a 16-bit country id can number.
    static constexpr std::uint64_t max_countries = 65'536;

    /// Refuses parameters that cannot be a map, with a fixed sentence. Parameters
    /// from outside (scripts, saves, network peers) pass this before generation.
    Result<Ok, std::string_view> check() const;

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
