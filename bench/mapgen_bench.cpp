// Generation time of whole maps: the default parameters and the largest world size.

#include <benchmark/benchmark.h>

#include "sim/world/geo.hpp"
#include "sim/gen/mapgen.hpp"

namespace {

using corvane::MapGenParams;

void generate(benchmark::State& state, MapGenParams params) {
    for (auto _ : state) {
        corvane::Geography geo = corvane::mapgen::generate(params, nullptr);
        benchmark::DoNotOptimize(geo.cells.data());
    }
}

BENCHMARK_CAPTURE(generate, default_1600x800, MapGenParams::defaults())
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK_CAPTURE(generate, large_2800x1400, MapGenParams{1936, 2800, 1400, 0.42f, 1100, 140, 22, std::nullopt})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

}  // namespace
