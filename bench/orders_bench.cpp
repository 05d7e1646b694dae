// The day's standing orders on the default new game at war: every army advances
// on the enemy-held province nearest its first ready division, or, with no enemy
// land anywhere, holds the three border provinces of its country nearest it.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "sim/game/orders.hpp"
#include "sim/war/operations.hpp"
#include "sim/world/command.hpp"
#include "war_game.hpp"

namespace corvane {
namespace {

/// The province of the list nearest to `from`, ties to the lower id; none for an
/// empty list.
std::optional<ProvinceId> nearest(const Geography& geo, ProvinceId from, const std::vector<ProvinceId>& list) {
    std::optional<ProvinceId> best;
    std::uint64_t best_d = 0;
    for (const ProvinceId p : list) {
        const std::uint64_t d = geo.dist2(from, p);
        if (!best || d < best_d) {
            best = p;
            best_d = d;
        }
    }
    return best;
}

/// The war game with an order for every army that has a ready division.
const WorldState& ordered_world() {
    static const WorldState world = [] {
        const bench::WarGame& g = bench::war_game();
        WorldState w = g.world;
        for (Army& army : w.armies) {
            const std::vector<const Division*> ready = operations::army_divisions(w, army.id);
            if (ready.empty()) continue;
            const ProvinceId at = ready.front()->location;
            std::vector<ProvinceId> enemy_land;
            std::vector<ProvinceId> border;
            for (const ProvinceGeo& p : g.geo.land_provinces()) {
                const std::optional<CountryId>& c = w.provinces[p.id.index()].controller;
                if (!c) continue;
                if (w.at_war(army.owner, *c)) enemy_land.push_back(p.id);
                if (*c != army.owner) continue;
                for (const ProvinceId n : p.neighbours) {
                    const std::optional<CountryId>& other = w.provinces[n.index()].controller;
                    if (other && *other != army.owner) {
                        border.push_back(p.id);
                        break;
                    }
                }
            }
            if (const std::optional<ProvinceId> target = nearest(g.geo, at, enemy_land)) {
                army.order = orders::Advance{*target};
            } else if (!border.empty()) {
                std::stable_sort(border.begin(), border.end(), [&](ProvinceId a, ProvinceId b) {
                    return g.geo.dist2(at, a) < g.geo.dist2(at, b);
                });
                border.resize(std::min<std::size_t>(border.size(), 3));
                army.order = orders::Hold{std::move(border)};
            }
        }
        return w;
    }();
    return world;
}

void BM_OrdersDaily(benchmark::State& state) {
    const bench::WarGame& g = bench::war_game();
    const WorldState& world = ordered_world();
    std::size_t commands = 0;
    for (auto _ : state) {
        std::vector<Command> out = orders::daily(g.geo, *g.content, world);
        commands = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.counters["commands"] = static_cast<double>(commands);
    state.counters["armies"] = static_cast<double>(world.armies.size());
}
BENCHMARK(BM_OrdersDaily)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvane
