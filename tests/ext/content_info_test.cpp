// The content vocabulary the interface reads: content_info's keys in order, the
// shape of every entry, era colours, and the research catalogues of fields and
// technologies.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ext/game_fixture.hpp"
#include "sim/content/base.hpp"

namespace corvane::ext {
namespace {

using engine::Array;
using engine::Color;
using engine::Dictionary;
using engine::PackedInt32Array;
using engine::PackedStringArray;
using engine::Variant;
using engine::VariantType;
using T = VariantType;

using Shape = std::vector<std::pair<std::string, VariantType>>;

std::vector<std::string> keys_of(const Dictionary& d) {
    std::vector<std::string> out;
    for (const Dictionary::Entry& e : d) out.push_back(engine::to_text(e.key));
    return out;
}

/// Checks that `v` is a Dictionary with exactly these keys in this order, of these types.
void expect_shape(const Variant& v, const Shape& shape) {
    // get_if yields null unless v holds a Dictionary; ASSERT_NE then ends this void helper at
    // once, printing the value's text so the failure shows what arrived instead.
    const Dictionary* d = v.get_if<Dictionary>();
    ASSERT_NE(d, nullptr) << engine::to_text(v);
    std::vector<std::string> keys;
    for (const auto& [key, type] : shape) {
        keys.push_back(key);
        // A key absent from the Dictionary skips the type check here; its absence, like any extra
        // or misplaced key, is caught by the order comparison after the loop.
        const Variant* value = d->find(key);
        if (value) {
            EXPECT_EQ(value->type(), type) << key;
        }
    }
    // Compares whole key lists in order, so a Dictionary with keys id, name fails against a shape
    // of id, name, icon, and so does one with name, id.
    EXPECT_EQ(keys_of(*d), keys);
}

/// Checks every element of the Array under `key` against `shape`; returns the Array.
const Array& expect_list(const Dictionary& info, std::string_view key, size_t size, const Shape& shape) {
    // A static empty Array lets the helper return a reference even on failure; callers then see
    // size 0, and by_id reports the missing entry.
    static const Array none;
    const Variant* v = info.find(key);
    if (!v || !v->get_if<Array>()) {
        ADD_FAILURE() << key << " is no Array";
        return none;
    }
    const Array& list = *v->get_if<Array>();
    // The expected size comes from the matching content table, so the list must carry one entry
    // per record.
    EXPECT_EQ(list.size(), size) << key;
    for (const Variant& entry : list) {
        // The trace names the list, so a shape failure deep in expect_shape says which list it
        // came from.
        SCOPED_TRACE(std::string(key));
        expect_shape(entry, shape);
    }
    return list;
}

/// The Dictionary or Array under `key` (an empty one, with a failure, when there is none).
template <class C>
const C& at(const Dictionary& d, std::string_view key) {
    // Checks the stored type before dereferencing; a key holding the wrong type fails just like a
    // missing key.
    const Variant* v = d.find(key);
    if (v && v->get_if<C>()) return *v->get_if<C>();
    static const C none;
    ADD_FAILURE() << "no " << key;
    return none;
}

/// The first entry of a list whose "id" is `id`.
const Dictionary& by_id(const Array& list, std::string_view id) {
    for (const Variant& v : list) {
        const Dictionary& d = *v.get_if<Dictionary>();
        // Compares against a Variant built from the id text; the first match wins, so a later
        // duplicate id is never seen.
        if (d.get("id", Variant()) == Variant(id)) return d;
    }
    static const Dictionary none;
    ADD_FAILURE() << "no entry " << id;
    return none;
}

// Key order and types content_info must emit for each news entry; expect_shape checks both.
const Shape kNews = {{"id", T::String},
                     {"event", T::String},
                     {"importance", T::Int},
                     {"importance_player", T::Int},
                     {"player_only", T::Bool},
                     {"min", T::Dictionary},
                     {"image", T::String},
                     {"fallback", T::String},
                     {"headlines", T::PackedStringArray},
                     {"sublines", T::PackedStringArray}};
const Shape kIllustration = {
    {"id", T::String}, {"file", T::String}, {"tags", T::PackedStringArray}, {"eras", T::PackedStringArray}};
const Shape kEra = {{"id", T::String},     {"name", T::String},         {"start", T::Int},
                    {"decor", T::String},  {"heading_font", T::String}, {"body_font", T::String},
                    {"body_size", T::Int}, {"colors", T::Dictionary}};
// The technology links (requires, requires_any, exclusive) are PackedInt32Array because they hold
// record indices, as the second test shows, not id text.
const Shape kTechnology = {{"id", T::String},
                           {"name", T::String},
                           {"field", T::Int},
                           {"icon", T::String},
                           {"image", T::String},
                           {"year", T::Int},
                           {"cost", T::Int},
                           {"requires", T::PackedInt32Array},
                           {"requires_any", T::PackedInt32Array},
                           {"exclusive", T::PackedInt32Array},
                           {"experience", T::PackedInt32Array},
                           {"modifiers", T::Dictionary},
                           {"unlocks", T::PackedStringArray},
                           {"model_equipment", T::Int},
                           {"model_generation", T::Int},
                           {"start", T::Bool}};

// Scales each byte by 255 into an opaque Color; 0xde = 222 gives 222 / 255 ≈ 0.871.
Color html(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return Color{static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f, static_cast<float>(b) / 255.0f, 1.0f};
}

class ContentInfo : public fixture::EngineTest {};

TEST_F(ContentInfo, TheBaseContentInOrderAndShape) {
    // The base content supplies the expected sizes, so these checks follow the content files
    // rather than fixed counts.
    const content::Content& base = *content::Content::base();
    const Variant v = call(shared(), "content_info");
    const Dictionary& info = *v.get_if<Dictionary>();
    // Top-level keys are checked in order, not just as a set.
    EXPECT_EQ(keys_of(info), (std::vector<std::string>{"news", "illustrations", "newspapers", "packs", "resources",
                                                       "equipment", "battalions", "constructions", "eras", "fields",
                                                       "technologies", "max_battalions", "training_days"}));

    const Array& news = expect_list(info, "news", base.news.size(), kNews);
    // capitulated gives no player importance, which content_info reports as -1.
    EXPECT_EQ(by_id(news, "capitulated").get("importance_player", Variant()), Variant(-1)) << "none given";
    EXPECT_EQ(by_id(news, "war_declared").get("importance_player", Variant()), Variant(3));
    // min is always a Dictionary: rout carries one threshold, calm an empty one.
    EXPECT_EQ(by_id(news, "rout").get("min", Variant()), Variant(Dictionary{{"destroyed", 2}}));
    EXPECT_EQ(by_id(news, "calm").get("min", Variant()), Variant(Dictionary{}));
    expect_list(info, "illustrations", base.illustrations.size(), kIllustration);
    EXPECT_EQ(info.get("newspapers", Variant()),
              Variant(Dictionary{{"names", PackedStringArray{"The {country} Herald", "{country} Gazette",
                                                             "The {country} Courier", "{country} Evening Post"}},
                                 {"world", "World Press Review"}}));
    EXPECT_EQ(info.get("packs", Variant()),
              Variant(Array{Dictionary{{"id", "base"}, {"name", "Corvane"}, {"version", "0.1.0"}}}));

    const Shape id_name = {{"id", T::String}, {"name", T::String}};
    expect_list(info, "resources", base.resources.size(), id_name);
    const Array& equipment = expect_list(info, "equipment", base.equipment.size(),
                                         {{"id", T::String}, {"name", T::String}, {"unit", T::String}});
    // Relies on rifles being the first equipment record in the base content.
    EXPECT_EQ(by_id(equipment, "rifles").get("unit", Variant()), Variant(base.equipment[0].unit));
    expect_list(info, "battalions", base.battalions.size(),
                {{"id", T::String}, {"name", T::String}, {"symbol", T::String}});
    expect_list(info, "constructions", base.constructions.size(), id_name);

    const Array& eras = expect_list(info, "eras", base.eras.size(), kEra);
    const Dictionary& dossier = by_id(eras, "dossier");
    EXPECT_EQ(dossier.get("start", Variant()), Variant(1900));
    const Dictionary& colors = at<Dictionary>(dossier, "colors");
    std::vector<std::string> names;
    // The expected colour names come from the first era's table, taken here to be the dossier era.
    for (const auto& [name, text] : base.eras[0].colors) names.push_back(name);
    EXPECT_EQ(keys_of(colors), names) << "colour names in name order";
    // The panel colour is converted from bytes as html shows: 0xde, 0xd1, 0xad become about 0.871,
    // 0.820, 0.678.
    EXPECT_EQ(colors.get("panel", Variant()), Variant(html(0xde, 0xd1, 0xad)));

    const Array& fields =
        expect_list(info, "fields", base.fields.size(), {{"id", T::String}, {"name", T::String}, {"icon", T::String}});
    EXPECT_EQ(fields[0], Variant(Dictionary{{"id", "industry"}, {"name", "Industry"}, {"icon", "gear"}}));
    expect_list(info, "technologies", base.technologies.size(), kTechnology);
    EXPECT_EQ(info.get("max_battalions", Variant()), Variant(20));
    EXPECT_EQ(info.get("training_days", Variant()), Variant(30));
}

/// Index of the record with this id in a content table.
template <class Def>
std::int64_t index_of(const std::vector<Def>& defs, std::string_view id) {
    // A linear search; on a miss it records a failure and returns -1, so the expectations built
    // from it still run and then mismatch.
    for (size_t i = 0; i < defs.size(); ++i) {
        if (defs[i].id == id) return static_cast<std::int64_t>(i);
    }
    ADD_FAILURE() << "no record " << id;
    return -1;
}

TEST_F(ContentInfo, EraColoursNewsMinimaAndATechnologyOfEveryForm) {
    // A copy of the base pack's file texts, edited before loading so the base content itself stays
    // as it is.
    content::PackSource pack = content::base_source();
    std::string& eras = pack.files["eras.toml"];
    // 13 is the length of "[era.colors]\n"; the header is kept and two entries are inserted right
    // after it, one not a colour and one in the three-digit hex form.
    eras.replace(eras.find("[era.colors]\n"), 13, "[era.colors]\noddity = \"not a colour\"\nshort = \"#fff\"\n");
    // The min keys are written z then a, so the output's order shows they are sorted by name.
    pack.files["news.toml"] += "\n[[news]]\nid = \"zz\"\nevent = \"battle_won\"\nmin = { z = 1, a = 2 }\n";
    // One technology that uses every optional form: requirement lists, exclusivity, experience,
    // unlocks of three kinds, a model and modifiers.
    pack.files["technologies.toml"] +=
        "\n[[technology]]\nid = \"zz_tech\"\nname = \"Every form\"\nfield = \"armor\"\nyear = 1941\ncost = 7\n"
        "requires = [\"scientific_journals\", \"applied_mathematics\"]\nrequires_any = [\"applied_mathematics\"]\n"
        "exclusive = [\"scientific_journals\"]\nexperience = { offense = 5, maneuver = 9 }\n"
        "unlocks = [\"equipment:submarines\", \"battalion:armor\", \"construction:infrastructure\"]\n"
        "model = { equipment = \"tanks\", generation = 3 }\n"
        "modifiers = { manpower = -20, attack = 0, factory_output = 5 }\n";
    Dictionary files;
    // Each file goes in under its name, which is how load_content receives a pack.
    for (const auto& [name, text] : pack.files) files.set(name, text);

    const Variant g = make_game();
    // An empty string means the load succeeded; any error text would fail here and stop the test.
    ASSERT_EQ(call(g, "load_content", {Array{files}, 1}), Variant(""));
    // The loaded content gives the record indices the expected entries are built from.
    const content::Content& c = *game(g).sim->content;
    const Variant v = call(g, "content_info");
    const Dictionary& info = *v.get_if<Dictionary>();

    const Dictionary& era = by_id(at<Array>(info, "eras"), "dossier");
    const Dictionary& colors = at<Dictionary>(era, "colors");
    // A colour that cannot be read falls back to opaque magenta instead of failing the load.
    EXPECT_EQ(colors.get("oddity", Variant()), Variant(Color{1.0f, 0.0f, 1.0f, 1.0f})) << "refused: magenta";
    // The three-digit form expands each digit, so #fff is opaque white.
    EXPECT_EQ(colors.get("short", Variant()), Variant(Color{1.0f, 1.0f, 1.0f, 1.0f}));

    const Array& news = at<Array>(info, "news");
    EXPECT_EQ(by_id(news, "zz").get("min", Variant()), Variant(Dictionary{{"a", 2}, {"z", 1}})) << "in name order";

    const Array& techs = at<Array>(info, "technologies");
    const std::int64_t journals = index_of(c.technologies, "scientific_journals");
    const std::int64_t mathematics = index_of(c.technologies, "applied_mathematics");
    // Experience {offense = 5, maneuver = 9} becomes {5, 0, 9}, with 0 for the kind left out. The
    // modifier attack = 0 is dropped and the rest come sorted by name. Each unlock becomes
    // kind:index.
    const Dictionary expected{
        {"id", "zz_tech"},
        {"name", "Every form"},
        {"field", index_of(c.fields, "armor")},
        {"icon", "tank"},  // none of its own: the field's
        {"image", ""},
        {"year", 1941},
        {"cost", 7},
        {"requires", PackedInt32Array{static_cast<std::int32_t>(journals), static_cast<std::int32_t>(mathematics)}},
        {"requires_any", PackedInt32Array{static_cast<std::int32_t>(mathematics)}},
        {"exclusive", PackedInt32Array{static_cast<std::int32_t>(journals)}},
        {"experience", PackedInt32Array{5, 0, 9}},
        {"modifiers", Dictionary{{"factory_output", 5}, {"manpower", -20}}},
        {"unlocks", PackedStringArray{"equipment:" + std::to_string(index_of(c.equipment, "submarines")),
                                      "battalion:" + std::to_string(index_of(c.battalions, "armor")),
                                      "construction:" + std::to_string(index_of(c.constructions, "infrastructure"))}},
        {"model_equipment", index_of(c.equipment, "tanks")},
        {"model_generation", 3},
        {"start", false},
    };
    // Comparing the whole Dictionary checks key order, types and values at once.
    EXPECT_EQ(by_id(techs, "zz_tech"), expected);

    // A technology without a model, with its own icon.
    const Dictionary& plain = *techs[0].get_if<Dictionary>();
    // With no model, the equipment index reads -1 and the generation 0.
    EXPECT_EQ(plain.get("model_equipment", Variant()), Variant(-1));
    EXPECT_EQ(plain.get("model_generation", Variant()), Variant(0));
}

}  // namespace
}  // namespace corvane::ext
