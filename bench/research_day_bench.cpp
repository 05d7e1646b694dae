// The daily research step on the default new game, advanced 30 days by the game
// hour first (outside the timed part) so that projects are under way. Each
// iteration is one more research day on the same world.

#include <benchmark/benchmark.h>

#include "sim/economy/research.hpp"
#include "sim/game/simulation.hpp"
#include "sim/gen/mapgen.hpp"

namespace corvane {
namespace {

void research_day(benchmark::State& state) {
    Simulation sim = Simulation::make(MapGenParams::defaults());
    for (int hour = 0; hour < 30 * 24; ++hour) benchmark::DoNotOptimize(sim.tick());
    for (auto _ : state) {
        benchmark::DoNotOptimize(research::daily(sim.geo, *sim.content, sim.state));
    }
}
BENCHMARK(research_day)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvane
