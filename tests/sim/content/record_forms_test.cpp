// The positional form of every record: an array that stops before a required
// key names the record's number of keys; trailing optional keys may be left off.

#include <gtest/gtest.h>

#include "sim/content/constructions.hpp"
#include "sim/content/forces.hpp"
#include "sim/content/rules.hpp"
#include "sim/content/terrain_defs.hpp"

namespace corvane::content {
namespace {

template <class T>
std::string json_error(std::string_view text) {
    auto r = json::from_string<T>(text);
    return r.ok() ? "ok" : r.error().message;
}

TEST(RecordForms, ShortArrayNamesTheNumberOfKeys) {
    const std::pair<std::string, std::string> cases[] = {
        {json_error<Scenario>("[1936,1]"), "invalid length 2, expected struct Scenario with 4 elements"},
        {json_error<Rules>("[4500]"), "invalid length 1, expected struct Rules with 47 elements"},
        {json_error<RawConsumerGoods>("[]"), "ok"},
        {json_error<RawEquipment>(R"(["rifles","Rifles","rifles"])"),
         "invalid length 3, expected struct RawEquipment with 8 elements"},
        {json_error<RawBattalion>(R"(["infantry","Infantry",1000,{},800,3,5])"),
         "invalid length 7, expected struct RawBattalion with 12 elements"},
        {json_error<RawShip>(R"(["destroyer","Destroyer","destroyers",3,30])"),
         "invalid length 5, expected struct RawShip with 8 elements"},
        {json_error<RawConstruction>(R"(["mine","Mine","converter"])"),
         "invalid length 3, expected struct RawConstruction with 6 elements"},
        {json_error<RawTemplate>(R"(["line","Line","line"])"),
         "invalid length 3, expected struct RawTemplate with 4 elements"},
        {json_error<TerrainDef>(R"(["plains",10,1000,0])"),
         "invalid length 4, expected struct TerrainDef with 5 elements"},
        {json_error<RawDeposit>(R"(["a","hills","coal",1,1])"),
         "invalid length 5, expected struct RawDeposit with 7 elements"},
    };
    for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
}

TEST(RecordForms, TrailingOptionalKeysTakeTheirDefaults) {
    auto equipment = json::from_string<RawEquipment>(R"(["rifles","Rifles","rifles",500])");
    ASSERT_TRUE(equipment.ok());
    EXPECT_EQ(equipment.value(), (RawEquipment{"rifles", "Rifles", "rifles", 500, {}, 0, 0, 0}));

    auto battalion = json::from_string<RawBattalion>(R"(["infantry","Infantry",1000,{"rifles":100},800,3,5,2])");
    ASSERT_TRUE(battalion.ok());
    EXPECT_EQ(battalion.value().symbol, "infantry");
    EXPECT_FALSE(battalion.value().armored);
}

}  // namespace
}  // namespace corvane::content
