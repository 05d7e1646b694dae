// Research records: JSON forms, defaults and a new country's research.

#include "sim/economy/research.hpp"

#include <gtest/gtest.h>

#include "sim/content/content.hpp"
#include "sim/json_cases.hpp"

namespace corvane {
namespace {

using testing::ReadCase;

constexpr std::string_view modifiers_text =
    R"({"factory_output":0,"construction":0,"research":50,"supply_range":0,"attack":0,"defense":-10,"org_recovery":0,"manpower":0})";

std::string research_text(std::string_view tail) {
    return R"({"allocation":[334,333,333],"project":[4,null,null],"progress":[0,1500,0,0,0],"target":[0,40000,0,0,0],"done":[true,false,false,false,false],"excluded":[false,false,false,true,false],"experience":[12,0,3],"modifiers":)" +
           std::string(modifiers_text) + std::string(tail) + "}";
}

TEST(Research, RoundTripsAndDefaults) {
    testing::expect_round_trip<Scientist>(
        R"({"id":3,"name":"Ilsa Varn","specialty":1,"skill":2,"experience":600,"field":1})");
    testing::expect_round_trip<Scientist>(R"({"id":0,"name":"","specialty":0,"skill":5,"experience":0,"field":null})");
    testing::expect_round_trip<Research>(research_text(
        R"(,"scientists":[{"id":0,"name":"Ilsa Varn","specialty":1,"skill":2,"experience":600,"field":null}],"next_scientist":1)"));

    const Scientist idle =
        testing::read_ok<Scientist>(R"({"id":3,"name":"Ilsa Varn","specialty":1,"skill":2,"experience":600})");
    EXPECT_EQ(idle.field, std::nullopt);
    EXPECT_EQ(json::to_string(idle), R"({"id":3,"name":"Ilsa Varn","specialty":1,"skill":2,"experience":600,"field":null})");

    const Research r = testing::read_ok<Research>(research_text(""));
    EXPECT_TRUE(r.scientists.empty());
    EXPECT_EQ(r.next_scientist, 0u);
    EXPECT_EQ(r.project[0], TechId{4});
    EXPECT_EQ(r.done, (std::vector<bool>{true, false, false, false, false}));
    EXPECT_EQ(r.modifiers.defense, -10);
    EXPECT_EQ(json::to_string(r), research_text(R"(,"scientists":[],"next_scientist":0)"));
}

TEST(Research, ReadingErrors) {
    const ReadCase research[] = {
        {R"({"allocation":[],"project":[],"progress":[],"target":[],"done":[],"excluded":[],"experience":[0,0,0]})",
         "missing field `modifiers` at line 1 column 101"},
        {R"({"allocation":[],"project":[],"progress":[],"target":[],"done":[],"excluded":[],"experience":[0,0],"modifiers":{}})",
         "invalid length 2, expected an array of length 3 at line 1 column 98"},
        {R"({"allocation":[],"project":[],"progress":[],"target":[],"done":[],"excluded":[],"experience":[0,0,0,0],"modifiers":{}})",
         "trailing characters at line 1 column 101"},
        {R"({"allocation":[1001,65536]})", "invalid value: integer `65536`, expected u16 at line 1 column 25"},
        {R"({"allocation":[],"allocation":[]})", "duplicate field `allocation` at line 1 column 29"},
        {R"({"allocation":[],"project":[true]})", "invalid type: boolean `true`, expected u16 at line 1 column 32"},
        {"[]", "invalid length 0, expected struct Research with 10 elements at line 1 column 2"},
        {"0", "invalid type: integer `0`, expected struct Research at line 1 column 1"},
    };
    testing::expect_reads<Research>(research);
    const ReadCase scientists[] = {
        {R"({"id":3,"name":"x","specialty":1,"skill":2})", "missing field `experience` at line 1 column 43"},
        {R"({"id":3,"name":"x","specialty":1,"skill":2,"experience":0,"field":1,"field":2})",
         "duplicate field `field` at line 1 column 75"},
        {R"([3,"x",1,2,0])", "invalid length 5, expected struct Scientist with 6 elements at line 1 column 13"},
        {"null", "invalid type: null, expected struct Scientist at line 1 column 4"},
    };
    testing::expect_reads<Scientist>(scientists);
}

content::TechDef tech(bool start, content::Modifiers modifiers) {
    content::TechDef t;
    t.start = start;
    t.modifiers = modifiers;
    return t;
}

TEST(Research, MakeForContent) {
    struct Case {
        std::size_t fields;
        std::vector<std::uint16_t> allocation;
    };
    const Case cases[] = {
        {0, {}},
        {1, {1000}},
        {3, {334, 333, 333}},
        {6, {170, 166, 166, 166, 166, 166}},
        {7, {148, 142, 142, 142, 142, 142, 142}},
    };
    for (const Case& k : cases) {
        content::Content c;
        c.fields.resize(k.fields);
        EXPECT_EQ(Research::make(c).allocation, k.allocation) << k.fields;
    }
    content::Content many;
    many.fields.resize(1001);
    const Research wide = Research::make(many);
    EXPECT_EQ(wide.allocation[0], 1000u);
    EXPECT_EQ(wide.allocation[1000], 0u);

    content::Content c;
    c.fields.resize(2);
    c.technologies = {
        tech(true, {10, 0, 50, 0, 0, 0, 0, 0}),
        tech(false, {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000}),
        tech(true, {5, -20, 0, 0, 0, 0, 0, 2147483647}),
        tech(true, {0, 0, 0, 0, 0, 0, 0, 1}),
    };
    const Research r = Research::make(c);
    EXPECT_EQ(r.project, (std::vector<std::optional<TechId>>{std::nullopt, std::nullopt}));
    EXPECT_EQ(r.progress, std::vector<std::uint64_t>(4, 0));
    EXPECT_EQ(r.target, std::vector<std::uint64_t>(4, 0));
    EXPECT_EQ(r.done, (std::vector<bool>{true, false, true, true}));
    EXPECT_EQ(r.excluded, std::vector<bool>(4, false));
    EXPECT_EQ(r.experience, (std::array<std::uint32_t, 3>{0, 0, 0}));
    // Only the start technologies count; the sum wraps in 32 bits.
    EXPECT_EQ(r.modifiers, (content::Modifiers{15, -20, 50, 0, 0, 0, 0, -2147483647 - 1}));
    EXPECT_TRUE(r.scientists.empty());
    EXPECT_EQ(r.next_scientist, 0u);
}

}  // namespace
}  // namespace corvane
