// Terrain figures and deposit rules: the reading edge cases with their
// messages, the fixed terrain ids, and the base pack's records.

#include "sim/content/terrain_defs.hpp"

#include <gtest/gtest.h>

#include "record_reading.hpp"

namespace corvane::content {
namespace {

using test::outcome;

TEST(TerrainReading, EdgeCases) {
    // Holds the three text keys of a deposit. Each case appends its chance, min, max and optional
    // south lines, so a case spells out only the numbers under test.
    const std::string deposit = "[x]\nid = \"d\"\nterrain = \"hills\"\nresource = \"coal\"\n";
    // Cases use both the table form and the positional form, an array giving the fields in order.
    // For TerrainDef that is five elements: id, movement, density, defense and width.
    test::run({
        // All five terrain keys are required.
        {outcome<TerrainDef>, "[x]\nid = \"plains\"\nmovement = 10\ndensity = 1000\ndefense = 0\n",
         "missing field `width`\n"},
        {outcome<TerrainDef>, "[x]\nid = \"plains\"\nmovement = 4294967296\ndensity = 1\ndefense = 0\nwidth = 40\n",
         "invalid value: integer `4294967296`, expected u32\nin `movement`\n"},
        {outcome<TerrainDef>, "[x]\nid = \"plains\"\nmovement = 10\ndensity = 4294967296\ndefense = 0\nwidth = 40\n", "ok"},
        {outcome<TerrainDef>, "[x]\nid = \"plains\"\nmovement = 10\ndensity = 1\ndefense = -1\nwidth = 40\n",
         "invalid value: integer `-1`, expected u64\nin `defense`\n"},
        // A ninth id and a capitalised id read; resolution drops or refuses them.
        {outcome<TerrainDef>, "x = [\"swamp\", 20, 300, 300, 20]\n", "ok"},
        {outcome<TerrainDef>, "x = [\"Plains\", 10, 1000, 0, 40]\n", "ok"},
        {outcome<TerrainDef>, "x = [\"plains\", 10, 1000, 0, 40, 1]\n", "invalid length 6, expected fewer elements in array\n"},
        // Deposits: every key but south is required.
        {outcome<RawDeposit>, deposit + "min = 1\nmax = 3\n", "missing field `chance`\n"},
        {outcome<RawDeposit>, deposit + "chance = 10\nmin = 1\nmax = 3\nsouth = \"yes\"\n",
         "invalid type: string \"yes\", expected a boolean\nin `south`\n"},
        {outcome<RawDeposit>, deposit + "chance = 10\nmin = -1\nmax = 3\n",
         "invalid value: integer `-1`, expected u32\nin `min`\n"},
        {outcome<RawDeposit>, deposit + "chance = 4294967296\nmin = 1\nmax = 3\n",
         "invalid value: integer `4294967296`, expected u32\nin `chance`\n"},
        // Chance 0 and min above max read; resolution decides.
        {outcome<RawDeposit>, deposit + "chance = 0\nmin = 5\nmax = 3\n", "ok"},
        {outcome<RawDeposit>, "x = [\"d\", \"hills\", \"coal\", 10, 1]\n",
         "invalid length 5, expected struct RawDeposit with 7 elements\n"},
    });
}

TEST(TerrainReading, DepositWithoutSouthAndTheFixedIds) {
    // Six positional elements: south is the seventh field and optional, so it is left out and
    // reads as false, while five elements are refused in the edge cases.
    auto rule = test::read_x<RawDeposit>("x = [\"d\", \"ocean\", \"oil\", 100, 2, 2]\n");
    ASSERT_TRUE(rule.ok()) << rule.error().display();
    EXPECT_EQ(rule.value(), (RawDeposit{"d", "ocean", "oil", 100, 2, 2, false}));

    // Index i of TERRAIN_IDS names Terrain value i, and terrain_from_id maps each id back to it.
    // The streamed id labels a failing index.
    for (std::size_t i = 0; i < TERRAIN_IDS.size(); ++i) {
        EXPECT_EQ(terrain_from_id(TERRAIN_IDS[i]), static_cast<Terrain>(i)) << TERRAIN_IDS[i];
    }
    EXPECT_EQ(TERRAIN_IDS[static_cast<std::size_t>(Terrain::Tundra)], "tundra");
    // Lookup is exact: a different case, a trailing space or an empty string matches no id.
    EXPECT_EQ(terrain_from_id("Plains"), std::nullopt);
    EXPECT_EQ(terrain_from_id("plains "), std::nullopt);
    EXPECT_EQ(terrain_from_id(""), std::nullopt);
}

TEST(TerrainReading, BasePackRecords) {
    // The base terrain.toml's array under "terrain", compared in file order as {id, movement,
    // density, defense, width}.
    EXPECT_EQ(test::base_read<std::vector<TerrainDef>>("terrain.toml", "terrain"),
              (std::vector<TerrainDef>{
                  {"ocean", 10, 0, 0, 40},
                  {"plains", 10, 1000, 0, 40},
                  {"forest", 15, 550, 150, 30},
                  {"hills", 18, 500, 250, 30},
                  {"mountains", 35, 180, 500, 20},
                  {"desert", 13, 90, 0, 40},
                  {"marsh", 22, 300, 300, 20},
                  {"tundra", 16, 120, 100, 30},
              }));
    // Eleven deposit rules as {id, terrain, resource, chance, min, max, south}; only the two
    // rubber rules set south.
    EXPECT_EQ(test::base_read<std::vector<RawDeposit>>("deposits.toml", "deposit"),
              (std::vector<RawDeposit>{
                  {"mountain_ore", "mountains", "steel", 60, 2, 6, false},
                  {"mountain_coal", "mountains", "coal", 20, 1, 3, false},
                  {"hill_ore", "hills", "steel", 35, 1, 4, false},
                  {"hill_coal", "hills", "coal", 35, 1, 4, false},
                  {"forest_coal", "forest", "coal", 15, 1, 3, false},
                  {"forest_rubber", "forest", "rubber", 35, 1, 4, true},
                  {"desert_oil", "desert", "oil", 30, 3, 10, false},
                  {"marsh_oil", "marsh", "oil", 20, 2, 6, false},
                  {"marsh_rubber", "marsh", "rubber", 30, 1, 3, true},
                  {"plains_oil", "plains", "oil", 5, 2, 6, false},
                  {"tundra_oil", "tundra", "oil", 8, 2, 8, false},
              }));
    // JSON names the five fields in the same order as the positional form.
    EXPECT_EQ(json::to_string(TerrainDef{"ocean", 10, 0, 0, 40}),
              R"({"id":"ocean","movement":10,"density":0,"defense":0,"width":40})");
}

}  // namespace
}  // namespace corvane::content
