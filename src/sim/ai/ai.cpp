#include "sim/ai/ai.hpp"

#include "sim/game/command_record.hpp"

namespace corvane::ai {

// Stand-in until the computer player is built: the computer-run countries make
// no decisions.
std::vector<Command> daily(const Geography&, const content::Content&, WorldState&) { return {}; }

}  // namespace corvane::ai
