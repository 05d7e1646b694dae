// Packs from other players built to exhaust time or memory: each loads or is
// refused with a clear error, before anything of the feared size is built.
// The packs are generated here, a few lines each, never stored.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/content/base.hpp"
#include "sim/content/content.hpp"
#include "sim/content/pack.hpp"
#include "sim/content/resolve.hpp"
#include "sim/content/toml.hpp"

namespace corvane::content {
namespace {

/// An add-on pack requiring the base pack, with the given files.
PackSource add_on(std::map<std::string, std::string> files) {
    files["pack.toml"] = "id = \"mod\"\nname = \"Mod\"\nversion = \"1\"\nrequires = [\"base\"]\n" + files["pack.toml"];
    return PackSource{std::move(files)};
}

/// "ok", or the display text of the load's error.
std::string outcome(const std::vector<PackSource>& packs) {
    const auto loaded = Content::load(packs);
    return loaded ? "ok" : loaded.error().display();
}

/// `count` records "{prefix}{i}" under `key`, each with `extra` fields.
std::string records(std::string_view key, std::string_view prefix, std::size_t count, std::string_view extra) {
    std::string text = std::string(key) + " = [\n";
    for (std::size_t i = 0; i < count; ++i) {
        text += "{ id = \"" + std::string(prefix) + std::to_string(i) + "\"" + std::string(extra) + " },\n";
    }
    return text + "]\n";
}

// The amount tables grow with products of record counts. An add-on of resources
// and equipment lines that brings the total exactly to the bound loads; one
// equipment line more is refused with the sentence naming the tables.
TEST(HostilePacks, AmountTablesAreBoundedBeforeTheyAreBuilt) {
    const auto base = Content::base();
    const std::uint64_t battalions = base->battalions.size();
    const std::uint64_t constructions = base->constructions.size();
    const std::uint64_t templates = base->templates.size();
    const std::uint64_t resources = 2048;
    const std::uint64_t fixed = resources + 2 * constructions * resources + templates * battalions;
    const std::uint64_t equipment = (max_table_amounts - fixed) / (resources + battalions);
    ASSERT_LE(fixed + equipment * (resources + battalions), max_table_amounts);

    const auto pack = [&](std::uint64_t lines) {
        return add_on({
            {"resources.toml", records("resource", "extra", resources - base->resources.size(), ", name = \"R\"")},
            {"equipment.toml", records("equipment", "extra", lines - base->equipment.size(),
                                       ", name = \"E\", unit = \"u\", cost = 1, resources = { extra0 = 3 }")},
        });
    };
    EXPECT_EQ(outcome({base_source(), pack(equipment)}), "ok");
    EXPECT_EQ(outcome({base_source(), pack(equipment + 1)}),
              "invalid content: the amount tables of equipment, battalions, constructions, templates and consumer "
              "goods would hold more than 8388608 amounts");
}

// A list bounded by 16-bit ids is refused once the last pack holding its file
// is merged, before later packs' files are even parsed; records a later pack
// removes again still count as removed.
TEST(HostilePacks, RecordLimitRefusedWhenTheLastHolderIsMerged) {
    const std::string too_many =
        records("resource", "r", max_id_records + 1 - Content::base()->resources.size(), ", name = \"R\"");
    PackSource later{{{"pack.toml", "id = \"zz\"\nname = \"Z\"\nversion = \"1\"\nrequires = [\"mod\"]\n"},
                      {"terrain.toml", "this is no TOML"}}};
    EXPECT_EQ(outcome({base_source(), add_on({{"resources.toml", too_many}}), later}),
              "invalid content: more than 65535 resource records");

    later.files["terrain.toml"] = "";
    later.files["resources.toml"] = "resource = [{ id = \"r0\", remove = true }]\n";
    EXPECT_EQ(outcome({base_source(), add_on({{"resources.toml", too_many}}), later}), "ok");
}

// Oversized texts and texts describing far more values than their length
// warrants are refused before they are parsed, naming the file.
TEST(HostilePacks, FileSizeAndValueCountAreBounded) {
    struct Case {
        std::string name;
        std::string text;
        std::string expected;
    };
    const std::string empty_tables = [] {
        std::string text = "ignored = [";
        while (text.size() < 8'000'000) text += "{},";
        return text + "]\n";
    }();
    const std::string padded_tables = [] {
        std::string text = "ignored = [";
        while (text.size() < 8'000'000) text += "{}                     ,";
        return text + "]\n";
    }();
    const std::vector<Case> cases{
        {"a file one byte over the size bound", "# " + std::string(toml::max_document_bytes - 2, 'x') + "\n",
         "mod/maps.toml: TOML parse error: the document is larger than 50331648 bytes\n"},
        {"three bytes per value", empty_tables,
         "mod/maps.toml: the packs together hold more values than their length allows (262144, and one more per 24 "
         "bytes)"},
        {"twenty-four bytes per value loads", padded_tables, "ok"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcome({base_source(), add_on({{"maps.toml", c.text}})}), c.expected);
    }
    // The bound covers the values of all files of a load together: many short
    // files each below it alone are refused together.
    std::vector<PackSource> packs{base_source()};
    const std::string dense = records("ignored", "", 20'000, "");
    for (int i = 0; i < 40; ++i) {
        const std::string id = "p" + std::to_string(i);
        packs.push_back(PackSource{{{"pack.toml", "id = \"" + id + "\"\nname = \"P\"\nversion = \"1\"\n"},
                                    {"news.toml", dense}}});
        ASSERT_LE(*toml::count_values(dense), toml::max_values(dense.size()));
    }
    // Load order: base, p0, p1, p10 to p19, ...: the eleventh add-on, p18, passes the bound.
    EXPECT_EQ(outcome(packs),
              "p18/news.toml: the packs together hold more values than their length allows (262144, and one more per "
              "24 bytes)");
}

}  // namespace
}  // namespace corvane::content
