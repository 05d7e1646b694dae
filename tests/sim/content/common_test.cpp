// The shared content types: their JSON forms and the readers that saves and
// messages use for modifiers and template roles.

#include "sim/content/common.hpp"

#include <gtest/gtest.h>

namespace corvane::content {
namespace {

// Reads text as T and reduces the outcome to one string, "ok" on success or the error's display
// text otherwise, so accepted and refused inputs are both checked with a single EXPECT_EQ, and an
// input accepted by mistake shows up as "ok" against the expected message.
template <class T>
std::string error_of(std::string_view text) {
    auto r = json::from_string<T>(text);
    if (r.ok()) return "ok";
    return r.error().display();
}

// Every one of the eight keys is written even when zero, always in the same order, so a default
// Modifiers gives the full object rather than "{}".
TEST(Modifiers, WritesAllEightKeysInOrder) {
    EXPECT_EQ(json::to_string(Modifiers{}),
              R"({"factory_output":0,"construction":0,"research":0,"supply_range":0,"attack":0,"defense":0,)"
              R"("org_recovery":0,"manpower":0})");
    // The braced values fill the fields in that same key order; the last is the i32 minimum,
    // spelled -2147483647 - 1 because the literal 2147483648 does not fit in int, so -2147483648
    // would not be an int constant.
    const Modifiers m{1, -2, 3, -4, 5, -6, 7, -2147483647 - 1};
    EXPECT_EQ(json::to_string(m),
              R"({"factory_output":1,"construction":-2,"research":3,"supply_range":-4,"attack":5,"defense":-6,)"
              R"("org_recovery":7,"manpower":-2147483648})");
    // Reading the written text back must give an equal value, the extreme manpower included.
    auto back = json::from_string<Modifiers>(json::to_string(m));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, m);
}

// Two forms are accepted: an object naming any subset of the keys in any order, and an array read
// by position in key order; anything not given stays zero.
TEST(Modifiers, ReaderAccepts) {
    struct Case {
        std::string_view text;
        Modifiers expected;
    };
    // For example "[1,2,3]" sets factory_output, construction and research to 1, 2 and 3 and
    // leaves the other five at zero, while "{}" and "[]" both give the all-zero value.
    const Case cases[] = {
        {"{}", {}},
        {R"({"research":100})", {.research = 100}},
        {R"({"manpower":-50,"factory_output":7})", {.factory_output = 7, .manpower = -50}},
        {"[]", {}},
        {"[1,2,3]", {1, 2, 3}},
        {"[1,2,3,4,5,6,7,8]", {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const Case& c : cases) {
        auto r = json::from_string<Modifiers>(c.text);
        ASSERT_TRUE(r.ok()) << c.text << " -> " << r.error().display();
        EXPECT_EQ(*r, c.expected) << c.text;
    }
}

TEST(Modifiers, ReaderErrors) {
    struct Case {
        std::string_view text;
        std::string_view error;
    };
    // Keys match byte for byte ("Attack" is unknown), a repeated key is refused rather than
    // overwriting, values must be whole numbers within i32, and a ninth array element is refused.
    // Each column points at the last character of the offending token: in {"luck":5} column 7 is
    // the closing quote of "luck", and in the nine-element array column 18 is the 9.
    const Case cases[] = {
        {R"({"luck":5})",
         "unknown field `luck`, expected one of `factory_output`, `construction`, `research`, `supply_range`, "
         "`attack`, `defense`, `org_recovery`, `manpower` at line 1 column 7"},
        {R"({"attack":1,"Attack":2})",
         "unknown field `Attack`, expected one of `factory_output`, `construction`, `research`, `supply_range`, "
         "`attack`, `defense`, `org_recovery`, `manpower` at line 1 column 20"},
        {R"({"attack":1,"attack":2})", "duplicate field `attack` at line 1 column 20"},
        {R"("x")", "invalid type: string \"x\", expected struct Modifiers at line 1 column 3"},
        {"null", "invalid type: null, expected struct Modifiers at line 1 column 4"},
        {"5", "invalid type: integer `5`, expected struct Modifiers at line 1 column 1"},
        {R"({"attack":2147483648})", "invalid value: integer `2147483648`, expected i32 at line 1 column 20"},
        {R"({"attack":1.5})", "invalid type: floating point `1.5`, expected i32 at line 1 column 13"},
        {"[1,2,3,4,5,6,7,8,9]", "trailing characters at line 1 column 18"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of<Modifiers>(c.text), c.error) << c.text;
}

// Each role is written as its lowercase name in quotes and reads back from that same text.
TEST(TemplateRole, JsonForm) {
    const std::pair<TemplateRole, std::string_view> names[] = {
        {TemplateRole::Line, R"("line")"},
        {TemplateRole::Mobile, R"("mobile")"},
        {TemplateRole::Armored, R"("armored")"},
        {TemplateRole::Custom, R"("custom")"},
    };
    for (const auto& [role, text] : names) {
        EXPECT_EQ(json::to_string(role), text);
        auto r = json::from_string<TemplateRole>(text);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(*r, role);
    }
    // The reader also takes a one-key object whose key names the role and whose value is null.
    auto object = json::from_string<TemplateRole>(R"({"armored":null})");
    ASSERT_TRUE(object.ok());
    EXPECT_EQ(*object, TemplateRole::Armored);
}

TEST(TemplateRole, ReaderErrors) {
    struct Case {
        std::string_view text;
        std::string_view error;
    };
    // Names match byte for byte. The object form needs a string key, a null value and only one
    // key: in {"line":null,"mobile":null} the error is at column 12, the end of the first null,
    // before the second key is read. Numbers, booleans and arrays are not taken as a role name.
    const Case cases[] = {
        {R"("Line")", "unknown variant `Line`, expected one of `line`, `mobile`, `armored`, `custom` at line 1 column 6"},
        {R"("tank")", "unknown variant `tank`, expected one of `line`, `mobile`, `armored`, `custom` at line 1 column 6"},
        {R"({"MOBILE":null})",
         "unknown variant `MOBILE`, expected one of `line`, `mobile`, `armored`, `custom` at line 1 column 9"},
        {R"({5:null})", "invalid type: integer `5`, expected variant identifier at line 1 column 2"},
        {R"({"line":1})", "invalid type: integer `1`, expected unit at line 1 column 9"},
        {R"({"line":null,"mobile":null})", "expected value at line 1 column 12"},
        {"3", "invalid type: integer `3`, expected variant identifier at line 1 column 1"},
        {"[\"line\"]", "invalid type: sequence, expected variant identifier at line 1 column 0"},
        {"true", "invalid type: boolean `true`, expected variant identifier at line 1 column 4"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of<TemplateRole>(c.text), c.error) << c.text;
}

// The five effects are written in snake_case, in the order the reader's messages list them.
TEST(ConstructionEffect, NamesInOrder) {
    EXPECT_EQ(json::to_string(std::vector<ConstructionEffect>{
                  ConstructionEffect::CivilianFactory, ConstructionEffect::MilitaryFactory,
                  ConstructionEffect::Infrastructure, ConstructionEffect::ResearchInstitute,
                  ConstructionEffect::Converter}),
              R"(["civilian_factory","military_factory","infrastructure","research_institute","converter"])");
}

// Each Unlock is written as a one-key object whose capitalized key names the alternative and whose
// value is the index number. A bare name is refused because every alternative carries a value, and
// the Battalion index is a u16, so 65535 is the largest accepted and 65536 fails.
TEST(Unlock, TaggedWithIndex) {
    const std::vector<Unlock> unlocks{unlock::Equipment{EquipmentId{3}}, unlock::Battalion{65535},
                                      unlock::Construction{ConstructionId{0}}};
    const std::string text = json::to_string(unlocks);
    EXPECT_EQ(text, R"([{"Equipment":3},{"Battalion":65535},{"Construction":0}])");
    auto back = json::from_string<std::vector<Unlock>>(text);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, unlocks);
    EXPECT_EQ(error_of<Unlock>(R"("Equipment")"),
              "invalid type: unit variant, expected newtype variant at line 1 column 11");
    EXPECT_EQ(error_of<Unlock>(R"({"Battalion":65536})"),
              "invalid value: integer `65536`, expected u16 at line 1 column 18");
}

// "requires" is always written, even when empty, while "paid" appears only when true.
TEST(PackInfo, PaidWrittenOnlyWhenTrue) {
    PackInfo p{"base", "Corvane", "0.1.0", {}, false};
    EXPECT_EQ(json::to_string(p), R"({"id":"base","name":"Corvane","version":"0.1.0","requires":[]})");
    p.requires_ = {"a", "b"};
    p.paid = true;
    EXPECT_EQ(json::to_string(p), R"({"id":"base","name":"Corvane","version":"0.1.0","requires":["a","b"],"paid":true})");

    // Absent and false read alike, and absent `requires` is the empty list.
    auto absent = json::from_string<PackInfo>(R"({"id":"x","name":"X","version":"1"})");
    auto given = json::from_string<PackInfo>(R"({"id":"x","name":"X","version":"1","requires":[],"paid":false})");
    ASSERT_TRUE(absent.ok());
    ASSERT_TRUE(given.ok());
    // Both readings must compare equal and also write identical text.
    EXPECT_EQ(*absent, *given);
    EXPECT_EQ(json::to_string(*absent), json::to_string(*given));
    // version is required; the error is reported at column 21, the closing brace of the object.
    EXPECT_EQ(error_of<PackInfo>(R"({"id":"x","name":"X"})"), "missing field `version` at line 1 column 21");
}

}  // namespace
}  // namespace corvane::content
