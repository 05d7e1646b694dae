#include "sim/war/military.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>
#include <utility>

#include "core/arith.hpp"
#include "sim/content/content.hpp"
#include "sim/game/event.hpp"
#include "sim/war/navy.hpp"
#include "sim/war/routes.hpp"
#include "sim/world/geo.hpp"
#include "sim/world/world.hpp"

namespace corvane {

Template Template::make(const content::Content& content, std::string name, content::TemplateRole role,
                        std::vector<std::uint8_t> battalions) {
    TemplateStats stats;
    stats.equipment.assign(content.equipment.size(), 0);
    std::optional<std::uint64_t> slowest;
    std::uint64_t total = 0;
    std::uint64_t armored = 0;
    const std::size_t types = std::min(battalions.size(), content.battalions.size());
    for (std::size_t i = 0; i < types; ++i) {
        const std::uint64_t count = battalions[i];
        if (count == 0) continue;
        const content::BattalionDef& type = content.battalions[i];
        stats.manpower += count * type.manpower;
        // A battalion type's equipment list may be shorter than the content's: the
        // missing entries count 0.
        const std::size_t kinds = std::min(stats.equipment.size(), type.equipment.size());
        for (std::size_t e = 0; e < kinds; ++e) stats.equipment[e] += count * type.equipment[e];
        stats.attack += count * type.attack;
        stats.defense += count * type.defense;
        stats.supply += count * type.supply;
        stats.fuel += count * type.fuel;
        stats.width += static_cast<std::uint32_t>(count) * type.width;
        slowest = slowest ? std::min(*slowest, type.speed) : type.speed;
        total += count;
        if (type.armored) armored += count;
    }
    stats.speed = slowest.value_or(0);
    stats.armor_permille = armored * 1000 / std::max<std::uint64_t>(total, 1);
    return Template{std::move(name), role, std::move(battalions), std::move(stats)};
}

std::vector<Template> Template::defaults(const content::Content& content) {
    std::vector<Template> templates;
    templates.reserve(content.templates.size());
    for (const content::TemplateDef& def : content.templates) {
        templates.push_back(make(content, def.name, def.role, def.battalions));
    }
    return templates;
}

namespace military {

// Stand-in until land warfare is built: no division trains, moves or fights.
std::pair<std::vector<Event>, bool> hourly(const Geography&, const content::Content&, WorldState&) { return {}; }

}  // namespace military

}  // namespace corvane

