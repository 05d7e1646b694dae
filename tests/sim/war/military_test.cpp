// Divisions, templates, military records and movements: JSON forms and the
// template figures computed from battalion counts.

#include "sim/war/military.hpp"

#include <gtest/gtest.h>

#include "sim/content/content.hpp"
#include "sim/json_cases.hpp"

namespace corvane {
namespace {

using content::TemplateRole;
using testing::ReadCase;

// A complete TemplateStats record, with every field present in the order it is written out. Its
// figures match the stats block inside template_text.
constexpr std::string_view stats_text =
    R"({"manpower":10000,"equipment":[1200,40,0],"speed":4000,"attack":27,"defense":32,"width":15,"armor_permille":0,"supply":9,"fuel":0})";
// A template whose stored stats equal stats_text. DivisionDefaults relies on its role "line" and
// its counts [9,0,1].
constexpr std::string_view template_text =
    R"({"name":"Infantry Division","role":"line","battalions":[9,0,1],"stats":{"manpower":10000,"equipment":[1200,40,0],"speed":4000,"attack":27,"defense":32,"width":15,"armor_permille":0,"supply":9,"fuel":0}})";

// Builds a Division object from fixed fields for id 12, owner 3 and location 700, then appends the
// caller's tail just before the closing brace. The tail must therefore begin with a comma, or be
// empty.
std::string division_text(std::string_view tail) {
    return std::string(R"({"id":12,"owner":3,"number":4,"template":)") + std::string(template_text) +
           R"(,"location":700,"training":0)" + std::string(tail) + "}";
}

// Covers each record with populated fields and with its null or empty forms: the custom template
// with no battalions, and a division with null movement and army.
TEST(Military, RoundTrips) {
    testing::expect_round_trip<TemplateStats>(stats_text);
    testing::expect_round_trip<Template>(template_text);
    testing::expect_round_trip<Template>(
        R"({"name":"","role":"custom","battalions":[],"stats":{"manpower":0,"equipment":[],"speed":0,"attack":0,"defense":0,"width":0,"armor_permille":0,"supply":0,"fuel":0}})");
    testing::expect_round_trip<Movement>(R"({"path":[5,6,9],"progress":12500})");
    testing::expect_round_trip<Military>(std::string(R"({"manpower":150000,"templates":[)") +
                                         std::string(template_text) + R"(],"raised":7})");
    testing::expect_round_trip<Division>(division_text(
        R"(,"movement":{"path":[701],"progress":300},"strength":950,"organization":640,"supply":800,"army":2,"bonus":{"attack":1050,"defense":1000,"logistics":1000,"planning":1100},"cut_off":true)"));
    testing::expect_round_trip<Division>(division_text(
        R"(,"movement":null,"strength":1000,"organization":1000,"supply":1000,"army":null,"bonus":{"attack":1000,"defense":1000,"logistics":1000,"planning":1000},"cut_off":false)"));
}

TEST(Military, DivisionDefaults) {
    // Only the fields that must be present are given. Movement, supply, army, bonus and cut_off
    // are left out so that their defaults are what gets checked.
    const Division d = testing::read_ok<Division>(division_text(R"(,"strength":500,"organization":200)"));
    EXPECT_EQ(d.movement, std::nullopt);
    EXPECT_EQ(d.army, std::nullopt);
    EXPECT_EQ(d.supply, 1000u);
    EXPECT_EQ(d.bonus, (CommandBonus{1000, 1000, 1000, 1000}));
    EXPECT_FALSE(d.cut_off);
    EXPECT_EQ(d.strength, 500u);
    EXPECT_EQ(d.template_.role, content::TemplateRole::Line);
    EXPECT_EQ(d.template_.battalions, (std::vector<std::uint8_t>{9, 0, 1}));
    // Written back, a defaulted division spells out every field in the fixed order, including the
    // explicit nulls. So reading a sparse text and writing it gives the full form that RoundTrips
    // uses.
    EXPECT_EQ(json::to_string(d),
              division_text(
                  R"(,"movement":null,"strength":500,"organization":200,"supply":1000,"army":null,"bonus":{"attack":1000,"defense":1000,"logistics":1000,"planning":1000},"cut_off":false)"));
}

TEST(Military, ReadingErrors) {
    // The array form names the field count: a Division has 13 fields, from id to cut_off.
    const ReadCase division_cases[] = {
        {"[]", "invalid length 0, expected struct Division with 13 elements at line 1 column 2"},
        {"1", "invalid type: integer `1`, expected struct Division at line 1 column 1"},
    };
    testing::expect_reads<Division>(division_cases);
    // Giving strength and organization does not excuse the missing training field. The message is
    // compared without any position.
    auto no_training = json::from_string<Division>(
        R"({"id":12,"owner":3,"number":4,"template":)" + std::string(template_text) +
        R"(,"location":700,"strength":1,"organization":1})");
    ASSERT_FALSE(no_training.ok());
    EXPECT_EQ(no_training.error().message, "missing field `training`");
    // A key given twice is an error, even when both values are valid booleans.
    auto twice = json::from_string<Division>(division_text(R"(,"strength":1,"organization":1,"cut_off":true,"cut_off":false)"));
    ASSERT_FALSE(twice.ok());
    EXPECT_EQ(twice.error().message, "duplicate field `cut_off`");

    // Reading stops at the first error in field order. In the second case the role fails at column
    // 25, before the null stats would be checked.
    const ReadCase template_cases[] = {
        {R"({"name":"x","role":"line","battalions":[]})", "missing field `stats` at line 1 column 42"},
        {R"({"name":"x","role":"Line","battalions":[],"stats":null})",
         "unknown variant `Line`, expected one of `line`, `mobile`, `armored`, `custom` at line 1 column 25"},
        {R"({"name":"x","role":"line","battalions":[256]})", "invalid value: integer `256`, expected u8 at line 1 column 43"},
        {R"("x")", "invalid type: string \"x\", expected struct Template at line 1 column 3"},
    };
    testing::expect_reads<Template>(template_cases);

    const ReadCase stats_cases[] = {
        {R"({"manpower":1,"equipment":[],"speed":1,"attack":1,"defense":1,"width":1,"armor_permille":1,"supply":1})",
         "missing field `fuel` at line 1 column 102"},
        {R"({"manpower":1,"equipment":[],"speed":1,"attack":1,"defense":1,"width":4294967296,"armor_permille":1,"supply":1,"fuel":0})",
         "invalid value: integer `4294967296`, expected u32 at line 1 column 80"},
        {"false", "invalid type: boolean `false`, expected struct TemplateStats at line 1 column 5"},
    };
    testing::expect_reads<TemplateStats>(stats_cases);

    const ReadCase military_cases[] = {
        {R"({"manpower":1,"templates":[]})", "missing field `raised` at line 1 column 29"},
        {R"({"manpower":-1,"templates":[],"raised":0})", "invalid value: integer `-1`, expected u64 at line 1 column 14"},
        {"[1,[]]", "invalid length 2, expected struct Military with 3 elements at line 1 column 6"},
        {"null", "invalid type: null, expected struct Military at line 1 column 4"},
    };
    testing::expect_reads<Military>(military_cases);

    const ReadCase movement_cases[] = {
        {R"({"path":[1]})", "missing field `progress` at line 1 column 12"},
        {R"({"path":[1],"progress":0,"path":[2]})", "duplicate field `path` at line 1 column 31"},
        {R"({"path":1,"progress":0})", "invalid type: integer `1`, expected a sequence at line 1 column 9"},
        {"[]", "invalid length 0, expected struct Movement with 2 elements at line 1 column 2"},
        {R"("x")", "invalid type: string \"x\", expected struct Movement at line 1 column 3"},
    };
    testing::expect_reads<Movement>(movement_cases);
}

// Fills a BattalionDef field by field. The arguments follow the member order.
content::BattalionDef battalion(std::uint64_t manpower, std::vector<std::uint64_t> equipment, std::uint64_t speed,
                                std::uint64_t attack, std::uint64_t defense, std::uint32_t width, bool armored,
                                std::uint64_t supply, std::uint64_t fuel) {
    content::BattalionDef b;
    b.manpower = manpower;
    b.equipment = std::move(equipment);
    b.speed = speed;
    b.attack = attack;
    b.defense = defense;
    b.width = width;
    b.armored = armored;
    b.supply = supply;
    b.fuel = fuel;
    return b;
}

/// Three equipment lines and three battalion types: infantry (slow, needs only
/// the first line), armor (fast, armored, burns fuel) and artillery (slowest).
content::Content forces_content() {
    content::Content c;
    // Three equipment lines. Artillery lists only two amounts and infantry one, so shorter
    // equipment vectors must still add up into a vector of length three.
    c.equipment.resize(3);
    c.battalions = {
        battalion(1000, {100}, 4000, 3, 4, 2, false, 1, 0),
        battalion(500, {10, 50, 7}, 8000, 10, 5, 3, true, 3, 2),
        battalion(800, {60, 0}, 3000, 6, 1, 3, false, 2, 0),
    };
    return c;
}

TEST(Template, StatsFromBattalions) {
    const content::Content c = forces_content();
    // Counts 9 infantry, 1 armor, 0 artillery. Every additive figure is the sum of count times
    // per-battalion value.
    const Template t = Template::make(c, "Mixed", TemplateRole::Custom, {9, 1, 0});
    EXPECT_EQ(t.name, "Mixed");
    EXPECT_EQ(t.role, TemplateRole::Custom);
    EXPECT_EQ(t.battalions, (std::vector<std::uint8_t>{9, 1, 0}));
    TemplateStats want;
    want.manpower = 9 * 1000 + 500;
    want.equipment = {9 * 100 + 10, 50, 7};
    want.speed = 4000;  // artillery has count 0 and does not slow the division
    want.attack = 27 + 10;
    want.defense = 36 + 5;
    want.width = 18 + 3;
    // One armored battalion out of ten in all: 1 × 1000 / 10 = 100 permille.
    want.armor_permille = 100;
    want.supply = 9 + 3;
    want.fuel = 2;
    EXPECT_EQ(t.stats, want);

    struct Case {
        std::vector<std::uint8_t> counts;
        std::uint64_t speed;
        std::uint64_t armor_permille;
    };
    const Case cases[] = {
        {{1, 2, 0}, 4000, 666},  // rounded down, not 667
        {{0, 1, 0}, 8000, 1000},
        {{0, 5, 1}, 3000, 833},  // the slowest type present sets the pace, whatever the counts
        {{0, 0, 0}, 0, 0},
        {{}, 0, 0},
        {{0, 0, 0, 0, 0}, 0, 0},  // zeros past the table are ignored and kept
    };
    for (const Case& k : cases) {
        const Template x = Template::make(c, "x", TemplateRole::Line, k.counts);
        EXPECT_EQ(x.stats.speed, k.speed);
        EXPECT_EQ(x.stats.armor_permille, k.armor_permille);
        // The equipment vector always has one entry per content equipment line, whether the counts
        // are empty, shorter or longer.
        EXPECT_EQ(x.stats.equipment.size(), 3u);
        EXPECT_EQ(x.battalions, k.counts);
    }
    const Template empty = Template::make(c, "", TemplateRole::Line, {});
    // The fields follow TemplateStats member order: manpower, equipment, speed, attack, defense,
    // width, armor_permille, supply, fuel.
    EXPECT_EQ(empty.stats, (TemplateStats{0, {0, 0, 0}, 0, 0, 0, 0, 0, 0, 0}));
    // A count past the battalion table adds nothing.
    EXPECT_EQ(Template::make(c, "", TemplateRole::Line, {0, 0, 0, 7}).stats, empty.stats);
}

TEST(Template, DefaultsFollowTheContent) {
    content::Content c = forces_content();
    c.templates.resize(2);
    c.templates[0].name = "Infantry Division";
    c.templates[0].role = TemplateRole::Line;
    c.templates[0].battalions = {9, 0, 1};
    c.templates[1].name = "Armored Division";
    c.templates[1].role = TemplateRole::Armored;
    // Only two counts for three types: 2 infantry and 3 armor give 3000 / 5 = 600 permille.
    c.templates[1].battalions = {2, 3};
    // Yields one Template per content template, in content order, each built by make from that
    // entry's name, role and counts.
    const std::vector<Template> templates = Template::defaults(c);
    ASSERT_EQ(templates.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(templates[i], Template::make(c, c.templates[i].name, c.templates[i].role, c.templates[i].battalions));
    }
    EXPECT_EQ(templates[1].role, TemplateRole::Armored);
    EXPECT_EQ(templates[1].stats.armor_permille, 600u);
    // Content with no templates yields no defaults.
    EXPECT_TRUE(Template::defaults(content::Content{}).empty());
}

TEST(Template, BaseContentFigures) {
    const std::shared_ptr<const content::Content> base = content::Content::base();
    const std::vector<Template> templates = Template::defaults(*base);
    ASSERT_EQ(templates.size(), base->templates.size());
    ASSERT_GE(templates.size(), 3u);
    // Depends on the base content's order: index 0 is the infantry template and index 2 an armored
    // one.
    const Template& infantry = templates[0];
    EXPECT_EQ(infantry.name, "Infantry Division");
    EXPECT_EQ(infantry.role, TemplateRole::Line);
    EXPECT_EQ(infantry.stats.attack, 27u);
    EXPECT_EQ(infantry.stats.defense, 32u);
    EXPECT_EQ(infantry.stats.width, 15u);
    EXPECT_EQ(infantry.stats.equipment.size(), base->equipment.size());
    EXPECT_EQ(templates[2].role, TemplateRole::Armored);
    EXPECT_EQ(templates[2].stats.armor_permille, 600u);
    // A template read back from its JSON text keeps its stored figures.
    auto back = json::from_string<Template>(json::to_string(infantry));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, infantry);
}

}  // namespace
}  // namespace corvane
