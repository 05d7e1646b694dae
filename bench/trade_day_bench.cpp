// The trade steps on the default new game with every country computer-run,
// advanced 30 days by the game hour first (outside the timed part), so that the
// computer players have made deals. `trade_day` is one daily delivery step on
// that world (deliveries go on draining the stockpiles from call to call, which
// changes no work); `trade_ai_week` is the computer trade of 7 consecutive days,
// so that every country's day of the week is measured once per iteration.

#include <benchmark/benchmark.h>

#include <algorithm>

#include "sim/economy/trade.hpp"
#include "sim/game/simulation.hpp"
#include "sim/gen/mapgen.hpp"
#include "sim/war/navy.hpp"
#include "sim/world/command.hpp"
#include "sim/world/geo.hpp"

namespace corvane {
namespace {

Simulation traded_game() {
    Simulation sim = Simulation::make(MapGenParams::defaults());
    for (Country& c : sim.state.countries) {
        c.ai = true;
        c.human = HumanControl{};
    }
    for (int hour = 0; hour < 30 * 24; ++hour) benchmark::DoNotOptimize(sim.tick());
    return sim;
}

void counters(benchmark::State& state, const Simulation& sim) {
    state.counters["deals"] = static_cast<double>(sim.state.trades.size());
    state.counters["fleets_on_missions"] = static_cast<double>(std::count_if(
        sim.state.fleets.begin(), sim.state.fleets.end(), [](const Fleet& f) { return f.mission.has_value(); }));
}

void trade_day(benchmark::State& state) {
    Simulation sim = traded_game();
    counters(state, sim);
    for (auto _ : state) {
        trade::daily(sim.geo, *sim.content, sim.state);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(trade_day)->Unit(benchmark::kMicrosecond);

/// The same day in wartime: the importer of the first deal is at war with the
/// owner of the first foreign fleet, which blockades a sea zone off the importer's coast,
/// so every country's coast is measured.
void trade_day_blockade(benchmark::State& state) {
    Simulation sim = traded_game();
    WorldState& w = sim.state;
    if (w.trades.empty()) {
        state.SkipWithError("no deal");
        return;
    }
    const CountryId victim = w.trades.front().importer;
    const auto foreign = std::find_if(w.fleets.begin(), w.fleets.end(), [&](const Fleet& f) { return f.owner != victim; });
    if (foreign == w.fleets.end()) {
        state.SkipWithError("no fleet to blockade with");
        return;
    }
    Fleet& fleet = *foreign;
    for (std::size_t p = 0; p < sim.geo.provinces.size(); ++p) {
        const ProvinceGeo& g = sim.geo.provinces[p];
        if (!g.coastal || w.provinces[p].controller != victim) continue;
        for (const ProvinceId next : g.neighbours) {
            if (!sim.geo.province(next).sea) continue;
            fleet.location = next;
            fleet.movement.reset();
            fleet.mission = Mission{MissionKind::Blockade, next};
            break;
        }
        if (fleet.mission) break;
    }
    if (!fleet.mission) {
        state.SkipWithError("no coast to blockade");
        return;
    }
    w.wars.push_back(War{fleet.owner, victim, w.date});
    counters(state, sim);
    state.counters["blockade"] = navy::blockade(sim.geo, w, victim);
    for (auto _ : state) {
        trade::daily(sim.geo, *sim.content, w);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(trade_day_blockade)->Unit(benchmark::kMicrosecond);

void trade_ai_week(benchmark::State& state) {
    Simulation sim = traded_game();
    counters(state, sim);
    const GameDate first = sim.state.date;
    std::size_t orders = 0;
    for (auto _ : state) {
        for (std::int64_t day = 0; day < 7; ++day) {
            sim.state.date = GameDate{first.hours + 24 * day};
            const std::vector<Command> commands = trade::ai(sim.geo, *sim.content, sim.state);
            orders = std::max(orders, commands.size());
            benchmark::DoNotOptimize(commands.data());
        }
    }
    sim.state.date = first;
    state.counters["most_orders_a_day"] = static_cast<double>(orders);
}
BENCHMARK(trade_ai_week)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvane
