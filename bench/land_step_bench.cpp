// The land half of the game hour and the daily war steps on the default new game
// at war. Every trained division marches toward the nearest province an enemy
// holds, the fronts already in contact. BM_LandStepHour times one land step (an
// hour that begins no day), BM_LandStepDay 24 in a row, so that battles form and
// break; BM_Reinforce and BM_CheckCapitulations run on a copy where every division
// is worn to half strength and every country has lost control of every second
// province. Each iteration starts again from the prepared world, restored outside
// the timed part.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "sim/war/military.hpp"
#include "sim/war/war.hpp"
#include "sim/world/event.hpp"
#include "war_game.hpp"

namespace corvane {
namespace {

using bench::war_game;

/// Gives every trained standing division a path to the nearest province
/// (squared distance, then id) controlled by a country at war with its owner.
void aim(const bench::WarGame& g, WorldState& w) {
    for (Division& d : w.divisions) {
        if (d.training != 0 || military::walking(d.movement)) continue;
        std::optional<ProvinceId> target;
        std::uint64_t best = std::numeric_limits<std::uint64_t>::max();
        for (const ProvinceGeo& p : g.geo.land_provinces()) {
            const std::optional<CountryId> c = w.provinces[p.id.index()].controller;
            if (!c || !w.at_war(d.owner, *c)) continue;
            const std::uint64_t d2 = g.geo.dist2(d.location, p.id);
            if (d2 < best) {
                best = d2;
                target = p.id;
            }
        }
        if (!target) continue;
        if (auto path = military::find_path(g.geo, *g.content, w, d.owner, d.location, *target)) {
            d.movement = Movement{std::move(*path), 0};
        }
    }
}

/// The war game with its divisions on the march. No two enemies stand side by
/// side at the start and a step takes a day or more, so the fronts are first
/// walked together for three days (standing divisions re-aimed each day), until
/// battles are fought every hour; then every standing division is aimed again.
/// The prepared hour is the second of a day: the return to shore runs only on
/// the first.
WorldState marching_world() {
    const bench::WarGame& g = war_game();
    WorldState w = g.world;
    aim(g, w);
    for (int hour = 0; hour < 3 * 24 + 1; ++hour) {
        military::hourly(g.geo, *g.content, w);
        w.date.hours += 1;
        if (w.date.hour() == 0) aim(g, w);
    }
    aim(g, w);
    return w;
}

const WorldState& marching() {
    static const WorldState w = marching_world();
    return w;
}

/// The war game worn down: every division at half strength, and of each
/// country's provinces (in id order) every second one controlled by the first
/// country at war with it.
const WorldState& worn() {
    static const WorldState w = [] {
        WorldState x = war_game().world;
        for (Division& d : x.divisions) d.strength = 500;
        std::vector<std::uint32_t> seen(x.countries.size(), 0);
        for (ProvinceState& p : x.provinces) {
            if (!p.owner) continue;
            const std::vector<CountryId> enemies = x.enemies_of(*p.owner);
            if (enemies.empty() || seen[p.owner->index()]++ % 2 == 0) continue;
            p.controller = enemies.front();
        }
        return x;
    }();
    return w;
}

void BM_LandStepHour(benchmark::State& state) {
    const bench::WarGame& g = war_game();
    WorldState w;
    for (auto _ : state) {
        state.PauseTiming();
        w = marching();
        state.ResumeTiming();
        benchmark::DoNotOptimize(military::hourly(g.geo, *g.content, w));
    }
    std::size_t walking = 0;
    for (const Division& d : marching().divisions) walking += military::walking(d.movement) ? 1 : 0;
    state.counters["divisions"] = static_cast<double>(marching().divisions.size());
    state.counters["marching"] = static_cast<double>(walking);
}
BENCHMARK(BM_LandStepHour)->Unit(benchmark::kMicrosecond);

void BM_LandStepDay(benchmark::State& state) {
    const bench::WarGame& g = war_game();
    WorldState w;
    std::uint64_t battles = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w = marching();
        battles = 0;
        state.ResumeTiming();
        for (int hour = 0; hour < 24; ++hour) {
            benchmark::DoNotOptimize(military::hourly(g.geo, *g.content, w));
            battles += w.battles.size();
            w.date.hours += 1;
        }
    }
    state.counters["battles_per_hour"] = static_cast<double>(battles) / 24.0;
}
BENCHMARK(BM_LandStepDay)->Unit(benchmark::kMicrosecond);

void BM_Reinforce(benchmark::State& state) {
    WorldState w;
    for (auto _ : state) {
        state.PauseTiming();
        w = worn();
        state.ResumeTiming();
        war::reinforce(w);
    }
}
BENCHMARK(BM_Reinforce)->Unit(benchmark::kMicrosecond);

void BM_CheckCapitulations(benchmark::State& state) {
    const bench::WarGame& g = war_game();
    WorldState w;
    std::size_t fallen = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w = worn();
        state.ResumeTiming();
        fallen = war::check_capitulations(*g.content, w).size();
    }
    state.counters["capitulations"] = static_cast<double>(fallen);
}
BENCHMARK(BM_CheckCapitulations)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvane
