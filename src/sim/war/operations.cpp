#include "sim/war/operations.hpp"

#include "sim/game/command.hpp"
#include "sim/world/world.hpp"

namespace corvane::operations {

std::vector<const Division*> army_divisions(const WorldState& world, ArmyId army) {
    std::vector<const Division*> ready;
    for (const Division& d : world.divisions) {
        if (d.army == army && d.training == 0) ready.push_back(&d);
    }
    return ready;
}

}  // namespace corvane::operations

namespace corvane::operations {

// Filled in by the planner proper.
void plan(const Geography&, const content::Content&, const WorldState&, CountryId, std::vector<Command>&) {}

}  // namespace corvane::operations
