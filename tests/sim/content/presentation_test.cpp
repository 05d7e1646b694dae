// Eras, newspapers, news items and illustrations: defaults and the JSON form.

#include "sim/content/presentation.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/json.hpp"
#include "sim/content/embedded.hpp"
#include "sim/content/pack.hpp"
#include "sim/content/toml.hpp"

namespace corvane::content {
namespace {

// Builds a NewsDef with only id and event set and every other member left at its default, so a
// test can compare a read record against the expected defaults in one equality check.
NewsDef item(std::string id, std::string event) {
    NewsDef n;
    n.id = std::move(id);
    n.event = std::move(event);
    return n;
}

// The function default_image() and both image keys of a default NewsDef must agree on "flags", so
// a record that leaves out either key ends up with the same picture.
TEST(Presentation, DefaultImageIsFlags) {
    EXPECT_EQ(default_image(), "flags");
    EXPECT_EQ(NewsDef{}.image, "flags");
    EXPECT_EQ(NewsDef{}.fallback, "flags");
}

// The JSON writer emits struct members in declaration order, while map members come out sorted by
// key, and an unset optional is written as null rather than left out.
TEST(Presentation, JsonFormKeepsDeclarationOrder) {
    NewsDef news;
    news.id = "rout";
    news.event = "battle_won";
    news.importance_player = 3;
    news.player_only = true;
    // The map sorts its keys, so although "destroyed" is listed first here, the expected JSON
    // shows "a" before "destroyed".
    news.min = {{"destroyed", 2}, {"a", -1}};
    news.image = "illustration:battle";
    news.headlines = {"Disaster at {province}"};
    EXPECT_EQ(json::to_string(news),
              R"({"id":"rout","event":"battle_won","importance":0,"importance_player":3,"player_only":true,)"
              R"("min":{"a":-1,"destroyed":2},"image":"illustration:battle","fallback":"flags",)"
              R"("headlines":["Disaster at {province}"],"sublines":[]})");
    // A record built by item() writes importance_player as null, min as {} and both line lists as
    // [], which shows how each kind of empty member is represented.
    EXPECT_EQ(json::to_string(item("calm", "home_front")),
              R"({"id":"calm","event":"home_front","importance":0,"importance_player":null,"player_only":false,)"
              R"("min":{},"image":"flags","fallback":"flags","headlines":[],"sublines":[]})");

    // The aggregate initialiser follows the member order id, name, start, decor, heading_font,
    // body_font, body_size, colors, and the JSON keys follow that same order; only the colour map
    // is re-sorted, putting panel before text.
    EraDef era{"crt", "Electronic age", 1960, "crt", "h.ttf", "b.ttf", 20, {{"text", "#80ff94"}, {"panel", "#08120a"}}};
    EXPECT_EQ(json::to_string(era),
              R"({"id":"crt","name":"Electronic age","start":1960,"decor":"crt","heading_font":"h.ttf",)"
              R"("body_font":"b.ttf","body_size":20,"colors":{"panel":"#08120a","text":"#80ff94"}})");
    // A default Newspapers has an empty names list and an empty world string, and both are still
    // written out.
    EXPECT_EQ(json::to_string(Newspapers{}), R"({"names":[],"world":""})");
    // The positional initialiser order is id, file, tags, eras, credit, license, matching the
    // order of the JSON keys.
    EXPECT_EQ(json::to_string(IllustrationDef{"war_crt", "res://w.jpg", {"war"}, {"crt"}, "c", "l"}),
              R"({"id":"war_crt","file":"res://w.jpg","tags":["war"],"eras":["crt"],"credit":"c","license":"l"})");
}

// Reading JSON accepts a record that gives only id and event, and it must restore every member of
// a fully set record exactly.
TEST(Presentation, JsonReadFillsDefaults) {
    // The missing keys take their defaults instead of failing the read, so the result equals
    // item("x", "y").
    const auto news = json::from_string<NewsDef>(R"({"id":"x","event":"y"})");
    ASSERT_TRUE(news.ok());
    EXPECT_EQ(*news, item("x", "y"));
    NewsDef set = item("x", "y");
    set.importance = 2;
    set.importance_player = 3;
    set.player_only = true;
    set.min = {{"k", -5}};
    set.image = "map";
    set.fallback = "tech";
    set.sublines = {"s"};
    // This is a round trip: each member is set away from its default, written and read back, so a
    // member that the writer or the reader skips would break the equality check.
    const auto full = json::from_string<NewsDef>(json::to_string(set));
    ASSERT_TRUE(full.ok());
    EXPECT_EQ(*full, set);
}

// ---------------------------------------------------------------------------
// Reading the pack files

MergedTables one_file(std::string_view file, std::string_view text) {
    // Parses the text as TOML and stores the document under the given file name in a MergedTables,
    // which is the shape entries<T> reads.
    auto doc = toml::parse(text);
    EXPECT_TRUE(doc.ok()) << (doc.ok() ? "" : doc.error().message);
    MergedTables tables;
    // The table is stored only when parsing succeeded. A syntax error therefore shows up as the
    // failed expectation above, followed by an empty table set, and the program does not touch an
    // invalid result.
    if (doc.ok()) tables.emplace(std::string(file), std::move(doc).value());
    return tables;
}

// Reads every record under key as T. On an error it records a test failure and returns an empty
// vector, so a caller's ASSERT_EQ on the size stops the test there.
template <class T>
std::vector<T> read_ok(std::string_view file, std::string_view key, std::string_view text) {
    auto r = entries<T>(one_file(file, text), file, key);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().display());
    return r.ok() ? std::move(r).value() : std::vector<T>{};
}

// Returns "ok" or the displayed error. Errors from entries<T> come prefixed with the file name,
// which is why the ReadingErrors loop adds "file: " before comparing.
template <class T>
std::string error_of(std::string_view file, std::string_view key, std::string_view text) {
    auto r = entries<T>(one_file(file, text), file, key);
    return r.ok() ? "ok" : r.error().display();
}

/// `[newspapers]` is a single table that resolution reads itself.
std::string newspapers_error(std::string_view text) {
    // Reads the table directly with toml::read instead of entries<T>, so its messages carry no
    // file-name prefix. Text that fails to parse gives "syntax".
    auto doc = toml::parse(text);
    if (!doc.ok()) return "syntax";
    auto r = toml::read<Newspapers>(doc->at("newspapers"));
    return r.ok() ? "ok" : r.error().display();
}

// Sets every EraDef key except colors. Tests append a colour table to make a valid record, or
// leave it off to trigger the missing-field error.
constexpr std::string_view era_head = R"([[era]]
id = "e"
name = "E"
start = 1939
decor = "canvas"
heading_font = "h"
body_font = "b"
body_size = 16
)";

// A news record with only id and event reads successfully, and each other member is checked
// against its default one by one.
TEST(NewsDef, OnlyIdAndEvent) {
    const auto list = read_ok<NewsDef>("news.toml", "news", "[[news]]\nid = \"calm\"\nevent = \"home_front\"\n");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], item("calm", "home_front"));
    EXPECT_EQ(list[0].importance, 0);
    EXPECT_FALSE(list[0].importance_player.has_value());
    EXPECT_FALSE(list[0].player_only);
    EXPECT_TRUE(list[0].min.empty());
    EXPECT_EQ(list[0].image, "flags");
    EXPECT_EQ(list[0].fallback, "flags");
    EXPECT_TRUE(list[0].headlines.empty());
    EXPECT_TRUE(list[0].sublines.empty());
}

