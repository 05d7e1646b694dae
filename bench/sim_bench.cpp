// The game hour on the default new game (made once, outside the timed part):
// sim_hour runs hours that begin no day, sim_day whole days, sim_month whole
// months. Each reports the time per game hour ("per_hour").

#include <benchmark/benchmark.h>

#include <cstdint>

#include "sim/game/simulation.hpp"
#include "sim/gen/mapgen.hpp"

namespace corvane {
namespace {

/// The default new game, shared by the benchmarks; each runs on from where the
/// previous one left it.
Simulation& game() {
    static Simulation sim = Simulation::make(MapGenParams::defaults());
    return sim;
}

void report_hours(benchmark::State& state, std::uint64_t hours) {
    state.counters["per_hour"] =
        benchmark::Counter(static_cast<double>(hours), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void sim_hour(benchmark::State& state) {
    Simulation& sim = game();
    std::uint64_t hours = 0;
    for (auto _ : state) {
        // The hour before midnight would begin a day: run it untimed.
        if (sim.state.date.hour() == 23) {
            state.PauseTiming();
            benchmark::DoNotOptimize(sim.tick());
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(sim.tick());
        ++hours;
    }
    report_hours(state, hours);
}
BENCHMARK(sim_hour);

void sim_day(benchmark::State& state) {
    Simulation& sim = game();
    std::uint64_t hours = 0;
    for (auto _ : state) {
        do {
            benchmark::DoNotOptimize(sim.tick());
            ++hours;
        } while (sim.state.date.hour() != 0);
    }
    report_hours(state, hours);
}
BENCHMARK(sim_day)->Unit(benchmark::kMicrosecond);

void sim_month(benchmark::State& state) {
    Simulation& sim = game();
    std::uint64_t hours = 0;
    for (auto _ : state) {
        bool month = false;
        while (!month) {
            month = sim.tick().new_month;
            ++hours;
        }
    }
    report_hours(state, hours);
}
BENCHMARK(sim_month)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane
