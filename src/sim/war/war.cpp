#include "sim/war/war.hpp"

#include "sim/game/event.hpp"

namespace corvane::war {

// Stand-ins until reinforcement and capitulation are built: divisions are not
// brought back to strength and no country capitulates.
void reinforce(WorldState&) {}

std::vector<Event> check_capitulations(const content::Content&, WorldState&) { return {}; }

}  // namespace corvane::war
