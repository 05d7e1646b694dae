#pragma once
// The default new game at war, shared by the warfare benchmarks: the map and the
// starting world at the default parameters on the base content, plus the border
// wars: one war for every pair of countries whose controlled land touches (the
// lower id attacking, since the start date). Built once per program.

#include <memory>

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
    war::border_wars(g.geo, g.world);
    return g;
}

/// The program's one war game.
inline const WarGame& war_game() {
    static const WarGame game = make_war_game();
    return game;
}

}  // namespace corvane::bench
