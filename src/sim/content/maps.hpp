#pragma once
// Predefined maps (maps.toml): a fixed world size, province and country
// counts, latitudes, and two coarse byte planes (land and height, moisture)
// that the map generator stretches over its grid.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"

namespace corvane::content {

/// A predefined map as a pack writes it (maps.toml, list `map`). Every key is required.
struct RawMap {
    std::string id;
    std::string name;
    std::uint32_t width = 0;   // world grid, in map pixels
    std::uint32_t height = 0;
    std::uint32_t land_provinces = 0;
    std::uint32_t sea_provinces = 0;
    std::uint32_t countries = 0;
    float north = 0.0f;  // latitude of the top edge, degrees (north positive)
    float south = 0.0f;  // latitude of the bottom edge
    std::uint32_t data_width = 0;  // size of each data plane, in samples
    std::uint32_t data_height = 0;
    std::string data;  // the two planes: base64 of a zlib stream

    bool operator==(const RawMap&) const = default;
    static constexpr std::string_view expecting = "struct RawMap";
    template <class V>
    void reflect(V& v) {
        v("id", id);
        v("name", name);
        v("width", width);
        v("height", height);
        v("land_provinces", land_provinces);
        v("sea_provinces", sea_provinces);
        v("countries", countries);
        v("north", north);
        v("south", south);
        v("data_width", data_width);
        v("data_height", data_height);
        v("data", data);
    }
};

/// Plane 0 (land and height: 128 and above is land) and plane 1 (moisture), each
/// `data_width` x `data_height` bytes, row by row from the north-west corner.
using MapPlanes = std::pair<std::vector<std::uint8_t>, std::vector<std::uint8_t>>;

/// A predefined map of the resolved content. The encoded data text is shared by
/// every copy of the content and never written to JSON; `data_hash` stands in for it.
struct MapDef {
    std::string id;
    std::string name;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t land_provinces = 0;
    std::uint32_t sea_provinces = 0;
    std::uint32_t countries = 0;
    float north = 0.0f;
    float south = 0.0f;
    std::uint32_t data_width = 0;
    std::uint32_t data_height = 0;
    std::uint64_t data_hash = 0;  // FNV-1a 64 of the data text exactly as written
    std::shared_ptr<const std::string> data;

    /// Largest plane a map may declare (data_width x data_height samples). Map data
    /// arrives in packs from other players, so the decoder refuses larger planes
    /// before it allocates anything.
    static constexpr std::uint64_t max_samples = 16'777'216;

    /// The resolved map: the figures copied, the data text moved into a shared text and hashed.
    static MapDef from_raw(RawMap raw);

    /// Decodes the data afresh: tolerant base64, then zlib inflate, then the size
    /// check. Errors: "map data is not base64", "map data does not inflate: {status}",
    /// "map data has {n} bytes, expected {m}", and for a plane larger than
    /// `max_samples` or a size that overflows "map data size {w} x {h} is too large".
    Result<MapPlanes, std::string> fields() const;

    /// Figures, hash and data text compared (the text by value, not by sharing).
    bool operator==(const MapDef& o) const;

    static constexpr std::string_view expecting = "struct MapDef";
    template <class V>
    void reflect(V& v) {
        v("id", id);
        v("name", name);
        v("width", width);
        v("height", height);
        v("land_provinces", land_provinces);
        v("sea_provinces", sea_provinces);
        v("countries", countries);
        v("north", north);
        v("south", south);
        v("data_width", data_width);
        v("data_height", data_height);
        v("data_hash", data_hash);
    }
};

}  // namespace corvane::content
