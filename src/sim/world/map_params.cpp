/*
 * Fills generation parameters for a content map and refuses parameter sets that cannot be a map.
 * The checks run in order, and the first one that fails decides which fixed sentence is returned.
 */
#include "sim/world/map_params.hpp"

#include <cmath>

namespace corvane {

MapGenParams MapGenParams::for_map(const content::MapDef& def, std::uint64_t seed) {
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

Result<Ok, std::string_view> MapGenParams::check() const {
    static constexpr std::string_view empty = "map width and height must be at least 1";
    static constexpr std::string_view too_large = "map has more than 16777216 cells";
    static constexpr std::string_view ratio = "land ratio is not a finite number";
    static constexpr std::string_view provinces = "more provinces wanted than the map has cells";
    static constexpr std::string_view too_many_countries = "more countries than a 16-bit country id can number";
    if (width == 0 || height == 0) return Err{empty};
    // The product is widened to 64 bits first: 65536 by 65536 is 2^32 cells, which a 32-bit
    // product would wrap to 0.
    const std::uint64_t cells = std::uint64_t{width} * height;
    if (cells > max_cells) return Err{too_large};
    if (!std::isfinite(land_ratio)) return Err{ratio};
    // The sum is taken in 64 bits, so two large 32-bit counts cannot wrap below the cell count.
    if (std::uint64_t{land_provinces} + sea_provinces > cells) return Err{provinces};
    if (countries > max_countries) return Err{too_many_countries};
    return Ok{};
}

}  // namespace corvane
