// The computer player's daily frame on the default new world over seven
// consecutive days, so that every country takes one weekly turn. The world is
// not advanced (the commands are not applied): each iteration is one day of
// the week, time per day.

#include <benchmark/benchmark.h>

#include "sim/ai/ai.hpp"
#include "sim/game/simulation.hpp"
#include "sim/gen/mapgen.hpp"

namespace corvane {
namespace {

void BM_AiDailyWeek(benchmark::State& state) {
    Simulation sim = Simulation::make(MapGenParams::defaults());
    const std::int64_t start = sim.state.date.hours;
    std::int64_t day = 0;
    for (auto _ : state) {
        sim.state.date.hours = start + 24 * day;
        day = (day + 1) % 7;
        benchmark::DoNotOptimize(ai::daily(sim.geo, *sim.content, sim.state));
    }
}
BENCHMARK(BM_AiDailyWeek)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvane
