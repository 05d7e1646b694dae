#include "sim/war/routes.hpp"

#include <algorithm>
#include <functional>

#include "sim/world/world.hpp"

namespace corvane::routes {

void relations(const WorldState& world, CountryId country, std::vector<std::uint8_t>& out) {
    const std::size_t n = world.countries.size();
    out.assign(n, 0);
    if (country.index() >= n) return;
    out[country.index()] |= self;
    if (const std::optional<std::uint16_t> alliance = world.countries[country.index()].alliance) {
        for (std::size_t c = 0; c < n; ++c) {
            if (c != country.index() && world.countries[c].alliance == alliance) out[c] |= ally;
        }
    }
    for (const War& war : world.wars) {
        if (war.attacker == country && war.defender.index() < n) out[war.defender.index()] |= enemy;
        if (war.defender == country && war.attacker.index() < n) out[war.attacker.index()] |= enemy;
    }
}

void Workspace::begin(std::size_t n) {
    if (node.size() < n) {
        node.resize(n, Node{0, 0, 0, 0});
        closed.resize(n, 0);
    }
    ++stamp;
    if (stamp == 0) {
        // After 2^32 searches the stamps start over; clear the old ones once.
        for (Node& x : node) x.seen = 0;
        std::fill(closed.begin(), closed.end(), 0);
        stamp = 1;
    }
    heap.clear();
}

void Workspace::mark_closed_seas(const Geography& geo, const WorldState& world) {
    const std::size_t n = std::min(geo.provinces.size(), closed.size());
    // First every sea zone with an armed enemy fleet, then lift those where a
    // friendly armed fleet stands; order matters, so two passes.
    for (const Fleet& f : world.fleets) {
        const std::size_t at = f.location.index();
        if (at < n && geo.provinces[at].sea && (relation_of(relation, f.owner) & enemy) && f.armed()) {
            closed[at] = stamp;
        }
    }
    for (const Fleet& f : world.fleets) {
        const std::size_t at = f.location.index();
        if (at < n && (relation_of(relation, f.owner) & friendly) && f.armed()) closed[at] = 0;
    }
}

const RouteGraph& Workspace::graph(const Geography& geo) {
    if (geo.routes.covers(geo.provinces.size())) return geo.routes;
    local = geo.route_graph();
    return local;
}

std::vector<ProvinceId> Workspace::path(std::uint32_t from, std::uint32_t to) const {
    std::vector<ProvinceId> out;
    // Predecessors only ever point to a province reached more cheaply before, so
    // the chain ends at `from`; the bound keeps a broken chain from looping.
    for (std::uint32_t at = to; at != from && out.size() < node.size(); at = node[at].pred) {
        out.push_back(ProvinceId{at});
    }
    std::reverse(out.begin(), out.end());
    return out;
}

Workspace& workspace() {
    thread_local Workspace ws;
    return ws;
}

}  // namespace corvane::routes
