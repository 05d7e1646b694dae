/*
 * Plans the land war for one computer-run country and appends its army orders as commands. `plan`
 * sums each non-human army's ready divisions into an `ArmyState`, then `Run` surveys the enemy
 * once and finds the front: land the country controls that borders foreign, non-allied control (at
 * war, enemy control only). With no front, one army may land overseas and the rest gather at the
 * capital. Otherwise armies already on a healthy offensive are kept, and at war one new offensive
 * and one reserve are picked. The remaining armies are spread over front sectors the front's
 * states can supply. `set` drops any order the army already holds, and `due` staggers planning
 * days by country id.
 */
#include "sim/war/operations.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "core/arith.hpp"
#include "sim/content/content.hpp"
#include "sim/war/army.hpp"
#include "sim/war/military.hpp"
#include "sim/war/war.hpp"
#include "sim/world/command.hpp"
#include "sim/world/geo.hpp"
#include "sim/world/world.hpp"

namespace corvane::operations {

namespace {

// Used both as the saturation cap for distances and as the "nothing found yet" start of minimum
// searches.
constexpr std::int64_t int64_max = std::numeric_limits<std::int64_t>::max();

/// Squared distance of two province centres as a signed value; a saturated
/// distance stays the largest.
std::int64_t dist2(const Geography& geo, ProvinceId a, ProvinceId b) {
    const std::uint64_t d = geo.dist2(a, b);
    // `Geography::dist2` is unsigned; clamping keeps order for comparisons, so every distance
    // above the signed maximum ties at `int64_max`.
    return d > static_cast<std::uint64_t>(int64_max) ? int64_max : static_cast<std::int64_t>(d);
}

/// Whether the province is the seat of its state.
bool is_seat(const Geography& geo, ProvinceId p) {
    const std::optional<StateId> s = geo.provinces[p.index()].state;
    // A province is a seat when its state's `seed` is that province; a state id past `geo.states`
    // counts as no seat.
    return s && s->index() < geo.states.size() && geo.states[s->index()].seed == p;
}

/// The controller of a province, none for ids off the map (orders read from a
/// save are checked when given, not when read).
std::optional<CountryId> controller(const WorldState& world, ProvinceId p) {
    return p.index() < world.provinces.size() ? world.provinces[p.index()].controller : std::nullopt;
}

/// The enemy as one run sees it: who the enemies are, their divisions' defence
/// and number in every province, and their defence in all.
struct Enemy {
    // 1 at the index of each country at war with the surveyed one.
    std::vector<std::uint8_t> is_enemy;  // per country
    std::vector<std::uint64_t> defense_at;
    std::vector<std::uint32_t> count_at;
    // Saturating sum over every enemy division, including those whose location is off the map and
    // so missing from `defense_at`.
    std::uint64_t power = 0;
    /// Some war names the country.
    bool at_war = false;

    // One pass over all divisions; unlike `army_states` it does not check `training`, so divisions
    // still in training add to the enemy's defence too.
    static Enemy survey(const WorldState& world, CountryId country) {
        Enemy e;
        e.is_enemy.assign(world.countries.size(), 0);
        const std::vector<CountryId> enemies = world.enemies_of(country);
        e.at_war = !enemies.empty();
        for (const CountryId c : enemies) {
            if (c.index() < e.is_enemy.size()) e.is_enemy[c.index()] = 1;
        }
        e.defense_at.assign(world.provinces.size(), 0);
        e.count_at.assign(world.provinces.size(), 0);
        for (const Division& d : world.divisions) {
            if (!e.enemy(d.owner)) continue;
            // Each enemy division adds its defence to the total, and only those on the map also
            // add to their province's defence and count.
            const std::uint64_t defense = division_defense(d);
            e.power = sat_add(e.power, defense);
            if (d.location.index() < e.defense_at.size()) {
                e.defense_at[d.location.index()] = sat_add(e.defense_at[d.location.index()], defense);
                ++e.count_at[d.location.index()];
            }
        }
        return e;
    }

