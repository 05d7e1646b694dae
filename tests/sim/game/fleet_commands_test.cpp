// The fleet commands on the small theatre: forming, moving, missions, disbanding
// and merging, every refusal in its order and leaving the world as it was.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "sim/content/content.hpp"
#include "sim/game/simulation.hpp"
#include "sim/war/navy.hpp"
#include "sim/war_fixture.hpp"

namespace corvane {
namespace {

using testing::WarFixture;
using Ships = std::vector<std::uint32_t>;
// Short names for the fixture's three countries.
constexpr CountryId A = WarFixture::A;
constexpr CountryId B = WarFixture::B;
constexpr CountryId C = WarFixture::C;

/// The theatre as a simulation. A has fleet 0 (two destroyers, organization 900)
/// in west and fleet 1 (a cruiser, worn) in a_port; B has fleet 2 in middle. A
/// holds 10 of each warship in stock. An extra sea zone, far, has no neighbour.
struct Navy {
    // Members are initialised in declaration order. lost_sea adds its sea zone to f.map before
    // make builds the simulation from f.map.g, so the zone is on the simulation's map.
    WarFixture f;
    ProvinceId lost_sea;
    Simulation sim;

    // The base content is used unless a test passes a modified copy.
    explicit Navy(std::shared_ptr<const content::Content> c = content::Content::base())
        : lost_sea(f.map.province(Terrain::Ocean, {90, 90})), sim(make(c)) {}

    // f.content is set first so f.world() uses the same content. Each ship class's equipment entry
    // is set to 10, so classes sharing one equipment share a single stock of 10.
    Simulation make(std::shared_ptr<const content::Content> c) {
        f.content = c;
        WorldState w = f.world();
        for (const content::ShipDef& s : c->ships) w.countries[A.index()].economy.equipment[s.equipment.index()] = 10;
        // add_fleet returns the new fleet, so its organization or wear can be set on the same
        // line; fleets get ids 0, 1 and 2 in this order.
        testing::add_fleet(w, A, f.west, WarFixture::ships(2)).organization = 900;
        testing::add_fleet(w, A, f.a_port, WarFixture::ships(0, 1)).wear = {0, 40, 0, 0};
        testing::add_fleet(w, B, f.middle, WarFixture::ships(1));
        return Simulation(f.map.g, std::move(w), {}, c);
    }

    WorldState& w() { return sim.state; }
    // i is a position in the fleet vector, not a FleetId. After a disband the positions shift, and
    // at() throws on a position that is gone.
    Fleet& fleet(std::size_t i) { return sim.state.fleets.at(i); }
    // Reads the equipment entry behind a ship class, so two classes with the same equipment read
    // the same number.
    std::uint64_t stock(CountryId c, std::size_t ship_class) {
        return w().countries[c.index()].economy.equipment[sim.content->ships[ship_class].equipment.index()];
    }
    // Every fleet command, applied or refused, must report no events.
    std::string_view run(const Command& c) {
        TickReport report;
        const Result<Ok, std::string_view> r = sim.apply(c, report);
        EXPECT_TRUE(report.events.empty());
        return r ? std::string_view{} : r.error();
    }
};

TEST(FleetCommands, RefusalsInOrderChangeNothing) {
    struct Case {
        const char* name;
        Command command;
        std::string_view want;
    };
    const WarFixture f;
    // Province 99 is off the map, and country 9 does not exist.
    const ProvinceId outside{99};
    const CountryId nowhere{9};
    // Forming checks the country, then an own-held port, then that some ship is asked for, then
    // stock. List entries past the ship classes are ignored, so {0, 0, 0, 0, 5} asks for nothing.
    // In MergeFleet the first fleet is merged into the second.
    const Case cases[] = {
        {"forming for no country", cmd::CreateFleet{nowhere, f.a_port, {1}}, "no such country"},
        {"forming off the map", cmd::CreateFleet{A, outside, {1}}, "not a port of yours"},
        {"forming at sea", cmd::CreateFleet{A, f.west, {1}}, "not a port of yours"},
        {"forming inland", cmd::CreateFleet{A, f.a_cap, {1}}, "not a port of yours"},
        {"forming in an ally's port", cmd::CreateFleet{A, f.b_port, {1}}, "not a port of yours"},
        {"forming in an own port an enemy holds", cmd::CreateFleet{A, f.a_hills, {1}}, "not a port of yours"},
        {"forming nothing", cmd::CreateFleet{A, f.a_port, {0, 0, 0, 0, 5}}, "a fleet needs ships"},
        {"forming from an empty list", cmd::CreateFleet{A, f.a_port, {}}, "a fleet needs ships"},
        {"forming beyond the stock", cmd::CreateFleet{A, f.a_port, {1, 11}}, "not enough ships in stock"},
        {"moving no fleet", cmd::MoveFleet{A, FleetId{9}, f.middle}, "no such fleet"},
        {"moving another's fleet", cmd::MoveFleet{A, FleetId{2}, f.west}, "not your fleet"},
        {"moving off the map", cmd::MoveFleet{A, FleetId{0}, outside}, "no such province"},
        {"moving where it is", cmd::MoveFleet{A, FleetId{0}, f.west}, "no way by sea"},
        {"moving inland", cmd::MoveFleet{A, FleetId{0}, f.a_cap}, "no way by sea"},
        {"moving to an enemy port", cmd::MoveFleet{A, FleetId{0}, f.c_port}, "no way by sea"},
        {"moving to a sea without way", cmd::MoveFleet{A, FleetId{0}, ProvinceId{16}}, "no way by sea"},
        {"mission of no fleet", cmd::SetFleetMission{A, FleetId{9}, std::nullopt}, "no such fleet"},
        {"mission of another's fleet", cmd::SetFleetMission{B, FleetId{0}, std::nullopt}, "not your fleet"},
        {"mission on land", cmd::SetFleetMission{A, FleetId{0}, Mission{MissionKind::Patrol, f.a_port}},
         "a mission is at sea"},
        {"mission off the map", cmd::SetFleetMission{A, FleetId{0}, Mission{MissionKind::Blockade, outside}},
         "a mission is at sea"},
        {"mission without way", cmd::SetFleetMission{A, FleetId{0}, Mission{MissionKind::Blockade, ProvinceId{16}}},
         "no way by sea"},
        {"disbanding no fleet", cmd::DisbandFleet{A, FleetId{9}}, "no such fleet"},
        {"disbanding another's fleet", cmd::DisbandFleet{B, FleetId{1}}, "not your fleet"},
        {"disbanding at sea", cmd::DisbandFleet{A, FleetId{0}}, "a fleet is laid up in port"},
        {"merging into no fleet", cmd::MergeFleet{A, FleetId{0}, FleetId{9}}, "no such fleet"},
        {"merging no fleet", cmd::MergeFleet{A, FleetId{9}, FleetId{0}}, "no such fleet"},
        {"merging another's fleet", cmd::MergeFleet{A, FleetId{2}, FleetId{0}}, "not your fleet"},
        {"merging into another's fleet", cmd::MergeFleet{A, FleetId{0}, FleetId{2}}, "not your fleet"},
        {"merging into itself", cmd::MergeFleet{A, FleetId{0}, FleetId{0}}, "fleets must be in the same place to merge"},
        {"merging apart", cmd::MergeFleet{A, FleetId{1}, FleetId{0}}, "fleets must be in the same place to merge"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh theatre, so an applied command cannot affect later cases.
        Navy n;
        // With A and B allied, b_port is an ally's port, which is still not A's own for forming.
        testing::ally(n.w(), {A, B});
        // a_hills stays A's but is held by C, so it is an own port held by an enemy.
        n.w().provinces[f.a_hills.index()].controller = C;
        const std::string before = json::to_string(n.w());
        EXPECT_EQ(n.run(c.command), c.want);
        EXPECT_EQ(json::to_string(n.w()), before);
    }
}

TEST(FleetCommands, FormingTakesShipsFromStock) {
    Navy n;
    const WarFixture& f = n.f;
    // A longer list ignores the extra entries; a new fleet forms at a_hills.
    ASSERT_EQ(n.run(cmd::CreateFleet{A, f.a_hills, {2, 0, 1, 0, 7}}), "");
    ASSERT_EQ(n.w().fleets.size(), 4u);
    const Fleet& made = n.fleet(3);
    EXPECT_EQ(made.id, FleetId{3});
    EXPECT_EQ(made.number, 3u);
    EXPECT_EQ(made.location, f.a_hills);
    EXPECT_EQ(made.ships, WarFixture::ships(2, 0, 1));
    // A newly formed fleet starts at organization 1000, unlike the 900 of fleet 0.
    EXPECT_EQ(made.organization, 1000u);
    // Stock drops by the ships taken: 10 − 2 = 8 for class 0, and 10 − 1 = 9 for class 2.
    EXPECT_EQ(n.stock(A, 0), 8u);
    EXPECT_EQ(n.stock(A, 2), 9u);

    // A shorter list counts the missing classes as 0; the ships join the fleet
    // already in port, which keeps its wear and organization, and no id is spent.
    n.fleet(1).organization = 700;
    n.fleet(1).mission = Mission{MissionKind::Patrol, f.west};
    ASSERT_EQ(n.run(cmd::CreateFleet{A, f.a_port, {2}}), "");
    EXPECT_EQ(n.w().fleets.size(), 4u);
    // next_fleet stays at 4 because joining an existing fleet spends no id.
    EXPECT_EQ(n.w().next_fleet, 4u);
    // The existing cruiser plus the 2 new ships of class 0.
    EXPECT_EQ(n.fleet(1).ships, WarFixture::ships(2, 1));
    EXPECT_EQ(n.fleet(1).wear, (Ships{0, 40, 0, 0}));
    EXPECT_EQ(n.fleet(1).organization, 700u);
    EXPECT_EQ(n.fleet(1).mission, (Mission{MissionKind::Patrol, f.west}));
    // 8 − 2 = 6 ships of class 0 are left.
    EXPECT_EQ(n.stock(A, 0), 6u);

    // The whole stock of a class may go.
    ASSERT_EQ(n.run(cmd::CreateFleet{A, f.a_port, {6}}), "");
    EXPECT_EQ(n.stock(A, 0), 0u);
}

TEST(FleetCommands, ClassesSharingAnEquipmentDrawOnOneStock) {
    // Cruisers built as destroyers: 10 in stock cover 6 + 4 but not 6 + 5.
    auto shared = std::make_shared<content::Content>(*content::Content::base());
    // Class 1 now draws on class 0's equipment, whose single stock make set to 10.
    shared->ships[1].equipment = shared->ships[0].equipment;
    Navy n(shared);
    // 6 + 5 = 11 is more than 10. The sum over classes is checked before anything is drawn, so the
    // stock is still 10.
    EXPECT_EQ(n.run(cmd::CreateFleet{A, n.f.a_port, {6, 5}}), "not enough ships in stock");
    EXPECT_EQ(n.stock(A, 0), 10u);
    // 6 + 4 = 10 uses the shared stock exactly.
    ASSERT_EQ(n.run(cmd::CreateFleet{A, n.f.a_port, {6, 4}}), "");
    EXPECT_EQ(n.stock(A, 0), 0u);
    // The ships join fleet 1 at a_port: 6 of class 0, and its existing cruiser plus 4, giving 5 of
    // class 1.
    EXPECT_EQ(n.fleet(1).ships, WarFixture::ships(6, 5));
}

TEST(FleetCommands, MovingEndsTheMission) {
    Navy n;
    const WarFixture& f = n.f;
    n.fleet(0).mission = Mission{MissionKind::Blockade, f.west};
    // A route under way with progress 900 is set, to show a new order replaces it.
    n.fleet(0).movement = Movement{{f.middle}, 900};
    ASSERT_EQ(n.run(cmd::MoveFleet{A, FleetId{0}, f.east}), "");
    // The new path runs from west through middle to east and does not include the current zone.
    // Progress goes back to 0, and the mission is cleared.
    EXPECT_EQ(n.fleet(0).movement, (Movement{{f.middle, f.east}, 0}));
    EXPECT_EQ(n.fleet(0).mission, std::nullopt);
    // An ally's port is a port to sail to.
    testing::ally(n.w(), {A, B});
    // Once A and B are allied, b_port can be reached: from a_port through west and middle.
    ASSERT_EQ(n.run(cmd::MoveFleet{A, FleetId{1}, f.b_port}), "");
    EXPECT_EQ(n.fleet(1).movement, (Movement{{f.west, f.middle, f.b_port}, 0}));
}

TEST(FleetCommands, MissionsAreSetWithoutSailing) {
    Navy n;
    const WarFixture& f = n.f;
    // The fleet's own zone needs no route; another is tested for one but not sailed.
    ASSERT_EQ(n.run(cmd::SetFleetMission{A, FleetId{0}, Mission{MissionKind::Patrol, f.west}}), "");
    EXPECT_EQ(n.fleet(0).mission, (Mission{MissionKind::Patrol, f.west}));
    // A route in progress, to show that setting a mission leaves movement alone.
    n.fleet(1).movement = Movement{{f.west}, 10};
    // east is checked for a sea route, but the fleet's movement is not changed.
    ASSERT_EQ(n.run(cmd::SetFleetMission{A, FleetId{1}, Mission{MissionKind::Blockade, f.east}}), "");
    EXPECT_EQ(n.fleet(1).mission, (Mission{MissionKind::Blockade, f.east}));
    EXPECT_EQ(n.fleet(1).movement, (Movement{{f.west}, 10}));
    // Clearing the mission also leaves movement untouched.
    ASSERT_EQ(n.run(cmd::SetFleetMission{A, FleetId{1}, std::nullopt}), "");
    EXPECT_EQ(n.fleet(1).mission, std::nullopt);
    EXPECT_EQ(n.fleet(1).movement, (Movement{{f.west}, 10}));
}

TEST(FleetCommands, DisbandingReturnsEveryShipWhateverItsWear) {
    Navy n;
    ASSERT_EQ(n.run(cmd::DisbandFleet{A, FleetId{1}}), "");
    // Fleet 1's one cruiser had wear 40, yet it returns as a whole ship: 10 + 1 = 11.
    EXPECT_EQ(n.stock(A, 1), 11u);
    ASSERT_EQ(n.w().fleets.size(), 2u);
    // The disbanded fleet is erased, so B's fleet (id 2) moves to position 1 and keeps its id.
    EXPECT_EQ(n.fleet(1).id, FleetId{2});
}

TEST(FleetCommands, MergingAddsShipsAndWearAndKeepsTheLowerOrganization) {
    Navy n;
    const WarFixture& f = n.f;
    // Fleet 3 in west has 1 ship of class 0, 2 of class 1, and organization 300.
    testing::add_fleet(n.w(), A, f.west, WarFixture::ships(1, 2)).organization = 300;
    n.fleet(3).wear = {5, 6, 0, 0};
    n.fleet(0).mission = Mission{MissionKind::Patrol, f.middle};
    n.fleet(0).movement = Movement{{f.middle}, 7};
    n.fleet(0).wear = {1, 0, 0, 0};
    // Merging fleet 3 into fleet 0 removes fleet 3, leaving three fleets.
    ASSERT_EQ(n.run(cmd::MergeFleet{A, FleetId{3}, FleetId{0}}), "");
    ASSERT_EQ(n.w().fleets.size(), 3u);
    const Fleet& into = n.fleet(0);
    EXPECT_EQ(into.id, FleetId{0});
    // The receiving fleet keeps its own id and number.
    EXPECT_EQ(into.number, 1u);
    // Ships add per class: 2 + 1 = 3 of class 0, and 0 + 2 = 2 of class 1.
    EXPECT_EQ(into.ships, WarFixture::ships(3, 2));
    // Wear adds per class: {1, 0} + {5, 6} = {6, 6}.
    EXPECT_EQ(into.wear, (Ships{6, 6, 0, 0}));
    // The lower organization wins: min(900, 300) = 300.
    EXPECT_EQ(into.organization, 300u);
    // The receiving fleet keeps its mission and its route in progress.
    EXPECT_EQ(into.mission, (Mission{MissionKind::Patrol, f.middle}));
    EXPECT_EQ(into.movement, (Movement{{f.middle}, 7}));
}

}  // namespace
}  // namespace corvane
