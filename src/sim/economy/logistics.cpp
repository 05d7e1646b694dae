#include "sim/economy/logistics.hpp"

#include "sim/game/event.hpp"

namespace corvane::logistics {

// Stand-in until supply is built: divisions keep the supply they have.
std::vector<Event> daily(const Geography&, const content::Content&, WorldState&) { return {}; }

}  // namespace corvane::logistics
