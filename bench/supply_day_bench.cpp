// The supply and home-front steps on the default new game, advanced 30 days by
// the game hour first (outside the timed part) so that divisions stand in the
// field and seats have changed hands. Each iteration is one more day of the step
// on the same world.

#include <benchmark/benchmark.h>

#include "sim/economy/home.hpp"
#include "sim/economy/logistics.hpp"
#include "sim/game/simulation.hpp"
#include "sim/gen/mapgen.hpp"

namespace corvane {
namespace {

Simulation advanced_game() {
    Simulation sim = Simulation::make(MapGenParams::defaults());
    for (int hour = 0; hour < 30 * 24; ++hour) benchmark::DoNotOptimize(sim.tick());
    return sim;
}

void supply_day(benchmark::State& state) {
    Simulation sim = advanced_game();
    for (auto _ : state) {
        benchmark::DoNotOptimize(logistics::daily(sim.geo, *sim.content, sim.state));
    }
    state.counters["divisions"] = static_cast<double>(sim.state.divisions.size());
}
BENCHMARK(supply_day)->Unit(benchmark::kMicrosecond);

void home_day(benchmark::State& state) {
    Simulation sim = advanced_game();
    for (auto _ : state) {
        benchmark::DoNotOptimize(home::daily(*sim.content, sim.state));
    }
}
BENCHMARK(home_day)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvane
