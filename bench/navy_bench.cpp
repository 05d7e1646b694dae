// The naval step on the default new game at war: every starting fleet on a
// mission, by turns a patrol over the sea zone nearest its port or a blockade
// of the nearest zone bordering an enemy. One hour, and a day of 24 hours in
// sequence; the world is restored outside the timed part.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "sim/game/event.hpp"
#include "sim/war/navy.hpp"
#include "war_game.hpp"

namespace corvane {
namespace {

/// The sea zone nearest `from` by squared centre distance (ties to the lower id)
/// among those `fits` accepts.
template <class Fits>
std::optional<ProvinceId> nearest_sea(const Geography& geo, ProvinceId from, Fits&& fits) {
    std::optional<ProvinceId> best;
    std::uint64_t best_d = 0;
    for (const ProvinceGeo& p : geo.provinces) {
        if (!p.sea || !fits(p.id)) continue;
        const std::uint64_t d = geo.dist2(from, p.id);
        if (!best || d < best_d) {
            best = p.id;
            best_d = d;
        }
    }
    return best;
}

const WorldState& fleets_on_missions() {
    static const WorldState w = [] {
        const bench::WarGame& g = bench::war_game();
        WorldState out = g.world;
        for (std::size_t i = 0; i < out.fleets.size(); ++i) {
            Fleet& f = out.fleets[i];
            std::optional<ProvinceId> blockaded;
            if (i % 2 == 1) {
                blockaded = nearest_sea(g.geo, f.location,
                                        [&](ProvinceId z) { return navy::enemy_coast(g.geo, out, f.owner, z); });
            }
            if (blockaded) {
                f.mission = Mission{MissionKind::Blockade, *blockaded};
            } else if (const auto zone = nearest_sea(g.geo, f.location, [](ProvinceId) { return true; })) {
                f.mission = Mission{MissionKind::Patrol, *zone};
            }
        }
        return out;
    }();
    return w;
}

void run_hours(benchmark::State& state, int hours) {
    const bench::WarGame& g = bench::war_game();
    const WorldState& start = fleets_on_missions();
    WorldState w;
    std::size_t events = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w = start;
        state.ResumeTiming();
        for (int h = 0; h < hours; ++h) {
            std::vector<Event> e = navy::hourly(g.geo, *g.content, w);
            events += e.size();
            benchmark::DoNotOptimize(e);
        }
    }
    state.counters["fleets"] = static_cast<double>(start.fleets.size());
    state.counters["events"] = benchmark::Counter(static_cast<double>(events), benchmark::Counter::kAvgIterations);
}

void BM_NavalStepHour(benchmark::State& state) { run_hours(state, 1); }
BENCHMARK(BM_NavalStepHour)->Unit(benchmark::kMicrosecond);

void BM_NavalStepDay(benchmark::State& state) { run_hours(state, 24); }
BENCHMARK(BM_NavalStepDay)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvane
