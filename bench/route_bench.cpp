// Route finding and sea control on the default new game at war: land routes by
// the real search and by the literal reference on the same queries, sea routes,
// and the closed seas and blockade of every country.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "sim/base/rng.hpp"
#include "sim/war/military.hpp"
#include "sim/war/navy.hpp"
#include "sim/war/route_reference.hpp"
#include "war_game.hpp"

namespace corvane {
namespace {

// Times route finding and sea control on the shared war game from `bench::war_game`, which is only
// read. Fixed lists of land and sea queries are built once, on first use, from seeded generators,
// so every run asks the same questions. The land list feeds both `military::find_path` and
// `reference::find_path`, so the two searches are timed on identical inputs. Closed seas and
// blockade are computed for every country in the world's list. Each query names the country the
// route is asked for, then its start and goal.
struct Query {
    CountryId country;
    ProvinceId from;
    ProvinceId to;
};

/// From each division's location to a random province its owner may enter; a
/// fixed list, the same on every run.
const std::vector<Query>& land_queries() {
    // Built once by a static initializer; the fixed seed gives the same draws, and so the same
    // list, on every run.
    static const std::vector<Query> queries = [] {
        const bench::WarGame& g = bench::war_game();
        std::vector<Query> out;
        Rng rng{1936};
        const std::uint32_t n = static_cast<std::uint32_t>(g.geo.provinces.size());
        for (const Division& d : g.world.divisions) {
            // A division gets at most 100 random draws; if none is a different province its owner
            // may enter, it adds no query, so the list can be shorter than the division list.
            for (int tries = 0; tries < 100; ++tries) {
                const ProvinceId to{static_cast<std::uint32_t>(rng.below(n))};
                if (to != d.location && military::can_enter(g.geo, g.world, d.owner, to)) {
                    out.push_back(Query{d.owner, d.location, to});
                    break;
                }
            }
            // The list stops at 300 queries; divisions after the 300th are never drawn for.
            if (out.size() == 300) break;
        }
        return out;
    }();
    return queries;
}

/// Between random pairs of sea zones, each asked for a random country.
const std::vector<Query>& sea_queries() {
    static const std::vector<Query> queries = [] {
        const bench::WarGame& g = bench::war_game();
        std::vector<ProvinceId> zones;
        for (const ProvinceGeo& p : g.geo.provinces) {
            if (p.sea) zones.push_back(p.id);
        }
        std::vector<Query> out;
        // Seeded apart from the land queries. Nothing stops the start and goal from being the same
        // zone.
        Rng rng{47800};
        const std::uint32_t z = static_cast<std::uint32_t>(zones.size());
        const std::uint32_t countries = static_cast<std::uint32_t>(g.world.countries.size());
        for (int i = 0; i < 300; ++i) {
            // Braced initializers evaluate left to right, so each query draws its country first,
            // then its start zone, then its goal zone.
            out.push_back(Query{CountryId{static_cast<std::uint16_t>(rng.below(countries))}, zones[rng.below(z)],
                                zones[rng.below(z)]});
        }
        return out;
    }();
    return queries;
}

void BM_FindPath(benchmark::State& state) {
    const bench::WarGame& g = bench::war_game();
    const std::vector<Query>& qs = land_queries();
    std::uint64_t found = 0;
    for (auto _ : state) {
        for (const Query& q : qs) {
            const auto path = military::find_path(g.geo, *g.content, g.world, q.country, q.from, q.to);
            // Adds up over all iterations; the `routes` counter divides by the iteration count to
            // give the routes found in one pass.
            found += path.has_value();
            benchmark::DoNotOptimize(path);
        }
    }
    // One item per query per pass; for example, 300 queries over 10 iterations report 3000 items,
    // so the rate is per query.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * qs.size()));
    state.counters["queries"] = static_cast<double>(qs.size());
    state.counters["routes"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FindPath)->Unit(benchmark::kMillisecond);

void BM_FindPathReference(benchmark::State& state) {
    const bench::WarGame& g = bench::war_game();
    const std::vector<Query>& qs = land_queries();
    for (auto _ : state) {
        for (const Query& q : qs) {
            const auto path = reference::find_path(g.geo, *g.content, g.world, q.country, q.from, q.to);
            benchmark::DoNotOptimize(path);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * qs.size()));
}
BENCHMARK(BM_FindPathReference)->Unit(benchmark::kMillisecond);

void BM_SeaPath(benchmark::State& state) {
    const bench::WarGame& g = bench::war_game();
    const std::vector<Query>& qs = sea_queries();
    for (auto _ : state) {
        for (const Query& q : qs) {
            const auto path = navy::find_path(g.geo, g.world, q.country, q.from, q.to);
            benchmark::DoNotOptimize(path);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * qs.size()));
}
BENCHMARK(BM_SeaPath)->Unit(benchmark::kMillisecond);

void BM_ClosedSeasAll(benchmark::State& state) {
    const bench::WarGame& g = bench::war_game();
    for (auto _ : state) {
        for (const Country& c : g.world.countries) {
            // The loop covers every entry in the country list, with no check on whether the
            // country is alive.
            const auto seas = navy::closed_seas(g.geo, g.world, c.id);
            benchmark::DoNotOptimize(seas);
        }
    }
}
BENCHMARK(BM_ClosedSeasAll)->Unit(benchmark::kMicrosecond);

void BM_BlockadeAll(benchmark::State& state) {
    const bench::WarGame& g = bench::war_game();
    for (auto _ : state) {
        for (const Country& c : g.world.countries) benchmark::DoNotOptimize(navy::blockade(g.geo, g.world, c.id));
    }
}
BENCHMARK(BM_BlockadeAll)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvane
