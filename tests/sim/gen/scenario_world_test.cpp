// The starting world of the default new game: generated map, base content.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "sim/content/content.hpp"
#include "sim/world/geo.hpp"
#include "sim/gen/mapgen.hpp"
#include "sim/gen/scenario.hpp"
#include "sim/world/world.hpp"

namespace corvane {
namespace {

// Builds the default world once for the whole suite and shares it through static members; every
// test reads it through const references, so no test can disturb what another test sees.
class DefaultWorld : public ::testing::Test {
protected:
    // Order matters: the map is generated from the base content, and the initial state needs both
    // the geography and the content.
    static void SetUpTestSuite() {
        content_ = content::Content::base();
        geo_ = std::make_unique<Geography>(mapgen::generate(MapGenParams::defaults(), *content_));
        world_ = std::make_unique<WorldState>(scenario::initial_state(*geo_, *content_));
    }
    // Releases in reverse order of building: the world first, then the geography it was built on,
    // then the content.
    static void TearDownTestSuite() {
        world_.reset();
        geo_.reset();
        content_.reset();
    }

    // Held as a shared pointer to const, as `Content::base()` returns it.
    static std::shared_ptr<const content::Content> content_;
    static std::unique_ptr<Geography> geo_;
    static std::unique_ptr<WorldState> world_;
};

std::shared_ptr<const content::Content> DefaultWorld::content_;
std::unique_ptr<Geography> DefaultWorld::geo_;
std::unique_ptr<WorldState> DefaultWorld::world_;

// Rebuilding from the same geography, or regenerating the map from the same parameters, must give
// identical JSON text; changing only the seed must give different text.
TEST_F(DefaultWorld, SameParametersSameBytesOtherSeedOtherWorld) {
    const Geography& geo = *geo_;
    const content::Content& content = *content_;
    const std::string text = json::to_string(*world_);
    // Comparing serialized text rather than objects checks every written field byte for byte.
    EXPECT_EQ(json::to_string(scenario::initial_state(geo, content)), text);
    // Generates the geography again too, so map generation is checked for determinism as well as
    // the scenario.
    EXPECT_EQ(json::to_string(scenario::initial_state(mapgen::generate(MapGenParams::defaults(), content), content)), text);

    MapGenParams other = MapGenParams::defaults();
    // Only the seed differs; every other parameter keeps its default.
    other.seed = 1937;
    EXPECT_NE(json::to_string(scenario::initial_state(mapgen::generate(other, content), content)), text);

    // Recorded once from this build, so that an unintended change of the map
    // generator, the base content or the scenario shows here. A deliberate change
    // of any of them records the new value.
    std::string buffer;
    EXPECT_EQ(checksum(*world_, buffer), 0x9f1e69461a5c76a0ull);
}

TEST_F(DefaultWorld, PassesTheStructuralCheck) {
    // The result converts to bool, and `error()` carries the text of the first failed rule.
    const auto checked = world_->check(*geo_, ContentCounts::of(*content_));
    // `error()` is read only when the check failed.
    EXPECT_TRUE(checked) << (checked ? std::string() : checked.error());
}

TEST_F(DefaultWorld, CountriesTagsAndTerritory) {
    const Geography& geo = *geo_;
    const WorldState& w = *world_;
    // An assertion, so that an empty country list stops the test instead of passing every loop
    // below vacuously.
    ASSERT_FALSE(w.countries.empty());
    std::set<std::string> tags;
    for (std::size_t i = 0; i < w.countries.size(); ++i) {
        const Country& c = w.countries[i];
        // Country ids are dense: the country at position i has id index i.
        EXPECT_EQ(c.id.index(), i);
        // Asserted first, so that a tag of the wrong length stops the test before its letters are
        // checked.
        ASSERT_EQ(c.tag.size(), 3u);
        for (const char ch : c.tag) EXPECT_TRUE(ch >= 'A' && ch <= 'Z') << c.tag;
        tags.insert(c.tag);
        // The capital is the seat of a state the country owns.
        const ProvinceGeo& cap = geo.province(c.capital);
        ASSERT_TRUE(cap.state);
        EXPECT_EQ(geo.state(*cap.state).seed, c.capital);
        EXPECT_EQ(w.provinces[c.capital.index()].owner, c.id);
        EXPECT_TRUE(c.alive);
    }
    // Equal tags collapse in the set, so a smaller set means two countries share a tag.
    EXPECT_EQ(tags.size(), w.countries.size());

    for (const ProvinceGeo& p : geo.provinces) {
        const ProvinceState& ps = w.provinces[p.id.index()];
        // At the start there is no occupation: sea is held by nobody, and every land province is
        // controlled by its owner.
        if (p.sea) {
            EXPECT_FALSE(ps.owner);
            EXPECT_FALSE(ps.controller);
        } else {
            ASSERT_TRUE(ps.owner) << p.id.value;
            EXPECT_EQ(ps.controller, ps.owner);
        }
    }
    // A state is never split: its provinces share one owner.
    for (const StateGeo& s : geo.states) {
        // Compared with the owner of the state's seed province, so one wrong province fails on its
        // own.
        for (const ProvinceId p : s.provinces)
            EXPECT_EQ(w.provinces[p.index()].owner, w.provinces[s.seed.index()].owner);
    }
}

TEST_F(DefaultWorld, PopulationsWithinTheirRolls) {
    const Geography& geo = *geo_;
    const WorldState& w = *world_;
    std::set<ProvinceId> capitals;
    for (const Country& c : w.countries) capitals.insert(c.capital);
    for (const ProvinceGeo& p : geo.provinces) {
        // Terrain density comes from the content table, indexed by the terrain enum's value.
        const std::uint64_t base =
            std::uint64_t{p.cells} * content_->terrain[static_cast<std::size_t>(p.terrain)].density;
        // The roll spans 2.4 to 5.6 times the base. For example, base 1000 gives 2400..5600;
        // coastal gives 3120..7280; a coastal capital gives 9360..21840. Each step truncates.
        std::uint64_t lo = base * 60 / 25;
        std::uint64_t hi = base * 140 / 25;
        if (p.coastal) {
            lo = lo * 13 / 10;
            hi = hi * 13 / 10;
        }
        // The set of capitals is built from every country.
        if (capitals.contains(p.id)) {
            lo *= 3;
            hi *= 3;
        }
        const std::uint64_t pop = w.provinces[p.id.index()].population;
        EXPECT_GE(pop, lo) << p.id.value;
        EXPECT_LE(pop, hi) << p.id.value;
    }
}

TEST_F(DefaultWorld, StateIndustryWithinItsFormulas) {
    const Geography& geo = *geo_;
    const WorldState& w = *world_;
    ASSERT_EQ(w.states.size(), geo.states.size());
    for (const StateGeo& s : geo.states) {
        const StateData& d = w.states[s.id.index()];
        // Infrastructure lies in 1..5, and there is one deposit entry per resource in the content.
        EXPECT_GE(d.infrastructure, 1);
        EXPECT_LE(d.infrastructure, 5);
        EXPECT_EQ(d.deposits.size(), content_->resources.size());
        std::uint64_t pop = 0;
        for (const ProvinceId p : s.provinces) pop += w.provinces[p.index()].population;
        // For example, infrastructure 3 and 4 provinces give 9 slots, so civilian factories are
        // capped at 2*9/3 = 6.
        const std::uint64_t slots = d.infrastructure + s.provinces.size() + 2;
        // One factory per 150 million of population, scaled by a 60..140 percent roll. A
        // population of 300 million gives 120..280, so with the cap above civilian factories must
        // be exactly 6.
        const std::uint64_t least = pop * 60 / 150'000'000;
        const std::uint64_t most = pop * 140 / 150'000'000;
        EXPECT_GE(d.civilian_factories, std::min(2 * slots / 3, least)) << s.id.value;
        EXPECT_LE(d.civilian_factories, std::min(2 * slots / 3, most)) << s.id.value;
        // Military factories take at most the slots left after civilian ones, and otherwise 2/5 of
        // the population bounds. With 6 of 9 slots used, min(3, 112) = 3.
        EXPECT_LE(d.military_factories, std::min(slots - d.civilian_factories, 2 * most / 5)) << s.id.value;
        EXPECT_GE(d.military_factories, std::min(slots - d.civilian_factories, 2 * least / 5)) << s.id.value;
    }
}

TEST_F(DefaultWorld, ForcesFollowPopulationAndFactories) {
    const Geography& geo = *geo_;
    const WorldState& w = *world_;
    const std::size_t n = w.countries.size();
    std::vector<std::uint64_t> pop(n, 0);
    std::vector<std::uint64_t> military(n, 0);
    std::vector<std::uint64_t> divisions(n, 0);
    std::vector<std::uint64_t> commanders(n, 0);
    std::vector<std::uint64_t> armies(n, 0);
    for (const ProvinceState& p : w.provinces) {
        // Only owned provinces count, so sea population is left out.
        if (p.owner) pop[p.owner->index()] += p.population;
    }
    for (const StateGeo& s : geo.states) {
        // A state's owner is read from its seed province, which is enough because states are never
        // split.
        if (const auto o = w.provinces[s.seed.index()].owner)
            military[o->index()] += w.states[s.id.index()].military_factories;
    }
    for (const Division& d : w.divisions) {
        ++divisions[d.owner.index()];
        // Each division must belong to an army that exists, has the same owner, and stands on its
        // owner's own land.
        ASSERT_TRUE(d.army);
        const Army* a = w.army(*d.army);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->owner, d.owner);
        EXPECT_EQ(w.provinces[d.location.index()].owner, d.owner);
    }
    for (const Commander& c : w.commanders) ++commanders[c.owner.index()];
    for (const Army& a : w.armies) {
        ++armies[a.owner.index()];
        ASSERT_TRUE(a.commander);
    }
    // Clamped to at least 1 so that the rounding-up division below never divides by zero.
    const std::uint64_t per_army = std::max<std::uint32_t>(1, content_->rules.divisions_per_army);
    for (std::size_t i = 0; i < n; ++i) {
        const Country& c = w.countries[i];
        // Below 5 million people a country gets 1 division; otherwise one per 5 million, at most
        // 20. For example, 12 million gives 2 and 150 million gives 20.
        const std::uint64_t want = pop[i] < 5'000'000 ? 1 : std::min<std::uint64_t>(pop[i] / 5'000'000, 20);
        EXPECT_EQ(divisions[i], want) << c.tag;
        EXPECT_EQ(c.military.raised, want) << c.tag;
        EXPECT_EQ(c.military.manpower, pop[i] / 100) << c.tag;
        // Division rounding up: 7 divisions at 3 per army need 3 armies. Commanders are one more
        // than that number.
        const std::uint64_t wanted_armies = (divisions[i] + per_army - 1) / per_army;
        EXPECT_EQ(commanders[i], wanted_armies + 1) << c.tag;
        EXPECT_GE(armies[i], 1u) << c.tag;
        EXPECT_LE(armies[i], wanted_armies) << c.tag;
        std::uint64_t on_lines = 0;
        // Every military factory a country owns is assigned to one of its production lines.
        for (const ProductionLine& l : c.economy.lines) on_lines += l.factories;
        EXPECT_EQ(on_lines, military[i]) << c.tag;
        // Institutes at the capital, 1 to 6.
        const StateData& capital_state = w.states[geo.province(c.capital).state->index()];
        EXPECT_GE(capital_state.research_institutes, 1u) << c.tag;
        EXPECT_LE(capital_state.research_institutes, 6u) << c.tag;
    }
    // Fleets start in coastal provinces owned by their own country.
    for (const Fleet& f : w.fleets) {
        EXPECT_EQ(w.provinces[f.location.index()].owner, f.owner);
        EXPECT_TRUE(geo.province(f.location).coastal);
    }
}

}  // namespace
}  // namespace corvane
