#include "sim/war/navy.hpp"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

#include "core/arith.hpp"
#include "sim/content/content.hpp"
#include "sim/war/navy_search.hpp"
#include "sim/war/routes.hpp"
#include "sim/world/event.hpp"
#include "sim/world/world.hpp"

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

namespace {

bool friendly_to(const WorldState& world, CountryId country, CountryId other) {
    return other == country || world.allied(country, other);
}

/// The battle flags: one per fleet in list order, set for an armed fleet at sea
/// that shares its zone with an armed fleet of a country at war with its owner.
struct BattleFlags {
    /// (zone, fleet index) of the armed fleets at sea, sorted: the fleets of a zone
    /// stand together, in list order.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> at_sea;
    std::vector<std::uint8_t> flagged;
    WarTable wars;
    bool any = false;

    void build(const Geography& geo, const WorldState& world) {
        const std::size_t n = geo.provinces.size();
        wars.build(world);
        flagged.assign(world.fleets.size(), 0);
        at_sea.clear();
        any = false;
        for (std::uint32_t i = 0; i < world.fleets.size(); ++i) {
            const Fleet& f = world.fleets[i];
            const std::size_t at = f.location.index();
            if (at < n && geo.provinces[at].sea && f.armed()) at_sea.emplace_back(f.location.value, i);
        }
        std::sort(at_sea.begin(), at_sea.end());
        for_each_zone([&](std::size_t lo, std::size_t hi) {
            for (std::size_t a = lo; a < hi; ++a) {
                for (std::size_t b = a + 1; b < hi; ++b) {
                    const std::uint32_t i = at_sea[a].second;
                    const std::uint32_t j = at_sea[b].second;
                    if (wars.at_war(world, world.fleets[i].owner, world.fleets[j].owner)) {
                        flagged[i] = 1;
                        flagged[j] = 1;
                        any = true;
                    }
                }
            }
        });
    }

    /// Calls `f(lo, hi)` for each zone's run [lo, hi) of `at_sea` holding two or
    /// more fleets.
    template <class F>
    void for_each_zone(F&& f) const {
        for (std::size_t lo = 0; lo < at_sea.size();) {
            std::size_t hi = lo + 1;
            while (hi < at_sea.size() && at_sea[hi].first == at_sea[lo].first) ++hi;
            if (hi - lo >= 2) f(lo, hi);
            lo = hi;
        }
    }
};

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
    BattleFlags flags;
    flags.build(geo, world);
    return std::vector<bool>(flags.flagged.begin(), flags.flagged.end());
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
    HopSearch search;
    search.run(provinces, n, start.value, max);
    std::vector<std::uint32_t> hops(n, kUnreached);
    for (const std::uint32_t p : search.reached) hops[p] = search.of(p);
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

// -- The naval step.

namespace {

/// Below this, after the hour's losses, a fleet in battle breaks off for a port.
constexpr std::uint32_t kBreakOff = 250;
constexpr std::uint32_t kBattleOrgLoss = 40;
constexpr std::uint32_t kOrgRecovery = 8;
constexpr std::uint32_t kMaxOrganization = 1000;
/// Strength and organization troops at sea lose each hour under enemy fleets.
constexpr std::uint32_t kSeaStrengthLoss = 60;
constexpr std::uint32_t kSeaOrgLoss = 120;
/// Patrols look this many sea hops around their area.
constexpr std::uint32_t kPatrolHops = 2;
/// Ports a retreating fleet tries, nearest first.
constexpr std::size_t kHomePorts = 6;

/// Working arrays of the naval step, reused hour after hour on one thread.
struct StepScratch {
    BattleFlags battle;
    /// Phase 1: fleets and divisions by province, one search, the chosen targets.
    Buckets fleets_at;
    Buckets divisions_at;
    HopSearch hops;
    std::vector<std::uint32_t> sweep;
    std::vector<std::pair<std::uint32_t, ProvinceId>> targets;
    /// Phase 3: fleet i's damage counters start at `offset[i]`, one per entry of
    /// its ships list.
    std::vector<std::size_t> offset;
    std::vector<std::uint64_t> damage;
    /// Phase 4: (owner, index) of the divisions at sea, the relations of one
    /// owner, the zones held against it (by stamp) and the lost divisions.
    std::vector<std::pair<CountryId, std::uint32_t>> at_sea;
    std::vector<std::uint8_t> relation;
    std::vector<std::uint32_t> closed;
    std::uint32_t closed_stamp = 0;
    std::vector<std::uint32_t> lost;
};

StepScratch& step_scratch() {
    thread_local StepScratch s;
    return s;
}

std::size_t classes_of(const Fleet& f, const content::Content& content) {
    return std::min(f.ships.size(), content.ships.size());
}

/// Ships x attack over the fleet's classes.
std::uint64_t firepower(const Fleet& f, const content::Content& content) {
    std::uint64_t total = 0;
    for (std::size_t c = 0; c < classes_of(f, content); ++c) {
        total = sat_add(total, std::uint64_t{f.ships[c]} * content.ships[c].attack);
    }
    return total;
}

/// Milli-pixels an hour: the slowest class of which the fleet has a ship; 1
/// when it has none.
std::uint64_t pace(const Fleet& f, const content::Content& content) {
    std::optional<std::uint64_t> slowest;
    for (std::size_t c = 0; c < classes_of(f, content); ++c) {
        if (f.ships[c] > 0) slowest = std::min(slowest.value_or(UINT64_MAX), content.ships[c].speed);
    }
    return slowest.value_or(1);
}

/// Where a patrolling fleet heads: the nearest enemy in range by (hops from the
/// area, id), a fleet only when weaker than 10/13 of this one; without one, the
/// next zone of its sweep in ascending id order, or the area itself when the
/// fleet stands outside the sweep.
ProvinceId patrol_target(const Geography& geo, const content::Content& content, const WorldState& world,
                         const Fleet& fleet, StepScratch& s) {
    const ProvinceId area = fleet.mission->area;
    s.hops.run(geo.provinces, geo.provinces.size(), area.value, kPatrolHops);
    const std::uint64_t power = fleet.power(content);
    const WarTable& wars = s.battle.wars;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> best;
    for (const std::uint32_t p : s.hops.reached) {
        const std::pair<std::uint32_t, std::uint32_t> key{s.hops.of(p), p};
        if (best && key >= *best) continue;
        bool prey = false;
        for (const std::uint32_t j : s.fleets_at.at(p)) {
            const Fleet& other = world.fleets[j];
            if (wars.at_war(world, fleet.owner, other.owner) && weaker_prey(other.power(content), power)) {
                prey = true;
                break;
            }
        }
        for (std::size_t k = 0; !prey && k < s.divisions_at.at(p).size(); ++k) {
            prey = wars.at_war(world, fleet.owner, world.divisions[s.divisions_at.at(p)[k]].owner);
        }
        if (prey) best = key;
    }
    if (best) return ProvinceId{best->second};

    s.sweep.assign(s.hops.reached.begin(), s.hops.reached.end());
    std::sort(s.sweep.begin(), s.sweep.end());
    const auto here = std::lower_bound(s.sweep.begin(), s.sweep.end(), fleet.location.value);
    if (here == s.sweep.end() || *here != fleet.location.value) return area;
    return ProvinceId{std::next(here) == s.sweep.end() ? s.sweep.front() : *std::next(here)};
}

/// Phase 2: every sailing fleet covers its pace toward the next zone and enters
/// it when the step is covered, one zone an hour at most; a next step that is
/// land and no longer a port of the owner ends the movement.
void sail(const Geography& geo, const content::Content& content, WorldState& world) {
    const std::size_t n = geo.provinces.size();
    for (Fleet& f : world.fleets) {
        if (!military::walking(f.movement)) continue;
        Movement& m = *f.movement;
        const ProvinceId next = m.path.front();
        if (next.index() >= n || (!geo.provinces[next.index()].sea && !is_port(geo, world, f.owner, next))) {
            f.movement.reset();
            continue;
        }
        const std::uint64_t speed = pace(f, content);
        // A fleet whose slowest ship cannot move stays, whatever it carried over.
        if (speed == 0) continue;
        const std::uint64_t step = std::max<std::uint64_t>(1, geo.distance(f.location, next));
        m.progress = sat_add(m.progress, speed);
        if (m.progress < step) continue;
        m.progress -= step;
        f.location = next;
        m.path.erase(m.path.begin());
        if (m.path.empty()) f.movement.reset();
    }
}

/// Phase 3: every fleet in battle fires at the enemies in its zone with the
/// figures from before the hour's losses, then each takes its losses in list
/// order, one `ShipsSunk` per fleet that lost ships.
void naval_battles(const Geography& geo, const content::Content& content, WorldState& world, StepScratch& s,
                   std::vector<Event>& events) {
    BattleFlags& b = s.battle;
    b.build(geo, world);
    if (!b.any) return;
    const std::vector<Fleet>& fleets = world.fleets;

    s.offset.resize(fleets.size() + 1);
    s.offset[0] = 0;
    for (std::size_t i = 0; i < fleets.size(); ++i) s.offset[i + 1] = s.offset[i] + fleets[i].ships.size();
    s.damage.assign(s.offset.back(), 0);

    // Fire is spread over the enemy classes present in proportion to their hull
    // points; a stealthy class takes only its share not missed.
    b.for_each_zone([&](std::size_t lo, std::size_t hi) {
        for (std::size_t a = lo; a < hi; ++a) {
            const std::uint32_t i = b.at_sea[a].second;
            if (!b.flagged[i]) continue;
            const Fleet& shooter = fleets[i];
            const unsigned __int128 fire =
                static_cast<unsigned __int128>(firepower(shooter, content)) * (shooter.organization / 2 + 500) / 1000;
            const auto enemy = [&](std::size_t t) {
                return t != a && b.wars.at_war(world, shooter.owner, fleets[b.at_sea[t].second].owner);
            };
            unsigned __int128 total = 0;
            for (std::size_t t = lo; t < hi; ++t) {
                if (!enemy(t)) continue;
                const Fleet& target = fleets[b.at_sea[t].second];
                for (std::size_t c = 0; c < classes_of(target, content); ++c) {
                    total += std::uint64_t{target.ships[c]} * content.ships[c].hull;
                }
            }
            if (total == 0) total = 1;
            for (std::size_t t = lo; t < hi; ++t) {
                if (!enemy(t)) continue;
                const std::uint32_t j = b.at_sea[t].second;
                const Fleet& target = fleets[j];
                for (std::size_t c = 0; c < classes_of(target, content); ++c) {
                    const std::uint64_t weight = std::uint64_t{target.ships[c]} * content.ships[c].hull;
                    if (weight == 0) continue;
                    const unsigned __int128 share = fire * weight / total;
                    const std::uint32_t hit = 1000 - std::min<std::uint32_t>(content.ships[c].stealth, 1000);
                    const unsigned __int128 taken = share * hit / 1000;
                    std::uint64_t& counter = s.damage[s.offset[j] + c];
                    counter = taken > UINT64_MAX - counter ? UINT64_MAX : counter + static_cast<std::uint64_t>(taken);
                }
            }
        }
    });

    for (std::size_t i = 0; i < world.fleets.size(); ++i) {
        if (!b.flagged[i]) continue;
        Fleet& f = world.fleets[i];
        f.organization = sat_sub(f.organization, kBattleOrgLoss);
        std::uint32_t sunk = 0;
        const std::size_t classes = std::min(classes_of(f, content), f.wear.size());
        for (std::size_t c = 0; c < classes; ++c) {
            const std::uint64_t hull = content.ships[c].hull;
            // A class without hull is never a target and loses nothing.
            if (f.ships[c] == 0 || hull == 0) continue;
            const std::uint64_t total = sat_add(std::uint64_t{f.wear[c]}, s.damage[s.offset[i] + c]);
            const std::uint64_t lost = std::min<std::uint64_t>(f.ships[c], total / hull);
            f.ships[c] -= static_cast<std::uint32_t>(lost);
            f.wear[c] = f.ships[c] > 0 ? static_cast<std::uint32_t>(total - lost * hull) : 0;
            sunk = sat_add(sunk, static_cast<std::uint32_t>(lost));
        }
        if (sunk > 0) events.push_back(ev::ShipsSunk{f.owner, sunk, f.location});
    }
}

/// Phase 4: divisions in sea zones held by enemy fleets lose strength and
/// organization; those left without strength are removed, and the lost ones
/// reported in list order.
void troops_at_sea(const Geography& geo, WorldState& world, StepScratch& s, std::vector<Event>& events) {
    const std::size_t n = geo.provinces.size();
    s.at_sea.clear();
    for (std::uint32_t i = 0; i < world.divisions.size(); ++i) {
        const Division& d = world.divisions[i];
        if (d.location.index() < n && geo.provinces[d.location.index()].sea) s.at_sea.emplace_back(d.owner, i);
    }
    s.lost.clear();
    if (!s.at_sea.empty()) {
        if (s.closed.size() < n) s.closed.resize(n, 0);
        std::sort(s.at_sea.begin(), s.at_sea.end());
        for (std::size_t lo = 0; lo < s.at_sea.size();) {
            const CountryId owner = s.at_sea[lo].first;
            std::size_t hi = lo + 1;
            while (hi < s.at_sea.size() && s.at_sea[hi].first == owner) ++hi;
            // The zones held against this owner: an armed enemy fleet there and no
            // armed fleet of the owner or an ally.
            routes::relations(world, owner, s.relation);
            if (++s.closed_stamp == 0) {
                std::fill(s.closed.begin(), s.closed.end(), 0);
                s.closed_stamp = 1;
            }
            for (const Fleet& f : world.fleets) {
                if (f.location.index() < n && f.armed() && (routes::relation_of(s.relation, f.owner) & routes::enemy))
                    s.closed[f.location.index()] = s.closed_stamp;
            }
            for (const Fleet& f : world.fleets) {
                if (f.location.index() < n && f.armed() &&
                    (routes::relation_of(s.relation, f.owner) & routes::friendly))
                    s.closed[f.location.index()] = 0;
            }
            for (std::size_t k = lo; k < hi; ++k) {
                Division& d = world.divisions[s.at_sea[k].second];
                if (s.closed[d.location.index()] != s.closed_stamp) continue;
                if (d.strength <= kSeaStrengthLoss) s.lost.push_back(s.at_sea[k].second);
                d.strength = sat_sub(d.strength, kSeaStrengthLoss);
                d.organization = sat_sub(d.organization, kSeaOrgLoss);
            }
            lo = hi;
        }
        std::sort(s.lost.begin(), s.lost.end());
    }
    for (const std::uint32_t i : s.lost) {
        const Division& d = world.divisions[i];
        events.push_back(ev::DivisionDestroyed{d.owner, d.number, d.template_.name, d.location});
    }
    std::erase_if(world.divisions, [](const Division& d) { return d.strength == 0; });
}

/// Phase 6: fleets out of battle recover organization and are repaired in port;
/// fleets in battle left below the break-off line sail for a port.
void recover_and_retreat(const Geography& geo, const content::Content& content, WorldState& world, StepScratch& s) {
    const std::size_t n = geo.provinces.size();
    s.battle.build(geo, world);
    for (std::size_t i = 0; i < world.fleets.size(); ++i) {
        Fleet& f = world.fleets[i];
        if (!s.battle.flagged[i]) {
            f.organization = static_cast<std::uint32_t>(
                std::min<std::uint64_t>(std::uint64_t{f.organization} + kOrgRecovery, kMaxOrganization));
            if (f.location.index() < n && !geo.provinces[f.location.index()].sea) {
                // 4 % of one ship's hull per class and hour, in 32 bits: hulls
                // below 25 are not repaired at all.
                const std::size_t classes = std::min(f.wear.size(), content.ships.size());
                for (std::size_t c = 0; c < classes; ++c) {
                    f.wear[c] = sat_sub(f.wear[c], static_cast<std::uint32_t>(content.ships[c].hull * 40u) / 1000u);
                }
            }
            continue;
        }
        if (f.organization >= kBreakOff) continue;
        const bool bound_for_port = military::walking(f.movement) && f.movement->path.back().index() < n &&
                                    !geo.provinces[f.movement->path.back().index()].sea;
        if (bound_for_port) continue;
        if (std::optional<std::vector<ProvinceId>> route = way_home(geo, world, f)) {
            f.movement = Movement{std::move(*route), 0};
        }
    }
}

}  // namespace

void missions(const Geography& geo, const content::Content& content, WorldState& world) {
    const bool any = std::any_of(world.fleets.begin(), world.fleets.end(), [](const Fleet& f) { return f.mission; });
    if (!any) return;
    const std::size_t n = geo.provinces.size();
    StepScratch& s = step_scratch();
    s.battle.build(geo, world);
    bool bucketed = false;
    // Every fleet chooses before any route is set.
    s.targets.clear();
    for (std::uint32_t i = 0; i < world.fleets.size(); ++i) {
        const Fleet& f = world.fleets[i];
        if (!f.mission || military::walking(f.movement) || s.battle.flagged[i] || f.organization < kReady) continue;
        if (f.mission->area.index() >= n) continue;
        ProvinceId target = f.mission->area;
        if (f.mission->kind == MissionKind::Patrol) {
            if (!bucketed) {
                s.fleets_at.build(world.fleets, n);
                s.divisions_at.build(world.divisions, n);
                bucketed = true;
            }
            target = patrol_target(geo, content, world, f, s);
        }
        s.targets.emplace_back(i, target);
    }
    for (const auto& [i, target] : s.targets) {
        Fleet& f = world.fleets[i];
        if (target == f.location) continue;
        if (std::optional<std::vector<ProvinceId>> route = find_path(geo, world, f.owner, f.location, target)) {
            f.movement = Movement{std::move(*route), 0};
        }
    }
}

std::optional<std::vector<ProvinceId>> way_home(const Geography& geo, const WorldState& world, const Fleet& fleet) {
    const std::size_t n = std::min(geo.provinces.size(), world.provinces.size());
    if (fleet.location.index() >= n) return std::nullopt;
    // The six nearest ports by (squared distance, id), kept sorted.
    std::array<std::pair<std::uint64_t, std::uint32_t>, kHomePorts> nearest;
    std::size_t count = 0;
    for (std::uint32_t p = 0; p < n; ++p) {
        const ProvinceGeo& g = geo.provinces[p];
        if (g.sea || !g.coastal || !is_port(geo, world, fleet.owner, ProvinceId{p})) continue;
        const std::pair<std::uint64_t, std::uint32_t> key{geo.dist2(fleet.location, ProvinceId{p}), p};
        if (count == kHomePorts && key >= nearest[count - 1]) continue;
        std::size_t at = count < kHomePorts ? count++ : count - 1;
        for (; at > 0 && key < nearest[at - 1]; --at) nearest[at] = nearest[at - 1];
        nearest[at] = key;
    }
    for (std::size_t k = 0; k < count; ++k) {
        if (std::optional<std::vector<ProvinceId>> route =
                find_path(geo, world, fleet.owner, fleet.location, ProvinceId{nearest[k].second}))
            return route;
    }
    return std::nullopt;
}

std::vector<Event> hourly(const Geography& geo, const content::Content& content, WorldState& world) {
    std::vector<Event> events;
    StepScratch& s = step_scratch();
    missions(geo, content, world);
    sail(geo, content, world);
    naval_battles(geo, content, world, s, events);
    troops_at_sea(geo, world, s, events);
    std::erase_if(world.fleets, [](const Fleet& f) { return !f.armed(); });
    recover_and_retreat(geo, content, world, s);
    return events;
}

}  // namespace corvane::navy
