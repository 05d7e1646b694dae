/*
 * Reference versions of the land route search, the sea route search, the closed-sea list and the
 * per-zone naval control check, which the fast searches are tested against. Small predicates
 * decide which fleets count (armed), who counts as friendly, which land a country may enter and
 * which land is a port. step_cost prices each move. Both searches keep a per-province best cost
 * and predecessor, then rebuild the route with walk_back. The land search looks up closed_seas
 * once per call and skips those zones, while the sea search ignores them.
 */
#pragma once
// The route rules written out literally, as the definition the fast searches are
// measured against: arrays allocated per call, distances from the float centres on
// every step, the war list and the alliances asked per neighbour, the closed seas
// as a sorted list, and a land search that expands a province again every time a
// stale heap entry of it comes off. The differential tests and the route
// benchmark compare the real functions with these.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <queue>
#include <utility>
#include <vector>

#include "core/arith.hpp"
#include "sim/content/content.hpp"
#include "sim/war/navy.hpp"
#include "sim/world/geo.hpp"
#include "sim/world/world.hpp"

namespace corvane::reference {

// Marks a province the search has not reached yet; a route exists only if the target's best cost
// drops below this.
inline constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();

// A fleet counts only if some ship type has a nonzero count, so a fleet of all zeros or with no
// entries is unarmed.
inline bool armed(const Fleet& f) {
    for (const std::uint32_t n : f.ships) {
        if (n > 0) return true;
    }
    return false;
}

// Being at war plays no part here: only the country itself or an ally is friendly.
inline bool friendly(const WorldState& w, CountryId country, CountryId other) {
    return other == country || w.allied(country, other);
}

// A province with no controller is never friendly.
inline bool friendly_province(const WorldState& w, CountryId country, ProvinceId p) {
    const std::optional<CountryId>& c = w.provinces[p.index()].controller;
    return c && friendly(w, country, *c);
}

// There are four cases. Sea to sea costs d*8/10, and land to sea adds 60000 to that. Sea to land
// is a flat 60000. Land to land scales d by terrain movement and a factor of 13 minus
// infrastructure, or 12 with no state. Example: d=10, movement 15, infrastructure 3 gives
// 10*15/10=15, then 15*10/10=15. Each division truncates in turn.
inline std::uint64_t step_cost(const Geography& geo, const content::Content& content, const WorldState& w,
                               ProvinceId from, ProvinceId to) {
    const std::uint64_t d = geo.distance(from, to);
    const bool from_sea = geo.provinces[from.index()].sea;
    const ProvinceGeo& b = geo.provinces[to.index()];
    if (b.sea) return from_sea ? d * 8 / 10 : sat_add<std::uint64_t>(d * 8 / 10, 60000);
    if (from_sea) return 60000;
    const std::uint64_t m = content.terrain[static_cast<std::size_t>(b.terrain)].movement;
    const std::uint64_t f =
        b.state ? sat_sub<std::uint64_t>(13, w.states[b.state->index()].infrastructure) : std::uint64_t{12};
    return sat_mul(sat_mul(d, m) / 10, f) / 10;
}

// Only controlled land can be entered, and only if its controller is the country itself, an ally
// or an enemy at war. Neutral and uncontrolled land are refused.
inline bool can_enter(const Geography& geo, const WorldState& w, CountryId country, ProvinceId p) {
    if (geo.provinces[p.index()].sea) return false;
    const std::optional<CountryId>& c = w.provinces[p.index()].controller;
    if (!c) return false;
    return *c == country || w.allied(country, *c) || w.at_war(country, *c);
}

// A zone is closed when an armed enemy fleet is at sea there and no armed friendly fleet shares
// it. Sorting before filtering keeps the result ascending, which find_path's binary_search needs.
inline std::vector<ProvinceId> closed_seas(const Geography& geo, const WorldState& w, CountryId country) {
    std::vector<ProvinceId> out;
    for (const Fleet& f : w.fleets) {
        if (armed(f) && w.at_war(f.owner, country) && geo.provinces[f.location.index()].sea) out.push_back(f.location);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    std::vector<ProvinceId> kept;
    for (const ProvinceId z : out) {
        bool lifted = false;
        for (const Fleet& f : w.fleets) lifted = lifted || (armed(f) && f.location == z && friendly(w, country, f.owner));
        if (!lifted) kept.push_back(z);
    }
    return kept;
}

// Follows predecessors from the target back to the start, leaving out the start and keeping the
// target. With pred[c]=b, pred[b]=a and from=a, the result is [b, c]. Every link on the chain must
// have been set.
inline std::vector<ProvinceId> walk_back(const std::vector<std::optional<ProvinceId>>& pred, ProvinceId from,
                                         ProvinceId to) {
    std::vector<ProvinceId> out;
    for (ProvinceId at = to; at != from; at = *pred[at.index()]) out.push_back(at);
    std::reverse(out.begin(), out.end());
    return out;
}

/// The land A* search, step by step as the rules state it.
inline std::optional<std::vector<ProvinceId>> find_path(const Geography& geo, const content::Content& content,
                                                        const WorldState& w, CountryId country, ProvinceId from,
                                                        ProvinceId to) {
    // Moving to the same province gives no route rather than an empty one, and the target must be
    // enterable land.
    if (from == to || !can_enter(geo, w, country, to)) return std::nullopt;
    const std::size_t n = geo.provinces.size();
    std::vector<std::uint64_t> best(n, kNone);
    std::vector<std::optional<ProvinceId>> pred(n);
    const std::vector<ProvinceId> closed = closed_seas(geo, w, country);
    using Entry = std::pair<std::uint64_t, ProvinceId>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> heap;
    best[from.index()] = 0;
    // Heap keys are the cost so far plus distance*8/10 to the target, and the start's cost is 0.
    heap.emplace(geo.distance(from, to) * 8 / 10, from);
    while (!heap.empty()) {
        const ProvinceId p = heap.top().second;
        heap.pop();
        // The search stops when the target is popped, so best[to] holds its value at that moment.
        if (p == to) break;
        const ProvinceGeo& pg = geo.provinces[p.index()];
        for (const ProvinceId q : pg.neighbours) {
            const bool q_sea = geo.provinces[q.index()].sea;
            // Stepping from land onto sea is allowed only from a province the country or an ally
            // controls.
            if (q_sea && !pg.sea && !friendly_province(w, country, p)) continue;
            if (!q_sea && !can_enter(geo, w, country, q)) continue;
            // Closed seas are skipped as steps; the list is sorted, so binary_search is valid.
            if (std::binary_search(closed.begin(), closed.end(), q)) continue;
            const std::uint64_t g = sat_add(best[p.index()], step_cost(geo, content, w, p, q));
            // Only a strictly lower cost replaces the predecessor, so on ties the first one found
            // is kept.
            if (g < best[q.index()]) {
                best[q.index()] = g;
                pred[q.index()] = p;
                heap.emplace(sat_add(g, geo.distance(q, to) * 8 / 10), q);
            }
        }
    }
    if (best[to.index()] == kNone) return std::nullopt;
    return walk_back(pred, from, to);
}

inline bool is_port(const Geography& geo, const WorldState& w, CountryId country, ProvinceId p) {
    // An out-of-range province or country is never a port.
    if (p.index() >= geo.provinces.size() || country.index() >= w.countries.size()) return false;
    const ProvinceGeo& pg = geo.provinces[p.index()];
    return !pg.sea && pg.coastal && friendly_province(w, country, p);
}

/// The sea Dijkstra search, step by step as the rules state it.
inline std::optional<std::vector<ProvinceId>> sea_path(const Geography& geo, const WorldState& w, CountryId country,
                                                       ProvinceId from, ProvinceId to) {
    if (from == to || to.index() >= geo.provinces.size()) return std::nullopt;
    // The target must be a sea zone or a port controlled by the country or an ally.
    if (!geo.provinces[to.index()].sea && !is_port(geo, w, country, to)) return std::nullopt;
    const std::size_t n = geo.provinces.size();
    std::vector<std::uint64_t> best(n, kNone);
    std::vector<std::optional<ProvinceId>> pred(n);
    using Entry = std::pair<std::uint64_t, ProvinceId>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> heap;
    best[from.index()] = 0;
    heap.emplace(0, from);
    while (!heap.empty()) {
        const auto [cost, p] = heap.top();
        heap.pop();
        if (p == to) break;
        // Skips heap entries that are older than a cheaper cost already recorded.
        if (cost > best[p.index()]) continue;
        // Only the start may be land. A port reached later is an endpoint and is never expanded,
        // so a route cannot pass through one.
        if (p != from && !geo.provinces[p.index()].sea) continue;
        for (const ProvinceId q : geo.provinces[p.index()].neighbours) {
            if (!geo.provinces[q.index()].sea && !is_port(geo, w, country, q)) continue;
            // Each step costs at least 1, so two centres at distance 0 still cost 1 to cross.
            const std::uint64_t c = sat_add(cost, std::max<std::uint64_t>(1, geo.distance(p, q)));
            if (c < best[q.index()]) {
                best[q.index()] = c;
                pred[q.index()] = p;
                heap.emplace(c, q);
            }
        }
    }
    if (best[to.index()] == kNone) return std::nullopt;
    return walk_back(pred, from, to);
}

/// Whether enemy fleets hold the zone, fleet by fleet.
inline bool enemy_controls(const WorldState& w, CountryId country, ProvinceId zone) {
    // A zone counts as held only if at least one armed fleet at war with the country is there and
    // no armed fleet of the country or its allies is. An unarmed friendly fleet does not lift the
    // hold.
    bool enemy = false;
    bool friend_there = false;
    for (const Fleet& f : w.fleets) {
        if (f.location != zone || !armed(f)) continue;
        enemy = enemy || w.at_war(f.owner, country);
        friend_there = friend_there || friendly(w, country, f.owner);
    }
    return enemy && !friend_there;
}

}  // namespace corvane::reference
