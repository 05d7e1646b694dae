// JSON forms of victory rules, objectives and outcomes.

#include "sim/diplomacy/victory.hpp"

#include <gtest/gtest.h>

#include "sim/json_cases.hpp"

namespace corvane {
namespace {

using testing::ReadCase;

// Each outcome state has its own written form: null while undecided, an object holding the
// alliance for Won, and a bare string for Draw.
TEST(Victory, FormsAndDefaults) {
    testing::expect_round_trip<Victory>(
        R"({"objectives":[{"province":40,"points":3},{"province":41,"points":1}],"deadline":{"hours":720},"outcome":null,"win_permille":700})");
    testing::expect_round_trip<Victory>(
        R"({"objectives":[],"deadline":{"hours":0},"outcome":{"Won":{"alliance":2}},"win_permille":600})");
    testing::expect_round_trip<Victory>(R"({"objectives":[],"deadline":{"hours":0},"outcome":"Draw","win_permille":1000})");
    // Outcome and win_permille may be left out: the outcome then reads as undecided and the
    // threshold as 1000 per mille.
    const Victory v = testing::read_ok<Victory>(R"({"objectives":[],"deadline":{"hours":0}})");
    EXPECT_EQ(v.outcome, std::nullopt);
    EXPECT_EQ(v.win_permille, 1000u);
    // The array form gives the fields in order, and three elements give the same value as the
    // object above.
    EXPECT_EQ(testing::read_ok<Victory>(R"([[],{"hours":0},null])"), v);
    // Won is also read from a one-element array, and Draw from an object holding null.
    EXPECT_EQ(testing::read_ok<Outcome>(R"({"Won":[7]})"), Outcome{victory::Won{7}});
    EXPECT_EQ(testing::read_ok<Outcome>(R"({"Draw":null})"), Outcome{victory::Draw{}});
}

TEST(Victory, ReadingErrors) {
    // Each case pairs bad input with the exact message, including where reading stopped; a
    // two-element array fails even though three elements are read above.
    const ReadCase victories[] = {
        {R"({"objectives":[]})", "missing field `deadline` at line 1 column 17"},
        {R"({"deadline":{"hours":0}})", "missing field `objectives` at line 1 column 24"},
        {R"({"objectives":[],"deadline":{"hours":0},"win_permille":1,"win_permille":1})",
         "duplicate field `win_permille` at line 1 column 71"},
        {R"([[],{"hours":0}])", "invalid length 2, expected struct Victory with 4 elements at line 1 column 16"},
        {"null", "invalid type: null, expected struct Victory at line 1 column 4"},
    };
    testing::expect_reads<Victory>(victories);
    const ReadCase objectives[] = {
        {R"({"province":40})", "missing field `points` at line 1 column 15"},
        {R"([40])", "invalid length 1, expected struct Objective with 2 elements at line 1 column 4"},
        {"40", "invalid type: integer `40`, expected struct Objective at line 1 column 2"},
    };
    testing::expect_reads<Objective>(objectives);
    // Won needs its alliance, which must fit in 16 bits, so 65536 is one past the largest value;
    // Draw accepts no map.
    const ReadCase outcomes[] = {
        {R"({"Won":2})", "invalid type: integer `2`, expected struct variant Outcome::Won at line 1 column 8"},
        {R"({"Won":{}})", "missing field `alliance` at line 1 column 9"},
        {R"({"Won":{"alliance":65536}})", "invalid value: integer `65536`, expected u16 at line 1 column 24"},
        {R"("Won")", "invalid type: unit variant, expected struct variant at line 1 column 5"},
        {R"("Lost")", "unknown variant `Lost`, expected `Won` or `Draw` at line 1 column 6"},
        {R"({"Draw":{}})", "invalid type: map, expected unit at line 1 column 8"},
    };
    testing::expect_reads<Outcome>(outcomes);
}

}  // namespace
}  // namespace corvane
