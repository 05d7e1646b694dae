#include "net/game_msg.hpp"

#include "sim/game/simulation.hpp"

namespace corvane::net {

Snapshot Snapshot::of(const Simulation& sim) {
    Snapshot snapshot{sim.state.date.hours, sim.to_save()};
    snapshot.save.pending.clear();
    return snapshot;
}

}  // namespace corvane::net
