/*
 * Checks the map image routines against a hand-built world: the rasters of province ids and
 * elevation, the paired colour and data textures with one texel per province, the colour ramps and
 * per-mode colours, fog visibility, point queries, capitals and the news excerpt image. Most tests
 * build SmallWorld, whose owners, occupation, dead country and sea province each show up in some
 * texel. Small helpers decode texels from the raw bytes of the returned images, so the tests pin
 * the byte layout as well as the values.
 */
#include "ext/map_images.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "ext/raster_fixture.hpp"
#include "sim/content/content.hpp"
#include "sim/scenario_fixture.hpp"

namespace corvane::ext::map_images {
namespace {

using engine::Image;
using engine::Ref;
using testing::MapBuilder;

// Eight provinces of 2 x 2 pixels:
//
//     0 0 1 1 2 2 3 3        states {0, 1} {2, 3} {4, 5} {6}; 7 is sea
//     0 0 1 1 2 2 3 3        A (0) owns 0, 1; B (1) owns 2..5; 6 is unowned land
//     4 4 5 5 6 6 7 7        A occupies 5; C (2) is dead
//     4 4 5 5 6 6 7 7
struct SmallWorld {
    content::Content content = testing::tiny_content();
    Geography geo;
    WorldState world;

    SmallWorld() {
        MapBuilder m;
        const Terrain terrain[8] = {Terrain::Plains, Terrain::Forest, Terrain::Hills,  Terrain::Mountains,
                                    Terrain::Desert, Terrain::Marsh,  Terrain::Tundra, Terrain::Ocean};
        for (const Terrain t : terrain) m.province(t, Vec2{});
        m.state({ProvinceId{0}, ProvinceId{1}}, 0);
        m.state({ProvinceId{2}, ProvinceId{3}}, 0);
        m.state({ProvinceId{4}, ProvinceId{5}}, 0);
        m.state({ProvinceId{6}}, 0);
        geo = m.g;
        // Each character is one pixel's province id, which gives the 8 x 4 raster drawn above with
        // four cells per province.
        testing::paint(geo, {"00112233", "00112233", "44556677", "44556677"});
        // Capitals are provinces 0, 2 and 6, but C's never shows in capitals() because C is dead.
        std::vector<Country> countries{testing::plain_country(content, 0, ProvinceId{0}),
                                       testing::plain_country(content, 1, ProvinceId{2}),
                                       testing::plain_country(content, 2, ProvinceId{6})};
        countries[0].color = {200, 10, 10};
        countries[1].color = {10, 200, 10};
        countries[2].color = {1, 2, 3};
        countries[2].alive = false;
        // The owner list is per state: state 0 goes to A, states 1 and 2 to B, and state 3 to
        // nobody.
        world = testing::world_on(geo, content, countries, {CountryId{0}, CountryId{1}, CountryId{1}, std::nullopt});
        world.provinces[5].controller = CountryId{0};
        // Equal populations give equal densities, which the density mode paints at the low end;
        // the sea's population is then zeroed.
        for (ProvinceState& p : world.provinces) p.population = 4000;
        world.provinces[7].population = 0;
    }
};

// The four floats of data texel k.
std::array<float, 4> data_texel(const Image& image, std::size_t k) {
    std::array<float, 4> out{};
    // An RGBAF texel is four 32-bit floats, 16 bytes, so texel k starts at byte 16 k.
    std::memcpy(out.data(), image.data().data() + 16 * k, 16);
    return out;
}

Rgb colour_texel(const Image& image, std::size_t k) {
    const std::uint8_t* at = image.data().data() + 4 * k;
    return Rgb{at[0], at[1], at[2]};
}

Ref<Image> image_at(const engine::Array& a, std::size_t i) { return Ref<Image>::from_variant(a[i]); }

// The third channel holds flags + 16 x terrain, so the flags are its low four bits; for example 1
// + 2 + 16 x 3 = 51 gives 51 mod 16 = 3.
std::uint32_t flags_of(const std::array<float, 4>& texel) { return static_cast<std::uint32_t>(texel[2]) % 16; }

Rgb news_pixel(const Image& image, std::int64_t j, std::int64_t i) {
    // RGB8 is three bytes per pixel in row-major order, with j the column and i the row.
    const std::uint8_t* at = image.data().data() + 3 * (i * image.width() + j);
    return Rgb{at[0], at[1], at[2]};
}

TEST(MapImages, RastersHoldIdsAsFloatsAndElevationAsBytes) {
    SmallWorld s;
    const Ref<Image> ids = province_map_image(s.geo);
    ASSERT_TRUE(ids);
    EXPECT_EQ(ids->format(), Image::Format::RF);
    EXPECT_EQ(ids->width(), 8);
    EXPECT_EQ(ids->height(), 4);
    EXPECT_FALSE(ids->has_mipmaps());
    for (std::size_t c = 0; c < s.geo.cells.size(); ++c) {
        const std::uint8_t* at = ids->data().data() + 4 * c;
        // The four bytes are joined little-endian and read as a float, which must equal the cell's
        // province id; the last cell holds 7.0.
        const std::uint32_t bits = at[0] | (at[1] << 8) | (at[2] << 16) | (std::uint32_t{at[3]} << 24);
        EXPECT_EQ(std::bit_cast<float>(bits), static_cast<float>(s.geo.cells[c].value)) << c;
    }
    const Ref<Image> elevation = elevation_image(s.geo);
    EXPECT_EQ(elevation->format(), Image::Format::L8);
    EXPECT_EQ(elevation->width(), 8);
    EXPECT_EQ(elevation->height(), 4);
    // Elevation bytes pass through unchanged.
    EXPECT_EQ(elevation->data(), s.geo.elevation);
}

TEST(MapImages, TexturesAre1024WideWithOneTexelPerProvince) {
    const content::Content content = testing::tiny_content();
    for (const std::uint32_t n : {1024u, 1025u}) {
        MapBuilder m(n, 1);
        for (std::uint32_t p = 0; p < n; ++p) {
            m.province(p % 2 ? Terrain::Ocean : Terrain::Hills, Vec2{});
            m.g.cells.push_back(ProvinceId{p});
        }
        const WorldState world = testing::world_on(m.g, content, {}, {});
        const engine::Array images = info_images(m.g, world, Fog{}, 0, -1, -1);
        ASSERT_EQ(images.size(), 2u);
        const Ref<Image> colour = image_at(images, 0);
        const Ref<Image> data = image_at(images, 1);
        // 1025 provinces spill one texel into a second row of 1024.
        const int rows = n == 1024 ? 1 : 2;
        EXPECT_EQ(colour->format(), Image::Format::RGBA8);
        EXPECT_EQ(data->format(), Image::Format::RGBAF);
        EXPECT_EQ(colour->width(), 1024);
        EXPECT_EQ(data->width(), 1024);
        EXPECT_EQ(colour->height(), rows);
        EXPECT_EQ(data->height(), rows);
        // Province k at (k mod 1024, k div 1024): the last one is land (Hills) or sea.
        const std::size_t last = n - 1;
        // This works out to last itself: for n = 1025, last = 1024 sits at row 1, column 0, which
        // is texel 1024.
        const std::size_t texel = (last / 1024) * 1024 + last % 1024;
        const std::array<float, 4> d = data_texel(*data, texel);
        const bool land = last % 2 == 0;
        // An unowned Hills province has owner 0, state 0, the land flag 1 and terrain code 3,
        // giving 1 + 48 = 49; a sea province is all zero.
        EXPECT_EQ(d[2], land ? 1.0f + 16.0f * 3 : 0.0f);
        EXPECT_EQ(colour_texel(*colour, texel), land ? unowned_land : sea_color);
        EXPECT_EQ(colour->data()[4 * texel + 3], 255);
        // Texels past the last province are zero in both images, alpha included.
        for (std::size_t k = n; k < 1024u * rows; ++k) {
            for (int b = 0; b < 4; ++b) ASSERT_EQ(colour->data()[4 * k + b], 0) << k;
            for (int b = 0; b < 16; ++b) ASSERT_EQ(data->data()[16 * k + b], 0) << k;
        }
    }
}

TEST(MapImages, DataTexelsPackOwnerStateFlagsAndTerrain) {
    SmallWorld s;
    // Mode 0 with province 2 selected, seen by country 0 under the default fog.
    const engine::Array images = info_images(s.geo, s.world, Fog{}, 0, 2, 0);
    const Ref<Image> data = image_at(images, 1);
    // Owner + 1, state + 1, flags + 16 x terrain, occupier colour.
    const std::array<float, 4> expected[8] = {
        {1, 1, 1 + 16 * 1, 0},
        {1, 1, 1 + 16 * 2, 0},
        {2, 2, 1 + 2 + 16 * 3, 0},
        {2, 2, 1 + 8 + 16 * 4, 0},
        {2, 3, 1 + 16 * 5, 0},
        {2, 3, 1 + 4 + 16 * 6, 200.0f + 256.0f * 10 + 65536.0f * 10},
        {0, 4, 1 + 16 * 7, 0},
        {0, 0, 8, 0},
    };
    // By these values, 1 marks land, 2 marks the selected province 2, 4 marks occupation (province
    // 5 held by A) and 8 marks provinces 3 and 7, which A cannot see. The occupier's colour is
    // packed as r + 256 g + 65536 b, here 200 + 2560 + 655360 = 658120. Unowned province 6 keeps
    // owner 0 but is state 4, which is index 3 plus one.
    for (std::size_t k = 0; k < 8; ++k) EXPECT_EQ(data_texel(*data, k), expected[k]) << k;
}

TEST(MapImages, ModesOutsideTheRangePaintAsPoliticalAndOnlyPoliticalMarksOccupation) {
    SmallWorld s;
    const engine::Array political = info_images(s.geo, s.world, Fog{}, 0, -1, 0);
    // Modes 6, -1 and 1000 lie outside 0..5 and must give textures byte-identical to mode 0.
    for (const std::int64_t mode : {std::int64_t{6}, std::int64_t{-1}, std::int64_t{1000}}) {
        const engine::Array other = info_images(s.geo, s.world, Fog{}, mode, -1, 0);
        EXPECT_EQ(image_at(other, 0)->data(), image_at(political, 0)->data()) << mode;
        EXPECT_EQ(image_at(other, 1)->data(), image_at(political, 1)->data()) << mode;
    }
    EXPECT_EQ(colour_texel(*image_at(political, 0), 0), (Rgb{200, 10, 10}));
    EXPECT_EQ(colour_texel(*image_at(political, 0), 5), (Rgb{10, 200, 10}));  // the owner counts
    EXPECT_EQ(colour_texel(*image_at(political, 0), 6), unowned_land);
    // Modes 1 to 5 set neither the occupied flag nor the occupier colour, even though province 5
    // is occupied.
    for (std::int64_t mode = 1; mode <= 5; ++mode) {
        const Ref<Image> data = image_at(info_images(s.geo, s.world, Fog{}, mode, -1, 0), 1);
        for (std::size_t k = 0; k < 8; ++k) {
            EXPECT_EQ(flags_of(data_texel(*data, k)) & flag_occupied, 0u) << mode << " " << k;
            EXPECT_EQ(data_texel(*data, k)[3], 0.0f) << mode << " " << k;
        }
    }
}

TEST(MapImages, SelectionAndSea) {
    SmallWorld s;
    // No selection, one past the last province, and a value far beyond 32 bits all leave every
    // selected flag clear.
    for (const std::int64_t selected : {std::int64_t{-1}, std::int64_t{8}, std::int64_t{1} << 40}) {
        const Ref<Image> data = image_at(info_images(s.geo, s.world, Fog{}, 0, selected, -1), 1);
        for (std::size_t k = 0; k < 8; ++k) EXPECT_EQ(flags_of(data_texel(*data, k)) & flag_selected, 0u);
    }
    // The sea province is painted sea_color in all six modes, even while selected.
    for (std::int64_t mode = 0; mode <= 5; ++mode) {
        const engine::Array images = info_images(s.geo, s.world, Fog{}, mode, 7, -1);
        const std::array<float, 4> sea = data_texel(*image_at(images, 1), 7);
        EXPECT_EQ(sea, (std::array<float, 4>{0, 0, 2, 0})) << mode;  // selected, not land, terrain 0
        EXPECT_EQ(colour_texel(*image_at(images, 0), 7), sea_color) << mode;
    }
}

TEST(MapImages, ColourRampsAndStateColours) {
    struct Case {
        Rgb got;
        Rgb want;
    };
    // The ramp clamps, so -3 paints like 0 and 7 like 1. Quarter points fall halfway between
    // stops: red (255 + 240) / 2 = 247.5 shows as 247. supply_color saturates at 1000, so 65535
    // gives the same green.
    const Case cases[] = {
        {ramp(0.0f), {255, 245, 200}}, {ramp(0.25f), {247, 197, 130}}, {ramp(0.5f), {240, 150, 60}},
        {ramp(0.75f), {190, 85, 45}},  {ramp(1.0f), {140, 20, 30}},    {ramp(-3.0f), {255, 245, 200}},
        {ramp(7.0f), {140, 20, 30}},   {supply_color(0), {190, 50, 40}}, {supply_color(250), {205, 120, 55}},
        {supply_color(750), {150, 180, 75}}, {supply_color(1000), {80, 170, 80}},
        {supply_color(65535), {80, 170, 80}}, {state_color(0), {190, 211, 226}}, {state_color(1), {186, 213, 195}},
        {state_color(2), {127, 158, 225}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].got, cases[i].want) << i;
}

TEST(MapImages, MapModes) {
    SmallWorld s;
    // Terrain.
    const std::vector<Rgb> terrain = province_colors(s.geo, s.world, 2, -1);
    // Terrain mode indexes terrain_colors by the terrain's enum value.
    for (std::size_t k = 0; k < 8; ++k) EXPECT_EQ(terrain[k], terrain_colors[static_cast<std::size_t>(s.geo.provinces[k].terrain)]);
    // States.
    const std::vector<Rgb> states = province_colors(s.geo, s.world, 1, -1);
    EXPECT_EQ(states[0], state_color(0));
    EXPECT_EQ(states[3], state_color(1));
    // Province 6 is alone in state 3.
    EXPECT_EQ(states[6], state_color(3));
    EXPECT_EQ(states[7], sea_color);
    // Density: equal everywhere paints the low end; otherwise the range spans the ramp.
    const std::vector<Rgb> flat = province_colors(s.geo, s.world, 3, -1);
    // The loop stops before 7 because the sea keeps sea_color.
    for (std::size_t k = 0; k < 7; ++k) EXPECT_EQ(flat[k], (Rgb{255, 245, 200})) << k;
    s.world.provinces[1].population = 4 * 1000 * 1000;  // a million per cell: the far end
    s.world.provinces[2].population = 4;                // one per cell: ln 1 = 0, the low end
    const std::vector<Rgb> density = province_colors(s.geo, s.world, 3, -1);
    // Per cell, provinces 1, 2 and 0 hold 1000000, 1 and 1000 people. With ln 1 = 0 at the low end
    // and ln 1e6 at the high end, province 0 falls at ln 1000 / ln 1e6 = 0.5, the ramp's middle
    // stop.
    EXPECT_EQ(density[1], ramp(1.0f));
    EXPECT_EQ(density[2], ramp(0.0f));
    EXPECT_EQ(density[0], ramp(static_cast<float>(std::log(1000.0) / std::log(1e6))));
    EXPECT_EQ(density[0], (Rgb{240, 150, 60}));
    EXPECT_EQ(density[7], sea_color);
    // Industry: no factories anywhere; then one state with all of them.
    for (std::size_t k = 0; k < 7; ++k) EXPECT_EQ(province_colors(s.geo, s.world, 4, -1)[k], no_industry) << k;
    s.world.states[1].civilian_factories = 3;
    s.world.states[1].military_factories = 1;
    s.world.states[2].military_factories = 1;
    // State 1 holds four factories, the most, and state 2 holds one, so state 2's provinces sit at
    // 1 / 4 = 0.25 on the ramp; state 0 has none and keeps no_industry.
    const std::vector<Rgb> industry = province_colors(s.geo, s.world, 4, -1);
    EXPECT_EQ(industry[2], ramp(1.0f));
    EXPECT_EQ(industry[4], ramp(0.25f));
    EXPECT_EQ(industry[0], no_industry);
    EXPECT_EQ(industry[7], sea_color);
    // Supply: every controlled land province for player -1, only the player's own otherwise.
    s.world.supply = {5000, 250, 750, 0, 1000, 1000, 1000, 1000};
    const std::vector<Rgb> all = province_colors(s.geo, s.world, 5, -1);
    const std::vector<Rgb> want_all = {{80, 170, 80}, {205, 120, 55}, {150, 180, 75}, {190, 50, 40}, {80, 170, 80},
                                       {80, 170, 80}, supply_not_shown, sea_color};
    // Province 6 has no controller, so it shows supply_not_shown even for player -1.
    EXPECT_EQ(all, want_all);
    const std::vector<Rgb> mine = province_colors(s.geo, s.world, 5, 65536);  // low 16 bits: country 0
    const std::vector<Rgb> want_mine = {{80, 170, 80},    {205, 120, 55},   supply_not_shown, supply_not_shown,
                                        supply_not_shown, {80, 170, 80},    supply_not_shown, sea_color};
    // Country 0 sees supply on its own provinces 0 and 1 and on province 5, which it controls; B's
    // provinces 2 to 4 are not shown.
    EXPECT_EQ(mine, want_mine);
}

TEST(MapImages, VisibilityFollowsTheFogRule) {
    SmallWorld s;
    const engine::PackedByteArray all(8, 1);
    // A sees its provinces 0, 1 and the occupied 5, and their neighbours.
    const engine::PackedByteArray fogged{1, 1, 1, 0, 1, 1, 1, 0};
    struct Case {
        Fog fog;
        std::int64_t player;
        engine::PackedByteArray want;
    };
    const Case cases[] = {
        {{true, false}, -1, all},     {{true, true}, -1, all},     {{false, false}, 0, all},
        {{false, false}, 3, all},     {{true, false}, 0, fogged},  {{false, true}, 0, fogged},
        {{true, false}, 65536, fogged},
    };
    // Player -1 always sees everything. With both Fog fields false nothing is hidden, not even for
    // the missing country 3. Either field set hides provinces 3 and 7 from country 0, and 65536
    // reads as country 0.
    for (const Case& c : cases) EXPECT_EQ(visibility(s.geo, s.world, c.fog, c.player), c.want) << c.player;
    const Ref<Image> data = image_at(info_images(s.geo, s.world, Fog{true, false}, 0, -1, 0), 1);
    // The hidden flag is set exactly on the provinces the fog leaves unseen.
    for (std::size_t k = 0; k < 8; ++k) EXPECT_EQ((flags_of(data_texel(*data, k)) & flag_hidden) != 0, fogged[k] == 0);
    // Fog of a country that does not exist fails; so does the texture that needs it.
    EXPECT_THROW(visibility(s.geo, s.world, Fog{}, 3), std::out_of_range);
    EXPECT_THROW(info_images(s.geo, s.world, Fog{false, true}, 0, -1, 3), std::out_of_range);
}

TEST(MapImages, PointQueriesAndCapitals) {
    SmallWorld s;
    struct Case {
        std::int64_t x, y, want;
    };
    // Anything outside the 8 x 4 raster gives -1, including x = 2^33, whose low 32 bits are 0.
    const Case cases[] = {{0, 0, 0}, {7, 3, 7}, {4, 2, 6}, {8, 0, -1}, {-1, 0, -1}, {0, 4, -1}, {0, -1, -1},
                          {1LL << 33, 0, -1}};
    for (const Case& c : cases) EXPECT_EQ(province_at(s.geo, c.x, c.y), c.want) << c.x << "," << c.y;
    // The centre is the mean of the province's pixel coordinates: (6 + 7) / 2 and (0 + 1) / 2.
    EXPECT_EQ(province_center(s.geo, 3), (engine::Vector2{6.5f, 0.5f}));
    EXPECT_THROW(province_center(s.geo, 8), std::out_of_range);
    EXPECT_THROW(province_center(s.geo, -1), std::out_of_range);

    const engine::Array caps = capitals(s.geo, s.world);
    ASSERT_EQ(caps.size(), 2u);  // C is dead
    // Each capital sits at its province's centre: A's province 0 at (0.5, 0.5) and B's province 2
    // at (4.5, 0.5).
    EXPECT_EQ(engine::to_text(caps[0]), "{ \"owner\": 0, \"pos\": (0.5, 0.5) }");
    EXPECT_EQ(engine::to_text(caps[1]), "{ \"owner\": 1, \"pos\": (4.5, 0.5) }");
}

TEST(MapImages, NewsExcerptOverTheEdgeIsSea) {
    SmallWorld s;
    // Arguments are province 0 and a requested size of 4 by 0; both sides come out as 8.
    const Ref<Image> small = news_map_image(s.geo, s.world, 0, 4, 0);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->format(), Image::Format::RGB8);
    EXPECT_EQ(small->width(), 8);
    EXPECT_EQ(small->height(), 8);
    // Centre (0.5, 0.5): the excerpt starts at (-4, -4); the map covers its lower right.
    for (std::int64_t i = 0; i < 8; ++i) {
        for (std::int64_t j = 0; j < 8; ++j) {
            if (i < 4 || j < 4) {
                EXPECT_EQ(news_pixel(*small, j, i), sea_color) << j << "," << i;
            }
        }
    }
    // Far over the edge: the ring (radius 24) falls outside the map and is not drawn.
    const Ref<Image> wide = news_map_image(s.geo, s.world, 0, 64, 64);
    for (std::int64_t i = 0; i < 64; ++i) {
        for (std::int64_t j = 0; j < 64; ++j) {
            if (i < 32 || j < 32 || i >= 36 || j >= 40) {
                ASSERT_EQ(news_pixel(*wide, j, i), sea_color) << j << "," << i;
            }
        }
    }
    EXPECT_EQ(news_pixel(*wide, 32, 32), border_ink);  // (0, 2) belongs to B
}

TEST(MapImages, NewsExcerptDrawsBordersAndTheRing) {
    // Columns 0..29 province 0 (A), 30..49 province 1 (B), 50..59 sea.
    const content::Content content = testing::tiny_content();
    MapBuilder m;
    m.province(Terrain::Plains, Vec2{});
    m.province(Terrain::Plains, Vec2{});
    m.province(Terrain::Ocean, Vec2{});
    m.state({ProvinceId{0}}, 0);
    m.state({ProvinceId{1}}, 0);
    // 60 rows, each of 30 zeros, 20 ones and 10 twos.
    std::vector<std::string> rows(60, std::string(30, '0') + std::string(20, '1') + std::string(10, '2'));
    testing::paint(m.g, rows);
    std::vector<Country> countries{testing::plain_country(content, 0, ProvinceId{0}),
                                   testing::plain_country(content, 1, ProvinceId{1})};
    countries[0].color = {200, 10, 10};
    countries[1].color = {10, 200, 10};
    const WorldState world = testing::world_on(m.g, content, countries, {CountryId{0}, CountryId{1}});
    // Columns 0..29 and rows 0..59 average to (14.5, 29.5).
    ASSERT_EQ(m.g.provinces[0].centre, (Vec2{14.5f, 29.5f}));

    const Ref<Image> news = news_map_image(m.g, world, 0, 128, 64);
    // The centre is cut to (14, 29) and the 128 x 64 excerpt starts half a side before it, so map
    // x lands in image column x + 50 and map y in row y + 3.
    const std::int64_t x0 = 14 - 64;
    const std::int64_t y0 = 29 - 32;
    const auto at = [&](std::int64_t x, std::int64_t y) { return news_pixel(*news, x - x0, y - y0); };
    const Rgb a{200, 10, 10};
    const Rgb b{10, 200, 10};
    struct Case {
        std::int64_t x, y;
        Rgb want;
    };
    // The A-B border covers columns 28..31, two pixels on each side of the edge, and B's side of
    // the sea edge covers 48..49. (14, 5) lies 24 rows above the centre, on the ring, while (14,
    // 2), 27 rows above, is plain A.
    const Case cases[] = {
        {27, 29, a},          {28, 29, border_ink}, {29, 29, border_ink}, {30, 29, border_ink},
        {31, 29, border_ink}, {32, 29, b},          {48, 29, border_ink}, {49, 29, border_ink},
        {50, 29, sea_color},  {14, 5, ring_ink},    {14, 29, a},          {14, -1, sea_color},
        {14, 2, a},
    };
    for (const Case& c : cases) EXPECT_EQ(at(c.x, c.y), c.want) << c.x << "," << c.y;
}

TEST(MapImages, RefusedCalls) {
    SmallWorld s;
    // Provinces 8 and -1 do not exist. A side of 4097 or 2^62 is refused while 4096 is accepted,
    // which makes 4096 the largest side.
    EXPECT_THROW(news_map_image(s.geo, s.world, 8, 16, 16), std::out_of_range);
    EXPECT_THROW(news_map_image(s.geo, s.world, -1, 16, 16), std::out_of_range);
    EXPECT_THROW(news_map_image(s.geo, s.world, 0, 4097, 16), std::invalid_argument);
    EXPECT_THROW(news_map_image(s.geo, s.world, 0, 16, 1LL << 62), std::invalid_argument);
    EXPECT_TRUE(news_map_image(s.geo, s.world, 0, 4096, 8));
    try {
        // A 4 x 4 L8 image needs 16 bytes, so 15 bytes are refused with the message checked below.
        image(4, 4, Image::Format::L8, engine::PackedByteArray(15));
        ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "valid image data");
    }
    // A width of 2^31 is refused even with empty data.
    EXPECT_THROW(image(std::uint64_t{1} << 31, 1, Image::Format::L8, {}), std::runtime_error);
}

}  // namespace
}  // namespace corvane::ext::map_images
