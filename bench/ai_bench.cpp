// The computer player's daily frame, over seven consecutive days so that every
// country takes one weekly turn. The world is not advanced (the commands are
// not applied): each iteration is one day of the week, time per day.
//
// BM_AiDailyWeek runs on the default new world at peace; BM_AiDailyWar on the
// same world with every pair of touching countries at war, where defence and
// attacks have most to do. The generator is put back after each call, so that
// every week draws alike.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "sim/ai/ai.hpp"
#include "sim/game/simulation.hpp"
#include "sim/gen/mapgen.hpp"
#include "war_game.hpp"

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

void BM_AiDailyWar(benchmark::State& state) {
    const bench::WarGame& game = bench::war_game();
    WorldState world = game.world;
    const Rng rng = world.rng;
    const std::int64_t start = world.date.hours;
    std::int64_t day = 0;
    for (auto _ : state) {
        world.date.hours = start + 24 * day;
        day = (day + 1) % 7;
        benchmark::DoNotOptimize(ai::daily(game.geo, *game.content, world));
        world.rng = rng;
    }
}
BENCHMARK(BM_AiDailyWar)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvane
