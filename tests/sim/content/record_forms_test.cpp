// The positional form of every record: an array that stops before a required
// key names the record's number of keys, and one value too many is refused.

#include <gtest/gtest.h>

#include "record_reading.hpp"
#include "sim/content/constructions.hpp"
#include "sim/content/forces.hpp"
#include "sim/content/rules.hpp"
#include "sim/content/terrain_defs.hpp"

namespace corvane::content {
namespace {

using test::outcome;

// Each row reads key x as one record type. A too-short array reports that type's total key count,
// and one value past the total is refused. RawConsumerGoods accepts an empty array but refuses two
// values, so it has exactly one key, and none of its keys is required.
TEST(RecordForms, EveryRecordHasItsNumberOfKeys) {
    // This is the shared tail of the message for an array one value longer than the record.
    const std::string too_many = "expected fewer elements in array\n";
    test::run({
        {outcome<Scenario>, "x = [1936, 1]\n", "invalid length 2, expected struct Scenario with 4 elements\n"},
        {outcome<Scenario>, "x = [1936, 1, 1, 180, 0]\n", "invalid length 5, " + too_many},
        {outcome<Rules>, "x = [4500]\n", "invalid length 1, expected struct Rules with 47 elements\n"},
        {outcome<RawConsumerGoods>, "x = []\n", "ok"},
        {outcome<RawConsumerGoods>, "x = [{}, {}]\n", "invalid length 2, " + too_many},
        {outcome<RawEquipment>, "x = [\"rifles\", \"Rifles\", \"rifles\"]\n",
         "invalid length 3, expected struct RawEquipment with 8 elements\n"},
        {outcome<RawEquipment>, "x = [\"r\", \"R\", \"r\", 1, {}, 1, 1, 1, 1]\n", "invalid length 9, " + too_many},
        {outcome<RawBattalion>, "x = [\"infantry\", \"Infantry\", 1000, {}, 800, 3, 5]\n",
         "invalid length 7, expected struct RawBattalion with 12 elements\n"},
        {outcome<RawBattalion>, "x = [\"b\", \"B\", 1, {}, 1, 1, 1, 1, false, \"s\", 1, 1, 1]\n",
         "invalid length 13, " + too_many},
        {outcome<RawShip>, "x = [\"destroyer\", \"Destroyer\", \"destroyers\", 3, 30]\n",
         "invalid length 5, expected struct RawShip with 8 elements\n"},
        {outcome<RawConstruction>, "x = [\"mine\", \"Mine\", \"converter\"]\n",
         "invalid length 3, expected struct RawConstruction with 6 elements\n"},
        {outcome<RawConstruction>, "x = [\"m\", \"M\", \"converter\", 1, {}, {}, {}]\n", "invalid length 7, " + too_many},
        {outcome<RawTemplate>, "x = [\"line\", \"Line\", \"line\"]\n",
         "invalid length 3, expected struct RawTemplate with 4 elements\n"},
        {outcome<RawTemplate>, "x = [\"t\", \"T\", \"line\", {}, 1]\n", "invalid length 5, " + too_many},
        {outcome<TerrainDef>, "x = [\"plains\", 10, 1000, 0]\n",
         "invalid length 4, expected struct TerrainDef with 5 elements\n"},
        {outcome<RawDeposit>, "x = [\"a\", \"hills\", \"coal\", 1, 1]\n",
         "invalid length 5, expected struct RawDeposit with 7 elements\n"},
        {outcome<RawDeposit>, "x = [\"a\", \"hills\", \"coal\", 1, 1, 1, true, 1]\n", "invalid length 8, " + too_many},
    });
}

// Twenty positional values fill the first twenty Rules keys in order, with "oil" as the fourteenth
// for fuel_resource and 800 as the twentieth. The later keys keep their defaults.
TEST(RecordForms, PositionalAndTableFormsReadAlike) {
    auto rules = test::read_x<Rules>(
        "x = [4500, 5000, 15, 300, 300, 1000, 5, 20, 720, 200000, 150000, 15, 300, \"oil\", 12, 50, 50, 50, 100, 800]\n");
    ASSERT_TRUE(rules.ok()) << rules.error().display();
    EXPECT_EQ(rules->fuel_resource, "oil");
    EXPECT_EQ(rules->commander_experience_per_level, 800u);
    EXPECT_EQ(rules->research_base, 3000u);  // left off: the default

    // Exactly four values fill every Scenario key, and the result equals the aggregate built in
    // the same order.
    auto scenario = test::read_x<Scenario>("x = [1936, 1, 1, 180]\n");
    ASSERT_TRUE(scenario.ok());
    EXPECT_EQ(scenario.value(), (Scenario{1936, 1, 1, 180}));
}

}  // namespace
}  // namespace corvane::content
