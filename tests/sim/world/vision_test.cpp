// Fog of war on the hand-built chain map:
//     0 - 1 - 2 - 3 - 4 - 5 ~ 6 ~ 7
// ARN controls 0 and 1 (division in 1), BEL 2 and 3 (division in 3), COR 4 and 5
// (fleet in 6), DUN nothing.

#include "sim/world/vision.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "sim/world/geo.hpp"
#include "sim/world/world.hpp"
#include "sim/world_fixture.hpp"

namespace corvane {
namespace {

/// The visible provinces as a string of 0 and 1 in id order.
std::string seen(const Geography& geo, const WorldState& w, std::uint16_t country) {
    // visible gives one flag per province in id order, and each becomes '1' or '0'.
    std::string out;
    for (const std::uint8_t v : vision::visible(geo, w, CountryId{country})) out += v ? '1' : '0';
    return out;
}

TEST(Vision, EyesRevealThemselvesAndOneRing) {
    // The chain map lays out the eight provinces from the header. Neighbours are the provinces on
    // each side.
    const Geography geo = testing::chain_map();
    struct Case {
        const char* what;
        std::function<void(WorldState&)> setup;
        std::uint16_t country;
        const char* visible;
    };
    // For example, ARN controls 0 and 1, and the ring around 1 adds 2, giving 11100000. BEL
    // controls 2 and 3, and its ring adds 1 and 4, giving 01111000. COR's control of 4 and 5 plus
    // its fleet at 6 reveals 3 through 7.
    const Case cases[] = {
        {"own control", [](WorldState&) {}, 0, "11100000"},
        {"control and a division inside it", [](WorldState&) {}, 1, "01111000"},
        {"a fleet at sea reveals its zone and the coast and sea next to it", [](WorldState&) {}, 2, "00011111"},
        {"nothing controlled, no forces", [](WorldState&) {}, 3, "00000000"},
        {"ownership does not count, control does",
         [](WorldState& w) {
             // With the first division gone, ARN no longer has its division in 1.
             w.divisions.erase(w.divisions.begin());
             // BEL now controls 1, so ARN is left with only province 0 and its neighbour 1.
             w.provinces[1].controller = CountryId{1};
         },
         0, "11000000"},
        {"an occupier sees what it controls",
         [](WorldState& w) { w.provinces[1].controller = CountryId{1}; }, 1, "11111000"},
        {"an allied division deep in enemy land",
         [](WorldState& w) {
             // Alliance ids are compared as values, so any equal number makes the two countries
             // allies.
             w.countries[0].alliance = 3;
             w.countries[3].alliance = 3;
             // DUN's new division in 5 lends ARN the view of 4, 5 and 6 on top of ARN's own 0, 1
             // and 2.
             w.spawn_division(CountryId{3}, 0, ProvinceId{5}, 0);
         },
         0, "11101110"},
        {"a dead ally's control and a dead country's own division",
         [](WorldState& w) {
             // COR is dead but still allied to DUN, and its control of 4 and 5 and its fleet at 6
             // still reveal 3 through 7.
             w.countries[2].alive = false;
             w.countries[2].alliance = 1;
             w.countries[3].alliance = 1;
             // DUN's own division in 0 reveals 0 and 1, so only province 2 stays hidden, giving
             // 11011111.
             w.spawn_division(CountryId{3}, 0, ProvinceId{0}, 0);
         },
         3, "11011111"},
        {"allies of another alliance lend nothing",
         [](WorldState& w) {
             // ARN and BEL hold different alliance ids, so neither lends the other anything.
             w.countries[0].alliance = 1;
             w.countries[1].alliance = 2;
         },
         0, "11100000"},
        {"a country without forces allied to one with them",
         [](WorldState& w) {
             // BEL sees 1 through 4 itself, and ally COR adds 5 through 7.
             w.countries[1].alliance = 5;
             w.countries[2].alliance = 5;
         },
         1, "01111111"},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh fixture, so one case's setup never carries into the next.
        WorldState w = testing::fixture_world();
        c.setup(w);
        EXPECT_EQ(seen(geo, w, c.country), c.visible) << c.what;
    }
}

TEST(Vision, OneFlagPerProvinceOfTheMap) {
    const Geography geo = testing::chain_map();
    const WorldState w = testing::fixture_world();
    // visible returns a flag for every province of the map, sea included.
    EXPECT_EQ(vision::visible(geo, w, CountryId{0}).size(), geo.provinces.size());
    const Geography empty;
    // An empty map gives an empty result, even for a country id that the empty world does not
    // hold.
    EXPECT_TRUE(vision::visible(empty, WorldState{}, CountryId{0}).empty());
}

}  // namespace
}  // namespace corvane
