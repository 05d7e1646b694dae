// The daily diplomacy step on the default new game, advanced 30 days by the game
// hour first (outside the timed part). The iterations walk 30 consecutive days
// and start over, so that every country's proposal day is among the measured
// ones; each iteration is one day.

#include <benchmark/benchmark.h>

#include "sim/diplomacy/diplomacy.hpp"
#include "sim/game/simulation.hpp"
#include "sim/gen/mapgen.hpp"
#include "sim/world/command.hpp"

namespace corvane {
namespace {

void diplomacy_day(benchmark::State& state) {
    Simulation sim = Simulation::make(MapGenParams::defaults());
    for (int hour = 0; hour < 30 * 24; ++hour) benchmark::DoNotOptimize(sim.tick());
    const GameDate first = sim.state.date;
    std::int64_t day = 0;
    for (auto _ : state) {
        sim.state.date = GameDate{first.hours + 24 * day};
        benchmark::DoNotOptimize(diplomacy::daily(sim.geo, sim.state));
        day = (day + 1) % 30;
    }
}
BENCHMARK(diplomacy_day)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvane
