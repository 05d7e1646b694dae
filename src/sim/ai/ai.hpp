#pragma once
// The computer player: the daily decisions of every country the computer runs.
//
// It keeps nothing between days: each call reads the world as it stands and
// returns the commands a human player would send, which the simulation applies
// after the call, in order, with the same checks as a human's. Within a call
// nothing it returns is visible to its later steps.

#include <vector>

#include "sim/game/command_fwd.hpp"
#include "sim/world/ids.hpp"

namespace corvane::content {
struct Content;
}

namespace corvane {

struct Geography;
struct WorldState;

namespace ai {

/// The day's decisions of the living computer-run countries, in id order. A
/// country takes its weekly turn on the days when day number + id is a multiple
/// of 7: its economy (consumer goods share, production lines, construction) and
/// its research (allocation, scientists, line models), each unless a human
/// directs that area. The world is taken for writing only for random draws.
std::vector<Command> daily(const Geography& geo, const content::Content& content, WorldState& world);

/// The weekly economy turn of a country: at most one consumer goods share, the
/// production lines (lowered lines first, then raised ones, each in equipment
/// order) and at most one construction project, appended to `commands`.
void plan_economy(const Geography& geo, const content::Content& content, const WorldState& world, CountryId country,
                  std::vector<Command>& commands);

/// The weekly research turn of a country: the allocation by the fields'
/// computer weights of peace or war, the scientists to the best-funded fields,
/// and every line raised to the newest researched model, appended to `commands`.
void plan_research(const content::Content& content, const WorldState& world, CountryId country,
                   std::vector<Command>& commands);

}  // namespace ai

}  // namespace corvane
