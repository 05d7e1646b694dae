#pragma once
// Small maps drawn as text for the map-view tests: one character per pixel naming
// its province ('0'..'9', then 'a'..'z' for 10..35). The provinces come from a
// MapBuilder; painting sets the raster and derives what the generator would:
// cell counts, centres (mean cell coordinates), 4-neighbours and elevation.

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "sim/world/geo.hpp"

namespace corvane::testing {

inline std::uint32_t pixel_province(char c) {
    return c <= '9' ? static_cast<std::uint32_t>(c - '0') : static_cast<std::uint32_t>(c - 'a' + 10);
}

/// Paints the rows onto the map (all rows of equal length) and recomputes every
/// province's cells, centre and neighbours from the raster.
inline void paint(Geography& g, const std::vector<std::string>& rows) {
    g.height = static_cast<std::uint32_t>(rows.size());
    g.width = static_cast<std::uint32_t>(rows.at(0).size());
    g.cells.clear();
    for (const std::string& row : rows) {
        for (const char c : row) g.cells.push_back(ProvinceId{pixel_province(c)});
    }
    const std::size_t n = g.provinces.size();
    std::vector<double> sx(n, 0.0), sy(n, 0.0);
    std::vector<std::uint32_t> count(n, 0);
    std::vector<std::set<std::uint32_t>> near(n);
    g.elevation.clear();
    for (std::uint32_t y = 0; y < g.height; ++y) {
        for (std::uint32_t x = 0; x < g.width; ++x) {
            const std::uint32_t p = g.cells[y * g.width + x].value;
            sx.at(p) += x;
            sy.at(p) += y;
            ++count.at(p);
            g.elevation.push_back(g.provinces.at(p).sea ? 100 : 140 + static_cast<std::uint8_t>(p));
            if (x + 1 < g.width) {
                const std::uint32_t q = g.cells[y * g.width + x + 1].value;
                if (q != p) near[p].insert(q), near[q].insert(p);
            }
            if (y + 1 < g.height) {
                const std::uint32_t q = g.cells[(y + 1) * g.width + x].value;
                if (q != p) near[p].insert(q), near[q].insert(p);
            }
        }
    }
    for (std::size_t p = 0; p < n; ++p) {
        ProvinceGeo& pg = g.provinces[p];
        pg.cells = std::max<std::uint32_t>(count[p], 1);
        if (count[p] > 0) pg.centre = Vec2{static_cast<float>(sx[p] / count[p]), static_cast<float>(sy[p] / count[p])};
        pg.neighbours.clear();
        for (const std::uint32_t q : near[p]) pg.neighbours.push_back(ProvinceId{q});
    }
}

}  // namespace corvane::testing
