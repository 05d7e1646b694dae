// Creating a new game: the map and the starting world at the default map
// parameters on the base content.

#include <benchmark/benchmark.h>

#include "sim/content/content.hpp"
#include "sim/world/geo.hpp"
#include "sim/gen/mapgen.hpp"
#include "sim/gen/scenario.hpp"
#include "sim/world/world.hpp"

namespace {

using namespace corvane;

// The complete new game: map generation, then the starting scenario.
void BM_NewGame(benchmark::State& state) {
    const auto content = content::Content::base();
    const MapGenParams params = MapGenParams::defaults();
    for (auto _ : state) {
        const Geography geo = mapgen::generate(params, *content);
        WorldState world = scenario::initial_state(geo, *content);
        benchmark::DoNotOptimize(world);
    }
}
BENCHMARK(BM_NewGame)->Unit(benchmark::kMillisecond);

// The starting scenario alone, on a map generated once.
void BM_InitialState(benchmark::State& state) {
    const auto content = content::Content::base();
    const Geography geo = mapgen::generate(MapGenParams::defaults(), *content);
    for (auto _ : state) {
        WorldState world = scenario::initial_state(geo, *content);
        benchmark::DoNotOptimize(world);
    }
}
BENCHMARK(BM_InitialState)->Unit(benchmark::kMicrosecond);

}  // namespace
