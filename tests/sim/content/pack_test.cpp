// Content packs before resolution: manifests, the loader's errors, the
// dependency order, the merge by id and the two reading operations.

#include "sim/content/pack.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <random>

#include "sim/content/constructions.hpp"
#include "sim/content/embedded.hpp"
#include "sim/content/rules.hpp"

namespace corvane::content {
namespace {

/// A pack with a manifest and further files.
PackSource pack(std::string_view id, std::string_view requires_ = "[]",
                std::map<std::string, std::string> files = {}) {
    // The caller's own pack.toml text, if any, is appended after the generated id, name, version
    // and requires lines. Its top-level keys therefore sit beside the manifest keys, and its
    // sections follow them. If the caller gave no pack.toml, operator[] first creates an empty
    // entry, so the result holds the manifest alone.
    files["pack.toml"] =
        "id = \"" + std::string(id) + "\"\nname = \"N\"\nversion = \"1\"\nrequires = " + std::string(requires_) + "\n" +
        files["pack.toml"];
    return PackSource{std::move(files)};
}

// Parses TOML for comparisons. On a syntax error it records a non-fatal failure carrying the
// parser's message and returns an empty table, so the test keeps running and fails on the
// comparison that follows.
toml::Table table(std::string_view text) {
    auto r = toml::parse(text);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message);
    return r.ok() ? std::move(r).value() : toml::Table{};
}

/// Outcome of a load: the ids in load order, or the error's display text.
std::string load_outcome(const std::vector<PackSource>& sources) {
    // A failed load yields its display text, and a successful one yields the ids joined by single
    // spaces. Empty sources therefore give "", which is the same text as an error that displays as
    // empty.
    auto r = merge_packs(sources);
    if (!r.ok()) return r.error().display();
    std::string out;
    // A space is added only before the second and later ids, so three packs give "base a x" with
    // no leading or trailing space.
    for (const PackInfo& p : r->packs) out += (out.empty() ? "" : " ") + p.id;
    return out;
}

// ---------------------------------------------------------------------------
// Manifests

TEST(PackInfoReading, ManifestsReadOrGiveNothing) {
    // Absent text means the source has no pack.toml entry at all, which is a different case from a
    // pack.toml entry that is empty.
    struct Case {
        std::optional<std::string> text;  // "pack.toml", absent when none
        std::optional<PackInfo> expected;
    };
    // PackInfo fields follow the order id, name, version, requires, paid. With no requires key and
    // with requires = [] the manifest reads as this same value.
    const PackInfo plain{"mod", "Mod", "2", {}, false};
    // The failing cases are: version missing, an empty file, a non-string id, a non-boolean paid,
    // requires given as a string rather than an array, and a key repeated in the file. Duplicate
    // entries in requires are kept exactly as written.
    const std::vector<Case> cases{
        {"id = \"mod\"\nname = \"Mod\"\nversion = \"2\"\n", plain},
        {"id = \"mod\"\nname = \"Mod\"\nversion = \"2\"\nrequires = []\n", plain},
        {"id = \"mod\"\nname = \"Mod\"\nversion = \"2\"\nrequires = [\"base\", \"base\"]\npaid = true\n",
         PackInfo{"mod", "Mod", "2", {"base", "base"}, true}},
        // Other keys, including the pack's tables, never disturb the manifest.
        {"id = \"mod\"\nname = \"Mod\"\nversion = \"2\"\nextra = 1\n[rules]\nid = 5\n[scenario]\nx = 1\n", plain},
        // No further checks: an empty id or a pack requiring itself still reads.
        {"id = \"\"\nname = \"\"\nversion = \"\"\nrequires = [\"\"]\n", PackInfo{"", "", "", {""}, false}},
        {"id = \"mod\"\nname = \"Mod\"\n", std::nullopt},
        {"", std::nullopt},
        {"id = 5\nname = \"Mod\"\nversion = \"2\"\n", std::nullopt},
        {"id = \"mod\"\nname = \"Mod\"\nversion = \"2\"\npaid = 1\n", std::nullopt},
        {"id = \"mod\"\nname = \"Mod\"\nversion = \"2\"\nrequires = \"base\"\n", std::nullopt},
        {"id = \"mod\"\nid = \"again\"\n", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    // Each source holds at most pack.toml. The failure message shows the text, or "(absent)" when
    // the source has no manifest.
    for (const Case& c : cases) {
        PackSource source;
        if (c.text) source.files["pack.toml"] = *c.text;
        EXPECT_EQ(source.info(), c.expected) << c.text.value_or("(absent)");
    }
    // File names are case-sensitive.
    EXPECT_EQ((PackSource{{{"Pack.toml", "id = \"a\"\nname = \"\"\nversion = \"\"\n"}}}.info()), std::nullopt);
}

// A PackSource serialises as a plain JSON object from file name to contents. The keys come out
// sorted, so "locale/de.po" precedes "pack.toml", and parsing the text back gives an equal value.
TEST(PackSourceJson, TravelsAsABareMapOfFiles) {
    const PackSource p{{{"pack.toml", "id = \"x\"\n"}, {"locale/de.po", "msgid \"\"\n"}}};
    const std::string text = json::to_string(p);
    EXPECT_EQ(text, R"({"locale/de.po":"msgid \"\"\n","pack.toml":"id = \"x\"\n"})");
    auto back = json::from_string<PackSource>(text);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.value(), p);
}

// ---------------------------------------------------------------------------
// Errors

TEST(ContentErrors, DisplayAndDebugForms) {
    // Each error kind has two texts: display, a readable sentence, and debug, a structural form
    // with quoted and escaped strings.
    struct Case {
        ContentError error;
        std::string display;
        std::string debug;
    };
    const std::vector<Case> cases{
        {ContentError::Parse{"maps.toml", "missing field `id`\n"}, "maps.toml: missing field `id`\n",
         R"(Parse { file: "maps.toml", message: "missing field `id`\n" })"},
        {ContentError::MissingManifest{}, "a content pack has no pack.toml", "MissingManifest"},
        {ContentError::MissingDependency{"mod", "core"}, "pack 'mod' requires 'core', which is not installed",
         R"(MissingDependency { pack: "mod", requires: "core" })"},
        {ContentError::DependencyCycle{{"a"}}, "content packs depend on each other: a", R"(DependencyCycle(["a"]))"},
        {ContentError::DependencyCycle{{"a", "b", "c"}}, "content packs depend on each other: a, b, c",
         R"(DependencyCycle(["a", "b", "c"]))"},
        {ContentError::DuplicatePack{"it's"}, "content pack 'it's' is installed twice", R"(DuplicatePack("it's"))"},
        {ContentError::Invalid{"say \"no\""}, "invalid content: say \"no\"", R"(Invalid("say \"no\""))"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.error.display(), c.display);
        EXPECT_EQ(c.error.debug(), c.debug);
    }
}

// Parse labels its errors with the name it is given, not with any path taken from the text. The
// valid text has two top-level entries: key a and table t.
TEST(ContentParse, SyntaxErrorsCarryTheLabelAndPosition) {
    auto ok = parse("x/y.toml", "a = 1\n[t]\nb = [1, 2]\n");
    ASSERT_TRUE(ok.ok());
    EXPECT_EQ(ok->size(), 2u);
    // Empty text parses to an empty table rather than to an error.
    EXPECT_TRUE(parse("pack.toml", "").value().empty());

    auto bad = parse("mod/terrain.toml", "a = 1\nb = = 2\n");
    ASSERT_FALSE(bad.ok());
    const auto* e = std::get_if<ContentError::Parse>(&bad.error().kind);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->file, "mod/terrain.toml");
    // rfind(prefix, 0) == 0 is a test that the message starts with the prefix.
    EXPECT_EQ(e->message.rfind("TOML parse error at line 2, column ", 0), 0u) << e->message;
    EXPECT_EQ(bad.error().display(), "mod/terrain.toml: " + e->message);
}

// ---------------------------------------------------------------------------
// Load order

TEST(PackOrder, DependencyOrderAndItsErrors) {
    // Each pack is an id plus its requires array, written as TOML text and passed into the pack
    // helper.
    struct Case {
        std::vector<std::pair<std::string, std::string>> packs;  // id, requires (TOML array)
        std::string expected;
    };
    // Packs load in passes. In each pass, every pack whose requirements are all placed becomes
    // ready, and the ready packs are sorted by byte order of id. Example "b z a": the first pass
    // finds b and z ready and places them as "b z", and a waits for z until the second pass. "B"
    // sorts before "a" because 0x42 < 0x61.
    const std::vector<Case> cases{
        {{}, ""},
        {{{"x", "[\"base\"]"}, {"a", "[\"base\"]"}, {"base", "[]"}}, "base a x"},
        // Ready packs of a pass load in byte order of their ids, whatever the source order.
        {{{"b", "[]"}, {"B", "[]"}, {"a", "[]"}, {"ab", "[]"}}, "B a ab b"},
        // An id sorting before "base" loads first unless it requires base.
        {{{"base", "[]"}, {"0mod", "[]"}}, "0mod base"},
        // A pack is never ready in the same pass as a pack it requires.
        {{{"a", "[\"z\"]"}, {"z", "[]"}, {"b", "[]"}}, "b z a"},
        {{{"c", "[\"b\"]"}, {"b", "[\"a\"]"}, {"a", "[]"}, {"d", "[]"}}, "a d b c"},
        {{{"mod", "[\"base\", \"base\"]"}, {"base", "[]"}}, "base mod"},
        // Missing dependencies: first pack in source order, first absent entry in list order,
        // reported even where a cycle exists.
        {{{"base", "[]"}, {"mod", "[\"base\", \"x\", \"y\"]"}, {"z", "[\"q\"]"}},
         "pack 'mod' requires 'x', which is not installed"},
        {{{"a", "[\"b\"]"}, {"b", "[\"a\"]"}, {"c", "[\"missing\"]"}},
         "pack 'c' requires 'missing', which is not installed"},
        // Cycles: every pack not placed, in source order.
        {{{"b", "[\"a\"]"}, {"base", "[]"}, {"a", "[\"b\"]"}}, "content packs depend on each other: b, a"},
        {{{"self", "[\"self\"]"}, {"base", "[]"}, {"user", "[\"self\"]"}, {"other", "[\"base\"]"}},
         "content packs depend on each other: self, user"},
        // Identification errors come first, per source in order.
        {{{"a", "[\"b\"]"}, {"b", "[\"a\"]"}, {"a", "[]"}}, "content pack 'a' is installed twice"},
    };
    // A fresh source list is built for each case. The expected text is streamed with any failure
    // so the case can be found.
    for (const Case& c : cases) {
        std::vector<PackSource> sources;
        for (const auto& [id, requires_] : c.packs) sources.push_back(pack(id, requires_));
        EXPECT_EQ(load_outcome(sources), c.expected) << c.expected;
    }
}

// order_packs works on packs that are already identified. Their second member is null here,
// because ordering reads only the PackInfo.
TEST(PackOrder, OrderPacksAloneMatchesTheLoad) {
    std::vector<IdentifiedPack> packs{
        {PackInfo{"x", "", "", {"base"}, false}, nullptr},
        {PackInfo{"a", "", "", {"base"}, false}, nullptr},
        {PackInfo{"base", "", "", {}, false}, nullptr},
    };
    // The result keeps the dependency order that load_outcome shows for the same three packs in
    // its second case: base first, then a and x in byte order.
    auto r = order_packs(packs);
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(r->size(), 3u);
    EXPECT_EQ((*r)[0].info.id, "base");
    EXPECT_EQ((*r)[1].info.id, "a");
    EXPECT_EQ((*r)[2].info.id, "x");
}

TEST(PackLoad, IdentificationErrorsInTheirOrder) {
    struct Case {
        std::vector<PackSource> sources;
        std::string expected;
        // When prefix is set, only the first expected.size() characters of the outcome are
        // compared.
        bool prefix = false;  // the expected text begins the message (the rest names a column)
    };
    // The manifest's label is the bare "pack.toml", because no pack id is known yet. In the second
    // case the first source is valid and the second lacks version. The last case reports the
    // duplicate id before the unparsable terrain.toml, because identification finishes before any
    // pack file is parsed.
    const std::vector<Case> cases{
        {{pack("a"), PackSource{{{"Pack.toml", "id = \"b\""}}}}, "a content pack has no pack.toml"},
        {{pack("a"), PackSource{{{"pack.toml", "id = \"b\"\nname = \"B\"\n"}}}},
         "pack.toml: missing field `version`\n"},
        {{PackSource{{{"pack.toml", ""}}}}, "pack.toml: missing field `id`\n"},
        {{PackSource{{{"pack.toml", "id = 7\nname = \"\"\nversion = \"\"\n"}}}},
         "pack.toml: invalid type: integer `7`, expected a string\nin `id`\n"},
        {{PackSource{{{"pack.toml", "id = \"a\"\nname = \"\"\nversion = \"\"\nrequires = [1]\n"}}}},
         "pack.toml: invalid type: integer `1`, expected a string\nin `requires`\n"},
        // A manifest that does not parse names "pack.toml" and the position.
        {{pack("a"), PackSource{{{"pack.toml", "id = \"b\nname = \"\"\n"}}}},
         "pack.toml: TOML parse error at line 1, column ", true},
        // A later source is not looked at once an earlier one fails.
        {{PackSource{}, PackSource{{{"pack.toml", "id = "}}}}, "a content pack has no pack.toml"},
        {{pack("a"), pack("a", "[]", {{"terrain.toml", "x = [1,"}})}, "content pack 'a' is installed twice"},
    };
    // Each case's outcome is computed once and then compared either in full or by prefix.
    for (const Case& c : cases) {
        const std::string got = load_outcome(c.sources);
        EXPECT_EQ(c.prefix ? got.substr(0, c.expected.size()) : got, c.expected);
    }
}

// Base must load first because mod requires it, so mod's terrain.toml error is never reached.
// Base's terrain.toml parses, and the expected error is in resources.toml rather than
// technologies.toml. This fixes resources.toml ahead of technologies.toml in PACK_FILES.
TEST(PackLoad, FileErrorsInLoadOrderAndFileOrder) {
    // Syntax errors of pack files are labelled "<pack id>/<file>", met in load order
    // (base before mod, whatever the source order) and PACK_FILES order within a pack.
    const std::vector<PackSource> sources{
        pack("mod", "[\"base\"]", {{"terrain.toml", "x = [1,"}}),
        pack("base", "[]", {{"terrain.toml", "ok = 1\n"}, {"technologies.toml", "= 1"}, {"resources.toml", "a = \"\"\"\n"}}),
    };
    const std::string got = load_outcome(sources);
    EXPECT_EQ(got.rfind("base/resources.toml: TOML parse error at line ", 0), 0u) << got;

    // Alone, mod reaches its broken file, and the label is prefixed with the pack id.
    const std::string only_mod = load_outcome({pack("mod", "[]", {{"terrain.toml", "x = [1,"}})});
    EXPECT_EQ(only_mod.rfind("mod/terrain.toml: TOML parse error at line 1, column ", 0), 0u) << only_mod;

    // Files outside the list are never parsed; names are case-sensitive.
    EXPECT_EQ(load_outcome({pack("mod", "[]", {{"readme.txt", "= = ="}, {"Maps.toml", "= = ="}})}), "mod");
}

TEST(PackLoad, EmptySourcesAndManifestKeys) {
    // No sources is a successful load with no packs and no merged tables.
    auto empty = merge_packs({});
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty->packs.empty());
    EXPECT_TRUE(empty->tables.empty());

    // The pack helper places "paid = true" after the generated manifest lines and before [rules],
    // so it becomes a top-level manifest key. Both packs' [rules] sections then merge into one
    // table.
    auto r = merge_packs(std::vector<PackSource>{
        pack("base", "[]", {{"pack.toml", "paid = true\n[rules]\nx = 1\n"}}),
        pack("mod", "[\"base\"]", {{"pack.toml", "[rules]\ny = 2\n"}, {"eras.toml", ""}}),
    });
    ASSERT_TRUE(r.ok()) << r.error().display();
    EXPECT_EQ(r->packs.size(), 2u);
    // packs[0] is base, since mod requires it, so this checks that paid was read from base's
    // manifest.
    EXPECT_TRUE(r->packs[0].paid);
    // The manifest keys never reach the merged table; an empty file still has its entry.
    EXPECT_EQ(r->tables.at("pack.toml"), table("[rules]\nx = 1\ny = 2\n"));
    // eras.toml is empty yet still has an entry. Files that no pack provides get none, which gives
    // two entries: pack.toml and eras.toml.
    EXPECT_TRUE(r->tables.at("eras.toml").empty());
    EXPECT_EQ(r->tables.size(), 2u);
}

// ---------------------------------------------------------------------------
// Merging

TEST(MergeTable, Cases) {
    // Each case gives TOML text for the accumulated table, the incoming table and the expected
    // result, and is named for the rule it checks.
    struct Case {
        std::string name;
        std::string before;
        std::string incoming;
        std::string after;
    };
    // An incoming array is merged by id only if it is non-empty and every element is a table with
    // an id. Any other incoming array, including [] or one with a single element lacking id,
    // replaces the old value whole. An array inserted under a new key is never filtered, so remove
    // keys and duplicates survive.
    const std::vector<Case> cases{
        {"new keys are inserted", "a = 1", "b = 2", "a = 1\nb = 2"},
        {"scalars replace", "a = 1", "a = \"x\"", "a = \"x\""},
        {"tables merge key by key", "[rules]\na = 1\nb = 2", "[rules]\nb = 3", "[rules]\na = 1\nb = 3"},
        {"a change of kind replaces", "a = { x = 1 }", "a = [1]", "a = [1]"},
        {"a table replaces an array", "a = [{ id = \"x\" }]", "a = { id = \"x\" }", "a = { id = \"x\" }"},
        {"a by-id element changes only its keys and keeps its place",
         "[[deposit]]\nid = \"a\"\nx = 1\ny = 1\n[[deposit]]\nid = \"b\"\nx = 2",
         "[[deposit]]\nid = \"a\"\nx = 9",
         "[[deposit]]\nid = \"a\"\nx = 9\ny = 1\n[[deposit]]\nid = \"b\"\nx = 2"},
        {"a nested table inside an element merges too",
         "[[t]]\nid = \"a\"\nm = { p = 1, q = 2 }", "[[t]]\nid = \"a\"\nm = { q = 3 }",
         "[[t]]\nid = \"a\"\nm = { p = 1, q = 3 }"},
        {"an array of plain values inside an element replaces the old array",
         "[[t]]\nid = \"a\"\nrequires_any = [\"x\", \"y\"]", "[[t]]\nid = \"a\"\nrequires_any = [\"z\"]",
         "[[t]]\nid = \"a\"\nrequires_any = [\"z\"]"},
        {"new ids are appended", "[[t]]\nid = \"a\"", "[[t]]\nid = \"c\"\n[[t]]\nid = \"b\"",
         "[[t]]\nid = \"a\"\n[[t]]\nid = \"c\"\n[[t]]\nid = \"b\""},
        {"remove = true deletes the match and later elements move up",
         "[[t]]\nid = \"a\"\n[[t]]\nid = \"b\"\n[[t]]\nid = \"c\"", "[[t]]\nid = \"b\"\nremove = true",
         "[[t]]\nid = \"a\"\n[[t]]\nid = \"c\""},
        {"remove = true with no match changes nothing", "[[t]]\nid = \"a\"", "[[t]]\nid = \"z\"\nremove = true",
         "[[t]]\nid = \"a\""},
        {"remove set to anything but true merges and is dropped",
         "[[t]]\nid = \"a\"\nx = 1", "[[t]]\nid = \"a\"\nremove = \"yes\"\nx = 2\n[[t]]\nid = \"n\"\nremove = false",
         "[[t]]\nid = \"a\"\nx = 2\n[[t]]\nid = \"n\""},
        {"the first element with an equal id wins", "[[t]]\nid = \"a\"\nn = 1\n[[t]]\nid = \"a\"\nn = 2",
         "[[t]]\nid = \"a\"\nn = 3", "[[t]]\nid = \"a\"\nn = 3\n[[t]]\nid = \"a\"\nn = 2"},
        {"an integer id never matches a string id", "[[t]]\nid = \"1\"", "[[t]]\nid = 1",
         "[[t]]\nid = \"1\"\n[[t]]\nid = 1"},
        {"an integer id never matches a float id", "[[t]]\nid = 1.0", "[[t]]\nid = 1", "[[t]]\nid = 1.0\n[[t]]\nid = 1"},
        {"table ids compare by value", "[[t]]\nid = { a = 1 }\nx = 1", "[[t]]\nid = { a = 1 }\nx = 2",
         "[[t]]\nid = { a = 1 }\nx = 2"},
        {"elements that are not tables or lack an id never match",
         "t = [1, { x = 1 }, { id = \"a\" }]", "t = [{ id = \"a\", y = 2 }]", "t = [1, { x = 1 }, { id = \"a\", y = 2 }]"},
        {"later elements see the earlier ones: append then merge", "[[t]]\nid = \"a\"",
         "[[t]]\nid = \"n\"\nx = 1\n[[t]]\nid = \"n\"\ny = 2", "[[t]]\nid = \"a\"\n[[t]]\nid = \"n\"\nx = 1\ny = 2"},
        {"later elements see the earlier ones: append then remove", "[[t]]\nid = \"a\"",
         "[[t]]\nid = \"n\"\n[[t]]\nid = \"n\"\nremove = true", "[[t]]\nid = \"a\""},
        {"an element without id replaces the whole array, remove keys kept",
         "[[t]]\nid = \"a\"", "[[t]]\nid = \"b\"\nremove = true\n[[t]]\nname = \"no id\"",
         "[[t]]\nid = \"b\"\nremove = true\n[[t]]\nname = \"no id\""},
        {"an empty array clears the list", "[[t]]\nid = \"a\"", "t = []", "t = []"},
        {"an inserted array keeps duplicates and remove keys", "a = 1",
         "[[t]]\nid = \"x\"\nremove = true\n[[t]]\nid = \"x\"", "a = 1\n[[t]]\nid = \"x\"\nremove = true\n[[t]]\nid = \"x\""},
        {"a by-id array replaces a non-array", "t = 5", "[[t]]\nid = \"a\"\nremove = true",
         "[[t]]\nid = \"a\"\nremove = true"},
    };
    // merge_table changes acc in place; the case name labels any failure.
    for (const Case& c : cases) {
        toml::Table acc = table(c.before);
        merge_table(acc, table(c.incoming));
        EXPECT_EQ(acc, table(c.after)) << c.name;
    }
}

// The merge by id as a scan from the start of the accumulated array for every
// incoming element: the rule the indexed merge must reproduce.
void scan_merge_table(toml::Table& accumulated, toml::Table&& incoming);

// This runs only on arrays where every incoming element is a table with an id, so the dereference
// and at("id") cannot fail here. Matching scans from the start and stops at the first equal id.
// Elements appended or removed earlier in the same incoming array are seen by the later elements.
void scan_merge_by_id(toml::Array& accumulated, toml::Array&& incoming) {
    for (toml::Value& element : incoming) {
        // fields refers into element itself. Erasing remove below therefore also strips it from an
        // element that is later appended whole.
        toml::Table& fields = *element.as_table();
        const toml::Value id = fields.at("id");
        std::size_t match = accumulated.size();
        for (std::size_t i = 0; i < accumulated.size(); ++i) {
            const toml::Table* t = accumulated[i].as_table();
            // Non-table elements and tables without an id are skipped, so they can never match.
            if (t == nullptr) continue;
            const auto it = t->find("id");
            if (it != t->end() && it->second == id) {
                match = i;
                break;
            }
        }
        bool remove = false;
        if (const auto it = fields.find("remove"); it != fields.end()) {
            // Only the boolean true counts as removal. A remove key of any other value, such as
            // "yes" or false, is dropped and the element merges or appends as usual.
            remove = it->second.as_bool() != nullptr && *it->second.as_bool();
            fields.erase(it);
        }
        // There are four outcomes. A match with remove erases the element, and later ones move up.
        // A match without remove merges fields recursively. No match without remove appends the
        // element. No match with remove does nothing.
        if (match < accumulated.size() && remove) {
            accumulated.erase(accumulated.begin() + static_cast<std::ptrdiff_t>(match));
        } else if (match < accumulated.size()) {
            scan_merge_table(*accumulated[match].as_table(), std::move(fields));
        } else if (!remove) {
            accumulated.push_back(std::move(element));
        }
    }
}

// Every incoming key is handled in turn. A key missing from the accumulated table is inserted as
// it stands. A by-id array merges only into an existing array and otherwise replaces it. Two
// tables merge recursively. Every other pairing replaces the old value.
void scan_merge_table(toml::Table& accumulated, toml::Table&& incoming) {
    for (auto& [key, value] : incoming) {
        const auto it = accumulated.find(key);
        if (it == accumulated.end()) {
            accumulated.emplace(key, std::move(value));
            continue;
        }
        toml::Array* in = value.as_array();
        // The emptiness test makes t = [] fall through to replacement, which clears the list.
        const bool by_id = in != nullptr && !in->empty() && std::all_of(in->begin(), in->end(), [](const toml::Value& e) {
            return e.as_table() != nullptr && e.as_table()->contains("id");
        });
        if (by_id && it->second.as_array() != nullptr) {
            scan_merge_by_id(*it->second.as_array(), std::move(*in));
        } else if (value.as_table() != nullptr && it->second.as_table() != nullptr) {
            scan_merge_table(*it->second.as_table(), std::move(*value.as_table()));
        } else {
            it->second = std::move(value);
        }
    }
}

/// A value as text, floats by their bits, so that NaN compares equal to itself.
std::string shown(const toml::Value& v) {
    // Each kind gets its own prefix, so integer 1, string "1" and float 1.0 never show alike.
    // Floats use their bit pattern, so two NaNs with the same bits match, while 0.0 and -0.0
    // differ; this lets the comparison check which spelling of zero survived the merge.
    switch (v.kind()) {
        case toml::Kind::Float: return "f" + std::to_string(std::bit_cast<std::uint64_t>(*v.as_float()));
        case toml::Kind::Array: {
            std::string out = "[";
            for (const toml::Value& e : *v.as_array()) out += shown(e) + ",";
            return out + "]";
        }
        case toml::Kind::Table: {
            std::string out = "{";
            for (const auto& [k, e] : *v.as_table()) out += k + "=" + shown(e) + ",";
            return out + "}";
        }
        case toml::Kind::Integer: return "i" + std::to_string(*v.as_integer());
        case toml::Kind::String: return "s" + *v.as_string();
        case toml::Kind::Boolean: return *v.as_bool() ? "true" : "false";
        case toml::Kind::DateTime: return "d" + v.as_date_time()->text;
    }
    // This is reached only if the kind is none of the cases listed above.
    return "?";
}

// The merge finds matches through an index; on random lists whose ids mix
// kinds, equal values of different spellings (0.0 and -0.0), values equal to
// nothing (NaN), repeated ids, removals and ids that are themselves lists
// merged by id, it gives exactly what the scan from the start gives.
TEST(MergeTable, IndexedMergeByIdEqualsTheScan) {
    // The fixed seed gives every run the same 3000 rounds, so a failing round number can be
    // reproduced.
    std::mt19937_64 random(22);
    // Returns a value in [0, n) by taking the generator's output modulo n.
    const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    // Ids are drawn from nine shapes so that equality crosses kinds: short strings, small
    // integers, either sign of zero, NaN, booleans, two date-time texts, a mixed array, a list of
    // records, and a small table.
    const auto id = [&]() -> toml::Value {
        switch (pick(9)) {
            case 0: return toml::Value(std::string(1, static_cast<char>('a' + pick(4))));
            case 1: return toml::Value(static_cast<std::int64_t>(pick(4)));
            case 2: return toml::Value(pick(2) == 0 ? 0.0 : -0.0);
            case 3: return toml::Value(std::nan(""));
            case 4: return toml::Value(pick(2) == 0);
            case 5: return toml::Value(toml::DateTime{pick(2) == 0 ? "1979-05-27" : "07:32:00"});
            case 6: return toml::Value(toml::Array{toml::Value(std::int64_t{1}), toml::Value("1")});
            // Every record in this list has id 1. When two list ids compare equal, the elements
            // match, and the merge then treats their id fields as arrays to merge by id.
            case 7: {
                // An id that is itself a list of records with ids, merged by id when it meets an equal id.
                toml::Array list;
                for (std::size_t i = 0, n = 1 + pick(2); i < n; ++i) {
                    list.push_back(toml::Value(toml::Table{{"id", toml::Value(std::int64_t{1})},
                                                           {"v", toml::Value(static_cast<std::int64_t>(pick(2)))}}));
                }
                return toml::Value(std::move(list));
            }
            default: return toml::Value(toml::Table{{"k", toml::Value(static_cast<std::int64_t>(pick(2)))}});
        }
    };
    // One old element in eight is either the integer 5 or an empty table, and neither can match.
    // Incoming elements are always tables with an id, so the incoming list always merges by id.
    // One in three carries remove, and a quarter of those use "yes", which does not remove.
    const auto element = [&](bool incoming) -> toml::Value {
        if (!incoming && pick(8) == 0) return pick(2) == 0 ? toml::Value(std::int64_t{5}) : toml::Value(toml::Table{});
        toml::Table t{{"id", id()}, {"v", toml::Value(static_cast<std::int64_t>(pick(100)))}};
        if (incoming && pick(3) == 0) t["remove"] = pick(4) == 0 ? toml::Value("yes") : toml::Value(true);
        return toml::Value(std::move(t));
    };
    // Old lists hold 0 to 7 elements. New lists hold 1 to 8, so they are never empty and always
    // take the by-id path.
    for (int round = 0; round < 3000; ++round) {
        toml::Array old_list;
        for (std::size_t i = 0, n = pick(8); i < n; ++i) old_list.push_back(element(false));
        toml::Array new_list;
        for (std::size_t i = 0, n = 1 + pick(8); i < n; ++i) new_list.push_back(element(true));
        // Both tables start from the same copy of old_list. Each merge then gets its own copy of
        // new_list, because both merges consume their input.
        toml::Table expected{{"list", toml::Value(old_list)}};
        toml::Table actual = expected;
        scan_merge_table(expected, toml::Table{{"list", toml::Value(new_list)}});
        merge_table(actual, toml::Table{{"list", toml::Value(new_list)}});
        // The results are compared through shown rather than table equality, because a NaN id
        // would make equal results compare unequal.
        ASSERT_EQ(shown(toml::Value(actual)), shown(toml::Value(expected))) << "round " << round;
    }
}

