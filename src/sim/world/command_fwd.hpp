#pragma once
// The command vocabulary by name only: area headers whose steps return commands
// declare them with this, without pulling in the records (which carry types
// from those same headers). The records themselves are in command.hpp.

#include <variant>

namespace corvane {

namespace cmd {
struct SetOwner;
struct SetProduction;
struct QueueConstruction;
struct CancelConstruction;
struct SetTemplate;
struct RecruitDivision;
struct MoveDivision;
struct StopDivision;
struct DeclareWar;
struct SetAi;
struct CreateArmy;
struct DisbandArmy;
struct AssignToArmy;
struct AssignCommander;
struct SetArmyOrder;
struct SetResearchAllocation;
struct SetResearchProject;
struct AssignScientist;
struct SpecializeInstitutes;
struct SetLineModel;
struct SetConsumerShare;
struct SetAlliance;
struct SetHumanControl;
struct SetArmyHuman;
struct CreateFleet;
struct MoveFleet;
struct SetFleetMission;
struct DisbandFleet;
struct OfferPeace;
struct AnswerPeace;
struct ProposePact;
struct AnswerPact;
struct CancelPact;
struct ProposeAlliance;
struct AnswerAlliance;
struct LeaveAlliance;
struct SetGuarantee;
struct SetTrade;
struct SetBattleOutcome;
struct SetTactic;
struct MergeFleet;
}  // namespace cmd

/// One action on a running game; the variant index is the wire index.
using Command = std::variant<
    cmd::SetOwner,
    cmd::SetProduction,
    cmd::QueueConstruction,
    cmd::CancelConstruction,
    cmd::SetTemplate,
    cmd::RecruitDivision,
    cmd::MoveDivision,
    cmd::StopDivision,
    cmd::DeclareWar,
    cmd::SetAi,
    cmd::CreateArmy,
    cmd::DisbandArmy,
    cmd::AssignToArmy,
    cmd::AssignCommander,
    cmd::SetArmyOrder,
    cmd::SetResearchAllocation,
    cmd::SetResearchProject,
    cmd::AssignScientist,
    cmd::SpecializeInstitutes,
    cmd::SetLineModel,
    cmd::SetConsumerShare,
    cmd::SetAlliance,
    cmd::SetHumanControl,
    cmd::SetArmyHuman,
    cmd::CreateFleet,
    cmd::MoveFleet,
    cmd::SetFleetMission,
    cmd::DisbandFleet,
    cmd::OfferPeace,
    cmd::AnswerPeace,
    cmd::ProposePact,
    cmd::AnswerPact,
    cmd::CancelPact,
    cmd::ProposeAlliance,
    cmd::AnswerAlliance,
    cmd::LeaveAlliance,
    cmd::SetGuarantee,
    cmd::SetTrade,
    cmd::SetBattleOutcome,
    cmd::SetTactic,
    cmd::MergeFleet>;

}  // namespace corvane
