// Research fields and technologies as technologies.toml writes them: defaults,
// nested model and modifiers, the positional forms, the reading errors, merging
// across packs and the base pack's records.

#include "sim/content/research_defs.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/content/embedded.hpp"
#include "sim/content/pack.hpp"
#include "sim/content/toml.hpp"

namespace corvane::content {
namespace {

// Every helper in this file reads and stores its records under this file name.
constexpr std::string_view file = "technologies.toml";

template <class T>
Result<std::vector<T>, ContentError> read_list(const MergedTables& tables, std::string_view key) {
    return entries<T>(tables, file, key);
}

// Works like a one-file table builder with the file name fixed to technologies.toml. A parse error
// fails the test and leaves the tables empty.
MergedTables one_file(std::string_view text) {
    auto doc = toml::parse(text);
    EXPECT_TRUE(doc.ok()) << (doc.ok() ? "" : doc.error().message);
    MergedTables tables;
    if (doc.ok()) tables.emplace(std::string(file), std::move(doc).value());
    return tables;
}

// Reads all technology records. On an error it fails the test and returns an empty list, so the
// size ASSERT that follows stops the test.
std::vector<RawTech> techs(std::string_view text) {
    auto r = read_list<RawTech>(one_file(text), "technology");
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().display());
    return r.ok() ? std::move(r).value() : std::vector<RawTech>{};
}

template <class T>
std::string error_of(std::string_view key, std::string_view text) {
    auto r = read_list<T>(one_file(text), key);
    return r.ok() ? "ok" : r.error().display();
}

// This is the tail of the unknown-field message for Modifiers. It lists the eight keys in the same
// order as the positional form and the Modifiers aggregate initialiser, so index 4 is attack and
// index 5 is defense.
constexpr std::string_view eight_keys =
    "expected one of `factory_output`, `construction`, `research`, `supply_range`, `attack`, `defense`, "
    "`org_recovery`, `manpower`";

// Only id, name and field are given. Every other member must take its empty or zero default, with
// model absent and start false.
TEST(RawTech, OnlyRequiredKeysTakeDefaults) {
    const auto list = techs(R"([[technology]]
id = "t"
name = "T"
field = "f"
)");
    ASSERT_EQ(list.size(), 1u);
    const RawTech& t = list[0];
    EXPECT_EQ(t.id, "t");
    EXPECT_EQ(t.name, "T");
    EXPECT_EQ(t.field, "f");
    EXPECT_EQ(t.icon, "");
    EXPECT_EQ(t.image, "");
    EXPECT_EQ(t.year, 0);
    EXPECT_EQ(t.cost, 0u);
    EXPECT_TRUE(t.requires_.empty());
    EXPECT_TRUE(t.requires_any.empty());
    EXPECT_TRUE(t.exclusive.empty());
    EXPECT_TRUE(t.experience.empty());
    EXPECT_TRUE(t.unlocks.empty());
    EXPECT_FALSE(t.model.has_value());
    EXPECT_EQ(t.modifiers, Modifiers{});
    EXPECT_FALSE(t.start);
}

// Unknown keys are ignored at the record level and inside model. The TOML key requires fills the
// member requires_. A negative year is accepted, and experience keeps whatever keys are written.
TEST(RawTech, EveryKeyRead) {
    const auto list = techs(R"([[technology]]
id = "tank_radios"
name = "Tank radios"
field = "armor"
icon = "radio"
image = "radio.png"
year = -500
cost = 450
requires = ["medium_tanks", "b"]
requires_any = ["x"]
exclusive = ["y", "z"]
experience = { offense = 3, maneuver = 1, luck = 9 }
unlocks = ["equipment:tanks"]
model = { equipment = "tanks", generation = 1, note = "ignored" }
modifiers = { attack = -50, org_recovery = 50 }
start = true
remark = "not a key of technologies"
)");
    ASSERT_EQ(list.size(), 1u);
    const RawTech& t = list[0];
    EXPECT_EQ(t.icon, "radio");
    EXPECT_EQ(t.image, "radio.png");
    EXPECT_EQ(t.year, -500);
    EXPECT_EQ(t.cost, 450u);
    EXPECT_EQ(t.requires_, (std::vector<std::string>{"medium_tanks", "b"}));
    EXPECT_EQ(t.requires_any, (std::vector<std::string>{"x"}));
    EXPECT_EQ(t.exclusive, (std::vector<std::string>{"y", "z"}));
    // Any kind is read; resolution refuses the ones other than the three.
    EXPECT_EQ(t.experience, (std::map<std::string, std::uint32_t>{{"luck", 9}, {"maneuver", 1}, {"offense", 3}}));
    EXPECT_EQ(t.unlocks, (std::vector<std::string>{"equipment:tanks"}));
    ASSERT_TRUE(t.model.has_value());
    EXPECT_EQ(*t.model, (RawModel{"tanks", 1}));  // generation 1 reads; resolution refuses it
    Modifiers m;
    m.attack = -50;
    m.org_recovery = 50;
    EXPECT_EQ(t.modifiers, m);
    EXPECT_TRUE(t.start);
}

// Modifiers reads from a table or from a positional array. A short array fills the leading members
// and leaves the rest at zero: [1, 2, 3] sets factory_output, construction and research. Negative
// values are accepted.
TEST(RawTech, ModifiersForms) {
    const auto list = techs(R"(
[[technology]]
id = "a"
name = "A"
field = "f"
modifiers = {}

[[technology]]
id = "b"
name = "B"
field = "f"
modifiers = [1, 2, 3]

[[technology]]
id = "c"
name = "C"
field = "f"
modifiers = [1, 2, 3, 4, 5, 6, 7, -8]
)");
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].modifiers, Modifiers{});
    EXPECT_EQ(list[1].modifiers, (Modifiers{1, 2, 3, 0, 0, 0, 0, 0}));
    EXPECT_EQ(list[2].modifiers, (Modifiers{1, 2, 3, 4, 5, 6, 7, -8}));
}

// Three values cover the required id, name and field. The full row has fifteen values in the order
// id, name, field, icon, image, year, cost, requires, requires_any, exclusive, experience,
// unlocks, model, modifiers, start. model and modifiers are themselves positional arrays, so [0,
// 0, 0, 0, 50] sets attack.
TEST(RawTech, PositionalForm) {
    const auto list = techs(R"(technology = [["t", "T", "f"], ["u", "U", "f", "i", "", 1940, 9, ["t"], [], [], {}, [], ["rifles", 2], [0, 0, 0, 0, 50], true]])");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].id, "t");
    EXPECT_EQ(list[0].field, "f");
    EXPECT_EQ(list[0].cost, 0u);
    EXPECT_FALSE(list[0].model.has_value());
    EXPECT_EQ(list[1].year, 1940);
    EXPECT_EQ(list[1].requires_, (std::vector<std::string>{"t"}));
    EXPECT_EQ(list[1].model, (RawModel{"rifles", 2}));
    EXPECT_EQ(list[1].modifiers.attack, 50);
    EXPECT_TRUE(list[1].start);
}

// Nested errors name their dotted path, as in model.generation. Unlike the record itself,
// Modifiers refuses unknown keys, and key matching is case-sensitive, so Attack is refused. A
// value of the wrong type is reported even when a required key is missing as well, as the cost
// case without a field key shows.
TEST(RawTech, ReadingErrors) {
    const std::string head = "[[technology]]\nid = \"t\"\nname = \"T\"\nfield = \"f\"\n";
    const std::string label = "technologies.toml: ";
    const std::vector<std::pair<std::string, std::string>> cases{
        {head + "model = { equipment = \"rifles\" }", "missing field `generation`\nin `model`\n"},
        {head + "model = { equipment = \"rifles\", generation = 256 }",
         "invalid value: integer `256`, expected u8\nin `model.generation`\n"},
        {head + "model = [\"rifles\"]", "invalid length 1, expected struct RawModel with 2 elements\nin `model`\n"},
        {head + "model = \"rifles\"", "invalid type: string \"rifles\", expected struct RawModel\nin `model`\n"},
        {head + "modifiers = { atack = 50 }", "unknown field `atack`, " + std::string(eight_keys) + "\nin `modifiers`\n"},
        {head + "modifiers = { attack = 50, Attack = 1 }",
         "unknown field `Attack`, " + std::string(eight_keys) + "\nin `modifiers`\n"},
        {head + "modifiers = [1, 2, 3, 4, 5, 6, 7, 8, 9]",
         "invalid length 9, expected fewer elements in array\nin `modifiers`\n"},
        {head + "modifiers = 5", "invalid type: integer `5`, expected struct Modifiers\nin `modifiers`\n"},
        {head + "modifiers = { attack = 2147483648 }",
         "invalid value: integer `2147483648`, expected i32\nin `modifiers.attack`\n"},
        {head + "modifiers = { attack = 1.5 }",
         "invalid type: floating point `1.5`, expected i32\nin `modifiers.attack`\n"},
        {head + "experience = { offense = -1 }", "invalid value: integer `-1`, expected u32\nin `experience.offense`\n"},
        {head + "experience = [1, 2, 3]", "invalid type: sequence, expected a map\nin `experience`\n"},
        {head + "year = -500", "ok"},
        {head + "year = 2147483648", "invalid value: integer `2147483648`, expected i32\nin `year`\n"},
        {head + "cost = -1", "invalid value: integer `-1`, expected u64\nin `cost`\n"},
        {head + "start = 1", "invalid type: integer `1`, expected a boolean\nin `start`\n"},
        {head + "requires = \"x\"", "invalid type: string \"x\", expected a sequence\nin `requires`\n"},
        {head + "unlocks = [1]", "invalid type: integer `1`, expected a string\nin `unlocks`\n"},
        {"[[technology]]\nid = \"t\"\n", "missing field `name`\n"},
        {"[[technology]]\nname = \"T\"\nfield = \"f\"\n", "missing field `id`\n"},
        {"[[technology]]\nid = \"t\"\nname = \"T\"\ncost = \"x\"\n",
         "invalid type: string \"x\", expected u64\nin `cost`\n"},
        // Of two bad values the key that sorts first is reported.
        {head + "year = \"y\"\ncost = \"c\"", "invalid type: string \"c\", expected u64\nin `cost`\n"},
        {"technology = [[\"t\", \"T\", \"f\"]]", "ok"},
        {"technology = [[\"t\", \"T\"]]", "invalid length 2, expected struct RawTech with 15 elements\n"},
        {"technology = [[\"t\", \"T\", \"f\", \"\", \"\", 0, 0, [], [], [], {}, [], [\"r\", 2], {}, false, 1]]",
         "invalid length 16, expected fewer elements in array\n"},
        {"technology = 5", "invalid type: integer `5`, expected a sequence\n"},
        {"technology = [7]", "invalid type: integer `7`, expected struct RawTech\n"},
        {"technology = []", "ok"},
        // The first failing element stops the list, whichever it is.
        {head + "[[technology]]\nid = \"u\"\n", "missing field `name`\n"},
    };
    // Each expected error gets the "technologies.toml: " prefix, while "ok" is compared bare.
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(error_of<RawTech>("technology", text), expected == "ok" ? expected : label + expected) << text;
    }
}

