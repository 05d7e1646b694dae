// Border geometry and country labels of the default new game. Nothing is
// cached between calls, so each call runs the whole pipeline over the map.

#include <benchmark/benchmark.h>

#include "ext/borders.hpp"
#include "ext/labels.hpp"
#include "sim/content/content.hpp"
#include "sim/gen/mapgen.hpp"
#include "sim/gen/scenario.hpp"
#include "sim/world/geo.hpp"
#include "sim/world/world.hpp"

namespace {

using namespace corvane;

// The default new game's map and starting world, made once.
struct DefaultGame {
    Geography geo;
    WorldState world;
    static const DefaultGame& get() {
        static const DefaultGame game = [] {
            const auto content = content::Content::base();
            DefaultGame g;
            g.geo = mapgen::generate(MapGenParams::defaults(), *content);
            g.world = scenario::initial_state(g.geo, *content);
            return g;
        }();
        return game;
    }
};

void BM_BorderLines(benchmark::State& state) {
    const DefaultGame& g = DefaultGame::get();
    for (auto _ : state) benchmark::DoNotOptimize(ext::borders::lines(g.geo));
}
BENCHMARK(BM_BorderLines)->Unit(benchmark::kMillisecond);

void BM_BorderMesh(benchmark::State& state) {
    const DefaultGame& g = DefaultGame::get();
    for (auto _ : state) benchmark::DoNotOptimize(ext::borders::mesh(g.geo));
}
BENCHMARK(BM_BorderMesh)->Unit(benchmark::kMillisecond);

// The extraction alone, without building engine values.
void BM_BorderExtract(benchmark::State& state) {
    const DefaultGame& g = DefaultGame::get();
    for (auto _ : state) benchmark::DoNotOptimize(ext::borders::extract(g.geo));
}
BENCHMARK(BM_BorderExtract)->Unit(benchmark::kMillisecond);

void BM_CountryLabels(benchmark::State& state) {
    const DefaultGame& g = DefaultGame::get();
    for (auto _ : state) benchmark::DoNotOptimize(ext::labels::country_labels(g.geo, g.world));
}
BENCHMARK(BM_CountryLabels)->Unit(benchmark::kMillisecond);

}  // namespace
