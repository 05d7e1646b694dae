// Game rules, scenario and consumer goods: defaults, the positional forms and
// the JSON form the content fingerprint hashes.

#include "sim/content/rules.hpp"

#include <gtest/gtest.h>

namespace corvane::content {
namespace {

template <class T>
std::string json_error(std::string_view text) {
    auto r = json::from_string<T>(text);
    return r.ok() ? "ok" : r.error().message;
}

// The nineteen required rules with the base pack's values, as a JSON object body.
constexpr std::string_view required_rules =
    R"("factory_output":4500,"construction_output":5000,"max_factories_per_project":15,)"
    R"("consumer_goods_permille":300,"efficiency_start":300,"efficiency_cap":1000,"max_infrastructure":5,)"
    R"("max_battalions":20,"training_hours":720,"supply_range":200000,"supply_falloff":150000,)"
    R"("supply_per_infrastructure":15,"attrition_below":300,"divisions_per_army":12,)"
    R"("commander_attack_per_level":50,"commander_defense_per_level":50,"commander_logistics_per_level":50,)"
    R"("commander_planning_per_level":100,"commander_experience_per_level":800)";

TEST(Rules, AbsentOptionalKeysTakeTheirDefaults) {
    auto r = json::from_string<Rules>("{" + std::string(required_rules) + "}");
    ASSERT_TRUE(r.ok()) << r.error().display();
    const Rules& rules = r.value();
    EXPECT_EQ(rules.factory_output, 4500u);
    EXPECT_EQ(rules.fuel_resource, "");
    // The research defaults are not the base pack's values (1000 and 600).
    EXPECT_EQ(rules.research_base, 3000u);
    EXPECT_EQ(rules.research_per_institute, 1000u);
    EXPECT_EQ(rules.rail_repair_days, 30u);
    EXPECT_EQ(rules.population_per_consumer_factory, 5000000u);
    EXPECT_EQ(rules.max_scientists, 0u);
}

TEST(Rules, JsonFormRoundTripsWithKeysInDeclarationOrder) {
    auto r = json::from_string<Rules>("{" + std::string(required_rules) + R"(,"fuel_resource":"oil"})");
    ASSERT_TRUE(r.ok()) << r.error().display();
    const std::string text = json::to_string(r.value());
    EXPECT_EQ(text,
              R"({"factory_output":4500,"construction_output":5000,"max_factories_per_project":15,)"
              R"("consumer_goods_permille":300,"efficiency_start":300,"efficiency_cap":1000,"max_infrastructure":5,)"
              R"("max_battalions":20,"training_hours":720,"supply_range":200000,"supply_falloff":150000,)"
              R"("supply_per_infrastructure":15,"attrition_below":300,"fuel_resource":"oil","divisions_per_army":12,)"
              R"("commander_attack_per_level":50,"commander_defense_per_level":50,"commander_logistics_per_level":50,)"
              R"("commander_planning_per_level":100,"commander_experience_per_level":800,"research_base":3000,)"
              R"("research_per_institute":1000,"research_ahead_permille":250,"research_spread_permille":0,)"
              R"("prototype_quality":1000,"quality_learning":200,"generation_bonus_permille":200,)"
              R"("generation_cost_permille":200,"retool_keep_permille":500,"diffusion_permille":0,)"
              R"("institutes_per_civilian":10,"specialized_institute_bonus":0,"max_scientists":0,)"
              R"("scientist_bonus_per_level":0,"specialist_bonus":0,"scientist_experience_per_level":600,)"
              R"("scientist_capture_permille":0,"rail_repair_days":30,"population_per_consumer_factory":5000000,)"
              R"("trade_units_per_factory":8,"min_consumer_share":100,"max_consumer_share":600,)"
              R"("morale_follow_days":60,"discontent_below":700,"unrest_below":400,"collapse_below":150,)"
              R"("reverse_engineering_permille":0})");
    auto back = json::from_string<Rules>(text);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.value(), r.value());
}

TEST(Rules, MissingRequiredKeyIsReportedInDeclarationOrder) {
    // A misspelled key is skipped; the required key is then missing.
    EXPECT_EQ(json_error<Rules>(R"({"factory_ouput":1})"), "missing field `factory_output`");
    EXPECT_EQ(json_error<Scenario>(R"({"start_day":1,"start_year":1936})"), "missing field `start_month`");
}

}  // namespace
}  // namespace corvane::content
