#include "ext/borders.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "ext/raster_fixture.hpp"
#include "sim/scenario_fixture.hpp"
#include "sim/world_fixture.hpp"

namespace corvane::ext::borders {
namespace {

using testing::MapBuilder;
using Lattice = std::vector<Point>;

// A map of `provinces` plains provinces painted from the rows.
Geography raster(std::uint32_t provinces, const std::vector<std::string>& rows) {
    MapBuilder m;
    for (std::uint32_t p = 0; p < provinces; ++p) m.province(Terrain::Plains, Vec2{});
    testing::paint(m.g, rows);
    return m.g;
}

Segment across(std::uint32_t x, std::uint32_t y) { return Segment{{x, y}, {x + 1, y}}; }
Segment down(std::uint32_t x, std::uint32_t y) { return Segment{{x, y}, {x, y + 1}}; }

TEST(Borders, SinglePixelInsideAnotherProvince) {
    const Geography g = raster(2, {"00000", "00000", "00100", "00000", "00000"});
    const std::vector<Border> all = extract(g);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].a, ProvinceId{0});
    EXPECT_EQ(all[0].b, ProvinceId{1});
    // The segments in raster order: top, left, right, bottom.
    const std::vector<Segment> segments{across(2, 2), down(2, 2), down(3, 2), across(2, 3)};
    const std::vector<Lattice> chained = chain(segments);
    ASSERT_EQ(chained.size(), 1u);
    EXPECT_EQ(chained[0], (Lattice{{2, 2}, {3, 2}, {3, 3}, {2, 3}, {2, 2}}));
    const Polyline straight = straighten(chained[0]);
    EXPECT_EQ(straight.size(), 5u);
    const Polyline simple = simplify(straight, 1.0f);
    EXPECT_EQ(simple, (Polyline{{2, 2}, {3, 3}, {2, 2}}));
    const Polyline smoothed = smooth(simple);
    ASSERT_EQ(smoothed.size(), 17u);
    EXPECT_EQ(smoothed.front(), smoothed.back());
    ASSERT_EQ(all[0].lines.size(), 1u);
    EXPECT_EQ(all[0].lines[0], smoothed);
}

TEST(Borders, StraightVerticalSplitStaysTwoPoints) {
    const std::vector<std::string> rows(6, std::string(11, '1') + std::string(9, '0'));
    const Geography g = raster(2, rows);
    const std::vector<Border> all = extract(g);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].a, ProvinceId{0});
    EXPECT_EQ(all[0].b, ProvinceId{1});
    std::vector<Segment> segments;
    for (std::uint32_t y = 0; y < 6; ++y) segments.push_back(down(11, y));
    const std::vector<Lattice> chained = chain(segments);
    ASSERT_EQ(chained.size(), 1u);
    EXPECT_EQ(chained[0], (Lattice{{11, 0}, {11, 1}, {11, 2}, {11, 3}, {11, 4}, {11, 5}, {11, 6}}));
    EXPECT_EQ(straighten(chained[0]), (Polyline{{11, 0}, {11, 6}}));
    EXPECT_EQ(all[0].lines, (std::vector<Polyline>{{{11, 0}, {11, 6}}}));
}

TEST(Borders, BordersComeInPairOrderForEveryCombination) {
    // 2 | 1 | 0 in stripes, then a sea row under all of them (province 3).
    MapBuilder m;
    for (int p = 0; p < 3; ++p) m.province(Terrain::Plains, Vec2{});
    m.province(Terrain::Ocean, Vec2{});
    testing::paint(m.g, {"221100", "221100", "333333"});
    const std::vector<Border> all = extract(m.g);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ids;
    for (const Border& b : all) ids.emplace_back(b.a.value, b.b.value);
    EXPECT_EQ(ids, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 1}, {0, 3}, {1, 2}, {1, 3}, {2, 3}}));
}

TEST(Borders, SingleProvinceHasNoBorders) {
    const Geography g = raster(1, {"000", "000"});
    EXPECT_TRUE(extract(g).empty());
    EXPECT_TRUE(lines(g).empty());
    const engine::Dictionary mesh_dict = mesh(g);
    ASSERT_EQ(mesh_dict.size(), 6u);
    EXPECT_EQ(engine::to_text(mesh_dict),
              "{ \"vertices\": [], \"normals\": [], \"uv\": [], \"uv2\": [], \"indices\": [], \"pairs\": [] }");
}

