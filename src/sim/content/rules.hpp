#pragma once
// The three tables of a pack's manifest file that set up a whole game: the
// starting scenario, the game-rule constants and what a consumer goods factory
// uses. Each record is declared once; the declaration drives the pack reader
// (required keys, defaults, the positional form) and the content's JSON form.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace corvane::content {

/// When a game starts and how large each country's starting stockpile is.
/// The game starts at hour 0 of the date; the date is taken as written.
struct Scenario {
    std::int32_t start_year = 0;
    std::uint32_t start_month = 0;  // 1 = January
    std::uint32_t start_day = 0;
    std::uint64_t starting_stockpile_days = 0;  // days of production the starting stockpile covers

    bool operator==(const Scenario&) const = default;

    static constexpr std::string_view expecting = "struct Scenario";
    template <class V>
    void reflect(V& v) {
        v("start_year", start_year);
        v("start_month", start_month);
        v("start_day", start_day);
        v("starting_stockpile_days", starting_stockpile_days);
    }
};

/// The game-rule constants that the economy, logistics, command, home front and
/// research code read. Units: milli-points for output and research, per mille for
/// shares and bonuses, route cost (terrain- and infrastructure-weighted
/// milli-pixels) for supply distances. Nothing checks the values beyond the
/// range of their type. Members start at zero; the defaults of the optional
/// constants live in the declaration alone.
struct Rules {
    std::uint64_t factory_output = 0;             // military factory output a day at full efficiency
    std::uint64_t construction_output = 0;        // construction progress a day per civilian factory
    std::uint64_t max_factories_per_project = 0;  // civilian factories working on one project at most
    std::uint64_t consumer_goods_permille = 0;    // starting share of civilian factories on consumer goods
    std::uint32_t efficiency_start = 0;           // efficiency of a new or retooled line, per mille
    std::uint32_t efficiency_cap = 0;             // highest efficiency, per mille
    std::uint8_t max_infrastructure = 0;
    std::uint32_t max_battalions = 0;  // battalions in one division template at most
    std::uint32_t training_hours = 0;  // game hours a newly raised division trains
    std::uint64_t supply_range = 0;    // route cost from a hub within which supply is full
    std::uint64_t supply_falloff = 0;  // route cost beyond supply_range over which supply fades out
    std::uint64_t supply_per_infrastructure = 0;  // supply units a day per infrastructure level of a state
    std::uint32_t attrition_below = 0;            // supply per mille below which divisions lose strength
    std::string fuel_resource;                    // resource id burned as fuel; empty: no fuel
    std::uint32_t divisions_per_army = 0;
    std::uint32_t commander_attack_per_level = 0;      // per mille per skill level above 1
    std::uint32_t commander_defense_per_level = 0;     // per mille per skill level above 1
    std::uint32_t commander_logistics_per_level = 0;   // per mille per skill level above 1
    std::uint32_t commander_planning_per_level = 0;    // per mille per skill level above 1
    std::uint32_t commander_experience_per_level = 0;  // game hours of fighting per skill gain
    std::uint64_t research_base = 0;                   // research a day every country has
    std::uint64_t research_per_institute = 0;          // research a day per research institute
    std::uint64_t research_ahead_permille = 0;         // extra cost per year a technology is ahead
    std::uint64_t research_spread_permille = 0;        // random spread of a project's target cost
    std::uint32_t prototype_quality = 0;               // quality of a new model's first units, per mille
    std::uint64_t quality_learning = 0;                // larger: quality rises more slowly
    std::uint64_t generation_bonus_permille = 0;       // fighting value each newer generation adds
    std::uint64_t generation_cost_permille = 0;        // production cost each newer generation adds
    std::uint32_t retool_keep_permille = 0;            // efficiency a line keeps when it changes model
    std::uint64_t diffusion_permille = 0;              // share of a technology's cost gained from a capitulation
    std::uint32_t institutes_per_civilian = 0;         // civilian factories per starting institute (0 counts as 1)
    std::uint64_t specialized_institute_bonus = 0;     // per mille; 0: institutes cannot specialise
    std::uint32_t max_scientists = 0;                  // 0: no scientists are recruited
    std::uint64_t scientist_bonus_per_level = 0;       // per mille per skill level
    std::uint64_t specialist_bonus = 0;                // per mille when the specialty is the field
    std::uint64_t scientist_experience_per_level = 0;
    std::uint32_t scientist_capture_permille = 0;
    std::uint16_t rail_repair_days = 0;  // days a state's seat must be held before it serves as a hub
    std::uint64_t population_per_consumer_factory = 0;
    std::uint64_t trade_units_per_factory = 0;  // resource units a day one civilian factory pays for
    std::uint32_t min_consumer_share = 0;       // per mille
    std::uint32_t max_consumer_share = 0;       // per mille
    std::uint32_t morale_follow_days = 0;
    std::uint32_t discontent_below = 0;  // morale below which output suffers
    std::uint32_t unrest_below = 0;      // morale below which unrest starts
    std::uint32_t collapse_below = 0;    // morale below which a losing country collapses
    std::uint64_t reverse_engineering_permille = 0;  // of the next model's cost, from captured equipment

    bool operator==(const Rules&) const = default;

    static constexpr std::string_view expecting = "struct Rules";
    template <class V>
    void reflect(V& v) {
        using json::defaults_to;
        v("factory_output", factory_output);
        v("construction_output", construction_output);
        v("max_factories_per_project", max_factories_per_project);
        v("consumer_goods_permille", consumer_goods_permille);
        v("efficiency_start", efficiency_start);
        v("efficiency_cap", efficiency_cap);
        v("max_infrastructure", max_infrastructure);
        v("max_battalions", max_battalions);
        v("training_hours", training_hours);
        v("supply_range", supply_range);
        v("supply_falloff", supply_falloff);
        v("supply_per_infrastructure", supply_per_infrastructure);
        v("attrition_below", attrition_below);
        v("fuel_resource", fuel_resource, json::dflt);
        v("divisions_per_army", divisions_per_army);
        v("commander_attack_per_level", commander_attack_per_level);
        v("commander_defense_per_level", commander_defense_per_level);
        v("commander_logistics_per_level", commander_logistics_per_level);
        v("commander_planning_per_level", commander_planning_per_level);
        v("commander_experience_per_level", commander_experience_per_level);
        v("research_base", research_base, defaults_to(3000u));
        v("research_per_institute", research_per_institute, defaults_to(1000u));
        v("research_ahead_permille", research_ahead_permille, defaults_to(250u));
        v("research_spread_permille", research_spread_permille, json::dflt);
        v("prototype_quality", prototype_quality, defaults_to(1000u));
        v("quality_learning", quality_learning, defaults_to(200u));
        v("generation_bonus_permille", generation_bonus_permille, defaults_to(200u));
        v("generation_cost_permille", generation_cost_permille, defaults_to(200u));
        v("retool_keep_permille", retool_keep_permille, defaults_to(500u));
        v("diffusion_permille", diffusion_permille, json::dflt);
        v("institutes_per_civilian", institutes_per_civilian, defaults_to(10u));
        v("specialized_institute_bonus", specialized_institute_bonus, json::dflt);
        v("max_scientists", max_scientists, json::dflt);
        v("scientist_bonus_per_level", scientist_bonus_per_level, json::dflt);
        v("specialist_bonus", specialist_bonus, json::dflt);
        v("scientist_experience_per_level", scientist_experience_per_level, defaults_to(600u));
        v("scientist_capture_permille", scientist_capture_permille, json::dflt);
        v("rail_repair_days", rail_repair_days, defaults_to(30u));
        v("population_per_consumer_factory", population_per_consumer_factory, defaults_to(5000000u));
        v("trade_units_per_factory", trade_units_per_factory, defaults_to(8u));
        v("min_consumer_share", min_consumer_share, defaults_to(100u));
        v("max_consumer_share", max_consumer_share, defaults_to(600u));
        v("morale_follow_days", morale_follow_days, defaults_to(60u));
        v("discontent_below", discontent_below, defaults_to(700u));
        v("unrest_below", unrest_below, defaults_to(400u));
        v("collapse_below", collapse_below, defaults_to(150u));
        v("reverse_engineering_permille", reverse_engineering_permille, json::dflt);
    }
};

/// What one consumer goods factory uses a day, by resource id (keys in byte
/// order). Consumer goods take their resources before the military lines do.
struct RawConsumerGoods {
    std::map<std::string, std::uint64_t> resources;

    bool operator==(const RawConsumerGoods&) const = default;

    static constexpr std::string_view expecting = "struct RawConsumerGoods";
    template <class V>
    void reflect(V& v) {
        v("resources", resources, json::dflt);
    }
};

}  // namespace corvane::content
