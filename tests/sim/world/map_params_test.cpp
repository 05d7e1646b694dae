// The JSON form of map generation parameters.

#include <gtest/gtest.h>

#include <cmath>

#include "sim/world/map_params.hpp"

namespace corvane {
namespace {

TEST(MapGenParams, Writing) {
    // With map unset, the defaults write seven keys in a fixed order and leave map out entirely.
    MapGenParams p = MapGenParams::defaults();
    EXPECT_EQ(json::to_string(p),
              R"({"seed":1936,"width":1600,"height":800,"land_ratio":0.42,"land_provinces":1100,"sea_provinces":140,"countries":22})");
    // A set map is written as an eighth key at the end.
    p.map = "europe";
    EXPECT_EQ(json::to_string(p),
              R"({"seed":1936,"width":1600,"height":800,"land_ratio":0.42,"land_provinces":1100,"sea_provinces":140,"countries":22,"map":"europe"})");
    // NaN has no JSON number form, so it is written as null. Reading that text back fails because
    // land_ratio takes a number.
    p.land_ratio = std::nanf("");
    // Resetting map keeps the NaN text to the seven keys.
    p.map.reset();
    const std::string nan_text = json::to_string(p);
    EXPECT_NE(nan_text.find("\"land_ratio\":null"), std::string::npos);
    EXPECT_FALSE(json::from_string<MapGenParams>(nan_text).ok());
}

TEST(MapGenParams, Reading) {
    struct Case {
        std::string_view text;
        std::string_view error;  // empty: reads as the defaults (with the given map)
        std::optional<std::string> map;
    };
    // An object reads in any key order, skips unknown keys and takes "map":null as unset. The
    // array form is positional and takes seven values, or eight with the map. Errors give the
    // column where reading stopped.
    const Case cases[] = {
        {R"({"seed":1936,"width":1600,"height":800,"land_ratio":0.42,"land_provinces":1100,"sea_provinces":140,"countries":22})", "", {}},
        {R"({"countries":22,"x":{"y":[]},"map":null,"seed":1936,"height":800,"width":1600,"sea_provinces":140,"land_ratio":0.42,"land_provinces":1100})", "", {}},
        {R"([1936,1600,800,0.42,1100,140,22])", "", {}},
        {R"([1936,1600,800,0.42,1100,140,22,"m"])", "", "m"},
        {R"([1936,1600,800,0.42,1100,140])", "invalid length 6, expected struct MapGenParams with 8 elements at line 1 column 29", {}},
        {R"([1936,1600,800,0.42,1100,140,22,null,1])", "trailing characters at line 1 column 38", {}},
        {R"({"seed":1936})", "missing field `width` at line 1 column 13", {}},
        {R"(true)", "invalid type: boolean `true`, expected struct MapGenParams at line 1 column 4", {}},
        {R"({"seed":1936,"width":800.0})", "invalid type: floating point `800.0`, expected u32 at line 1 column 26", {}},
    };
    // A case with an empty error must read as exactly the defaults with the case's map; any other
    // case must fail with that exact text.
    for (const Case& c : cases) {
        auto r = json::from_string<MapGenParams>(c.text);
        if (c.error.empty()) {
            ASSERT_TRUE(r.ok()) << c.text << ": " << r.error().display();
            MapGenParams want = MapGenParams::defaults();
            want.map = c.map;
            EXPECT_EQ(*r, want) << c.text;
        } else {
            ASSERT_FALSE(r.ok()) << c.text;
            EXPECT_EQ(r.error().display(), c.error);
        }
    }
    // In the array form, the integer 1 in the land_ratio slot is accepted for the float field and
    // reads as 1.0.
    auto one = json::from_string<MapGenParams>(R"([1,2,3,1,4,5,6])");
    ASSERT_TRUE(one.ok());
    EXPECT_EQ(one->land_ratio, 1.0f);
}

TEST(MapGenParams, ForMap) {
    // Only the definition's id, size and counts are filled in; the test checks which of them
    // for_map carries over.
    content::MapDef def;
    def.id = "big";
    def.width = 2800;
    def.height = 1400;
    def.land_provinces = 10;
    def.sea_provinces = 20;
    def.countries = 5;
    // The seed comes from the second argument, not from the definition.
    const MapGenParams p = MapGenParams::for_map(def, 77);
    EXPECT_EQ(p.width, 2800u);
    EXPECT_EQ(p.height, 1400u);
    EXPECT_EQ(p.seed, 77u);
    // With this definition the ratio comes out as 0.3.
    EXPECT_EQ(p.land_ratio, 0.3f);
    EXPECT_EQ(p.map, "big");
    // The float 0.3 is written in its shortest form rather than with its full binary expansion.
    EXPECT_EQ(json::to_string(p.land_ratio), "0.3");
}

}  // namespace
}  // namespace corvane