// A field record missing icon, ai_peace and ai_war reads them as "", 1 and 1. The unknown colour
// key is ignored, and explicit zeros are kept.
TEST(FieldDef, DefaultsAndErrors) {
    auto r = read_list<FieldDef>(one_file(R"(
[[field]]
id = "industry"
name = "Industry"
colour = "ignored"

[[field]]
id = "science"
name = "Science"
icon = "flask"
ai_peace = 0
ai_war = 0
)"),
                                 "field");
    ASSERT_TRUE(r.ok()) << r.error().display();
    ASSERT_EQ(r->size(), 2u);
    EXPECT_EQ((*r)[0], (FieldDef{"industry", "Industry", "", 1, 1}));
    EXPECT_EQ((*r)[1], (FieldDef{"science", "Science", "flask", 0, 0}));

    // In the ai_war case, id is missing too, yet the bad value is what gets reported.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"[[field]]\nid = \"f\"\n", "missing field `name`\n"},
        {"[[field]]\nname = \"F\"\nai_war = -1\n", "invalid value: integer `-1`, expected u32\nin `ai_war`\n"},
        {"field = [[\"f\"]]", "invalid length 1, expected struct FieldDef with 5 elements\n"},
        {"field = [[\"f\", \"F\", \"i\", 2, 3, 4]]", "invalid length 6, expected fewer elements in array\n"},
        {"field = [\"f\"]", "invalid type: string \"f\", expected struct FieldDef\n"},
        {"field = { id = \"f\" }", "invalid type: map, expected a sequence\n"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(error_of<FieldDef>("field", text), "technologies.toml: " + expected) << text;
    }
    auto positional = read_list<FieldDef>(one_file(R"(field = [["f", "F", "i", 4]])"), "field");
    ASSERT_TRUE(positional.ok());
    // The positional order is id, name, icon, ai_peace, ai_war. Four values set ai_peace to 4 and
    // leave ai_war at its default of 1.
    EXPECT_EQ((*positional)[0], (FieldDef{"f", "F", "i", 4, 1}));
}

// A missing file, or a file without the key, gives an empty list rather than an error.
TEST(RawTech, NoFileOrNoKeyGivesEmptyLists) {
    const MergedTables none;
    auto a = read_list<RawTech>(none, "technology");
    auto b = read_list<FieldDef>(none, "field");
    ASSERT_TRUE(a.ok());
    ASSERT_TRUE(b.ok());
    EXPECT_TRUE(a->empty());
    EXPECT_TRUE(b->empty());
    auto c = read_list<RawTech>(one_file("[[field]]\nid = \"f\"\nname = \"F\"\n"), "technology");
    ASSERT_TRUE(c.ok());
    EXPECT_TRUE(c->empty());
}

