#include "ext/labels.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/scenario_fixture.hpp"

namespace corvane::ext::labels {
namespace {

using testing::MapBuilder;

// Provinces placed by hand (centre, cells); `links` are neighbour pairs. Every
// province belongs to country 0 ("Ostmark") unless `owners` says otherwise.
struct LabelMap {
    content::Content content = testing::tiny_content();
    MapBuilder m;
    WorldState world;

    void province(float x, float y, std::uint32_t cells) { m.province(Terrain::Plains, Vec2{x, y}, cells); }
    void link(std::uint32_t a, std::uint32_t b) {
        m.g.provinces[a].neighbours.push_back(ProvinceId{b});
        m.g.provinces[b].neighbours.push_back(ProvinceId{a});
        std::sort(m.g.provinces[a].neighbours.begin(), m.g.provinces[a].neighbours.end());
        std::sort(m.g.provinces[b].neighbours.begin(), m.g.provinces[b].neighbours.end());
    }
    // Neighbours in a row: 0 - 1 - 2 - ...
    void chain() {
        for (std::uint32_t p = 1; p < m.g.provinces.size(); ++p) link(p - 1, p);
    }
    // Builds the world; `owners` holds one entry per province (-1: none).
    const WorldState& make(std::vector<int> owners = {}, std::string name = "Ostmark") {
        std::vector<Country> countries{testing::plain_country(content, 0, ProvinceId{0}),
                                       testing::plain_country(content, 1, ProvinceId{0})};
        countries[0].name = std::move(name);
        world = testing::world_on(m.g, content, countries, {});
        for (std::size_t p = 0; p < world.provinces.size(); ++p) {
            const int o = p < owners.size() ? owners[p] : 0;
            if (o >= 0) world.provinces[p].owner = CountryId{static_cast<std::uint16_t>(o)};
        }
        return world;
    }
    std::optional<Label> label() const { return country_label(m.g, world, CountryId{0}); }
};

TEST(Labels, TerritoryThreshold) {
    LabelMap exact;
    exact.province(10, 10, 300);
    exact.make();
    EXPECT_TRUE(exact.label());

    // 299 cells here and 200 more elsewhere, not connected: no region is big enough.
    LabelMap split;
    split.province(10, 10, 299);
    split.province(90, 90, 200);
    split.make();
    EXPECT_FALSE(split.label());
    split.link(0, 1);
    EXPECT_TRUE(split.label());

    // A country that owns nothing gets no label, and dead countries are skipped.
    LabelMap none;
    none.province(10, 10, 1000);
    none.make({1});
    EXPECT_FALSE(none.label());
    none.world.countries[1].alive = false;
    EXPECT_TRUE(country_labels(none.m.g, none.world).empty());
    none.world.countries[1].alive = true;
    EXPECT_EQ(country_labels(none.m.g, none.world).size(), 1u);
}

TEST(Labels, EqualRegionsGoToTheLowerProvinceId) {
    LabelMap tie;
    tie.province(10, 10, 200);
    tie.province(50, 50, 400);
    tie.province(12, 10, 200);
    tie.link(0, 2);
    tie.make();
    ASSERT_TRUE(tie.label());
    EXPECT_DOUBLE_EQ(tie.label()->cx, 11.0);
    EXPECT_DOUBLE_EQ(tie.label()->cy, 10.0);
    tie.m.g.provinces[1].cells = 401;
    EXPECT_DOUBLE_EQ(tie.label()->cx, 50.0);
}

TEST(Labels, Orientation) {
    // East-west band: angle 0; north-south band: clamped to 1.05.
    LabelMap east;
    LabelMap north;
    for (int i = 0; i < 8; ++i) {
        east.province(20.0f * i, 50, 100);
        north.province(50, 20.0f * i, 100);
    }
    east.chain();
    north.chain();
    east.make();
    north.make();
    const Label e = *east.label();
    const Label n = *north.label();
    EXPECT_EQ(e.angle, 0.0);
    EXPECT_EQ(std::fabs(n.angle), 1.05);
    // Length along the axis: 140 between the outer centres plus two half-sides of 5.
    EXPECT_DOUBLE_EQ(e.length, 150.0);
    EXPECT_DOUBLE_EQ(e.thickness, 10.0);
    EXPECT_NEAR(e.u_to - e.u_from, 0.8 * e.length, 1e-9);
    EXPECT_NEAR(n.u_to - n.u_from, 0.8 * n.length, 1e-9);
    EXPECT_DOUBLE_EQ(e.u_from + e.u_to, 0.0);  // centred on the territory
}

TEST(Labels, BaselineFit) {
    // Four provinces on v = 0.01 u^2 - 5 around the origin (0, 5).
    LabelMap arc;
    arc.province(-30, 9, 100);
    arc.province(-10, 1, 100);
    arc.province(10, 1, 100);
    arc.province(30, 9, 100);
    arc.chain();
    arc.make();
    const Label l = *arc.label();
    EXPECT_EQ(l.angle, 0.0);
    EXPECT_DOUBLE_EQ(l.thickness, 18.0);
    EXPECT_DOUBLE_EQ(l.length, 70.0);
    // The fit gives a = 0.01, b = 0, c = -5; c is held to T / 4 and the bend over
    // +-0.4 L (0.01 x 28^2 = 7.84) to T / 3 = 6.
    EXPECT_NEAR(l.a, 0.01 * 6.0 / 7.84, 1e-12);
    EXPECT_NEAR(l.b, 0.0, 1e-12);
    EXPECT_DOUBLE_EQ(l.c, -4.5);

    // Three provinces: no fit.
    LabelMap three;
    three.province(-30, 9, 200);
    three.province(0, 0, 200);
    three.province(30, 9, 200);
    three.chain();
    three.make();
    const Label t = *three.label();
    EXPECT_EQ(engine::to_text(to_dictionary(t).get("curve", {})), "(0.0, 0.0, 0.0)");

    // Four provinces on one spot: the determinant vanishes, no fit.
    LabelMap spot;
    for (int i = 0; i < 4; ++i) spot.province(5, 5, 100);
    spot.chain();
    spot.make();
    const Label s = *spot.label();
    EXPECT_EQ(s.a, 0.0);
    EXPECT_EQ(s.b, 0.0);
    EXPECT_EQ(s.c, 0.0);
}

TEST(Labels, FontSize) {
    EXPECT_NEAR(font_size(12, 600, 400), 480.0 / 13.2, 1e-12);
    EXPECT_EQ(font_size(1, 10000, 10000), 90.0);
    EXPECT_DOUBLE_EQ(font_size(0, 110, 1000), 80.0);  // no characters count as one
    EXPECT_EQ(font_size(50, 100, 100), 6.0);
    EXPECT_EQ(characters("Ünïcödé"), 7u);
    EXPECT_EQ(characters(""), 0u);

    LabelMap small;
    small.province(10, 10, 300);
    small.make({}, "Abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(small.label()->font_size, 6.0);
}

TEST(Labels, DictionaryKeysAndTypes) {
    LabelMap one;
    one.province(10.25f, 20.5f, 400);
    one.make();
    const engine::Array labels = country_labels(one.m.g, one.world);
    ASSERT_EQ(labels.size(), 1u);
    const engine::Dictionary& d = *labels[0].get_if<engine::Dictionary>();
    std::vector<std::string> keys;
    for (const auto& e : d) keys.push_back(engine::to_text(e.key));
    EXPECT_EQ(keys, (std::vector<std::string>{"text", "origin", "angle", "curve", "u_from", "u_to", "font_size"}));
    EXPECT_EQ(*d.find("text")->get_if<engine::String>(), "Ostmark");
    EXPECT_EQ(*d.find("origin")->get_if<engine::Vector2>(), (engine::Vector2{10.25f, 20.5f}));
    EXPECT_EQ(*d.find("angle")->get_if<double>(), 0.0);
    EXPECT_EQ(*d.find("u_from")->get_if<double>(), -8.0);  // 0.8 x 20 around 0
    EXPECT_EQ(*d.find("u_to")->get_if<double>(), 8.0);
    EXPECT_EQ(*d.find("font_size")->get_if<double>(), 6.0);  // 16 / 7.7 raised to the least size
}

TEST(Labels, LeaderPortraits) {
    const content::Content content = testing::tiny_content();
    WorldState w;
    for (const char* name : {"Alpha", "Beta", "Gamma"}) {
        w.countries.push_back(testing::plain_country(content, static_cast<std::uint16_t>(w.countries.size()),
                                                     ProvinceId{0}));
        w.countries.back().name = name;
    }
    struct Case {
        std::int64_t pool;
        engine::PackedInt32Array want;
    };
    const Case cases[] = {
        {5, {2, 4, 1}}, {2, {1, 0, 1}}, {1, {0, 0, 0}}, {0, {0, 0, 0}}, {-5, {0, 0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(leader_portraits(w, c.pool), c.want) << c.pool;
    // More countries than pictures: country i and i + P share one.
    for (int i = 0; i < 5; ++i) {
        w.countries.push_back(testing::plain_country(content, static_cast<std::uint16_t>(w.countries.size()),
                                                     ProvinceId{0}));
    }
    const engine::PackedInt32Array shared = leader_portraits(w, 3);
    for (std::size_t i = 0; i + 3 < shared.size(); ++i) EXPECT_EQ(shared[i], shared[i + 3]);
    EXPECT_EQ(leader_portraits(w, max_portrait_pool).size(), 8u);
    EXPECT_THROW(leader_portraits(w, max_portrait_pool + 1), std::invalid_argument);
    EXPECT_THROW(leader_portraits(w, std::int64_t{1} << 32), std::invalid_argument);
    EXPECT_TRUE(leader_portraits(WorldState{}, 4).empty());
}

}  // namespace
}  // namespace corvane::ext::labels
