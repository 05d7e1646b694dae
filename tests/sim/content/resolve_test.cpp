// Resolution of merged pack tables into a checked Content: the order of its
// steps and tests, its derived tables and the limits it applies.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/hash.hpp"
#include "core/json.hpp"
#include "sim/content/content.hpp"
#include "sim/content/pack.hpp"
#include "sim/content/resolve.hpp"

namespace corvane::content {
namespace {

// A small pack that loads: two resources, two equipment lines, one battalion
// type, one construction kind, one template, the eight terrain classes.
PackSource small_pack() {
    // Every rule and scenario value is 1, apart from the start date, so only a test's own edits
    // decide whether a load fails. The terrain list holds exactly the eight classes that the
    // terrain step reports when missing. technologies.toml, deposits, eras, news, illustrations,
    // ships and maps are absent, which OptionalPartsAndDerivedValues relies on when it expects
    // their tables to be empty.
    return PackSource{{
        {"pack.toml", R"(id = "t"
name = "Test"
version = "1"

[rules]
factory_output = 1
construction_output = 1
max_factories_per_project = 1
consumer_goods_permille = 1
efficiency_start = 1
efficiency_cap = 1
max_infrastructure = 1
max_battalions = 1
training_hours = 1
supply_range = 1
supply_falloff = 1
supply_per_infrastructure = 1
attrition_below = 1
divisions_per_army = 1
commander_attack_per_level = 1
commander_defense_per_level = 1
commander_logistics_per_level = 1
commander_planning_per_level = 1
commander_experience_per_level = 1

[scenario]
start_year = 1936
start_month = 1
start_day = 1
starting_stockpile_days = 1
)"},
        {"resources.toml", R"([[resource]]
id = "steel"
name = "Steel"

[[resource]]
id = "oil"
name = "Oil"
)"},
        {"equipment.toml", R"([[equipment]]
id = "rifles"
name = "Rifles"
unit = "rifles"
cost = 1

[[equipment]]
id = "boats"
name = "Boats"
unit = "boats"
cost = 1
)"},
        {"battalions.toml", R"([[battalion]]
id = "infantry"
name = "Infantry"
manpower = 1
speed = 1
attack = 1
defense = 1
width = 1
)"},
        {"constructions.toml", R"([[construction]]
id = "factory"
name = "Factory"
effect = "civilian_factory"
cost = 1
)"},
        {"templates.toml", R"([[template]]
id = "division"
name = "Division"
battalions = { infantry = 1 }
)"},
        {"terrain.toml", R"(terrain = [
  { id = "ocean", movement = 1, density = 1, defense = 1, width = 1 },
  { id = "plains", movement = 1, density = 1, defense = 1, width = 1 },
  { id = "forest", movement = 1, density = 1, defense = 1, width = 1 },
  { id = "hills", movement = 1, density = 1, defense = 1, width = 1 },
  { id = "mountains", movement = 1, density = 1, defense = 1, width = 1 },
  { id = "desert", movement = 1, density = 1, defense = 1, width = 1 },
  { id = "marsh", movement = 1, density = 1, defense = 1, width = 1 },
  { id = "tundra", movement = 1, density = 1, defense = 1, width = 1 },
]
)"},
    }};
}

// Turns a load into one string, so a single EXPECT_EQ can compare success and every kind of error.
// The result is "ok" on success, otherwise the error's display text. Parse errors name the file
// and the field path, and resolve errors start with "invalid content:".
std::string load_display(const std::vector<PackSource>& packs) {
    auto loaded = Content::load(packs);
    return loaded ? std::string("ok") : loaded.error().display();
}

/// One change to a pack's files: `from` replaced by `to` in `file`; an empty
/// `from` appends `to` (creating the file when it is absent).
struct Edit {
    // All three views must outlive the Edit. Every Edit in this file points at string literals or
    // at the tests' own string_view constants.
    std::string_view file;
    std::string_view from;
    std::string_view to;
};

// Edits the pack in place. A replacement changes only the first occurrence of `from`, so an edit
// aimed at a later copy of some text depends on earlier copies already having been changed.
void apply(PackSource& pack, const Edit& edit) {
    // operator[] inserts an empty string for a file that is absent, which is how an append creates
    // a new file. A replacement in such a file finds nothing and trips the assertion below.
    std::string& text = pack.files[std::string(edit.file)];
    if (edit.from.empty()) {
        text += edit.to;
        return;
    }
    const std::size_t at = text.find(edit.from);
    // ASSERT_NE inside a void helper returns from apply only, not from the test. The caller goes
    // on with unchanged text, so this message, naming the file and the missing text, is what
    // points at the stale edit.
    ASSERT_NE(at, std::string::npos) << edit.file << ": " << edit.from;
    text.replace(at, edit.from.size(), edit.to);
}

// The pack starts with one fault in every test of every step, and each row
// repairs the fault the row before reported. So every row shows that the
// reported fault comes before every fault still present: the steps run in
// order, and so do the tests inside each step.
TEST(Resolve, FirstFaultInStepOrder) {
    // Removing resources.toml makes the very first load stop at step 1. The fault list below then
    // plants faults in every later step while that first one is still present.
    PackSource pack = small_pack();
    pack.files.erase("resources.toml");
    // Edits to one file apply in list order, and each sees the text the previous one produced. For
    // example, the second equipment edit turns the one remaining "id = \"boats\"" into a second
    // "rifles", creating the duplicate. The earlier edit added two unknown resources, rubber and
    // coal, to rifles.
    const std::vector<Edit> faults{
        // 2: equipment: a bad value, then a duplicate id, then an unknown resource in the first record.
        {"equipment.toml", "cost = 1\n\n", "cost = -1\nresources = { rubber = 1, coal = 2 }\n\n"},
        {"equipment.toml", "id = \"boats\"", "id = \"rifles\""},
        // 3: battalions: a bad value, a duplicate id, an unknown equipment line.
        {"battalions.toml", "width = 1\n", "width = 1\narmored = 1\nequipment = { tanks = 1 }\n"},
        {"battalions.toml", "", "\n[[battalion]]\nid = \"infantry\"\nname = \"I\"\nmanpower = 1\nspeed = 1\n"
                                "attack = 1\ndefense = 1\nwidth = 1\n"},
        // 4: constructions: a bad value, unknown consumed then produced resources, a duplicate id.
        {"constructions.toml", "effect = \"civilian_factory\"", "effect = \"Factory\"\nconsumes = { gold = 1 }\n"
                                                               "produces = { silver = 1 }"},
        {"constructions.toml", "", "\n[[construction]]\nid = \"factory\"\nname = \"F\"\neffect = \"converter\"\ncost = 1\n"},
        // 5: templates: a bad count, an unknown battalion, a duplicate id; the only
        //    real count is zero, which step 9 finds.
        {"templates.toml", "battalions = { infantry = 1 }", "battalions = { infantry = 256, tank = 1 }"},
        {"templates.toml", "", "\n[[template]]\nid = \"division\"\nname = \"D\"\nbattalions = {}\n"},
        // 6: terrain: a record without width, then "plains" and "marsh" missing.
        {"terrain.toml", "{ id = \"ocean\", movement = 1, density = 1, defense = 1, width = 1 }",
         "{ id = \"ocean\", movement = 1, density = 1, defense = 1 }"},
        {"terrain.toml", "id = \"plains\"", "id = \"Plains\""},
        {"terrain.toml", "id = \"marsh\"", "id = \"swamp\""},
        // 7: deposits: a bad value; then d1's terrain, resource and min/max; then d2's terrain.
        {"deposits.toml", "", "[[deposit]]\nid = \"d1\"\nterrain = \"Hills\"\nresource = \"gold\"\nchance = 1.5\n"
                              "min = 5\nmax = 1\n\n[[deposit]]\nid = \"d2\"\nterrain = \"lava\"\nresource = \"steel\"\n"
                              "chance = 1\nmin = 1\nmax = 1\n"},
        // 8: eras: a bad value.
        {"eras.toml", "", "[[era]]\nid = \"e\"\nname = \"E\"\nstart = 1900\ndecor = \"d\"\nheading_font = \"h\"\n"
                          "body_font = \"b\"\nbody_size = -1\ncolors = {}\n"},
        // 10 to 13: fields and technologies.
        {"technologies.toml", "", "[[field]]\nid = \"science\"\nname = \"Science\"\nai_war = \"x\"\n\n"
                                  "[[field]]\nid = \"science\"\nname = \"Science\"\n\n"
                                  "[[technology]]\nid = \"t0\"\nname = \"T0\"\nfield = \"nope\"\nyear = 1.5\n"
                                  "experience = { luck = 1, offense = 1 }\nunlocks = [\"battalion:infantry\", \"tank\"]\n"
                                  "model = { equipment = \"zzz\", generation = 1 }\nrequires = [\"t0\", \"ghost\"]\n"
                                  "requires_any = [\"ghost2\"]\nexclusive = [\"ghost3\"]\n\n"
                                  "[[technology]]\nid = \"t0\"\nname = \"T1\"\nfield = \"science\"\n"},
        // 16 to 18: the tables of pack.toml.
        {"pack.toml", "", "\n[consumer_goods]\nresources = { steel = -1 }\n"},
        {"pack.toml", "[rules]\nfactory_output = 1\n", "[rulez]\nfuel_resource = \"Oil\"\n"},
        {"pack.toml", "[scenario]\nstart_year = 1936\nstart_month = 1\nstart_day = 1\n",
         "[scenari0]\nstart_year = 1936\nstart_month = 1\nstart_day = -1\n"},
        // 19 to 23: news items, newspaper titles, illustrations, ships, maps.
        {"news.toml", "", "[newspapers]\nworld = 5\n\n[[news]]\nid = \"n\"\nevent = \"e\"\nimportance = 256\n"},
        {"illustrations.toml", "", "[[illustration]]\nid = \"i\"\n"},
        {"ships.toml", "", "[[ship]]\nid = \"destroyer\"\nname = \"D\"\nequipment = \"boat\"\nattack = 1\nhull = 1\n"
                           "speed = 1\nstealth = -5\n"},
        {"maps.toml", "", "[[map]]\nid = \"m\"\nname = \"M\"\nwidth = \"wide\"\nheight = 1\nland_provinces = 1\n"
                          "sea_provinces = 1\ncountries = 1\nnorth = 1\nsouth = 1\ndata_width = 1\ndata_height = 1\n"
                          "data = \"\"\n"},
    };
    // Every fault is in place before the first load. The first row below has an empty repair, so
    // it checks the fully faulted pack.
    for (const Edit& fault : faults) apply(pack, fault);

    // One step of the chain: the repair applied first, then the exact display text the next load
    // must produce.
    struct Row {
        Edit repair;  // repairs the fault the row before reported
        std::string_view expected;
    };
    // Each repair clears only the fault reported just before it. For example, the fourth row's
    // search text matches only the second "steel" record, whose id line is followed by the rubber
    // record. Renaming it to "oil" leaves the resources steel, oil and rubber, so resources pass
    // and the next error is equipment's cost of -1 in step 2. rubber stays in use by rifles until
    // the end.
    const std::vector<Row> rows{
        {{"", "", ""}, "invalid content: no resource defined"},
        // 1: resources: read, then ids.
        {{"resources.toml", "", "[[resource]]\nid = \"steel\"\nname = \"Steel\"\nweight = 5\n\n"
                                "[[resource]]\nid = \"steel\"\n\n[[resource]]\nid = \"rubber\"\n"},
         "resources.toml: invalid type: integer `5`, expected a string\nin `weight`\n"},
        {{"resources.toml", "weight = 5\n", ""}, "invalid content: duplicate resource id 'steel'"},
        {{"resources.toml", "id = \"steel\"\n\n[[resource]]\nid = \"rubber\"", "id = \"oil\"\n\n[[resource]]\nid = \"rubber\""},
         "equipment.toml: invalid value: integer `-1`, expected u64\nin `cost`\n"},
        // 2: ids are tested before any record's resources.
        {{"equipment.toml", "cost = -1", "cost = 0"}, "invalid content: duplicate equipment id 'rifles'"},
        {{"equipment.toml", "id = \"rifles\"\nname = \"Boats\"", "id = \"boats\"\nname = \"Boats\""},
         "invalid content: rifles refers to unknown resource 'coal'"},
        {{"equipment.toml", "{ rubber = 1, coal = 2 }", "{ rubber = 1 }"},
         "battalions.toml: invalid type: integer `1`, expected a boolean\nin `armored`\n"},
        // 3.
        {{"battalions.toml", "armored = 1\n", ""}, "invalid content: duplicate battalion id 'infantry'"},
        {{"battalions.toml", "id = \"infantry\"\nname = \"I\"", "id = \"artillery\"\nname = \"I\""},
         "invalid content: infantry refers to unknown equipment 'tanks'"},
        {{"battalions.toml", "{ tanks = 1 }", "{ rifles = 1 }"},
         "constructions.toml: unknown variant `Factory`, expected one of `civilian_factory`, `military_factory`, "
         "`infrastructure`, `research_institute`, `converter`\nin `effect`\n"},
        // 4: records are built before the ids are tested.
        {{"constructions.toml", "effect = \"Factory\"", "effect = \"converter\""},
         "invalid content: factory refers to unknown resource 'gold'"},
        {{"constructions.toml", "{ gold = 1 }", "{ steel = 1 }"},
         "invalid content: factory refers to unknown resource 'silver'"},
        {{"constructions.toml", "{ silver = 1 }", "{ oil = 1 }"},
         "invalid content: duplicate construction id 'factory'"},
        {{"constructions.toml", "id = \"factory\"\nname = \"F\"", "id = \"refinery\"\nname = \"F\""},
         "templates.toml: invalid value: integer `256`, expected u8\nin `battalions.infantry`\n"},
        // 5: likewise.
        {{"templates.toml", "infantry = 256", "infantry = 0"},
         "invalid content: division refers to unknown battalion 'tank'"},
        {{"templates.toml", ", tank = 1", ""}, "invalid content: duplicate template id 'division'"},
        {{"templates.toml", "id = \"division\"\nname = \"D\"", "id = \"empty\"\nname = \"D\""},
         "terrain.toml: missing field `width`\n"},
        // 6: the first missing class in the fixed order.
        {{"terrain.toml", "defense = 1 }", "defense = 1, width = 1 }"},
         "invalid content: terrain 'plains' is not defined"},
        {{"terrain.toml", "\"Plains\"", "\"plains\""}, "invalid content: terrain 'marsh' is not defined"},
        {{"terrain.toml", "\"swamp\"", "\"marsh\""},
         "deposits.toml: invalid type: floating point `1.5`, expected u32\nin `chance`\n"},
        // 7: record by record, each in the order terrain, resource, min against max.
        {{"deposits.toml", "chance = 1.5", "chance = 1"}, "invalid content: deposit 'd1' has unknown terrain 'Hills'"},
        {{"deposits.toml", "\"Hills\"", "\"hills\""}, "invalid content: deposit 'd1' has unknown resource 'gold'"},
        {{"deposits.toml", "\"gold\"", "\"oil\""}, "invalid content: deposit 'd1' has min > max"},
        {{"deposits.toml", "max = 1\n\n", "max = 5\n\n"}, "invalid content: deposit 'd2' has unknown terrain 'lava'"},
        {{"deposits.toml", "\"lava\"", "\"ocean\""},
         "eras.toml: invalid value: integer `-1`, expected u32\nin `body_size`\n"},
        // 8, 9.
        {{"eras.toml", "body_size = -1", "body_size = 1"}, "invalid content: no usable division template"},
        {{"templates.toml", "infantry = 0", "infantry = 2"},
         "technologies.toml: invalid type: string \"x\", expected u32\nin `ai_war`\n"},
        // 10 to 12: fields are read before technologies, technology ids tested before field ids.
        {{"technologies.toml", "ai_war = \"x\"\n", ""},
         "technologies.toml: invalid type: floating point `1.5`, expected i32\nin `year`\n"},
        {{"technologies.toml", "year = 1.5", "year = 1936"}, "invalid content: duplicate technology id 't0'"},
        {{"technologies.toml", "id = \"t0\"\nname = \"T1\"", "id = \"t1\"\nname = \"T1\""},
         "invalid content: duplicate research field id 'science'"},
        // 13: experience, unlocks, model generation, model equipment, field, requires, requires_any, exclusive.
        {{"technologies.toml", "id = \"science\"\nname = \"Science\"\n\n", "id = \"industry\"\nname = \"Industry\"\n\n"},
         "invalid content: technology 't0' has unknown experience 'luck'"},
        {{"technologies.toml", "luck = 1, ", ""},
         "invalid content: technology 't0' unlocks 'tank': use equipment:, battalion: or construction:"},
        {{"technologies.toml", "\"tank\"", "\"equipment:tank\""},
         "invalid content: technology 't0' refers to unknown equipment 'tank'"},
        {{"technologies.toml", "\"equipment:tank\"", "\"equipment:rifles\""},
         "invalid content: technology 't0': models start at generation 2"},
        {{"technologies.toml", "generation = 1", "generation = 2"},
         "invalid content: technology 't0' refers to unknown equipment 'zzz'"},
        {{"technologies.toml", "\"zzz\"", "\"boats\""},
         "invalid content: technology 't0' refers to unknown research field 'nope'"},
        {{"technologies.toml", "\"nope\"", "\"industry\""},
         "invalid content: technology 't0' refers to unknown technology 'ghost'"},
        {{"technologies.toml", "\"ghost\"", "\"t1\""},
         "invalid content: technology 't0' refers to unknown technology 'ghost2'"},
        {{"technologies.toml", "\"ghost2\"", "\"t1\""},
         "invalid content: technology 't0' refers to unknown technology 'ghost3'"},
        {{"technologies.toml", "\"ghost3\"", "\"t1\""},
         "pack.toml: invalid value: integer `-1`, expected u64\nin `resources.steel`\n"},
        // 16: consumer goods come before the rules; unknown keys in byte order.
        {{"pack.toml", "{ steel = -1 }", "{ zinc = 1, bronze = 1, steel = 1 }"},
         "invalid content: consumer_goods refers to unknown resource 'bronze'"},
        {{"pack.toml", "zinc = 1, bronze = 1, ", ""}, "invalid content: pack.toml has no [rules] section"},
        // 17, 18.
        {{"pack.toml", "[rulez]", "[rules]"}, "pack.toml: missing field `factory_output`\n"},
        {{"pack.toml", "[rules]\n", "[rules]\nfactory_output = 1\n"}, "invalid content: fuel resource 'Oil' is not defined"},
        {{"pack.toml", "\"Oil\"", "\"oil\""}, "invalid content: pack.toml has no [scenario] section"},
        {{"pack.toml", "[scenari0]", "[scenario]"}, "pack.toml: invalid value: integer `-1`, expected u32\nin `start_day`\n"},
        // 19, 20: the news items of news.toml before its newspaper titles.
        {{"pack.toml", "start_day = -1", "start_day = 1"},
         "news.toml: invalid value: integer `256`, expected u8\nin `importance`\n"},
        {{"news.toml", "importance = 256", "importance = 255"},
         "news.toml: invalid type: integer `5`, expected a string\nin `world`\n"},
        // 21 to 23.
        {{"news.toml", "world = 5", "world = \"W\""}, "illustrations.toml: missing field `file`\n"},
        {{"illustrations.toml", "id = \"i\"\n", "id = \"i\"\nfile = \"f\"\n"},
         "ships.toml: invalid value: integer `-5`, expected u32\nin `stealth`\n"},
        {{"ships.toml", "stealth = -5", "stealth = 5"}, "ships.toml: ship destroyer: unknown equipment boat"},
        {{"ships.toml", "\"boat\"", "\"boats\""}, "maps.toml: invalid type: string \"wide\", expected u32\nin `width`\n"},
        {{"maps.toml", "\"wide\"", "1"}, "ok"},
    };
    // The rows share one pack, so repairs accumulate. ASSERT_EQ stops at the first mismatch
    // because every later row assumes all earlier repairs held. SCOPED_TRACE tags any failure with
    // the expected text, which identifies the row.
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.expected));
        // Only the first row has an empty file name, so it loads the pack untouched.
        if (!row.repair.file.empty()) apply(pack, row.repair);
        ASSERT_EQ(load_display({pack}), row.expected);
    }
}

