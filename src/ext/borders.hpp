#pragma once
// Border geometry: the lines between provinces, traced along pixel edges of the
// province raster, and their kinds from the current world.
//
// Pixel (x, y) covers the unit square from (x, y) to (x + 1, y + 1), so borders
// run through lattice corners with 0 <= x <= width and 0 <= y <= height. The
// pipeline per pair of touching provinces: collect its unit edge segments, chain
// them into lattice polylines, drop the inner points of straight runs, simplify
// (tolerance 1 pixel) and round the corners. The geometry depends only on the
// raster, but nothing is cached: every call runs the whole pipeline again.
//
// Segments are grouped per pair and points looked up through hash maps and
// sorted lists; no result depends on the iteration order of a hash map.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/variant.hpp"
#include "sim/base/ids.hpp"
#include "sim/world/geo.hpp"

namespace corvane {
struct WorldState;
}

namespace corvane::ext::borders {

/// A lattice corner.
struct Point {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    bool operator==(const Point&) const = default;
};

/// A unit edge between two adjacent lattice points: the upper end of a vertical
/// edge, the left end of a horizontal one, first.
struct Segment {
    Point first;
    Point second;
    bool operator==(const Segment&) const = default;
};

using Polyline = std::vector<Vec2>;

/// The border between two provinces that touch along at least one pixel edge.
struct Border {
    ProvinceId a;  // the smaller id
    ProvinceId b;  // the larger id
    /// Smoothed polylines in lattice coordinates; a closed loop repeats its first point last.
    std::vector<Polyline> lines;

    bool operator==(const Border&) const = default;
};

/// Border kind codes of `kinds`.
enum Kind : std::uint8_t {
    kind_same_state = 0,
    kind_other_state = 1,
    kind_other_owner = 2,
    kind_coast = 3,
    kind_sea = 4,
};

/// Every border of the map, ordered by (a, b); the position in the list is the border index.
std::vector<Border> extract(const Geography& geo);

/// The polylines of one pair's segments (in their order): first the walks from
/// the points of odd degree (sorted by x, then y), then the closed loops, each
/// started at the first point of the first unwalked segment.
std::vector<std::vector<Point>> chain(std::span<const Segment> segments);

/// The polyline in floats without the inner points of horizontal and vertical runs.
Polyline straighten(std::span<const Point> line);

/// Ramer-Douglas-Peucker reduction to `tolerance`; a closed line is split at its
/// point farthest from the start and each half reduced.
Polyline simplify(std::span<const Vec2> line, float tolerance);

/// Three passes of Chaikin corner cutting; end points of open lines stay, closed
/// loops stay closed.
Polyline smooth(std::span<const Vec2> line);

/// {"a", "b", "lines"} per border, lines as PackedVector2Arrays in coordinates
/// relative to the centre of a width x height map.
engine::Array lines(std::span<const Border> borders, std::uint32_t width, std::uint32_t height);
/// The lines of every border of the map.
engine::Array lines(const Geography& geo);

/// The borders as a ribbon mesh, "vertices", "normals", "uv", "uv2", "indices" and
/// "pairs": every segment of at least 0.0001 pixels is its own quad of zero width
/// (four vertices on its two end points, two triangles), and every border puts its
/// two ids in "pairs".
engine::Dictionary mesh(std::span<const Border> borders, std::uint32_t width, std::uint32_t height);
/// The mesh of every border of the map.
engine::Dictionary mesh(const Geography& geo);

/// One kind code per pair of province ids (two entries per pair); an odd count or
/// an id (as unsigned 32 bits) that names no province throws.
engine::PackedByteArray kinds(const Geography& geo, const WorldState& world, const engine::PackedInt32Array& pairs);

}  // namespace corvane::ext::borders
