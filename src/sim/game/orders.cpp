/*
 * Turns each army's standing order into the day's commands without changing the world. `daily`
 * picks the armies with orders in id order, builds one `Day`, and hands each army's ready and idle
 * divisions to `hold`, `advance` or `quarters`, which append to the shared `out` list. `hold` and
 * `quarters` only decide weights per province; `spread` turns those into largest-remainder quotas
 * and sends divisions. `Day` gathers, once per call, the flags for divisions in battle, army
 * membership, divisions by province and lazily filled relations and routes. The route answers stay
 * valid only because nothing changes the world while the `Day` lives.
 */
#include "sim/game/orders.hpp"

#include <algorithm>
#include <type_traits>
#include <utility>

#include "core/arith.hpp"
#include "sim/content/content.hpp"
#include "sim/war/military.hpp"
#include "sim/war/operations.hpp"
#include "sim/war/routes.hpp"
#include "sim/war/war.hpp"
#include "sim/world/command.hpp"
#include "sim/world/geo.hpp"
#include "sim/world/world.hpp"

namespace corvane::orders {

namespace {

constexpr std::string_view line_on_land = "a line needs land provinces";
constexpr std::string_view objective_on_land = "the objective must be on land";
constexpr std::string_view reserve_held = "reserves gather in land you hold";

// Ids beyond the map count as not land, so `check` refuses them the same way it refuses sea.
bool land(const Geography& geo, ProvinceId p) {
    return p.index() < geo.provinces.size() && !geo.provinces[p.index()].sea;
}

// No bounds test: callers must pass a province index that is within `world.provinces`.
bool held(const WorldState& world, CountryId country, ProvinceId p) {
    return world.provinces[p.index()].controller == country;
}

/// The province a division is bound for: the end of its path, or where it stands.
ProvinceId destination(const Division& d) {
    // `path.back()` is read only while `military::walking` holds. A standing division's
    // destination is its own location.
    return military::walking(d.movement) ? d.movement->path.back() : d.location;
}

Command move_to(CountryId owner, const Division& d, ProvinceId target) {
    return cmd::MoveDivision{owner, d.id, target};
}

/// The attackers' power against the defenders', with the terrain defence of the
/// province taken off the attack: (A x (1000 - D) / 1000) x 1000 >= defence x R.
template <class Defenders>
bool outweighs(std::span<const Division* const> attackers, Defenders&& defenders, std::uint64_t terrain_defense,
               std::uint64_t ratio) {
    // Example: attack 3000, terrain 200, defence 1500, ratio 1500 gives 3000*800/1000 = 2400, then
    // 2400*1000 = 2,400,000 >= 1500*1500 = 2,250,000, so the attack is favourable. The division
    // truncates before the multiply by 1000.
    std::uint64_t defense = 0;
    bool any = false;
    for (const Division* d : defenders) {
        defense += division_defense(*d);
        any = true;
    }
    // With no defenders the answer is true before any attack is summed, whatever the attackers
    // are.
    if (!any) return true;
    std::uint64_t attack = 0;
    for (const Division* a : attackers) attack += division_attack(*a);
    return attack * sat_sub<std::uint64_t>(1000, terrain_defense) / 1000 * 1000 >= defense * ratio;
}

std::uint64_t terrain_defense(const Geography& geo, std::span<const content::TerrainDef> terrain, ProvinceId p) {
    // Terrain kinds past the table's end give zero defence.
    const auto kind = static_cast<std::size_t>(geo.provinces[p.index()].terrain);
    return kind < terrain.size() ? terrain[kind].defense : 0;
}

/// The defenders of a province for `favorable` within a day: the enemy divisions
/// standing there, read from the day's location index.
class EnemiesAt {
public:
    // A filtered view over `day.at(p)` that skips non-enemies without building a vector. It takes
    // `Day&` because `enemies` may fill the relation cache.
    EnemiesAt(Day& day, CountryId owner, ProvinceId p) : day_(day), owner_(owner), at_(day.at(p)) {}

    class iterator {
    public:
        // Running `skip` here puts `begin` on the first enemy. For `end`, `i_` already equals the
        // size, so nothing moves.
        iterator(EnemiesAt& e, std::size_t i) : e_(&e), i_(i) { skip(); }
        const Division* operator*() const { return e_->at_[i_]; }
        iterator& operator++() {
            ++i_;
            skip();
            return *this;
        }
        // Compares indices only, so it is meaningful only between iterators of the same view.
        bool operator!=(const iterator& o) const { return i_ != o.i_; }

