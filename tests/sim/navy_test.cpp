// JSON forms of fleets, missions and mission kinds.

#include "sim/navy.hpp"

#include <gtest/gtest.h>

#include "sim/json_cases.hpp"

namespace corvane {
namespace {

using testing::ReadCase;

// Both full forms must be written back byte for byte, which fixes the field order; when `movement`
// and `mission` are left out they read as absent.
TEST(Fleet, FormsAndDefaults) {
    testing::expect_round_trip<Fleet>(
        R"({"id":3,"owner":5,"number":2,"location":1187,"ships":[4,1,0,2],"wear":[12,0,0,0],"organization":1000,"movement":null,"mission":{"kind":"Blockade","area":1190}})");
    testing::expect_round_trip<Fleet>(
        R"({"id":0,"owner":0,"number":1,"location":9,"ships":[1],"wear":[0],"organization":600,"movement":{"path":[10,11],"progress":900},"mission":{"kind":"Patrol","area":11}})");
    const Fleet f = testing::read_ok<Fleet>(
        R"({"id":3,"owner":5,"number":2,"location":1187,"ships":[4],"wear":[0],"organization":800})");
    EXPECT_EQ(f.movement, std::nullopt);
    EXPECT_EQ(f.mission, std::nullopt);
    // Writing always emits `movement` and `mission`, as `null` when absent.
    EXPECT_EQ(json::to_string(f),
              R"({"id":3,"owner":5,"number":2,"location":1187,"ships":[4],"wear":[0],"organization":800,"movement":null,"mission":null})");
}

TEST(Fleet, ReadingErrors) {
    // Each error names the field or type and gives the line and column where reading stopped.
    const ReadCase cases[] = {
        {R"({"id":3,"owner":5,"number":2,"location":1187,"ships":[4],"organization":800})",
         "missing field `wear` at line 1 column 76"},
        {R"({"id":3,"owner":5,"number":2,"location":1187,"ships":[4],"wear":[0],"organization":800,"mission":null,"mission":null})",
         "duplicate field `mission` at line 1 column 111"},
        {R"([3,5,2,1187,[4],[0],800])", "invalid length 7, expected struct Fleet with 9 elements at line 1 column 24"},
        {"7", "invalid type: integer `7`, expected struct Fleet at line 1 column 1"},
    };
    testing::expect_reads<Fleet>(cases);
}

TEST(Mission, FormsAndErrors) {
    // Mission reads from an object or from a two-element array of kind and area.
    testing::expect_round_trip<Mission>(R"({"kind":"Patrol","area":40})");
    EXPECT_EQ(testing::read_ok<Mission>(R"(["Blockade",41])"), (Mission{MissionKind::Blockade, ProvinceId{41}}));
    // Key order is free, unknown keys are ignored, and the kind may also be a single-key object
    // whose key is the variant name.
    EXPECT_EQ(testing::read_ok<Mission>(R"({"area":41,"extra":null,"kind":{"Blockade":null}})"),
              (Mission{MissionKind::Blockade, ProvinceId{41}}));
    EXPECT_EQ(testing::read_ok<MissionKind>(R"("Patrol")"), MissionKind::Patrol);
    const ReadCase cases[] = {
        {R"({"kind":"Patrol"})", "missing field `area` at line 1 column 17"},
        {R"(["Patrol"])", "invalid length 1, expected struct Mission with 2 elements at line 1 column 10"},
        {R"({"kind":"Escort","area":1})", "unknown variant `Escort`, expected `Patrol` or `Blockade` at line 1 column 16"},
        {R"({"kind":"Patrol","area":1,"kind":"Patrol"})", "duplicate field `kind` at line 1 column 32"},
        {"null", "invalid type: null, expected struct Mission at line 1 column 4"},
    };
    testing::expect_reads<Mission>(cases);
}

}  // namespace
}  // namespace corvane