// A later pack that lists a technology by id changes only the keys it writes;
// nested tables merge key by key, lists are replaced whole.
TEST(RawTech, LaterPackChangesOnlyItsKeys) {
    // The addon writes only some keys of t and marks gone with remove = true. After merging, gone
    // disappears and t keeps its name and its model's equipment, while the requires list is
    // replaced whole and experience and modifiers merge key by key.
    PackSource base;
    base.files["pack.toml"] = "id = \"a\"\nname = \"A\"\nversion = \"1\"\n";
    base.files["technologies.toml"] = R"(
[[field]]
id = "f"
name = "F"

[[technology]]
id = "t"
name = "T"
field = "f"
requires = ["x", "y"]
experience = { offense = 2, defense = 3 }
model = { equipment = "rifles", generation = 2 }
modifiers = { attack = 10, defense = 20 }

[[technology]]
id = "gone"
name = "Gone"
field = "f"
)";
    PackSource addon;
    addon.files["pack.toml"] = "id = \"b\"\nname = \"B\"\nversion = \"1\"\nrequires = [\"a\"]\n";
    addon.files["technologies.toml"] = R"(
[[technology]]
id = "t"
requires = ["z"]
experience = { defense = 7 }
model = { generation = 3 }
modifiers = { attack = 50 }

[[technology]]
id = "gone"
remove = true
)";
    // The addon comes first in this list, yet its values still win over the base's, as the checks
    // below show.
    const std::vector<PackSource> sources{addon, base};
    auto merged = merge_packs(sources);
    ASSERT_TRUE(merged.ok()) << merged.error().display();
    auto list = entries<RawTech>(merged->tables, file, "technology");
    ASSERT_TRUE(list.ok()) << list.error().display();
    ASSERT_EQ(list->size(), 1u);
    const RawTech& t = (*list)[0];
    EXPECT_EQ(t.name, "T");
    EXPECT_EQ(t.requires_, (std::vector<std::string>{"z"}));
    // Defense comes from the addon and offense is kept from the base.
    EXPECT_EQ(t.experience, (std::map<std::string, std::uint32_t>{{"defense", 7}, {"offense", 2}}));
    EXPECT_EQ(t.model, (RawModel{"rifles", 3}));
    // Attack is 50 from the addon and defense is 20 kept from the base, at positions 4 and 5 of
    // the eight keys.
    EXPECT_EQ(t.modifiers, (Modifiers{0, 0, 0, 0, 50, 20, 0, 0}));
}

// Only technologies.toml from the base pack is loaded. The counts of six fields, 23 technologies
// and six starting technologies, plus the listed records, pin the shipped data.
TEST(RawTech, BasePackRecords) {
    MergedTables tables;
    for (const EmbeddedFile& f : base_pack_files()) {
        // The other base pack files are skipped, so this test does not depend on whether they
        // parse.
        if (f.name != file) continue;
        auto doc = toml::parse(f.text);
        ASSERT_TRUE(doc.ok());
        tables.emplace(std::string(file), std::move(doc).value());
    }
    auto fields = entries<FieldDef>(tables, file, "field");
    auto list = entries<RawTech>(tables, file, "technology");
    ASSERT_TRUE(fields.ok());
    ASSERT_TRUE(list.ok());
    ASSERT_EQ(fields->size(), 6u);
    EXPECT_EQ((*fields)[0], (FieldDef{"industry", "Industry", "gear", 3, 1}));
    EXPECT_EQ((*fields)[5], (FieldDef{"science", "Science", "flask", 2, 1}));
    ASSERT_EQ(list->size(), 23u);
    const RawTech& flow = (*list)[4];
    EXPECT_EQ(flow.id, "flow_production");
    EXPECT_EQ(flow.year, 1941);
    EXPECT_EQ(flow.cost, 550u);
    EXPECT_EQ(flow.requires_, (std::vector<std::string>{"standardized_parts"}));
    EXPECT_EQ(flow.modifiers, (Modifiers{150, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ((*list)[8].model, (RawModel{"rifles", 2}));
    EXPECT_EQ((*list)[8].icon, "rifle");
    const RawTech& labs = (*list)[20];
    EXPECT_EQ(labs.id, "national_laboratories");
    EXPECT_TRUE(labs.start);
    EXPECT_EQ(labs.unlocks, (std::vector<std::string>{"construction:research_institute"}));
    EXPECT_EQ((*list)[15].modifiers, (Modifiers{0, 0, 0, 0, 50, 0, 50, 0}));
    // Counts the starting technologies and checks that no base technology sets image,
    // requires_any, exclusive or experience.
    int starts = 0;
    for (const RawTech& t : *list) {
        starts += t.start ? 1 : 0;
        EXPECT_TRUE(t.image.empty() && t.requires_any.empty() && t.exclusive.empty() && t.experience.empty()) << t.id;
    }
    EXPECT_EQ(starts, 6);
}

}  // namespace
}  // namespace corvane::content
