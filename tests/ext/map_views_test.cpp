// The map view methods of the game class, called by name through the engine as
// a script calls them: images and visibility, labels and portraits, borders.
// The routines' rules are tested on their own (map_images_test, borders_test,
// labels_test); here the methods are checked on small simulations set on the
// object and on the default game, with their failures and the fog state that
// only the object holds.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/hash.hpp"
#include "engine/image.hpp"
#include "ext/game_fixture.hpp"
#include "ext/map_images.hpp"
#include "ext/raster_fixture.hpp"
#include "sim/game/simulation.hpp"
#include "sim/scenario_fixture.hpp"

namespace corvane::ext {
namespace {

using engine::Array;
using engine::Dictionary;
using engine::Image;
using engine::PackedByteArray;
using engine::PackedInt32Array;
using engine::Ref;
using engine::Variant;
using map_images::Rgb;

// An online session that only needs to be there.
class QuietSession : public fixture::StubSession {
public:
    bool has_client() const override { return true; }
};

// Eight provinces of 2 x 2 pixels (7 is sea): A (0, "Alpha") owns 0 and 1, B
// (1, "Beta") owns 2 to 5, 6 is unowned land, C (2, "Gamma") is dead.
//
//     0 0 1 1 2 2 3 3
//     0 0 1 1 2 2 3 3
//     4 4 5 5 6 6 7 7
//     4 4 5 5 6 6 7 7
Simulation small_simulation() {
    auto content = std::make_shared<const content::Content>(testing::tiny_content());
    testing::MapBuilder m;
    for (int p = 0; p < 7; ++p) m.province(Terrain::Plains, Vec2{});
    m.province(Terrain::Ocean, Vec2{});
    m.state({ProvinceId{0}, ProvinceId{1}}, 0);
    m.state({ProvinceId{2}, ProvinceId{3}}, 0);
    m.state({ProvinceId{4}, ProvinceId{5}}, 0);
    m.state({ProvinceId{6}}, 0);
    testing::paint(m.g, {"00112233", "00112233", "44556677", "44556677"});
    std::vector<Country> countries;
    const char* names[] = {"Alpha", "Beta", "Gamma"};
    for (std::uint16_t c = 0; c < 3; ++c) {
        countries.push_back(testing::plain_country(*content, c, ProvinceId{2u * c}));
        countries.back().name = names[c];
        countries.back().color = {static_cast<std::uint8_t>(50 * c), 100, 150};
    }
    countries[2].alive = false;
    WorldState world = testing::world_on(m.g, *content, std::move(countries),
                                         {CountryId{0}, CountryId{1}, CountryId{1}, std::nullopt});
    return Simulation(std::move(m.g), std::move(world), {}, std::move(content));
}

class MapViews : public fixture::EngineTest {
protected:
    // A game object running the small simulation.
    static Variant small_game() {
        Variant g = make_game();
        game(g).sim = std::make_unique<Simulation>(small_simulation());
        return g;
    }

    // The image a call returned.
    static Ref<Image> image_of(const Variant& v) {
        Ref<Image> image = Ref<Image>::from_variant(v);
        EXPECT_TRUE(image) << engine::to_text(v);
        return image;
    }

    // A call that must fail through the guard, printing one error.
    static void expect_fails(const Variant& target, std::string_view method, const std::vector<Variant>& args) {
        const engine::Driver::CallResult r = driver().call(target, method, args);
        EXPECT_EQ(r.error.kind, engine::CallErrorKind::BodyFailed) << method;
        EXPECT_TRUE(r.value.is_nil()) << method;
        EXPECT_EQ(driver().take_errors().size(), 1u) << method;
    }
};

std::uint64_t hash_of(const PackedByteArray& bytes) {
    return fnv1a64(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

TEST_F(MapViews, ImagesOfASmallMap) {
    const Variant g = small_game();
    const Ref<Image> ids = image_of(call(g, "province_map_image"));
    EXPECT_EQ(ids->format(), Image::Format::RF);
    EXPECT_EQ(ids->width(), 8);
    EXPECT_EQ(ids->height(), 4);
    float last = 0.0f;
    std::memcpy(&last, ids->data().data() + ids->data().size() - 4, 4);
    EXPECT_EQ(last, 7.0f);
    const Ref<Image> elevation = image_of(call(g, "elevation_image"));
    EXPECT_EQ(elevation->format(), Image::Format::L8);
    EXPECT_EQ(elevation->data(), game(g).sim->geo.elevation);

    const Variant textures = call(g, "info_images", {0, 2, -1});
    const Array& pair = *textures.get_if<Array>();
    ASSERT_EQ(pair.size(), 2u);
    const Ref<Image> colour = image_of(pair[0]);
    const Ref<Image> data = image_of(pair[1]);
    EXPECT_EQ(colour->format(), Image::Format::RGBA8);
    EXPECT_EQ(data->format(), Image::Format::RGBAF);
    EXPECT_EQ(colour->width(), 1024);
    EXPECT_EQ(data->height(), 1);
    float texel[4];
    std::memcpy(texel, data->data().data() + 16 * 2, 16);  // province 2: B's, state 1, selected
    EXPECT_EQ(texel[0], 2.0f);
    EXPECT_EQ(texel[1], 2.0f);
    EXPECT_EQ(texel[2], 1.0f + 2.0f + 16.0f);
    EXPECT_EQ(texel[3], 0.0f);
}

TEST_F(MapViews, PointsAndCapitals) {
    const Variant g = small_game();
    EXPECT_EQ(call(g, "province_at", {4, 2}), Variant(6));
    EXPECT_EQ(call(g, "province_at", {8, 0}), Variant(-1));
    EXPECT_EQ(call(g, "province_at", {-1, 0}), Variant(-1));
    EXPECT_EQ(call(g, "province_center", {3}), Variant(engine::Vector2{6.5f, 0.5f}));
    EXPECT_EQ(engine::to_text(call(g, "capitals")),
              "[{ \"owner\": 0, \"pos\": (0.5, 0.5) }, { \"owner\": 1, \"pos\": (4.5, 0.5) }]");
}

TEST_F(MapViews, FogFollowsTheObjectsSettingAndTheSession) {
    const Variant g = small_game();
    const PackedByteArray all(8, 1);
    const PackedByteArray seen{1, 1, 1, 0, 1, 1, 0, 0};  // A's provinces 0, 1 and their neighbours
    EXPECT_EQ(call(g, "visibility", {0}), Variant(seen));
    EXPECT_EQ(call(g, "visibility", {-1}), Variant(all));
    call(g, "set_fog", {false});
    EXPECT_EQ(call(g, "visibility", {0}), Variant(all));
    EXPECT_EQ(call(g, "visibility", {3}), Variant(all));  // no fog query runs at all
    game(g).online = std::make_unique<QuietSession>();
    EXPECT_EQ(call(g, "visibility", {0}), Variant(seen));
    game(g).online.reset();
    EXPECT_EQ(call(g, "visibility", {0}), Variant(all));
}

TEST_F(MapViews, LabelsPortraitsAndBorders) {
    const Variant g = small_game();
    EXPECT_EQ(engine::to_text(call(g, "country_labels")), "[]");  // no territory reaches 300 cells
    EXPECT_EQ(call(g, "leader_portraits", {5}), Variant(PackedInt32Array{2, 4, 1}));
    EXPECT_EQ(call(g, "leader_portraits", {2}), Variant(PackedInt32Array{1, 0, 1}));
    EXPECT_EQ(call(g, "leader_portraits", {-5}), Variant(PackedInt32Array{0, 0, 0}));

    const Array lines = *call(g, "border_lines").get_if<Array>();
    EXPECT_EQ(lines.size(), 10u);  // pairs of touching provinces
    EXPECT_EQ(engine::to_text(lines[0]), "{ \"a\": 0, \"b\": 1, \"lines\": [[(-2.0, -2.0), (-2.0, 0.0)]] }");
    const Dictionary mesh = *call(g, "border_mesh").get_if<Dictionary>();
    EXPECT_EQ(mesh.find("pairs")->get_if<PackedInt32Array>()->size(), 20u);
    EXPECT_EQ(call(g, "border_kinds", {PackedInt32Array{3, 7, 7, 3, 0, 1, 1, 2, 2, 4}}),
              Variant(PackedByteArray{3, 3, 0, 2, 1}));
}

TEST_F(MapViews, FailedCallsLeaveTheObjectUsable) {
    const Variant g = small_game();
    expect_fails(g, "province_center", {8});
    expect_fails(g, "news_map_image", {8, 16, 16});
    expect_fails(g, "news_map_image", {0, 4097, 16});
    expect_fails(g, "visibility", {3});
    expect_fails(g, "info_images", {0, -1, 3});
    expect_fails(g, "border_kinds", {PackedInt32Array{3}});
    expect_fails(g, "border_kinds", {PackedInt32Array{0, -1}});
    expect_fails(g, "leader_portraits", {1048577});
    // Still usable, and a news excerpt of the largest side is made.
    EXPECT_EQ(image_of(call(g, "news_map_image", {0, 4096, 0}))->width(), 4096);
    EXPECT_EQ(image_of(call(g, "news_map_image", {0, 4, 0}))->height(), 8);
    EXPECT_EQ(call(g, "leader_portraits", {1048576}).get_if<PackedInt32Array>()->size(), 3u);
}

// The default game's images, pinned once: a g++ and a clang build must give the
// same bytes. A deliberate change of the map, the scenario or a colour rule
// changes these hashes.
TEST_F(MapViews, DefaultGameImagesArePinned) {
    const Variant& g = shared();
    const std::int64_t capital = game(g).sim->state.countries.at(0).capital.value;
    const auto info = [&](std::int64_t mode, std::size_t which) {
        return hash_of(image_of((*call(g, "info_images", {mode, 5, 0}).get_if<Array>())[which])->data());
    };
    const std::uint64_t got[] = {
        hash_of(image_of(call(g, "province_map_image"))->data()),
        hash_of(image_of(call(g, "elevation_image"))->data()),
        hash_of(*call(g, "visibility", {0}).get_if<PackedByteArray>()),
        info(0, 0), info(0, 1), info(1, 0), info(2, 0), info(3, 0), info(4, 0), info(5, 0), info(5, 1),
        hash_of(image_of(call(g, "news_map_image", {capital, 256, 256}))->data()),
    };
    const std::uint64_t want[] = {
        0xed27c0e5366b5df9, 0xb53946ce5f759cb3, 0x2534d5f015cdba67, 0x28ea0f351fde12ea,
        0x5d526a42a957ad6e, 0x0b68cf7c269c7730, 0x3b8726829b06617a, 0x0b68258b88596d81,
        0x24418b5bbfaa6ee5, 0xece260ee7feb86f2, 0x5d526a42a957ad6e, 0xd101589dd6cac716,
    };
    for (std::size_t i = 0; i < std::size(want); ++i) EXPECT_EQ(got[i], want[i]) << i << std::hex << " 0x" << got[i];
}

}  // namespace
}  // namespace corvane::ext