// The key colour is not a NewsDef key and is ignored without error. 255 is the top of the u8
// range, and the largest i64 fits in min.
TEST(NewsDef, EveryKeyAndDuplicateIds) {
    const auto list = read_ok<NewsDef>("news.toml", "news", R"(
[[news]]
id = "rout"
event = "battle_won"
importance = 255
importance_player = 0
player_only = true
min = { destroyed = 2, level = -3, huge = 9223372036854775807 }
image = "illustration:battle"
fallback = "map"
headlines = ["Rout at {province}"]
sublines = ["a", "b"]
colour = "ignored"

[[news]]
id = "rout"
event = "other"
)");
    ASSERT_EQ(list.size(), 2u);  // ids are not checked
    const NewsDef& n = list[0];
    EXPECT_EQ(n.importance, 255);
    // A value of 0 gives an engaged optional holding 0, which is distinct from the nullopt of an
    // absent key.
    EXPECT_EQ(n.importance_player, std::optional<std::uint8_t>(0));
    EXPECT_TRUE(n.player_only);
    // The min map holds its keys sorted, whatever order the TOML wrote them in.
    EXPECT_EQ(n.min, (std::map<std::string, std::int64_t>{{"destroyed", 2}, {"huge", INT64_MAX}, {"level", -3}}));
    EXPECT_EQ(n.image, "illustration:battle");
    EXPECT_EQ(n.fallback, "map");
    EXPECT_EQ(n.headlines, (std::vector<std::string>{"Rout at {province}"}));
    EXPECT_EQ(n.sublines, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(list[1].event, "other");
}

// Each case parses its text as a file of its own and reads one record list. The expected text
// leaves out the file prefix, which the loop adds. A too-short positional array names the type's
// full key count (NewsDef 10, EraDef 8, IllustrationDef 6), and one value too many is refused. A
// short array is accepted once it covers the required keys: three values are enough for news, but
// seven fail for an era because colors, the eighth key, is required.
TEST(Presentation, ReadingErrors) {
    const std::string news = "[[news]]\nid = \"n\"\nevent = \"e\"\n";
    const std::string ill = "[[illustration]]\nid = \"i\"\nfile = \"f\"\n";
    const std::string era(era_head);
    struct Case {
        std::string file, key, text, expected;
    };
    const std::vector<Case> cases{
        {"news.toml", "news", news + "importance = 255", "ok"},
        {"news.toml", "news", news + "importance = 256", "invalid value: integer `256`, expected u8\nin `importance`\n"},
        {"news.toml", "news", news + "importance = -1", "invalid value: integer `-1`, expected u8\nin `importance`\n"},
        {"news.toml", "news", news + "importance_player = 255", "ok"},
        {"news.toml", "news", news + "importance_player = 256",
         "invalid value: integer `256`, expected u8\nin `importance_player`\n"},
        {"news.toml", "news", news + "importance_player = -1",
         "invalid value: integer `-1`, expected u8\nin `importance_player`\n"},
        {"news.toml", "news", news + "min = { level = -2 }", "ok"},
        {"news.toml", "news", news + "min = { level = 1.5 }",
         "invalid type: floating point `1.5`, expected i64\nin `min.level`\n"},
        {"news.toml", "news", news + "min = { level = \"2\" }",
         "invalid type: string \"2\", expected i64\nin `min.level`\n"},
        {"news.toml", "news", news + "player_only = \"yes\"",
         "invalid type: string \"yes\", expected a boolean\nin `player_only`\n"},
        {"news.toml", "news", news + "headlines = \"x\"", "invalid type: string \"x\", expected a sequence\nin `headlines`\n"},
        {"news.toml", "news", "[[news]]\nevent = \"e\"\n", "missing field `id`\n"},
        {"news.toml", "news", "[[news]]\nid = \"n\"\n", "missing field `event`\n"},
        {"news.toml", "news", "news = [[\"n\"]]", "invalid length 1, expected struct NewsDef with 10 elements\n"},
        {"news.toml", "news", "news = [[\"n\", \"e\", 3]]", "ok"},
        {"news.toml", "news", "news = [[\"n\", \"e\", 0, 1, false, {}, \"\", \"\", [], [], 1]]",
         "invalid length 11, expected fewer elements in array\n"},
        {"news.toml", "news", "news = 5", "invalid type: integer `5`, expected a sequence\n"},
        {"news.toml", "news", "news = [true]", "invalid type: boolean `true`, expected struct NewsDef\n"},
        {"eras.toml", "era", era + "colors = {}", "ok"},
        {"eras.toml", "era", era, "missing field `colors`\n"},
        {"eras.toml", "era", era + "colors = { panel = 5 }", "invalid type: integer `5`, expected a string\nin `colors.panel`\n"},
        {"eras.toml", "era", era + "colors = [\"#000000\"]", "invalid type: sequence, expected a map\nin `colors`\n"},
        {"eras.toml", "era", "[[era]]\nid = \"e\"\nstart = 2147483648\n",
         "invalid value: integer `2147483648`, expected i32\nin `start`\n"},
        {"eras.toml", "era", "[[era]]\nid = \"e\"\nbody_size = -1\n", "invalid value: integer `-1`, expected u32\nin `body_size`\n"},
        {"eras.toml", "era", "[[era]]\nid = \"e\"\nname = \"E\"\n", "missing field `start`\n"},
        {"eras.toml", "era", "era = [[\"e\", \"E\", 1900, \"d\", \"h\", \"b\", 16]]",
         "invalid length 7, expected struct EraDef with 8 elements\n"},
        {"eras.toml", "era", "era = [[\"e\", \"E\", 1900, \"d\", \"h\", \"b\", 16, {}]]", "ok"},
        {"eras.toml", "era", "era = [[\"e\", \"E\", 1900, \"d\", \"h\", \"b\", 16, {}, 0]]",
         "invalid length 9, expected fewer elements in array\n"},
        {"eras.toml", "era", "era = { id = \"e\" }", "invalid type: map, expected a sequence\n"},
        {"eras.toml", "era", "era = [\"e\"]", "invalid type: string \"e\", expected struct EraDef\n"},
        {"illustrations.toml", "illustration", ill, "ok"},
        {"illustrations.toml", "illustration", "[[illustration]]\nid = \"i\"\n", "missing field `file`\n"},
        {"illustrations.toml", "illustration", ill + "tags = [1]", "invalid type: integer `1`, expected a string\nin `tags`\n"},
        {"illustrations.toml", "illustration", "illustration = [[\"i\"]]",
         "invalid length 1, expected struct IllustrationDef with 6 elements\n"},
        {"illustrations.toml", "illustration", "illustration = [[\"i\", \"f\", [], [], \"\", \"\", 1]]",
         "invalid length 7, expected fewer elements in array\n"},
        {"illustrations.toml", "illustration", "illustration = [2.0]",
         "invalid type: floating point `2.0`, expected struct IllustrationDef\n"},
    };
    // Picks the reader from the case's key. Every key other than news and era falls through to
    // IllustrationDef.
    for (const auto& c : cases) {
        std::string got;
        if (c.key == "news") got = error_of<NewsDef>(c.file, c.key, c.text);
        else if (c.key == "era") got = error_of<EraDef>(c.file, c.key, c.text);
        else got = error_of<IllustrationDef>(c.file, c.key, c.text);
        // A success is compared as the bare "ok", while every error is expected with the file name
        // and ": " in front.
        EXPECT_EQ(got, c.expected == "ok" ? c.expected : c.file + ": " + c.expected) << c.text;
    }
}

// Colour values are kept as the strings written, without being checked as colours. The
// [era.colors] table attaches to the single [[era]] opened by era_head.
TEST(EraDef, ColoursAreKeptAsWritten) {
    const auto list = read_ok<EraDef>("eras.toml", "era", std::string(era_head) + R"(
[era.colors]
text = "not a colour"
panel = "#ded1ad"
)");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].start, 1939);
    EXPECT_EQ(list[0].colors, (std::map<std::string, std::string>{{"panel", "#ded1ad"}, {"text", "not a colour"}}));
}

// With only id and file given, tags and eras come out empty, and credit and license come out as
// empty strings.
TEST(IllustrationDef, OnlyIdAndFile) {
    const auto list = read_ok<IllustrationDef>("illustrations.toml", "illustration",
                                               "[[illustration]]\nid = \"i\"\nfile = \"res://i.jpg\"\n");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], (IllustrationDef{"i", "res://i.jpg", {}, {}, "", ""}));
}

