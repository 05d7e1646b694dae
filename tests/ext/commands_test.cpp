// The command methods of the game class, called by name through the engine as
// a script calls them, on a game object running the small theatre of war:
// the commands each order leaves in the pending queue (in their JSON form, so
// every field and its narrowing shows), that nothing is applied before the next
// frame, the three methods that look at the world first, and where commands go
// while online.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/json.hpp"
#include "ext/game_fixture.hpp"
#include "sim/game/simulation.hpp"
#include "sim/war_fixture.hpp"

namespace corvane::ext {
namespace {

using engine::Array;
using engine::Dictionary;
using engine::PackedInt32Array;
using engine::PackedInt64Array;
using engine::PackedStringArray;
using engine::Variant;
using testing::WarFixture;

// Fixture for the command tests: every test builds its own game object from one shared war
// theatre, calls the game's methods through the engine by name, and reads back what landed in the
// simulation's pending queue.
class Commands : public fixture::EngineTest {
protected:
    // Built on the first call and then shared by every test in the binary; it is const, so tests
    // change copies of its world, never the fixture itself.
    static const WarFixture& theatre() {
        static const WarFixture fixture;
        return fixture;
    }

    /// A game object running the theatre's world, changed by `edit` first.
    template <class Edit>
    static Variant theatre_game(Edit edit) {
        // A copy, so whatever `edit` does stays inside this one game object and the next test
        // starts again from the untouched theatre.
        WorldState world = theatre().world();
        edit(world);
        // The simulation is swapped in after the engine object exists; it starts with an empty
        // command list and takes the theatre's geography and content as they are.
        Variant g = make_game();
        game(g).sim =
            std::make_unique<Simulation>(theatre().geo(), std::move(world), std::vector<Command>{}, theatre().content);
        return g;
    }
    // The unchanged theatre: a no-op edit.
    static Variant theatre_game() {
        return theatre_game([](WorldState&) {});
    }

    /// The JSON text of the commands waiting in the game's simulation, which are
    /// then dropped.
    static std::string take_pending(const Variant& g) {
        // Serialising before clearing means each check sees only what was queued since the
        // previous `take_pending`; without the clear, later expectations would also contain the
        // earlier orders.
        std::string text = json::to_string(game(g).sim->pending);
        game(g).sim->pending.clear();
        return text;
    }
};

// ---------------------------------------------------------------- one table of orders

struct Order {
    // The script method name, the arguments it is called with, and the JSON the pending queue must
    // hold right after that one call.
    std::string method;
    std::vector<Variant> args;
    std::string pending;
};

// Builds one entry of a battle outcome list; the arguments are Variants so the table can pass
// floats, strings or nil where integers are expected.
Dictionary outcome(Variant id, Variant strength, Variant organization) {
    return Dictionary{
        {"id", std::move(id)}, {"strength", std::move(strength)}, {"organization", std::move(organization)}};
}

// Each row is called on the same game object, so the rows also check that nothing from one order
// leaks into the next.
TEST_F(Commands, EachOrderQueuesItsCommandsWithTheFieldsNarrowed) {
    // Worked narrowings from the rows: 4294967301 is 2^32 + 5 and becomes province 5, 65536 is
    // 2^16 and becomes country 0, and -1 becomes 65535 for a country but 4294967295 for a state.
    // Some fields clamp instead: factories -5 gives 0, research 1200 gives 1000, line model 0
    // gives 1 and 1000 gives 255. Templates keep four battalions, padding with 0. Battle ids 7 and
    // 0 are kept, 9 is not in the battle, 3.0 and 8.0 read as 0, and 1500 strength becomes 1000.
    // Tactics 7 and -1 fall back to Standard, while fleet missions 2 and -1 give null.
    const std::vector<Order> orders = {
        // Countries keep their low 16 bits, provinces and other world ids their low 32.
        {"annex", {5, 2}, R"([{"SetOwner":{"province":5,"country":2}}])"},
        {"annex", {4294967301LL, 65536}, R"([{"SetOwner":{"province":5,"country":0}}])"},
        {"declare_war", {0, 1}, R"([{"DeclareWar":{"country":0,"target":1}}])"},
        {"declare_war", {65536, -1}, R"([{"DeclareWar":{"country":0,"target":65535}}])"},
        // Economy.
        {"set_production", {1, 2, 7}, R"([{"SetProduction":{"country":1,"equipment":2,"factories":7}}])"},
        {"set_production", {1, -3, -5}, R"([{"SetProduction":{"country":1,"equipment":0,"factories":0}}])"},
        {"queue_construction", {1, 3, -1}, R"([{"QueueConstruction":{"country":1,"state":3,"kind":0}}])"},
        {"queue_construction", {1, -1, 2}, R"([{"QueueConstruction":{"country":1,"state":4294967295,"kind":2}}])"},
        {"cancel_construction", {1, -1}, R"([{"CancelConstruction":{"country":1,"index":4294967295}}])"},
        {"set_trade", {0, 1, 2, -9}, R"([{"SetTrade":{"country":0,"exporter":1,"resource":2,"amount":0}}])"},
        {"set_trade", {0, 1, -1, 40}, R"([{"SetTrade":{"country":0,"exporter":1,"resource":65535,"amount":40}}])"},
        {"specialize_institutes", {0, 4, -1}, R"([{"SpecializeInstitutes":{"country":0,"state":4,"field":null}}])"},
        {"specialize_institutes", {0, 4, 1}, R"([{"SpecializeInstitutes":{"country":0,"state":4,"field":1}}])"},
        // Research (the base content has four battalion types).
        {"set_research_allocation",
         {0, PackedInt32Array{1200, -1, 500}},
         R"([{"SetResearchAllocation":{"country":0,"allocation":[1000,0,500]}}])"},
        {"set_research_allocation",
         {0, PackedInt32Array{}},
         R"([{"SetResearchAllocation":{"country":0,"allocation":[]}}])"},
        {"set_research_project", {0, -4, -1}, R"([{"SetResearchProject":{"country":0,"field":0,"technology":null}}])"},
        {"set_research_project", {0, 2, 9}, R"([{"SetResearchProject":{"country":0,"field":2,"technology":9}}])"},
        {"assign_scientist", {0, 12, -1}, R"([{"AssignScientist":{"country":0,"scientist":12,"field":null}}])"},
        {"assign_scientist", {0, -1, 3}, R"([{"AssignScientist":{"country":0,"scientist":4294967295,"field":3}}])"},
        {"set_line_model", {0, 2, 0}, R"([{"SetLineModel":{"country":0,"equipment":2,"model":1}}])"},
        {"set_line_model", {0, -1, -7}, R"([{"SetLineModel":{"country":0,"equipment":0,"model":1}}])"},
        {"set_line_model", {0, 2, 1000}, R"([{"SetLineModel":{"country":0,"equipment":2,"model":255}}])"},
        {"set_consumer_share", {0, -5}, R"([{"SetConsumerShare":{"country":0,"share":0}}])"},
        {"set_consumer_share", {0, 250}, R"([{"SetConsumerShare":{"country":0,"share":250}}])"},
        // Land forces.
        {"add_template",
         {1, "Line", PackedInt32Array{300, -2, 3, 4, 9, 9}},
         R"([{"SetTemplate":{"country":1,"index":null,"name":"Line","battalions":[255,0,3,4]}}])"},
        {"add_template",
         {1, "", PackedInt32Array{6}},
         R"([{"SetTemplate":{"country":1,"index":null,"name":"","battalions":[6,0,0,0]}}])"},
        {"recruit", {1, 2, 7}, R"([{"RecruitDivision":{"country":1,"template":2,"province":7}}])"},
        {"recruit", {1, -1, -1}, R"([{"RecruitDivision":{"country":1,"template":4294967295,"province":4294967295}}])"},
        // Lists keep the country's own records, each once, in order.
        {"stop_divisions",
         {1, PackedInt64Array{3, 3, -1, 4, 9}},
         R"([{"StopDivision":{"country":1,"division":3}},{"StopDivision":{"country":1,"division":9}}])"},
        {"stop_divisions", {1, PackedInt64Array{}}, "[]"},
        // Armies.
        {"create_army", {2}, R"([{"CreateArmy":{"country":2}}])"},
        {"disband_army", {2, 5}, R"([{"DisbandArmy":{"country":2,"army":5}}])"},
        {"assign_to_army",
         {2, -1, PackedInt64Array{4, 9, 4, 3, 4294967300LL}},
         R"([{"AssignToArmy":{"country":2,"army":null,"divisions":[4]}}])"},
        {"assign_to_army", {2, 3, PackedInt64Array{}}, R"([{"AssignToArmy":{"country":2,"army":3,"divisions":[]}}])"},
        {"assign_commander", {2, 3, -1}, R"([{"AssignCommander":{"country":2,"army":3,"commander":null}}])"},
        {"assign_commander", {2, 3, 8}, R"([{"AssignCommander":{"country":2,"army":3,"commander":8}}])"},
        {"set_army_order",
         {2, 3, "hold", PackedInt64Array{11, -1, 12, 11, 4294967307LL}, 17},
         R"([{"SetArmyOrder":{"country":2,"army":3,"order":{"Hold":{"provinces":[11,12]}}}}])"},
        {"set_army_order",
         {2, 3, "hold", PackedInt64Array{}, 17},
         R"([{"SetArmyOrder":{"country":2,"army":3,"order":{"Hold":{"provinces":[]}}}}])"},
        {"set_army_order",
         {2, 3, "advance", PackedInt64Array{11}, 17},
         R"([{"SetArmyOrder":{"country":2,"army":3,"order":{"Advance":{"target":17}}}}])"},
        {"set_army_order",
         {2, 3, "reserve", PackedInt64Array{11}, 12},
         R"([{"SetArmyOrder":{"country":2,"army":3,"order":{"Reserve":{"province":12}}}}])"},
        {"set_army_order",
         {2, 3, "Hold", PackedInt64Array{11}, 17},
         R"([{"SetArmyOrder":{"country":2,"army":3,"order":null}}])"},
        {"set_army_order",
         {2, 3, "", PackedInt64Array{}, 17},
         R"([{"SetArmyOrder":{"country":2,"army":3,"order":null}}])"},
        // Battles.
        {"battle_outcome",
         {0, 12, Array{5, Dictionary{}, outcome(7, 1500, -4), outcome(7, 3, 3), outcome(9, 1, 1)}, true},
         R"([{"SetBattleOutcome":{"country":0,"province":12,"divisions":[[0,0,0],[7,1000,0]],"attackers_won":true}}])"},
        {"battle_outcome",
         {0, 12, Array{outcome(-1, 3.0, 500), outcome(8.0, "9", Variant())}, false},
         R"([{"SetBattleOutcome":{"country":0,"province":12,"divisions":[[4294967295,0,500],[0,0,0]],)"
         R"("attackers_won":false}}])"},
        {"battle_outcome",
         {0, 12, Array{}, false},
         R"([{"SetBattleOutcome":{"country":0,"province":12,"divisions":[],"attackers_won":false}}])"},
        {"set_tactic", {0, 12, 3}, R"([{"SetTactic":{"country":0,"province":12,"tactic":"Barrage"}}])"},
        {"set_tactic", {0, 12, 6}, R"([{"SetTactic":{"country":0,"province":12,"tactic":"Counterattack"}}])"},
        {"set_tactic", {0, 12, 7}, R"([{"SetTactic":{"country":0,"province":12,"tactic":"Standard"}}])"},
        {"set_tactic", {0, 12, -1}, R"([{"SetTactic":{"country":0,"province":12,"tactic":"Standard"}}])"},
        // Fleets.
        {"set_fleet_mission",
         {0, 6, 0, 14},
         R"([{"SetFleetMission":{"country":0,"fleet":6,"mission":{"kind":"Patrol","area":14}}}])"},
        {"set_fleet_mission",
         {0, 6, 1, -2},
         R"([{"SetFleetMission":{"country":0,"fleet":6,"mission":{"kind":"Blockade","area":4294967294}}}])"},
        {"set_fleet_mission", {0, 6, 2, 14}, R"([{"SetFleetMission":{"country":0,"fleet":6,"mission":null}}])"},
        {"set_fleet_mission", {0, 6, -1, 14}, R"([{"SetFleetMission":{"country":0,"fleet":6,"mission":null}}])"},
        {"disband_fleet", {0, -6}, R"([{"DisbandFleet":{"country":0,"fleet":4294967290}}])"},
        // Diplomacy.
        {"offer_peace", {0, 1, true}, R"([{"OfferPeace":{"country":0,"target":1,"terms":"White"}}])"},
        {"offer_peace", {0, 1, false}, R"([{"OfferPeace":{"country":0,"target":1,"terms":"KeepHeld"}}])"},
        {"answer_peace", {1, 0, true}, R"([{"AnswerPeace":{"country":1,"from":0,"accept":true}}])"},
        {"propose_pact", {0, 2}, R"([{"ProposePact":{"country":0,"target":2}}])"},
        {"answer_pact", {2, 0, false}, R"([{"AnswerPact":{"country":2,"from":0,"accept":false}}])"},
        {"cancel_pact", {0, 2}, R"([{"CancelPact":{"country":0,"target":2}}])"},
        {"propose_alliance", {0, 3}, R"([{"ProposeAlliance":{"country":0,"target":3}}])"},
        {"answer_alliance", {3, 0, true}, R"([{"AnswerAlliance":{"country":3,"from":0,"accept":true}}])"},
        {"leave_alliance", {3}, R"([{"LeaveAlliance":{"country":3}}])"},
        {"set_guarantee", {0, 3, true}, R"([{"SetGuarantee":{"country":0,"target":3,"on":true}}])"},
        {"set_guarantee", {0, 3, false}, R"([{"SetGuarantee":{"country":0,"target":3,"on":false}}])"},
    };
    // B holds divisions 3 and 9, C division 4; the battle at province 12 has
    // divisions 0 and 7 against 4294967295.
    const Variant g = theatre_game([](WorldState& w) {
        // The divisions are spawned and then given hand-picked ids 3, 4 and 9, so the list rows
        // can name them. By the rows, country 1 keeps 3 and 9 and country 2 keeps 4.
        for (const auto& [country, id] : {std::pair{WarFixture::B, 3u}, {WarFixture::C, 4u}, {WarFixture::B, 9u}}) {
            w.spawn_division(country, 0, theatre().b_cap, 0);
            w.divisions.back().id = DivisionId{id};
        }
        // Set above the hand-picked ids, so any later spawn cannot reuse one of them.
        w.next_division = 10;
        // Attackers 0 and 7 against defender 4294967295; only ids in this battle survive in the
        // `battle_outcome` rows, which is why the -1 entry, wrapped to 4294967295, is kept.
        w.battles.push_back(Battle{ProvinceId{12}, {DivisionId{0}, DivisionId{7}}, {DivisionId{4294967295u}}});
    });
    // The Array is built only to print the arguments in the trace; the call itself takes the plain
    // vector.
    for (const Order& o : orders) {
        Array args;
        for (const Variant& a : o.args) args.push_back(a);
        SCOPED_TRACE(o.method + " " + engine::to_text(args));
        // Every queueing method returns nil; its effect is seen only in the queue.
        EXPECT_TRUE(call(g, o.method, o.args).is_nil());
        // Taking the queue empties it, so each row is checked against only its own commands.
        EXPECT_EQ(take_pending(g), o.pending);
    }
}

// ---------------------------------------------------------------- applied by the next frame only

TEST_F(Commands, NothingIsAppliedBeforeTheNextFrame) {
    // The checksum is taken before any call so it can show that queueing leaves the world
    // unchanged.
    const Variant g = theatre_game();
    const std::uint64_t before = game(g).sim->checksum();
    call(g, "declare_war", {0, 1});
    call(g, "annex", {static_cast<std::int64_t>(theatre().b_cap.value), 0});
    // Country 9 is still queued here: the check for a missing country happens only when the
    // command is applied, not when it is taken.
    call(g, "declare_war", {9, 0});  // there are four countries
    call(g, "create_army", {2});
    EXPECT_EQ(game(g).sim->checksum(), before);
    EXPECT_EQ(game(g).sim->pending.size(), 4u);

    // Applying the frame drains the queue; its result carries one reason string for each refused
    // command, here just the one for country 9.
    const Variant frame = call(g, "advance", {0.0, true, 0, 9});
    EXPECT_EQ(frame.get_if<Dictionary>()->get("rejected", Variant()), Variant(PackedStringArray{"no such country"}));
    EXPECT_TRUE(game(g).sim->pending.empty());
    // The three good commands take effect even though one in the same batch was refused.
    EXPECT_TRUE(game(g).sim->state.at_war(WarFixture::A, WarFixture::B));
    EXPECT_EQ(game(g).sim->state.province(theatre().b_cap).owner, WarFixture::A);
}

// ---------------------------------------------------------------- move_divisions

class MoveDivisions : public Commands {
protected:
    // Ids are returned as int64 because that is how the script side passes them.
    static std::int64_t id(const WorldState& w, std::size_t i) { return w.divisions.at(i).id.value; }
    static std::int64_t p(ProvinceId province) { return province.value; }
};

// Country 0 asks to move its divisions; the reply counts sent and unreachable divisions, and only
// sent ones become commands.
TEST_F(MoveDivisions, SendsTheCountrysDivisionsThatHaveAWay) {
    // A: 0 at a_cap, 1 already at a_forest, 3 at a_hills still training; B: 2 at b_cap.
    const Variant g = theatre_game([](WorldState& w) {
        w.spawn_division(WarFixture::A, 0, theatre().a_cap, 0);
        w.spawn_division(WarFixture::A, 0, theatre().a_forest, 0);
        w.spawn_division(WarFixture::B, 0, theatre().b_cap, 0);
        w.spawn_division(WarFixture::A, 0, theatre().a_hills, 48);
    });
    const WorldState& w = game(g).sim->state;
    // Division 0 is listed twice, 99 does not exist, division 2 belongs to B and division 3 is
    // still in training: together these cover every filter in one call.
    const PackedInt64Array ids{id(w, 0), id(w, 1), id(w, 2), 99, id(w, 0), id(w, 3)};

    // Division 0 listed twice moves once; B's division and the missing id count in neither number.
    EXPECT_EQ(call(g, "move_divisions", {0, ids, p(theatre().a_forest)}),
              Variant(Dictionary{{"sent", 2}, {"unreachable", 0}}));
    // Builds the expected command text for one division moving to the forest.
    const std::string forest = std::to_string(theatre().a_forest.value);
    const auto move = [&](std::int64_t division) {
        return R"({"MoveDivision":{"country":0,"division":)" + std::to_string(division) + R"(,"target":)" + forest +
               "}}";
    };
    // The division in training goes too: the simulation refuses it.
    EXPECT_EQ(take_pending(g), "[" + move(id(w, 0)) + "," + move(id(w, 3)) + "]");

    // B's land is closed to A at peace: no way there, and nothing is sent.
    EXPECT_EQ(call(g, "move_divisions", {0, PackedInt64Array{id(w, 0), id(w, 3), id(w, 2)}, p(theatre().b_hills)}),
              Variant(Dictionary{{"sent", 0}, {"unreachable", 2}}));
    // Unreachable divisions queue nothing; they show up only in the count.
    EXPECT_EQ(take_pending(g), "[]");

    // An empty list answers with zeros and no commands.
    EXPECT_EQ(call(g, "move_divisions", {0, PackedInt64Array{}, p(theatre().a_forest)}),
              Variant(Dictionary{{"sent", 0}, {"unreachable", 0}}));
    EXPECT_EQ(take_pending(g), "[]");
}

// A bad target is not checked up front; it fails only once some division of the calling country
// needs a path.
TEST_F(MoveDivisions, ATargetOutsideTheMapEndsTheCallOnceADivisionIsLookedAt) {
    const Variant g = theatre_game([](WorldState& w) { w.spawn_division(WarFixture::A, 0, theatre().a_cap, 0); });
    const std::int64_t division = id(game(g).sim->state, 0);
    // No division of the country reaches the path search: nothing is read.
    EXPECT_EQ(call(g, "move_divisions", {1, PackedInt64Array{division, 77}, 100000}),
              Variant(Dictionary{{"sent", 0}, {"unreachable", 0}}));

    // Called through the driver rather than `call`, so the failure comes back as a value the test
    // can inspect instead of stopping the test.
    const auto failed = driver().call(g, "move_divisions", {0, PackedInt64Array{division}, 100000});
    EXPECT_EQ(failed.error.kind, engine::CallErrorKind::BodyFailed);
    // The logged error is taken here, so it is counted exactly once and not picked up by any later
    // check.
    EXPECT_EQ(driver().take_errors().size(), 1u);
    // The failed call leaves no partial commands behind.
    EXPECT_TRUE(game(g).sim->pending.empty());
    // The same game object still works after the failure.
    EXPECT_EQ(call(g, "move_divisions", {0, PackedInt64Array{division}, p(theatre().a_forest)}),
              Variant(Dictionary{{"sent", 1}, {"unreachable", 0}}));
}

// ---------------------------------------------------------------- form_fleet and move_fleet

class Fleets : public Commands {
protected:
    /// Puts `count` ships of class `ship` into the country's stock.
    static void stock(WorldState& w, CountryId country, std::size_t ship, std::uint64_t count) {
        // Overwrites the stock count of the equipment that builds this ship class; it does not add
        // to it.
        w.countries[country.index()].economy.equipment.at(theatre().content->ships.at(ship).equipment.index()) = count;
    }
    static std::int64_t p(ProvinceId province) { return province.value; }
};

TEST_F(Fleets, FormingNeedsShipsInStockThenAPortTheCountryControls) {
    const Variant g = theatre_game([](WorldState& w) {
        // Allied, so B's port is a friendly one that still does not belong to A.
        testing::ally(w, {WarFixture::A, WarFixture::B});
        stock(w, WarFixture::A, 0, 3);
        // 5000000000 is more than 4294967295, the largest 32-bit count.
        stock(w, WarFixture::A, 2, 5000000000ULL);
    });
    // C has no ships: the port is not looked at, not even one outside the map.
    EXPECT_EQ(call(g, "form_fleet", {2, p(theatre().c_port)}), Variant("no warships in stock"));
    // The stock is checked first, so even a port id outside the map gives the stock message rather
    // than an error.
    EXPECT_EQ(call(g, "form_fleet", {2, 100000}), Variant("no warships in stock"));
    // The ally's port passes the port test and fails the controller test.
    EXPECT_EQ(call(g, "form_fleet", {0, p(theatre().b_port)}), Variant("not a port of yours"));
    // A port that is not A's, a harbourless province, a sea province and an id outside the map all
    // give the same answer, with no failed call.
    EXPECT_EQ(call(g, "form_fleet", {0, p(theatre().a_cap)}), Variant("not a port of yours"));
    EXPECT_EQ(call(g, "form_fleet", {0, p(theatre().west)}), Variant("not a port of yours"));
    EXPECT_EQ(call(g, "form_fleet", {0, 100000}), Variant("not a port of yours"));
    EXPECT_EQ(take_pending(g), "[]");

    // Every class in stock goes; a stock beyond 32 bits is the largest count.
    EXPECT_EQ(call(g, "form_fleet", {65536, p(theatre().a_port)}), Variant(""));
    // One count per ship class: class 0 gives 3, class 2 is capped at 4294967295, and classes with
    // no stock give 0.
    EXPECT_EQ(take_pending(g), R"([{"CreateFleet":{"country":0,"port":)" + std::to_string(theatre().a_port.value) +
                                   R"(,"ships":[3,0,4294967295,0]}}])");

    // A country that does not exist ends the call.
    const auto failed = driver().call(g, "form_fleet", {9, p(theatre().a_port)});
    EXPECT_EQ(failed.error.kind, engine::CallErrorKind::BodyFailed);
    EXPECT_EQ(driver().take_errors().size(), 1u);
}

TEST_F(Fleets, MovingNeedsTheCountrysFleetAndAWayBySea) {
    const Variant g = theatre_game([](WorldState& w) {
        // Fleet 0 is A's at `west` and fleet 1 is B's at `middle`, in the order they were added.
        testing::add_fleet(w, WarFixture::A, theatre().west, WarFixture::ships(2));
        testing::add_fleet(w, WarFixture::B, theatre().middle, WarFixture::ships(1));
    });
    const WorldState& w = game(g).sim->state;
    const std::int64_t mine = w.fleets[0].id.value;
    const std::int64_t theirs = w.fleets[1].id.value;

    // A missing fleet id and another country's fleet get the same answer.
    EXPECT_EQ(call(g, "move_fleet", {0, 99, p(theatre().east)}), Variant("not your fleet"));
    EXPECT_EQ(call(g, "move_fleet", {0, theirs, p(theatre().east)}), Variant("not your fleet"));
    // Sending the fleet to where it already is counts as having no way by sea.
    EXPECT_EQ(call(g, "move_fleet", {0, mine, p(theatre().west)}), Variant("no way by sea"));
    // A target outside the map is answered with the message, not with a failed call.
    EXPECT_EQ(call(g, "move_fleet", {0, mine, 100000}), Variant("no way by sea"));
    EXPECT_EQ(call(g, "move_fleet", {0, mine, p(theatre().c_port)}), Variant("no way by sea"));  // not A's port
    EXPECT_EQ(take_pending(g), "[]");

    // Success is the empty string, and exactly one `MoveFleet` command is queued.
    EXPECT_EQ(call(g, "move_fleet", {0, mine, p(theatre().east)}), Variant(""));
    EXPECT_EQ(take_pending(g), R"([{"MoveFleet":{"country":0,"fleet":)" + std::to_string(mine) + R"(,"target":)" +
                                   std::to_string(theatre().east.value) + "}}]");
}

// ---------------------------------------------------------------- routing

TEST_F(Commands, AResearchAllocationLongerThanTheFieldsKeepsOneEntryPastThem) {
    // The number of research fields comes from the loaded content, so the expected cut follows the
    // content.
    const Variant g = theatre_game();
    const std::size_t fields = game(g).sim->content->fields.size();
    // Exactly the field count, one more, and far more: the last two must both come out at fields +
    // 1 entries.
    for (const std::size_t length : {fields, fields + 1, std::size_t{100000}}) {
        SCOPED_TRACE(length);
        // One Variant per call: each length is queued on its own and checked before the next.
        call(g, "set_research_allocation", {0, PackedInt32Array(length, 1)});
        const auto& pending = game(g).sim->pending;
        ASSERT_EQ(pending.size(), 1u);
        const auto* command = std::get_if<cmd::SetResearchAllocation>(&pending[0]);
        ASSERT_NE(command, nullptr);
        // The handler refuses any length but the fields', so the cut keeps the refusal.
        EXPECT_EQ(command->allocation.size(), std::min(length, fields + 1));
        // Cleared by hand, because the command is inspected as a typed value here, not through
        // `take_pending`.
        game(g).sim->pending.clear();
    }
}

/// A session that records the commands handed to its game client.
class RecordingSession : public fixture::StubSession {
public:
    // `in_game` decides whether the game object treats the session as having a client to send to.
    explicit RecordingSession(bool in_game) : in_game_(in_game) {}
    bool has_client() const override { return in_game_; }
    // Commands are stored in arrival order, so the test can compare their order with the order of
    // the calls.
    void client_command(Command command) override { sent.push_back(std::move(command)); }

