#pragma once
// The default new game at war, shared by the warfare benchmarks: the map and the
// starting world at the default parameters on the base content, plus one war for
// every pair of countries whose controlled land touches (the lower id attacking,
// since the start date). Built once per program.

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "sim/content/content.hpp"
#include "sim/gen/mapgen.hpp"
#include "sim/gen/scenario.hpp"
#include "sim/war/war.hpp"
#include "sim/world/geo.hpp"
#include "sim/world/world.hpp"

namespace corvane::bench {

struct WarGame {
    std::shared_ptr<const content::Content> content;
    Geography geo;
    WorldState world;
};

inline WarGame make_war_game() {
    WarGame g;
    g.content = content::Content::base();
    g.geo = mapgen::generate(MapGenParams::defaults(), *g.content);
    g.world = scenario::initial_state(g.geo, *g.content);
    std::vector<std::pair<CountryId, CountryId>> pairs;
    for (const ProvinceGeo& p : g.geo.land_provinces()) {
        const std::optional<CountryId> a = g.world.provinces[p.id.index()].controller;
        if (!a) continue;
        for (const ProvinceId q : p.neighbours) {
            const std::optional<CountryId> b = g.world.provinces[q.index()].controller;
            if (b && *a < *b) pairs.emplace_back(*a, *b);
        }
    }
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    for (const auto& [a, b] : pairs) g.world.wars.push_back(War{a, b, g.world.date});
    return g;
}

/// The program's one war game.
inline const WarGame& war_game() {
    static const WarGame game = make_war_game();
    return game;
}

}  // namespace corvane::bench