// Newspapers reads from a table or from a positional [names, world] array. An empty array gives
// the default, so neither position is required.
TEST(Newspapers, Forms) {
    // Builds the TOML values directly instead of parsing text, so this part tests only the reader.
    // A table with names alone leaves world empty.
    auto only_names = toml::read<Newspapers>(toml::Value(toml::Table{{"names", toml::Array{"{country} Gazette"}}}));
    ASSERT_TRUE(only_names.ok());
    EXPECT_EQ(*only_names, (Newspapers{{"{country} Gazette"}, ""}));
    auto positional = toml::read<Newspapers>(toml::Value(toml::Array{toml::Array{"a"}, "W"}));
    ASSERT_TRUE(positional.ok());
    EXPECT_EQ(*positional, (Newspapers{{"a"}, "W"}));
    auto empty = toml::read<Newspapers>(toml::Value(toml::Array{}));
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(*empty, Newspapers{});

    // These messages have no file prefix and, at the top level, no path line. A nested type error
    // adds "in `world`" or "in `names`".
    EXPECT_EQ(newspapers_error("newspapers = 5"), "invalid type: integer `5`, expected struct Newspapers\n");
    EXPECT_EQ(newspapers_error("newspapers = [[], \"w\", 3]"), "invalid length 3, expected fewer elements in array\n");
    EXPECT_EQ(newspapers_error("[newspapers]\nworld = 1\n"), "invalid type: integer `1`, expected a string\nin `world`\n");
    EXPECT_EQ(newspapers_error("[newspapers]\nnames = \"x\"\n"),
              "invalid type: string \"x\", expected a sequence\nin `names`\n");
}

// Add-on packs change presentation records key by key like any other record.
TEST(Presentation, AddOnPackChangesOnlyItsKeys) {
    // The base pack defines one era and one news item in full. The addon, which requires the base,
    // rewrites only some of their keys, and the checks below show that the addon's keys win and
    // every unwritten key is kept from the base.
    PackSource base;
    base.files["pack.toml"] = "id = \"a\"\nname = \"A\"\nversion = \"1\"\n";
    base.files["eras.toml"] = std::string(era_head) + "[era.colors]\npanel = \"#000000\"\ntext = \"#ffffff\"\n";
    base.files["news.toml"] =
        "[newspapers]\nnames = [\"A\", \"B\"]\nworld = \"W\"\n"
        "[[news]]\nid = \"n\"\nevent = \"e\"\nimportance = 1\nimage = \"map\"\n";
    PackSource addon;
    addon.files["pack.toml"] = "id = \"b\"\nname = \"B\"\nversion = \"1\"\nrequires = [\"a\"]\n";
    // The addon's era record gives only its id and one colour. Merging by id keeps the base's
    // decor, start and text colour.
    addon.files["eras.toml"] = "[[era]]\nid = \"e\"\n[era.colors]\npanel = \"#123456\"\n";
    // The addon replaces the newspaper names list and sets no world, so world stays "W". The
    // addon's news record changes only importance.
    addon.files["news.toml"] = "[newspapers]\nnames = [\"C\"]\n[[news]]\nid = \"n\"\nimportance = 3\n";
    const std::vector<PackSource> sources{base, addon};
    auto merged = merge_packs(sources);
    ASSERT_TRUE(merged.ok()) << merged.error().display();

    auto eras = entries<EraDef>(merged->tables, "eras.toml", "era");
    ASSERT_TRUE(eras.ok()) << eras.error().display();
    ASSERT_EQ(eras->size(), 1u);
    // The panel colour comes from the addon and the text colour from the base, so nested tables
    // merge key by key.
    EXPECT_EQ((*eras)[0].colors, (std::map<std::string, std::string>{{"panel", "#123456"}, {"text", "#ffffff"}}));
    EXPECT_EQ((*eras)[0].decor, "canvas");

    auto news = entries<NewsDef>(merged->tables, "news.toml", "news");
    ASSERT_TRUE(news.ok()) << news.error().display();
    ASSERT_EQ(news->size(), 1u);
    EXPECT_EQ((*news)[0].importance, 3);
    // The image written only by the base survives the addon's change to importance.
    EXPECT_EQ((*news)[0].image, "map");

    // This reads the merged news.toml table directly, since newspapers is a single table and not a
    // record list.
    auto papers = toml::read<Newspapers>(merged->tables.find(std::string_view("news.toml"))->second.at("newspapers"));
    ASSERT_TRUE(papers.ok());
    // The names list is replaced whole by ["C"], not appended to, while world keeps the base
    // value.
    EXPECT_EQ(*papers, (Newspapers{{"C"}, "W"}));
}