    private:
        void skip() {
            while (i_ < e_->at_.size() && !e_->day_.enemies(e_->owner_, e_->at_[i_]->owner)) ++i_;
        }
        EnemiesAt* e_;
        std::size_t i_;
    };
    iterator begin() { return iterator(*this, 0); }
    iterator end() { return iterator(*this, at_.size()); }

private:
    Day& day_;
    CountryId owner_;
    std::span<const Division* const> at_;
};

// `attackers` must not be empty, since `front()` gives the attacking country. This does the same
// test as `favorable`, but it reads the Day's location index and relation cache instead of
// scanning every division.
bool favorable_on(Day& day, std::span<const Division* const> attackers, ProvinceId p, std::uint64_t ratio) {
    EnemiesAt defenders(day, attackers.front()->owner, p);
    return outweighs(attackers, defenders, terrain_defense(day.geo, day.content.terrain, p), ratio);
}

}  // namespace

Result<Ok, std::string_view> check(const Geography& geo, const WorldState& world, CountryId country,
                                   const ArmyOrder& order) {
    // The final `else` branch covers the third order kind, reserves. The land test runs first so
    // the geography bounds are checked before the world bounds and `held`.
    return std::visit(
        [&](const auto& o) -> Result<Ok, std::string_view> {
            using O = std::decay_t<decltype(o)>;
            if constexpr (std::is_same_v<O, Hold>) {
                if (o.provinces.empty()) return Err{line_on_land};
                for (const ProvinceId p : o.provinces) {
                    if (!land(geo, p)) return Err{line_on_land};
                }
            } else if constexpr (std::is_same_v<O, Advance>) {
                if (!land(geo, o.target)) return Err{objective_on_land};
            } else {
                if (!land(geo, o.province) || o.province.index() >= world.provinces.size() ||
                    !held(world, country, o.province))
                    return Err{reserve_held};
            }
            return Ok{};
        },
        order);
}

Thresholds thresholds(const WorldState& world, const Army& army) {
    // Only the first commander with a matching id counts. If no commander matches, the army gets
    // the middle thresholds, and so does an aggression of exactly 35 or 65.
    if (army.commander) {
        for (const Commander& c : world.commanders) {
            if (c.id != *army.commander) continue;
            if (c.aggression > 65) return Thresholds{1200, 500, 200};
            if (c.aggression < 35) return Thresholds{2000, 850, 600};
            break;
        }
    }
    return Thresholds{1500, 700, 400};
}

// -- The day's view of the world.

std::size_t Day::RouteHash::operator()(const RouteKey& k) const {
    // Mixes the two province ids, packed into one word, with the country id into a single hash.
    // Equality is still decided by `RouteKey::operator==`.
    std::uint64_t h = (std::uint64_t{k.from.value} << 32 | k.to.value) * 0x9E3779B97F4A7C15ULL;
    h ^= std::uint64_t{k.country.value} * 0xC2B2AE3D27D4EB4FULL;
    return static_cast<std::size_t>(h ^ (h >> 29));
}

Day::Day(const Geography& geo_, const content::Content& content_, const WorldState& world_)
    : geo(geo_), content(content_), world(world_) {
    const std::size_t n = world.divisions.size();
    // One flag per list position, set through a `DivisionIndex` lookup of each id in a battle. Ids
    // the index cannot find are ignored.
    fighting_.assign(n, 0);
    if (!world.battles.empty()) {
        war::DivisionIndex index;
        index.build(world.divisions);
        for (const DivisionId id : war::divisions_in_battle(world.battles)) {
            if (const std::optional<std::size_t> at = index.find(id)) fighting_[*at] = 1;
        }
    }

    std::vector<std::pair<ArmyId, std::size_t>> ready;
    for (std::size_t i = 0; i < n; ++i) {
        const Division& d = world.divisions[i];
        // Ready means assigned to an army and done training. Sorting the (army, position) pairs
        // keeps each army's divisions contiguous and in list order, which `members` relies on for
        // `equal_range`.
        if (d.army && d.training == 0) ready.emplace_back(*d.army, i);
    }
    std::sort(ready.begin(), ready.end());
    member_army_.reserve(ready.size());
    members_.reserve(ready.size());
    for (const auto& [army, i] : ready) {
        member_army_.push_back(army);
        members_.push_back(&world.divisions[i]);
    }

    // Divisions by location, counted then placed, in list order within a province.
    const std::size_t provinces = geo.provinces.size();
    // A counting sort. Example with three provinces and divisions at 2, 0, 2: the counts give
    // first_ = [0,1,0,2], the prefix sums give [0,1,1,3], and `next` starts at [0,1,1]. The
    // divisions then land in slots 1, 0 and 2, so `at(2)` is slots 1 to 3, that is divisions 0 and
    // 2 in list order.
    first_.assign(provinces + 1, 0);
    for (const Division& d : world.divisions) {
        // Divisions located off the map go into no province's slice.
        if (d.location.index() < provinces) ++first_[d.location.index() + 1];
    }
    for (std::size_t p = 0; p < provinces; ++p) first_[p + 1] += first_[p];
    by_location_.resize(first_[provinces]);
    std::vector<std::uint32_t> next(first_.begin(), first_.end() - 1);
    for (const Division& d : world.divisions) {
        if (d.location.index() < provinces) by_location_[next[d.location.index()]++] = &d;
    }

    // Every mark starts equal to the stamp 0, so every province reads as marked until `mark()` is
    // first called. A pass must begin with `mark()`.
    relations_.resize(world.countries.size());
    marks_.assign(provinces, 0);
}

bool Day::fighting(const Division& division) const {
    // The position comes from pointer arithmetic, so the division must be an element of
    // `world.divisions` itself.
    return fighting_[static_cast<std::size_t>(&division - world.divisions.data())] != 0;
}

std::span<const Division* const> Day::members(ArmyId army) const {
    // An army with no ready divisions gets an empty span.
    const auto [lo, hi] = std::equal_range(member_army_.begin(), member_army_.end(), army);
    const auto from = static_cast<std::size_t>(lo - member_army_.begin());
    return {members_.data() + from, static_cast<std::size_t>(hi - lo)};
}

std::span<const Division* const> Day::at(ProvinceId province) const {
    // `first_` has one more entry than there are provinces, so an id at or past the province count
    // gives an empty span.
    if (province.index() + 1 >= first_.size()) return {};
    return {by_location_.data() + first_[province.index()], first_[province.index() + 1] - first_[province.index()]};
}

const std::vector<std::uint8_t>& Day::relations(CountryId country) {
    std::vector<std::uint8_t>& r = relations_[country.index()];
    // An empty vector is taken to mean not yet filled.
    if (r.empty()) routes::relations(world, country, r);
    return r;
}

bool Day::enemies(CountryId country, CountryId other) {
    const std::vector<std::uint8_t>& r = relations(country);
    // Countries past the relation vector count as not enemies.
    return other.index() < r.size() && (r[other.index()] & routes::enemy) != 0;
}

bool Day::enemy_holds(CountryId country, ProvinceId province) {
    // An uncontrolled province is held by no enemy. The province index is not bounds-tested.
    const std::optional<CountryId>& c = world.provinces[province.index()].controller;
    return c && enemies(country, *c);
}

std::optional<std::span<const ProvinceId>> Day::path(CountryId country, ProvinceId from, ProvinceId to) {
    // Inserting -1 before the search means a failed search is remembered too, so it is never
    // repeated. The key is directional, so from A to B and from B to A are cached apart.
    const auto [it, fresh] = known_.try_emplace(RouteKey{country, from, to}, -1);
    if (fresh) {
        if (std::optional<std::vector<ProvinceId>> found =
                military::find_path(geo, content, world, country, from, to)) {
            it->second = static_cast<std::int32_t>(routes_.size());
            routes_.push_back(std::move(*found));
        }
    }
    if (it->second < 0) return std::nullopt;
    // The inner vectors keep their storage when the outer list grows.
    const std::vector<ProvinceId>& route = routes_[static_cast<std::size_t>(it->second)];
    return std::span<const ProvinceId>(route.data(), route.size());
}

// -- Carrying out the orders.

std::vector<Command> daily(const Geography& geo, const content::Content& content, const WorldState& world) {
    std::vector<Command> out;
    std::vector<const Army*> ordered;
    for (const Army& a : world.armies) {
        if (a.order) ordered.push_back(&a);
    }
    if (ordered.empty()) return out;
    // Sorting by id fixes the order of the output, whatever order the armies have in the list.
    std::stable_sort(ordered.begin(), ordered.end(), [](const Army* a, const Army* b) { return a->id < b->id; });

    Day day(geo, content, world);
    std::vector<const Division*> idle;
    for (const Army* army : ordered) {
        // Armies of unknown or fallen countries give no commands.
        if (army->owner.index() >= world.countries.size() || !world.countries[army->owner.index()].alive) continue;
        const Thresholds t = thresholds(world, *army);
        const std::span<const Division* const> members = day.members(army->id);
        idle.clear();
        for (const Division* d : members) {
            // Idle means standing and not in battle. `members` still includes the walking and
            // fighting divisions, because `spread` counts them at their destinations.
            if (!military::walking(d->movement) && !day.fighting(*d)) idle.push_back(d);
        }
        // Every army decides on the same start-of-day world. Commands that earlier armies put in
        // `out` do not affect later armies.
        std::visit(
            [&](const auto& order) {
                using O = std::decay_t<decltype(order)>;
                if constexpr (std::is_same_v<O, Hold>) {
                    hold(day, *army, t, order.provinces, members, idle, out);
                } else if constexpr (std::is_same_v<O, Advance>) {
                    advance(day, *army, t, order.target, idle, out);
                } else {
                    quarters(day, *army, order.province, members, idle, out);
                }
            },
            *army->order);
    }
    return out;
}

void advance(Day& day, const Army& army, const Thresholds& t, ProvinceId target,
             std::span<const Division* const> idle, std::vector<Command>& out) {
    const Geography& geo = day.geo;
    const WorldState& world = day.world;
    const CountryId owner = army.owner;

    // Taken: from now on the army holds the objective and its held neighbours.
    if (held(world, owner, target)) {
        Hold line{{target}};
        for (const ProvinceId n : geo.provinces[target.index()].neighbours) {
            if (held(world, owner, n)) line.provinces.push_back(n);
        }
        out.push_back(cmd::SetArmyOrder{owner, army.id, ArmyOrder{std::move(line)}});
        return;
    }

    // The attack groups, by the province they attack, in the order first met.
    std::vector<std::pair<ProvinceId, std::vector<const Division*>>> groups;
    // Example: supply 400 gives 200. Divisions below that are skipped before any route search.
    const std::uint32_t half = t.supply >> 1;
    for (const Division* d : idle) {
        // Too disorganized or short of even the lower supply minimum: no route
        // could change that.
        if (d->organization < t.organization || d->supply < half) continue;
        const std::optional<std::span<const ProvinceId>> route = day.path(owner, d->location, target);
        if (!route) continue;
        // Landing from the sea halves the supply a division needs.
        const bool embarking = !geo.provinces[d->location.index()].sea && geo.provinces[route->front().index()].sea;
        if (d->supply < (embarking ? half : t.supply)) continue;

        // The front is the first land province on the route that the army's country does not
        // control. It may be enemy, neutral or uncontrolled.
        const auto front = std::find_if(route->begin(), route->end(), [&](ProvinceId p) {
            return !geo.provinces[p.index()].sea && !held(world, owner, p);
        });
        // With no front on the way, the division marches straight to the target.
        if (front == route->end()) {
            out.push_back(move_to(owner, *d, target));
        } else if (front != route->begin() && !geo.provinces[(front - 1)->index()].sea) {
            // Close up to the front and wait there.
            out.push_back(move_to(owner, *d, *(front - 1)));
        } else {
            // This branch is reached when the front is the first step or lies just past a sea
            // step. Divisions are grouped by the province they would attack.
            auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == *front; });
            if (group == groups.end()) {
                groups.emplace_back(*front, std::vector<const Division*>{});
                group = groups.end() - 1;
            }
            group->second.push_back(d);
        }
    }
    // Groups are judged only after every idle division is sorted into one. Either a whole group
    // moves or none of it does.
    for (const auto& [province, attackers] : groups) {
        if (!favorable_on(day, attackers, province, t.ratio)) continue;
        for (const Division* d : attackers) out.push_back(move_to(owner, *d, province));
    }
}

void hold(Day& day, const Army& army, const Thresholds& t, std::span<const ProvinceId> line,
          std::span<const Division* const> members, std::span<const Division* const> idle,
          std::vector<Command>& out) {
    const Geography& geo = day.geo;
    const WorldState& world = day.world;
    const CountryId owner = army.owner;

    // Held line provinces weigh more where the enemy is near.
    std::vector<Weight> weights;
    // Only held line provinces get weights. If none is held, the total is zero and `spread` does
    // nothing.
    for (const ProvinceId p : line) {
        if (!held(world, owner, p)) continue;
        bool troops = false;
        bool land_near = false;
        for (const ProvinceId n : geo.provinces[p.index()].neighbours) {
            for (const Division* d : day.at(n)) {
                if (day.enemies(owner, d->owner)) {
                    troops = true;
                    break;
                }
            }
            // The scan stops at the first neighbour with enemy troops, which makes the weight 4
            // whatever the remaining neighbours hold.
            if (troops) break;
            if (day.enemy_holds(owner, n)) land_near = true;
        }
        weights.push_back(Weight{p, troops ? 4u : land_near ? 2u : 1u});
    }

    // Attacks on enemy-held line provinces by the free divisions next to them.
    std::vector<const Division*> free(idle.begin(), idle.end());
    std::vector<const Division*> attackers;
    for (const ProvinceId p : line) {
        if (!day.enemy_holds(owner, p)) continue;
        attackers.clear();
        for (const Division* d : free) {
            const std::vector<ProvinceId>& near = geo.provinces[d->location.index()].neighbours;
            // `binary_search` requires each neighbour list to be sorted ascending. Unlike in
            // `advance`, supply is not tested here.
            if (d->organization >= t.organization && std::binary_search(near.begin(), near.end(), p))
                attackers.push_back(d);
        }
        if (attackers.empty() || !favorable_on(day, attackers, p, t.ratio)) continue;
        for (const Division* d : attackers) out.push_back(move_to(owner, *d, p));
        // Divisions sent to attack leave the free pool, so they are not used again for a later
        // line province or by `spread`.
        std::erase_if(free, [&](const Division* d) {
            return std::find(attackers.begin(), attackers.end(), d) != attackers.end();
        });
    }

    // The quotas use every ready member. Attackers sent this day are still counted where the world
    // shows them.
    spread(day, owner, weights, members, free, out);
}

void quarters(Day& day, const Army& army, ProvinceId centre, std::span<const Division* const> members,
              std::span<const Division* const> idle, std::vector<Command>& out) {
    const Geography& geo = day.geo;
    const WorldState& world = day.world;

    // The centre and the held land within two steps of it, nearer rings first.
    std::vector<ProvinceId> area{centre};
    // A fresh mark pass, so marks left from an earlier call on the same Day don't block provinces.
    day.mark();
    day.set_mark(centre);
    // Ring 1 rescans the centre as well, but everything already marked is skipped. The centre
    // itself is not tested for sea or holder here.
    for (int ring = 0; ring < 2; ++ring) {
        const std::size_t known = area.size();
        for (std::size_t i = 0; i < known; ++i) {
            for (const ProvinceId n : geo.provinces[area[i].index()].neighbours) {
                if (day.marked(n) || geo.provinces[n.index()].sea || !held(world, army.owner, n)) continue;
                day.set_mark(n);
                area.push_back(n);
            }
        }
    }

    // About half of the army gathers in the centre itself.
    std::vector<Weight> weights;
    weights.reserve(area.size());
    // Example: the centre plus four provinces gives weights 5,1,1,1,1, a total of 9. Nine members
    // then put 5 in the centre.
    weights.push_back(Weight{centre, static_cast<std::uint32_t>(area.size())});
    for (std::size_t i = 1; i < area.size(); ++i) weights.push_back(Weight{area[i], 1});
    spread(day, army.owner, weights, members, idle, out);
}

void spread(Day& day, CountryId owner, std::span<const Weight> weights, std::span<const Division* const> members,
            std::span<const Division* const> free, std::vector<Command>& out) {
    std::uint64_t total = 0;
    for (const Weight& w : weights) total += w.weight;
    if (total == 0) return;
    // Quotas are shares of all members, not only of the free divisions.
    const std::uint64_t n = members.size();

    // Quotas by the largest remainder: the whole parts first, then one more for
    // the largest remainders, ties to the lower province.
    struct Quota {
        ProvinceId province;
        std::uint64_t quota;
        std::uint64_t remainder;
        std::uint64_t stayed;
    };
    std::vector<Quota> quotas;
    quotas.reserve(weights.size());
    std::uint64_t given = 0;
    for (const Weight& w : weights) {
        // Example: n=5 with weights 4,2,1 (total 7) gives whole parts 2,1,0 with remainders 6,3,5.
        // Two spare divisions go to the remainders 6 and 5, which makes the quotas 3,1,1.
        quotas.push_back(Quota{w.province, n * w.weight / total, n * w.weight % total, 0});
        given += quotas.back().quota;
    }
    std::stable_sort(quotas.begin(), quotas.end(), [](const Quota& a, const Quota& b) {
        return a.remainder != b.remainder ? a.remainder > b.remainder : a.province < b.province;
    });
    for (std::size_t i = 0; i < quotas.size() && given < n; ++i, ++given) ++quotas[i].quota;

    // A province's quota is that of its first entry in the sorted list.
    std::vector<std::pair<ProvinceId, std::size_t>> entry;
    entry.reserve(quotas.size());
    for (std::size_t i = 0; i < quotas.size(); ++i) entry.emplace_back(quotas[i].province, i);
    std::sort(entry.begin(), entry.end());
    const auto quota_of = [&](ProvinceId p) -> Quota* {
        const auto at = std::lower_bound(entry.begin(), entry.end(), std::pair{p, std::size_t{0}});
        return at != entry.end() && at->first == p ? &quotas[at->second] : nullptr;
    };

    // Free divisions inside their quota stay; the others may be sent.
    std::vector<const Division*> movers;
    // Divisions standing where there is no quota are always movers.
    for (const Division* d : free) {
        Quota* q = quota_of(d->location);
        if (q != nullptr && q->stayed < q->quota) {
            ++q->stayed;
        } else {
            movers.push_back(d);
        }
    }
    if (movers.empty()) return;

    // What each province still lacks, counting every member bound for it.
    std::vector<ProvinceId> bound;
    bound.reserve(members.size());
    // Walking and fighting members count for the province they are bound for, so a province is not
    // sent more divisions than it lacks.
    for (const Division* d : members) bound.push_back(destination(*d));
    std::sort(bound.begin(), bound.end());
    std::vector<std::pair<ProvinceId, std::uint64_t>> needs;
    for (const Quota& q : quotas) {
        const auto [lo, hi] = std::equal_range(bound.begin(), bound.end(), q.province);
        const auto there = static_cast<std::uint64_t>(hi - lo);
        // Provinces at or over their quota have no need and draw no divisions.
        if (q.quota > there) needs.emplace_back(q.province, q.quota - there);
    }
    std::stable_sort(needs.begin(), needs.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });

    // Each need draws the nearest movers with a route, nearest by squared
    // distance and then by division id: the movers in that order, searched
    // lazily, the first ones with a route taken.
    const Geography& geo = day.geo;
    std::vector<std::pair<std::uint64_t, const Division*>> near;
    for (const auto& [p, need] : needs) {
        if (movers.empty()) break;
        near.clear();
        // The distances are rebuilt for each need because `movers` shrinks as divisions are sent.
        for (const Division* d : movers) near.emplace_back(geo.dist2(d->location, p), d);
        std::sort(near.begin(), near.end(), [](const auto& a, const auto& b) {
            return a.first != b.first ? a.first < b.first : a.second->id < b.second->id;
        });
        std::uint64_t sent = 0;
        for (const auto& [dist, d] : near) {
            if (sent == need) break;
            // A mover with no route to this province stays available for later needs. Movers with
            // no route anywhere are left unmoved.
            if (!day.path(owner, d->location, p)) continue;
            out.push_back(move_to(owner, *d, p));
            ++sent;
            std::erase(movers, d);
        }
    }
}

bool favorable(const Geography& geo, std::span<const content::TerrainDef> terrain, const WorldState& world,
               std::span<const Division* const> attackers, ProvinceId province, std::uint64_t ratio) {
    // An empty list of attackers is never favourable, unlike in `outweighs`.
    if (attackers.empty()) return false;
    std::vector<std::uint8_t> relation;
    // Relations are computed afresh and every division is scanned, since this works without a
    // `Day`. Defenders are taken in list order.
    routes::relations(world, attackers.front()->owner, relation);
    std::vector<const Division*> defenders;
    for (const Division& d : world.divisions) {
        if (d.location == province && (routes::relation_of(relation, d.owner) & routes::enemy) != 0)
            defenders.push_back(&d);
    }
    return outweighs(attackers, defenders, terrain_defense(geo, terrain, province), ratio);
}

}  // namespace corvane::orders
