// JSON forms of wars, battles and battle tactics.

#include "sim/war/war.hpp"

#include <gtest/gtest.h>

#include "sim/json_cases.hpp"
#include "sim/war/tactics.hpp"

namespace corvane {
namespace {

using testing::ReadCase;

TEST(War, FormsAndErrors) {
    // The object form writes and reads back the same text.
    testing::expect_round_trip<War>(R"({"attacker":3,"defender":7,"since":{"hours":-298056}})");
    // The array form reads the fields by position: attacker, defender, since.
    EXPECT_EQ(testing::read_ok<War>(R"([3,7,{"hours":5}])"), (War{CountryId{3}, CountryId{7}, GameDate{5}}));
    // Each error names the line and column where reading stopped.
    const ReadCase cases[] = {
        {R"({"attacker":3,"defender":7})", "missing field `since` at line 1 column 27"},
        {R"({"attacker":3,"since":{"hours":0},"defender":7,"attacker":4})", "duplicate field `attacker` at line 1 column 57"},
        {R"({"attacker":3,"defender":7,"since":0})", "invalid type: integer `0`, expected struct GameDate at line 1 column 36"},
        {"[3,7]", "invalid length 2, expected struct War with 3 elements at line 1 column 5"},
        {"null", "invalid type: null, expected struct War at line 1 column 4"},
    };
    testing::expect_reads<War>(cases);
}

TEST(Battle, FormsAndErrors) {
    testing::expect_round_trip<Battle>(R"({"province":44,"attackers":[1,5],"defenders":[9]})");
    // Empty attacker and defender lists also round-trip.
    testing::expect_round_trip<Battle>(R"({"province":0,"attackers":[],"defenders":[]})");
    // Defenders are unsigned 32-bit ids, so a negative value is refused.
    const ReadCase cases[] = {
        {R"({"province":44,"attackers":[1]})", "missing field `defenders` at line 1 column 31"},
        {R"({"province":44,"attackers":[1],"defenders":[-9]})", "invalid value: integer `-9`, expected u32 at line 1 column 46"},
        {R"("battle")", "invalid type: string \"battle\", expected struct Battle at line 1 column 8"},
    };
    testing::expect_reads<Battle>(cases);
}

TEST(Tactic, Names) {
    const std::string_view names[] = {"Standard", "Assault", "Flank", "Barrage", "Hold", "Elastic", "Counterattack"};
    for (std::size_t i = 0; i < std::size(names); ++i) {
        // The names follow the enum's order, so index i is the tactic at position i.
        const Tactic t = static_cast<Tactic>(i);
        // A tactic is written as its quoted name.
        EXPECT_EQ(json::to_string(t), "\"" + std::string(names[i]) + "\"");
        EXPECT_EQ(testing::read_ok<Tactic>("\"" + std::string(names[i]) + "\""), t);
        // An object with the name as its only key and null as its value is also read as that
        // tactic.
        EXPECT_EQ(testing::read_ok<Tactic>("{\"" + std::string(names[i]) + "\":null}"), t);
    }
    // Names match only with their exact case, and a bare number is not read as a tactic.
    const ReadCase cases[] = {
        {R"("hold")",
         "unknown variant `hold`, expected one of `Standard`, `Assault`, `Flank`, `Barrage`, `Hold`, `Elastic`, `Counterattack` at line 1 column 6"},
        {R"({"Hold":1})", "invalid type: integer `1`, expected unit at line 1 column 9"},
        {"4", "expected value at line 1 column 1"},
    };
    testing::expect_reads<Tactic>(cases);
}

TEST(BattleTactic, FormsAndErrors) {
    testing::expect_round_trip<BattleTactic>(R"({"country":2,"province":44,"tactic":"Counterattack","since":{"hours":12}})");
    // The array form reads country, province, tactic and since, in that order.
    EXPECT_EQ(testing::read_ok<BattleTactic>(R"([2,44,"Flank",{"hours":1}])"),
              (BattleTactic{CountryId{2}, ProvinceId{44}, Tactic::Flank, GameDate{1}}));
    // A missing field, an unknown tactic name or a short array each fails with the error given.
    const ReadCase cases[] = {
        {R"({"country":2,"province":44,"since":{"hours":12}})", "missing field `tactic` at line 1 column 48"},
        {R"({"country":2,"province":44,"tactic":"Retreat","since":{"hours":12}})",
         "unknown variant `Retreat`, expected one of `Standard`, `Assault`, `Flank`, `Barrage`, `Hold`, `Elastic`, `Counterattack` at line 1 column 45"},
        {"[2,44]", "invalid length 2, expected struct BattleTactic with 4 elements at line 1 column 6"},
    };
    testing::expect_reads<BattleTactic>(cases);
}

}  // namespace
}  // namespace corvane