    // Countries past the table are never enemies.
    bool enemy(CountryId c) const { return c.index() < is_enemy.size() && is_enemy[c.index()] != 0; }
    bool holds(const WorldState& world, ProvinceId p) const {
        const std::optional<CountryId> c = controller(world, p);
        return c && enemy(*c);
    }
    /// The defence of the enemy divisions in the province and its neighbours.
    std::uint64_t around(const Geography& geo, ProvinceId p) const {
        // Expects `p` and all its neighbours to be valid province indices, as callers pass land
        // provinces from the map.
        std::uint64_t sum = defense_at[p.index()];
        for (const ProvinceId n : geo.provinces[p.index()].neighbours) sum = sat_add(sum, defense_at[n.index()]);
        return sum;
    }
};

/// `plan_landing` with the enemy already surveyed.
std::optional<std::size_t> landing(const Geography& geo, const content::Content& content, const WorldState& world,
                                   CountryId country, const Enemy& enemy, std::span<const ArmyState> states,
                                   std::vector<Command>& commands) {
    // The strongest army fit for a landing, ties to the lower id.
    std::optional<std::size_t> chosen;
    for (std::size_t s = 0; s < states.size(); ++s) {
        // Only armies with average organization of at least 700 and supply of at least 600 may
        // land; the strongest wins, ties to the lower army id, and `chosen` is a position in
        // `states`.
        if (states[s].organization < 700 || states[s].supply < 600) continue;
        if (!chosen || states[s].power > states[*chosen].power ||
            (states[s].power == states[*chosen].power &&
             world.armies[states[s].army].id < world.armies[states[*chosen].army].id)) {
            chosen = s;
        }
    }
    if (!chosen) return std::nullopt;
    const ArmyState& army = states[*chosen];

    // The eight enemy-held coastal provinces nearest to the army.
    std::vector<std::pair<std::int64_t, ProvinceId>> coast;
    for (const ProvinceGeo& p : geo.land_provinces()) {
        // Every coastal land province an enemy controls, with its squared distance from the army's
        // location.
        if (p.coastal && enemy.holds(world, p.id)) coast.emplace_back(dist2(geo, army.location, p.id), p.id);
    }
    constexpr std::size_t tried = 8;
    const std::size_t kept = std::min(tried, coast.size());
    // Pairs order by distance, then province id, so the eight kept are the nearest with ties to
    // the lower id.
    std::partial_sort(coast.begin(), coast.begin() + static_cast<std::ptrdiff_t>(kept), coast.end());
    coast.resize(kept);

    // The usable one with the shortest route, ties to the lower id.
    std::optional<ProvinceId> target;
    std::size_t shortest = 0;
    // Both sides are scaled so the army must have at least twice the defence around the target:
    // power 500 gives 500000, defence 250 gives exactly 500000 and passes, defence 300 gives
    // 600000 and is skipped.
    const std::uint64_t strength = sat_mul(army.power, std::uint64_t{1000});
    for (const auto& [distance, p] : coast) {
        if (strength < sat_mul(enemy.around(geo, p), std::uint64_t{2000})) continue;
        // A coast with no path from the army's location is skipped; the path length in provinces
        // is the route's measure.
        const std::optional<std::vector<ProvinceId>> path =
            military::find_path(geo, content, world, country, army.location, p);
        if (!path) continue;
        if (!target || path->size() < shortest || (path->size() == shortest && p < *target)) {
            target = p;
            shortest = path->size();
        }
    }
    if (!target) return std::nullopt;
    set(commands, world.armies, country, army, orders::Advance{*target});
    // The position is returned so `Run::plan` can keep this army out of `gather`.
    return chosen;
}

/// One run of the planner for one country.
class Run {
public:
    Run(const Geography& geo, const content::Content& content, const WorldState& world, CountryId country,
        std::vector<ArmyState> states, std::vector<Command>& commands)
        : geo_(geo),
          content_(content),
          world_(world),
          country_(country),
          states_(std::move(states)),
          commands_(commands),
          enemy_(Enemy::survey(world, country)) {}

    void plan();

private:
    const Geography& geo_;
    const content::Content& content_;
    const WorldState& world_;
    const CountryId country_;
    /// S: the summaries by ascending army id.
    const std::vector<ArmyState> states_;
    std::vector<Command>& commands_;
    const Enemy enemy_;
    // Filled by `plan` before any other step reads it.
    std::vector<ProvinceId> front_;
    /// Hop counts from the front, searched at the first need.
    std::vector<std::uint32_t> hops_;
    /// The free armies: positions in `states_`, in the order of `states_`.
    std::vector<std::uint32_t> free_;

