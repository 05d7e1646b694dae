// The naval step on the default new game at war: every starting fleet on a
// mission, by turns a patrol over the sea zone nearest its port or a blockade
// of the nearest zone bordering an enemy. One hour, and a day of 24 hours in
// sequence; the world is restored outside the timed part. And the naval
// computer player's day with every country computer-run, ships in stock and
// fleets both in their home ports and at sea; it only reads the world.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "sim/content/content.hpp"
#include "sim/war/navy.hpp"
#include "sim/world/command.hpp"
#include "sim/world/event.hpp"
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

const WorldState& computer_navies() {
    static const WorldState w = [] {
        const bench::WarGame& g = bench::war_game();
        WorldState out = fleets_on_missions();
        for (Country& c : out.countries) {
            c.ai = true;
            c.human.military = false;
            for (const content::ShipDef& s : g.content->ships) c.economy.equipment[s.equipment.index()] = 2;
        }
        // A second fleet of each at sea beside its port, and a third in the port.
        const std::size_t starting = out.fleets.size();
        for (std::size_t i = 0; i < starting; ++i) {
            const Fleet f = out.fleets[i];
            if (const auto zone = nearest_sea(g.geo, f.location, [](ProvinceId) { return true; })) {
                navy::spawn(out, f.owner, *zone, f.ships);
            }
            navy::spawn(out, f.owner, f.location, f.ships);
        }
        return out;
    }();
    return w;
}

void BM_NavyAiDay(benchmark::State& state) {
    const bench::WarGame& g = bench::war_game();
    const WorldState& w = computer_navies();
    std::size_t commands = 0;
    for (auto _ : state) {
        std::vector<Command> c = navy::ai(g.geo, *g.content, w);
        commands = c.size();
        benchmark::DoNotOptimize(c);
    }
    state.counters["fleets"] = static_cast<double>(w.fleets.size());
    state.counters["commands"] = static_cast<double>(commands);
}
BENCHMARK(BM_NavyAiDay)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvane
