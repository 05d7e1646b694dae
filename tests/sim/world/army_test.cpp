// JSON forms of armies, commanders, commander bonuses and army orders.

#include "sim/world/army.hpp"

#include <gtest/gtest.h>

#include "sim/json_cases.hpp"
#include "sim/world/orders.hpp"

namespace corvane {
namespace {

using testing::ReadCase;

// Builds an Army with every optional filled and expects all six keys in declaration order; once
// the commander and order are cleared, those keys are still written, as null, so every Army text
// carries the same key set.
TEST(Army, WritesEveryKeyInOrder) {
    Army a{ArmyId{4}, CountryId{2}, 1, CommanderId{9}, ArmyOrder{orders::Advance{ProvinceId{318}}}, false};
    EXPECT_EQ(json::to_string(a),
              R"({"id":4,"owner":2,"number":1,"commander":9,"order":{"Advance":{"target":318}},"human":false})");
    a.commander.reset();
    a.order.reset();
    a.human = true;
    EXPECT_EQ(json::to_string(a), R"({"id":4,"owner":2,"number":1,"commander":null,"order":null,"human":true})");
    // The last text sets id 4294967295 and owner 65535, the largest values of the u32 and u16 that
    // the ReadingErrors cases show those fields are read as, and pairs them with commander 0 and a
    // Hold order.
    testing::expect_round_trip<Army>(
        R"({"id":4,"owner":2,"number":1,"commander":9,"order":{"Advance":{"target":318}},"human":false})");
    testing::expect_round_trip<Army>(R"({"id":4,"owner":2,"number":1,"commander":null,"order":null,"human":true})");
    testing::expect_round_trip<Army>(
        R"({"id":4294967295,"owner":65535,"number":7,"commander":0,"order":{"Hold":{"provinces":[12,13,27]}},"human":false})");
}

// An object with only id, owner and number reads as no commander, no order and human false; keys
// may come in any order with whitespace around them, and unknown keys are skipped with their
// nested values.
TEST(Army, Defaults) {
    const Army want{ArmyId{1}, CountryId{0}, 1, std::nullopt, std::nullopt, false};
    EXPECT_EQ(testing::read_ok<Army>(R"({"id":1,"owner":0,"number":1})"), want);
    // The array form may stop after the fourth element, commander, with order and human taking the
    // same defaults, while a three-element array is rejected in ReadingErrors.
    EXPECT_EQ(testing::read_ok<Army>("[1,0,1,null]"), want);
    EXPECT_EQ(testing::read_ok<Army>(R"( { "number" : 1 , "x" : {"y":[1,{}]}, "owner":0, "id":1 } )"), want);
    const Army held = testing::read_ok<Army>(R"([1,0,1,3,{"Reserve":{"province":40}}])");
    EXPECT_EQ(held.commander, CommanderId{3});
    EXPECT_EQ(held.order, ArmyOrder{orders::Reserve{ProvinceId{40}}});
    EXPECT_FALSE(held.human);
    EXPECT_TRUE(testing::read_ok<Army>("[1,0,1,null,null,true]").human);
}

// A missing key is reported at the end of the object, and a duplicate key fails even when both
// values are null. A seven-element array fails as trailing characters rather than by length, and
// an explicit null for human fails instead of taking its default.
TEST(Army, ReadingErrors) {
    const ReadCase cases[] = {
        {R"({"id":1,"owner":0})", "missing field `number` at line 1 column 18"},
        {R"({"owner":0})", "missing field `id` at line 1 column 11"},
        {"[1,0,1]", "invalid length 3, expected struct Army with 6 elements at line 1 column 7"},
        {"[1,0,1,null,null,false,1]", "trailing characters at line 1 column 24"},
        {R"({"id":1,"owner":0,"number":1,"order":null,"order":null})",
         "duplicate field `order` at line 1 column 49"},
        {R"({"id":1,"owner":0,"number":1,"commander":null,"commander":null})",
         "duplicate field `commander` at line 1 column 57"},
        {R"("army")", "invalid type: string \"army\", expected struct Army at line 1 column 6"},
        {"null", "invalid type: null, expected struct Army at line 1 column 4"},
        {R"({"id":-1,"owner":0,"number":1})", "invalid value: integer `-1`, expected u32 at line 1 column 8"},
        {R"({"id":1,"owner":65536,"number":1})", "invalid value: integer `65536`, expected u16 at line 1 column 21"},
        {R"({"id":1,"owner":0,"number":1.5})", "invalid type: floating point `1.5`, expected u32 at line 1 column 30"},
        {R"({"id":1,"owner":0,"number":1,"human":null})", "invalid type: null, expected a boolean at line 1 column 41"},
    };
    testing::expect_reads<Army>(cases);
}

// Skills is a fixed array of four u8 values, the name accepts escaped quotes and a newline, and
// army is an optional ArmyId that the object form may leave out.
TEST(Commander, FormsAndErrors) {
    const std::string text =
        R"({"id":9,"owner":2,"name":"Varo Tesk","aggression":55,"skills":[3,1,2,5],"experience":800,"army":4})";
    testing::expect_round_trip<Commander>(text);
    const Commander c = testing::read_ok<Commander>(text);
    EXPECT_EQ(c.skills, (std::array<std::uint8_t, 4>{3, 1, 2, 5}));
    EXPECT_EQ(c.army, ArmyId{4});
    testing::expect_round_trip<Commander>(
        R"({"id":0,"owner":0,"name":"A \"B\"\n","aggression":200,"skills":[9,9,9,9],"experience":0,"army":null})");

    const Commander free = testing::read_ok<Commander>(
        R"({"id":9,"owner":2,"name":"x","aggression":5,"skills":[1,1,1,1],"experience":0})");
    EXPECT_EQ(free.army, std::nullopt);
    // Unlike Army, the array form of Commander needs all seven elements: the six-element case
    // below fails by length although the omitted element is the optional army.
    EXPECT_EQ(testing::read_ok<Commander>(R"([9,2,"x",5,[1,1,1,1],0,null])"), free);

    // Three skills fail by length, but five fail as trailing characters, because the reader takes
    // exactly four and then expects the closing bracket; aggression 256 overflows u8.
    const ReadCase cases[] = {
        {R"({"id":9,"owner":2,"name":"x","aggression":5,"skills":[1,1,1,1]})",
         "missing field `experience` at line 1 column 63"},
        {R"({"id":9,"owner":2,"name":"x","aggression":5,"skills":[1,2,3],"experience":0})",
         "invalid length 3, expected an array of length 4 at line 1 column 60"},
        {R"({"id":9,"owner":2,"name":"x","aggression":5,"skills":[1,2,3,4,5],"experience":0})",
         "trailing characters at line 1 column 63"},
        {R"({"id":9,"owner":2,"name":"x","aggression":256,"skills":[1,1,1,1],"experience":0})",
         "invalid value: integer `256`, expected u8 at line 1 column 45"},
        {R"({"id":9,"owner":2,"name":7,"aggression":5,"skills":[1,1,1,1],"experience":0})",
         "invalid type: integer `7`, expected a string at line 1 column 26"},
        {R"([9,2,"x",5,[1,1,1,1],0])", "invalid length 6, expected struct Commander with 7 elements at line 1 column 23"},
        {"true", "invalid type: boolean `true`, expected struct Commander at line 1 column 4"},
    };
    testing::expect_reads<Commander>(cases);
}

// Every field defaults to 1000, and the braced constructor and the array form share the field
// order attack, defense, logistics, planning; the unknown morale key is skipped.
TEST(CommandBonus, FormsAndErrors) {
    testing::expect_round_trip<CommandBonus>(R"({"attack":1050,"defense":1000,"logistics":1100,"planning":1000})");
    EXPECT_EQ(json::to_string(CommandBonus{}), R"({"attack":1000,"defense":1000,"logistics":1000,"planning":1000})");
    EXPECT_EQ(testing::read_ok<CommandBonus>(R"({"planning":4,"attack":1,"defense":2,"logistics":3,"morale":[1]})"),
              (CommandBonus{1, 2, 3, 4}));
    EXPECT_EQ(testing::read_ok<CommandBonus>("[1,2,3,4]"), (CommandBonus{1, 2, 3, 4}));
    const ReadCase cases[] = {
        {R"({"attack":1,"defense":2,"logistics":3})", "missing field `planning` at line 1 column 38"},
        {"[1,2,3]", "invalid length 3, expected struct CommandBonus with 4 elements at line 1 column 7"},
        {"[1,2,3,4,5]", "trailing characters at line 1 column 10"},
        {"1000", "invalid type: integer `1000`, expected struct CommandBonus at line 1 column 4"},
    };
    testing::expect_reads<CommandBonus>(cases);
}

// An ArmyOrder is a one-key object naming the variant, with its payload in object or array form; a
// default Hold writes an empty provinces list, and unknown payload keys such as why are skipped.
TEST(ArmyOrder, Forms) {
    EXPECT_EQ(json::to_string(ArmyOrder{orders::Hold{}}), R"({"Hold":{"provinces":[]}})");
    testing::expect_round_trip<ArmyOrder>(R"({"Hold":{"provinces":[12,13,27]}})");
    testing::expect_round_trip<ArmyOrder>(R"({"Hold":{"provinces":[]}})");
    testing::expect_round_trip<ArmyOrder>(R"({"Advance":{"target":318}})");
    testing::expect_round_trip<ArmyOrder>(R"({"Reserve":{"province":40}})");
    EXPECT_EQ(testing::read_ok<ArmyOrder>(R"({"Advance":[318]})"), ArmyOrder{orders::Advance{ProvinceId{318}}});
    EXPECT_EQ(testing::read_ok<ArmyOrder>(R"({"Reserve":{"province":40,"why":"x"}})"),
              ArmyOrder{orders::Reserve{ProvinceId{40}}});
    EXPECT_EQ(testing::read_ok<ArmyOrder>(R"( { "Hold" : [ [ 1 , 2 ] ] } )"),
              (ArmyOrder{orders::Hold{{ProvinceId{1}, ProvinceId{2}}}}));
}

// Every variant carries data, so a bare name fails as a unit variant. Names are matched
// case-sensitively, and the object must hold exactly one key: both an empty object and a second
// key fail with expected value.
TEST(ArmyOrder, ReadingErrors) {
    const ReadCase cases[] = {
        {R"("Hold")", "invalid type: unit variant, expected struct variant at line 1 column 6"},
        {R"("Retreat")", "unknown variant `Retreat`, expected one of `Hold`, `Advance`, `Reserve` at line 1 column 9"},
        {R"({"Retreat":{"province":1}})",
         "unknown variant `Retreat`, expected one of `Hold`, `Advance`, `Reserve` at line 1 column 10"},
        {R"({"hold":{"provinces":[1]}})",
         "unknown variant `hold`, expected one of `Hold`, `Advance`, `Reserve` at line 1 column 7"},
        {"{}", "expected value at line 1 column 2"},
        {R"({"Hold":{"provinces":[1]},"Reserve":{"province":2}})", "expected value at line 1 column 25"},
        {R"({"Reserve":{}})", "missing field `province` at line 1 column 13"},
        {R"({"Advance":[]})", "invalid length 0, expected struct variant ArmyOrder::Advance with 1 element at line 1 column 13"},
        {R"({"Hold":[[1],2]})", "trailing characters at line 1 column 14"},
        {R"({"Advance":318})",
         "invalid type: integer `318`, expected struct variant ArmyOrder::Advance at line 1 column 14"},
        {R"({"Reserve":null})", "invalid type: null, expected struct variant ArmyOrder::Reserve at line 1 column 15"},
        {"[1]", "expected value at line 1 column 1"},
        {"7", "expected value at line 1 column 1"},
    };
    testing::expect_reads<ArmyOrder>(cases);
}

}  // namespace
}  // namespace corvane
