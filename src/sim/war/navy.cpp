#include "sim/war/navy.hpp"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

#include "core/arith.hpp"
#include "sim/content/content.hpp"
#include "sim/game/command_record.hpp"
#include "sim/game/event.hpp"
#include "sim/war/routes.hpp"
#include "sim/world/world.hpp"

namespace corvane {

std::uint32_t Fleet::ship_count() const {
    std::uint32_t total = 0;
    for (const std::uint32_t n : ships) total = sat_add(total, n);
    return total;
}

bool Fleet::armed() const {
    return std::any_of(ships.begin(), ships.end(), [](std::uint32_t n) { return n > 0; });
}

std::uint64_t Fleet::power(const content::Content& content) const {
    const std::size_t classes = std::min(ships.size(), content.ships.size());
    std::uint64_t firepower = 0;
    for (std::size_t i = 0; i < classes; ++i) {
        firepower = sat_add(firepower, sat_mul<std::uint64_t>(ships[i], content.ships[i].attack));
    }
    std::uint64_t hull_left = 0;
    for (std::size_t i = 0; i < std::min(classes, wear.size()); ++i) {
        hull_left = sat_add(hull_left, sat_sub(sat_mul<std::uint64_t>(ships[i], content.ships[i].hull),
                                               std::uint64_t{wear[i]}));
    }
    return sat_mul(firepower, std::max<std::uint64_t>(hull_left, 1));
}

}  // namespace corvane

namespace corvane::navy {

FleetId append_fleet(std::vector<Fleet>& fleets, std::uint32_t& next_fleet, CountryId owner, ProvinceId location,
                     std::vector<std::uint32_t> ships) {
    const FleetId id{next_fleet};
    next_fleet += 1;
    std::uint32_t highest = 0;
    for (const Fleet& f : fleets) {
        if (f.owner == owner) highest = std::max(highest, f.number);
    }
    Fleet fleet;
    fleet.id = id;
    fleet.owner = owner;
    fleet.number = highest + 1;
    fleet.location = location;
    fleet.wear.assign(ships.size(), 0);
    fleet.ships = std::move(ships);
    fleet.organization = 1000;
    fleets.push_back(std::move(fleet));
    return id;
}

std::vector<std::uint32_t> starting_ships(const content::Content& content, std::uint32_t factories) {
    std::vector<std::uint32_t> ships;
    ships.reserve(content.ships.size());
    for (const content::ShipDef& ship : content.ships) {
        // 32-bit arithmetic: the product wraps like the counts it is stored in.
        ships.push_back(static_cast<std::uint32_t>(factories * ship.start_per_ten_factories) / 10);
    }
    return ships;
}

// Stand-ins until naval warfare and its computer player are built: fleets stay
// where they are and receive no orders.
std::vector<Event> hourly(const Geography&, const content::Content&, WorldState&) { return {}; }

std::vector<Command> ai(const Geography&, const content::Content&, const WorldState&) { return {}; }

namespace {

constexpr std::uint32_t kUnreached = std::numeric_limits<std::uint32_t>::max();

bool friendly_to(const WorldState& world, CountryId country, CountryId other) {
    return other == country || world.allied(country, other);
}

/// Ascending, unique zones of the armed fleets of `from_side` minus the zones of
/// the armed fleets of `lifting`: both tests take a fleet's owner.
template <class Holds, class Lifts>
std::vector<ProvinceId> held_zones(const WorldState& world, Holds&& holds, Lifts&& lifts) {
    std::vector<ProvinceId> held;
    std::vector<ProvinceId> lifted;
    for (const Fleet& f : world.fleets) {
        if (!f.armed()) continue;
        if (holds(f)) held.push_back(f.location);
        if (lifts(f)) lifted.push_back(f.location);
    }
    std::sort(held.begin(), held.end());
    held.erase(std::unique(held.begin(), held.end()), held.end());
    if (held.empty()) return held;
    std::sort(lifted.begin(), lifted.end());
    std::vector<ProvinceId> out;
    out.reserve(held.size());
    std::set_difference(held.begin(), held.end(), lifted.begin(), lifted.end(), std::back_inserter(out));
    return out;
}

}  // namespace

bool is_port(const Geography& geo, const WorldState& world, CountryId country, ProvinceId province) {
    if (province.index() >= geo.provinces.size() || province.index() >= world.provinces.size()) return false;
    if (country.index() >= world.countries.size()) return false;
    const ProvinceGeo& p = geo.provinces[province.index()];
    if (p.sea || !p.coastal) return false;
    const std::optional<CountryId>& c = world.provinces[province.index()].controller;
    return c && c->index() < world.countries.size() && friendly_to(world, country, *c);
}

std::vector<bool> in_battle(const Geography& geo, const WorldState& world) {
    std::vector<bool> flags(world.fleets.size(), false);
    // (zone, fleet index) of the armed fleets at sea; sorted, each zone's fleets
    // stand together and are tested pairwise.
    std::vector<std::pair<ProvinceId, std::size_t>> at_sea;
    for (std::size_t i = 0; i < world.fleets.size(); ++i) {
        const Fleet& f = world.fleets[i];
        if (f.armed() && geo.province(f.location).sea) at_sea.emplace_back(f.location, i);
    }
    std::sort(at_sea.begin(), at_sea.end());
    for (std::size_t lo = 0; lo < at_sea.size();) {
        std::size_t hi = lo + 1;
        while (hi < at_sea.size() && at_sea[hi].first == at_sea[lo].first) ++hi;
        for (std::size_t a = lo; a < hi; ++a) {
            for (std::size_t b = a + 1; b < hi; ++b) {
                const std::size_t i = at_sea[a].second;
                const std::size_t j = at_sea[b].second;
                if (world.at_war(world.fleets[i].owner, world.fleets[j].owner)) {
                    flags[i] = true;
                    flags[j] = true;
                }
            }
        }
        lo = hi;
    }
    return flags;
}

std::optional<std::vector<ProvinceId>> find_path(const Geography& geo, const WorldState& world, CountryId country,
                                                 ProvinceId from, ProvinceId to) {
    const std::size_t n = geo.provinces.size();
    if (from == to || to.index() >= n) return std::nullopt;
    (void)geo.province(from);
    if (world.provinces.size() < n) throw std::out_of_range("world smaller than the map");

    routes::Workspace& ws = routes::workspace();
    ws.begin(n);
    const RouteGraph& g = ws.graph(geo);
    routes::relations(world, country, ws.relation);
    const auto open = [&](std::uint32_t p) {
        if (g.place[p].sea) return true;
        return geo.provinces[p].coastal &&
               (routes::relation_of(ws.relation, world.provinces[p].controller) & routes::friendly);
    };
    if (!open(to.value)) return std::nullopt;

    const std::uint32_t start = from.value;
    ws.node[start].seen = ws.stamp;
    ws.node[start].cost = 0;
    ws.push(0, start);
    while (!ws.heap.empty()) {
        const auto [cost, p] = ws.pop();
        if (p == to.value) break;
        if (cost > ws.node[p].cost) continue;
        // A port is where a route may start or end, never a way through.
        if (p != start && !g.place[p].sea) continue;
        for (std::uint32_t e = g.first[p]; e < g.first[p + 1]; ++e) {
            const std::uint32_t q = g.edges[e].to.value;
            if (!open(q)) continue;
            const std::uint64_t reached = sat_add(cost, std::max<std::uint64_t>(g.edges[e].length, 1));
            if (reached >= ws.cost_of(q)) continue;
            ws.node[q].seen = ws.stamp;
            ws.node[q].cost = reached;
            ws.node[q].pred = p;
            ws.push(reached, q);
        }
    }
    if (ws.cost_of(to.value) == std::numeric_limits<std::uint64_t>::max()) return std::nullopt;
    return ws.path(start, to.value);
}

std::vector<std::uint32_t> sea_hops(std::span<const ProvinceGeo> provinces, std::size_t n, ProvinceId start,
                                    std::uint32_t max) {
    if (n > provinces.size() || start.index() >= n) throw std::out_of_range("sea hops outside the map");
    std::vector<std::uint32_t> hops(n, kUnreached);
    std::vector<std::uint32_t> queue;
    hops[start.index()] = 0;
    queue.push_back(start.value);
    for (std::size_t head = 0; head < queue.size(); ++head) {
        const std::uint32_t p = queue[head];
        if (hops[p] >= max) continue;
        for (const ProvinceId q : provinces[p].neighbours) {
            if (q.index() >= n || !provinces[q.index()].sea || hops[q.index()] != kUnreached) continue;
            hops[q.index()] = hops[p] + 1;
            queue.push_back(q.value);
        }
    }
    return hops;
}

bool enemy_controls(const WorldState& world, CountryId country, ProvinceId zone) {
    bool enemy = false;
    for (const Fleet& f : world.fleets) {
        if (f.location != zone || !f.armed()) continue;
        if (friendly_to(world, country, f.owner)) return false;
        enemy = enemy || world.at_war(country, f.owner);
    }
    return enemy;
}

std::vector<ProvinceId> closed_seas(const Geography& geo, const WorldState& world, CountryId country) {
    return held_zones(
        world, [&](const Fleet& f) { return world.at_war(f.owner, country) && geo.province(f.location).sea; },
        [&](const Fleet& f) { return friendly_to(world, country, f.owner); });
}

bool enemy_coast(const Geography& geo, const WorldState& world, CountryId country, ProvinceId zone) {
    for (const ProvinceId q : geo.province(zone).neighbours) {
        if (geo.province(q).sea) continue;
        const std::optional<CountryId>& c = world.province(q).controller;
        if (c && world.at_war(*c, country)) return true;
    }
    return false;
}

std::uint32_t blockade(const Geography& geo, const WorldState& world, CountryId country) {
    const std::vector<ProvinceId> zones = held_zones(
        world,
        [&](const Fleet& f) {
            return f.mission && f.mission->kind == MissionKind::Blockade && f.location == f.mission->area &&
                   world.at_war(f.owner, country);
        },
        [&](const Fleet& f) { return friendly_to(world, country, f.owner); });
    if (zones.empty()) return 0;
    std::uint64_t coast = 0;
    std::uint64_t cut = 0;
    const std::size_t n = std::min(geo.provinces.size(), world.provinces.size());
    for (std::size_t i = 0; i < n; ++i) {
        const ProvinceGeo& p = geo.provinces[i];
        if (p.sea || !p.coastal || world.provinces[i].controller != std::optional<CountryId>{country}) continue;
        ++coast;
        const bool next_to = std::any_of(p.neighbours.begin(), p.neighbours.end(), [&](ProvinceId q) {
            return std::binary_search(zones.begin(), zones.end(), q);
        });
        if (next_to) ++cut;
    }
    return coast == 0 ? 0 : static_cast<std::uint32_t>(cut * 1000 / coast);
}

}  // namespace corvane::navy
