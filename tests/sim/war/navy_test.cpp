// Fleets, missions and mission kinds: JSON forms, fleet numbering and the
// starting fleet of a new country.

#include "sim/war/navy.hpp"

#include <gtest/gtest.h>

#include "sim/content/content.hpp"
#include "sim/world/geo.hpp"
#include "sim/json_cases.hpp"

namespace corvane {
namespace {

using testing::ReadCase;

// Each round trip reads the JSON and writes back the same text, so field order and both the null
// and object forms of `movement` and `mission` are kept. When `movement` and `mission` are left
// out they read as empty, but writing puts them back as explicit nulls.
TEST(Fleet, FormsAndDefaults) {
    testing::expect_round_trip<Fleet>(
        R"({"id":3,"owner":5,"number":2,"location":1187,"ships":[4,1,0,2],"wear":[12,0,0,0],"organization":1000,"movement":null,"mission":{"kind":"Blockade","area":1190}})");
    testing::expect_round_trip<Fleet>(
        R"({"id":0,"owner":0,"number":1,"location":9,"ships":[1],"wear":[0],"organization":600,"movement":{"path":[10,11],"progress":900},"mission":{"kind":"Patrol","area":11}})");
    const Fleet f = testing::read_ok<Fleet>(
        R"({"id":3,"owner":5,"number":2,"location":1187,"ships":[4],"wear":[0],"organization":800})");
    EXPECT_EQ(f.movement, std::nullopt);
    EXPECT_EQ(f.mission, std::nullopt);
    EXPECT_EQ(json::to_string(f),
              R"({"id":3,"owner":5,"number":2,"location":1187,"ships":[4],"wear":[0],"organization":800,"movement":null,"mission":null})");
}

// The array case gives 7 values where the positional form needs all 9 fields. A plain integer is
// rejected before any field is looked at.
TEST(Fleet, ReadingErrors) {
    const ReadCase cases[] = {
        {R"({"id":3,"owner":5,"number":2,"location":1187,"ships":[4],"organization":800})",
         "missing field `wear` at line 1 column 76"},
        {R"({"id":3,"owner":5,"number":2,"location":1187,"ships":[4],"wear":[0],"organization":800,"mission":null,"mission":null})",
         "duplicate field `mission` at line 1 column 111"},
        {R"([3,5,2,1187,[4],[0],800])", "invalid length 7, expected struct Fleet with 9 elements at line 1 column 24"},
        {"7", "invalid type: integer `7`, expected struct Fleet at line 1 column 1"},
    };
    testing::expect_reads<Fleet>(cases);
}

// A mission reads from an object with fields in any order or from a two-element array of kind then
// area. An unknown field such as `extra` is ignored. The kind may be written as a bare string or
// as a one-key object with a null value.
TEST(Mission, FormsAndErrors) {
    testing::expect_round_trip<Mission>(R"({"kind":"Patrol","area":40})");
    EXPECT_EQ(testing::read_ok<Mission>(R"(["Blockade",41])"), (Mission{MissionKind::Blockade, ProvinceId{41}}));
    EXPECT_EQ(testing::read_ok<Mission>(R"({"area":41,"extra":null,"kind":{"Blockade":null}})"),
              (Mission{MissionKind::Blockade, ProvinceId{41}}));
    EXPECT_EQ(testing::read_ok<MissionKind>(R"("Patrol")"), MissionKind::Patrol);
    const ReadCase cases[] = {
        {R"({"kind":"Patrol"})", "missing field `area` at line 1 column 17"},
        {R"(["Patrol"])", "invalid length 1, expected struct Mission with 2 elements at line 1 column 10"},
        {R"({"kind":"Escort","area":1})", "unknown variant `Escort`, expected `Patrol` or `Blockade` at line 1 column 16"},
        {R"({"kind":"Patrol","area":1,"kind":"Patrol"})", "duplicate field `kind` at line 1 column 32"},
        {"null", "invalid type: null, expected struct Mission at line 1 column 4"},
    };
    testing::expect_reads<Mission>(cases);
}

// A stand-in world with the fields fleets are made from.
struct FakeProvince {
    std::optional<CountryId> owner;
};
struct FakeCountry {
    ProvinceId capital;
};
// `navy::spawn` and `navy::starting_fleet` are given this world, so it carries just the provinces'
// owners, the countries' capitals, the fleet list and the id counter they use.
struct FakeWorld {
    std::vector<FakeProvince> provinces;
    std::vector<FakeCountry> countries;
    std::vector<Fleet> fleets;
    // The next fleet id is shared by all countries and only ever grows; removing fleets does not
    // lower it.
    std::uint32_t next_fleet = 0;
};

// Four ship classes whose starting counts are 6, 2, 1 and 3 per ten factories. No other ship field
// is set.
content::Content ship_content() {
    content::Content c;
    for (const std::uint32_t per_ten : {6u, 2u, 1u, 3u}) {
        content::ShipDef s;
        s.start_per_ten_factories = per_ten;
        c.ships.push_back(s);
    }
    return c;
}

TEST(Navy, StartingShips) {
    const content::Content c = ship_content();
    // Each count is factories times the rate, divided by 10 and rounded down: 25 x 6 / 10 = 15, 25
    // x 1 / 10 = 2 (2.5 down), 25 x 3 / 10 = 7 (7.5 down).
    EXPECT_EQ(navy::starting_ships(c, 25), (std::vector<std::uint32_t>{15, 5, 2, 7}));
    // 3 x 6 / 10 = 1, and the other products (6, 3, 9) are below 10, so they give 0.
    EXPECT_EQ(navy::starting_ships(c, 3), (std::vector<std::uint32_t>{1, 0, 0, 0}));
    EXPECT_EQ(navy::starting_ships(c, 0), (std::vector<std::uint32_t>{0, 0, 0, 0}));
    // 32-bit product: 2^31 x 6 wraps to 2^32 x 3 = 0 (mod 2^32), then / 10.
    EXPECT_EQ(navy::starting_ships(c, 0x80000000u)[0], 0u);
    // The result has one entry per ship class, so content with no classes gives an empty list.
    EXPECT_TRUE(navy::starting_ships(content::Content{}, 25).empty());
    // The base content's destroyers, cruisers, battleships and submarines.
    EXPECT_EQ(navy::starting_ships(*content::Content::base(), 25), (std::vector<std::uint32_t>{15, 5, 2, 7}));
}

TEST(Navy, SpawnNumbersAndIds) {
    FakeWorld w;
    // Every spawned fleet starts in province 1 with ships {2, 0}. Its wear list gets one zero per
    // ship class.
    const auto spawn = [&w](std::uint16_t owner) {
        return navy::spawn(w, CountryId{owner}, ProvinceId{1}, {2, 0});
    };
    EXPECT_EQ(spawn(0), FleetId{0});
    EXPECT_EQ(spawn(0), FleetId{1});
    EXPECT_EQ(spawn(1), FleetId{2});  // ids grow across countries
    EXPECT_EQ(spawn(0), FleetId{3});
    EXPECT_EQ(w.next_fleet, 4u);
    // Fleet numbers count per owner: country 1's first fleet is number 1 although it has id 2.
    EXPECT_EQ(w.fleets[2].number, 1u);
    EXPECT_EQ(w.fleets[3].number, 3u);
    EXPECT_EQ(w.fleets[3].wear, (std::vector<std::uint32_t>{0, 0}));
    EXPECT_EQ(w.fleets[3].organization, 1000u);
    EXPECT_EQ(w.fleets[3].movement, std::nullopt);
    EXPECT_EQ(w.fleets[3].mission, std::nullopt);

    w.fleets.pop_back();  // country 0's fleet number 3 is gone: its number is given again
    EXPECT_EQ(spawn(0), FleetId{4});
    EXPECT_EQ(w.fleets.back().number, 3u);
    w.fleets.erase(w.fleets.begin() + 1);  // number 2 alone is gone: the next is 4
    // The new number is one above the highest number country 0 still holds (3). The gap left at 2
    // is not filled again.
    spawn(0);
    EXPECT_EQ(w.fleets.back().number, 4u);
}

/// A row of provinces at x = 0, 1, 2, ... (y = 0) with the given flags.
Geography row_map(const std::vector<std::pair<bool, bool>>& sea_coastal) {
    Geography g;
    for (std::size_t i = 0; i < sea_coastal.size(); ++i) {
        ProvinceGeo p;
        p.id = ProvinceId{static_cast<std::uint32_t>(i)};
        // Centres lie on one line at x equal to the id, so the distance between two provinces is
        // the difference of their ids.
        p.centre = Vec2{static_cast<float>(i), 0.0f};
        p.sea = sea_coastal[i].first;
        p.coastal = sea_coastal[i].second;
        g.provinces.push_back(p);
    }
    return g;
}

TEST(Navy, StartingFleetAtNearestOwnedPort) {
    const content::Content c = ship_content();
    // 0 coast (country 1), 1 coast (country 0), 2 inland capital (country 0),
    // 3 coast (country 0, occupied does not matter), 4 sea, 5 coast (country 0).
    const Geography g = row_map({{false, true}, {false, true}, {false, false}, {false, true}, {true, false}, {false, true}});
    FakeWorld w;
    // Province 4 is open sea and has no owner. Country 0's capital is the inland province 2 and
    // country 1's is province 0.
    w.provinces = {{CountryId{1}}, {CountryId{0}}, {CountryId{0}}, {CountryId{0}}, {}, {CountryId{0}}};
    w.countries = {{ProvinceId{2}}, {ProvinceId{0}}};

    // Provinces 1 and 3 lie equally far from the capital: the lower id wins.
    EXPECT_EQ(navy::starting_fleet(g, c, w, CountryId{0}, 25), FleetId{0});
    ASSERT_EQ(w.fleets.size(), 1u);
    EXPECT_EQ(w.fleets[0].location, ProvinceId{1});
    EXPECT_EQ(w.fleets[0].owner, CountryId{0});
    EXPECT_EQ(w.fleets[0].ships, (std::vector<std::uint32_t>{15, 5, 2, 7}));

    // Equal distances go to the lower id; a far coast is still used when it is the only one.
    w.provinces[0].owner.reset();
    w.provinces[1].owner = CountryId{1};
    w.provinces[3].owner = CountryId{1};
    w.countries[1].capital = ProvinceId{2};
    // The id counter is already 1 after the first fleet. With 3 factories only the first class
    // gets a ship (3 x 6 / 10 = 1).
    EXPECT_EQ(navy::starting_fleet(g, c, w, CountryId{1}, 3), FleetId{1});
    EXPECT_EQ(w.fleets[1].location, ProvinceId{1});
    EXPECT_EQ(w.fleets[1].ships, (std::vector<std::uint32_t>{1, 0, 0, 0}));
    w.provinces[5].owner = CountryId{1};
    w.provinces[1].owner = CountryId{0};
    w.provinces[3].owner = CountryId{0};
    // With the capital at 0, country 1's only coast is province 5, five away.
    w.countries[1].capital = ProvinceId{0};
    EXPECT_EQ(navy::starting_fleet(g, c, w, CountryId{1}, 10), FleetId{2});
    EXPECT_EQ(w.fleets[2].location, ProvinceId{5});
    // Country 1 already has fleet number 1, so this one is number 2.
    EXPECT_EQ(w.fleets[2].number, 2u);
}

TEST(Navy, NoStartingFleet) {
    const Geography g = row_map({{false, false}, {false, true}, {true, false}});
    FakeWorld w;
    w.provinces = {{CountryId{0}}, {CountryId{1}}, {}};
    w.countries = {{ProvinceId{0}}, {ProvinceId{1}}};
    const content::Content c = ship_content();
    EXPECT_EQ(navy::starting_fleet(g, c, w, CountryId{0}, 25), std::nullopt);  // no coast of its own
    // 1 factory makes 6 / 10 = 0 ships of every class, and an all-empty fleet is not made.
    EXPECT_EQ(navy::starting_fleet(g, c, w, CountryId{1}, 1), std::nullopt);   // no ship would be made
    EXPECT_EQ(navy::starting_fleet(g, content::Content{}, w, CountryId{1}, 25), std::nullopt);  // no ship classes
    EXPECT_EQ(navy::starting_fleet(g, c, w, CountryId{2}, 25), std::nullopt);  // no such country
    w.countries[1].capital = ProvinceId{9};
    EXPECT_EQ(navy::starting_fleet(g, c, w, CountryId{1}, 25), std::nullopt);  // capital off the map
    // Each call that finds no fleet to make leaves the fleet list and the id counter untouched.
    EXPECT_TRUE(w.fleets.empty());
    EXPECT_EQ(w.next_fleet, 0u);
}

}  // namespace
}  // namespace corvane
