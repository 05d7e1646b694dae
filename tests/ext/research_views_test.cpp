// The research panel, called by name through the engine on a small hand-built
// world with three research fields, and the technology and field catalogues of
// the base content: what each field works on today with its estimate, the state
// of every technology, scientists, bonuses, and the countries and contents that
// get an empty panel.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/variant.hpp"
#include "ext/game_fixture.hpp"
#include "ext/research.hpp"
#include "sim/content/content.hpp"
#include "sim/game/simulation.hpp"
#include "sim/scenario_fixture.hpp"

namespace corvane::ext {
namespace {

using engine::Array;
using engine::Dictionary;
using engine::PackedInt32Array;
using engine::PackedInt64Array;
using engine::PackedStringArray;
using engine::Variant;

content::TechDef tech(std::string id, std::uint64_t field, std::uint64_t cost, std::int32_t year) {
    content::TechDef t;
    t.id = id;
    t.name = std::move(id);
    t.field = field;
    t.cost = cost;
    t.year = year;
    return t;
}

// Fields land (0), sea (1), air (2). Technologies, cost in points (year):
//   0 l_old  land 40 (1936)  excluded for Alpha, yet its stored land project
//   1 l_new  land 51 (1937)  63,750 milli-points in 1936: the cheapest land choice
//   2 s_a    sea  30 (1936)  target fixed at 33,000, progress 1,000
//   3 a_x    air  20 (1936)  requires l_far: nothing in air is available
//   4 l_far  land 100 (1936)
//   5 basics land, done from the start
// Every country has 5,000 milli-points a day; Alpha gives land and air half each,
// sea nothing. Alpha's scientists: 0 idle, 1 (skill 3, a land specialist) in air.
// Beta's done technologies add 30 to attack. 1 January 1936.
Simulation research_simulation(bool with_technologies = true) {
    content::Content c = testing::tiny_content();
    c.fields = {content::FieldDef{"land", "Land", "tank", 1, 1}, content::FieldDef{"sea", "Sea", "anchor", 1, 1},
                content::FieldDef{"air", "Air", "wing", 1, 1}};
    if (with_technologies) {
        c.technologies = {tech("l_old", 0, 40, 1936), tech("l_new", 0, 51, 1937), tech("s_a", 1, 30, 1936),
                          tech("a_x", 2, 20, 1936),   tech("l_far", 0, 100, 1936), tech("basics", 0, 10, 0)};
        c.technologies[3].requires_ = {TechId{4}};
        c.technologies[5].start = true;
    }
    content::Rules& r = c.rules;
    r.research_base = 5000;
    r.research_per_institute = 0;
    r.research_ahead_permille = 250;
    r.max_scientists = 4;
    r.scientist_bonus_per_level = 50;
    r.specialist_bonus = 100;
    auto content = std::make_shared<const content::Content>(std::move(c));

    testing::MapBuilder m;
    m.province(Terrain::Plains, Vec2{});
    m.province(Terrain::Plains, Vec2{});
    m.state({ProvinceId{0}}, 0);
    m.state({ProvinceId{1}}, 0);
    WorldState w = testing::world_on(
        m.g, *content,
        {testing::plain_country(*content, 0, ProvinceId{0}), testing::plain_country(*content, 1, ProvinceId{1})},
        {CountryId{0}, CountryId{1}});
    w.date = GameDate::make(1936, 1, 1, 0);
    if (with_technologies) {
        Research& alpha = w.countries[0].research;
        alpha.allocation = {500, 0, 500};
        alpha.excluded[0] = true;
        alpha.project[0] = TechId{0};
        alpha.target[2] = 33'000;
        alpha.progress[2] = 1'000;
        alpha.experience = {3, 1, 4};
        alpha.scientists = {Scientist{0, "Ada Vorn", 1, 2, 0, std::nullopt}, Scientist{1, "Bo Grell", 0, 3, 0, 2}};
        alpha.next_scientist = 2;
        w.countries[1].research.modifiers.attack = 30;
    }
    return Simulation(std::move(m.g), std::move(w), {}, std::move(content));
}

class ResearchViews : public fixture::EngineTest {
protected:
    static Variant research_game(bool with_technologies = true) {
        Variant g = make_game();
        game(g).sim = std::make_unique<Simulation>(research_simulation(with_technologies));
        return g;
    }

    static Dictionary panel(const Variant& g, std::int64_t country) {
        const Variant v = call(g, "research_info", {country});
        const Dictionary* d = v.get_if<Dictionary>();
        EXPECT_NE(d, nullptr);
        return d ? *d : Dictionary{};
    }
};

Dictionary field_entry(std::int64_t project, std::int64_t progress, std::int64_t target, std::int64_t days) {
    return Dictionary{{"project", project}, {"progress", progress}, {"target", target}, {"estimate_days", days}};
}

TEST_F(ResearchViews, ThePanelOfACountry) {
    const Variant g = research_game();
    const Dictionary expected{
        {"capacity", 5000},
        {"allocation", PackedInt32Array{500, 0, 500}},
        {"fields", Array{
                       // The stored l_old is excluded: land works on the cheapest, l_new, whose
                       // target is its cost this year; 63,750 / 2,500 a day is 25.5 days.
                       field_entry(1, 0, 63'750, 26),
                       // Sea has no points: no estimate.
                       field_entry(2, 1'000, 33'000, -1),
                       // Nothing available in air.
                       field_entry(-1, 0, 0, -1),
                   }},
        {"states", PackedInt32Array{4, 2, 2, 0, 1, 3}},
        {"progress", PackedInt64Array{0, 0, 1'000, 0, 0, 0}},
        {"targets", PackedInt64Array{40'000, 63'750, 33'000, 20'000, 100'000, 10'000}},
        {"chosen", PackedInt32Array{0, -1, -1}},
        {"experience", PackedInt32Array{3, 1, 4}},
        {"experience_names", PackedStringArray{"offense", "defense", "maneuver"}},
        {"modifiers", Dictionary{}},
        // Air: 2,500 raised by the scientist's 3 x 50 per mille.
        {"points", PackedInt64Array{2'500, 0, 2'875}},
        {"scientists",
         Array{
             Dictionary{{"id", 0}, {"name", "Ada Vorn"}, {"specialty", 1}, {"skill", 2}, {"field", -1}, {"bonus", 0}},
             Dictionary{{"id", 1}, {"name", "Bo Grell"}, {"specialty", 0}, {"skill", 3}, {"field", 2}, {"bonus", 150}},
         }},
        {"max_scientists", 4},
    };
    EXPECT_EQ(engine::to_text(call(g, "research_info", {0})), engine::to_text(expected));
    EXPECT_EQ(panel(g, 0), expected);

    EXPECT_EQ(panel(g, 1).get("modifiers", Variant()), Variant(Dictionary{{"attack", 30}}));
    // The same panel for the country's id in the low 16 bits.
    EXPECT_EQ(panel(g, 65536), expected);
}

TEST_F(ResearchViews, EmptyForAnUnknownCountryOrWithoutTechnologies) {
    const Variant g = research_game();
    EXPECT_EQ(panel(g, -1), Dictionary{});
    EXPECT_EQ(panel(g, 2), Dictionary{});
    EXPECT_EQ(panel(research_game(false), 0), Dictionary{});
}

TEST_F(ResearchViews, TheDefaultGamesPanel) {
    const Variant& g = shared();
    const content::Content& c = *game(g).sim->content;
    const Dictionary d = panel(g, 0);
    std::vector<std::string> keys;
    for (const Dictionary::Entry& e : d) keys.push_back(engine::to_text(e.key));
    EXPECT_EQ(keys, (std::vector<std::string>{"capacity", "allocation", "fields", "states", "progress", "targets",
                                              "chosen", "experience", "experience_names", "modifiers", "points",
                                              "scientists", "max_scientists"}));
    EXPECT_EQ(d.get("fields", Variant()).get_if<Array>()->size(), c.fields.size());
    EXPECT_EQ(d.get("states", Variant()).get_if<PackedInt32Array>()->size(), c.technologies.size());
    EXPECT_EQ(d.get("targets", Variant()).get_if<PackedInt64Array>()->size(), c.technologies.size());
}

TEST_F(ResearchViews, ThePanelLeavesTheWorldAsItWas) {
    const Variant g = research_game();
    const std::uint64_t before = game(g).sim->checksum();
    for (std::int64_t country = -1; country < 3; ++country) call(g, "research_info", {country});
    EXPECT_EQ(game(g).sim->checksum(), before);
}

/// The catalogue entry of a technology by content id.
const Dictionary& by_id(const Array& list, std::string_view id) {
    for (const Variant& v : list) {
        const Dictionary& d = *v.get_if<Dictionary>();
        if (d.get("id", Variant()) == Variant(id)) return d;
    }
    static const Dictionary none;
    ADD_FAILURE() << "no entry " << id;
    return none;
}

TEST_F(ResearchViews, TheBaseCataloguesAreTheOnesOfTheContentVocabulary) {
    const content::Content& base = *content::Content::base();
    const Array techs = research::technologies_info(base);
    const Array fields = research::fields_info(base);
    const Variant v = call(shared(), "content_info");
    const Dictionary& info = *v.get_if<Dictionary>();
    EXPECT_EQ(info.get("technologies", Variant()), Variant(techs));
    EXPECT_EQ(info.get("fields", Variant()), Variant(fields));

    // No icon of its own: the armor field's. A model of the tanks line.
    const Dictionary& medium = by_id(techs, "medium_tanks");
    EXPECT_EQ(medium.get("icon", Variant()), Variant("tank"));
    EXPECT_EQ(medium.get("model_generation", Variant()), Variant(2));
    EXPECT_EQ(medium.get("unlocks", Variant()), Variant(PackedStringArray{}));
    // Its own icon, no model.
    const Dictionary& radios = by_id(techs, "tank_radios");
    EXPECT_EQ(radios.get("icon", Variant()), Variant("radio"));
    EXPECT_EQ(radios.get("model_equipment", Variant()), Variant(-1));
    EXPECT_EQ(radios.get("model_generation", Variant()), Variant(0));
    EXPECT_EQ(radios.get("modifiers", Variant()), Variant(Dictionary{{"attack", 50}, {"org_recovery", 50}}));
}

TEST(ResearchCatalogue, UnlockTextsNameTheContentIndex) {
    content::Content c = testing::tiny_content();
    content::TechDef t = tech("t", 0, 1, 0);
    t.unlocks = {content::unlock::Equipment{EquipmentId{3}}, content::unlock::Battalion{1},
                 content::unlock::Construction{ConstructionId{2}}};
    c.technologies = {t};
    const Array techs = research::technologies_info(c);
    ASSERT_EQ(techs.size(), 1u);
    EXPECT_EQ(techs[0].get_if<Dictionary>()->get("unlocks", Variant()),
              Variant(PackedStringArray{"equipment:3", "battalion:1", "construction:2"}));
    EXPECT_EQ(techs[0].get_if<Dictionary>()->get("icon", Variant()), Variant("")) << "the land field has no icon";
}

}  // namespace
}  // namespace corvane::ext
