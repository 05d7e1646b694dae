// Border wars: every pair of living countries whose controlled land touches goes
// to war once, the lower id attacking.

#include <gtest/gtest.h>

#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/war/war.hpp"
#include "sim/war_fixture.hpp"

namespace corvane {
namespace {

using testing::WarFixture;

struct BorderCase {
    std::string_view name;
    std::function<void(const WarFixture&, WorldState&)> set_up;
    /// The wars afterwards as (attacker, defender), those set up first included.
    std::vector<std::pair<CountryId, CountryId>> wars;
};

constexpr CountryId A = WarFixture::A, B = WarFixture::B, C = WarFixture::C, N = WarFixture::N;

TEST(BorderWars, TouchingLivingPairsNotAtWar) {
    // On the plain fixture A meets B twice (a_forest/b_cap, a_hills/b_port), B
    // meets C at b_hills/c_mount and N at b_hills and b_port, and N meets C at
    // c_desert; A and C never touch.
    const BorderCase cases[] = {
        {"plain", [](const WarFixture&, WorldState&) {}, {{A, B}, {B, C}, {B, N}, {C, N}}},
        {"dead country",
         [](const WarFixture&, WorldState& w) { w.countries[N.index()].alive = false; },
         {{A, B}, {B, C}}},
        {"at war already, either way round",
         [](const WarFixture&, WorldState& w) {
             testing::declare_war(w, B, A);
             testing::declare_war(w, C, N);
         },
         {{B, A}, {C, N}, {B, C}, {B, N}}},
        {"unowned land joins no one",
         [](const WarFixture& f, WorldState& w) {
             w.provinces[f.n_cap.index()].owner.reset();
             w.provinces[f.n_cap.index()].controller.reset();
         },
         {{A, B}, {B, C}}},
        {"control counts, not ownership",
         [](const WarFixture& f, WorldState& w) { w.provinces[f.a_hills.index()].controller = C; },
         {{A, B}, {A, C}, {B, C}, {B, N}, {C, N}}},
        {"land across the sea is no border",
         [](const WarFixture& f, WorldState& w) {
             w.provinces[f.isle.index()].owner = A;
             w.provinces[f.isle.index()].controller = A;
         },
         {{A, B}, {B, C}, {B, N}, {C, N}}},
        {"a sea zone joins no one, whoever it is marked for",
         [](const WarFixture& f, WorldState& w) { w.provinces[f.west.index()].controller = C; },
         {{A, B}, {B, C}, {B, N}, {C, N}}},
    };
    const WarFixture f;
    for (const BorderCase& c : cases) {
        SCOPED_TRACE(c.name);
        WorldState w = f.world();
        w.date = GameDate::make(1937, 5, 3, 14);
        c.set_up(f, w);
        const std::size_t before = w.wars.size();

        EXPECT_EQ(war::border_wars(f.geo(), w), c.wars.size() - before);
        std::vector<std::pair<CountryId, CountryId>> got;
        for (const War& war : w.wars) {
            got.emplace_back(war.attacker, war.defender);
            EXPECT_EQ(war.since, w.date);
        }
        EXPECT_EQ(got, c.wars);

        // Everyone who touches is at war now: a second call adds nothing.
        const std::vector<War> wars = w.wars;
        EXPECT_EQ(war::border_wars(f.geo(), w), 0u);
        EXPECT_EQ(w.wars, wars);
    }
}

}  // namespace
}  // namespace corvane
