// The force markers of the default new game as the interface asks for them
// whenever the map is redrawn: unit stacks per province and per state, and the
// fleets, each called by name through the engine layer on a game object.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/driver.hpp"
#include "ext/extension.hpp"
#include "ext/game.hpp"

namespace {

using corvane::engine::Array;
using corvane::engine::Driver;
using corvane::engine::Variant;

/// The engine with the library loaded and one default game object, made once.
struct Engine {
    Driver driver;
    Variant game;

    Engine() {
        driver.load(&corvane_library_init);
        driver.initialize_levels();
        game = driver.instantiate("CorvaneGame");
    }
};

Engine& engine() {
    static Engine e;
    return e;
}

void call_view(benchmark::State& state, std::string_view method, const std::vector<Variant>& args) {
    Engine& e = engine();
    std::int64_t items = 0;
    for (auto _ : state) {
        Driver::CallResult r = e.driver.call(e.game, method, args);
        if (!r.ok()) state.SkipWithError("the call failed");
        items = static_cast<std::int64_t>(r.value.get_if<Array>()->size());
        benchmark::DoNotOptimize(r.value);
    }
    state.counters["markers"] = static_cast<double>(items);
    const auto& g = *static_cast<corvane::ext::CorvaneGame*>(e.game.as_object());
    state.counters["divisions"] = static_cast<double>(g.sim->state.divisions.size());
    state.counters["fleets"] = static_cast<double>(g.sim->state.fleets.size());
}

void BM_UnitStacksPerProvince(benchmark::State& state) { call_view(state, "unit_stacks", {false}); }
BENCHMARK(BM_UnitStacksPerProvince)->Unit(benchmark::kMicrosecond);

void BM_UnitStacksPerState(benchmark::State& state) { call_view(state, "unit_stacks", {true}); }
BENCHMARK(BM_UnitStacksPerState)->Unit(benchmark::kMicrosecond);

void BM_Fleets(benchmark::State& state) { call_view(state, "fleets", {}); }
BENCHMARK(BM_Fleets)->Unit(benchmark::kMicrosecond);

}  // namespace
