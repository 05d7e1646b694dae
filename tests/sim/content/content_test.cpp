// The resolved content's JSON form and its fingerprint, on small hand-made contents.

#include "sim/content/content.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "core/hash.hpp"

namespace corvane::content {
namespace {

/// The top-level entries of a JSON object: each key with the raw text of its value.
std::vector<std::pair<std::string, std::string>> entries(std::string_view text) {
    // Walks a single level of the object with the reader's low-level steps; each value is skipped
    // whole and its text cut out by offset, so nested arrays and objects come back exactly as
    // written.
    std::vector<std::pair<std::string, std::string>> out;
    json::Reader r(text);
    // EXPECT rather than ASSERT: an input that is not an object is reported, and the helper still
    // returns.
    EXPECT_EQ(r.peek_value(), '{');
    r.enter();
    bool first = true;
    std::string_view key;
    // next_key handles the comma between keys through the first flag, which it updates by
    // reference.
    while (r.next_key(first, key)) {
        // The key is copied into an owned string before the reader moves on.
        std::string k(key);
        r.object_colon();
        // Whitespace after the colon is skipped before the start offset is taken, so the cut text
        // begins at the value's first character.
        r.skip_whitespace();
        const std::size_t begin = r.offset();
        r.skip_value();
        // The value's text runs from begin to wherever skip_value left the reader.
        out.emplace_back(std::move(k), std::string(text.substr(begin, r.offset() - begin)));
    }
    r.end_object();
    return out;
}

// Returns the value of the first matching key, or "<absent>", which is not valid JSON and so
// cannot equal any expected value; a missing key then fails with a readable message.
std::string entry(std::string_view text, std::string_view key) {
    for (auto& [k, v] : entries(text)) {
        if (k == key) return v;
    }
    return "<absent>";
}

/// A content shaped like the base pack's first records, with one record in
/// every table, presentation parts included.
Content small_content() {
    // The fingerprint is computed last, after every other field has been set.
    Content c;
    // The second pack is paid and requires the first, so both optional pack fields appear in the
    // written text.
    c.packs = {{"base", "Corvane", "0.1.0", {}, false}, {"extra", "Extra things", "2", {"base"}, true}};
    c.scenario = {1936, 1, 1, 30};
    c.rules.factory_output = 4500;
    c.rules.fuel_resource = "oil";
    c.resources = {{"steel", "Steel"}, {"oil", "Oil"}};
    c.equipment = {{"rifles", "Infantry equipment", "rifles", 500, {2, 0}, 40, 60, 1200}};
    // Fields by position, in the same order as the keys checked in RecordForms: id, name,
    // manpower, equipment, speed, attack, defense, width, armored, symbol, supply, fuel.
    c.battalions = {{"infantry", "Infantry", 1000, {100}, 4000, 6, 20, 2, false, "infantry", 1, 0},
                    {"armor", "Armor", 500, {20}, 8000, 30, 10, 2, true, "armor", 3, 2}};
    // consumes and produces are lists with one number per entry of resources, here two.
    c.constructions = {{"refinery", "Refinery", ConstructionEffect::Converter, 9000, {3, 0}, {0, 2}}};
    // The battalion counts list has one entry per battalion definition, here two.
    c.templates = {{"infantry_division", "Infantry Division", TemplateRole::Line, {9, 0}}};
    // One record per terrain kind, named from TERRAIN_IDS. The first has movement 10 and density
    // 0; record t has movement 10 + t and density 100, so record 7 has movement 17.
    for (std::size_t t = 0; t < terrain_count; ++t) {
        c.terrain.push_back({std::string(TERRAIN_IDS[t]), static_cast<std::uint32_t>(t == 0 ? 10 : 10 + t),
                             t == 0 ? 0u : 100u, 0, 40});
    }
    c.deposits = {{"mountain_ore", Terrain::Mountains, ResourceId{0}, 60, 2, 6, false}};
    EraDef era;
    era.id = "interwar";
    era.name = "Interwar";
    era.start = 1930;
    era.colors = {{"paper", "#ded1ad"}};
    c.eras = {era};
    // Index 1 is "oil", the same resource named by rules.fuel_resource.
    c.fuel = ResourceId{1};
    NewsDef news;
    news.id = "war";
    news.event = "war_declared";
    // Placeholders in braces are stored as plain text.
    news.headlines = {"{attacker} declares war"};
    c.news = {news};
    // The first braced value is the list of names; the second is the world paper's name.
    c.newspapers = {{"The {country} Times"}, "World Herald"};
    c.illustrations = {{"tanks", "res://content/base/illustrations/tanks.jpg", {"armor"}, {"interwar"}, "A", "B"}};
    c.fields = {{"industry", "Industry", "gear", 3, 1}};
    TechDef tech;
    tech.id = "assembly_lines";
    tech.name = "Assembly lines";
    tech.year = 1936;
    tech.cost = 220;
    // Both lists point at index 0, the only technology here.
    tech.requires_ = {TechId{0}};
    tech.exclusive = {TechId{0}};
    tech.experience = {1, 2, 3};
    // One unlock of each of the three alternatives.
    tech.unlocks = {unlock::Equipment{EquipmentId{0}}, unlock::Battalion{1}, unlock::Construction{ConstructionId{0}}};
    // Written as the two-element array [0,2].
    tech.model = std::pair{EquipmentId{0}, std::uint8_t{2}};
    tech.modifiers.factory_output = 100;
    c.technologies = {tech};
    // These lists match their tables in length: two resources, one equipment, two battalions, one
    // construction.
    c.consumer_resources = {1, 0};
    c.equipment_tech = {std::nullopt};
    c.battalion_tech = {std::nullopt, TechId{0}};
    c.construction_tech = {TechId{0}};
    MapDef map;
    map.id = "europe";
    map.name = "Europe";
    map.width = 1600;
    map.height = 800;
    map.land_provinces = 1100;
    map.sea_provinces = 140;
    map.countries = 22;
    map.north = 60.0f;
    map.south = -12.5f;
    map.data_width = 400;
    map.data_height = 200;
    // The map text sits behind a shared pointer to const, so copies of the Content share it. The
    // JSON carries only data_hash, the fnv1a64 hash of the text, and never the text itself.
    map.data = std::make_shared<const std::string>("eJwDAAAAAAE=");
    map.data_hash = fnv1a64(*map.data);
    c.maps = {map};
    c.ships = {{"destroyer", "Destroyer", EquipmentId{0}, 5, 100, 12000, 300, 2}};
    // The stored fingerprint is itself left out of the JSON.
    c.fingerprint = fingerprint(c);
    return c;
}

/// A copy with the presentation parts really emptied.
Content emptied(Content c) {
    // Clears exactly the parts the fingerprint ignores; pack entries stay and only their display
    // names are cleared. Map data text needs no clearing because the JSON never holds it.
    c.eras.clear();
    c.news.clear();
    c.newspapers.names.clear();
    c.newspapers.world.clear();
    c.illustrations.clear();
    for (PackInfo& p : c.packs) p.name.clear();
    return c;
}

// The plain JSON and the fingerprint text have the same 23 top-level keys in the same order; the
// fingerprint form empties values instead of dropping keys.
TEST(ContentJson, TwentyThreeEntriesInOrder) {
    const std::vector<std::string> expected{
        "packs",         "scenario",          "rules",        "resources",          "equipment",
        "battalions",    "constructions",     "templates",    "terrain",            "deposits",
        "eras",          "fuel",              "news",         "newspapers",         "illustrations",
        "fields",        "technologies",      "consumer_resources", "equipment_tech", "battalion_tech",
        "construction_tech", "maps",          "ships"};
    const Content c = small_content();
    // The lambda runs at once and builds the fingerprint text, so both strings can go through one
    // loop.
    for (const std::string& text : {json::to_string(c), [&] {
             std::string out;
             append_fingerprint_json(out, c);
             return out;
         }()}) {
        std::vector<std::string> keys;
        for (auto& [k, v] : entries(text)) keys.push_back(k);
        EXPECT_EQ(keys, expected);
    }
}

// Each expected text pins one table's exact record form: fields appear in declaration order, ids
// are plain numbers, and enums are names. construction effects and roles are written lowercase,
// but deposit terrain is written capitalized ("Mountains").
TEST(ContentJson, RecordForms) {
    const Content c = small_content();
    const std::string text = json::to_string(c);
    struct Case {
        std::string_view key;
        std::string json;
    };
    const Case cases[] = {
        {"packs",
         R"([{"id":"base","name":"Corvane","version":"0.1.0","requires":[]},)"
         R"({"id":"extra","name":"Extra things","version":"2","requires":["base"],"paid":true}])"},
        {"scenario", R"({"start_year":1936,"start_month":1,"start_day":1,"starting_stockpile_days":30})"},
        {"resources", R"([{"id":"steel","name":"Steel"},{"id":"oil","name":"Oil"}])"},
        {"equipment",
         R"([{"id":"rifles","name":"Infantry equipment","unit":"rifles","cost":500,"resources":[2,0],)"
         R"("ai_weight":40,"start_share":60,"start_stock_per_million":1200}])"},
        {"battalions",
         R"([{"id":"infantry","name":"Infantry","manpower":1000,"equipment":[100],"speed":4000,"attack":6,)"
         R"("defense":20,"width":2,"armored":false,"symbol":"infantry","supply":1,"fuel":0},)"
         R"({"id":"armor","name":"Armor","manpower":500,"equipment":[20],"speed":8000,"attack":30,)"
         R"("defense":10,"width":2,"armored":true,"symbol":"armor","supply":3,"fuel":2}])"},
        {"constructions",
         R"([{"id":"refinery","name":"Refinery","effect":"converter","cost":9000,"consumes":[3,0],"produces":[0,2]}])"},
        {"templates", R"([{"id":"infantry_division","name":"Infantry Division","role":"line","battalions":[9,0]}])"},
        {"deposits",
         R"([{"id":"mountain_ore","terrain":"Mountains","resource":0,"chance":60,"min":2,"max":6,"south":false}])"},
        {"eras",
         R"([{"id":"interwar","name":"Interwar","start":1930,"decor":"","heading_font":"","body_font":"",)"
         R"("body_size":0,"colors":{"paper":"#ded1ad"}}])"},
        {"fuel", "1"},
        {"newspapers", R"({"names":["The {country} Times"],"world":"World Herald"})"},
        {"illustrations",
         R"([{"id":"tanks","file":"res://content/base/illustrations/tanks.jpg","tags":["armor"],)"
         R"("eras":["interwar"],"credit":"A","license":"B"}])"},
        {"fields", R"([{"id":"industry","name":"Industry","icon":"gear","ai_peace":3,"ai_war":1}])"},
        {"technologies",
         R"([{"id":"assembly_lines","name":"Assembly lines","field":0,"icon":"","image":"","year":1936,"cost":220,)"
         R"("requires":[0],"requires_any":[],"exclusive":[0],"experience":[1,2,3],)"
         R"("unlocks":[{"Equipment":0},{"Battalion":1},{"Construction":0}],"model":[0,2],)"
         R"("modifiers":{"factory_output":100,"construction":0,"research":0,"supply_range":0,"attack":0,)"
         R"("defense":0,"org_recovery":0,"manpower":0},"start":false}])"},
        {"consumer_resources", "[1,0]"},
        {"equipment_tech", "[null]"},
        {"battalion_tech", "[null,0]"},
        {"construction_tech", "[0]"},
        {"maps",
         R"([{"id":"europe","name":"Europe","width":1600,"height":800,"land_provinces":1100,"sea_provinces":140,)"
         R"("countries":22,"north":60.0,"south":-12.5,"data_width":400,"data_height":200,"data_hash":)" +
             std::to_string(fnv1a64("eJwDAAAAAAE=")) + "}]"},
        {"ships",
         R"([{"id":"destroyer","name":"Destroyer","equipment":0,"attack":5,"hull":100,"speed":12000,)"
         R"("stealth":300,"start_per_ten_factories":2}])"},
    };
    for (const Case& c : cases) EXPECT_EQ(entry(text, c.key), c.json) << c.key;
    // Terrain is checked only through its first record. The 65 characters end with the comma after
    // that record, so they also show that more records follow.
    EXPECT_EQ(entry(text, "terrain").substr(0, 65), R"([{"id":"ocean","movement":10,"density":0,"defense":0,"width":40},)");
    EXPECT_EQ(text.find("eJwDAAAAAAE="), std::string::npos) << "map data text is never written";
    EXPECT_EQ(text.find("fingerprint"), std::string::npos);
    // Only fuel_resource is looked for among the rules; the other rule values are not pinned here.
    EXPECT_NE(entry(text, "rules").find(R"("fuel_resource":"oil")"), std::string::npos);
}

// A missing fuel is written as null. Floats are written with just enough digits to read back the
// same value: 0.001f as 0.001, -90 keeping ".0" so it stays a float in the text, and 1/3 as
// 0.33333334.
TEST(ContentJson, NoFuelAndFloatForms) {
    Content c = small_content();
    c.fuel.reset();
    c.maps[0].north = 0.001f;
    c.maps[0].south = -90.0f;
    const std::string text = json::to_string(c);
    EXPECT_EQ(entry(text, "fuel"), "null");
    EXPECT_NE(entry(text, "maps").find(R"("north":0.001,"south":-90.0,)"), std::string::npos) << entry(text, "maps");
    c.maps[0].north = 1.0f / 3.0f;
    EXPECT_NE(json::to_string(c).find(R"("north":0.33333334,)"), std::string::npos);
}

TEST(ContentJson, FormsUsedByOtherState) {
    // An optional id is a number or null, and a pair is a two-element array.
    EXPECT_EQ(json::to_string(std::vector<std::optional<TechId>>{TechId{4}, std::nullopt}), "[4,null]");
    EXPECT_EQ(json::to_string(std::vector<std::pair<ConstructionId, std::uint32_t>>{{ConstructionId{2}, 7}}), "[[2,7]]");
    auto top = json::from_string<ResourceId>("65535");
    ASSERT_TRUE(top.ok());
    EXPECT_EQ(top->value, 65535);
    // Ids are u16: 65535 is the largest accepted, and numbers out of range, negative, fractional
    // or quoted are refused.
    const std::pair<std::string_view, std::string_view> refused[] = {
        {"65536", "invalid value: integer `65536`, expected u16 at line 1 column 5"},
        {"-1", "invalid value: integer `-1`, expected u16 at line 1 column 2"},
        {"1.0", "invalid type: floating point `1.0`, expected u16 at line 1 column 3"},
        {"\"3\"", "invalid type: string \"3\", expected u16 at line 1 column 3"},
    };
    for (const auto& [text, error] : refused) {
        auto r = json::from_string<EquipmentId>(text);
        // ASSERT_FALSE stops the case before error() is called on an input that was accepted by
        // mistake.
        ASSERT_FALSE(r.ok()) << text;
        EXPECT_EQ(r.error().display(), error);
    }
}

// The fingerprint text must equal the plain JSON of the emptied copy, and the fingerprint must be
// the fnv1a64 hash of that text; the value stored when the content was built must also match a
// fresh computation.
TEST(Fingerprint, TextEqualsThatOfAnEmptiedCopy) {
    const Content c = small_content();
    std::string text;
    append_fingerprint_json(text, c);
    EXPECT_EQ(text, json::to_string(emptied(c)));
    EXPECT_EQ(fingerprint(c), fnv1a64(json::to_string(emptied(c))));
    EXPECT_EQ(c.fingerprint, fingerprint(c));
    // Appending keeps what the buffer held.
    std::string prefixed = "x";
    append_fingerprint_json(prefixed, c);
    EXPECT_EQ(prefixed, "x" + text);

    // The emptied entries as they appear in the fingerprinted text.
    EXPECT_EQ(entry(text, "packs"),
              R"([{"id":"base","name":"","version":"0.1.0","requires":[]},)"
              R"({"id":"extra","name":"","version":"2","requires":["base"],"paid":true}])");
    EXPECT_EQ(entry(text, "eras"), "[]");
    EXPECT_EQ(entry(text, "news"), "[]");
    EXPECT_EQ(entry(text, "newspapers"), R"({"names":[],"world":""})");
    EXPECT_EQ(entry(text, "illustrations"), "[]");

    // A content without maps, technologies or presentation parts.
    Content bare;
    // A default Content with one pack: the two texts must agree even when every other table is
    // empty.
    bare.packs = {{"base", "Corvane", "0.1.0", {}, false}};
    std::string bare_text;
    append_fingerprint_json(bare_text, bare);
    EXPECT_EQ(bare_text, json::to_string(emptied(bare)));
    EXPECT_EQ(fingerprint(bare), fnv1a64(bare_text));
}

// Each change touches only what emptied clears, the stored fingerprint, or the map data text, and
// none of them may move the fingerprint. A new map text with an old data_hash still counts the
// same, because only the hash is written.
TEST(Fingerprint, IgnoresPresentationParts) {
    const Content base = small_content();
    const std::uint64_t expected = fingerprint(base);
    const std::pair<std::string_view, std::function<void(Content&)>> changes[] = {
        {"eras emptied", [](Content& c) { c.eras.clear(); }},
        {"era colour", [](Content& c) { c.eras[0].colors["ink"] = "#000000"; }},
        {"news added", [](Content& c) { c.news.push_back(c.news[0]); }},
        {"headline", [](Content& c) { c.news[0].headlines[0] = "War!"; }},
        {"newspaper title", [](Content& c) { c.newspapers.names.push_back("Le {country}"); }},
        {"world newspaper", [](Content& c) { c.newspapers.world = "Globe"; }},
        {"illustrations emptied", [](Content& c) { c.illustrations.clear(); }},
        {"illustration credit", [](Content& c) { c.illustrations[0].credit = "C"; }},
        {"pack display name", [](Content& c) { c.packs[0].name = "Something else"; }},
        {"stored fingerprint", [](Content& c) { c.fingerprint = 1; }},
        {"map data text alone", [](Content& c) { c.maps[0].data = std::make_shared<const std::string>("other"); }},
    };
    for (const auto& [what, change] : changes) {
        // Each change is applied to a fresh copy of base, so changes never add up.
        Content c = base;
        change(c);
        EXPECT_EQ(fingerprint(c), expected) << what;
    }
}

// Every other change must move the fingerprint, swapped order included. Map names count even
// though pack names do not, and 60.000004f is the next float above 60, so even the smallest change
// in latitude counts.
TEST(Fingerprint, ChangesWithEveryOtherPart) {
    const Content base = small_content();
    const std::uint64_t original = fingerprint(base);
    const std::pair<std::string_view, std::function<void(Content&)>> changes[] = {
        {"pack id", [](Content& c) { c.packs[0].id = "basis"; }},
        {"pack version", [](Content& c) { c.packs[0].version = "0.1.1"; }},
        {"pack requires", [](Content& c) { c.packs[1].requires_.push_back("more"); }},
        {"pack paid", [](Content& c) { c.packs[0].paid = true; }},
        {"pack order", [](Content& c) { std::swap(c.packs[0], c.packs[1]); }},
        {"scenario", [](Content& c) { c.scenario.start_day = 2; }},
        {"rule constant", [](Content& c) { c.rules.reverse_engineering_permille = 1; }},
        {"fuel resource text", [](Content& c) { c.rules.fuel_resource = "coal"; }},
        {"resource order", [](Content& c) { std::swap(c.resources[0], c.resources[1]); }},
        {"resource name", [](Content& c) { c.resources[0].name = "Iron"; }},
        {"equipment cost", [](Content& c) { c.equipment[0].cost = 501; }},
        {"battalion armored", [](Content& c) { c.battalions[0].armored = true; }},
        {"construction effect", [](Content& c) { c.constructions[0].effect = ConstructionEffect::Infrastructure; }},
        {"template role", [](Content& c) { c.templates[0].role = TemplateRole::Custom; }},
        {"terrain width", [](Content& c) { c.terrain[7].width = 41; }},
        {"deposit south", [](Content& c) { c.deposits[0].south = true; }},
        {"fuel", [](Content& c) { c.fuel.reset(); }},
        {"field weight", [](Content& c) { c.fields[0].ai_war = 2; }},
        {"tech modifier", [](Content& c) { c.technologies[0].modifiers.manpower = -1; }},
        {"tech unlock", [](Content& c) { c.technologies[0].unlocks[1] = unlock::Battalion{0}; }},
        {"tech start", [](Content& c) { c.technologies[0].start = true; }},
        {"consumer resources", [](Content& c) { c.consumer_resources[1] = 1; }},
        {"equipment tech", [](Content& c) { c.equipment_tech[0] = TechId{0}; }},
        {"battalion tech", [](Content& c) { c.battalion_tech[1].reset(); }},
        {"construction tech", [](Content& c) { c.construction_tech.clear(); }},
        {"map data hash", [](Content& c) { c.maps[0].data_hash ^= 1; }},
        {"map latitude", [](Content& c) { c.maps[0].north = 60.000004f; }},
        {"map name", [](Content& c) { c.maps[0].name = "Europa"; }},
        {"ship stealth", [](Content& c) { c.ships[0].stealth = 301; }},
        {"ships emptied", [](Content& c) { c.ships.clear(); }},
    };
    for (const auto& [what, change] : changes) {
        Content c = base;
        change(c);
        EXPECT_NE(fingerprint(c), original) << what;
    }
}

// Copying a Content copies the shared pointer, so both copies point at one map text and still give
// the stored fingerprint.
TEST(Fingerprint, CopiesShareMapData) {
    const auto shared = std::make_shared<const Content>(small_content());
    const Content copy = *shared;
    EXPECT_EQ(copy.maps[0].data.get(), shared->maps[0].data.get());
    EXPECT_EQ(fingerprint(copy), shared->fingerprint);
}

}  // namespace
}  // namespace corvane::content
