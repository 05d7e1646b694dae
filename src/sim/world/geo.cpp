#include "sim/world/geo.hpp"

#include <bit>
#include <cmath>
#include <stdexcept>

#include "core/arith.hpp"
#include "core/floats.hpp"

namespace corvane {

void Geography::out_of_range() { throw std::out_of_range("map index out of range"); }

std::uint64_t isqrt(std::uint64_t n) {
    if (n < 2) return n;
    // Newton's method from a power of two at or above the root: the iterates fall
    // monotonically to the floor of the root and stop there.
    const int bits = std::bit_width(n);
    std::uint64_t x = std::uint64_t{1} << ((bits + 1) / 2);
    for (;;) {
        const std::uint64_t y = (x + n / x) / 2;
        if (y >= x) return x;
        x = y;
    }
}

namespace {

/// A centre coordinate in milli-cells: times 1000 in float, rounded half away
/// from zero, then to a 64-bit integer with saturation.
std::int64_t milli(float v) { return sat_cast<std::int64_t>(std::round(v * 1000.0f)); }

std::uint64_t abs_diff(std::int64_t a, std::int64_t b) {
    // The unsigned difference of two signed values is exact even when a - b
    // would overflow a signed 64-bit integer.
    return a >= b ? static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b)
                  : static_cast<std::uint64_t>(b) - static_cast<std::uint64_t>(a);
}

}  // namespace

std::uint64_t dist2_milli(std::int64_t ax, std::int64_t ay, std::int64_t bx, std::int64_t by) {
    const std::uint64_t dx = abs_diff(ax, bx);
    const std::uint64_t dy = abs_diff(ay, by);
    // A map spanning millions of cells in one direction would overflow the square;
    // saturating keeps far still far.
    return sat_add(sat_mul(dx, dx), sat_mul(dy, dy));
}

std::uint64_t Geography::dist2(ProvinceId a, ProvinceId b) const {
    const Vec2 pa = province(a).centre;
    const Vec2 pb = province(b).centre;
    return dist2_milli(milli(pa.x), milli(pa.y), milli(pb.x), milli(pb.y));
}

std::uint64_t Geography::distance(ProvinceId a, ProvinceId b) const { return isqrt(dist2(a, b)); }

RouteGraph Geography::route_graph() const {
    RouteGraph r;
    const std::size_t n = provinces.size();
    r.x.reserve(n);
    r.y.reserve(n);
    r.place.reserve(n);
    r.first.reserve(n + 1);
    for (const ProvinceGeo& p : provinces) {
        r.x.push_back(milli(p.centre.x));
        r.y.push_back(milli(p.centre.y));
        r.place.push_back(RouteGraph::Place{p.state ? p.state->value : RouteGraph::no_state, p.terrain, p.sea});
    }
    for (std::size_t i = 0; i < n; ++i) {
        r.first.push_back(static_cast<std::uint32_t>(r.edges.size()));
        const ProvinceId id{static_cast<std::uint32_t>(i)};
        for (const ProvinceId q : provinces[i].neighbours) r.edges.push_back(RouteGraph::Edge{q, distance(id, q)});
    }
    r.first.push_back(static_cast<std::uint32_t>(r.edges.size()));
    return r;
}

}  // namespace corvane