namespace corvane::military {

namespace {

/// Landing costs a flat 60000, and embarking 60000 on top of the sea leg.
constexpr std::uint64_t kLanding = 60000;
constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();

/// The infrastructure factor of a land step: 13 - infrastructure of the
/// destination's state, 0 from 13 up, 12 without a state.
std::uint64_t infrastructure_factor(std::optional<std::uint8_t> infrastructure) {
    return infrastructure ? sat_sub<std::uint64_t>(13, *infrastructure) : 12;
}

/// One step's route cost from the step's centre distance d and, for a land step,
/// the destination's terrain movement (tenths) and infrastructure factor.
std::uint64_t step_of(bool from_sea, bool to_sea, std::uint64_t d, std::uint64_t movement, std::uint64_t factor) {
    if (to_sea) {
        const std::uint64_t sea = d * 8 / 10;
        return from_sea ? sea : sat_add(sea, kLanding);
    }
    if (from_sea) return kLanding;
    return sat_mul(sat_mul(d, movement) / 10, factor) / 10;
}

/// The infrastructure of a land province's state; none without a state.
std::optional<std::uint8_t> infrastructure_of(const WorldState& world, const ProvinceGeo& p) {
    if (!p.state) return std::nullopt;
    if (p.state->index() >= world.states.size()) throw std::out_of_range("state outside the world");
    return world.states[p.state->index()].infrastructure;
}

bool friendly(const WorldState& world, CountryId country, ProvinceId p) {
    const std::optional<CountryId>& c = world.province(p).controller;
    return c && (*c == country || world.allied(country, *c));
}

}  // namespace

std::uint64_t pace(const Division& division) {
    const TemplateStats& t = division.template_.stats;
    if (t.fuel == 0) return t.speed;
    return sat_mul(t.speed, std::max<std::uint64_t>(division.supply, 250)) / 1000;
}

std::uint64_t step_cost(const Geography& geo, const content::Content& content, const WorldState& world,
                        ProvinceId from, ProvinceId to) {
    const ProvinceGeo& a = geo.province(from);
    const ProvinceGeo& b = geo.province(to);
    const std::uint64_t d = geo.distance(from, to);
    if (a.sea || b.sea) return step_of(a.sea, b.sea, d, 0, 0);
    const std::uint64_t movement = content.terrain.at(static_cast<std::size_t>(b.terrain)).movement;
    return step_of(false, false, d, movement, infrastructure_factor(infrastructure_of(world, b)));
}

bool can_enter(const Geography& geo, const WorldState& world, CountryId country, ProvinceId province) {
    if (geo.province(province).sea) return false;
    const std::optional<CountryId>& c = world.province(province).controller;
    if (!c) return false;
    return *c == country || world.allied(country, *c) || world.at_war(country, *c);
}

bool can_pass(const Geography& geo, const WorldState& world, CountryId country, ProvinceId from, ProvinceId to) {
    if (geo.province(to).sea) {
        if (navy::enemy_controls(world, country, to)) return false;
        return geo.province(from).sea || friendly(world, country, from);
    }
    return can_enter(geo, world, country, to);
}

std::optional<std::vector<ProvinceId>> find_path(const Geography& geo, const content::Content& content,
                                                 const WorldState& world, CountryId country, ProvinceId from,
                                                 ProvinceId to) {
    // Ids from outside the map or world are the caller's bug: refuse them before
    // the search indexes anything by them.
    const std::size_t n = geo.provinces.size();
    (void)geo.province(from);
    (void)world.country(country);
    if (world.provinces.size() < n) throw std::out_of_range("world smaller than the map");
    if (from == to || !can_enter(geo, world, country, to)) return std::nullopt;

    routes::Workspace& ws = routes::workspace();
    ws.begin(n);
    const RouteGraph& g = ws.graph(geo);
    routes::relations(world, country, ws.relation);
    ws.mark_closed_seas(geo, world);
    std::array<std::uint64_t, 8> movement{};
    for (std::size_t t = 0; t < movement.size(); ++t) movement[t] = content.terrain.at(t).movement;
    ws.factor.clear();
    for (const StateData& s : world.states) {
        ws.factor.push_back(static_cast<std::uint8_t>(infrastructure_factor(s.infrastructure)));
    }

    const std::int64_t tx = g.x[to.index()];
    const std::int64_t ty = g.y[to.index()];
    const auto estimate = [&](std::uint32_t p) {
        return routes::root(dist2_milli(g.x[p], g.y[p], tx, ty)) * 8 / 10;
    };
    const auto relation = [&](std::uint32_t p) { return routes::relation_of(ws.relation, world.provinces[p].controller); };
    // The land step's factor for a destination: by its state, 12 without one.
    const auto factor = [&](std::uint32_t q) -> std::uint64_t {
        const std::uint32_t s = g.place[q].state;
        if (s == RouteGraph::no_state) return 12;
        if (s >= ws.factor.size()) throw std::out_of_range("state outside the world");
        return ws.factor[s];
    };

    const std::uint32_t start = from.value;
    ws.node[start].seen = ws.stamp;
    ws.node[start].cost = 0;
    ws.node[start].guess = estimate(start);
    ws.push(ws.node[start].guess, start);
    while (!ws.heap.empty()) {
        const auto [key, p] = ws.pop();
        if (p == to.value) break;
        const std::uint64_t cost = ws.node[p].cost;
        // An entry pushed before p's cost fell: p was expanded at its present cost
        // when the newer, smaller key came off the heap, and expanding it again at
        // that unchanged cost cannot strictly lower any neighbour.
        if (key > sat_add(cost, ws.node[p].guess)) continue;
        const bool here_sea = g.place[p].sea;
        const bool embark = here_sea || (relation(p) & routes::friendly);
        for (std::uint32_t e = g.first[p]; e < g.first[p + 1]; ++e) {
            const std::uint32_t q = g.edges[e].to.value;
            const RouteGraph::Place& there = g.place[q];
            std::uint64_t step = 0;
            if (there.sea) {
                if (!embark || ws.is_closed(q)) continue;
                step = step_of(here_sea, true, g.edges[e].length, 0, 0);
            } else {
                if (!(relation(q) & (routes::friendly | routes::enemy))) continue;
                step = here_sea ? kLanding
                                : step_of(false, false, g.edges[e].length,
                                          movement[static_cast<std::size_t>(there.terrain)], factor(q));
            }
            const std::uint64_t reached = sat_add(cost, step);
            if (reached >= ws.cost_of(q)) continue;
            if (!ws.known(q)) {
                ws.node[q].seen = ws.stamp;
                ws.node[q].guess = estimate(q);
            }
            ws.node[q].cost = reached;
            ws.node[q].pred = p;
            ws.push(sat_add(reached, ws.node[q].guess), q);
        }
    }
    if (ws.cost_of(to.value) == kNone) return std::nullopt;
    return ws.path(start, to.value);
}

std::optional<std::uint64_t> eta_hours(const Geography& geo, const content::Content& content,
                                       const WorldState& world, const Division& division) {
    if (!walking(division.movement)) return std::nullopt;
    const std::vector<ProvinceId>& path = division.movement->path;
    std::uint64_t remaining =
        sat_sub(step_cost(geo, content, world, division.location, path.front()), division.movement->progress);
    for (std::size_t i = 1; i < path.size(); ++i) {
        remaining = sat_add(remaining, step_cost(geo, content, world, path[i - 1], path[i]));
    }
    const std::uint64_t speed = std::max<std::uint64_t>(pace(division), 1);
    return remaining / speed + (remaining % speed != 0 ? 1 : 0);
}

}  // namespace corvane::military