// Parses every embedded base pack file and pins its record counts and sample values. Editing the
// base pack data means updating the numbers here.
TEST(Presentation, BasePackRecords) {
    MergedTables tables;
    // The ASSERT stops the test at the first file that fails to parse and reports its name.
    for (const EmbeddedFile& f : base_pack_files()) {
        auto doc = toml::parse(f.text);
        ASSERT_TRUE(doc.ok()) << f.name;
        tables.emplace(std::string(f.name), std::move(doc).value());
    }
    auto eras = entries<EraDef>(tables, "eras.toml", "era");
    ASSERT_TRUE(eras.ok());
    // The base pack has four eras in file order. Each era's decor equals its id, the start years
    // ascend, and each era has eleven colours.
    ASSERT_EQ(eras->size(), 4u);
    const std::vector<std::string> era_ids{"dossier", "canvas", "steel", "crt"};
    const std::vector<std::int32_t> starts{1900, 1939, 1946, 1960};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ((*eras)[i].id, era_ids[i]);
        EXPECT_EQ((*eras)[i].decor, era_ids[i]);
        EXPECT_EQ((*eras)[i].start, starts[i]);
        EXPECT_EQ((*eras)[i].colors.size(), 11u);
    }
    // The whole crt record is compared, so every font path, the size and all eleven colours are
    // pinned.
    const EraDef& crt = (*eras)[3];
    EXPECT_EQ(crt, (EraDef{"crt", "Electronic age", 1960, "crt", "res://assets/fonts/VT323-Regular.ttf",
                           "res://assets/fonts/VT323-Regular.ttf", 20,
                           {{"panel", "#08120a"}, {"border", "#40d966"}, {"text", "#80ff94"}, {"weak", "#5cb86e"},
                            {"accent", "#bfffbf"}, {"button", "#0d2614"}, {"button_hover", "#14401f"},
                            {"pressed", "#73f28c"}, {"pressed_text", "#050f08"}, {"danger", "#ff855c"},
                            {"field", "#050d08"}}}));
    EXPECT_EQ((*eras)[0].colors.at("panel"), "#ded1ad");

    // The newspaper names use the {country} placeholder, and the world paper has a fixed name.
    auto papers = toml::read<Newspapers>(tables.find(std::string_view("news.toml"))->second.at("newspapers"));
    ASSERT_TRUE(papers.ok());
    EXPECT_EQ(*papers, (Newspapers{{"The {country} Herald", "{country} Gazette", "The {country} Courier",
                                    "{country} Evening Post"},
                                   "World Press Review"}));

    auto news = entries<NewsDef>(tables, "news.toml", "news");
    ASSERT_TRUE(news.ok());
    // There are fifteen news records in file order. The checks rely on "rout" being at index 3,
    // "battle_won" at index 4 and "calm" being last.
    ASSERT_EQ(news->size(), 15u);
    const NewsDef& rout = (*news)[3];
    EXPECT_EQ(rout.id, "rout");
    EXPECT_EQ(rout.event, "battle_won");
    EXPECT_EQ(rout.importance, 0);
    EXPECT_EQ(rout.importance_player, std::optional<std::uint8_t>(3));
    EXPECT_TRUE(rout.player_only);
    EXPECT_EQ(rout.min, (std::map<std::string, std::int64_t>{{"destroyed", 2}}));
    EXPECT_EQ(rout.image, "illustration:battle");
    EXPECT_EQ(rout.fallback, "map");
    EXPECT_EQ(rout.headlines.size(), 3u);
    EXPECT_EQ(rout.sublines.size(), 2u);
    const NewsDef& battle_won = (*news)[4];
    EXPECT_EQ(battle_won.image, "map");
    EXPECT_EQ(battle_won.fallback, "flags");  // absent in the file
    // The record at index 1 leaves importance_player unset.
    EXPECT_EQ((*news)[1].importance_player, std::nullopt);
    EXPECT_EQ((*news)[14].id, "calm");
    EXPECT_EQ((*news)[14].headlines, (std::vector<std::string>{"Calm returns to {country}"}));

    // There are 89 illustration records. The find lambda searches them linearly and returns
    // nullptr on no match, which is why each use is guarded by ASSERT_NE before it is
    // dereferenced.
    auto pictures = entries<IllustrationDef>(tables, "illustrations.toml", "illustration");
    ASSERT_TRUE(pictures.ok());
    ASSERT_EQ(pictures->size(), 89u);
    const auto find = [&](std::string_view id) -> const IllustrationDef* {
        for (const auto& p : *pictures)
            if (p.id == id) return &p;
        return nullptr;
    };
    // Every base illustration carries this same credit and licence text, as the loop at the end
    // checks.
    const std::string credit = "Generated with FLUX.1-schnell";
    const std::string licence = "Apache 2.0 model output";
    EXPECT_EQ((*pictures)[0], (IllustrationDef{"war_dossier", "res://content/base/illustrations/war_dossier.jpg",
                                               {"war"}, {"dossier"}, credit, licence}));
    ASSERT_NE(find("equipment_tanks"), nullptr);
    EXPECT_EQ(*find("equipment_tanks"), (IllustrationDef{"equipment_tanks",
                                                         "res://content/base/illustrations/equipment_tanks.jpg",
                                                         {"equipment:tanks"}, {}, credit, licence}));
    ASSERT_NE(find("tech_tank_radios"), nullptr);
    EXPECT_EQ(find("tech_tank_radios")->tags, (std::vector<std::string>{"tech:tank_radios"}));
    EXPECT_EQ((*pictures)[88], (IllustrationDef{"result_draw_crt", "res://content/base/illustrations/result_draw_crt.jpg",
                                                {"result:draw"}, {"crt"}, credit, licence}));
    for (const auto& p : *pictures) {
        EXPECT_EQ(p.file, "res://content/base/illustrations/" + p.id + ".jpg");
        EXPECT_EQ(p.credit, credit);
        EXPECT_EQ(p.license, licence);
    }
}

}  // namespace
}  // namespace corvane::content