    const ArmyState& state(std::uint32_t s) const { return states_[s]; }
    const Army& army(std::uint32_t s) const { return world_.armies[states_[s].army]; }
    ArmyId id(std::uint32_t s) const { return army(s).id; }
    void give(std::uint32_t s, ArmyOrder order) { set(commands_, world_.armies, country_, states_[s], std::move(order)); }
    // `s` must still be in `free_`; each army is released at most once per run.
    void release(std::uint32_t s) { free_.erase(std::find(free_.begin(), free_.end(), s)); }
    const std::vector<std::uint32_t>& hops() {
        // An empty vector marks the search as not yet run; it is only reached after `plan` has
        // found a non-empty front.
        if (hops_.empty()) hops_ = distances(geo_.provinces, front_);
        return hops_;
    }
    bool held(ProvinceId p) const { return controller(world_, p) == country_; }

    bool running_offensive(std::uint32_t s) const;
    void offensive();
    void reserve();
    void place();
    void gather(std::optional<std::uint32_t> kept);
};

bool Run::running_offensive(std::uint32_t s) const {
    const std::optional<ArmyOrder>& order = army(s).order;
    // An army keeps running its offensive only while its `Advance` target is still enemy-held and
    // both average organization and supply are at least 300; such armies are never made free.
    if (!order) return false;
    const auto* advance = std::get_if<orders::Advance>(&*order);
    return advance && enemy_.holds(world_, advance->target) && state(s).organization >= 300 &&
           state(s).supply >= 300;
}

void Run::plan() {
    front_ = front(geo_, world_, country_, enemy_.at_war);
    if (front_.empty()) {
        // No land front: a landing while at war, every other army to the capital.
        std::optional<std::uint32_t> kept;
        // The first army, in ascending id, already advancing on enemy land is kept; only when
        // there is none is a landing attempted.
        if (enemy_.at_war) {
            for (std::uint32_t s = 0; s < states_.size() && !kept; ++s) {
                const std::optional<ArmyOrder>& order = army(s).order;
                const auto* advance = order ? std::get_if<orders::Advance>(&*order) : nullptr;
                if (advance && enemy_.holds(world_, advance->target)) kept = s;
            }
            if (!kept) {
                if (const std::optional<std::size_t> sent =
                        landing(geo_, content_, world_, country_, enemy_, states_, commands_)) {
                    kept = static_cast<std::uint32_t>(*sent);
                }
            }
        }
        // Runs at war or at peace; a kept army, if any, is left out of the capital gathering.
        gather(kept);
        return;
    }

    for (std::uint32_t s = 0; s < states_.size(); ++s) {
        // `free_` keeps `states_` order, so later ties resolve by ascending army id.
        if (!running_offensive(s)) free_.push_back(s);
    }
    // Order matters: the offensive takes its lead first, the reserve then takes one of those left,
    // and `place` spreads whatever is still free.
    if (enemy_.at_war) {
        offensive();
        reserve();
    }
    if (!free_.empty()) place();
}

void Run::offensive() {
    std::uint64_t own = 0;
    for (const ArmyState& s : states_) own = sat_add(own, s.power);
    // Own power over all armies, free or not, scaled by 1000 so that comparing with enemy power
    // times 1200 or 1800 tests ratios of 1.2 and 1.8.
    own = sat_mul(own, std::uint64_t{1000});
    const std::uint64_t enemy_power = enemy_.power;

    std::vector<std::uint32_t> candidates;
    for (const std::uint32_t s : free_) {
        // Only free armies with organization of at least 600 and supply of at least 500 may start
        // an offensive.
        if (state(s).organization >= 600 && state(s).supply >= 500) candidates.push_back(s);
    }
    if (candidates.empty()) return;
    std::sort(candidates.begin(), candidates.end(), [&](std::uint32_t a, std::uint32_t b) {
        if (state(a).power != state(b).power) return state(a).power > state(b).power;
        return id(a) < id(b);
    });
    const std::size_t running = states_.size() - free_.size();
    // No new offensive while more than half the armies run one: with 5 armies and 3 running, 3 > 2
    // stops here.
    if (running > states_.size() / 2) return;

    const std::uint32_t lead = candidates.front();
    const ProvinceId from = state(lead).location;
    const std::vector<std::uint32_t>& h = hops();

    std::optional<ProvinceId> target;
    std::int64_t best = 0;
    std::uint64_t target_defense = 0;
    for (const ProvinceGeo& p : geo_.land_provinces()) {
        // `distances` stops expanding past 3 hops, so only land within 4 land hops of the front
        // can be a target.
        if (h[p.id.index()] == unreachable) continue;
        const std::optional<CountryId> holder = controller(world_, p.id);
        if (!holder || !enemy_.enemy(*holder)) continue;
        // Values: capital 60,000,000; a state seat 10,000,000 plus 2,000,000 per factory (3
        // civilian and 2 military give 20,000,000); any other enemy land 2,000,000.
        std::int64_t value = 2'000'000;
        if (world_.countries[holder->index()].capital == p.id) {
            value = 60'000'000;
        } else if (is_seat(geo_, p.id)) {
            const StateData& data = world_.states[p.state->index()];
            value = (std::int64_t{data.civilian_factories} + std::int64_t{data.military_factories}) * 2'000'000 +
                    10'000'000;
        }
        const std::uint64_t defense = enemy_.around(geo_, p.id);
        const std::int64_t score = target_score(value, defense, h[p.id.index()], dist2(geo_, p.id, from));
        // A strictly greater score wins, so the first province in `land_provinces` order keeps a
        // tie.
        if (!target || score > best) {
            target = p.id;
            best = score;
            target_defense = defense;
        }
    }
    if (!target) return;

    // Strong enough overall, or the lead army alone twice the local defence.
    if (own < sat_mul(enemy_power, std::uint64_t{1200}) &&
        sat_mul(state(lead).power, std::uint64_t{1000}) < sat_mul(target_defense, std::uint64_t{2000})) {
        return;
    }
    give(lead, orders::Advance{*target});
    release(lead);

    // A second army from the other end of the country, when far stronger.
    if (own < sat_mul(enemy_power, std::uint64_t{1800}) || free_.size() < 2) return;
    std::optional<std::uint32_t> second;
    std::int64_t farthest = 0;
    // Candidates after the lead, farthest from the lead's location first, ties to the lower army
    // id.
    for (std::size_t k = 1; k < candidates.size(); ++k) {
        const std::uint32_t s = candidates[k];
        const std::int64_t d = dist2(geo_, state(s).location, from);
        if (!second || d > farthest || (d == farthest && id(s) < id(*second))) {
            second = s;
            farthest = d;
        }
    }
    if (!second) return;
    give(*second, orders::Advance{*target});
    release(*second);
}

void Run::reserve() {
    // With fewer than three free armies none is spared for the reserve.
    if (free_.size() < 3) return;
    std::uint32_t r = free_.front();
    for (const std::uint32_t s : free_) {
        // The reserve is the free army with the lowest organization, ties to the lower army id.
        if (state(s).organization < state(r).organization ||
            (state(s).organization == state(r).organization && id(s) < id(r))) {
            r = s;
        }
    }

    // The lowest line province lost to the enemy, over every stored line.
    std::optional<ProvinceId> lost;
    for (std::uint32_t s = 0; s < states_.size(); ++s) {
        const std::optional<ArmyOrder>& order = army(s).order;
        const auto* line = order ? std::get_if<orders::Hold>(&*order) : nullptr;
        if (!line) continue;
        for (const ProvinceId p : line->provinces) {
            // Only the first enemy-held province of each line counts; the lowest of those over all
            // lines is retaken.
            if (enemy_.holds(world_, p)) {
                if (!lost || p < *lost) lost = p;
                break;
            }
        }
    }

    // A counterattack needs organization of at least 500; otherwise the army waits behind the
    // front.
    if (lost && state(r).organization >= 500) {
        give(r, orders::Advance{*lost});
    } else {
        // Wait behind the front province with the most enemy divisions next to it.
        ProvinceId hot = front_.front();
        std::uint64_t most = 0;
        for (const ProvinceId p : front_) {
            std::uint64_t count = 0;
            for (const ProvinceId n : geo_.provinces[p.index()].neighbours) count += enemy_.count_at[n.index()];
            // Strictly more wins, so with no enemy divisions near any front province the first
            // front province is used.
            if (count > most) {
                hot = p;
                most = count;
            }
        }
        // `behind` looks for land 2 hops from the front, held by the country, seats first.
        const std::optional<ProvinceId> wait = behind(geo_, world_, country_, hops(), hot);
        if (wait) {
            give(r, orders::Reserve{*wait});
        } else {
            // No such province: the reserve holds where it stands.
            give(r, orders::Hold{{state(r).location}});
        }
    }
    release(r);
}

void Run::place() {
    // What the front can supply: its states' carrying capacity plus a tenth.
    std::vector<StateId> used;
    for (const ProvinceId p : front_) {
        if (const std::optional<StateId> s = geo_.provinces[p.index()].state) used.push_back(*s);
    }
    std::sort(used.begin(), used.end());
    // Sorted and unique so the later `binary_search` works and each state's capacity counts once.
    used.erase(std::unique(used.begin(), used.end()), used.end());
    const std::uint64_t per_level = content_.rules.supply_per_infrastructure;
    std::uint64_t capacity = 0;
    for (const StateId s : used) {
        capacity = sat_add(capacity, sat_mul(std::uint64_t{world_.states[s.index()].infrastructure}, per_level));
    }
    // Capacity with a tenth on top: states of infrastructure 5 and 3 at 10 per level give 80, then
    // 88.
    capacity = sat_mul(capacity, std::uint64_t{11}) / 10;

    // The armies nearest to the front first; those it cannot feed are excess.
    std::vector<std::pair<std::int64_t, std::uint32_t>> by_distance;
    by_distance.reserve(free_.size());
    for (const std::uint32_t s : free_) {
        // Distance to the nearest front province; sorted nearest first, ties to the lower army id.
        by_distance.emplace_back(candidates_distance(geo_, front_, state(s).location), s);
    }
    std::sort(by_distance.begin(), by_distance.end(), [&](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : id(a.second) < id(b.second);
    });
    std::vector<std::uint32_t> assigned;
    std::vector<std::uint32_t> excess;
    std::uint64_t used_supply = 0;
    for (const auto& [distance, s] : by_distance) {
        const std::uint64_t need = sat_add(used_supply, state(s).supply_need);
        // The nearest army is always assigned even past capacity, and later ones are not cut off:
        // at capacity 88, needs 50, 50 and 30 assign the first, make the second excess and assign
        // the third (80 <= 88).
        if (assigned.empty() || need <= capacity) {
            assigned.push_back(s);
            used_supply = need;
        } else {
            excess.push_back(s);
        }
    }

    // Excess armies wait in a state two or three steps behind the front, one
    // army a state, the largest carrying capacity first.
    for (const std::uint32_t s : excess) {
        // Cached after the first call, so this costs one search for all excess armies.
        const std::vector<std::uint32_t>& h = hops();
        std::optional<StateId> depth;
        std::uint64_t depth_capacity = 0;
        std::int64_t depth_distance = 0;
        for (const StateGeo& sg : geo_.states) {
            // A depth state must not be a front state or taken by an earlier excess army, and its
            // seat must be owned and controlled by the country and lie 2 or 3 land hops from the
            // front.
            if (std::binary_search(used.begin(), used.end(), sg.id)) continue;
            if (sg.seed.index() >= world_.provinces.size()) continue;
            const ProvinceState& seat = world_.provinces[sg.seed.index()];
            if (seat.owner != country_ || seat.controller != country_) continue;
            if (h[sg.seed.index()] != 2 && h[sg.seed.index()] != 3) continue;
            const std::uint64_t cap = sat_mul(std::uint64_t{world_.states[sg.id.index()].infrastructure}, per_level);
            const std::int64_t d = dist2(geo_, sg.seed, state(s).location);
            // The largest capacity wins, ties to the seat nearest the army.
            if (!depth || cap > depth_capacity || (cap == depth_capacity && d < depth_distance)) {
                depth = sg.id;
                depth_capacity = cap;
                depth_distance = d;
            }
        }
        if (depth) {
            // Inserting keeps `used` sorted for `binary_search` and makes each state hold one
            // army.
            used.insert(std::upper_bound(used.begin(), used.end(), *depth), *depth);
            give(s, orders::Reserve{geo_.states[depth->index()].seed});
        } else {
            // With no depth state left the excess army joins the front after all.
            assigned.push_back(s);
        }
    }

    // Every assigned army, by ascending id, takes the nearest remaining sector.
    std::sort(assigned.begin(), assigned.end(), [&](std::uint32_t a, std::uint32_t b) { return id(a) < id(b); });
    // At most one sector per assigned army and never more than the front has provinces; armies
    // past the sector count get no order.
    std::vector<std::vector<ProvinceId>> remaining = sectors(geo_, front_, assigned.size());
    for (const std::uint32_t s : assigned) {
        if (remaining.empty()) break;
        std::size_t nearest = 0;
        std::int64_t nearest_distance = int64_max;
        for (std::size_t k = 0; k < remaining.size(); ++k) {
            const std::int64_t d = candidates_distance(geo_, remaining[k], state(s).location);
            // `k == 0` always sets the start; ties keep the lower sector index.
            if (k == 0 || d < nearest_distance) {
                nearest = k;
                nearest_distance = d;
            }
        }
        give(s, orders::Hold{std::move(remaining[nearest])});
        // Each sector goes to one army only.
        remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(nearest));
    }
}

void Run::gather(std::optional<std::uint32_t> kept) {
    const ProvinceId capital = world_.countries[country_.index()].capital;
    // With the capital not held, no army gets any order here, the kept one included.
    if (!held(capital)) return;
    for (std::uint32_t s = 0; s < states_.size(); ++s) {
        // Comparing with an empty `kept` is always unequal, so every army gathers.
        if (s != kept) give(s, orders::Reserve{capital});
    }
}

}  // namespace

