#include "sim/war/military.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>
#include <utility>

#include "core/arith.hpp"
#include "sim/content/content.hpp"
#include "sim/war/army.hpp"
#include "sim/war/navy.hpp"
#include "sim/war/routes.hpp"
#include "sim/war/tactics.hpp"
#include "sim/war/war.hpp"
#include "sim/world/event.hpp"
#include "sim/world/geo.hpp"
#include "sim/world/world.hpp"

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

namespace corvane::military {

namespace {

constexpr std::uint32_t kUnset = std::numeric_limits<std::uint32_t>::max();
/// Return to shore tries the nearest friendly coasts, at most this many.
constexpr std::size_t kShoreTries = 8;

/// Tables of one land step, reused from hour to hour on one thread so that the
/// step allocates nothing once they have grown to the world's size.
///
/// Wars, alliances and fleets do not change during the land step, so each
/// country's relations, and the seas enemy fleets hold against it, are looked up
/// once per hour, on the first step of one of its divisions that needs them.
/// Province control does change (occupation): it is always read from the world.
class LandScratch {
public:
    /// Starts an hour on this world.
    void begin(const Geography& geo, const WorldState& world) {
        geo_ = &geo;
        world_ = &world;
        relation_row_.assign(world.countries.size(), kUnset);
        sea_row_.assign(world.countries.size(), kUnset);
        relation_rows_ = 0;
        sea_rows_ = 0;
        moves.clear();
    }

    /// The relation bits of province p's controller to the country; 0 without one.
    std::uint8_t relation(CountryId country, ProvinceId p) {
        return routes::relation_of(relations_of(country), world_->province(p).controller);
    }

    /// Whether a division of the country standing on `from` may step to `to` now:
    /// the rule of `can_pass`, answered from the hour's tables.
    bool passable(CountryId country, ProvinceId from, ProvinceId to) {
        if (geo_->province(to).sea) {
            if (closed_for(country)[to.index()] != 0) return false;
            return geo_->province(from).sea || (relation(country, from) & routes::friendly) != 0;
        }
        if (!world_->province(to).controller) return false;
        // The country itself, an ally or an enemy may enter; neutral land is closed.
        return relation(country, to) != 0;
    }

    /// Capital-fallen events of the movement, in the order they arose.
    std::vector<Event> moves;
    /// This hour's battle at each province (-1 none) and the next battle at the
    /// same province, so that the attacker test never scans the whole list.
    std::vector<std::int32_t> battle_at;
    std::vector<std::int32_t> next_battle;
    /// The divisions of this hour's battles.
    std::vector<DivisionId> fighting;
    /// Return to shore: the coastal land provinces of the map, and the candidate
    /// coasts of one division with their squared distances.
    std::vector<ProvinceId> coasts;
    std::vector<std::pair<std::uint64_t, ProvinceId>> candidates;

private:
    const std::vector<std::uint8_t>& relations_of(CountryId country) {
        const std::size_t c = country.index();
        if (c >= relation_row_.size()) return none_;
        if (relation_row_[c] == kUnset) {
            if (relation_rows_ == relations_.size()) relations_.emplace_back();
            routes::relations(*world_, country, relations_[relation_rows_]);
            relation_row_[c] = static_cast<std::uint32_t>(relation_rows_++);
        }
        return relations_[relation_row_[c]];
    }

    /// One flag per province: enemy fleets hold this sea against the country (an
    /// armed fleet of an enemy stands there and none of the country or an ally).
    const std::vector<std::uint8_t>& closed_for(CountryId country) {
        const std::size_t c = country.index();
        const std::size_t n = geo_->provinces.size();
        if (c >= sea_row_.size()) {
            open_.assign(n, 0);
            return open_;
        }
        if (sea_row_[c] == kUnset) {
            if (sea_rows_ == closed_.size()) closed_.emplace_back();
            std::vector<std::uint8_t>& flags = closed_[sea_rows_];
            flags.assign(n, 0);
            const std::vector<std::uint8_t>& rel = relations_of(country);
            // Mark first, then lift where a friendly fleet stands: the order matters.
            for (const Fleet& f : world_->fleets) {
                const std::size_t at = f.location.index();
                if (at < n && f.armed() && (routes::relation_of(rel, f.owner) & routes::enemy)) flags[at] = 1;
            }
            for (const Fleet& f : world_->fleets) {
                const std::size_t at = f.location.index();
                if (at < n && f.armed() && (routes::relation_of(rel, f.owner) & routes::friendly)) flags[at] = 0;
            }
            sea_row_[c] = static_cast<std::uint32_t>(sea_rows_++);
        }
        return closed_[sea_row_[c]];
    }

