#include "sim/diplomacy/diplomacy.hpp"

#include "sim/game/command_record.hpp"

namespace corvane::diplomacy {

// Stand-in until daily diplomacy is built: nothing lapses and the computer-run
// countries make no diplomatic moves.
std::vector<Command> daily(const Geography&, WorldState&) { return {}; }

}  // namespace corvane::diplomacy