std::vector<const Division*> army_divisions(const WorldState& world, ArmyId army) {
    std::vector<const Division*> ready;
    for (const Division& d : world.divisions) {
        // Only divisions with `training` at 0 count as ready; the pointers stay valid while
        // `world.divisions` is not changed.
        if (d.army == army && d.training == 0) ready.push_back(&d);
    }
    return ready;
}

std::vector<ArmyState> army_states(const WorldState& world, CountryId country) {
    // The country's armies by id, then every ready division added to its army's
    // sums in one pass over the division list.
    struct Sums {
        ArmyId id;
        std::uint32_t army = 0;
        std::uint64_t power = 0;
        std::uint64_t supply_need = 0;
        std::uint64_t organization = 0;
        std::uint64_t supply = 0;
        std::uint64_t count = 0;
        const Division* first = nullptr;
    };
    std::vector<Sums> sums;
    for (std::size_t a = 0; a < world.armies.size(); ++a) {
        const Army& army = world.armies[a];
        // Human-run armies are left out, so they never receive orders from this planner.
        if (army.owner == country && !army.human) sums.push_back(Sums{army.id, static_cast<std::uint32_t>(a)});
    }
    // Sorted by id for `lower_bound`; armies sharing an id each take the division's sums through
    // the loop below.
    std::stable_sort(sums.begin(), sums.end(), [](const Sums& a, const Sums& b) { return a.id < b.id; });
    for (const Division& d : world.divisions) {
        if (!d.army || d.training != 0) continue;
        auto it = std::lower_bound(sums.begin(), sums.end(), *d.army,
                                   [](const Sums& s, ArmyId id) { return s.id < id; });
        for (; it != sums.end() && it->id == *d.army; ++it) {
            it->power = sat_add(it->power, division_attack(d));
            it->supply_need = sat_add(it->supply_need, d.template_.stats.supply);
            it->organization += d.organization;
            it->supply += d.supply;
            ++it->count;
            // The army's location is that of its lowest-id ready division.
            if (!it->first || d.id < it->first->id) it->first = &d;
        }
    }
    std::vector<ArmyState> states;
    for (const Sums& s : sums) {
        // Armies with no ready divisions are dropped, so `plan` returns early when none has any.
        if (s.count == 0) continue;
        states.push_back(ArmyState{s.army, s.power, s.supply_need, s.first->location,
                                   static_cast<std::uint32_t>(s.organization / s.count),
                                   static_cast<std::uint32_t>(s.supply / s.count)});
    }
    return states;
}

std::vector<ProvinceId> front(const Geography& geo, const WorldState& world, CountryId country, bool at_war) {
    // Which controllers the front faces: foreign, outside the alliance, and at
    // war an enemy.
    std::vector<std::uint8_t> enemy(world.countries.size(), 0);
    if (at_war) {
        for (const CountryId c : world.enemies_of(country)) {
            if (c.index() < enemy.size()) enemy[c.index()] = 1;
        }
    }
    std::vector<std::uint8_t> faces(world.countries.size(), 0);
    for (std::size_t c = 0; c < faces.size(); ++c) {
        const CountryId other{static_cast<std::uint16_t>(c)};
        // A country is faced when it is another, not allied, and at war also an enemy; at peace
        // every non-allied neighbour is faced.
        faces[c] = other != country && !world.allied(country, other) && (!at_war || enemy[c] != 0);
    }
    std::vector<ProvinceId> out;
    for (const ProvinceGeo& p : geo.land_provinces()) {
        // Only land the country controls can be front, and a single faced neighbour makes it so.
        if (controller(world, p.id) != country) continue;
        for (const ProvinceId n : p.neighbours) {
            const std::optional<CountryId> other = controller(world, n);
            if (other && other->index() < faces.size() && faces[other->index()] != 0) {
                out.push_back(p.id);
                break;
            }
        }
    }
    return out;
}