    std::vector<Command> sent;

private:
    bool in_game_;
};

// The routing choice is made per command, from the session's answer at the time the call is made.
TEST_F(Commands, OnlineCommandsGoToTheGameClientOnlyInAGame) {
    const Variant g = theatre_game([](WorldState& w) { w.spawn_division(WarFixture::A, 0, theatre().a_cap, 0); });
    CorvaneGame& object = game(g);
    const std::int64_t division = object.sim->state.divisions[0].id.value;

    // Connected but not in a game: the local queue, where the commands wait.
    auto* lobby = new RecordingSession(false);
    object.online.reset(lobby);
    call(g, "create_army", {0});
    EXPECT_TRUE(lobby->sent.empty());
    EXPECT_EQ(take_pending(g), R"([{"CreateArmy":{"country":0}}])");

    // In a game: the client's queue, several commands in order.
    auto* client = new RecordingSession(true);
    // Replacing the session drops the lobby one, so `lobby` is not used again after this line.
    object.online.reset(client);
    // Ids 4 and 5 are not A's divisions, so only A's division is sent; the move that follows must
    // arrive second.
    call(g, "stop_divisions", {0, PackedInt64Array{4, division, 5}});
    call(g, "move_divisions", {0, PackedInt64Array{division}, static_cast<std::int64_t>(theatre().a_forest.value)});
    // While a client is present, nothing goes into the local queue.
    EXPECT_EQ(take_pending(g), "[]");
    EXPECT_EQ(json::to_string(client->sent),
              R"([{"StopDivision":{"country":0,"division":)" + std::to_string(division) + "}}," +
                  R"({"MoveDivision":{"country":0,"division":)" + std::to_string(division) + R"(,"target":)" + std::to_string(theatre().a_forest.value) + "}}]");
    // The session is released before the test ends, so it does not outlive the checks on `client`.
    object.online.reset();
}

}  // namespace
}  // namespace corvane::ext
