// The army operations planner and its place in a year of war.
//
// BM_PlanAll: one plan for every living country on the default new game at war
// (the world is not advanced; the commands are dropped).
//
// BM_GameYear: the default new game, every country run by the computer, with
// the border wars declared before the first hour as `corvane run --war` does,
// played for one game year (8760 hours; building the game is not timed). At the
// start of every day, with the benchmark's timer paused, the read-only phases
// of the day run once more on the world as it stands: the plans of the
// countries due that day, the standing orders and the naval computer player.
// Their time is reported in seconds and as a share of the year's own time, as
// an estimate of what these phases cost inside the ticks.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/game/orders.hpp"
#include "sim/game/simulation.hpp"
#include "sim/gen/mapgen.hpp"
#include "sim/war/army.hpp"
#include "sim/war/navy.hpp"
#include "sim/war/operations.hpp"
#include "sim/war/war.hpp"
#include "war_game.hpp"

namespace corvane {
namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_PlanAll(benchmark::State& state) {
    const bench::WarGame& g = bench::war_game();
    std::vector<Command> commands;
    std::size_t countries = 0;
    for (auto _ : state) {
        commands.clear();
        countries = 0;
        for (const Country& c : g.world.countries) {
            if (!c.alive) continue;
            operations::plan(g.geo, *g.content, g.world, c.id, commands);
            ++countries;
        }
        benchmark::DoNotOptimize(commands);
    }
    state.counters["countries"] = static_cast<double>(countries);
    state.counters["commands"] = static_cast<double>(commands.size());
}
BENCHMARK(BM_PlanAll)->Unit(benchmark::kMillisecond);

/// The time of the extra runs of the read-only daily phases.
struct Phases {
    Clock::duration plan{};
    Clock::duration orders{};
    Clock::duration navy_ai{};
    std::uint64_t plans = 0;
    /// Countries named by some war, by id; rebuilt for every day.
    std::vector<bool> at_war;
    std::vector<Command> commands;

    /// Runs the day's phases once on the world and adds up their times.
    void measure(const Simulation& sim) {
        const WorldState& world = sim.state;
        at_war.assign(world.countries.size(), false);
        for (const War& w : world.wars) {
            if (w.attacker.index() < at_war.size()) at_war[w.attacker.index()] = true;
            if (w.defender.index() < at_war.size()) at_war[w.defender.index()] = true;
        }
        const std::int64_t day = world.date.day_number();

        Clock::time_point start = Clock::now();
        commands.clear();
        for (const Country& c : world.countries) {
            if (!c.alive || !c.ai || c.human.military) continue;
            if (!operations::due(day, c.id, at_war[c.id.index()])) continue;
            operations::plan(sim.geo, *sim.content, world, c.id, commands);
            ++plans;
        }
        benchmark::DoNotOptimize(commands);
        Clock::time_point end = Clock::now();
        plan += end - start;

        start = end;
        benchmark::DoNotOptimize(orders::daily(sim.geo, *sim.content, world));
        end = Clock::now();
        orders += end - start;

        start = end;
        benchmark::DoNotOptimize(navy::ai(sim.geo, *sim.content, world));
        end = Clock::now();
        navy_ai += end - start;
    }
};

void BM_GameYear(benchmark::State& state) {
    constexpr std::uint64_t hours = 8760;
    Phases phases;
    // The ticks' own time, measured alongside the benchmark's timer so that the
    // shares can be given.
    Clock::duration year{};
    std::size_t wars = 0;
    // Kept outside the loop so that the last game also goes untimed.
    std::optional<Simulation> game;
    for (auto _ : state) {
        state.PauseTiming();
        game.reset();
        Simulation& sim = game.emplace(Simulation::make(MapGenParams::defaults()));
        wars = war::border_wars(sim.geo, sim.state);
        state.ResumeTiming();
        Clock::time_point since = Clock::now();
        for (std::uint64_t h = 0; h < hours; ++h) {
            if (h % 24 == 0) {
                year += Clock::now() - since;
                state.PauseTiming();
                phases.measure(sim);
                state.ResumeTiming();
                since = Clock::now();
            }
            benchmark::DoNotOptimize(sim.tick());
        }
        year += Clock::now() - since;
    }
    const double n = static_cast<double>(state.iterations());
    const double year_s = seconds(year);
    const auto share = [&](Clock::duration d) { return year_s > 0 ? seconds(d) / year_s : 0.0; };
    state.counters["year_s"] = year_s / n;
    state.counters["plan_s"] = seconds(phases.plan) / n;
    state.counters["orders_s"] = seconds(phases.orders) / n;
    state.counters["navy_ai_s"] = seconds(phases.navy_ai) / n;
    state.counters["plan_share"] = share(phases.plan);
    state.counters["orders_share"] = share(phases.orders);
    state.counters["navy_ai_share"] = share(phases.navy_ai);
    state.counters["plans"] = static_cast<double>(phases.plans) / n;
    state.counters["border_wars"] = static_cast<double>(wars);
}
BENCHMARK(BM_GameYear)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace corvane
