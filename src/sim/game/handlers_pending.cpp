// The command handlers not built yet, all in one place. Each is reached only
// after its check column has passed (an unknown or fallen acting country is
// refused as for a built handler) and then refuses with "not available yet",
// changing nothing. Building a handler removes it from here and defines it in
// its area's file (handlers_economy.cpp, handlers_land.cpp,
// handlers_fleet.cpp).

#include "sim/game/handlers.hpp"

namespace corvane::handlers {

// -- Land forces, armies and battles.

Applied apply(Simulation&, const cmd::SetTemplate&, TickReport&) { return Err{not_available}; }
Applied apply(Simulation&, const cmd::RecruitDivision&, TickReport&) { return Err{not_available}; }
Applied apply(Simulation&, const cmd::MoveDivision&, TickReport&) { return Err{not_available}; }
Applied apply(Simulation&, const cmd::StopDivision&, TickReport&) { return Err{not_available}; }
Applied apply(Simulation&, const cmd::CreateArmy&, TickReport&) { return Err{not_available}; }
Applied apply(Simulation&, const cmd::DisbandArmy&, TickReport&) { return Err{not_available}; }
Applied apply(Simulation&, const cmd::AssignToArmy&, TickReport&) { return Err{not_available}; }
Applied apply(Simulation&, const cmd::AssignCommander&, TickReport&) { return Err{not_available}; }
Applied apply(Simulation&, const cmd::SetArmyOrder&, TickReport&) { return Err{not_available}; }
Applied apply(Simulation&, const cmd::SetArmyHuman&, TickReport&) { return Err{not_available}; }
Applied apply(Simulation&, const cmd::SetBattleOutcome&, TickReport&) { return Err{not_available}; }
Applied apply(Simulation&, const cmd::SetTactic&, TickReport&) { return Err{not_available}; }

}  // namespace corvane::handlers