TEST(Borders, ChainOrder) {
    struct Case {
        const char* name;
        std::vector<Segment> segments;
        std::vector<Lattice> want;
    };
    const Case cases[] = {
        // Start points by x, then y: (1, 3) comes before (5, 0).
        {"start points by x then y", {down(5, 0), across(1, 3)}, {{{1, 3}, {2, 3}}, {{5, 0}, {5, 1}}}},
        // (1, 1) has three arms: three walks from it, each taking the first
        // unwalked segment of the point's list.
        {"repeated walks from one point",
         {across(1, 1), down(1, 1), across(0, 1), down(0, 1), down(0, 2), across(0, 3), across(1, 3)},
         {{{1, 1}, {2, 1}}, {{1, 1}, {1, 2}}, {{1, 1}, {0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3}}}},
        // Open lines first; a loop starts at the first point of its first
        // unwalked segment (the bottom edge here) and turns by segment order.
        {"loops after open lines, from a segment's first point",
         {across(5, 6), across(5, 5), down(5, 5), down(6, 5), down(9, 9)},
         {{{9, 9}, {9, 10}}, {{5, 6}, {6, 6}, {6, 5}, {5, 5}, {5, 6}}}},
        // A checkerboard corner: four segments meet at (1, 1); the walk keeps
        // taking the first unwalked one there.
        {"degree four",
         {across(0, 1), down(1, 0), down(1, 1), across(1, 1)},
         {{{0, 1}, {1, 1}, {1, 0}}, {{1, 2}, {1, 1}, {2, 1}}}},
    };
    for (const Case& c : cases) EXPECT_EQ(chain(c.segments), c.want) << c.name;
    EXPECT_TRUE(chain({}).empty());
}

TEST(Borders, StraightenKeepsOnlyCorners) {
    EXPECT_EQ(straighten(Lattice{{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {3, 2}}),
              (Polyline{{0, 0}, {2, 0}, {2, 2}, {3, 2}}));
    EXPECT_EQ(straighten(Lattice{{4, 4}}), (Polyline{{4, 4}}));
    EXPECT_TRUE(straighten(Lattice{}).empty());
}

TEST(Borders, SimplifyTieRules) {
    struct Case {
        const char* name;
        Polyline in;
        Polyline want;
    };
    const Case cases[] = {
        {"two points", {{0, 0}, {5, 5}}, {{0, 0}, {5, 5}}},
        {"within tolerance", {{0, 0}, {2, 0.9f}, {4, 0}}, {{0, 0}, {4, 0}}},
        {"beyond tolerance", {{0, 0}, {2, 1.1f}, {4, 0}}, {{0, 0}, {2, 1.1f}, {4, 0}}},
        // (1, 2) and (2, 2) lie equally far from the chord: the first is kept.
        {"first point on equal distances", {{0, 0}, {1, 2}, {2, 2}, {3, 0}}, {{0, 0}, {1, 2}, {3, 0}}},
        // (4, 1) and (1, 4) lie equally far from the start: the split is at the later.
        {"closed split at the later index",
         {{0, 0}, {4, 0}, {4, 1}, {1, 4}, {0, 4}, {0, 0}},
         {{0, 0}, {4, 0}, {1, 4}, {0, 0}}},
        // The projection is clamped: (6, 0.5) is measured to the end point (4, 0).
        {"clamped projection", {{0, 0}, {6, 0.5f}, {4, 0}}, {{0, 0}, {6, 0.5f}, {4, 0}}},
    };
    for (const Case& c : cases) EXPECT_EQ(simplify(c.in, 1.0f), c.want) << c.name;
}

TEST(Borders, SmoothingDoublesPointsEachPass) {
    const Polyline open{{0, 0}, {4, 0}, {4, 4}};
    const Polyline s = smooth(open);
    ASSERT_EQ(s.size(), 3u * 8);  // 2n per pass
    EXPECT_EQ(s.front(), (Vec2{0, 0}));
    EXPECT_EQ(s.back(), (Vec2{4, 4}));
    EXPECT_EQ(s[1], (Vec2{0.0625f, 0}));  // a quarter of the way, three times over
    const Polyline closed{{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}};
    const Polyline c = smooth(closed);
    ASSERT_EQ(c.size(), 33u);  // 5 -> 9 -> 17 -> 33: 2n - 1 per pass
    EXPECT_EQ(c.front(), c.back());
    EXPECT_EQ(c.front(), (Vec2{1.75f, 0}));
    EXPECT_EQ(smooth(Polyline{{1, 1}, {2, 2}}), (Polyline{{1, 1}, {2, 2}}));
}

TEST(Borders, LinesAreCentred) {
    const std::vector<std::string> rows(6, std::string(11, '1') + std::string(9, '0'));
    const engine::Array l = lines(raster(2, rows));
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(engine::to_text(l[0]), "{ \"a\": 0, \"b\": 1, \"lines\": [[(1.0, -3.0), (1.0, 3.0)]] }");
}

TEST(Borders, MeshHasOneQuadPerSegment) {
    // Border 0 has a two-segment line and a line of one zero-length segment;
    // border 1 has only a segment that is too short: it still names its pair.
    const std::vector<Border> all{
        Border{ProvinceId{2}, ProvinceId{5}, {{{11, 0}, {11, 6}, {14, 10}}, {{3, 3}, {3, 3}}}},
        Border{ProvinceId{4}, ProvinceId{9}, {{{3, 3}, {3.00005f, 3}}}},
    };
    const engine::Dictionary d = mesh(all, 20, 6);
    std::vector<std::string> keys;
    for (const auto& e : d) keys.push_back(engine::to_text(e.key));
    EXPECT_EQ(keys, (std::vector<std::string>{"vertices", "normals", "uv", "uv2", "indices", "pairs"}));
    const auto& vertices = *d.find("vertices")->get_if<engine::PackedVector3Array>();
    const auto& normals = *d.find("normals")->get_if<engine::PackedVector3Array>();
    const auto& uv = *d.find("uv")->get_if<engine::PackedVector2Array>();
    const auto& uv2 = *d.find("uv2")->get_if<engine::PackedVector2Array>();
    const auto& indices = *d.find("indices")->get_if<engine::PackedInt32Array>();
    const auto& pairs = *d.find("pairs")->get_if<engine::PackedInt32Array>();
    EXPECT_EQ(vertices, (engine::PackedVector3Array{{1, 0, -3}, {1, 0, -3}, {1, 0, 3}, {1, 0, 3},
                                                    {1, 0, 3}, {1, 0, 3}, {4, 0, 7}, {4, 0, 7}}));
    EXPECT_EQ(normals, (engine::PackedVector3Array{{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1},
                                                   {0.6f, 0, 0.8f}, {0.6f, 0, 0.8f}, {0.6f, 0, 0.8f}, {0.6f, 0, 0.8f}}));
    EXPECT_EQ(uv, (engine::PackedVector2Array{{-1, 0}, {1, 0}, {-2, 0}, {2, 0}, {-1, 0}, {1, 0}, {-2, 0}, {2, 0}}));
    EXPECT_EQ(uv2, engine::PackedVector2Array(8, engine::Vector2{2, 5}));
    EXPECT_EQ(indices, (engine::PackedInt32Array{0, 1, 2, 1, 3, 2, 4, 5, 6, 5, 7, 6}));
    EXPECT_EQ(pairs, (engine::PackedInt32Array{2, 5, 4, 9}));

    // The border index rides in uv.y.
    const std::vector<Border> two{Border{ProvinceId{0}, ProvinceId{1}, {}},
                                  Border{ProvinceId{0}, ProvinceId{2}, {{{0, 0}, {1, 0}}}}};
    const engine::Dictionary d2 = mesh(two, 2, 2);
    EXPECT_EQ(*d2.find("uv")->get_if<engine::PackedVector2Array>(),
              (engine::PackedVector2Array{{-1, 1}, {1, 1}, {-2, 1}, {2, 1}}));
}

TEST(Borders, MeshOfAMapSkipsTheDoubledBackSegments) {
    const Geography g = raster(2, {"00000", "00000", "00100", "00000", "00000"});
    const std::vector<Border> all = extract(g);
    const engine::Dictionary d = mesh(g);
    // The loop around the pixel runs out along a diagonal and back: smoothing
    // leaves two points doubled at the far end, and their segments are skipped.
    ASSERT_EQ(all.at(0).lines.at(0).size(), 17u);
    std::size_t quads = 0;
    const Polyline& line = all[0].lines[0];
    for (std::size_t i = 0; i + 1 < line.size(); ++i) quads += line[i] == line[i + 1] ? 0 : 1;
    EXPECT_EQ(quads, 14u);
    EXPECT_EQ(d.find("vertices")->get_if<engine::PackedVector3Array>()->size(), 4 * quads);
    EXPECT_EQ(d.find("indices")->get_if<engine::PackedInt32Array>()->size(), 6 * quads);
    EXPECT_EQ(*d.find("pairs")->get_if<engine::PackedInt32Array>(), (engine::PackedInt32Array{0, 1}));
}

TEST(Borders, Kinds) {
    // Provinces 0..5 land in states {0, 1, 2} {3, 4, 5}; 0, 1 ARN, 2, 3 BEL, 4, 5 COR; 6, 7 sea.
    const Geography g = testing::chain_map();
    WorldState w = testing::fixture_world();
    w.provinces[6].owner = CountryId{0};  // owners of sea provinces do not count
    w.provinces[7].owner = CountryId{1};
    const engine::PackedInt32Array pairs{0, 1, 1, 2, 2, 3, 5, 6, 6, 7, 3, 7, 7, 3};
    const engine::PackedByteArray want{0, 2, 1, 3, 4, 3, 3};
    EXPECT_EQ(kinds(g, w, pairs), want);
    // Occupation alone changes nothing: the owner counts.
    w.provinces[1].controller = CountryId{1};
    w.provinces[2].controller = CountryId{0};
    EXPECT_EQ(kinds(g, w, pairs), want);
    EXPECT_TRUE(kinds(g, w, {}).empty());

    EXPECT_THROW(kinds(g, w, {3}), std::invalid_argument);
    EXPECT_THROW(kinds(g, w, {0, 8}), std::out_of_range);
    EXPECT_THROW(kinds(g, w, {-1, 0}), std::out_of_range);
}

}  // namespace
}  // namespace corvane::ext::borders
