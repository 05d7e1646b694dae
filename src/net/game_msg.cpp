/*
 * Builds the snapshot a player starts from and compiles the message JSON forms once.
 */
#include "net/game_msg.hpp"

#include "sim/game/simulation.hpp"

namespace corvane::net {

Snapshot Snapshot::of(const Simulation& sim) {
    Snapshot snapshot{sim.state.date.hours, sim.to_save()};
    // The queued commands leave the snapshot; they reach players in the next turn.
    snapshot.save.pending.clear();
    return snapshot;
}

}  // namespace corvane::net

namespace corvane::json {

template void write(Writer&, const net::ClientMsg&);
template void read(Reader&, net::ClientMsg&);
template void write(Writer&, const net::ServerMsg&);
template void read(Reader&, net::ServerMsg&);

}  // namespace corvane::json
