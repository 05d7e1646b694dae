// Game rules, scenario and consumer goods: reading from pack.toml with its
// defaults and messages, the base pack's tables, and the JSON form.

#include "sim/content/rules.hpp"

#include <gtest/gtest.h>

#include "record_reading.hpp"

namespace corvane::content {
namespace {

using test::outcome;

// The nineteen required rules with the base pack's values.
constexpr std::string_view required_rules =
    "factory_output = 4500\nconstruction_output = 5000\nmax_factories_per_project = 15\n"
    "consumer_goods_permille = 300\nefficiency_start = 300\nefficiency_cap = 1000\nmax_infrastructure = 5\n"
    "max_battalions = 20\ntraining_hours = 720\nsupply_range = 200000\nsupply_falloff = 150000\n"
    "supply_per_infrastructure = 15\nattrition_below = 300\ndivisions_per_army = 12\n"
    "commander_attack_per_level = 50\ncommander_defense_per_level = 50\ncommander_logistics_per_level = 50\n"
    "commander_planning_per_level = 100\ncommander_experience_per_level = 800\n";

/// A [rules] table (under key x): the required rules with one line changed, and extra lines.
std::string rules(std::string_view drop_key = {}, std::string_view extra = {}) {
    // The header opens the table, so each rule line and each extra line that follows belongs to
    // it.
    std::string out = "[x]\n";
    std::size_t start = 0;
    // Walks required_rules line by line. Every line there ends in '\n', so find never returns npos
    // and end + 1 - start keeps the newline. For the first line, start 0 and end 21 give the 22
    // characters of "factory_output = 4500\n".
    while (start < required_rules.size()) {
        const std::size_t end = required_rules.find('\n', start);
        const std::string_view line = required_rules.substr(start, end + 1 - start);
        // The key is the text before the first space. A line is copied unless that key equals
        // drop_key exactly, so an empty drop_key keeps all nineteen rules and a name that is only
        // a prefix of a key drops nothing.
        if (drop_key.empty() || line.substr(0, line.find(' ')) != drop_key) out += line;
        start = end + 1;
    }
    // Extra lines go after the kept rules. To change a rule, callers drop its key and pass the new
    // line here, because writing a key twice in one table is a redefinition error in the TOML
    // parser.
    out += extra;
    // Closes the last extra line; with no extra this only adds an empty line, which TOML ignores.
    out += '\n';
    return out;
}

// Has the three date keys but not starting_stockpile_days, so reading it alone gives the
// missing-field message in the edge cases.
constexpr std::string_view scenario = "[x]\nstart_year = 1936\nstart_month = 1\nstart_day = 1\n";

TEST(RulesReading, EdgeCases) {
    // Ends in "start_day = " so a case can append the value under test. The other three keys come
    // first and are valid, so start_day's is the only failure.
    const std::string day = "[x]\nstart_year = 1936\nstart_month = 1\nstarting_stockpile_days = 180\nstart_day = ";
    // Each case gives a reader, the document text and the expected result: "ok" or the full
    // displayed message, whose second line names the key path.
    test::run({
        // A u16 rule beyond its range; a u8 rule at and beyond its limit.
        {outcome<Rules>, rules("", "rail_repair_days = 70000"),
         "invalid value: integer `70000`, expected u16\nin `rail_repair_days`\n"},
        {outcome<Rules>, rules("max_infrastructure", "max_infrastructure = 255"), "ok"},
        {outcome<Rules>, rules("max_infrastructure", "max_infrastructure = 256"),
         "invalid value: integer `256`, expected u8\nin `max_infrastructure`\n"},
        // A misspelt key is skipped, so the required key is missing.
        {outcome<Rules>, rules("factory_output", "factory_ouput = 4500"), "missing field `factory_output`\n"},
        // A bad value is reported before a missing key.
        {outcome<Rules>, rules("factory_output", "fuel_resource = 5"),
         "invalid type: integer `5`, expected a string\nin `fuel_resource`\n"},
        {outcome<Rules>, rules("", "research_base = -1"),
         "invalid value: integer `-1`, expected u64\nin `research_base`\n"},
        {outcome<Rules>, "x = 5\n", "invalid type: integer `5`, expected struct Rules\n"},
        // Scenario: signed year, unchecked month, unsigned day.
        {outcome<Scenario>, day + "-1\n", "invalid value: integer `-1`, expected u32\nin `start_day`\n"},
        {outcome<Scenario>, "[x]\nstart_year = -50\nstart_month = 0\nstart_day = 1\nstarting_stockpile_days = 0\n", "ok"},
        {outcome<Scenario>, std::string(scenario), "missing field `starting_stockpile_days`\n"},
        // Consumer goods: amounts are u64 and carry the key path.
        {outcome<RawConsumerGoods>, "[x]\nresources = { steel = -1 }\n",
         "invalid value: integer `-1`, expected u64\nin `resources.steel`\n"},
        {outcome<RawConsumerGoods>, "[x]\nresources = { steel = 1.5 }\n",
         "invalid type: floating point `1.5`, expected u64\nin `resources.steel`\n"},
        {outcome<RawConsumerGoods>, "[x]\nresources = [1]\n", "invalid type: sequence, expected a map\nin `resources`\n"},
        {outcome<RawConsumerGoods>, "[x]\nother = 1\n", "ok"},
    });
}

TEST(RulesReading, AbsentOptionalKeysTakeTheirDefaults) {
    // With no arguments the table holds only the nineteen required rules, so every other field
    // shows its default.
    auto r = test::read_x<Rules>(rules());
    ASSERT_TRUE(r.ok()) << r.error().display();
    // The research defaults (3000, 1000) are not the base pack's values (1000, 600).
    EXPECT_EQ(r->research_base, 3000u);
    EXPECT_EQ(r->research_per_institute, 1000u);
    EXPECT_EQ(r->fuel_resource, "");  // no fuel resource
    // The rail_repair_days default of 30 matches the base pack's value checked below, unlike the
    // research defaults.
    EXPECT_EQ(r->rail_repair_days, 30u);
    EXPECT_EQ(r->scientist_experience_per_level, 600u);
    EXPECT_EQ(r->trade_units_per_factory, 8u);

    // A date-time under a text key is read as its text.
    auto dated = test::read_x<Rules>(rules("", "fuel_resource = 1979-05-27"));
    // Asserted first because the value is dereferenced next.
    ASSERT_TRUE(dated.ok());
    EXPECT_EQ(dated->fuel_resource, "1979-05-27");

    // An empty table under x: resources is optional and reads as an empty map.
    auto goods = test::read_x<RawConsumerGoods>("[x]\n");
    ASSERT_TRUE(goods.ok());
    EXPECT_TRUE(goods->resources.empty());
}

// The base pack's tables read as the documented base values, with the defaults
// for the keys it leaves out.
TEST(RulesReading, BasePackTables) {
    const Rules base = test::base_read<Rules>("pack.toml", "rules");
    // C++20 designated initialisers must follow declaration order, so this list also spells out
    // the order of Rules' fields, the same order the JSON test expects for its keys.
    const Rules expected{
        .factory_output = 4500, .construction_output = 5000, .max_factories_per_project = 15,
        .consumer_goods_permille = 300, .efficiency_start = 300, .efficiency_cap = 1000, .max_infrastructure = 5,
        .max_battalions = 20, .training_hours = 720, .supply_range = 200000, .supply_falloff = 150000,
        .supply_per_infrastructure = 15, .attrition_below = 300, .fuel_resource = "oil", .divisions_per_army = 12,
        .commander_attack_per_level = 50, .commander_defense_per_level = 50, .commander_logistics_per_level = 50,
        .commander_planning_per_level = 100, .commander_experience_per_level = 800, .research_base = 1000,
        .research_per_institute = 600, .research_ahead_permille = 250, .research_spread_permille = 0,
        .prototype_quality = 1000, .quality_learning = 200, .generation_bonus_permille = 200,
        .generation_cost_permille = 200, .retool_keep_permille = 500, .diffusion_permille = 0,
        .institutes_per_civilian = 10, .specialized_institute_bonus = 0, .max_scientists = 0,
        .scientist_bonus_per_level = 0, .specialist_bonus = 0, .scientist_experience_per_level = 600,
        .scientist_capture_permille = 0, .rail_repair_days = 30, .population_per_consumer_factory = 5000000,
        .trade_units_per_factory = 8, .min_consumer_share = 100, .max_consumer_share = 600,
        .morale_follow_days = 60, .discontent_below = 700, .unrest_below = 400, .collapse_below = 150,
        .reverse_engineering_permille = 0};
    // One comparison covers every field, so a changed value in pack.toml or a changed default
    // fails here.
    EXPECT_EQ(base, expected);
    // Scenario's four fields in order: start year, month, day and starting stockpile days, as the
    // JSON test names them.
    EXPECT_EQ(test::base_read<Scenario>("pack.toml", "scenario"), (Scenario{1936, 1, 1, 180}));
    // A map of resource to amount: one unit each of coal and steel.
    EXPECT_EQ(test::base_read<RawConsumerGoods>("pack.toml", "consumer_goods"),
              (RawConsumerGoods{{{"coal", 1}, {"steel", 1}}}));
}

TEST(RulesJson, KeysInDeclarationOrderAndRoundTrip) {
    const Rules base = test::base_read<Rules>("pack.toml", "rules");
    // Keys come out in field declaration order, not sorted. factory_output leads and
    // reverse_engineering_permille ends, matching the initialiser list above.
    const std::string text = json::to_string(base);
    EXPECT_EQ(text,
              R"({"factory_output":4500,"construction_output":5000,"max_factories_per_project":15,)"
              R"("consumer_goods_permille":300,"efficiency_start":300,"efficiency_cap":1000,"max_infrastructure":5,)"
              R"("max_battalions":20,"training_hours":720,"supply_range":200000,"supply_falloff":150000,)"
              R"("supply_per_infrastructure":15,"attrition_below":300,"fuel_resource":"oil","divisions_per_army":12,)"
              R"("commander_attack_per_level":50,"commander_defense_per_level":50,"commander_logistics_per_level":50,)"
              R"("commander_planning_per_level":100,"commander_experience_per_level":800,"research_base":1000,)"
              R"("research_per_institute":600,"research_ahead_permille":250,"research_spread_permille":0,)"
              R"("prototype_quality":1000,"quality_learning":200,"generation_bonus_permille":200,)"
              R"("generation_cost_permille":200,"retool_keep_permille":500,"diffusion_permille":0,)"
              R"("institutes_per_civilian":10,"specialized_institute_bonus":0,"max_scientists":0,)"
              R"("scientist_bonus_per_level":0,"specialist_bonus":0,"scientist_experience_per_level":600,)"
              R"("scientist_capture_permille":0,"rail_repair_days":30,"population_per_consumer_factory":5000000,)"
              R"("trade_units_per_factory":8,"min_consumer_share":100,"max_consumer_share":600,)"
              R"("morale_follow_days":60,"discontent_below":700,"unrest_below":400,"collapse_below":150,)"
              R"("reverse_engineering_permille":0})");
    // Reading the written text back must give a Rules equal to the one read from TOML, so JSON
    // keeps every field, including the fuel_resource string.
    auto back = json::from_string<Rules>(text);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.value(), base);
    // Scenario follows the same scheme: its member names in declaration order.
    EXPECT_EQ(json::to_string(Scenario{1936, 1, 1, 180}),
              R"({"start_year":1936,"start_month":1,"start_day":1,"starting_stockpile_days":180})");
}

}  // namespace
}  // namespace corvane::content
