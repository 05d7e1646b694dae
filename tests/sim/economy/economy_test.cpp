// Economy records: JSON forms, defaults of later keys, a new country's economy
// and the line operations.

#include "sim/economy/economy.hpp"

#include <gtest/gtest.h>

#include "sim/content/content.hpp"
#include "sim/json_cases.hpp"

namespace corvane {
namespace {

using testing::ReadCase;

constexpr std::string_view line_text = R"({"factories":3,"efficiency":300,"progress":0,"supply":1000,"last_output":0,"model":1})";

// Each text is read and written back, and the output is expected to match the input exactly. That
// makes key order part of every format: ProductionLine writes factories, efficiency, progress,
// supply, last_output, model.
TEST(Economy, RoundTrips) {
    testing::expect_round_trip<ProductionLine>(line_text);
    testing::expect_round_trip<ConstructionProject>(R"({"kind":2,"state":17,"progress":41500})");
    testing::expect_round_trip<StateData>(
        R"({"infrastructure":3,"civilian_factories":4,"military_factories":2,"deposits":[0,12,0,5],"research_institutes":1,"converters":[[5,2],[3,1]],"institute_field":2})");
    // This case covers the empty edge: deposits and converters are written as [] and an absent
    // institute_field is written as null.
    testing::expect_round_trip<StateData>(
        R"({"infrastructure":0,"civilian_factories":0,"military_factories":0,"deposits":[],"research_institutes":0,"converters":[],"institute_field":null})");
    // The Economy field short_ is written under the key "short". trade_factories is signed, so -2
    // has to survive the round trip.
    testing::expect_round_trip<Economy>(
        std::string(R"({"stockpile":[10,0],"income":[3,1],"demand":[2,4],"equipment":[100],"lines":[)") +
        std::string(line_text) +
        R"(],"construction":[{"kind":0,"state":1,"progress":500}],"short":[false,true],"trade_factories":-2,"level":[1000000],"quality":[700]})");
}

// Reading a text that lacks a trailing field fills it with its default. Writing always emits every
// key, so the output differs from the shorter input.
TEST(Economy, DefaultsOfLaterKeys) {
    const ProductionLine line =
        testing::read_ok<ProductionLine>(R"({"factories":3,"efficiency":300,"progress":0,"supply":1000,"last_output":0})");
    EXPECT_EQ(line.model, 1u);
    // With model defaulted to 1, the written text equals line_text, which ends with "model":1.
    EXPECT_EQ(json::to_string(line), line_text);
    EXPECT_EQ(testing::read_ok<ProductionLine>("[3,300,0,1000,0]"), line);

    const StateData state = testing::read_ok<StateData>(
        R"({"infrastructure":2,"civilian_factories":1,"military_factories":0,"deposits":[7]})");
    EXPECT_EQ(state.research_institutes, 0u);
    EXPECT_TRUE(state.converters.empty());
    EXPECT_EQ(state.institute_field, std::nullopt);
    EXPECT_EQ(testing::read_ok<StateData>("[2,1,0,[7]]"), state);

    const Economy economy = testing::read_ok<Economy>(
        R"({"stockpile":[1],"income":[0],"demand":[0],"equipment":[0],"lines":[],"construction":[],"level":[],"quality":[]})");
    EXPECT_TRUE(economy.short_.empty());
    EXPECT_EQ(economy.trade_factories, 0);
    // The defaulted short and trade_factories are written in their fixed place, between
    // construction and level.
    EXPECT_EQ(
        json::to_string(economy),
        R"({"stockpile":[1],"income":[0],"demand":[0],"equipment":[0],"lines":[],"construction":[],"short":[],"trade_factories":0,"level":[],"quality":[]})");
}

// Each message gives the line and the column just past the token that failed. For example, "null"
// ends at column 4.
TEST(Economy, ReadingErrors) {
    const ReadCase lines[] = {
        {R"({"factories":3,"efficiency":300,"progress":0,"supply":1000})", "missing field `last_output` at line 1 column 59"},
        {R"({"factories":3,"factories":3})", "duplicate field `factories` at line 1 column 26"},
        {R"({"factories":3,"efficiency":300,"progress":0,"supply":1000,"last_output":0,"model":256})",
         "invalid value: integer `256`, expected u8 at line 1 column 86"},
        {"[3,300,0,1000]", "invalid length 4, expected struct ProductionLine with 6 elements at line 1 column 14"},
        {"null", "invalid type: null, expected struct ProductionLine at line 1 column 4"},
    };
    // These are ProductionLine failures. model is a u8, so 256 is out of range. The length message
    // names 6 elements even though 5 are accepted.
    testing::expect_reads<ProductionLine>(lines);
    const ReadCase projects[] = {
        {R"({"kind":2,"state":17})", "missing field `progress` at line 1 column 21"},
        {R"({"kind":65536,"state":17,"progress":0})", "invalid value: integer `65536`, expected u16 at line 1 column 13"},
        {"[2,17]", "invalid length 2, expected struct ConstructionProject with 3 elements at line 1 column 6"},
        {"2", "invalid type: integer `2`, expected struct ConstructionProject at line 1 column 1"},
    };
    // kind is a u16, so 65536 overflows it, and a bare integer is not a struct.
    testing::expect_reads<ConstructionProject>(projects);
    const ReadCase states[] = {
        {R"({"infrastructure":2,"civilian_factories":1,"military_factories":0})", "missing field `deposits` at line 1 column 66"},
        {R"({"infrastructure":2,"civilian_factories":1,"military_factories":0,"deposits":[],"converters":[[5]]})",
         "invalid length 1, expected a tuple of size 2 at line 1 column 97"},
        {R"({"infrastructure":2,"civilian_factories":1,"military_factories":0,"deposits":[],"institute_field":-1})",
         "invalid value: integer `-1`, expected u16 at line 1 column 100"},
        {"[2,1,0]", "invalid length 3, expected struct StateData with 7 elements at line 1 column 7"},
        {R"("state")", "invalid type: string \"state\", expected struct StateData at line 1 column 7"},
    };
    // converters must hold pairs, so [5] fails. institute_field is a u16 when present, so -1 is
    // rejected rather than read as null.
    testing::expect_reads<StateData>(states);
    const ReadCase economies[] = {
        {R"({"stockpile":[],"income":[],"demand":[],"equipment":[],"lines":[],"construction":[],"level":[]})",
         "missing field `quality` at line 1 column 95"},
        {R"({"stockpile":[],"income":[],"demand":[],"equipment":[],"lines":[],"construction":[],"short":[0],"level":[],"quality":[]})",
         "invalid type: integer `0`, expected a boolean at line 1 column 94"},
        {R"({"stockpile":[],"stockpile":[]})", "duplicate field `stockpile` at line 1 column 27"},
        {"[]", "invalid length 0, expected struct Economy with 10 elements at line 1 column 2"},
        {"true", "invalid type: boolean `true`, expected struct Economy at line 1 column 4"},
    };
    // quality is required but short is not. When short is present, its elements must be booleans,
    // so 0 is not read as false.
    testing::expect_reads<Economy>(economies);
}

TEST(Economy, SetLineFactories) {
    std::vector<ProductionLine> lines(2);
    // Positional order matches the JSON keys: factories 2, efficiency 900, progress 4500, supply
    // 1000, last_output 3, model 2.
    lines[1] = ProductionLine{2, 900, 4500, 1000, 3, 2};
    struct Step {
        std::uint32_t factories;
        std::uint32_t efficiency;  // after the step
    };
    // Growing blends in new factories at the start value; shrinking keeps the
    // efficiency; emptying the line resets it.
    const Step steps[] = {{4, 600}, {1, 600}, {1, 600}, {0, 300}, {5, 300}, {7, 300}};
    // Trace of the steps with start value 300. 2→4 gives (2×900 + 2×300)/4 = 600. 4→1 and 1→1 keep
    // 600. 1→0 resets the efficiency to 300. 0→5 gives 300, and 5→7 gives (5×300 + 2×300)/7 = 300.
    for (const Step& s : steps) {
        Economy::set_line_factories(lines, 1, s.factories, 300);
        EXPECT_EQ(lines[1].factories, s.factories);
        EXPECT_EQ(lines[1].efficiency, s.efficiency) << s.factories;
        // Progress and model never change when the factory count changes.
        EXPECT_EQ(lines[1].progress, 4500u);
        EXPECT_EQ(lines[1].model, 2u);
    }
    EXPECT_EQ(lines[0], ProductionLine{});
    // Truncating division of the blend: (1 x 1000 + 2 x 301) / 3 = 534.
    lines[0] = ProductionLine{1, 1000, 0, 1000, 0, 1};
    Economy::set_line_factories(lines, 0, 3, 301);
    EXPECT_EQ(lines[0].efficiency, 534u);
    // Large counts are blended in 64 bits.
    lines[0] = ProductionLine{4000000000u, 1000, 0, 1000, 0, 1};
    Economy::set_line_factories(lines, 0, 4000000001u, 0);
    EXPECT_EQ(lines[0].efficiency, 999u);
    // An index past the lines changes nothing.
    const std::vector<ProductionLine> before = lines;
    // Index 2 equals the size of the vector.
    Economy::set_line_factories(lines, 2, 5, 300);
    EXPECT_EQ(lines, before);
}

// Vectors sized per resource take the 4 resources, and vectors sized per equipment take the 8
// equipment entries. Each line starts with no factories, efficiency_start, supply 1000, model 1,
// level 1,000,000 and quality 1000.
TEST(Economy, MakeForContent) {
    content::Content c;
    c.resources.resize(4);
    c.equipment.resize(8);
    c.rules.efficiency_start = 300;
    const Economy e = Economy::make(c);
    EXPECT_EQ(e.stockpile, std::vector<std::uint64_t>(4, 0));
    EXPECT_EQ(e.income, std::vector<std::uint64_t>(4, 0));
    EXPECT_EQ(e.demand, std::vector<std::uint64_t>(4, 0));
    EXPECT_EQ(e.short_, std::vector<bool>(4, false));
    EXPECT_EQ(e.equipment, std::vector<std::uint64_t>(8, 0));
    EXPECT_EQ(e.lines, std::vector<ProductionLine>(8, ProductionLine{0, 300, 0, 1000, 0, 1}));
    EXPECT_TRUE(e.construction.empty());
    EXPECT_EQ(e.trade_factories, 0);
    EXPECT_EQ(e.level, std::vector<std::uint32_t>(8, 1'000'000));
    EXPECT_EQ(e.quality, std::vector<std::uint32_t>(8, 1000));
}

TEST(Economy, RetoolingLines) {
    content::Content c;
    c.equipment.resize(2);
    c.rules.efficiency_start = 300;
    c.rules.prototype_quality = 700;
    c.rules.retool_keep_permille = 500;
    Economy e = Economy::make(c);
    e.lines[0].efficiency = 900;
    e.lines[0].progress = 1234;

    // Asking for the model a line already builds changes nothing, so efficiency and progress keep
    // their values.
    Economy::set_line_model(e, 0, 1, c);  // the model it already builds
    EXPECT_EQ(e.lines[0].efficiency, 900u);
    EXPECT_EQ(e.lines[0].progress, 1234u);

    // A new model sets quality to prototype_quality and clears progress. It keeps
    // retool_keep_permille of the efficiency: 900 × 500 / 1000 = 450.
    Economy::set_line_model(e, 0, 2, c);
    EXPECT_EQ(e.lines[0].model, 2u);
    EXPECT_EQ(e.quality[0], 700u);
    EXPECT_EQ(e.lines[0].efficiency, 450u);
    EXPECT_EQ(e.lines[0].progress, 0u);

    e.quality[0] = 850;
    // 450 × 500 / 1000 = 225, which is below efficiency_start, so the efficiency is raised to 300.
    Economy::set_line_model(e, 0, 1, c);  // going back keeps the quality
    EXPECT_EQ(e.lines[0].model, 1u);
    EXPECT_EQ(e.quality[0], 850u);
    EXPECT_EQ(e.lines[0].efficiency, 300u);  // max(300, 225)

    // Prototype quality above 1000 is capped; the other line is untouched.
    c.rules.prototype_quality = 1500;
    // The new quality is min(1500, 1000). The efficiency becomes max(300, 300 × 500 / 1000) = 300.
    Economy::set_line_model(e, 0, 3, c);
    EXPECT_EQ(e.quality[0], 1000u);
    // quality is indexed by line, so quality[1] is unaffected.
    EXPECT_EQ(e.lines[1], (ProductionLine{0, 300, 0, 1000, 0, 1}));
    EXPECT_EQ(e.quality[1], 1000u);

    // The kept efficiency is a 32-bit product: 5,000,000 x 1000 wraps.
    e.lines[0].efficiency = 5'000'000;
    c.rules.retool_keep_permille = 1000;
    // 5,000,000 × 1000 wraps to 705,032,704 in 32 bits, and dividing by 1000 leaves 705,032.
    Economy::set_line_model(e, 0, 4, c);
    EXPECT_EQ(e.lines[0].efficiency, static_cast<std::uint32_t>(5'000'000u * 1000u) / 1000u);

    const Economy before = e;
    // A line index past the end leaves the whole economy unchanged.
    Economy::set_line_model(e, 2, 2, c);
    EXPECT_EQ(e, before);
}

}  // namespace
}  // namespace corvane
