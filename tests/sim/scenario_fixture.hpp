#pragma once
// Small hand-built maps and a tiny content for the starting-scenario and army
// tests: provinces placed by hand, states grouped by hand, and a content whose
// figures make the formulas easy to follow.

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim/content/content.hpp"
#include "sim/economy/economy.hpp"
#include "sim/world/geo.hpp"
#include "sim/war/military.hpp"
#include "sim/economy/research.hpp"
#include "sim/world/world.hpp"

namespace corvane::testing {

/// Builds a Geography province by province and state by state. The map's route
/// data follows every step; a test that edits `g` directly calls
/// `g.build_routes()` afterwards.
struct MapBuilder {
    Geography g;

    explicit MapBuilder(std::uint32_t width = 100, std::uint32_t height = 100) {
        g.width = width;
        g.height = height;
    }

    /// A province with one cell per `cells` at `centre`.
    ProvinceId province(Terrain terrain, Vec2 centre, std::uint32_t cells = 1, bool coastal = false) {
        ProvinceGeo p;
        p.id = ProvinceId{static_cast<std::uint32_t>(g.provinces.size())};
        p.name = "P" + std::to_string(p.id.value);
        p.terrain = terrain;
        p.sea = terrain == Terrain::Ocean;
        p.coastal = coastal;
        p.centre = centre;
        p.cells = cells;
        g.provinces.push_back(p);
        g.build_routes();
        return p.id;
    }

    /// Makes two provinces neighbours (the route data follows).
    void connect(ProvinceId a, ProvinceId b) {
        for (const auto& [p, q] : {std::pair{a, b}, std::pair{b, a}}) {
            std::vector<ProvinceId>& n = g.provinces[p.index()].neighbours;
            const auto at = std::lower_bound(n.begin(), n.end(), q);
            if (at == n.end() || *at != q) n.insert(at, q);
        }
        g.build_routes();
    }

    /// A state of these land provinces on `landmass`, seated in the first of them,
    /// centred on the cell-weighted mean of their centres.
    StateId state(std::initializer_list<ProvinceId> provinces, std::uint32_t landmass) {
        StateGeo s;
        s.id = StateId{static_cast<std::uint32_t>(g.states.size())};
        s.name = "S" + std::to_string(s.id.value);
        s.provinces = provinces;
        s.landmass = landmass;
        float x = 0.0f;
        float y = 0.0f;
        float cells = 0.0f;
        for (const ProvinceId p : provinces) {
            ProvinceGeo& pg = g.provinces[p.index()];
            pg.state = s.id;
            pg.landmass = landmass;
            x += pg.centre.x * static_cast<float>(pg.cells);
            y += pg.centre.y * static_cast<float>(pg.cells);
            cells += static_cast<float>(pg.cells);
        }
        if (provinces.size() != 0) {
            s.seed = *provinces.begin();
            s.centre = Vec2{x / cells, y / cells};
        }
        g.states.push_back(s);
        g.landmasses = std::max(g.landmasses, landmass + 1);
        g.build_routes();
        return s.id;
    }

    /// Makes two states neighbours.
    void link(StateId a, StateId b) {
        g.states[a.index()].neighbours.push_back(b);
        g.states[b.index()].neighbours.push_back(a);
        std::sort(g.states[a.index()].neighbours.begin(), g.states[a.index()].neighbours.end());
        std::sort(g.states[b.index()].neighbours.begin(), g.states[b.index()].neighbours.end());
    }
};

/// A content of two resources (steel, oil), five equipment lines with start shares
/// 40, 20, 20, 20 and 0, two battalion types, a mobile template before the line
/// template, one ship class and round terrain figures.
inline content::Content tiny_content() {
    content::Content c;
    c.scenario = content::Scenario{1936, 1, 1, 30};
    c.rules.consumer_goods_permille = 300;
    c.rules.efficiency_start = 300;
    c.rules.institutes_per_civilian = 10;
    c.rules.divisions_per_army = 12;
    c.resources = {{"steel", "Steel"}, {"oil", "Oil"}};
    const std::uint64_t shares[] = {40, 20, 20, 20, 0};
    for (int e = 0; e < 5; ++e) {
        content::EquipmentDef def;
        def.id = "eq" + std::to_string(e);
        def.name = def.id;
        def.cost = 1000;
        def.resources = {static_cast<std::uint64_t>(e + 1), e == 4 ? 5u : 0u};
        def.start_share = shares[e];
        def.start_stock_per_million = 100 * static_cast<std::uint64_t>(e + 1);
        c.equipment.push_back(def);
    }
    content::BattalionDef inf;
    inf.id = "infantry";
    inf.name = "Infantry";
    inf.manpower = 1000;
    inf.equipment = {100, 0, 0, 0, 0};
    inf.speed = 4000;
    inf.attack = 10;
    inf.defense = 20;
    inf.width = 2;
    content::BattalionDef motor = inf;
    motor.id = "motorized";
    motor.name = "Motorized";
    motor.speed = 8000;
    c.battalions = {inf, motor};
    c.templates = {{"motor", "Motor division", content::TemplateRole::Mobile, {0, 4}},
                   {"line", "Line division", content::TemplateRole::Line, {6, 0}}};
    // Movement and density per terrain, in Terrain order.
    const std::uint32_t movement[] = {10, 10, 15, 20, 40, 15, 30, 25};
    const std::uint64_t density[] = {0, 1000, 500, 400, 100, 50, 200, 20};
    for (std::size_t t = 0; t < 8; ++t) {
        c.terrain.push_back(content::TerrainDef{std::string(content::TERRAIN_IDS[t]), movement[t], density[t], 0, 10});
    }
    c.consumer_resources = {1, 2};
    c.fields = {content::FieldDef{"land", "Land", "", 1, 1}};
    content::ShipDef ship;
    ship.id = "destroyer";
    ship.name = "Destroyer";
    ship.hull = 10;
    ship.speed = 1000;
    ship.start_per_ten_factories = 5;
    c.ships = {ship};
    c.equipment_tech.assign(c.equipment.size(), std::nullopt);
    c.battalion_tech.assign(c.battalions.size(), std::nullopt);
    return c;
}

/// A new country as the scenario makes it, without the random parts.
inline Country plain_country(const content::Content& content, std::uint16_t id, ProvinceId capital) {
    Country c;
    c.id = CountryId{id};
    c.tag = "C" + std::to_string(id);
    c.name = c.tag;
    c.capital = capital;
    c.alive = true;
    c.ai = true;
    c.economy = Economy::make(content);
    c.military.templates = Template::defaults(content);
    c.research = Research::make(content);
    return c;
}

/// A world on the map with a province record per province, a state record per
/// state and the given countries, provinces owned by their state's owner.
inline WorldState world_on(const Geography& g, const content::Content& content, std::vector<Country> countries,
                           const std::vector<std::optional<CountryId>>& state_owner) {
    WorldState w;
    w.countries = std::move(countries);
    for (const ProvinceGeo& p : g.provinces) {
        ProvinceState ps;
        if (p.state && p.state->index() < state_owner.size()) ps.owner = state_owner[p.state->index()];
        ps.controller = ps.owner;
        w.provinces.push_back(ps);
    }
    for (const StateGeo& s : g.states) {
        StateData d;
        d.infrastructure = 2;
        d.deposits.assign(content.resources.size(), 0);
        (void)s;
        w.states.push_back(d);
    }
    w.supply.assign(g.provinces.size(), 1000);
    return w;
}

}  // namespace corvane::testing
