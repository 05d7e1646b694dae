// Construction kinds and division templates: the reading edge cases with their
// messages (the two enumerations in both their forms), and the base pack's records.

#include "sim/content/constructions.hpp"

#include <gtest/gtest.h>

#include "record_reading.hpp"

namespace corvane::content {
namespace {

using test::outcome;

// Each case pairs a reader with TOML text holding one table x and with the expected result, either
// "ok" or the message, which ends with an "in" line naming the field path when the fault is inside
// a field.
TEST(ConstructionsReading, EdgeCases) {
    // A construction with every field it needs except effect; most cases append an effect line,
    // and the missing-effect case below uses this text alone.
    const std::string construction = "[x]\nid = \"c\"\nname = \"C\"\ncost = 1\n";
    // The five effect names in the order the messages list them.
    const std::string effects =
        "expected one of `civilian_factory`, `military_factory`, `infrastructure`, `research_institute`, `converter`";
    const std::string roles = "expected one of `line`, `mobile`, `armored`, `custom`";
    // A template with neither role nor battalions; each case adds the lines it tests.
    const std::string tmpl = "[x]\nid = \"t\"\nname = \"T\"\n";
    // An effect may be a plain name or a one-key table whose value is an empty table or an empty
    // array. A number, an empty table, two keys, or a non-empty or non-table value are all
    // refused. Costs and resource amounts are u64, so negative and fractional values fail with the
    // map key in the path, such as `consumes.coal`. The three-element positional array fails
    // because the positional form needs all six fields.
    test::run({
        // Effect names are compared byte for byte.
        {outcome<RawConstruction>, construction + "effect = \"Converter\"\n",
         "unknown variant `Converter`, " + effects + "\nin `effect`\n"},
        {outcome<RawConstruction>, construction + "effect = \"factory\"\n",
         "unknown variant `factory`, " + effects + "\nin `effect`\n"},
        {outcome<RawConstruction>, construction + "effect = { converter = {} }\n", "ok"},
        {outcome<RawConstruction>, construction + "effect = { converter = [] }\n", "ok"},
        {outcome<RawConstruction>, construction + "effect = 4\n",
         "invalid type: unit variant, expected string only\nin `effect`\n"},
        {outcome<RawConstruction>, construction + "effect = {}\n",
         "wanted exactly 1 element, found 0 elements\nin `effect`\n"},
        {outcome<RawConstruction>, construction + "effect = { converter = {}, infrastructure = {} }\n",
         "wanted exactly 1 element, more than 1 element\nin `effect`\n"},
        {outcome<RawConstruction>, construction + "effect = { converter = { a = 1 } }\n", "expected empty table\nin `effect`\n"},
        {outcome<RawConstruction>, construction + "effect = { converter = [1] }\n", "expected empty array\nin `effect`\n"},
        {outcome<RawConstruction>, construction + "effect = { converter = 5 }\n",
         "expected table, found integer\nin `effect`\n"},
        {outcome<RawConstruction>, "[x]\nid = \"c\"\nname = \"C\"\ncost = 1\n", "missing field `effect`\n"},
        // Negative and fractional costs and amounts.
        {outcome<RawConstruction>, "[x]\nid = \"c\"\nname = \"C\"\neffect = \"converter\"\ncost = -1\n",
         "invalid value: integer `-1`, expected u64\nin `cost`\n"},
        {outcome<RawConstruction>, "[x]\nid = \"c\"\nname = \"C\"\neffect = \"converter\"\ncost = 2.5\n",
         "invalid type: floating point `2.5`, expected u64\nin `cost`\n"},
        {outcome<RawConstruction>, construction + "effect = \"converter\"\nconsumes = { coal = -3 }\n",
         "invalid value: integer `-3`, expected u64\nin `consumes.coal`\n"},
        {outcome<RawConstruction>, construction + "effect = \"converter\"\n[x.produces]\noil = 0.5\n",
         "invalid type: floating point `0.5`, expected u64\nin `produces.oil`\n"},
        // Merge instructions and misspelt keys inside an element are ignored.
        {outcome<RawConstruction>, construction + "effect = \"infrastructure\"\nremove = true\nconsume = 5\n", "ok"},
        {outcome<RawConstruction>, "x = [\"c\", \"C\", \"converter\"]\n",
         "invalid length 3, expected struct RawConstruction with 6 elements\n"},
        // Templates: role optional, battalions required, counts are u8.
        {outcome<RawTemplate>, tmpl + "role = \"Line\"\nbattalions = {}\n",
         "unknown variant `Line`, " + roles + "\nin `role`\n"},
        {outcome<RawTemplate>, tmpl + "role = \"line\"\n", "missing field `battalions`\n"},
        {outcome<RawTemplate>, tmpl + "battalions = { infantry = 256 }\n",
         "invalid value: integer `256`, expected u8\nin `battalions.infantry`\n"},
        {outcome<RawTemplate>, tmpl + "battalions = { infantry = 255 }\n", "ok"},
        {outcome<RawTemplate>, tmpl + "battalions = { infantry = -1 }\n",
         "invalid value: integer `-1`, expected u8\nin `battalions.infantry`\n"},
        // The role in the middle of the positional form cannot be skipped: the counts
        // are taken for the one-key table form of a role.
        {outcome<RawTemplate>, "x = [\"t\", \"T\", { infantry = 6 }]\n",
         "unknown variant `infantry`, " + roles + "\n"},
        {outcome<RawTemplate>, "x = [\"t\", \"T\", \"line\", { infantry = 6 }]\n", "ok"},
    });
}

// Absent consumes and produces tables read as empty maps, and a cost of 0 is kept as written.
TEST(ConstructionsReading, DefaultsAndTableForms) {
    auto plain = test::read_x<RawConstruction>("[x]\nid = \"c\"\nname = \"C\"\neffect = \"converter\"\ncost = 0\n");
    ASSERT_TRUE(plain.ok()) << plain.error().display();
    EXPECT_TRUE(plain->consumes.empty());
    EXPECT_TRUE(plain->produces.empty());
    EXPECT_EQ(plain->cost, 0u);  // resolution raises it to 1

    // Effect given in its table form with an empty array, and consumes and produces given as
    // sub-tables keyed by resource name.
    auto table_form = test::read_x<RawConstruction>(
        "[x]\nid = \"c\"\nname = \"C\"\ncost = 1\neffect = { converter = [] }\n"
        "[x.consumes]\ncoal = 2\n[x.produces]\noil = 1\nfuel = 3\n");
    ASSERT_TRUE(table_form.ok()) << table_form.error().display();
    EXPECT_EQ(table_form->effect, ConstructionEffect::Converter);
    EXPECT_EQ(table_form->consumes, (std::map<std::string, std::uint64_t>{{"coal", 2}}));
    // The map is ordered by key, so fuel comes before oil whatever order the file uses.
    EXPECT_EQ(table_form->produces, (std::map<std::string, std::uint64_t>{{"fuel", 3}, {"oil", 1}}));

    // With no role line the reader gives Custom, and an empty battalions table is accepted.
    auto custom = test::read_x<RawTemplate>("[x]\nid = \"t\"\nname = \"T\"\nbattalions = {}\n");
    ASSERT_TRUE(custom.ok());
    EXPECT_EQ(custom->role, TemplateRole::Custom);
    EXPECT_TRUE(custom->battalions.empty());  // an all-zero template

    // Positional form: id, name, the role as a one-key table with an empty value, then the
    // battalion counts.
    auto mobile = test::read_x<RawTemplate>("x = [\"t\", \"T\", { mobile = {} }, { motorized = 4 }]\n");
    ASSERT_TRUE(mobile.ok()) << mobile.error().display();
    EXPECT_EQ(mobile->role, TemplateRole::Mobile);
}

// Pins the base pack's construction and template records field by field, so changing those data
// files means changing these lists too.
TEST(ConstructionsReading, BasePackRecords) {
    using E = ConstructionEffect;
    // Fields by position: id, name, effect, cost, consumes, produces; none of the four base
    // records has consumes or produces.
    EXPECT_EQ(test::base_read<std::vector<RawConstruction>>("constructions.toml", "construction"),
              (std::vector<RawConstruction>{
                  {"civilian_factory", "Civilian factory", E::CivilianFactory, 10800000, {}, {}},
                  {"military_factory", "Military factory", E::MilitaryFactory, 7200000, {}, {}},
                  {"infrastructure", "Infrastructure", E::Infrastructure, 3000000, {}, {}},
                  {"research_institute", "Research institute", E::ResearchInstitute, 9000000, {}, {}},
              }));
    using Counts = std::map<std::string, std::uint8_t>;
    // Counts is a std::map, so battalion names compare in sorted order (artillery before infantry)
    // whatever order the file lists them in.
    EXPECT_EQ(test::base_read<std::vector<RawTemplate>>("templates.toml", "template"),
              (std::vector<RawTemplate>{
                  {"infantry_division", "Infantry Division", TemplateRole::Line, Counts{{"artillery", 1}, {"infantry", 6}}},
                  {"motorized_division", "Motorized Division", TemplateRole::Mobile, Counts{{"motorized", 4}}},
                  {"armored_division", "Armored Division", TemplateRole::Armored, Counts{{"armor", 3}, {"motorized", 2}}},
              }));
}

}  // namespace
}  // namespace corvane::content
