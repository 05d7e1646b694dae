#pragma once
// The operational level of land warfare: which of an army's divisions are ready
// to be given orders.

#include <vector>

#include "sim/world/ids.hpp"

namespace corvane {

struct Division;
struct WorldState;

namespace operations {

/// The army's ready divisions: those whose army is this army and whose training
/// is over, in world list order. Standing orders and planning work with these.
std::vector<const Division*> army_divisions(const WorldState& world, ArmyId army);

}  // namespace operations

}  // namespace corvane