// Breadth-first search from all sources at once over land; provinces farther than 4 hops, and all
// sea, stay `unreachable`.
std::vector<std::uint32_t> distances(const std::vector<ProvinceGeo>& provinces, std::span<const ProvinceId> sources) {
    std::vector<std::uint32_t> hops(provinces.size(), unreachable);
    std::vector<ProvinceId> queue;
    for (const ProvinceId s : sources) {
        if (s.index() >= provinces.size()) continue;
        hops[s.index()] = 0;
        queue.push_back(s);
    }
    for (std::size_t next = 0; next < queue.size(); ++next) {
        const ProvinceId p = queue[next];
        const std::uint32_t h = hops[p.index()];
        // Provinces at hop 4 are recorded but not expanded, which caps the search.
        if (h > 3) continue;
        for (const ProvinceId n : provinces[p.index()].neighbours) {
            if (provinces[n.index()].sea || hops[n.index()] != unreachable) continue;
            hops[n.index()] = h + 1;
            queue.push_back(n);
        }
    }
    return hops;
}

std::int64_t candidates_distance(const Geography& geo, std::span<const ProvinceId> candidates, ProvinceId province) {
    // An empty candidate list gives distance 0.
    if (candidates.empty()) return 0;
    std::int64_t best = int64_max;
    for (const ProvinceId c : candidates) best = std::min(best, dist2(geo, province, c));
    return best;
}

std::int64_t target_score(std::int64_t value, std::uint64_t defense, std::uint32_t hops, std::int64_t distance) {
    // Value divided by defence in thousands plus one, less 60,000 per hop and a billionth of the
    // squared distance: value 20,000,000, defence 4,500, 2 hops, distance 3,000,000,000 give
    // 4,000,000 − 120,000 − 3 = 3,879,997.
    return value / (static_cast<std::int64_t>(defense / 1000) + 1) - 60'000 * std::int64_t{hops} -
           distance / 1'000'000'000;
}

void set(std::vector<Command>& commands, const std::vector<Army>& armies, CountryId country, const ArmyState& army,
         ArmyOrder order) {
    // `at` throws if the summary's army position is outside the list.
    const Army& record = armies.at(army.army);
    if (record.order && record.order->index() == order.index()) {
        if (const auto* line = std::get_if<orders::Hold>(&order)) {
            // Two `Hold` orders count as the same when they cover the same provinces in any order.
            std::vector<ProvinceId> old = std::get<orders::Hold>(*record.order).provinces;
            std::vector<ProvinceId> fresh = line->provinces;
            std::sort(old.begin(), old.end());
            std::sort(fresh.begin(), fresh.end());
            if (old == fresh) return;
        } else if (*record.order == order) {
            return;
        }
    }
    // A command is pushed only for a new or changed order, so replanning the same state adds
    // nothing.
    commands.push_back(cmd::SetArmyOrder{country, record.id, std::move(order)});
}

std::vector<std::vector<ProvinceId>> sectors(const Geography& geo, std::span<const ProvinceId> front,
                                             std::size_t count) {
    const std::size_t n = std::min(count, front.size());
    if (n == 0) return {};
    // Seeds, farthest point first: `nearest[k]` is front[k]'s smallest squared
    // distance to the seeds so far, -1 once it is a seed.
    std::vector<std::size_t> seeds{0};
    std::vector<std::int64_t> nearest(front.size());
    // Farthest-point seeding from `front[0]`: each new seed is the province whose nearest seed is
    // farthest, and -1 marks seeds so they are never picked again.
    for (std::size_t k = 0; k < front.size(); ++k) nearest[k] = dist2(geo, front[k], front[0]);
    nearest[0] = -1;
    while (seeds.size() < n) {
        std::size_t pick = 0;
        std::int64_t farthest = -1;
        for (std::size_t k = 0; k < front.size(); ++k) {
            // Strictly greater keeps the lowest index on ties, so the seeds do not depend on
            // unstable orderings.
            if (nearest[k] > farthest) {
                pick = k;
                farthest = nearest[k];
            }
        }
        seeds.push_back(pick);
        nearest[pick] = -1;
        for (std::size_t k = 0; k < front.size(); ++k) {
            if (nearest[k] >= 0) nearest[k] = std::min(nearest[k], dist2(geo, front[k], front[pick]));
        }
    }

    std::vector<std::vector<ProvinceId>> out(n);
    for (const ProvinceId p : front) {
        std::size_t best = 0;
        std::int64_t best_distance = int64_max;
        for (std::size_t k = 0; k < n; ++k) {
            const std::int64_t d = dist2(geo, p, front[seeds[k]]);
            // Each front province joins its nearest seed, ties to the earlier seed.
            if (k == 0 || d < best_distance) {
                best = k;
                best_distance = d;
            }
        }
        out[best].push_back(p);
    }
    // Seeds whose province went to an earlier seed at the same distance leave empty sectors, which
    // are removed, so fewer than `count` sectors can come back.
    std::erase_if(out, [](const std::vector<ProvinceId>& s) { return s.empty(); });
    return out;
}

std::optional<ProvinceId> behind(const Geography& geo, const WorldState& world, CountryId country,
                                 std::span<const std::uint32_t> hops, ProvinceId hot_spot) {
    std::optional<ProvinceId> best;
    bool best_seat = false;
    std::int64_t best_distance = 0;
    for (const ProvinceGeo& q : geo.land_provinces()) {
        // Only land exactly 2 hops from the front and controlled by the country qualifies.
        if (q.id.index() >= hops.size() || hops[q.id.index()] != 2 || controller(world, q.id) != country) continue;
        const bool seat = is_seat(geo, q.id);
        const std::int64_t d = dist2(geo, q.id, hot_spot);
        // A seat beats any non-seat; among equals the nearest to the hot spot wins, ties to the
        // first in `land_provinces` order.
        if (!best || (seat && !best_seat) || (seat == best_seat && d < best_distance)) {
            best = q.id;
            best_seat = seat;
            best_distance = d;
        }
    }
    return best;
}

std::optional<std::size_t> plan_landing(const Geography& geo, const content::Content& content,
                                        const WorldState& world, CountryId country,
                                        std::span<const ArmyState> states, std::vector<Command>& commands) {
    // Surveys the enemy afresh for callers outside a `Run`.
    return landing(geo, content, world, country, Enemy::survey(world, country), states, commands);
}

bool due(std::int64_t day, CountryId country, bool at_war) {
    // Planning runs every 3 days at war and every 7 at peace, offset by country id: country 5 on
    // day 10 at war gives 15 mod 3 = 0, so it is due; `floor_mod` keeps negative days in range.
    return floor_mod(day + std::int64_t{country.value}, std::int64_t{at_war ? 3 : 7}) == 0;
}

void plan(const Geography& geo, const content::Content& content, const WorldState& world, CountryId country,
          std::vector<Command>& commands) {
    std::vector<ArmyState> states = army_states(world, country);
    // A country with no non-human army holding a ready division gets no orders at all, not even a
    // gathering.
    if (states.empty()) return;
    Run(geo, content, world, country, std::move(states), commands).plan();
}

}  // namespace corvane::operations
