#pragma once
// The computer player: the daily decisions of every country the computer runs.

#include <vector>

#include "sim/game/command_fwd.hpp"

namespace corvane::content {
struct Content;
}

namespace corvane {

struct Geography;
struct WorldState;

namespace ai {

/// The general decisions of the day for the computer-run countries. It draws
/// from the world's generator but otherwise changes nothing: its orders are
/// the commands it returns.
std::vector<Command> daily(const Geography& geo, const content::Content& content, WorldState& world);

}  // namespace ai

}  // namespace corvane
