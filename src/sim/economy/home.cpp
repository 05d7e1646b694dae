#include "sim/economy/home.hpp"

#include "sim/game/event.hpp"

namespace corvane::home {

// Stand-in until the home front is built: morale and penalties stay as they are.
std::vector<Event> daily(const content::Content&, WorldState&) { return {}; }

}  // namespace corvane::home