// Loads one pack and returns its Content. On failure it records a non-fatal failure carrying the
// error text and returns a default-constructed Content, so the calling test keeps running.
Content load_ok(const PackSource& pack) {
    auto loaded = Content::load(std::vector<PackSource>{pack});
    if (!loaded.ok()) {
        ADD_FAILURE() << loaded.error().display();
        return {};
    }
    // Moves the Content out of the result instead of copying its tables.
    return std::move(loaded).value();
}

// Takes the pack by value, so a small_pack() temporary is edited and returned without any shared
// copy. Edits apply in list order, with the same first-match rule as apply.
PackSource with(PackSource pack, std::initializer_list<Edit> edits) {
    for (const Edit& e : edits) apply(pack, e);
    return pack;
}

// Faults that cannot stand beside the ones of the ordered table: empty lists,
// and the forms of a technology's unlock entries.
TEST(Resolve, EmptyListsAndUnlockForms) {
    // A field "f" and a technology "t" in it. The text ends inside the [[technology]] table, so
    // the keys a row appends after it become part of t's record.
    const std::string_view tech = "[[field]]\nid = \"f\"\nname = \"F\"\n\n[[technology]]\nid = \"t\"\nname = \"T\"\n"
                                  "field = \"f\"\n";
    // Unlike the ordered chain, each row carries the full set of edits it needs.
    struct Row {
        std::vector<Edit> edits;
        std::string_view expected;
    };
    // Each row starts from a fresh small_pack, so only its own fault is present. The equipment row
    // repeats its edit because each apply renames only the first "[[equipment]]". The unlock rows
    // show that the prefix must match exactly in lowercase, that nothing after "equipment:" means
    // an empty id, and that only the first colon splits kind from id, leaving "factory:x".
    const std::vector<Row> rows{
        {{{"resources.toml", "[[resource]]\nid = \"steel\"\nname = \"Steel\"\n\n[[resource]]\nid = \"oil\"\nname = \"Oil\"\n",
           "resource = []\n"}},
         "invalid content: no resource defined"},
        {{{"equipment.toml", "[[equipment]]", "[[equipments]]"}, {"equipment.toml", "[[equipment]]", "[[equipments]]"}},
         "invalid content: no equipment defined"},
        {{{"battalions.toml", "[[battalion]]", "[[other]]"}}, "invalid content: no battalion defined"},
        {{{"constructions.toml", "[[construction]]", "[[other]]"}}, "invalid content: no construction defined"},
        {{{"templates.toml", "[[template]]", "[[other]]"}}, "invalid content: no template defined"},
        // Research is optional, but technologies need fields.
        {{{"technologies.toml", "", "[[technology]]\nid = \"t\"\nname = \"T\"\nfield = \"f\"\n"}},
         "invalid content: no research field defined"},
        {{{"technologies.toml", "", tech}, {"technologies.toml", "", "unlocks = [\"Equipment:rifles\"]\n"}},
         "invalid content: technology 't' unlocks 'Equipment:rifles': use equipment:, battalion: or construction:"},
        {{{"technologies.toml", "", tech}, {"technologies.toml", "", "unlocks = [\"equipment:\"]\n"}},
         "invalid content: technology 't' refers to unknown equipment ''"},
        {{{"technologies.toml", "", tech}, {"technologies.toml", "", "unlocks = [\"construction:factory:x\"]\n"}},
         "invalid content: technology 't' refers to unknown construction 'factory:x'"},
        {{{"technologies.toml", "", tech}, {"technologies.toml", "", "unlocks = [\"battalion:rifles\"]\n"}},
         "invalid content: technology 't' refers to unknown battalion 'rifles'"},
        {{{"technologies.toml", "", tech}, {"technologies.toml", "", "experience = { maneuver = 3, Offense = 1 }\n"}},
         "invalid content: technology 't' has unknown experience 'Offense'"},
    };
    // A failing row does not stop the loop. EXPECT_EQ lets every row report.
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.expected));
        PackSource pack = small_pack();
        for (const Edit& e : row.edits) apply(pack, e);
        EXPECT_EQ(load_display({pack}), row.expected);
    }
    // With no packs at all, loading still runs and stops at step 1 with the same message as an
    // empty resource table.
    EXPECT_EQ(load_display({}), "invalid content: no resource defined");
}

// Shows that written figures are lifted or capped. A cost of 0 becomes 1, a ship's hull and speed
// of 0 become 1, a ship's attack of 0 stays 0, and stealth above 900 is cut to 900. Equipment
// names turn into positions: rifles is 0 and boats is 1.
TEST(Resolve, FiguresAreBounded) {
    const Content c = load_ok(with(small_pack(), {
        {"equipment.toml", "cost = 1", "cost = 0"},
        {"constructions.toml", "cost = 1", "cost = 0"},
        {"technologies.toml", "", "[[field]]\nid = \"f\"\nname = \"F\"\n\n"
                                  "[[technology]]\nid = \"t\"\nname = \"T\"\nfield = \"f\"\nstart = true\n\n"
                                  "[[technology]]\nid = \"u\"\nname = \"U\"\nfield = \"f\"\ncost = 7\n"},
        {"ships.toml", "", "ship = [\n"
                           "  { id = \"a\", name = \"A\", equipment = \"boats\", attack = 0, hull = 0, speed = 0, stealth = 950 },\n"
                           "  { id = \"a\", name = \"B\", equipment = \"rifles\", attack = 4, hull = 2, speed = 3, stealth = 900 },\n"
                           "  { id = \"c\", name = \"C\", equipment = \"boats\", attack = 4, hull = 2, speed = 3, stealth = 899 },\n"
                           "]\n"},
    }));
    // The first "cost = 1" in equipment.toml belongs to rifles, so rifles is the record written as
    // 0 and read back as 1.
    EXPECT_EQ(c.equipment[0].cost, 1u);
    EXPECT_EQ(c.equipment[1].cost, 1u);  // written as 1
    EXPECT_EQ(c.constructions[0].cost, 1u);
    EXPECT_EQ(c.technologies[0].cost, 1u);  // a start technology without cost
    // u's written cost of 7 is above the floor and is kept unchanged.
    EXPECT_EQ(c.technologies[1].cost, 7u);
    // Ship class ids may repeat; the classes stay at their own positions.
    ASSERT_EQ(c.ships.size(), 3u);
    // Ship a was written with equipment boats, attack 0, hull 0, speed 0 and stealth 950. It reads
    // back as equipment 1, attack 0, hull 1, speed 1 and stealth 900. start_per_ten_factories was
    // not written and reads back as 0.
    EXPECT_EQ(json::to_string(c.ships[0]),
              R"({"id":"a","name":"A","equipment":1,"attack":0,"hull":1,"speed":1,"stealth":900,"start_per_ten_factories":0})");
    // The second "a" keeps its own position and its own values. rifles resolves to position 0, and
    // a stealth of exactly 900 is unchanged.
    EXPECT_EQ(json::to_string(c.ships[1]),
              R"({"id":"a","name":"B","equipment":0,"attack":4,"hull":2,"speed":3,"stealth":900,"start_per_ten_factories":0})");
    // 899 lies below the cap and is kept, so only values above 900 change.
    EXPECT_EQ(c.ships[2].stealth, 899u);
}

// Shows that terrain is rebuilt into the fixed class order, that deposits store resolved terrain
// and resource, and that eras are ordered by start year.
TEST(Resolve, TerrainDepositsAndEras) {
    const Content c = load_ok(with(small_pack(), {
        // A second plains record and a ninth class are dropped.
        {"terrain.toml", "]\n", "  { id = \"plains\", movement = 99, density = 1, defense = 1, width = 1 },\n"
                                "  { id = \"lava\", movement = 1, density = 1, defense = 1, width = 1 },\n]\n"},
        {"terrain.toml", "{ id = \"plains\", movement = 1", "{ id = \"plains\", movement = 7"},
        {"deposits.toml", "", "deposit = [\n"
                              "  { id = \"d\", terrain = \"marsh\", resource = \"oil\", chance = 100, min = 4, max = 4, south = true },\n"
                              "  { id = \"d\", terrain = \"ocean\", resource = \"steel\", chance = 0, min = 0, max = 9 },\n"
                              "]\n"},
        {"eras.toml", "", "era = [\n"
                          "  { id = \"a\", name = \"A\", start = 1946, decor = \"\", heading_font = \"\", body_font = \"\", body_size = 1, colors = {} },\n"
                          "  { id = \"b\", name = \"B\", start = 1900, decor = \"\", heading_font = \"\", body_font = \"\", body_size = 1, colors = {} },\n"
                          "  { id = \"c\", name = \"C\", start = 1946, decor = \"\", heading_font = \"\", body_font = \"\", body_size = 1, colors = {} },\n"
                          "]\n"},
    }));
    // The lava record is dropped, leaving eight entries in TERRAIN_IDS order whatever order the
    // file used.
    ASSERT_EQ(c.terrain.size(), 8u);
    for (std::size_t t = 0; t < 8; ++t) EXPECT_EQ(c.terrain[t].id, TERRAIN_IDS[t]);
    // The second edit matches only the original plains record, because the appended one has
    // movement 99. The value 7 therefore shows that the first plains record wins and the later one
    // is ignored.
    EXPECT_EQ(c.terrain[1].movement, 7u);  // the first plains record
    // Both deposits named "d" are kept. The terrain appears as its class name (Marsh, Ocean) and
    // the resource as its position (oil 1, steel 0). An omitted south reads false, and chance 0,
    // min 0 and min equal to max are all accepted.
    EXPECT_EQ(json::to_string(c.deposits),
              R"([{"id":"d","terrain":"Marsh","resource":1,"chance":100,"min":4,"max":4,"south":true},)"
              R"({"id":"d","terrain":"Ocean","resource":0,"chance":0,"min":0,"max":9,"south":false}])");
    // Eras are sorted by start, and ties keep their written order. b (1900) comes first, then a
    // and c, both 1946, as written.
    ASSERT_EQ(c.eras.size(), 3u);
    EXPECT_EQ(c.eras[0].id, "b");
    EXPECT_EQ(c.eras[1].id, "a");
    EXPECT_EQ(c.eras[2].id, "c");
}

