#pragma once
// Map generation: the generator that turns the parameters of a map
// (sim/world/map_params.hpp), and optionally a content map's image, into a
// Geography. A save keeps the parameters instead of the map, and every peer
// regenerates the same map from them, so the generator is exact: the same map on
// every machine.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/floats.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "sim/base/ids.hpp"
#include "sim/base/rng.hpp"
#include "sim/base/terrain.hpp"
#include "sim/content/maps.hpp"
#include "sim/world/map_params.hpp"

namespace corvane {

struct Geography;

namespace content {
struct Content;
}

namespace mapgen {

/// The decoded image of a content map: two planes of data_width x data_height
/// bytes in row-major order (plane 0 height, 128 and above land; plane 1
/// moisture), and the latitudes of the top and bottom rows in degrees.
struct MapImage {
    std::span<const std::uint8_t> height;
    std::span<const std::uint8_t> moisture;
    std::uint32_t data_width = 0;
    std::uint32_t data_height = 0;
    float north = 0.0f;
    float south = 0.0f;
};

/// Generates the map of the parameters: from the content map image when one is
/// given (and its planes match its size), otherwise from noise. A grid of width
/// or height 0 or of more than 2^24 cells gives an empty map (no cells, no
/// provinces, width and height 0).
Geography generate(const MapGenParams& params, const MapImage* image);

/// Generates the map of the parameters with the content's predefined maps: when
/// `params.map` names one (the first with that id) and its data decodes, the map
/// is built from its image; otherwise, silently, it is the generated map of the
/// same parameters.
Geography generate(const MapGenParams& params, std::span<const content::MapDef> maps);

/// Generates the map of the parameters on the resolved content: the content map
/// named by `params.map` when there is one that decodes, else the generated map.
Geography generate(const MapGenParams& params, const content::Content& content);

/// What decides the terrain of a land province.
struct TerrainInputs {
    float lat = 0.0f;             // centre row / map height
    float mean_elevation = 0.0f;  // over the province's cells
    float mean_moisture = 0.0f;
    float sea_level = 0.0f;
    float top_level = 1.0f;
    std::optional<std::pair<float, float>> latitudes;  // (north, south) on a content map, none on a generated one
};

/// The terrain class of a land province: relief decides mountains and hills;
/// then temperature (from latitude, or from the row on a generated map) lowered
/// by relief decides tundra; then moisture and warmth decide desert, marsh,
/// forest or plains.
Terrain land_terrain(const TerrainInputs& in);

/// Flips every 4-connected component of cells equal to `value` with fewer than
/// `min` cells to the other value, in place. The mask holds 0 or 1 per cell.
void remove_small_components(std::span<std::uint8_t> mask, std::uint32_t width, std::uint32_t height, bool value,
                             std::uint32_t min);

/// Grows provinces from the seed cells over cells of their own class of the
/// land mask (0 or 1 per cell): Dijkstra over a noise cost field, 8-connected,
/// entries popped in (cost, cell) order. Each region no seed reached then becomes
/// one province, appended to `seeds`. Draws one next_u32 (the cost noise seed).
/// Returns the province of every cell; seeds[p] is the cell province p grew from.
std::vector<ProvinceId> grow_provinces(std::span<const std::uint8_t> land, std::uint32_t width,
                                       std::uint32_t height, std::vector<std::uint32_t>& seeds, Rng& rng);

/// The display elevation of every cell: land 128..255 from the sea level up to
/// the top level, water 127..0 from the sea level down to the deepest cell.
std::vector<std::uint8_t> encode_elevation(std::span<const float> elevation, std::span<const std::uint8_t> land,
                                           float sea_level, float top_level);

/// Farthest-point sampling over points given by their coordinates: `first`,
/// then repeatedly the point farthest (squared float distance, IEEE total order,
/// lowest index on ties) from all picks so far, until `want` (at most the
/// number of points) are picked. The positions of the picks, in pick order.
///
/// Where every coordinate is a finite number of moderate size, a grid over the
/// points limits each pick's update to the points near enough to come closer,
/// and a heap gives the farthest point, so the work grows about as n log n
/// rather than n times the picks; the result is the same as the full scan's.
std::vector<std::uint32_t> spread_order(std::span<const float> xs, std::span<const float> ys, std::uint32_t first,
                                        std::size_t want);

/// The same by scanning every point for every pick: the definition, and the
/// path for points with coordinates that are not finite.
std::vector<std::uint32_t> spread_order_scan(std::span<const float> xs, std::span<const float> ys,
                                             std::uint32_t first, std::size_t want);

/// Farthest-point sampling: a random first item, then repeatedly the item
/// farthest (squared distance, IEEE total order, lowest index on ties) from all
/// picks so far, until min(k, n) items are picked. Draws one Rng::below(n).
/// An empty list gives no picks and draws nothing.
template <class T, class Position>
std::vector<T> spread_picks(std::span<const T> items, std::size_t k, Rng& rng, Position position) {
    std::vector<T> picks;
    const std::size_t n = items.size();
    if (n == 0) return picks;
    const auto first = rng.below(static_cast<std::uint32_t>(n));
    std::vector<float> xs(n);
    std::vector<float> ys(n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto at = position(items[i]);
        xs[i] = static_cast<float>(at.x);
        ys[i] = static_cast<float>(at.y);
    }
    const std::vector<std::uint32_t> order = spread_order(xs, ys, first, std::min(k, n));
    picks.reserve(order.size());
    for (const std::uint32_t i : order) picks.push_back(items[i]);
    return picks;
}

}  // namespace mapgen

}  // namespace corvane
