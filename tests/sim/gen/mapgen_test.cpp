// The map generator: parameter checks, the cell-level steps against literal
// reference forms, thresholds on small fixtures, and determinism and invariants
// of whole maps.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <queue>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/hash.hpp"
#include "sim/content/content.hpp"
#include "sim/world/geo.hpp"
#include "sim/gen/mapgen.hpp"
#include "sim/gen/noise.hpp"

namespace corvane {
namespace {


// ---------------------------------------------------------------------------
// Parameter check

TEST(MapGenParams, Check) {
    struct Case {
        MapGenParams params;
        std::string_view error;  // empty: accepted
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {MapGenParams::defaults(), ""},
        {{1, 1, 1, 0.5f, 1, 0, 65536, {}}, ""},
        {{1, 4096, 4096, 0.5f, 0, 0, 0, {}}, ""},
        {{1, 0, 800, 0.42f, 10, 10, 2, {}}, "map width and height must be at least 1"},
        {{1, 1600, 0, 0.42f, 10, 10, 2, {}}, "map width and height must be at least 1"},
        {{1, 4097, 4096, 0.42f, 10, 10, 2, {}}, "map has more than 16777216 cells"},
        {{1, 65536, 65536, 0.42f, 10, 10, 2, {}}, "map has more than 16777216 cells"},
        {{1, 1600, 800, nan, 10, 10, 2, {}}, "land ratio is not a finite number"},
        {{1, 1600, 800, -inf, 10, 10, 2, {}}, "land ratio is not a finite number"},
        {{1, 10, 10, 0.42f, 60, 41, 2, {}}, "more provinces wanted than the map has cells"},
        {{1, 10, 10, 0.42f, 4294967295u, 4294967295u, 2, {}}, "more provinces wanted than the map has cells"},
        {{1, 1600, 800, 0.42f, 10, 10, 65537, {}}, "more countries than a 16-bit country id can number"},
    };
    for (const Case& c : cases) {
        const auto r = c.params.check();
        if (c.error.empty()) {
            EXPECT_TRUE(r.ok()) << r.error();
        } else {
            ASSERT_FALSE(r.ok()) << c.error;
            EXPECT_EQ(r.error(), c.error);
        }
    }
}

TEST(MapGen, EmptyGridGivesEmptyMap) {
    for (const MapGenParams& p : {MapGenParams{1, 0, 5, 0.4f, 1, 1, 1, {}}, MapGenParams{1, 5, 0, 0.4f, 1, 1, 1, {}},
                                  MapGenParams{1, 4097, 4096, 0.4f, 1, 1, 1, {}}}) {
        const Geography g = mapgen::generate(p, nullptr);
        EXPECT_EQ(g.params, p);
        EXPECT_TRUE(g.cells.empty());
        EXPECT_TRUE(g.provinces.empty());
        EXPECT_EQ(g.width, 0u);
        EXPECT_EQ(g.height, 0u);
    }
}

// ---------------------------------------------------------------------------
// Noise over a grid equals the point function

TEST(GridSampler, EqualsPointNoiseBitForBit) {
    Rng rng{99};
    for (int round = 0; round < 20; ++round) {
        const std::uint32_t octaves = 1 + rng.below(4);
        const std::uint32_t seed = rng.next_u32();
        const float scale = 0.01f + rng.next_f32() * 3.0f;
        const float offset = (rng.next_f32() - 0.5f) * 2000.0f;
        // Some rows wider than the sampler caches column work for.
        std::vector<float> xs(round % 5 == 4 ? noise::GridSampler::max_cached_columns + 3 : 97);
        for (std::size_t i = 0; i < xs.size(); ++i) xs[i] = static_cast<float>(i) * scale + offset;
        xs[5] = 3.0e9f;  // saturates the lattice column
        xs[6] = -3.0e9f;
        noise::GridSampler sampler(xs, seed, octaves);
        std::vector<float> out(xs.size());
        for (int r = 0; r < 7; ++r) {
            const float y = static_cast<float>(r) * scale * 1.7f - offset;
            sampler.row(y, out);
            for (std::size_t i = 0; i < xs.size(); ++i)
                ASSERT_EQ(std::bit_cast<std::uint32_t>(out[i]),
                          std::bit_cast<std::uint32_t>(noise::fbm(xs[i], y, seed, octaves)))
                    << xs[i] << "," << y;
        }
    }
}

// ---------------------------------------------------------------------------
// Small components

/// A width x height mask of `fill` with a rectangle of the other value whose
/// last `missing` cells (in cell order) keep `fill`.
std::vector<std::uint8_t> blob(std::uint32_t width, std::uint32_t height, bool fill, std::uint32_t x0,
                               std::uint32_t y0, std::uint32_t bw, std::uint32_t bh, std::uint32_t missing) {
    std::vector<std::uint8_t> m(static_cast<std::size_t>(width) * height, fill ? 1 : 0);
    std::uint32_t left = bw * bh - missing;
    for (std::uint32_t y = y0; y < y0 + bh; ++y)
        for (std::uint32_t x = x0; x < x0 + bw && left > 0; ++x, --left) m[y * width + x] = fill ? 0 : 1;
    return m;
}

TEST(RemoveSmallComponents, Thresholds) {
    struct Case {
        bool value;  // the class of the blob
        std::uint32_t min, cells;
        bool kept;
    };
    const Case cases[] = {
        {true, 80, 79, false}, {true, 80, 80, true},   {false, 400, 399, false},
        {false, 400, 400, true}, {true, 20, 19, false}, {true, 20, 20, true},
    };
    for (const Case& c : cases) {
        const std::uint32_t side = c.cells <= 80 ? 10 : 20;
        std::vector<std::uint8_t> m = blob(40, 40, !c.value, 5, 5, side, side, side * side - c.cells);
        std::vector<std::uint8_t> before = m;
        mapgen::remove_small_components(m, 40, 40, c.value, c.min);
        if (c.kept) {
            EXPECT_EQ(m, before) << c.cells;
        } else {
            EXPECT_TRUE(std::all_of(m.begin(), m.end(), [&](std::uint8_t v) { return v == (c.value ? 0 : 1); }))
                << c.cells;
        }
    }
}

TEST(RemoveSmallComponents, CornersDoNotConnect) {
    // Two 3 x 3 blocks meeting at one corner: each has 9 cells, together 18.
    std::vector<std::uint8_t> m(10 * 10, 0);
    for (std::uint32_t y = 0; y < 3; ++y)
        for (std::uint32_t x = 0; x < 3; ++x) {
            m[(y + 1) * 10 + x + 1] = 1;
            m[(y + 4) * 10 + x + 4] = 1;
        }
    std::vector<std::uint8_t> keep = m;
    mapgen::remove_small_components(keep, 10, 10, true, 9);
    EXPECT_EQ(keep, m);
    mapgen::remove_small_components(m, 10, 10, true, 10);
    EXPECT_TRUE(std::all_of(m.begin(), m.end(), [](std::uint8_t v) { return v == 0; }));
}

// ---------------------------------------------------------------------------
// Province growth against the literal form: a binary heap of (cost, cell,
// province) triples with lazy deletion.

std::vector<std::uint32_t> reference_growth(const std::vector<std::uint8_t>& land, std::uint32_t w, std::uint32_t h,
                                            std::vector<std::uint32_t>& seeds, Rng& rng) {
    const std::uint32_t none = 0xFFFFFFFFu;
    const std::uint32_t cseed = rng.next_u32();
    const float k = static_cast<float>(w) / 1600.0f;
    const std::size_t total = land.size();
    std::vector<std::uint32_t> cost(total), owner(total, none), dist(total, none);
    for (std::size_t i = 0; i < total; ++i) {
        const auto x = static_cast<std::uint32_t>(i % w), y = static_cast<std::uint32_t>(i / w);
        const float n = noise::fbm((static_cast<float>(x) / k) / 9.0f, (static_cast<float>(y) / k) / 9.0f, cseed, 2);
        cost[i] = 6 + static_cast<std::uint32_t>(n * 12.0f);
    }
    using Entry = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> heap;
    for (std::uint32_t p = 0; p < seeds.size(); ++p) {
        dist[seeds[p]] = 0;
        heap.emplace(0, seeds[p], p);
    }
    const int dxs[8] = {-1, 1, 0, 0, -1, 1, -1, 1}, dys[8] = {0, 0, -1, 1, -1, -1, 1, 1};
    std::size_t cursor = 0;
    for (;;) {
        while (!heap.empty()) {
            const auto [c, u, p] = heap.top();
            heap.pop();
            if (owner[u] != none) continue;
            owner[u] = p;
            const int ux = static_cast<int>(u % w), uy = static_cast<int>(u / w);
            for (int d = 0; d < 8; ++d) {
                const int vx = ux + dxs[d], vy = uy + dys[d];
                if (vx < 0 || vy < 0 || vx >= static_cast<int>(w) || vy >= static_cast<int>(h)) continue;
                const std::uint32_t v = static_cast<std::uint32_t>(vy) * w + static_cast<std::uint32_t>(vx);
                if (owner[v] != none || land[v] != land[u]) continue;
                const std::uint32_t nd = (d < 4 ? 10u : 14u) * cost[v] + c;
                if (nd < dist[v]) {
                    dist[v] = nd;
                    heap.emplace(nd, v, p);
                }
            }
        }
        while (cursor < total && owner[cursor] != none) ++cursor;
        if (cursor == total) break;
        const auto id = static_cast<std::uint32_t>(seeds.size());
        seeds.push_back(static_cast<std::uint32_t>(cursor));
        dist[cursor] = 0;
        heap.emplace(0, static_cast<std::uint32_t>(cursor), id);
    }
    return owner;
}

TEST(GrowProvinces, MatchesLiteralHeapOnRandomMasks) {
    Rng gen{4242};
    for (int round = 0; round < 40; ++round) {
        const std::uint32_t w = 3 + gen.below(60), h = 3 + gen.below(40);
        const std::size_t total = static_cast<std::size_t>(w) * h;
        // Blobby masks from coarse noise, some speckled ones (many corner contacts).
        std::vector<std::uint8_t> land(total);
        const std::uint32_t ns = gen.next_u32();
        const bool speckled = round % 4 == 3;
        for (std::size_t i = 0; i < total; ++i) {
            const float n = noise::fbm(static_cast<float>(i % w) / 7.0f, static_cast<float>(i / w) / 7.0f, ns, 2);
            land[i] = speckled ? (gen.below(2) != 0) : (n > 0.5f);
        }
        std::vector<std::uint32_t> seeds;
        const std::uint32_t count = gen.below(12);
        std::set<std::uint32_t> used;
        for (std::uint32_t s = 0; s < count; ++s) {
            const std::uint32_t cell = gen.below(static_cast<std::uint32_t>(total));
            if (used.insert(cell).second) seeds.push_back(cell);
        }
        std::vector<std::uint32_t> ref_seeds = seeds;
        Rng a{static_cast<std::uint64_t>(round)}, b{static_cast<std::uint64_t>(round)};
        const std::vector<ProvinceId> got = mapgen::grow_provinces(land, w, h, seeds, a);
        const std::vector<std::uint32_t> want = reference_growth(land, w, h, ref_seeds, b);
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < total; ++i) ASSERT_EQ(got[i].value, want[i]) << "round " << round << " cell " << i;
        EXPECT_EQ(seeds, ref_seeds);
        EXPECT_EQ(a.state, b.state);
    }
}

TEST(GrowProvinces, DiagonalContactIsCrossedAndUnseededRegionsFollow) {
    // Two land blocks touching at one corner, one seed in the first: growth steps
    // across the corner. The water around them has no seed and becomes one
    // province after the seeded one, numbered by its first cell.
    const std::uint32_t w = 8, h = 8;
    std::vector<std::uint8_t> land(w * h, 0);
    for (std::uint32_t y = 1; y < 4; ++y)
        for (std::uint32_t x = 1; x < 4; ++x) land[y * w + x] = 1;
    for (std::uint32_t y = 4; y < 7; ++y)
        for (std::uint32_t x = 4; x < 7; ++x) land[y * w + x] = 1;
    std::vector<std::uint32_t> seeds{1 * w + 1};
    Rng rng{1};
    const std::vector<ProvinceId> owner = mapgen::grow_provinces(land, w, h, seeds, rng);
    ASSERT_EQ(seeds.size(), 2u);
    EXPECT_EQ(seeds[1], 0u);
    for (std::uint32_t i = 0; i < w * h; ++i) EXPECT_EQ(owner[i].value, land[i] ? 0u : 1u) << i;
}

// ---------------------------------------------------------------------------
// Farthest-point picks

struct Item {
    int id;
    Vec2 at;
};

TEST(SpreadPicks, FarthestFirstLowestIndexOnTies) {
    // On a line: 0, 1, 2, 10. Whatever the first pick, the next is the farthest.
    const std::vector<Item> items{{0, {0, 0}}, {1, {1, 0}}, {2, {2, 0}}, {3, {10, 0}}};
    const auto pos = [](const Item& i) { return i.at; };
    for (std::uint64_t seed = 0; seed < 16; ++seed) {
        Rng rng{seed};
        Rng shadow{seed};
        const std::uint32_t first = shadow.below(4);
        const auto picks = mapgen::spread_picks(std::span<const Item>(items), 4, rng, pos);
        EXPECT_EQ(rng.state, shadow.state);  // exactly one draw
        ASSERT_EQ(picks.size(), 4u);
        EXPECT_EQ(picks[0].id, static_cast<int>(first));
        std::set<int> ids;
        for (const Item& p : picks) ids.insert(p.id);
        EXPECT_EQ(ids.size(), 4u);  // k >= n picks every item once
        EXPECT_EQ(picks[1].id, first == 3 ? 0 : 3);
    }
    // Equal largest distances go to the lower index: from the centre, both ends tie.
    const std::vector<Item> sym{{0, {-1, 0}}, {1, {0, 0}}, {2, {1, 0}}};
    for (std::uint64_t seed = 0; seed < 64; ++seed) {
        Rng rng{seed};
        const auto picks = mapgen::spread_picks(std::span<const Item>(sym), 2, rng, pos);
        if (picks[0].id == 1) {
            EXPECT_EQ(picks[1].id, 0);
        }
    }
}

TEST(SpreadPicks, RepeatsOnlyWhenAllDistancesAreZeroAndEmptyDrawsNothing) {
    const std::vector<Item> same{{0, {5, 5}}, {1, {5, 5}}, {2, {5, 5}}};
    Rng rng{3};
    const auto picks = mapgen::spread_picks(std::span<const Item>(same), 3, rng, [](const Item& i) { return i.at; });
    ASSERT_EQ(picks.size(), 3u);
    // After the first pick every distance is 0: the lowest index is taken each time.
    EXPECT_EQ(picks[1].id, 0);
    EXPECT_EQ(picks[2].id, 0);

    Rng untouched{3};
    const std::vector<Item> none;
    EXPECT_TRUE(mapgen::spread_picks(std::span<const Item>(none), 3, untouched, [](const Item& i) { return i.at; })
                    .empty());
    EXPECT_EQ(untouched.state, 3u);
}

// ---------------------------------------------------------------------------
// Terrain thresholds

TEST(LandTerrain, StrictThresholds) {
    using T = Terrain;
    const auto below = [](float v) { return std::nextafter(v, 0.0f); };
    const auto above = [](float v) { return std::nextafter(v, 2.0f); };
    struct Case {
        mapgen::TerrainInputs in;
        Terrain want;
    };
    // Generated map: sea 0, top 1, so relief equals the mean elevation.
    const Case cases[] = {
        {{1.0f, above(0.52f), 0.5f, 0.0f, 1.0f, {}}, T::Mountains},
        {{1.0f, 0.52f, 0.5f, 0.0f, 1.0f, {}}, T::Hills},
        {{1.0f, above(0.34f), 0.5f, 0.0f, 1.0f, {}}, T::Hills},
        {{1.0f, 0.34f, 0.5f, 0.0f, 1.0f, {}}, T::Plains},
        // Below the sea level the relief is 0, never negative.
        {{1.0f, -3.0f, 0.7f, 0.0f, 1.0f, {}}, T::Marsh},
        // Warm and dry: desert; moisture exactly 0.46 is not dry.
        {{1.0f, 0.0f, below(0.46f), 0.0f, 1.0f, {}}, T::Desert},
        {{1.0f, 0.0f, 0.46f, 0.0f, 1.0f, {}}, T::Plains},
        {{1.0f, 0.0f, above(0.52f), 0.0f, 1.0f, {}}, T::Forest},
        {{1.0f, 0.0f, 0.52f, 0.0f, 1.0f, {}}, T::Plains},
        {{1.0f, 0.0f, above(0.6f), 0.0f, 1.0f, {}}, T::Marsh},
        {{1.0f, 0.2f, above(0.6f), 0.0f, 1.0f, {}}, T::Forest},  // relief 0.2 is too high for marsh
        {{0.0f, 0.0f, 0.5f, 0.0f, 1.0f, {}}, T::Tundra},          // the top row is cold
        // Content map: cool and moist is forest; relief counts squared.
        {{0.0f, 0.0f, above(0.47f), 0.0f, 1.0f, std::pair{70.0f, -50.0f}}, T::Tundra},
        {{0.1f, 0.0f, above(0.47f), 0.0f, 1.0f, std::pair{70.0f, -50.0f}}, T::Forest},
        {{0.1f, 0.0f, 0.47f, 0.0f, 1.0f, std::pair{70.0f, -50.0f}}, T::Plains},
        {{0.3f, 0.0f, above(0.47f), 0.0f, 1.0f, std::pair{70.0f, -50.0f}}, T::Plains},  // too warm for that forest
        {{7.0f / 12.0f, 0.0f, 0.2f, 0.0f, 1.0f, std::pair{70.0f, -50.0f}}, T::Desert},  // the equator
        // A flat sea level to top range still gives a finite relief.
        {{1.0f, 0.5f, 0.5f, 0.5f, 0.5f, {}}, T::Plains},
        {{1.0f, 0.6f, 0.5f, 0.5f, 0.5f, {}}, T::Mountains},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mapgen::land_terrain(c.in), c.want)
            << c.in.lat << " " << c.in.mean_elevation << " " << c.in.mean_moisture;

    // v exactly 0.21 is not tundra: find the generated-map latitude that gives it.
    float lat = 0.07f;
    while (!(lat * 0.85f + 0.15f >= 0.21f)) lat = std::nextafter(lat, 1.0f);
    ASSERT_EQ(lat * 0.85f + 0.15f, 0.21f);
    EXPECT_NE(mapgen::land_terrain({lat, 0.0f, 0.5f, 0.0f, 1.0f, {}}), T::Tundra);
    EXPECT_EQ(mapgen::land_terrain({below(lat), 0.0f, 0.5f, 0.0f, 1.0f, {}}), T::Tundra);
}

// ---------------------------------------------------------------------------
// Elevation image

TEST(EncodeElevation, Scale) {
    // Sea level 0.5, top 1.0; the lowest cell (water) is 0.1.
    const std::vector<float> e{0.5f, 0.5f, 0.1f, 1.0f, 0.75f, 0.3f, 0.4f, 0.6f, 2.0f, std::nanf("")};
    const std::vector<std::uint8_t> land{1, 0, 0, 1, 1, 0, 1, 0, 1, 1};
    const std::vector<std::uint8_t> want{128, 127, 0, 255, 191, 64, 128, 127, 255, 128};
    EXPECT_EQ(mapgen::encode_elevation(e, land, 0.5f, 1.0f), want);
    // A zero range is raised to a millionth instead of dividing by zero.
    EXPECT_EQ(mapgen::encode_elevation(std::vector<float>{0.5f, 0.5f}, std::vector<std::uint8_t>{1, 0}, 0.5f, 0.5f),
              (std::vector<std::uint8_t>{128, 127}));
}

// ---------------------------------------------------------------------------
// Whole maps

std::uint64_t map_hash(const Geography& g) {
    std::string bytes;
    const auto put32 = [&](std::uint32_t v) { bytes.append(reinterpret_cast<const char*>(&v), 4); };
    for (const ProvinceId c : g.cells) put32(c.value);
    bytes.append(reinterpret_cast<const char*>(g.elevation.data()), g.elevation.size());
    for (const ProvinceGeo& p : g.provinces) {
        bytes += p.name;
        bytes += '\0';
        put32(static_cast<std::uint32_t>(p.terrain));
        put32(std::bit_cast<std::uint32_t>(p.centre.x));
        put32(std::bit_cast<std::uint32_t>(p.centre.y));
    }
    for (const StateGeo& s : g.states) {
        bytes += s.name;
        bytes += '\0';
        put32(s.seed.value);
        for (const ProvinceId p : s.provinces) put32(p.value);
    }
    return fnv1a64(bytes);
}

/// The structural invariants every generated map keeps.
void check_invariants(const Geography& g) {
    const std::size_t cells = static_cast<std::size_t>(g.width) * g.height;
    ASSERT_EQ(g.cells.size(), cells);
    ASSERT_EQ(g.elevation.size(), cells);
    ASSERT_EQ(g.width, g.params.width);
    ASSERT_EQ(g.height, g.params.height);
    const std::size_t n = g.provinces.size();
    ASSERT_GT(n, 0u);

    std::vector<std::uint32_t> count(n, 0);
    std::vector<std::set<std::uint32_t>> adjacent(n);
    std::vector<CellBounds> bounds(n, CellBounds{~0u, ~0u, 0, 0});
    for (std::uint32_t y = 0; y < g.height; ++y) {
        for (std::uint32_t x = 0; x < g.width; ++x) {
            const std::uint32_t p = g.province_at(x, y).value;
            ASSERT_LT(p, n);
            ++count[p];
            CellBounds& b = bounds[p];
            b = {std::min(b.min_x, x), std::min(b.min_y, y), std::max(b.max_x, x), std::max(b.max_y, y)};
            // Land cells encode 128 and above, water cells below.
            EXPECT_EQ(g.elevation[y * g.width + x] >= 128, !g.provinces[p].sea);
            if (x + 1 < g.width && g.province_at(x + 1, y).value != p) {
                adjacent[p].insert(g.province_at(x + 1, y).value);
                adjacent[g.province_at(x + 1, y).value].insert(p);
            }
            if (y + 1 < g.height && g.province_at(x, y + 1).value != p) {
                adjacent[p].insert(g.province_at(x, y + 1).value);
                adjacent[g.province_at(x, y + 1).value].insert(p);
            }
        }
    }
    std::set<std::string> names;
    for (std::size_t i = 0; i < n; ++i) {
        const ProvinceGeo& p = g.provinces[i];
        EXPECT_EQ(p.id.value, i);
        EXPECT_GE(p.cells, 1u);
        EXPECT_EQ(p.cells, count[i]);
        EXPECT_EQ(p.bounds, bounds[i]);
        // Neighbours: exactly the 4-adjacent provinces, ascending.
        std::vector<std::uint32_t> nb;
        for (const ProvinceId q : p.neighbours) nb.push_back(q.value);
        EXPECT_EQ(nb, std::vector<std::uint32_t>(adjacent[i].begin(), adjacent[i].end())) << i;
        EXPECT_TRUE(names.insert(p.name).second) << p.name;
        bool sea_neighbour = false;
        for (const ProvinceId q : p.neighbours) sea_neighbour |= g.provinces[q.index()].sea;
        if (p.sea) {
            EXPECT_EQ(p.terrain, Terrain::Ocean);
            EXPECT_FALSE(p.landmass.has_value());
            EXPECT_FALSE(p.state.has_value());
            EXPECT_FALSE(p.coastal);
        } else {
            EXPECT_NE(p.terrain, Terrain::Ocean);
            ASSERT_TRUE(p.landmass.has_value());
            ASSERT_TRUE(p.state.has_value());
            ASSERT_LT(p.state->value, g.states.size());
            EXPECT_LT(*p.landmass, g.landmasses);
            EXPECT_EQ(g.states[p.state->index()].landmass, *p.landmass);
            EXPECT_EQ(p.coastal, sea_neighbour);
            for (const ProvinceId q : p.neighbours) {
                if (!g.provinces[q.index()].sea) {
                    EXPECT_EQ(g.provinces[q.index()].landmass, p.landmass);
                }
            }
        }
    }
    // Landmasses are numbered in the order of their lowest province.
    std::uint32_t next = 0;
    for (const ProvinceGeo& p : g.land_provinces()) {
        if (*p.landmass == next) ++next;
        EXPECT_LT(*p.landmass, next);
    }
    EXPECT_EQ(next, g.landmasses);

    for (std::size_t s = 0; s < g.states.size(); ++s) {
        const StateGeo& st = g.states[s];
        EXPECT_EQ(st.id.value, s);
        EXPECT_TRUE(names.insert(st.name).second) << st.name;
        EXPECT_TRUE(std::is_sorted(st.provinces.begin(), st.provinces.end()));
        EXPECT_EQ(g.provinces[st.seed.index()].state, st.id);
        for (const ProvinceId p : st.provinces) EXPECT_EQ(g.provinces[p.index()].state, st.id);
        EXPECT_TRUE(std::is_sorted(st.neighbours.begin(), st.neighbours.end()));
        EXPECT_EQ(std::adjacent_find(st.neighbours.begin(), st.neighbours.end()), st.neighbours.end());
        for (const StateId t : st.neighbours) {
            EXPECT_NE(t, st.id);
            EXPECT_EQ(g.states[t.index()].landmass, st.landmass);
            const auto& back = g.states[t.index()].neighbours;
            EXPECT_TRUE(std::binary_search(back.begin(), back.end(), st.id));
        }
    }
}

const Geography& default_map() {
    static const Geography g = mapgen::generate(MapGenParams::defaults(), nullptr);
    return g;
}

TEST(MapGen, DefaultMapDeterministicAndPinned) {
    const Geography& g = default_map();
    const Geography again = mapgen::generate(MapGenParams::defaults(), nullptr);
    EXPECT_TRUE(g == again);
    // Recorded once from this generator, after its full output was compared equal
    // with an independent, operation-by-operation transcription: pins the default
    // map against accidental change. A deliberate change of the generator updates it.
    EXPECT_EQ(map_hash(g), 13047009999500465999ull);
    EXPECT_EQ(g.provinces.size(), 1248u);
    EXPECT_EQ(g.states.size(), 164u);
    EXPECT_EQ(g.landmasses, 11u);
}

TEST(MapGen, SmallMapsPinned) {
    // Recorded once, after the full output of both maps (raster, elevation image,
    // every province and state field) was compared equal with an independent,
    // operation-by-operation transcription of the generator. They pin the map
    // against accidental change; a deliberate change of the generator updates them.
    const Geography generated = mapgen::generate(MapGenParams{1936, 200, 100, 0.42f, 60, 10, 1, {}}, nullptr);
    EXPECT_EQ(generated.provinces.size(), 73u);
    EXPECT_EQ(generated.states.size(), 10u);
    EXPECT_EQ(map_hash(generated), 12073848858933357679ull);

    // A coarse 23 x 17 image stretched over 150 x 100 cells, latitudes 65 to -40.
    std::vector<std::uint8_t> height, moisture;
    for (std::uint32_t y = 0; y < 17; ++y) {
        for (std::uint32_t x = 0; x < 23; ++x) {
            height.push_back(static_cast<std::uint8_t>((x * 37 + y * 91 + (x * y) % 50) % 256));
            moisture.push_back(static_cast<std::uint8_t>((x * 13 + y * 77) % 256));
        }
    }
    const mapgen::MapImage image{height, moisture, 23, 17, 65.0f, -40.0f};
    const Geography content = mapgen::generate(MapGenParams{8, 150, 100, 0.3f, 40, 6, 1, "m"}, &image);
    EXPECT_EQ(content.provinces.size(), 45u);
    EXPECT_EQ(content.states.size(), 8u);
    EXPECT_EQ(content.landmasses, 5u);
    EXPECT_EQ(map_hash(content), 10779456486549059538ull);
}

TEST(MapGen, DefaultMapInvariants) {
    const Geography& g = default_map();
    check_invariants(g);
    // Near the wanted counts (not equal), and the land share near the ratio.
    std::size_t land = 0, sea = 0, land_cells = 0;
    for (const ProvinceGeo& p : g.provinces) {
        (p.sea ? sea : land) += 1;
        if (!p.sea) land_cells += p.cells;
    }
    EXPECT_GT(land, 900u);
    EXPECT_LT(land, 1300u);
    EXPECT_GT(sea, 100u);
    EXPECT_LT(sea, 200u);
    const double share = static_cast<double>(land_cells) / static_cast<double>(g.cells.size());
    EXPECT_NEAR(share, 0.42, 0.03);
    // Every land class occurs on a map this size.
    std::set<Terrain> seen;
    for (const ProvinceGeo& p : g.provinces) seen.insert(p.terrain);
    EXPECT_EQ(seen.size(), terrain_count);
}

TEST(MapGen, SmallMapsKeepInvariants) {
    const MapGenParams cases[] = {
        {1, 200, 100, 0.42f, 60, 10, 4, {}},  {2, 120, 90, 0.7f, 30, 5, 2, {}},
        {3, 64, 64, 0.3f, 1, 1, 1, {}},       {4, 300, 40, 0.5f, 500, 500, 3, {}},
        {5, 50, 50, 0.05f, 0, 0, 1, {}},      {6, 1, 1, 0.5f, 1, 1, 1, {}},
        {7, 17, 3, 0.9f, 4, 4, 1, {}},
        // Extreme aspect ratios: rows wider than the noise column cache, one column.
        {8, 70000, 3, 0.4f, 2000, 100, 1, {}}, {9, 1, 70000, 0.4f, 300, 300, 1, {}},
    };
    for (const MapGenParams& p : cases) {
        SCOPED_TRACE(p.seed);
        const Geography g = mapgen::generate(p, nullptr);
        check_invariants(g);
        EXPECT_TRUE(g == mapgen::generate(p, nullptr));
    }
}

TEST(MapGen, LandRatioIsClamped) {
    const auto with = [](float r) {
        return mapgen::generate(MapGenParams{11, 160, 80, r, 40, 8, 2, {}}, nullptr);
    };
    const Geography low = with(0.05f), high = with(0.95f);
    const auto same_map = [](const Geography& a, const Geography& b) {
        return a.cells == b.cells && a.elevation == b.elevation && a.provinces == b.provinces && a.states == b.states;
    };
    EXPECT_TRUE(same_map(with(0.0f), low));
    EXPECT_TRUE(same_map(with(-4.0f), low));
    EXPECT_TRUE(same_map(with(std::numeric_limits<float>::quiet_NaN()), low));
    EXPECT_TRUE(same_map(with(1.0f), high));
    EXPECT_TRUE(same_map(with(7.0f), high));
    EXPECT_FALSE(same_map(low, high));
}

TEST(MapGen, UnusableImageGivesTheGeneratedMap) {
    MapGenParams p{21, 100, 60, 0.4f, 20, 4, 2, {}};
    const Geography plain = mapgen::generate(p, nullptr);
    p.map = "nowhere";
    const std::vector<std::uint8_t> plane(6, 200);
    // Planes that do not hold data_width x data_height bytes, or an empty image.
    const mapgen::MapImage wrong{plane, plane, 2, 2, 60.0f, -40.0f};
    const mapgen::MapImage empty{{}, {}, 0, 0, 60.0f, -40.0f};
    for (const mapgen::MapImage* image : {static_cast<const mapgen::MapImage*>(nullptr), &wrong, &empty}) {
        const Geography g = mapgen::generate(p, image);
        EXPECT_EQ(g.params, p);  // the content map id is kept even when the map was not used
        EXPECT_EQ(g.cells, plain.cells);
        EXPECT_EQ(g.provinces, plain.provinces);
        EXPECT_EQ(g.states, plain.states);
    }
}

// ---------------------------------------------------------------------------
// Content map images

/// An image of the map's own size: sampling then reads each byte unblended.
struct Image {
    std::uint32_t w, h;
    std::vector<std::uint8_t> height, moisture;
    Image(std::uint32_t w_, std::uint32_t h_) : w(w_), h(h_), height(w_ * h_, 60), moisture(w_ * h_, 128) {}
    void land(std::uint32_t x0, std::uint32_t y0, std::uint32_t bw, std::uint32_t bh, std::uint32_t cells,
              std::uint8_t v = 200) {
        for (std::uint32_t y = y0; y < y0 + bh; ++y)
            for (std::uint32_t x = x0; x < x0 + bw && cells > 0; ++x, --cells) height[y * w + x] = v;
    }
    mapgen::MapImage view() const { return mapgen::MapImage{height, moisture, w, h, 70.0f, -50.0f}; }
};

std::size_t land_cells(const Geography& g) {
    std::size_t n = 0;
    for (const ProvinceGeo& p : g.land_provinces()) n += p.cells;
    return n;
}

TEST(ContentMap, IslandsOfTwentyCellsStay) {
    Image img(60, 40);
    img.land(5, 5, 5, 4, 19);    // 19 cells: dropped
    img.land(20, 5, 5, 4, 20);   // 20 cells: kept
    img.land(35, 20, 20, 15, 300);
    const mapgen::MapImage view = img.view();
    const Geography g = mapgen::generate(MapGenParams{5, 60, 40, 0.3f, 1, 3, 1, "m"}, &view);
    check_invariants(g);
    EXPECT_EQ(land_cells(g), 320u);
    EXPECT_TRUE(g.provinces[g.province_at(5, 5).value].sea);
    EXPECT_FALSE(g.provinces[g.province_at(20, 5).value].sea);
    EXPECT_EQ(g.landmasses, 2u);
    // The island of 20 cells: one landmass, one state, seeded on its one province.
    const ProvinceGeo& island = g.provinces[g.province_at(20, 5).value];
    EXPECT_EQ(island.cells, 20u);
    EXPECT_EQ(g.states[island.state->index()].provinces, std::vector<ProvinceId>{island.id});
    EXPECT_EQ(g.states[island.state->index()].seed, island.id);
}

TEST(ContentMap, LakesBelowFourHundredCellsFill) {
    Image img(60, 60);
    img.land(0, 0, 60, 60, 3600);
    for (std::uint32_t i = 0; i < 399; ++i) img.height[(5 + i / 20) * 60 + 2 + i % 20] = 60;   // 399-cell lake
    for (std::uint32_t i = 0; i < 400; ++i) img.height[(30 + i / 20) * 60 + 30 + i % 20] = 60;  // 400-cell lake
    const mapgen::MapImage view = img.view();
    const Geography g = mapgen::generate(MapGenParams{6, 60, 60, 0.3f, 12, 2, 1, "m"}, &view);
    check_invariants(g);
    EXPECT_EQ(land_cells(g), 3600u - 400u);
    EXPECT_FALSE(g.provinces[g.province_at(2, 5).value].sea);
    EXPECT_TRUE(g.provinces[g.province_at(30, 30).value].sea);
    // A filled lake encodes as land at the sea level or above.
    EXPECT_GE(g.elevation[5 * 60 + 2], 128);
}

TEST(ContentMap, BilinearSamplingOfACoarserImage) {
    // A 2 x 1 image, left water and right land, stretched over 40 x 30 cells:
    // the land edge lies where the blend reaches 127.5, in the middle.
    std::vector<std::uint8_t> height{0, 255}, moisture{0, 255};
    const mapgen::MapImage view{height, moisture, 2, 1, 10.0f, -10.0f};
    const Geography g = mapgen::generate(MapGenParams{8, 40, 30, 0.3f, 6, 2, 1, "m"}, &view);
    check_invariants(g);
    for (std::uint32_t y = 0; y < 30; ++y) {
        for (std::uint32_t x = 0; x < 40; ++x) {
            // Column blend: fx = (x + 0.5) * 2 / 40 - 0.5, clamped to 0 .. 1; land from x = 20.
            EXPECT_EQ(g.provinces[g.province_at(x, y).value].sea, x < 20) << x << "," << y;
        }
    }
}

/// The data text of a map: both planes, zlib-compressed and base64-encoded.
std::string encode_planes(const std::vector<std::uint8_t>& height, const std::vector<std::uint8_t>& moisture) {
    std::vector<std::uint8_t> raw = height;
    raw.insert(raw.end(), moisture.begin(), moisture.end());
    uLongf size = compressBound(raw.size());
    std::vector<std::uint8_t> z(size);
    EXPECT_EQ(compress2(z.data(), &size, raw.data(), raw.size(), 9), Z_OK);
    z.resize(size);
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    std::uint32_t bits = 0;
    int pending = 0;
    for (const std::uint8_t b : z) {
        bits = (bits << 8) | b;
        pending += 8;
        while (pending >= 6) {
            pending -= 6;
            text.push_back(alphabet[(bits >> pending) & 63]);
        }
    }
    if (pending > 0) text.push_back(alphabet[(bits << (6 - pending)) & 63]);
    return text;
}

TEST(ContentMap, ChosenFromTheContentMaps) {
    Image img(50, 30);
    img.land(10, 5, 30, 20, 600);
    img.moisture.assign(img.moisture.size(), 200);
    const auto def = [&](std::string id, std::string data) {
        content::MapDef d;
        d.id = std::move(id);
        d.width = 50;
        d.height = 30;
        d.north = 70.0f;
        d.south = -50.0f;
        d.data_width = img.w;
        d.data_height = img.h;
        d.data = std::make_shared<const std::string>(std::move(data));
        return d;
    };
    const std::string good = encode_planes(img.height, img.moisture);
    // The first map of an id counts, even when a later one would decode.
    const std::vector<content::MapDef> maps{def("broken", "not base64!"), def("m", good), def("m", "\t"),
                                            def("broken", good)};
    MapGenParams p{9, 50, 30, 0.3f, 8, 2, 1, "m"};
    const mapgen::MapImage view = img.view();
    const Geography from_image = mapgen::generate(p, &view);
    const Geography chosen = mapgen::generate(p, maps);
    EXPECT_TRUE(chosen == from_image);
    EXPECT_EQ(land_cells(chosen), 600u);
    content::Content c;
    c.maps = maps;
    EXPECT_TRUE(mapgen::generate(p, c) == from_image);

    MapGenParams plain = p;
    plain.map.reset();
    const Geography generated = mapgen::generate(plain, nullptr);
    for (const char* id : {"broken", "absent"}) {
        p.map = id;
        const Geography g = mapgen::generate(p, maps);
        EXPECT_EQ(g.params, p);
        EXPECT_EQ(g.cells, generated.cells) << id;
        EXPECT_EQ(g.provinces, generated.provinces) << id;
    }
    EXPECT_TRUE(mapgen::generate(plain, maps) == generated);
}

}  // namespace
}  // namespace corvane