    const Geography* geo_ = nullptr;
    const WorldState* world_ = nullptr;
    /// Per country: its row in `relations_` / `closed_` this hour, or kUnset.
    std::vector<std::uint32_t> relation_row_;
    std::vector<std::uint32_t> sea_row_;
    /// Rows kept across hours for their capacity; the first `*_rows_` are this hour's.
    std::vector<std::vector<std::uint8_t>> relations_;
    std::vector<std::vector<std::uint8_t>> closed_;
    std::size_t relation_rows_ = 0;
    std::size_t sea_rows_ = 0;
    const std::vector<std::uint8_t> none_{};
    std::vector<std::uint8_t> open_;
};

LandScratch& land_scratch() {
    thread_local LandScratch s;
    return s;
}

/// Indexes the hour's battles by province.
void index_battles(const std::vector<Battle>& battles, std::size_t provinces, LandScratch& s) {
    s.battle_at.assign(provinces, -1);
    s.next_battle.assign(battles.size(), -1);
    // Walking the list backwards leaves each province's chain in list order.
    for (std::size_t b = battles.size(); b-- > 0;) {
        const std::size_t p = battles[b].province.index();
        if (p >= provinces) continue;
        s.next_battle[b] = s.battle_at[p];
        s.battle_at[p] = static_cast<std::int32_t>(b);
    }
}

/// Whether the division attacks in one of this hour's battles at the province.
bool attacks(const std::vector<Battle>& battles, const LandScratch& s, DivisionId id, ProvinceId province) {
    if (province.index() >= s.battle_at.size()) return false;
    for (std::int32_t b = s.battle_at[province.index()]; b >= 0; b = s.next_battle[static_cast<std::size_t>(b)]) {
        const std::vector<DivisionId>& attackers = battles[static_cast<std::size_t>(b)].attackers;
        if (std::find(attackers.begin(), attackers.end(), id) != attackers.end()) return true;
    }
    return false;
}

/// The division enters `province` (its step has completed). When the province's
/// controller is an enemy of the division's owner, the owner takes control; when
/// that enemy was the province's owner and the province its capital, the capital
/// has fallen.
void occupy(WorldState& world, LandScratch& s, CountryId mover, ProvinceId province, bool& borders_changed) {
    ProvinceState& p = world.province(province);
    if (!p.controller || *p.controller == mover) return;
    const CountryId held_by = *p.controller;
    if ((s.relation(mover, province) & routes::enemy) == 0) return;
    p.controller = mover;
    borders_changed = true;
    if (p.owner && *p.owner != mover && *p.owner == held_by && world.country(held_by).capital == province) {
        s.moves.push_back(ev::CapitalFallen{held_by, mover});
    }
}

/// Training and one hour of march for one division.
void march(const Geography& geo, const content::Content& content, WorldState& world,
           const std::vector<Battle>& battles, LandScratch& s, std::size_t i, bool& borders_changed) {
    Division& d = world.divisions[i];
    if (d.training > 0) {
        // A division that finishes its training now starts moving next hour.
        --d.training;
        return;
    }
    if (!d.movement) return;
    if (d.movement->path.empty()) {
        // Only a damaged save holds an empty path: the division stands.
        d.movement.reset();
        return;
    }
    const ProvinceId next = d.movement->path.front();
    if (!s.passable(d.owner, d.location, next)) {
        // Blocked: the division stops where it is, without re-planning.
        d.movement.reset();
        return;
    }
    const std::uint64_t cost = step_cost(geo, content, world, d.location, next);
    Movement& m = *d.movement;
    if (attacks(battles, s, d.id, next)) {
        // An attacker waits for its battle to end, ready to step in at once.
        m.progress = std::min(sat_add(m.progress, pace(d)), cost);
        return;
    }
    m.progress = sat_add(m.progress, pace(d));
    if (m.progress < cost) return;
    // One step an hour at most: the excess carries over, unless the march ends.
    m.progress -= cost;
    m.path.erase(m.path.begin());
    d.location = next;
    if (m.path.empty()) d.movement.reset();
    occupy(world, s, d.owner, next, borders_changed);
}

/// Sends a stranded division at sea toward the nearest friendly coast it can
/// reach: of the eight nearest (squared distance, then id), the first with a path.
void return_to_shore(const Geography& geo, const content::Content& content, WorldState& world, LandScratch& s,
                     std::size_t i) {
    const Division& d = world.divisions[i];
    s.candidates.clear();
    for (const ProvinceId p : s.coasts) {
        if (s.relation(d.owner, p) & routes::friendly) s.candidates.emplace_back(geo.dist2(d.location, p), p);
    }
    const std::size_t tries = std::min(kShoreTries, s.candidates.size());
    std::partial_sort(s.candidates.begin(), s.candidates.begin() + static_cast<std::ptrdiff_t>(tries),
                      s.candidates.end());
    for (std::size_t k = 0; k < tries; ++k) {
        std::optional<std::vector<ProvinceId>> path =
            find_path(geo, content, world, d.owner, d.location, s.candidates[k].second);
        if (path) {
            world.divisions[i].movement = Movement{std::move(*path), 0};
            return;
        }
    }
}

}  // namespace

std::pair<std::vector<Event>, bool> hourly(const Geography& geo, const content::Content& content, WorldState& world) {
    command::refresh_bonuses(content, world);
    // The hour's battles are held here; the world keeps the last hour's until the end.
    std::vector<Battle> battles = war::find_battles(geo, world);
    tactics::hourly(content, world, battles);

    LandScratch& s = land_scratch();
    s.begin(geo, world);
    index_battles(battles, geo.provinces.size(), s);
    bool borders_changed = false;
    // The division list does not change while divisions march.
    for (std::size_t i = 0; i < world.divisions.size(); ++i) {
        march(geo, content, world, battles, s, i, borders_changed);
    }

    if (world.date.hour() == 0) {
        s.coasts.clear();
        for (const ProvinceGeo& p : geo.provinces) {
            if (!p.sea && p.coastal) s.coasts.push_back(p.id);
        }
        for (std::size_t i = 0; i < world.divisions.size(); ++i) {
            const Division& d = world.divisions[i];
            if (d.movement || d.training != 0 || !geo.province(d.location).sea) continue;
            return_to_shore(geo, content, world, s, i);
        }
    }

    s.fighting.clear();
    for (const Battle& b : battles) {
        s.fighting.insert(s.fighting.end(), b.attackers.begin(), b.attackers.end());
        s.fighting.insert(s.fighting.end(), b.defenders.begin(), b.defenders.end());
    }
    std::vector<Event> events = command::gain_experience(content.rules, world, s.fighting);
    std::vector<Event> fought = war::resolve_battles(geo, content, world, battles);
    events.insert(events.end(), std::make_move_iterator(fought.begin()), std::make_move_iterator(fought.end()));
    events.insert(events.end(), s.moves.begin(), s.moves.end());
    war::recover(world, battles);
    world.battles = std::move(battles);
    return {std::move(events), borders_changed};
}

}  // namespace corvane::military
