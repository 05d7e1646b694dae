#include "sim/diplomacy/victory.hpp"

#include "sim/game/event.hpp"

namespace corvane::victory {

// Stand-in until the victory check is built: no game is decided.
std::vector<Event> daily(WorldState&) { return {}; }

}  // namespace corvane::victory