// Shows that exclusive lists are made symmetric, that ids resolve to positions and that the
// per-table unlock tables are filled in.
TEST(Resolve, TechnologyReferencesExclusionAndUnlocks) {
    const Content c = load_ok(with(small_pack(), {
        {"equipment.toml", "", "\n[[equipment]]\nid = \"a:b\"\nname = \"AB\"\nunit = \"x\"\ncost = 1\n"},
        {"technologies.toml", "", R"([[field]]
id = "f0"
name = "F0"

[[field]]
id = "f1"
name = "F1"

# 0: names 2 as exclusive; unlocks "a:b" (everything after the first colon is the id).
[[technology]]
id = "t0"
name = "T0"
field = "f1"
exclusive = ["t2"]
unlocks = ["equipment:a:b", "equipment:rifles"]
experience = { maneuver = 3, offense = 1 }

# 1: names 2 as well; a later technology overwrites the rifles unlock.
[[technology]]
id = "t1"
name = "T1"
field = "f0"
exclusive = ["t2"]
unlocks = ["equipment:rifles", "battalion:infantry", "battalion:infantry"]
requires = ["t1", "t3"]
requires_any = ["t0", "t0"]

# 2: names 3, which does not name it back.
[[technology]]
id = "t2"
name = "T2"
field = "f0"
exclusive = ["t3"]
model = { equipment = "boats", generation = 3 }

# 3: known from the start, so its unlock does not count.
[[technology]]
id = "t3"
name = "T3"
field = "f0"
start = true
unlocks = ["construction:factory", "equipment:boats"]
)"},
    }));
    ASSERT_EQ(c.technologies.size(), 4u);
    // Builds a TechId vector from plain numbers, so the expected lists below read as positions.
    const auto ids = [](std::initializer_list<std::uint16_t> v) {
        std::vector<TechId> out;
        for (const std::uint16_t i : v) out.push_back(TechId{i});
        return out;
    };
    // Written entries first, then those who named the list's owner, in TechId order.
    EXPECT_EQ(c.technologies[0].exclusive, ids({2}));
    EXPECT_EQ(c.technologies[1].exclusive, ids({2}));
    // t2 wrote only t3 (position 3), and t0 and t1 named t2. t2's list is therefore its written
    // entry followed by 0 and 1. t3 gets 2 in return, while t0 and t1 already listed 2 and gain
    // nothing.
    EXPECT_EQ(c.technologies[2].exclusive, ids({3, 0, 1}));
    EXPECT_EQ(c.technologies[3].exclusive, ids({2}));

    // f1 is the second field written, so its position is 1.
    EXPECT_EQ(c.technologies[0].field, 1u);
    // offense = 1 lands at index 0 and maneuver = 3 at index 2. The slot left unwritten stays 0.
    EXPECT_EQ(c.technologies[0].experience, (std::array<std::uint32_t, 3>{1, 0, 3}));
    // "equipment:a:b" resolves to the equipment whose id is "a:b", which was appended third and so
    // has position 2. rifles is position 0.
    EXPECT_EQ(json::to_string(c.technologies[0].unlocks), R"([{"Equipment":2},{"Equipment":0}])");
    // The repeated battalion:infantry is kept twice. Unlock lists are not deduplicated.
    EXPECT_EQ(json::to_string(c.technologies[1].unlocks), R"([{"Equipment":0},{"Battalion":0},{"Battalion":0}])");
    EXPECT_EQ(c.technologies[1].requires_, ids({1, 3}));  // itself and a later one are accepted
    // requires_any also keeps repeats as written.
    EXPECT_EQ(c.technologies[1].requires_any, ids({0, 0}));
    // The model refers to boats, position 1, at the written generation 3.
    EXPECT_EQ(c.technologies[2].model, (std::optional<std::pair<EquipmentId, std::uint8_t>>({EquipmentId{1}, 3})));

    const std::optional<TechId> none;
    // Each equipment record maps to the technology that unlocks it. rifles is unlocked by t0 and
    // t1, and the later one, t1, is recorded. boats is unlocked only by t3, which is a start
    // technology, so boats has none; t2's model of boats does not count. "a:b" is unlocked by t0.
    EXPECT_EQ(c.equipment_tech, (std::vector<std::optional<TechId>>{TechId{1}, none, TechId{0}}));
    // infantry is unlocked only by t1. Its duplicate entry there still leaves TechId 1.
    EXPECT_EQ(c.battalion_tech, (std::vector<std::optional<TechId>>{TechId{1}}));
    // The factory is unlocked only by the start technology t3, so it has none.
    EXPECT_EQ(c.construction_tech, (std::vector<std::optional<TechId>>{none}));
}

// Checks the empty defaults when optional files and tables are missing, then the values derived
// from them when present.
TEST(Resolve, OptionalPartsAndDerivedValues) {
    // Without technologies.toml, news.toml, maps.toml, consumer goods and fuel.
    const Content plain = load_ok(small_pack());
    EXPECT_TRUE(plain.technologies.empty());
    EXPECT_TRUE(plain.fields.empty());
    // The tech tables are sized one per record, with every entry empty: two equipment, one
    // battalion, one construction.
    EXPECT_EQ(plain.equipment_tech, (std::vector<std::optional<TechId>>(2)));
    EXPECT_EQ(plain.battalion_tech, (std::vector<std::optional<TechId>>(1)));
    EXPECT_EQ(plain.construction_tech, (std::vector<std::optional<TechId>>(1)));
    // consumer_resources has one entry per resource position, all zero when pack.toml has no
    // [consumer_goods] table.
    EXPECT_EQ(plain.consumer_resources, (std::vector<std::uint64_t>{0, 0}));
    EXPECT_EQ(plain.fuel, std::nullopt);
    EXPECT_TRUE(plain.news.empty());
    EXPECT_TRUE(plain.newspapers.names.empty());
    EXPECT_EQ(plain.newspapers.world, "");
    EXPECT_TRUE(plain.maps.empty());
    EXPECT_TRUE(plain.ships.empty());
    EXPECT_EQ(plain.packs, (std::vector<PackInfo>{{.id = "t", .name = "Test", .version = "1", .requires_ = {}, .paid = false}}));
    // The stored fingerprint equals a fresh fingerprint() of the same Content.
    EXPECT_EQ(plain.fingerprint, fingerprint(plain));

    // North is an integer and south a negative fraction, and both are read as floats. The data
    // string is stored as written.
    const std::string_view map = "[[map]]\nid = \"m\"\nname = \"M\"\nwidth = 1\nheight = 1\nland_provinces = 1\n"
                                 "sea_provinces = 1\ncountries = 1\nnorth = 60\nsouth = -1.5\ndata_width = 1\n"
                                 "data_height = 1\ndata = \"eJxjYAAAAAIAAQ==\"\n\n";
    // The [consumer_goods] text is appended after [scenario], so table order within pack.toml does
    // not matter. The map text is appended twice, giving two maps with the same id.
    const Content c = load_ok(with(small_pack(), {
        {"pack.toml", "[rules]\n", "[rules]\nfuel_resource = \"oil\"\n"},
        {"pack.toml", "", "[consumer_goods]\nresources = { oil = 3 }\n"},
        // Fields without technologies: not tested, kept as written.
        {"technologies.toml", "", "field = [{ id = \"f\", name = \"F\" }, { id = \"f\", name = \"G\" }]\n"},
        {"news.toml", "", "[newspapers]\nnames = [\"The {country} Times\"]\n"},
        {"maps.toml", "", map},
        {"maps.toml", "", map},
    }));
    // fuel_resource "oil" resolves to position 1.
    EXPECT_EQ(c.fuel, std::optional<ResourceId>(ResourceId{1}));
    // Consumer goods are indexed by resource position: steel stays 0 and oil gets 3.
    EXPECT_EQ(c.consumer_resources, (std::vector<std::uint64_t>{0, 3}));
    EXPECT_EQ(c.fields.size(), 2u);
    EXPECT_EQ(c.newspapers.names, (std::vector<std::string>{"The {country} Times"}));
    // A [newspapers] table without a world key leaves world empty.
    EXPECT_EQ(c.newspapers.world, "");
    ASSERT_EQ(c.maps.size(), 2u);  // map ids are not tested either
    // data_hash is fnv1a64 over the data string exactly as written, so equal strings in the two
    // maps give equal hashes.
    EXPECT_EQ(c.maps[0].data_hash, fnv1a64("eJxjYAAAAAIAAQ=="));
    EXPECT_EQ(c.maps[1].data_hash, c.maps[0].data_hash);
    EXPECT_EQ(*c.maps[0].data, "eJxjYAAAAAIAAQ==");
    EXPECT_EQ(c.maps[0].north, 60.0f);

    // The same packs resolve to the same content every time.
    const Content again = load_ok(with(small_pack(), {
        {"pack.toml", "[rules]\n", "[rules]\nfuel_resource = \"oil\"\n"},
        {"pack.toml", "", "[consumer_goods]\nresources = { oil = 3 }\n"},
        {"technologies.toml", "", "field = [{ id = \"f\", name = \"F\" }, { id = \"f\", name = \"G\" }]\n"},
        {"news.toml", "", "[newspapers]\nnames = [\"The {country} Times\"]\n"},
        {"maps.toml", "", map},
        {"maps.toml", "", map},
    }));
    EXPECT_EQ(json::to_string(again), json::to_string(c));
    EXPECT_EQ(again.fingerprint, c.fingerprint);
    // Adding fuel, consumer goods, fields, news and maps changes the fingerprint.
    EXPECT_NE(c.fingerprint, plain.fingerprint);
}