// An add-on of many new records, with changes and removals among them, merges
// in order and in time proportional to its size.
TEST(MergeTable, LargeAddOnMergesInOrder) {
    // The old list holds r0 to r29999, and the incoming list holds n0 to n59999 followed by three
    // further records. The test checks order and content only; it does not measure time.
    constexpr std::size_t base = 30'000;
    constexpr std::size_t added = 60'000;
    toml::Array old_list;
    for (std::size_t i = 0; i < base; ++i) {
        old_list.push_back(toml::Value(toml::Table{{"id", toml::Value("r" + std::to_string(i))}}));
    }
    toml::Array new_list;
    for (std::size_t i = 0; i < added; ++i) {
        new_list.push_back(toml::Value(toml::Table{{"id", toml::Value("n" + std::to_string(i))}}));
    }
    // Record r7 changes, r8 goes, and the first new record is changed by a later element.
    new_list.push_back(toml::Value(toml::Table{{"id", toml::Value("r7")}, {"name", toml::Value("seven")}}));
    // r8 matches an existing record and is removed, so later records move up one place.
    new_list.push_back(toml::Value(toml::Table{{"id", toml::Value("r8")}, {"remove", toml::Value(true)}}));
    // n0 was appended earlier from this same incoming list, so this element finds it and merges
    // into it instead of adding a second n0.
    new_list.push_back(toml::Value(toml::Table{{"id", toml::Value("n0")}, {"name", toml::Value("first")}}));
    toml::Table merged{{"resource", toml::Value(std::move(old_list))}};
    merge_table(merged, toml::Table{{"resource", toml::Value(std::move(new_list))}});

    const toml::Array& list = *merged.at("resource").as_array();
    // 30,000 - 1 + 60,000 = 89,999 records remain.
    ASSERT_EQ(list.size(), base - 1 + added);
    for (std::size_t i = 0; i < list.size(); ++i) {
        // Positions below 8 hold r0 to r7. From position 8 on, each index is one ahead, because r8
        // is gone. For example, i = 8 holds r9, and i = 29,999 maps to n = 30,000, which is n0.
        const std::size_t n = i < 8 ? i : i + 1;  // r8 removed
        const std::string want = n < base ? "r" + std::to_string(n) : "n" + std::to_string(n - base);
        ASSERT_EQ(*list[i].as_table()->at("id").as_string(), want);
    }
    EXPECT_EQ(*list[7].as_table()->at("name").as_string(), "seven");
    // Position base - 1 is where n0 landed after r8's removal, and it carries the name set by the
    // later element.
    EXPECT_EQ(*list[base - 1].as_table()->at("name").as_string(), "first");
}

// ---------------------------------------------------------------------------
// Reading the merged tables

TEST(MergedReading, EntriesAndSections) {
    // In mod's templates, inf's battalions table merges key by key with base's, so artillery is
    // added and infantry kept. arm is removed. mod's scenario overrides start_day with -1, and its
    // rules supply only factory_output.
    auto merged = merge_packs(std::vector<PackSource>{
        pack("base", "[]",
             {{"pack.toml", "[scenario]\nstart_year = 1936\nstart_month = 1\nstart_day = 1\nstarting_stockpile_days = 9\n"},
              {"templates.toml",
               "[[template]]\nid = \"inf\"\nname = \"Infantry\"\nrole = \"line\"\nbattalions = { infantry = 6 }\n"
               "[[template]]\nid = \"arm\"\nname = \"Armor\"\nbattalions = { armor = 3 }\n"},
              {"terrain.toml", "[[terrain]]\nid = \"plains\"\n"}}),
        pack("mod", "[\"base\"]",
             {{"pack.toml", "[scenario]\nstart_day = -1\n[rules]\nfactory_output = 1\n"},
              {"templates.toml", "[[template]]\nid = \"inf\"\nbattalions = { artillery = 1 }\n"
                                 "[[template]]\nid = \"arm\"\nremove = true\n"}}),
    });
    ASSERT_TRUE(merged.ok()) << merged.error().display();
    const MergedTables& tables = merged->tables;

    // entries deserialises each element of the array under the given key in one merged file.
    auto templates = entries<RawTemplate>(tables, "templates.toml", "template");
    ASSERT_TRUE(templates.ok()) << templates.error().display();
    ASSERT_EQ(templates->size(), 1u);
    EXPECT_EQ((*templates)[0].id, "inf");
    EXPECT_EQ((*templates)[0].role, TemplateRole::Line);
    // The battalion counts come back as a sorted map holding both packs' entries.
    EXPECT_EQ((*templates)[0].battalions, (std::map<std::string, std::uint8_t>{{"artillery", 1}, {"infantry", 6}}));

    // Absent file or key: an empty list.
    EXPECT_TRUE(entries<RawConstruction>(tables, "constructions.toml", "construction").value().empty());
    // A key that is absent in a file that exists also gives an empty list, not an error.
    EXPECT_TRUE(entries<RawTemplate>(tables, "templates.toml", "templates").value().empty());

    // A record error after merging names the bare file.
    auto bad = entries<RawTemplate>(tables, "terrain.toml", "terrain");
    // The terrain record lacks the name a template requires. The label is the bare "terrain.toml",
    // not "base/terrain.toml", because the merged tables no longer record which pack supplied each
    // file.
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().display(), "terrain.toml: missing field `name`\n");

    // section deserialises one table of the merged pack.toml. mod's start_day = -1 overrides
    // base's value and fails the u32 field.
    auto scenario = section<Scenario>(tables, "scenario");
    ASSERT_FALSE(scenario.ok());
    EXPECT_EQ(scenario.error(),
              ContentError(ContentError::Parse{"pack.toml", "invalid value: integer `-1`, expected u32\nin `start_day`\n"}));

    // After the merge, rules holds only factory_output, so the first required field reported
    // missing is construction_output.
    auto rules = section<Rules>(tables, "rules");
    ASSERT_FALSE(rules.ok());
    EXPECT_EQ(rules.error().display(), "pack.toml: missing field `construction_output`\n");

    // A missing pack.toml, or one without the section, gives an Invalid error. A section that
    // exists with the wrong type gives a Parse error labelled pack.toml.
    EXPECT_EQ(section<Rules>(MergedTables{}, "rules").error().display(), "invalid content: pack.toml has no [rules] section");
    MergedTables no_scenario{{"pack.toml", table("[rules]\n")}};
    EXPECT_EQ(section<Scenario>(no_scenario, "scenario").error(),
              ContentError(ContentError::Invalid{"pack.toml has no [scenario] section"}));
    MergedTables scalar{{"pack.toml", table("rules = 5\n")}};
    EXPECT_EQ(section<Rules>(scalar, "rules").error().display(),
              "pack.toml: invalid type: integer `5`, expected struct Rules\n");
    // A list key holding a scalar fails as a type error expecting a sequence, rather than reading
    // as an empty list.
    MergedTables not_list{{"maps.toml", table("map = 5\n")}};
    EXPECT_EQ(entries<RawTemplate>(not_list, "maps.toml", "map").error().display(),
              "maps.toml: invalid type: integer `5`, expected a sequence\n");
}

TEST(MergedReading, TheBuiltInBasePackMerges) {
    PackSource base;
    // The embedded base pack's files are copied into a PackSource keyed by their names.
    for (const EmbeddedFile& f : base_pack_files()) base.files.emplace(std::string(f.name), std::string(f.text));
    const std::optional<PackInfo> info = base.info();
    ASSERT_TRUE(info.has_value());
    // This pins the built-in manifest: id, name and version, no requirements, and paid false.
    EXPECT_EQ(*info, (PackInfo{"base", "Corvane", "0.1.0", {}, false}));

    // A single pack has no dependencies, so this checks that its files parse and merge by
    // themselves.
    auto merged = merge_packs(std::vector<PackSource>{base});
    ASSERT_TRUE(merged.ok()) << merged.error().display();
    EXPECT_FALSE(merged->tables.contains("maps.toml"));
    // None of the MANIFEST_KEYS are left in the merged pack.toml; only the pack's own sections
    // remain.
    for (const std::string_view key : MANIFEST_KEYS) EXPECT_FALSE(merged->tables.at("pack.toml").contains(key)) << key;
    EXPECT_TRUE(section<Rules>(merged->tables, "rules").ok());
    EXPECT_TRUE(section<Scenario>(merged->tables, "scenario").ok());
    auto templates = entries<RawTemplate>(merged->tables, "templates.toml", "template");
    ASSERT_TRUE(templates.ok()) << templates.error().display();
    // The built-in pack defines exactly three templates.
    EXPECT_EQ(templates->size(), 3u);
}

}  // namespace
}  // namespace corvane::content
