// Resources, equipment lines, battalion types and ship classes: the reading
// edge cases with their messages, and the base pack's records.

#include "sim/content/forces.hpp"

#include <gtest/gtest.h>

#include "record_reading.hpp"

namespace corvane::content {
namespace {

using test::outcome;

// Each case names a reader, a TOML text whose table `x` is read, and either "ok" or the exact
// error display, which ends with an "in `key`" line naming the path when the failure lies inside a
// field.
TEST(ForcesReading, ResourcesEquipmentAndBattalionsEdgeCases) {
    // Holds the keys every battalion case shares; cases append width and the key under test, so
    // each text differs from a readable record by one key.
    const std::string battalion = "[x]\nid = \"b\"\nname = \"B\"\nmanpower = 1\nspeed = 1\nattack = 1\ndefense = 1\n";
    // A complete equipment record by keys; since the four-element positional form reads, the
    // remaining four fields of the eight have defaults.
    const std::string equipment = "[x]\nid = \"e\"\nname = \"E\"\nunit = \"u\"\ncost = 1\n";
    // Resources, equipment and battalions each accept a keyed table or a positional array, and
    // anything else fails with "expected struct"; resources are only a string map.
    test::run({
        // A resource is a table of texts: every value must be a string, even under an unknown key.
        {outcome<RawResource>, "[x]\nid = \"oil\"\ntier = 5\n", "invalid type: integer `5`, expected a string\nin `tier`\n"},
        {outcome<RawResource>, "x = [\"oil\", \"Oil\"]\n", "invalid type: sequence, expected a map\n"},
        {outcome<RawResource>, "[x]\nname = \"Oil\"\n", "ok"},
        // Amounts are u64.
        {outcome<RawEquipment>, equipment + "resources = { steel = -1 }\n",
         "invalid value: integer `-1`, expected u64\nin `resources.steel`\n"},
        // The same number fails as a u32 and passes as a u64.
        {outcome<RawEquipment>, equipment + "ai_weight = 4294967296\n",
         "invalid value: integer `4294967296`, expected u32\nin `ai_weight`\n"},
        {outcome<RawEquipment>, equipment + "start_share = 4294967296\n", "ok"},
        {outcome<RawEquipment>, "[x]\nid = \"e\"\nunit = \"u\"\n", "missing field `name`\n"},
        {outcome<RawEquipment>, "[x]\nid = \"e\"\nname = \"E\"\nunit = \"u\"\nai_weight = \"x\"\n",
         "invalid type: string \"x\", expected u32\nin `ai_weight`\n"},
        {outcome<RawEquipment>, "[x]\nid = \"e\"\nname = \"E\"\nunit = \"u\"\ncost = 2.5\n",
         "invalid type: floating point `2.5`, expected u64\nin `cost`\n"},
        {outcome<RawEquipment>, "x = [\"rifles\", \"Rifles\", \"rifles\", 500]\n", "ok"},
        {outcome<RawEquipment>, "x = [\"rifles\", \"Rifles\", \"rifles\"]\n",
         "invalid length 3, expected struct RawEquipment with 8 elements\n"},
        {outcome<RawEquipment>, "x = 7\n", "invalid type: integer `7`, expected struct RawEquipment\n"},
        // armored takes a boolean only.
        {outcome<RawBattalion>, battalion + "width = 1\narmored = 1\n", "invalid type: integer `1`, expected a boolean\nin `armored`\n"},
        {outcome<RawBattalion>, battalion + "width = 1\nequipment = { rifles = -5 }\n",
         "invalid value: integer `-5`, expected u64\nin `equipment.rifles`\n"},
        {outcome<RawBattalion>, "[x]\nid = \"b\"\nname = \"B\"\nmanpower = 1\n", "missing field `speed`\n"},
        {outcome<RawBattalion>, battalion + "width = 4294967296\n",
         "invalid value: integer `4294967296`, expected u32\nin `width`\n"},
        // The equipment table in the middle of the positional form cannot be skipped.
        {outcome<RawBattalion>, "x = [\"b\", \"B\", 1, 800, 1, 1, 1, 1]\n",
         "invalid type: integer `800`, expected a map\n"},
        {outcome<RawBattalion>, "x = [\"b\", \"B\", 1, {}, 800, 1, 1]\n",
         "invalid length 7, expected struct RawBattalion with 12 elements\n"},
        {outcome<RawBattalion>, "x = \"infantry\"\n", "invalid type: string \"infantry\", expected struct RawBattalion\n"},
    });
}

// Ship records take keys or a positional array of six to eight values; the first six are needed,
// because five fail and nine are too many.
TEST(ForcesReading, ShipClassEdgeCases) {
    // Lacks attack, so each case adds it with the value under test; with a valid attack this base
    // is a whole record.
    const std::string ship = "[x]\nid = \"s\"\nname = \"S\"\nequipment = \"destroyers\"\nhull = 1\nspeed = 1\n";
    // The fourth case accepts speed = 4294967296 where attack fails on the same number, so speed
    // is wider than u32 while attack is a u32.
    test::run({
        {outcome<RawShip>, "[x]\nid = \"s\"\nname = \"S\"\nequipment = \"destroyers\"\nattack = 1\n", "missing field `hull`\n"},
        {outcome<RawShip>, ship + "attack = -1\n", "invalid value: integer `-1`, expected u32\nin `attack`\n"},
        {outcome<RawShip>, ship + "attack = 4294967296\n",
         "invalid value: integer `4294967296`, expected u32\nin `attack`\n"},
        {outcome<RawShip>, "[x]\nid = \"s\"\nname = \"S\"\nequipment = \"d\"\nattack = 1\nhull = 1\nspeed = 4294967296\n", "ok"},
        {outcome<RawShip>, "x = [\"s\", \"S\", \"d\", 3, 30, 5000]\n", "ok"},
        {outcome<RawShip>, "x = [\"s\", \"S\", \"d\", 3, 30]\n", "invalid length 5, expected struct RawShip with 8 elements\n"},
        {outcome<RawShip>, "x = [\"s\", \"S\", \"d\", 3, 30, 5000, 0, 6, 1]\n",
         "invalid length 9, expected fewer elements in array\n"},
        {outcome<RawShip>, "x = true\n", "invalid type: boolean `true`, expected struct RawShip\n"},
    });
}

// Reads minimal records and checks which fields optional keys fill when absent.
TEST(ForcesReading, DefaultsOfOptionalKeys) {
    // Inline table form: every key needed by a battalion plus width, no symbol, armored or
    // equipment.
    auto battalion = test::read_x<RawBattalion>(
        "x = { id = \"b\", name = \"B\", manpower = 1, speed = 1, attack = 1, defense = 1, width = 1 }\n");
    ASSERT_TRUE(battalion.ok()) << battalion.error().display();
    EXPECT_EQ(battalion->symbol, default_symbol());
    // Pins the default's value so a change to it is seen here as well as in resolution.
    EXPECT_EQ(default_symbol(), "infantry");
    EXPECT_FALSE(battalion->armored);
    EXPECT_TRUE(battalion->equipment.empty());

    // A symbol outside the four families is kept as written.
    auto cavalry = test::read_x<RawBattalion>(
        "x = { id = \"b\", name = \"B\", manpower = 1, speed = 1, attack = 1, defense = 1, width = 1, "
        "symbol = \"cavalry\" }\n");
    ASSERT_TRUE(cavalry.ok());
    EXPECT_EQ(cavalry->symbol, "cavalry");

    // Four positional values fill id, name, unit and cost; the expected value shows an empty
    // resource map and zeros for the three trailing numbers.
    auto rifles = test::read_x<RawEquipment>("x = [\"rifles\", \"Rifles\", \"rifles\", 500]\n");
    ASSERT_TRUE(rifles.ok());
    EXPECT_EQ(rifles.value(), (RawEquipment{"rifles", "Rifles", "rifles", 500, {}, 0, 0, 0}));

    // A cost of 0 and a stealth above the cap read as written; resolution bounds them.
    auto ship = test::read_x<RawShip>("x = [\"s\", \"S\", \"d\", 0, 0, 0, 950]\n");
    ASSERT_TRUE(ship.ok());
    EXPECT_EQ(ship.value(), (RawShip{"s", "S", "d", 0, 0, 0, 950, 0}));

    // A resource without id or name reads them as empty texts; other keys are ignored.
    auto resource = test::read_x<RawResource>("[x]\nname = \"Oil\"\nnote = \"liquid\"\n");
    ASSERT_TRUE(resource.ok());
    // resource_entry turns a resource table into an (id, name) pair, filling an absent key with an
    // empty text.
    EXPECT_EQ(resource_entry(resource.value()), (std::pair<std::string, std::string>{"", "Oil"}));
    // Built directly from a map with only id, the pair gets an empty name.
    EXPECT_EQ(resource_entry(RawResource{{"id", "oil"}}), (std::pair<std::string, std::string>{"oil", ""}));
}

// Reads each base pack file under its key and checks the full record lists in file order; a change
// to the pack data must be matched here.
TEST(ForcesReading, BasePackRecords) {
    using Amounts = std::map<std::string, std::uint64_t>;
    std::vector<std::pair<std::string, std::string>> resources;
    // The resources are turned into pairs so that only id and name are compared, not whatever
    // other keys a table holds.
    for (const RawResource& r : test::base_read<std::vector<RawResource>>("resources.toml", "resource")) {
        resources.push_back(resource_entry(r));
    }
    // The order is the file's, not alphabetical: steel, oil, coal, rubber.
    EXPECT_EQ(resources, (std::vector<std::pair<std::string, std::string>>{
                             {"steel", "Steel"}, {"oil", "Oil"}, {"coal", "Coal"}, {"rubber", "Rubber"}}));

    // Amounts are std::map, so their keys compare sorted whatever order the file writes them in.
    EXPECT_EQ(test::base_read<std::vector<RawEquipment>>("equipment.toml", "equipment"),
              (std::vector<RawEquipment>{
                  {"rifles", "Rifles", "rifles", 500, Amounts{{"steel", 1}}, 40, 40, 500},
                  {"artillery", "Artillery", "guns", 3500, Amounts{{"coal", 1}, {"steel", 2}}, 25, 20, 25},
                  {"trucks", "Trucks", "trucks", 2500, Amounts{{"oil", 1}, {"rubber", 1}, {"steel", 1}}, 15, 20, 0},
                  {"tanks", "Tanks", "tanks", 8000, Amounts{{"coal", 1}, {"oil", 1}, {"steel", 2}}, 20, 20, 0},
                  {"destroyers", "Destroyers", "destroyers", 400000, Amounts{{"oil", 1}, {"steel", 2}}, 4, 0, 0},
                  {"cruisers", "Cruisers", "cruisers", 1200000, Amounts{{"oil", 1}, {"steel", 3}}, 3, 0, 0},
                  {"battleships", "Battleships", "battleships", 4000000,
                   Amounts{{"coal", 1}, {"oil", 1}, {"steel", 4}}, 2, 0, 0},
                  {"submarines", "Submarines", "submarines", 300000, Amounts{{"oil", 1}, {"steel", 1}}, 3, 0, 0},
              }));

    // The twelve fields include the equipment amounts as the fourth, the armored flag and the
    // symbol; only armor has armored set.
    EXPECT_EQ(test::base_read<std::vector<RawBattalion>>("battalions.toml", "battalion"),
              (std::vector<RawBattalion>{
                  {"infantry", "Infantry", 1000, Amounts{{"rifles", 100}}, 800, 3, 5, 2, false, "infantry", 1, 0},
                  {"artillery", "Artillery", 500, Amounts{{"artillery", 12}, {"rifles", 20}}, 800, 9, 2, 3, false,
                   "artillery", 2, 0},
                  {"motorized", "Motorized", 1200, Amounts{{"rifles", 100}, {"trucks", 35}}, 2000, 4, 5, 2, false,
                   "motorized", 2, 1},
                  {"armor", "Armor", 500, Amounts{{"rifles", 20}, {"tanks", 50}, {"trucks", 10}}, 1600, 10, 4, 2, true,
                   "armor", 3, 2},
              }));

    // Each ship's third field names an equipment line from equipment.toml; only the submarine has
    // a non-zero seventh field, 600.
    EXPECT_EQ(test::base_read<std::vector<RawShip>>("ships.toml", "ship"),
              (std::vector<RawShip>{
                  {"destroyer", "Destroyer", "destroyers", 3, 30, 5000, 0, 6},
                  {"cruiser", "Cruiser", "cruisers", 8, 90, 4500, 0, 2},
                  {"battleship", "Battleship", "battleships", 24, 320, 3500, 0, 1},
                  {"submarine", "Submarine", "submarines", 6, 20, 3000, 600, 3},
              }));
}

}  // namespace
}  // namespace corvane::content
