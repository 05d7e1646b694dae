// Border geometry and country labels of the default new game. Nothing is
// cached between calls, so each call runs the whole pipeline over the map.

#include <benchmark/benchmark.h>

#include "ext/borders.hpp"
#include "ext/labels.hpp"
#include "sim/game/simulation.hpp"
#include "sim/gen/mapgen.hpp"

namespace {

using namespace corvane;

// The default new game, made once.
const Simulation& default_game() {
    static const Simulation sim = Simulation::make(MapGenParams::defaults());
    return sim;
}

void BM_BorderLines(benchmark::State& state) {
    const Simulation& g = default_game();
    for (auto _ : state) benchmark::DoNotOptimize(ext::borders::lines(g.geo));
}
BENCHMARK(BM_BorderLines)->Unit(benchmark::kMillisecond);

void BM_BorderMesh(benchmark::State& state) {
    const Simulation& g = default_game();
    for (auto _ : state) benchmark::DoNotOptimize(ext::borders::mesh(g.geo));
}
BENCHMARK(BM_BorderMesh)->Unit(benchmark::kMillisecond);

// The extraction alone, without building engine values.
void BM_BorderExtract(benchmark::State& state) {
    const Simulation& g = default_game();
    for (auto _ : state) benchmark::DoNotOptimize(ext::borders::extract(g.geo));
}
BENCHMARK(BM_BorderExtract)->Unit(benchmark::kMillisecond);

void BM_CountryLabels(benchmark::State& state) {
    const Simulation& g = default_game();
    for (auto _ : state) benchmark::DoNotOptimize(ext::labels::country_labels(g.geo, g.state));
}
BENCHMARK(BM_CountryLabels)->Unit(benchmark::kMillisecond);

}  // namespace
