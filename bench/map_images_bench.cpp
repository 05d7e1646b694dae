// Map images of the default new game: the two rasters, the info textures in
// every map mode and a news excerpt, each built anew per call as the engine
// asks for them.

#include <benchmark/benchmark.h>

#include "ext/map_images.hpp"
#include "sim/game/simulation.hpp"
#include "sim/gen/mapgen.hpp"

namespace {

using namespace corvane;
namespace views = corvane::ext::map_images;

// The default new game, made once.
const Simulation& default_game() {
    static const Simulation sim = Simulation::make(MapGenParams::defaults());
    return sim;
}

void BM_ProvinceMapImage(benchmark::State& state) {
    const Simulation& g = default_game();
    for (auto _ : state) benchmark::DoNotOptimize(views::province_map_image(g.geo));
}
BENCHMARK(BM_ProvinceMapImage)->Unit(benchmark::kMillisecond);

void BM_ElevationImage(benchmark::State& state) {
    const Simulation& g = default_game();
    for (auto _ : state) benchmark::DoNotOptimize(views::elevation_image(g.geo));
}
BENCHMARK(BM_ElevationImage)->Unit(benchmark::kMillisecond);

// One call builds both textures; the argument is the map mode. The player is
// country 0 with fog on, so the fog-of-war query runs too.
void BM_InfoImages(benchmark::State& state) {
    const Simulation& g = default_game();
    for (auto _ : state) {
        benchmark::DoNotOptimize(views::info_images(g.geo, g.state, views::Fog{}, state.range(0), 5, 0));
    }
}
BENCHMARK(BM_InfoImages)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

void BM_NewsMapImage(benchmark::State& state) {
    const Simulation& g = default_game();
    const std::int64_t capital = g.state.countries.at(0).capital.value;
    for (auto _ : state) benchmark::DoNotOptimize(views::news_map_image(g.geo, g.state, capital, 256, 256));
}
BENCHMARK(BM_NewsMapImage)->Unit(benchmark::kMillisecond);

}  // namespace
