#pragma once
// The command handlers: one `handlers::apply` overload per command variant,
// grouped by game area, and the checks every command runs before its handler.
//
// Each area's handlers live in handlers_<area>.cpp.
//
// `Simulation::apply` runs the variant's check column first (the table below),
// then its handler. A handler checks everything it needs against the world
// before its first change, so that a refused command leaves the world and the
// report as they were; its refusals are fixed sentences with static lifetime.

#include <array>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <variant>

#include "core/result.hpp"
#include "sim/world/command.hpp"

namespace corvane {

class Simulation;
struct TickReport;

namespace handlers {

/// A handler's answer: success, or the fixed sentence that refused the command.
using Applied = Result<Ok, std::string_view>;

// Sentences shared by several handlers.
inline constexpr std::string_view no_such_country = "no such country";
inline constexpr std::string_view country_gone = "country no longer exists";
inline constexpr std::string_view no_such_army = "no such army";
inline constexpr std::string_view foreign_army = "army belongs to another country";
inline constexpr std::string_view no_such_province = "no such province";
inline constexpr std::string_view not_researched = "not researched yet";

/// How a command is checked before its handler runs.
enum class Check : std::uint8_t {
    /// The acting country (`country`) exists and is alive.
    Yes,
    /// The acting country, then the other party (`target`, or `exporter` of a
    /// trade), exists and is alive.
    Both,
    /// The acting country exists; it may be dead.
    Existence,
    /// When an army is given, it is the acting country's own (`Simulation::own_army`).
    Army,
    /// Nothing: the handler checks what it needs.
    None,
};

/// The check column of the vocabulary, in variant order.
inline constexpr std::array<Check, 41> checks{
    Check::None,       // SetOwner
    Check::Yes,        // SetProduction
    Check::Yes,        // QueueConstruction
    Check::Yes,        // CancelConstruction
    Check::Yes,        // SetTemplate
    Check::Yes,        // RecruitDivision
    Check::None,       // MoveDivision
    Check::None,       // StopDivision
    Check::Both,       // DeclareWar
    Check::Existence,  // SetAi
    Check::Yes,        // CreateArmy
    Check::Yes,        // DisbandArmy
    Check::Army,       // AssignToArmy
    Check::Yes,        // AssignCommander
    Check::Yes,        // SetArmyOrder
    Check::Yes,        // SetResearchAllocation
    Check::Yes,        // SetResearchProject
    Check::Yes,        // AssignScientist
    Check::Yes,        // SpecializeInstitutes
    Check::Yes,        // SetLineModel
    Check::Yes,        // SetConsumerShare
    Check::Yes,        // SetAlliance
    Check::Yes,        // SetHumanControl
    Check::Yes,        // SetArmyHuman
    Check::Yes,        // CreateFleet
    Check::None,       // MoveFleet
    Check::None,       // SetFleetMission
    Check::None,       // DisbandFleet
    Check::Both,       // OfferPeace
    Check::None,       // AnswerPeace
    Check::Both,       // ProposePact
    Check::None,       // AnswerPact
    Check::None,       // CancelPact
    Check::Both,       // ProposeAlliance
    Check::None,       // AnswerAlliance
    Check::Yes,        // LeaveAlliance
    Check::Both,       // SetGuarantee
    Check::Both,       // SetTrade
    Check::None,       // SetBattleOutcome
    Check::None,       // SetTactic
    Check::None,       // MergeFleet
};
static_assert(checks.size() == std::variant_size_v<Command>, "one check per command variant");

namespace detail {
template <class C, class... A>
constexpr std::size_t index_in(const std::variant<A...>*) {
    constexpr bool same[] = {std::is_same_v<C, A>...};
    for (std::size_t i = 0; i < sizeof...(A); ++i) {
        if (same[i]) return i;
    }
    return sizeof...(A);
}
}  // namespace detail

/// The check column of a command variant.
template <class C>
inline constexpr Check check_of = checks[detail::index_in<C>(static_cast<const Command*>(nullptr))];

/// The acting-country check: "no such country", then "country no longer exists".
Applied check_country(const WorldState& world, CountryId country);

// -- Set-up: ownership, computer and human control, alliance numbers.
Applied apply(Simulation& sim, const cmd::SetOwner& c, TickReport& report);
Applied apply(Simulation& sim, const cmd::SetAi& c, TickReport& report);
Applied apply(Simulation& sim, const cmd::SetHumanControl& c, TickReport& report);
Applied apply(Simulation& sim, const cmd::SetAlliance& c, TickReport& report);

// -- Economy and research.
Applied apply(Simulation& sim, const cmd::SetProduction& c, TickReport& report);
Applied apply(Simulation& sim, const cmd::QueueConstruction& c, TickReport& report);
Applied apply(Simulation& sim, const cmd::CancelConstruction& c, TickReport& report);
Applied apply(Simulation& sim, const cmd::SetResearchAllocation& c, TickReport& report);
Applied apply(Simulation& sim, const cmd::SetResearchProject& c, TickReport& report);
Applied apply(Simulation& sim, const cmd::AssignScientist& c, TickReport& report);
Applied apply(Simulation& sim, const cmd::SpecializeInstitutes& c, TickReport& report);
Applied apply(Simulation& sim, const cmd::SetLineModel& c, TickReport& report);
Applied apply(Simulation& sim, const cmd::SetConsumerShare& c, TickReport& report);
Applied apply(Simulation& sim, const cmd::SetTrade& c, TickReport& report);

// -- Land forces, armies and battles.
Applied apply(Simulation& sim, const cmd::SetTemplate& c, TickReport& report);
Applied apply(Simulation& sim, const cmd::RecruitDivision& c, TickReport& report);
Applied apply(Simulation& sim, const cmd::MoveDivision& c, TickReport& report);
Applied apply(Simulation& sim, const cmd::StopDivision& c, TickReport& report);
Applied apply(Simulation& sim, const cmd::CreateArmy& c, TickReport& report);
Applied apply(Simulation& sim, const cmd::DisbandArmy& c, TickReport& report);
Applied apply(Simulation& sim, const cmd::AssignToArmy& c, TickReport& report);
Applied apply(Simulation& sim, const cmd::AssignCommander& c, TickReport& report);
Applied apply(Simulation& sim, const cmd::SetArmyOrder& c, TickReport& report);
Applied apply(Simulation& sim, const cmd::SetArmyHuman& c, TickReport& report);
Applied apply(Simulation& sim, const cmd::SetBattleOutcome& c, TickReport& report);
Applied apply(Simulation& sim, const cmd::SetTactic& c, TickReport& report);

// -- Diplomacy.
Applied apply(Simulation& sim, const cmd::DeclareWar& c, TickReport& report);
Applied apply(Simulation& sim, const cmd::OfferPeace& c, TickReport& report);
Applied apply(Simulation& sim, const cmd::AnswerPeace& c, TickReport& report);
Applied apply(Simulation& sim, const cmd::ProposePact& c, TickReport& report);
Applied apply(Simulation& sim, const cmd::AnswerPact& c, TickReport& report);
Applied apply(Simulation& sim, const cmd::CancelPact& c, TickReport& report);
Applied apply(Simulation& sim, const cmd::ProposeAlliance& c, TickReport& report);
Applied apply(Simulation& sim, const cmd::AnswerAlliance& c, TickReport& report);
Applied apply(Simulation& sim, const cmd::LeaveAlliance& c, TickReport& report);
Applied apply(Simulation& sim, const cmd::SetGuarantee& c, TickReport& report);

// -- Fleets.
Applied apply(Simulation& sim, const cmd::CreateFleet& c, TickReport& report);
Applied apply(Simulation& sim, const cmd::MoveFleet& c, TickReport& report);
Applied apply(Simulation& sim, const cmd::SetFleetMission& c, TickReport& report);
Applied apply(Simulation& sim, const cmd::DisbandFleet& c, TickReport& report);
Applied apply(Simulation& sim, const cmd::MergeFleet& c, TickReport& report);

}  // namespace handlers

}  // namespace corvane