// Positions are 16 bits wide wherever the simulation stores them, so a table
// one record longer than that is refused rather than wrapping its indices.
TEST(Resolve, TablesAddressedBy16BitIdsAreBounded) {
    // Builds an inline TOML array of n records with ids r0 to r(n-1) and the name R. `extra` adds
    // keys to every record.
    const auto many = [](std::string_view key, std::size_t n, std::string_view extra) {
        std::string text = std::string(key) + " = [\n";
        for (std::size_t i = 0; i < n; ++i) {
            text += "{ id = \"r" + std::to_string(i) + "\", name = \"R\"" + std::string(extra) + " },\n";
        }
        return text + "]\n";
    };
    PackSource pack = small_pack();
    pack.files["resources.toml"] = many("resource", max_id_records, "");
    // Exactly max_id_records resources load. One more is refused, and the message gives the limit
    // as 65535.
    EXPECT_EQ(load_display({pack}), "ok");
    pack.files["resources.toml"] = many("resource", max_id_records + 1, "");
    EXPECT_EQ(load_display({pack}), "invalid content: more than 65535 resource records");

    pack = small_pack();
    // The single field keeps fields under the limit, so the refusal comes from the technology
    // count alone.
    pack.files["technologies.toml"] =
        "field = [{ id = \"f\", name = \"F\" }]\n" + many("technology", max_id_records + 1, ", field = \"f\"");
    EXPECT_EQ(load_display({pack}), "invalid content: more than 65535 technology records");
}

}  // namespace
}  // namespace corvane::content
