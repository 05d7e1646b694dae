// The built-in base pack: the embedded texts, their resolved content and the
// process-wide shared base content.
//
// The expected records below are written out from the design tables of the
// base pack, independently of the pack files, so that a typo in a file shows
// up here as one differing record.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "sim/content/base.hpp"
#include "sim/content/content.hpp"
#include "sim/content/embedded.hpp"
#include "sim/content/pack.hpp"

namespace corvane::content {
namespace {

// Reads the whole file in binary mode so that line ends reach the comparison untranslated; a CR in
// the repository file would then show up as a difference.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Records are compared through their JSON form, so that a failure shows the
// whole differing record.
template <class T>
void expect_records(const std::vector<T>& actual, const std::vector<T>& expected) {
    // ASSERT stops only this helper on a size mismatch, before the index loop could read past the
    // end of actual.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Labels any failure inside the loop with its record index.
        SCOPED_TRACE("record " + std::to_string(i));
        EXPECT_EQ(json::to_string(actual[i]), json::to_string(expected[i]));
    }
}

// The function-local static is built on the first call and kept for the rest of the program. Every
// test therefore reads the same content object, and the handle is never released between tests.
const Content& base() {
    static const std::shared_ptr<const Content> content = Content::base();
    return *content;
}

// The library carries the repository's files byte for byte: thirteen TOML
// texts with line-feed line ends and a final line feed, and no maps.toml.
TEST(BasePackFiles, EmbeddedTextsAreTheRepositoryFiles) {
    // The tests folder's data path is absolute; the pack lives beside the tests folder.
    const std::filesystem::path dir = std::filesystem::path(CORVANE_TEST_DATA).parent_path().parent_path() / "content";
    // The names are listed in sorted order. The final comparison also checks that base_pack_files
    // yields them in exactly this order.
    const std::vector<std::string> expected_names{
        "battalions.toml",    "constructions.toml", "deposits.toml",  "equipment.toml", "eras.toml",
        "illustrations.toml", "news.toml",          "pack.toml",      "resources.toml", "ships.toml",
        "technologies.toml",  "templates.toml",     "terrain.toml"};
    std::vector<std::string> names;
    for (const EmbeddedFile& file : base_pack_files()) {
        names.emplace_back(file.name);
        SCOPED_TRACE(std::string(file.name));
        ASSERT_FALSE(file.text.empty());
        // Each embedded text must end in a line feed and contain no carriage return and no NUL
        // byte before being compared with the file on disk.
        EXPECT_EQ(file.text.back(), '\n');
        EXPECT_EQ(file.text.find('\r'), std::string_view::npos);
        EXPECT_EQ(file.text.find('\0'), std::string_view::npos);
        EXPECT_EQ(std::string(file.text), read_file(dir / std::string(file.name)));
    }
    // Compared after the loop, so a missing, extra or reordered file shows up as one list
    // difference.
    EXPECT_EQ(names, expected_names);
}

TEST(BasePackFiles, SourceIsAFreshCopyOfTheThirteenTexts) {
    // files is keyed by file name, so count and at look up by name, and at throws on an absent
    // name.
    PackSource source = base_source();
    ASSERT_EQ(source.files.size(), 13u);
    EXPECT_EQ(source.files.count("maps.toml"), 0u);
    // Every embedded text appears under its own name, unchanged.
    for (const EmbeddedFile& file : base_pack_files()) EXPECT_EQ(source.files.at(std::string(file.name)), file.text);
    source.files.at("pack.toml").clear();  // the caller owns its copy
    // A new source still has its text, so clearing the earlier copy did not reach the embedded
    // data.
    EXPECT_FALSE(base_source().files.at("pack.toml").empty());
}

TEST(BaseContent, PackScenarioRulesAndConsumerGoods) {
    const Content& c = base();
    // The base content is built from exactly one pack.
    ASSERT_EQ(c.packs.size(), 1u);
    // requires_ carries a trailing underscore because requires is a keyword in C++20.
    EXPECT_EQ(c.packs[0], (PackInfo{.id = "base", .name = "Corvane", .version = "0.1.0", .requires_ = {}, .paid = false}));

    EXPECT_EQ(c.scenario, (Scenario{.start_year = 1936, .start_month = 1, .start_day = 1, .starting_stockpile_days = 180}));

    // Designated initializers must follow the member order of Rules, so a new field has to be
    // inserted at its declared position.
    const Rules rules{
        .factory_output = 4500,
        .construction_output = 5000,
        .max_factories_per_project = 15,
        .consumer_goods_permille = 300,
        .efficiency_start = 300,
        .efficiency_cap = 1000,
        .max_infrastructure = 5,
        .max_battalions = 20,
        .training_hours = 720,
        .supply_range = 200000,
        .supply_falloff = 150000,
        .supply_per_infrastructure = 15,
        .attrition_below = 300,
        .fuel_resource = "oil",
        .divisions_per_army = 12,
        .commander_attack_per_level = 50,
        .commander_defense_per_level = 50,
        .commander_logistics_per_level = 50,
        .commander_planning_per_level = 100,
        .commander_experience_per_level = 800,
        .research_base = 1000,
        .research_per_institute = 600,
        .research_ahead_permille = 250,
        .research_spread_permille = 0,
        .prototype_quality = 1000,
        .quality_learning = 200,
        .generation_bonus_permille = 200,
        .generation_cost_permille = 200,
        .retool_keep_permille = 500,
        .diffusion_permille = 0,
        .institutes_per_civilian = 10,
        // Left out by the pack: their defaults.
        .specialized_institute_bonus = 0,
        .max_scientists = 0,
        .scientist_bonus_per_level = 0,
        .specialist_bonus = 0,
        .scientist_experience_per_level = 600,
        .scientist_capture_permille = 0,
        .rail_repair_days = 30,
        .population_per_consumer_factory = 5000000,
        .trade_units_per_factory = 8,
        .min_consumer_share = 100,
        .max_consumer_share = 600,
        .morale_follow_days = 60,
        .discontent_below = 700,
        .unrest_below = 400,
        .collapse_below = 150,
        .reverse_engineering_permille = 0,
    };
    // Comparing JSON forms reports the whole rules object on any difference instead of naming one
    // field.
    EXPECT_EQ(json::to_string(c.rules), json::to_string(rules));

    // Resource ids are positions in c.resources: steel 0, oil 1, coal 2, rubber 3. The rules'
    // fuel_resource "oil" therefore resolves to id 1.
    EXPECT_EQ(c.fuel, std::optional<ResourceId>(ResourceId{1}));  // oil
    // consumer_resources holds one amount per resource id, in the same positional order.
    EXPECT_EQ(c.consumer_resources, (std::vector<std::uint64_t>{1, 0, 1, 0}));  // steel 1, coal 1
}

// Equipment ids follow record order, from rifles 0 to submarines 7. Battalions give equipment
// counts by those positions, so armor's {20, 0, 10, 50, …} means 20 rifles, 10 trucks and 50
// tanks.
TEST(BaseContent, ResourcesEquipmentBattalions) {
    const Content& c = base();
    // The order of this list fixes the resource ids that every per-resource vector in this file
    // relies on.
    expect_records(c.resources, {{"steel", "Steel"}, {"oil", "Oil"}, {"coal", "Coal"}, {"rubber", "Rubber"}});

    // Resources per line in the order steel, oil, coal, rubber.
    expect_records(c.equipment, {
        {.id = "rifles", .name = "Rifles", .unit = "rifles", .cost = 500, .resources = {1, 0, 0, 0},
         .ai_weight = 40, .start_share = 40, .start_stock_per_million = 500},
        {.id = "artillery", .name = "Artillery", .unit = "guns", .cost = 3500, .resources = {2, 0, 1, 0},
         .ai_weight = 25, .start_share = 20, .start_stock_per_million = 25},
        {.id = "trucks", .name = "Trucks", .unit = "trucks", .cost = 2500, .resources = {1, 1, 0, 1},
         .ai_weight = 15, .start_share = 20, .start_stock_per_million = 0},
        {.id = "tanks", .name = "Tanks", .unit = "tanks", .cost = 8000, .resources = {2, 1, 1, 0},
         .ai_weight = 20, .start_share = 20, .start_stock_per_million = 0},
        {.id = "destroyers", .name = "Destroyers", .unit = "destroyers", .cost = 400000, .resources = {2, 1, 0, 0},
         .ai_weight = 4, .start_share = 0, .start_stock_per_million = 0},
        {.id = "cruisers", .name = "Cruisers", .unit = "cruisers", .cost = 1200000, .resources = {3, 1, 0, 0},
         .ai_weight = 3, .start_share = 0, .start_stock_per_million = 0},
        {.id = "battleships", .name = "Battleships", .unit = "battleships", .cost = 4000000, .resources = {4, 1, 1, 0},
         .ai_weight = 2, .start_share = 0, .start_stock_per_million = 0},
        {.id = "submarines", .name = "Submarines", .unit = "submarines", .cost = 300000, .resources = {1, 1, 0, 0},
         .ai_weight = 3, .start_share = 0, .start_stock_per_million = 0},
    });

    // Equipment per battalion in the order rifles, artillery, trucks, tanks and the four warship lines.
    expect_records(c.battalions, {
        {.id = "infantry", .name = "Infantry", .manpower = 1000, .equipment = {100, 0, 0, 0, 0, 0, 0, 0},
         .speed = 800, .attack = 3, .defense = 5, .width = 2, .armored = false, .symbol = "infantry",
         .supply = 1, .fuel = 0},
        {.id = "artillery", .name = "Artillery", .manpower = 500, .equipment = {20, 12, 0, 0, 0, 0, 0, 0},
         .speed = 800, .attack = 9, .defense = 2, .width = 3, .armored = false, .symbol = "artillery",
         .supply = 2, .fuel = 0},
        {.id = "motorized", .name = "Motorized", .manpower = 1200, .equipment = {100, 0, 35, 0, 0, 0, 0, 0},
         .speed = 2000, .attack = 4, .defense = 5, .width = 2, .armored = false, .symbol = "motorized",
         .supply = 2, .fuel = 1},
        {.id = "armor", .name = "Armor", .manpower = 500, .equipment = {20, 0, 10, 50, 0, 0, 0, 0},
         .speed = 1600, .attack = 10, .defense = 4, .width = 2, .armored = true, .symbol = "armor",
         .supply = 3, .fuel = 2},
    });
}

// Constructions take ids 0 to 3 in record order. Templates count battalions by battalion id, so
// the infantry division's {6, 1, 0, 0} is six infantry and one artillery battalion.
TEST(BaseContent, ConstructionsTemplatesShips) {
    const Content& c = base();
    // One zero per resource, for constructions that neither consume nor produce anything.
    const std::vector<std::uint64_t> none{0, 0, 0, 0};
    expect_records(c.constructions, {
        {.id = "civilian_factory", .name = "Civilian factory", .effect = ConstructionEffect::CivilianFactory,
         .cost = 10800000, .consumes = none, .produces = none},
        {.id = "military_factory", .name = "Military factory", .effect = ConstructionEffect::MilitaryFactory,
         .cost = 7200000, .consumes = none, .produces = none},
        {.id = "infrastructure", .name = "Infrastructure", .effect = ConstructionEffect::Infrastructure,
         .cost = 3000000, .consumes = none, .produces = none},
        {.id = "research_institute", .name = "Research institute", .effect = ConstructionEffect::ResearchInstitute,
         .cost = 9000000, .consumes = none, .produces = none},
    });

    // Counts per battalion in the order infantry, artillery, motorized, armor.
    expect_records(c.templates, {
        {.id = "infantry_division", .name = "Infantry Division", .role = TemplateRole::Line, .battalions = {6, 1, 0, 0}},
        {.id = "motorized_division", .name = "Motorized Division", .role = TemplateRole::Mobile, .battalions = {0, 0, 4, 0}},
        {.id = "armored_division", .name = "Armored Division", .role = TemplateRole::Armored, .battalions = {0, 0, 2, 3}},
    });

    // Warship lines: destroyers 4, cruisers 5, battleships 6, submarines 7.
    expect_records(c.ships, {
        {.id = "destroyer", .name = "Destroyer", .equipment = EquipmentId{4}, .attack = 3, .hull = 30, .speed = 5000,
         .stealth = 0, .start_per_ten_factories = 6},
        {.id = "cruiser", .name = "Cruiser", .equipment = EquipmentId{5}, .attack = 8, .hull = 90, .speed = 4500,
         .stealth = 0, .start_per_ten_factories = 2},
        {.id = "battleship", .name = "Battleship", .equipment = EquipmentId{6}, .attack = 24, .hull = 320, .speed = 3500,
         .stealth = 0, .start_per_ten_factories = 1},
        {.id = "submarine", .name = "Submarine", .equipment = EquipmentId{7}, .attack = 6, .hull = 20, .speed = 3000,
         .stealth = 600, .start_per_ten_factories = 3},
    });
    // The base pack resolves no maps, which fits the absence of maps.toml among its files.
    EXPECT_TRUE(c.maps.empty());
}

TEST(BaseContent, TerrainAndDeposits) {
    const Content& c = base();
    // Terrain records are compared in their resolved order; deposits below refer to terrain by
    // enumerator rather than by string.
    expect_records(c.terrain, {
        {.id = "ocean", .movement = 10, .density = 0, .defense = 0, .width = 40},
        {.id = "plains", .movement = 10, .density = 1000, .defense = 0, .width = 40},
        {.id = "forest", .movement = 15, .density = 550, .defense = 150, .width = 30},
        {.id = "hills", .movement = 18, .density = 500, .defense = 250, .width = 30},
        {.id = "mountains", .movement = 35, .density = 180, .defense = 500, .width = 20},
        {.id = "desert", .movement = 13, .density = 90, .defense = 0, .width = 40},
        {.id = "marsh", .movement = 22, .density = 300, .defense = 300, .width = 20},
        {.id = "tundra", .movement = 16, .density = 120, .defense = 100, .width = 30},
    });

    // Resource ids are written out by position so that each deposit row can name its resource.
    const ResourceId steel{0}, oil{1}, coal{2}, rubber{3};
    using enum Terrain;
    // The using enum above (C++20) lets rows name Mountains, Hills and so on unqualified. south is
    // true on exactly the two rubber rows.
    expect_records(c.deposits, {
        {.id = "mountain_ore", .terrain = Mountains, .resource = steel, .chance = 60, .min = 2, .max = 6, .south = false},
        {.id = "mountain_coal", .terrain = Mountains, .resource = coal, .chance = 20, .min = 1, .max = 3, .south = false},
        {.id = "hill_ore", .terrain = Hills, .resource = steel, .chance = 35, .min = 1, .max = 4, .south = false},
        {.id = "hill_coal", .terrain = Hills, .resource = coal, .chance = 35, .min = 1, .max = 4, .south = false},
        {.id = "forest_coal", .terrain = Forest, .resource = coal, .chance = 15, .min = 1, .max = 3, .south = false},
        {.id = "forest_rubber", .terrain = Forest, .resource = rubber, .chance = 35, .min = 1, .max = 4, .south = true},
        {.id = "desert_oil", .terrain = Desert, .resource = oil, .chance = 30, .min = 3, .max = 10, .south = false},
        {.id = "marsh_oil", .terrain = Marsh, .resource = oil, .chance = 20, .min = 2, .max = 6, .south = false},
        {.id = "marsh_rubber", .terrain = Marsh, .resource = rubber, .chance = 30, .min = 1, .max = 3, .south = true},
        {.id = "plains_oil", .terrain = Plains, .resource = oil, .chance = 5, .min = 2, .max = 6, .south = false},
        {.id = "tundra_oil", .terrain = Tundra, .resource = oil, .chance = 8, .min = 2, .max = 8, .south = false},
    });
}

TEST(BaseContent, ResearchFieldsAndTechnologies) {
    const Content& c = base();
    // Research field ids are positions in this list, 0 to 5. Row::field below refers to them.
    expect_records(c.fields, {
        {.id = "industry", .name = "Industry", .icon = "gear", .ai_peace = 3, .ai_war = 1},
        {.id = "infantry", .name = "Infantry", .icon = "rifle", .ai_peace = 1, .ai_war = 2},
        {.id = "artillery", .name = "Artillery", .icon = "shell", .ai_peace = 1, .ai_war = 2},
        {.id = "armor", .name = "Armor", .icon = "tank", .ai_peace = 1, .ai_war = 2},
        {.id = "logistics", .name = "Logistics", .icon = "rail", .ai_peace = 1, .ai_war = 1},
        {.id = "science", .name = "Science", .icon = "flask", .ai_peace = 2, .ai_war = 1},
    });

    // One row per technology; every base technology leaves image, requires_any,
    // exclusive and experience out. Fields: industry 0, infantry 1, artillery 2,
    // armor 3, logistics 4, science 5. Cost 0 (left out) resolves to 1.
    struct Row {
        // Row holds only the members that base technologies vary. The loop below fills in the rest
        // with the values they all share.
        const char* id;
        const char* name;
        std::uint64_t field;
        const char* icon;
        std::int32_t year;
        std::uint64_t cost;
        std::vector<TechId> requires_;
        Modifiers modifiers;
        std::optional<std::pair<EquipmentId, std::uint8_t>> model;
        std::vector<Unlock> unlocks;
        bool start;
    };
    // Builds a model entry pairing an equipment id with generation 2. Improved rifles, howitzers
    // and trucks and medium tanks use 0, 1, 2 and 3: rifles, artillery, trucks and tanks.
    const auto gen2 = [](std::uint16_t equipment) {
        return std::optional<std::pair<EquipmentId, std::uint8_t>>({EquipmentId{equipment}, 2});
    };
    // TechId values in requires_ are positions in this list. For example, standardized_parts needs
    // 1 (assembly_lines), and flow_production needs 3 (standardized_parts). Start technologies
    // have year 0 and cost 1.
    const std::vector<Row> rows{
        {"basic_industry", "Basic industry", 0, "", 0, 1, {}, {}, {}, {}, true},
        {"assembly_lines", "Assembly lines", 0, "", 1936, 220, {}, {.factory_output = 100}, {}, {}, false},
        {"concrete_construction", "Concrete construction", 0, "", 1937, 250, {}, {.construction = 150}, {}, {}, false},
        {"standardized_parts", "Standardized parts", 0, "", 1938, 350, {TechId{1}},
         {.factory_output = 100, .construction = 50}, {}, {}, false},
        {"flow_production", "Flow production", 0, "", 1941, 550, {TechId{3}}, {.factory_output = 150}, {}, {}, false},
        {"bolt_action_rifles", "Bolt-action rifles", 1, "", 0, 1, {}, {}, {}, {}, true},
        {"support_weapons", "Support weapons", 1, "", 1936, 220, {}, {.attack = 50}, {}, {}, false},
        {"conscription_reform", "Conscription reform", 1, "", 1937, 250, {}, {.manpower = 150}, {}, {}, false},
        {"improved_rifles", "Improved rifles", 1, "rifle", 1938, 350, {}, {}, gen2(0), {}, false},
        {"infantry_tactics", "Infantry tactics", 1, "", 1940, 450, {TechId{6}}, {.attack = 50, .defense = 50}, {}, {},
         false},
        {"field_guns", "Field guns", 2, "", 0, 1, {}, {}, {}, {}, true},
        {"improved_howitzers", "Improved howitzers", 2, "", 1937, 300, {}, {}, gen2(1), {}, false},
        {"fire_direction", "Fire direction", 2, "", 1939, 400, {TechId{11}}, {.attack = 80}, {}, {}, false},
        {"light_tanks", "Light tanks", 3, "", 0, 1, {}, {}, {}, {}, true},
        {"medium_tanks", "Medium tanks", 3, "", 1938, 450, {}, {}, gen2(3), {}, false},
        {"tank_radios", "Tank radios", 3, "radio", 1940, 450, {TechId{14}}, {.attack = 50, .org_recovery = 50}, {}, {},
         false},
        {"railways", "Railways", 4, "", 0, 1, {}, {}, {}, {}, true},
        {"field_depots", "Field depots", 4, "", 1936, 220, {}, {.supply_range = 100}, {}, {}, false},
        {"improved_trucks", "Improved trucks", 4, "truck", 1937, 280, {}, {}, gen2(2), {}, false},
        {"motorized_logistics", "Motorized logistics", 4, "truck", 1939, 400, {TechId{17}},
         {.supply_range = 100, .org_recovery = 50}, {}, {}, false},
        {"national_laboratories", "National laboratories", 5, "", 0, 1, {}, {}, {},
         {unlock::Construction{ConstructionId{3}}}, true},
        {"scientific_journals", "Scientific journals", 5, "", 1936, 220, {}, {.research = 100}, {}, {}, false},
        {"applied_mathematics", "Applied mathematics", 5, "", 1938, 350, {TechId{21}}, {.research = 100}, {}, {},
         false},
    };
    std::vector<TechDef> expected;
    for (const Row& r : rows) {
        // Every row gets an empty image, empty requires_any and exclusive lists, and an experience
        // of three zeros.
        expected.push_back({.id = r.id, .name = r.name, .field = r.field, .icon = r.icon, .image = "", .year = r.year,
                            .cost = r.cost, .requires_ = r.requires_, .requires_any = {}, .exclusive = {},
                            .experience = {0, 0, 0}, .unlocks = r.unlocks, .model = r.model,
                            .modifiers = r.modifiers, .start = r.start});
    }
    expect_records(c.technologies, expected);

    // The one unlock belongs to a start technology, so everything is available from the start.
    EXPECT_EQ(c.equipment_tech, std::vector<std::optional<TechId>>(8));
    EXPECT_EQ(c.battalion_tech, std::vector<std::optional<TechId>>(4));
    EXPECT_EQ(c.construction_tech, std::vector<std::optional<TechId>>(4));
}

TEST(BaseContent, ErasNewsAndNewspapers) {
    const Content& c = base();
    // Era start years ascend: 1900, 1939, 1946, 1960.
    expect_records(c.eras, {
    {.id = "dossier",
     .name = "Staff dossier",
     .start = 1900,
     .decor = "dossier",
     .heading_font = "res://assets/fonts/CourierPrime-Bold.ttf",
     .body_font = "res://assets/fonts/CourierPrime-Regular.ttf",
     .body_size = 16,
     .colors = {{"panel", "#ded1ad"},
                {"border", "#29211a"},
                {"text", "#17130e"},
                {"weak", "#4d402e"},
                {"accent", "#6b3526"},
                {"button", "#c9ba91"},
                {"button_hover", "#b8a67a"},
                {"pressed", "#332b21"},
                {"pressed_text", "#ebdeb8"},
                {"danger", "#a81a14"},
                {"field", "#f2e8c9"}}},
    {.id = "canvas",
     .name = "War years",
     .start = 1939,
     .decor = "canvas",
     .heading_font = "res://assets/fonts/StardosStencil-Bold.ttf",
     .body_font = "res://assets/fonts/IBMPlexSansCondensed-Regular.ttf",
     .body_size = 16,
     .colors = {{"panel", "#333826"},
                {"border", "#14170d"},
                {"text", "#e6deb8"},
                {"weak", "#bdb898"},
                {"accent", "#debf73"},
                {"button", "#454a33"},
                {"button_hover", "#575c40"},
                {"pressed", "#debf73"},
                {"pressed_text", "#1f1f14"},
                {"danger", "#f5755c"},
                {"field", "#1f2117"}}},
    {.id = "steel",
     .name = "Cold War console",
     .start = 1946,
     .decor = "steel",
     .heading_font = "res://assets/fonts/ShareTechMono-Regular.ttf",
     .body_font = "res://assets/fonts/IBMPlexMono-Regular.ttf",
     .body_size = 15,
     .colors = {{"panel", "#40454a"},
                {"border", "#1a1c1f"},
                {"text", "#e0e6e6"},
                {"weak", "#aeb8bd"},
                {"accent", "#ffb840"},
                {"button", "#545961"},
                {"button_hover", "#666e75"},
                {"pressed", "#ffb840"},
                {"pressed_text", "#1f1a0f"},
                {"danger", "#ff6b52"},
                {"field", "#26292b"}}},
    {.id = "crt",
     .name = "Electronic age",
     .start = 1960,
     .decor = "crt",
     .heading_font = "res://assets/fonts/VT323-Regular.ttf",
     .body_font = "res://assets/fonts/VT323-Regular.ttf",
     .body_size = 20,
     .colors = {{"panel", "#08120a"},
                {"border", "#40d966"},
                {"text", "#80ff94"},
                {"weak", "#5cb86e"},
                {"accent", "#bfffbf"},
                {"button", "#0d2614"},
                {"button_hover", "#14401f"},
                {"pressed", "#73f28c"},
                {"pressed_text", "#050f08"},
                {"danger", "#ff855c"},
                {"field", "#050d08"}}},
    });

    // Each newspaper name holds a {country} placeholder, while world is a fixed title.
    EXPECT_EQ(c.newspapers.names, (std::vector<std::string>{"The {country} Herald", "{country} Gazette",
                                                             "The {country} Courier", "{country} Evening Post"}));
    EXPECT_EQ(c.newspapers.world, "World Press Review");

    // Row mirrors NewsDef member for member. min is set only on the rout, breakthrough, unrest and
    // discontent rows.
    struct Row {
        const char* id;
        const char* event;
        std::uint8_t importance;
        std::optional<std::uint8_t> importance_player;
        bool player_only;
        std::map<std::string, std::int64_t> min;
        const char* image;
        const char* fallback;
        std::vector<std::string> headlines;
        std::vector<std::string> sublines;
    };
    // Several rows share an event: rout and battle_won for battle_won, breakthrough and
    // tech_researched for tech_researched, and unrest, discontent and calm for home_front. This
    // list fixes their relative order. importance_player is absent only on capitulated and era.
    const std::vector<Row> rows{
    {"war_declared", "war_declared", 2, 3, false, {}, "illustration:war", "flags",
     {"{attacker} declares war on {defender}",
      "War! {attacker} marches on {defender}",
      "Guns speak: {attacker} and {defender} at war"},
     {"Diplomats leave {defender_capital} as columns cross the border.",
      "Mobilization orders posted in every town of {attacker}."}},
    {"capitulated", "capitulated", 3, std::nullopt, false, {}, "illustration:surrender", "flags",
     {"{country} surrenders",
      "The end for {country}: government signs capitulation",
      "{winner} victorious as {country} lays down its arms"},
     {"Its lands pass to the victors; its army is disbanded.",
      "Crowds gather in silence as the news spreads."}},
    {"capital_fallen", "capital_fallen", 2, 3, false, {}, "illustration:capital", "map",
     {"{capital} falls to {by}",
      "Enemy in the streets of {capital}",
      "{by} takes {capital}"},
     {"The government of {country} is said to have left the city.",
      "The capital of {country} is in enemy hands."}},
    {"rout", "battle_won", 0, 3, true, {{"destroyed", 2}}, "illustration:battle", "map",
     {"Rout at {province}: {destroyed} divisions lost",
      "Disaster at {province}",
      "Victory at {province}: {loser} army shattered"},
     {"{winner} broke through; {destroyed} divisions of {loser} had nowhere to fall back.",
      "Of {defenders} divisions holding {province}, {destroyed} did not escape."}},
    {"battle_won", "battle_won", 0, 1, true, {}, "map", "flags",
     {"{winner} carries {province}",
      "Fighting at {province}: {loser} gives way"},
     {"The defenders of {province} fell back."}},
    {"encircled", "encircled", 2, 3, false, {}, "illustration:encircled", "map",
     {"{divisions} divisions of {owner} cut off near {province}",
      "Pocket at {province}",
      "Encirclement! {owner} troops trapped near {province}"},
     {"Without supply, the trapped divisions will not hold for long.",
      "The ring has closed; the pocket must break out or be relieved."}},
    {"shortage", "shortage", 1, 3, false, {}, "illustration:industry", "flags",
     {"{resource} runs out in {country}",
      "{resource} shortage halts factories in {country}"},
     {"Production lines that depend on {resource} stand idle.",
      "Rationing is expected until new supplies arrive."}},
    {"commander_improved", "commander_improved", 0, 2, true, {}, "flags", "flags",
     {"General {name} proves a master of {skill}",
      "Praise for General {name}"},
     {"Officers speak highly of the general's {skill}."}},
    {"losses", "division_losses", 0, 1, true, {}, "flags", "flags",
     {"Losses mount: {count} divisions of {owner} destroyed",
      "Black day for {owner}: {count} divisions lost"},
     {"Families wait for news from the front."}},
    {"era", "era_changed", 3, std::nullopt, false, {}, "illustration:era", "flags",
     {"A new age: {era}",
      "The world turns: {era}"},
     {"The staff desks of every nation change with the times."}},
    {"breakthrough", "tech_researched", 0, 3, true, {{"breakthrough", 1}}, "illustration:science", "tech",
     {"Breakthrough: {tech} ahead of schedule",
      "{country} scientists surprise the world with {tech}"},
     {"The laboratories finished months early.",
      "Officials credit the research institutes."}},
    {"tech_researched", "tech_researched", 0, 2, true, {}, "tech", "flags",
     {"{tech} ready for use",
      "{country} completes work on {tech}"},
     {"Factories and staff are told what it means for them."}},
    {"unrest", "home_front", 1, 3, false, {{"level", 2}}, "illustration:unrest", "flags",
     {"Strikes and unrest in {country}",
      "{country}: factories stand still as workers walk out"},
     {"Shortages of everyday goods have worn out the people's patience.",
      "Police break up crowds outside the ministries."}},
    {"discontent", "home_front", 0, 3, false, {{"level", 1}}, "illustration:queues", "flags",
     {"Queues grow in {country}",
      "{country}: grumbling over empty shelves"},
     {"Shops run short of everyday goods; output is starting to suffer.",
      "Consumer goods are scarce, and people notice."}},
    {"calm", "home_front", 0, 2, false, {}, "flags", "flags",
     {"Calm returns to {country}"},
     {"The shelves are filling again."}},
    };
    std::vector<NewsDef> expected;
    for (const Row& r : rows) {
        expected.push_back({.id = r.id, .event = r.event, .importance = r.importance,
                            .importance_player = r.importance_player, .player_only = r.player_only, .min = r.min,
                            .image = r.image, .fallback = r.fallback, .headlines = r.headlines,
                            .sublines = r.sublines});
    }
    // News definitions are compared in pack order, one JSON form per record.
    expect_records(c.news, expected);
}

// The 89 pictures follow one rule: news tags and game results have one picture
// per era, equipment lines, research fields and technologies one for every era.
TEST(BaseContent, Illustrations) {
    // The four era ids, in the order of c.eras.
    const std::vector<std::string> eras{"dossier", "canvas", "steel", "crt"};
    std::vector<IllustrationDef> expected;
    // Each picture's file path is derived from its id, and credit and license are the same for
    // every picture.
    const auto add = [&](const std::string& id, const std::string& tag, std::vector<std::string> for_eras) {
        expected.push_back({.id = id, .file = "res://content/base/illustrations/" + id + ".jpg", .tags = {tag},
                            .eras = std::move(for_eras), .credit = "Generated with FLUX.1-schnell",
                            .license = "Apache 2.0 model output"});
    };
    for (const char* tag :
         {"war", "surrender", "industry", "era", "unrest", "queues", "battle", "encircled", "capital", "science"}) {
        // The parentheses make "_" + era a std::string first. Without them, tag + "_" would add
        // two character pointers, which does not compile.
        for (const std::string& era : eras) add(tag + ("_" + era), tag, {era});
    }
    // Equipment, field and technology ids are listed alphabetically. Because expect_records
    // compares position by position, the resolved illustrations must follow this same order.
    for (const char* id : {"artillery", "battleships", "cruisers", "destroyers", "rifles", "submarines", "tanks", "trucks"}) {
        add(std::string("equipment_") + id, std::string("equipment:") + id, {});
    }
    for (const char* id : {"armor", "artillery", "industry", "infantry", "logistics", "science"}) {
        add(std::string("field_") + id, std::string("field:") + id, {});
    }
    for (const char* id :
         {"applied_mathematics", "assembly_lines", "basic_industry", "bolt_action_rifles", "concrete_construction",
          "conscription_reform", "field_depots", "field_guns", "fire_direction", "flow_production",
          "improved_howitzers", "improved_rifles", "improved_trucks", "infantry_tactics", "light_tanks",
          "medium_tanks", "motorized_logistics", "national_laboratories", "railways", "scientific_journals",
          "standardized_parts", "support_weapons", "tank_radios"}) {
        add(std::string("tech_") + id, std::string("tech:") + id, {});
    }
    // Each game result gets one picture per era, like the news tags above.
    for (const char* result : {"victory", "defeat", "draw"}) {
        for (const std::string& era : eras) add(std::string("result_") + result + "_" + era, std::string("result:") + result, {era});
    }
    // 10 tags × 4 eras + 8 equipment + 6 fields + 23 technologies + 3 results × 4 eras = 89. This
    // is checked before the comparison, so a miscounted list fails here.
    ASSERT_EQ(expected.size(), 89u);
    expect_records(base().illustrations, expected);
}

// The identity players and servers compare. Recorded once from the pack as it
// is; a change here means every build with the old pack is refused online.
TEST(BaseContent, Fingerprint) { EXPECT_EQ(base().fingerprint, 0x4bfeb8a764c5a596u); }

// Copies the base source, replaces the first occurrence of from in one file, loads that pack
// alone, and returns its fingerprint, or 0 if loading fails.
std::uint64_t fingerprint_with(std::string_view file, std::string_view from, std::string_view to) {
    PackSource pack = base_source();
    std::string& text = pack.files.at(std::string(file));
    const std::size_t at = text.find(from);
    // A search string that is no longer in the file fails here, so an edit that did nothing cannot
    // pass as an unchanged fingerprint.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    const auto loaded = Content::load(std::vector<PackSource>{pack});
    EXPECT_TRUE(loaded.ok()) << (loaded.ok() ? "" : loaded.error().display());
    return loaded.ok() ? loaded->fingerprint : 0;
}

// Era colors, headline text, illustration tags and the pack's display name all leave the
// fingerprint as it is.
TEST(BaseContent, FingerprintIgnoresPresentationOnly) {
    const std::uint64_t base_fingerprint = base().fingerprint;
    EXPECT_EQ(fingerprint_with("eras.toml", "panel = \"#ded1ad\"", "panel = \"#000000\""), base_fingerprint);
    EXPECT_EQ(fingerprint_with("news.toml", "Calm returns to {country}", "Calm again"), base_fingerprint);
    EXPECT_EQ(fingerprint_with("illustrations.toml", "tags = [\"war\"]", "tags = [\"peace\"]"), base_fingerprint);
    EXPECT_EQ(fingerprint_with("pack.toml", "name = \"Corvane\"", "name = \"Other\""), base_fingerprint);

    // The version string and a rule value both change the fingerprint.
    EXPECT_NE(fingerprint_with("pack.toml", "version = \"0.1.0\"", "version = \"0.1.1\""), base_fingerprint);
    EXPECT_NE(fingerprint_with("pack.toml", "factory_output = 4500", "factory_output = 4501"), base_fingerprint);
    // Swapping requires = [] for paid = true changes the fingerprint, while paid = false does not.
    // Dropping an empty requires and writing paid = false together therefore leave the identity
    // unchanged.
    EXPECT_NE(fingerprint_with("pack.toml", "requires = []", "paid = true"), base_fingerprint);
    EXPECT_EQ(fingerprint_with("pack.toml", "requires = []", "paid = false"), base_fingerprint);
}

}  // namespace
}  // namespace corvane::content
