// The command dispatch: the check column of every variant, the army ownership
// check, the set-up commands, and refusals that change nothing.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "sim/content/content.hpp"
#include "sim/game/handlers.hpp"
#include "sim/game/simulation.hpp"
#include "sim/world_fixture.hpp"

namespace corvane {
namespace {

// The fixture: ARN (0), BEL (1) and COR (2) are alive, DUN (3) is dead; ARN owns
// provinces 0 and 1, BEL 2 and 3, COR 4 and 5; 6 and 7 are sea. Army 0 is ARN's.

Simulation fixture_sim() {
    // The content sets divisions_per_army to 12 and is shared into the simulation; each call
    // builds a fresh world from the fixture map and world, so no test sees another's changes.
    auto content = std::make_shared<content::Content>();
    content->rules.divisions_per_army = 12;
    return Simulation(testing::chain_map(), testing::fixture_world(), {}, content);
}

/// The sentence a command is refused with, or "" when it is applied.
std::string_view outcome(Simulation& sim, const Command& command) {
    // The report is thrown away here; only the refusal sentence is looked at.
    TickReport report;
    const Result<Ok, std::string_view> r = sim.apply(command, report);
    // An applied command gives the empty view, so a Case with want "" expects the command to go
    // through.
    return r ? std::string_view{} : r.error();
}

// Pairs a command with the sentence it must be refused with, or "" when it must be applied.
struct Case {
    Command command;
    std::string_view want;
};

// Each case gets its own simulation, so an applied case such as DeclareWar{arn, bel} cannot change
// what a later case sees; a failure prints the command as JSON.
void expect_cases(std::span<const Case> cases) {
    for (const Case& c : cases) {
        Simulation sim = fixture_sim();
        EXPECT_EQ(outcome(sim, c.command), c.want) << json::to_string(c.command);
    }
}

// nowhere (9) is past the four fixture countries and is refused as not existing, while dun (3)
// exists but is dead.
constexpr CountryId arn{0}, bel{1}, cor{2}, dun{3}, nowhere{9};

// Existence is checked before life, the acting country before the other party, and both before any
// handler check. For example, DeclareWar{dun, nowhere} fails on dun being dead, so nowhere is
// never looked at; AssignToArmy with no army skips the country check, so the handler's division
// check answers first.
TEST(Dispatch, TheActingCountryIsCheckedFirstThenTheOtherParty) {
    const Case cases[] = {
        // yes: existence before life
        {cmd::SetProduction{nowhere, EquipmentId{0}, 1}, "no such country"},
        {cmd::SetProduction{dun, EquipmentId{0}, 1}, "country no longer exists"},
        {cmd::LeaveAlliance{dun}, "country no longer exists"},
        {cmd::SetProduction{arn, EquipmentId{0}, 1}, "no such equipment"},
        // both: the acting country, then the other party
        {cmd::DeclareWar{nowhere, dun}, "no such country"},
        {cmd::DeclareWar{dun, nowhere}, "country no longer exists"},
        {cmd::DeclareWar{arn, nowhere}, "no such country"},
        {cmd::DeclareWar{arn, dun}, "country no longer exists"},
        {cmd::DeclareWar{arn, bel}, ""},
        {cmd::SetGuarantee{arn, dun, true}, "country no longer exists"},
        {cmd::SetTrade{dun, nowhere, ResourceId{0}, 5}, "country no longer exists"},
        {cmd::SetTrade{arn, nowhere, ResourceId{0}, 5}, "no such country"},
        {cmd::SetTrade{arn, dun, ResourceId{0}, 5}, "country no longer exists"},
        {cmd::SetTrade{arn, bel, ResourceId{0}, 5}, "no such resource"},
        // existence only
        {cmd::SetAi{nowhere, true}, "no such country"},
        {cmd::SetAi{dun, true}, ""},
        // army: only when an army is given
        {cmd::AssignToArmy{nowhere, std::nullopt, {DivisionId{0}}}, "division belongs to another country"},
        {cmd::AssignToArmy{nowhere, ArmyId{0}, {DivisionId{0}}}, "no such country"},
        {cmd::AssignToArmy{dun, ArmyId{0}, {DivisionId{0}}}, "country no longer exists"},
        {cmd::AssignToArmy{arn, ArmyId{7}, {DivisionId{0}}}, "no such army"},
        {cmd::AssignToArmy{bel, ArmyId{0}, {DivisionId{0}}}, "army belongs to another country"},
        {cmd::AssignToArmy{arn, ArmyId{0}, {DivisionId{0}}}, ""},
        // none: the handler alone decides
        {cmd::MoveDivision{nowhere, DivisionId{0}, ProvinceId{2}}, "division belongs to another country"},
        {cmd::AnswerPeace{dun, nowhere, true}, "no such offer"},
    };
    // The array binds to expect_cases' span parameter, and every case runs on a fresh simulation.
    expect_cases(cases);
}

// own_army is called directly rather than through apply; the country is checked before the army id
// is looked up.
TEST(OwnArmy, CountryFirstThenTheFirstArmyWithTheId) {
    Simulation sim = fixture_sim();
    // A second record with army 0's id, of another owner, is never reached.
    sim.state.armies.push_back(Army{ArmyId{0}, bel, 1, std::nullopt, std::nullopt, false});
    struct OwnCase {
        CountryId country;
        ArmyId army;
        std::string_view want;
    };
    // dun with the unknown army 99 still gets the dead-country sentence, which shows the country
    // is checked before the army exists.
    const OwnCase cases[] = {
        {nowhere, ArmyId{0}, "no such country"},
        {dun, ArmyId{0}, "country no longer exists"},
        {dun, ArmyId{99}, "country no longer exists"},
        {arn, ArmyId{99}, "no such army"},
        {bel, ArmyId{0}, "army belongs to another country"},
        {arn, ArmyId{0}, ""},
    };
    for (const OwnCase& c : cases) {
        // own_army returns a Result; an empty view stands for success, the same as in outcome.
        const auto r = sim.own_army(c.country, c.army);
        EXPECT_EQ(r ? std::string_view{} : r.error(), c.want) << c.country.value << " " << c.army.value;
    }
}

// Province 8 is past the eight fixture provinces (0 to 7). Sea province 6 is refused before the
// nonexistent country is checked, and only a land province reaches the country check.
TEST(SetOwner, ChecksTheProvinceFirst) {
    const Case cases[] = {
        {cmd::SetOwner{ProvinceId{8}, arn}, "no such province"},
        {cmd::SetOwner{ProvinceId{6}, nowhere}, "sea provinces cannot be owned"},
        {cmd::SetOwner{ProvinceId{2}, nowhere}, "no such country"},
    };
    expect_cases(cases);
}

TEST(SetOwner, GivingAProvinceBackToItsOwnerMovesNoBorder) {
    Simulation sim = fixture_sim();
    // Province 1 is made occupied by BEL while ARN stays its owner.
    sim.state.provinces[1].controller = bel;
    TickReport report;
    // Setting the owner it already has resets the controller to that owner and leaves
    // borders_changed false.
    ASSERT_TRUE(sim.apply(cmd::SetOwner{ProvinceId{1}, arn}, report));
    EXPECT_EQ(sim.state.provinces[1].owner, arn);
    EXPECT_EQ(sim.state.provinces[1].controller, arn);
    EXPECT_FALSE(report.borders_changed);
}

TEST(SetOwner, LandToTheDeadRevivesAndTheLastProvinceKills) {
    Simulation sim = fixture_sim();
    // Province 5 is left with neither owner nor controller, so handing it to dead DUN is a plain
    // grant.
    sim.state.provinces[5].owner.reset();
    sim.state.provinces[5].controller.reset();
    TickReport revive;
    // Giving land to a dead country marks it alive again and also makes it the controller.
    ASSERT_TRUE(sim.apply(cmd::SetOwner{ProvinceId{5}, dun}, revive));
    EXPECT_TRUE(revive.borders_changed);
    EXPECT_TRUE(sim.state.countries[3].alive);
    EXPECT_EQ(sim.state.provinces[5].controller, dun);

    // COR's last province goes to ARN.
    TickReport take;
    // Province 5 now belongs to DUN, so province 4 is COR's last. Losing it marks COR dead, and no
    // event is reported for that.
    ASSERT_TRUE(sim.apply(cmd::SetOwner{ProvinceId{4}, arn}, take));
    EXPECT_TRUE(take.borders_changed);
    EXPECT_FALSE(sim.state.countries[2].alive);
    EXPECT_TRUE(sim.state.countries[0].alive);
    EXPECT_TRUE(take.events.empty());
}

TEST(SetupCommands, ComputerHumanAndAllianceSettings) {
    Simulation sim = fixture_sim();
    TickReport report;
    // SetAi needs only an existing country, so dead DUN is accepted; SetHumanControl also needs a
    // living one and refuses DUN.
    ASSERT_TRUE(sim.apply(cmd::SetAi{dun, false}, report));
    EXPECT_FALSE(sim.state.countries[3].ai);

    EXPECT_EQ(outcome(sim, cmd::SetHumanControl{dun, HumanControl{true, true, true}}), "country no longer exists");
    ASSERT_TRUE(sim.apply(cmd::SetHumanControl{bel, HumanControl{true, false, true}}, report));
    EXPECT_EQ(sim.state.countries[1].human, (HumanControl{true, false, true}));

    // ARN is at war with BEL (as defender), BEL is in alliance 5.
    sim.state.wars.push_back(War{bel, arn, sim.state.date});
    sim.state.countries[1].alliance = 5;
    // Joining the alliance that an enemy at war belongs to is refused, and the alliance stays
    // unset.
    EXPECT_EQ(outcome(sim, cmd::SetAlliance{arn, 5}), "cannot ally with an enemy");
    EXPECT_EQ(sim.state.countries[0].alliance, std::nullopt);
    ASSERT_TRUE(sim.apply(cmd::SetAlliance{arn, 6}, report));
    EXPECT_EQ(sim.state.countries[0].alliance, 6);
    // nullopt takes the country out of any alliance.
    ASSERT_TRUE(sim.apply(cmd::SetAlliance{arn, std::nullopt}, report));
    EXPECT_EQ(sim.state.countries[0].alliance, std::nullopt);
    // COR is at peace with BEL and may join it.
    ASSERT_TRUE(sim.apply(cmd::SetAlliance{cor, 5}, report));
    // The same report has collected every apply above, so these checks cover all the set-up
    // commands in this test.
    EXPECT_TRUE(report.events.empty());
    EXPECT_FALSE(report.borders_changed);
}

TEST(Dispatch, EveryRefusedCommandChangesNothingAndRefusesAlike) {
    // One refused command of every variant, refused for a reason its finished
    // handler keeps.
    const Command refused[] = {
        cmd::SetOwner{ProvinceId{99}, arn},
        cmd::SetProduction{nowhere, EquipmentId{0}, 1},
        cmd::QueueConstruction{nowhere, StateId{0}, ConstructionId{0}},
        cmd::CancelConstruction{dun, 0},
        cmd::SetTemplate{nowhere, std::nullopt, "Line", {1}},
        cmd::RecruitDivision{dun, 0, ProvinceId{0}},
        cmd::MoveDivision{arn, DivisionId{99}, ProvinceId{2}},
        cmd::StopDivision{arn, DivisionId{99}},
        cmd::DeclareWar{arn, dun},
        cmd::SetAi{nowhere, true},
        cmd::CreateArmy{dun},
        cmd::DisbandArmy{nowhere, ArmyId{0}},
        cmd::AssignToArmy{bel, ArmyId{0}, {DivisionId{1}}},
        cmd::AssignCommander{dun, ArmyId{0}, std::nullopt},
        cmd::SetArmyOrder{nowhere, ArmyId{0}, std::nullopt},
        cmd::SetResearchAllocation{dun, {1000}},
        cmd::SetResearchProject{nowhere, 0, std::nullopt},
        cmd::AssignScientist{dun, 0, std::nullopt},
        cmd::SpecializeInstitutes{nowhere, StateId{0}, std::nullopt},
        cmd::SetLineModel{dun, EquipmentId{0}, 1},
        cmd::SetConsumerShare{nowhere, 300},
        cmd::SetAlliance{dun, 1},
        cmd::SetHumanControl{nowhere, HumanControl{}},
        cmd::SetArmyHuman{dun, ArmyId{0}, true},
        cmd::CreateFleet{nowhere, ProvinceId{5}, {1}},
        cmd::MoveFleet{cor, FleetId{99}, ProvinceId{7}},
        cmd::SetFleetMission{cor, FleetId{99}, std::nullopt},
        cmd::DisbandFleet{cor, FleetId{99}},
        cmd::OfferPeace{arn, nowhere, PeaceTerms::White},
        cmd::AnswerPeace{arn, nowhere, true},
        cmd::ProposePact{dun, bel},
        cmd::AnswerPact{arn, nowhere, true},
        cmd::CancelPact{arn, nowhere},
        cmd::ProposeAlliance{nowhere, bel},
        cmd::AnswerAlliance{arn, nowhere, true},
        cmd::LeaveAlliance{nowhere},
        cmd::SetGuarantee{arn, dun, true},
        cmd::SetTrade{arn, arn, ResourceId{99}, 1},
        cmd::SetBattleOutcome{arn, ProvinceId{99}, {{DivisionId{0}, 10, 10}}, true},
        cmd::SetTactic{arn, ProvinceId{99}, Tactic::Assault},
        cmd::MergeFleet{cor, FleetId{99}, FleetId{0}},
    };
    // Ties the array to the Command variant, so a new alternative without a refused case here
    // fails to compile.
    static_assert(std::size(refused) == std::variant_size_v<Command>);
    for (std::size_t i = 0; i < std::size(refused); ++i) {
        const Command& c = refused[i];
        // Entry i must hold alternative i, so each variant is tried exactly once and in variant
        // order.
        ASSERT_EQ(c.index(), i);
        Simulation sim = fixture_sim();
        // The whole world is compared as JSON text before and after, so any changed field fails
        // the test.
        const std::string before = json::to_string(sim.state);
        TickReport report;
        // The same command is applied twice into one report. The second refusal must match the
        // first, which shows the first left nothing behind that changes the answer.
        const auto first = sim.apply(c, report);
        const auto second = sim.apply(c, report);
        ASSERT_FALSE(first) << json::to_string(c);
        ASSERT_FALSE(second) << json::to_string(c);
        EXPECT_EQ(first.error(), second.error()) << json::to_string(c);
        EXPECT_EQ(json::to_string(sim.state), before) << json::to_string(c);
        // After two refusals, the report must still equal a default report.
        EXPECT_EQ(report, TickReport{}) << json::to_string(c);
    }
}

}  // namespace
}  // namespace corvane
