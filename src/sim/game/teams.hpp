#pragma once
// Splitting the countries into two teams as the team game modes begin. The split
// goes through the simulation's command queue like every other change of alliance.

#include "sim/diplomacy/victory.hpp"

namespace corvane {

class Simulation;

namespace victory {

/// Splits every country, alive or not, into two teams, west against east, as
/// the team game modes begin: countries ordered by the x of their capital's
/// centre (times 1000, rounded half away from zero) and then by id, the first
/// half (rounded down) in alliance 1 and the rest in alliance 2, each through a
/// `SetAlliance` command queued and then applied with everything queued before
/// it (refusals are dropped). Teams are then locked.
void split_teams(Simulation& sim);

}  // namespace victory

}  // namespace corvane
