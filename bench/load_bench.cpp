// Loading a save: `Simulation::from_save` (the map generated again, the loading
// check of the world included) on the default new game and on a ten-year game at
// war, next to the loading check alone, whose share of the load should stay
// within a tenth.

#include <benchmark/benchmark.h>

#include <memory>

#include "sim/content/content.hpp"
#include "sim/game/simulation.hpp"
#include "sim/war/war.hpp"

namespace {

using namespace corvane;

const SaveGame& new_game() {
    static const SaveGame save = Simulation::make(MapGenParams::defaults()).to_save();
    return save;
}

/// `corvane run --war --days 3650`, saved at its end.
const SaveGame& ten_years() {
    static const SaveGame save = [] {
        Simulation sim = Simulation::make(MapGenParams::defaults());
        war::border_wars(sim.geo, sim.state);
        for (int hour = 0; hour < 3650 * 24; ++hour) sim.tick();
        return sim.to_save();
    }();
    return save;
}

void load(benchmark::State& state, const SaveGame& save) {
    const auto base = content::Content::base();
    for (auto _ : state) {
        state.PauseTiming();
        SaveGame copy = save;
        state.ResumeTiming();
        Result<Simulation, SaveError> sim = Simulation::from_save(std::move(copy), base);
        if (!sim) state.SkipWithError("the save does not load");
        benchmark::DoNotOptimize(sim);
    }
}

void check(benchmark::State& state, const SaveGame& save) {
    const auto base = content::Content::base();
    const Geography geo = mapgen::generate(save.params, *base);
    for (auto _ : state) {
        Result<Ok, std::string> fits = save.state.check(geo, *base);
        if (!fits) state.SkipWithError("the world does not pass");
        benchmark::DoNotOptimize(fits);
    }
}

void load_new_game(benchmark::State& state) { load(state, new_game()); }
void load_ten_years(benchmark::State& state) { load(state, ten_years()); }
void check_new_game(benchmark::State& state) { check(state, new_game()); }
void check_ten_years(benchmark::State& state) { check(state, ten_years()); }

BENCHMARK(load_new_game)->Unit(benchmark::kMillisecond);
BENCHMARK(check_new_game)->Unit(benchmark::kMillisecond);
BENCHMARK(load_ten_years)->Unit(benchmark::kMillisecond);
BENCHMARK(check_ten_years)->Unit(benchmark::kMillisecond);

}  // namespace
