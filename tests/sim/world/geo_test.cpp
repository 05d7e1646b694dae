// The static map: accessors, land filtering and exact integer distances.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

#include "core/json.hpp"
#include "sim/world/geo.hpp"

namespace corvane {
namespace {

/// A 3 by 2 raster of four provinces: 0 (land) 1 (sea) 2 (land) on the top row,
/// 3 (sea) along the bottom row.
Geography fixture() {
    // The fixture fills width and height by hand, so cells must hold exactly width times height
    // entries for province_at to find each position.
    Geography g;
    g.width = 3;
    g.height = 2;
    // Cells are read row by row, so index equals y times width plus x. For example, (2,0) gives
    // cell 2, which is province 2, and (1,1) gives cell 4, which is province 3.
    g.cells = {ProvinceId{0}, ProvinceId{1}, ProvinceId{2}, ProvinceId{3}, ProvinceId{3}, ProvinceId{3}};
    for (std::uint32_t i = 0; i < 4; ++i) {
        ProvinceGeo p;
        p.id = ProvinceId{i};
        // Odd ids are sea, so provinces 1 and 3 are water and 0 and 2 are land.
        p.sea = (i % 2) == 1;
        g.provinces.push_back(p);
    }
    return g;
}

TEST(Geography, Accessors) {
    const Geography g = fixture();
    EXPECT_EQ(g.province_at(0, 0), ProvinceId{0});
    EXPECT_EQ(g.province_at(2, 0), ProvinceId{2});
    EXPECT_EQ(g.province_at(1, 1), ProvinceId{3});
    EXPECT_EQ(g.province(ProvinceId{2}).id, ProvinceId{2});
    // Each lookup one past its range throws: id 4 when there are four provinces, any state when
    // the list is empty, x equal to the width of 3 and y equal to the height of 2.
    EXPECT_THROW((void)g.province(ProvinceId{4}), std::out_of_range);
    EXPECT_THROW((void)g.state(StateId{0}), std::out_of_range);
    EXPECT_THROW((void)g.province_at(3, 0), std::out_of_range);
    EXPECT_THROW((void)g.province_at(0, 2), std::out_of_range);
}

TEST(Geography, LandProvincesSkipSeaInIdOrder) {
    Geography g = fixture();
    std::vector<std::uint32_t> ids;
    // land_provinces is iterated as a range of ProvinceGeo. Collecting the ids shows both which
    // provinces are kept and in what order they come.
    for (const ProvinceGeo& p : g.land_provinces()) ids.push_back(p.id.value);
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{0, 2}));

    // A land province after sea ones (a leftover island) is still found, and an
    // all-sea or empty map yields nothing.
    g.provinces[3].sea = false;
    // The same vector is reused, so it must be emptied before the second pass.
    ids.clear();
    for (const ProvinceGeo& p : g.land_provinces()) ids.push_back(p.id.value);
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{0, 2, 3}));
    for (ProvinceGeo& p : g.provinces) p.sea = true;
    // Comparing begin with end checks for an empty range without needing a size() on the range
    // type.
    EXPECT_EQ(g.land_provinces().begin(), g.land_provinces().end());
    const Geography empty;
    EXPECT_EQ(empty.land_provinces().begin(), empty.land_provinces().end());
}

TEST(Geography, Distances) {
    struct Case {
        Vec2 a, b;
        std::uint64_t dist2, distance;
    };
    // The all-ones value stands for a squared distance that has saturated.
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    // Centres are compared in thousandths of a unit. For example, (3,4) becomes 3000 and 4000,
    // giving 25,000,000 squared and 5000 apart. (1.5,0) to (0,0.5) gives 1500² + 500² = 2,500,000,
    // whose floor root is 1581. 0.001 still counts as 1. The last case's 16,777,215,000 squared is
    // far above 2^64, so dist2 saturates and distance becomes isqrt of the maximum, 4294967295.
    const Case cases[] = {
        {{0, 0}, {0, 0}, 0, 0},
        {{0, 0}, {3, 4}, 25'000'000, 5000},
        {{0, 0}, {1, 1}, 2'000'000, 1414},
        {{10.5f, 2.25f}, {10.5f, 2.25f}, 0, 0},
        {{0.001f, 0}, {0, 0}, 1, 1},
        {{1.5f, 0}, {0, 0.5f}, 2'500'000, 1581},
        // A very wide map: the squares no longer fit 64 bits and saturate.
        {{0, 0}, {16777215.0f, 16777215.0f}, max, 4294967295u},
    };
    for (const Case& c : cases) {
        Geography g;
        // Only the two centres are filled in; dist2 and distance are given ids and are expected to
        // need no raster cells.
        g.provinces.resize(2);
        g.provinces[0].centre = c.a;
        g.provinces[1].centre = c.b;
        // Each direction is checked, so the result must not depend on argument order. Streaming
        // b.x tags a failure with the case it came from.
        EXPECT_EQ(g.dist2(ProvinceId{0}, ProvinceId{1}), c.dist2) << c.b.x;
        EXPECT_EQ(g.dist2(ProvinceId{1}, ProvinceId{0}), c.dist2) << c.b.x;
        EXPECT_EQ(g.distance(ProvinceId{0}, ProvinceId{1}), c.distance) << c.b.x;
        EXPECT_EQ(g.distance(ProvinceId{1}, ProvinceId{0}), c.distance) << c.b.x;
        // A province's distance to itself is zero whatever its centre.
        EXPECT_EQ(g.distance(ProvinceId{1}, ProvinceId{1}), 0u);
    }
}

TEST(Geography, IntegerSquareRoot) {
    struct Case {
        std::uint64_t n, root;
    };
    // isqrt returns the floor of the root. For example, 15 gives 3 and 17 gives 4. The top cases
    // show that (2^32−1)² minus one drops to 4294967294 and that the largest u64 still roots to
    // 4294967295.
    const Case cases[] = {
        {0, 0},
        {1, 1},
        {2, 1},
        {3, 1},
        {4, 2},
        {15, 3},
        {16, 4},
        {17, 4},
        {2'000'000, 1414},
        {999'999'999'999, 999'999},
        {4294967295ull * 4294967295ull - 1, 4294967294u},
        {4294967295ull * 4294967295ull, 4294967295u},
        {std::numeric_limits<std::uint64_t>::max(), 4294967295u},
    };
    // Streaming n names the failing input.
    for (const Case& c : cases) EXPECT_EQ(isqrt(c.n), c.root) << c.n;
    // Exhaustive near perfect squares of every size.
    for (std::uint64_t r = 1; r < (1ull << 32); r = r * 3 + 1) {
        // r follows 1, 4, 13, 40 and so on, staying below 2^32, so r*r never overflows. Each step
        // checks the exact square and the value just below it, which must floor to r−1.
        EXPECT_EQ(isqrt(r * r), r);
        EXPECT_EQ(isqrt(r * r - 1), r - 1);
        if (r < 4294967295u) {
            // r*r + 2r equals (r+1)² − 1, the largest value whose floor root is still r.
            EXPECT_EQ(isqrt(r * r + 2 * r), r);
        }
    }
}

TEST(Terrain, JsonNames) {
    // The names are indexed by the Terrain value, and to_string is expected to write each one as a
    // quoted JSON string.
    const char* names[] = {"Ocean", "Plains", "Forest", "Hills", "Mountains", "Desert", "Marsh", "Tundra"};
    // The loop reads names[i] for each of the terrain_count values, so the array must hold at
    // least that many entries.
    for (std::uint8_t i = 0; i < terrain_count; ++i)
        EXPECT_EQ(json::to_string(static_cast<Terrain>(i)), std::string("\"") + names[i] + "\"");
}

}  // namespace
}  // namespace corvane
