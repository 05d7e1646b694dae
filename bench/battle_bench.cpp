// Land battles on the default new game at war: about a thousand divisions in a
// hundred battles, five attackers marching into each of a hundred enemy-held
// provinces defended by five. Finding the battles, one hour of fighting, and the
// tactic upkeep; the world is copied outside the timed part.

#include <benchmark/benchmark.h>

#include <vector>

#include "sim/war/tactics.hpp"
#include "sim/war/war.hpp"
#include "sim/world/event.hpp"
#include "war_game.hpp"

namespace corvane {
namespace {

constexpr std::size_t kBattles = 100;
constexpr int kSide = 5;

struct Front {
    WorldState world;
    std::vector<Battle> battles;
};

const Front& front() {
    static const Front f = [] {
        const bench::WarGame& g = bench::war_game();
        Front out{g.world, {}};
        WorldState& w = out.world;
        std::vector<bool> used(g.geo.provinces.size(), false);
        std::size_t made = 0;
        for (const ProvinceGeo& p : g.geo.land_provinces()) {
            if (made == kBattles) break;
            const std::optional<CountryId> held = w.provinces[p.id.index()].controller;
            if (!held || used[p.id.index()]) continue;
            for (const ProvinceId q : p.neighbours) {
                const std::optional<CountryId> from = w.provinces[q.index()].controller;
                if (g.geo.provinces[q.index()].sea || used[q.index()] || !from || !w.at_war(*from, *held)) continue;
                for (int i = 0; i < kSide; ++i) w.spawn_division(*held, 0, p.id, 0);
                for (int i = 0; i < kSide; ++i) {
                    w.spawn_division(*from, 0, q, 0);
                    w.divisions.back().movement = Movement{{p.id}, 0};
                }
                used[p.id.index()] = true;
                used[q.index()] = true;
                ++made;
                break;
            }
        }
        out.battles = war::find_battles(g.geo, w);
        return out;
    }();
    return f;
}

void BM_FindBattles(benchmark::State& state) {
    const bench::WarGame& g = bench::war_game();
    const Front& f = front();
    for (auto _ : state) {
        std::vector<Battle> battles = war::find_battles(g.geo, f.world);
        benchmark::DoNotOptimize(battles);
    }
    state.counters["battles"] = static_cast<double>(f.battles.size());
    state.counters["divisions"] = static_cast<double>(f.world.divisions.size());
}
BENCHMARK(BM_FindBattles)->Unit(benchmark::kMicrosecond);

void BM_ResolveBattles(benchmark::State& state) {
    const bench::WarGame& g = bench::war_game();
    const Front& f = front();
    // The copy, and the release of the last hour's world, stay outside the timing.
    WorldState w;
    for (auto _ : state) {
        state.PauseTiming();
        w = f.world;
        state.ResumeTiming();
        std::vector<Event> events = war::resolve_battles(g.geo, *g.content, w, f.battles);
        benchmark::DoNotOptimize(events);
    }
}
BENCHMARK(BM_ResolveBattles)->Unit(benchmark::kMicrosecond);

void BM_TacticsHourly(benchmark::State& state) {
    const bench::WarGame& g = bench::war_game();
    const Front& f = front();
    // The copy, and the release of the last hour's world, stay outside the timing.
    WorldState w;
    for (auto _ : state) {
        state.PauseTiming();
        w = f.world;
        state.ResumeTiming();
        tactics::hourly(*g.content, w, f.battles);
        benchmark::DoNotOptimize(w.tactics);
    }
}
BENCHMARK(BM_TacticsHourly)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvane
