// The daily economy step on the default new game, advanced 30 days by the game
// hour first (outside the timed part) so that lines, queues and stocks are in
// motion. Each iteration is one more economy day on the same world.

#include <benchmark/benchmark.h>

#include "sim/economy/economy.hpp"
#include "sim/game/simulation.hpp"
#include "sim/gen/mapgen.hpp"

namespace corvane {
namespace {

void economy_day(benchmark::State& state) {
    Simulation sim = Simulation::make(MapGenParams::defaults());
    for (int hour = 0; hour < 30 * 24; ++hour) benchmark::DoNotOptimize(sim.tick());
    for (auto _ : state) {
        benchmark::DoNotOptimize(economy::daily(sim.geo, *sim.content, sim.state));
    }
}
BENCHMARK(economy_day)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvane
