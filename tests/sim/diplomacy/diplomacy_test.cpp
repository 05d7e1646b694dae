// JSON forms of the diplomatic records.

#include "sim/diplomacy/diplomacy.hpp"

#include <gtest/gtest.h>

#include "sim/json_cases.hpp"

namespace corvane {
namespace {

using testing::ReadCase;

// The records are written as JSON objects keyed by field name, dates as an object with hours, and
// peace terms as the variant name in a string.
TEST(Diplomacy, Examples) {
    testing::expect_round_trip<Truce>(R"({"a":3,"b":7,"until":{"hours":8760}})");
    testing::expect_round_trip<Pact>(R"({"a":3,"b":7,"until":{"hours":17520}})");
    testing::expect_round_trip<PactOffer>(R"({"from":3,"to":7,"until":{"hours":720}})");
    testing::expect_round_trip<Guarantee>(R"({"guarantor":3,"target":7})");
    testing::expect_round_trip<PeaceOffer>(R"({"from":3,"to":7,"terms":"KeepHeld","until":{"hours":720}})");
    // Edge values: country ids reach 65535, the top of u16, and hours may be negative.
    testing::expect_round_trip<PeaceOffer>(R"({"from":0,"to":65535,"terms":"White","until":{"hours":-298056}})");
    EXPECT_EQ(json::to_string(PeaceTerms::White), R"("White")");
    // Terms are also read from the single-key object form, with null as the value.
    EXPECT_EQ(testing::read_ok<PeaceTerms>(R"({"KeepHeld":null})"), PeaceTerms::KeepHeld);
    // Fields may come in any order, and an unknown field such as note is skipped with all its
    // nested content.
    EXPECT_EQ(testing::read_ok<Truce>(R"({"until":{"hours":1},"note":[1,{"a":null}],"b":2,"a":1})"),
              (Truce{CountryId{1}, CountryId{2}, GameDate{1}}));
}

// Each case pairs an input with the whole error message, including the line and column where
// reading stopped.
TEST(Diplomacy, ReadingErrors) {
    // A Truce is also accepted as an array, which must hold exactly three elements; a lone field
    // appearing twice is refused, not overwritten.
    const ReadCase truces[] = {
        {R"({"a":3,"b":7})", "missing field `until` at line 1 column 13"},
        {R"({"a":3,"a":3,"b":7,"until":{"hours":1}})", "duplicate field `a` at line 1 column 10"},
        {R"([3,7])", "invalid length 2, expected struct Truce with 3 elements at line 1 column 5"},
        {"[]", "invalid length 0, expected struct Truce with 3 elements at line 1 column 2"},
        {R"("truce")", "invalid type: string \"truce\", expected struct Truce at line 1 column 7"},
    };
    testing::expect_reads<Truce>(truces);
    const ReadCase pacts[] = {
        {R"({"b":7,"until":{"hours":1}})", "missing field `a` at line 1 column 27"},
        {"1", "invalid type: integer `1`, expected struct Pact at line 1 column 1"},
    };
    testing::expect_reads<Pact>(pacts);
    const ReadCase offers[] = {
        {R"({"from":3,"until":{"hours":1}})", "missing field `to` at line 1 column 30"},
        {"true", "invalid type: boolean `true`, expected struct PactOffer at line 1 column 4"},
    };
    testing::expect_reads<PactOffer>(offers);
    const ReadCase guarantees[] = {
        {R"({"guarantor":3})", "missing field `target` at line 1 column 15"},
        {R"({"guarantor":3,"target":70000})", "invalid value: integer `70000`, expected u16 at line 1 column 29"},
        {"null", "invalid type: null, expected struct Guarantee at line 1 column 4"},
    };
    // The 70000 case shows that ids out of u16 range fail at the value rather than wrapping.
    testing::expect_reads<Guarantee>(guarantees);
    const ReadCase peace[] = {
        {R"({"from":3,"to":7,"until":{"hours":0}})", "missing field `terms` at line 1 column 37"},
        {R"({"from":3,"to":7,"terms":"Annex","until":{"hours":0}})",
         "unknown variant `Annex`, expected `White` or `KeepHeld` at line 1 column 32"},
        {R"({"from":3,"to":7,"terms":1,"until":{"hours":0}})", "expected value at line 1 column 26"},
        {"[]", "invalid length 0, expected struct PeaceOffer with 4 elements at line 1 column 2"},
        {"0", "invalid type: integer `0`, expected struct PeaceOffer at line 1 column 1"},
    };
    // A terms value that is neither a string nor an object fails with only a generic message.
    testing::expect_reads<PeaceOffer>(peace);
}

}  // namespace
}  // namespace corvane
