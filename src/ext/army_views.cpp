// The land-force views of the game class (module lib): the army list with each
// army's position and standing order, the recruitment panel, one division, the
// unit markers of the map, commanders, free divisions, a proposed front line
// and the figures of a template before it is saved. Each call reads the
// running world and builds new engine values; nothing is kept or changed.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "core/arith.hpp"
#include "ext/force_views.hpp"
#include "ext/game.hpp"
#include "ext/narrow.hpp"
#include "ext/views.hpp"
#include "sim/content/content.hpp"
#include "sim/war/military.hpp"

namespace corvane::ext {

using engine::PackedVector2Array;
using engine::Vector2;
using narrow::low;

namespace {

// Sentinel for "no place" in a stack key: used when a province has no state, and as the next step
// of a standing division. Being the largest 32-bit value, it sorts after every real id in the
// tuple order.
constexpr std::uint32_t no_place = std::numeric_limits<std::uint32_t>::max();

/// Game hours of training as whole days, rounded up.
std::int64_t days_up(std::uint32_t hours) { return (static_cast<std::int64_t>(hours) + 23) / 24; }

/// A template's speed as the interface shows it: 1000 milli-pixels an hour is
/// about 5 km/h; truncating.
std::int64_t speed_kmh(const TemplateStats& stats) {
    // The multiply is done in 64 bits before the division. For example, a speed of 2500 gives
    // 12500 / 1000 = 12 km/h.
    return static_cast<std::int64_t>(sat_mul<std::uint64_t>(stats.speed, 5) / 1000);
}

// Position i holds the count of the battalion type at position i of the content's battalion list,
// widened from 8 bits to 32.
PackedInt32Array battalions_of(const Template& t) { return PackedInt32Array(t.battalions.begin(), t.battalions.end()); }

/// Mean organization, strength and supply of some divisions: the 64-bit sums
/// divided by the count, truncating, 0 for none.
struct Means {
    std::uint64_t organization = 0;
    std::uint64_t strength = 0;
    std::uint64_t supply = 0;
    std::uint64_t n = 0;

    void add(const Division& d) {
        organization += d.organization;
        strength += d.strength;
        supply += d.supply;
        ++n;
    }
    void put(Dictionary& out) const {
        // With no divisions the divisor is 1, so each mean is 0 rather than a division by zero.
        // For example, organizations 150 and 101 give 251 / 2 = 125.
        const std::uint64_t count = std::max<std::uint64_t>(n, 1);
        out.set("organization", organization / count);
        out.set("strength", strength / count);
        out.set("supply", supply / count);
    }
};

/// The map symbol a battalion type adds to.
enum class Symbol : std::uint8_t { Other, Motorized, Armor, Artillery };

// One symbol per battalion definition, in content order, so index i lines up with a template's
// count at index i. Any symbol string other than the three known ones maps to Other.
std::vector<Symbol> symbols_of(const content::Content& content) {
    std::vector<Symbol> out;
    out.reserve(content.battalions.size());
    for (const content::BattalionDef& b : content.battalions) {
        if (b.symbol == "armor") {
            out.push_back(Symbol::Armor);
        } else if (b.symbol == "artillery") {
            out.push_back(Symbol::Artillery);
        } else if (b.symbol == "motorized") {
            out.push_back(Symbol::Motorized);
        } else {
            out.push_back(Symbol::Other);
        }
    }
    return out;
}

/// The marker kind of a stack by its battalion mix: 2 armor when it makes three
/// tenths, else 1 motorized when half, else 3 artillery when more than the
/// other kinds, else 0 infantry.
std::int64_t marker_kind(const std::vector<Symbol>& symbols, const std::vector<const Division*>& stack) {
    // Sums kept in 64 bits, so that no count of battalions can wrap them.
    std::uint64_t armor = 0;
    std::uint64_t artillery = 0;
    std::uint64_t motorized = 0;
    std::uint64_t other = 0;
    for (const Division* d : stack) {
        const std::vector<std::uint8_t>& counts = d->template_.battalions;
        // Only the overlap of the template's counts and the known types is tallied. Counts past
        // the end of either vector are ignored.
        const std::size_t n = std::min(counts.size(), symbols.size());
        for (std::size_t i = 0; i < n; ++i) {
            switch (symbols[i]) {
                case Symbol::Armor:
                    armor += counts[i];
                    break;
                case Symbol::Artillery:
                    artillery += counts[i];
                    break;
                case Symbol::Motorized:
                    motorized += counts[i];
                    break;
                case Symbol::Other:
                    other += counts[i];
                    break;
            }
        }
    }
    // Raised to at least 1 for stacks whose templates hold no counted battalions. Such a stack
    // fails every test below and comes out as 0.
    const std::uint64_t total = std::max<std::uint64_t>(armor + artillery + motorized + other, 1);
    // The comparison is cross-multiplied to stay in integers. For example, 3 armor of 10 gives 30
    // >= 30, so the result is 2. Armor is tested first, so 3 armor with 7 motorized is still
    // armor.
    if (armor * 10 >= total * 3) return 2;
    // For example, 5 motorized of 10 gives 10 >= 10, so the result is 1.
    if (motorized * 2 >= total) return 1;
    // Artillery is weighed against the Other count alone, not against the armor or motorized
    // counts.
    if (artillery > other) return 3;
    return 0;
}

/// The grouping key of a unit marker: place, owner, next step, progress.
using StackKey = std::tuple<std::uint32_t, std::uint16_t, std::uint32_t, std::uint64_t>;

StackKey stack_key(const Geography& geo, const Division& d, bool per_state) {
    // Per state, the key is the state id (or no_place for a province without one), with step and
    // progress zeroed. All of an owner's trained divisions in one state therefore share a marker,
    // moving or not.
    if (per_state) {
        const std::optional<StateId>& state = geo.province(d.location).state;
        return {state ? state->value : no_place, d.owner.value, 0, 0};
    }
    if (d.movement) {
        // Progress + 1 keeps a step just begun apart from standing; the next step
        // of a moving division is never the standing marker's.
        return {d.location.value, d.owner.value, d.movement->path.at(0).value, d.movement->progress + 1};
    }
    // A standing division sorts after moving ones at the same place and owner, unless a path step
    // equals no_place.
    return {d.location.value, d.owner.value, no_place, 0};
}

}  // namespace

// ---------------------------------------------------------------- armies

Array CorvaneGame::armies_info(std::int64_t country) const {
    const WorldState& world = sim->state;
    const CountryId owner = low<CountryId>(country);
    std::vector<const Army*> armies;
    for (const Army& a : world.armies) {
        if (a.owner == owner) armies.push_back(&a);
    }
    // Armies are ordered by number. The stable sort keeps world order among equal numbers.
    std::stable_sort(armies.begin(), armies.end(), [](const Army* x, const Army* y) { return x->number < y->number; });

    // The divisions of each listed army, in division order, from one pass over
    // the divisions: positions of the listed armies sorted by id.
    std::vector<std::pair<ArmyId, std::size_t>> by_id;
    by_id.reserve(armies.size());
    // Each pair holds an army id and its position in the sorted list. Sorting by id lets each
    // division find its army by binary search instead of a scan per army.
    for (std::size_t i = 0; i < armies.size(); ++i) by_id.emplace_back(armies[i]->id, i);
    std::sort(by_id.begin(), by_id.end());
    std::vector<std::vector<const Division*>> members(armies.size());
    for (const Division& d : world.divisions) {
        if (!d.army) continue;
        // Position 0 is the smallest, so this lands on the first pair with the division's army id.
        // Divisions of unlisted armies find no match and are skipped.
        auto it = std::lower_bound(by_id.begin(), by_id.end(), std::pair{*d.army, std::size_t{0}});
        for (; it != by_id.end() && it->first == *d.army; ++it) members[it->second].push_back(&d);
    }

    Array out;
    for (std::size_t i = 0; i < armies.size(); ++i) {
        const Army& army = *armies[i];
        const std::vector<const Division*>& divisions = members[i];
        PackedInt64Array ids;
        Means means;
        Vector2 center;
        // When an army has no divisions, the loop body, the only place n divides, does not run.
        const float n = static_cast<float>(divisions.size());
        for (const Division* d : divisions) {
            ids.push_back(d->id.value);
            means.add(*d);
            const Vector2 p = division_point(sim->geo, *sim->content, world, *d);
            // Each point is divided before it is added, which gives the mean position. For
            // example, x values of 100 and 300 give 50 + 150 = 200.
            center.x += p.x / n;
            center.y += p.y / n;
        }
        std::string order;
        PackedInt64Array order_provinces;
        // Stays -1 when there is no order or the order is hold. A hold order reports its province
        // list instead of a target.
        std::int64_t order_target = -1;
        if (army.order) {
            if (const auto* hold = std::get_if<orders::Hold>(&*army.order)) {
                order = "hold";
                for (const ProvinceId p : hold->provinces) order_provinces.push_back(p.value);
            } else if (const auto* advance = std::get_if<orders::Advance>(&*army.order)) {
                order = "advance";
                order_target = advance->target.value;
            } else if (const auto* reserve = std::get_if<orders::Reserve>(&*army.order)) {
                order = "reserve";
                order_target = reserve->province.value;
            }
        }
        Dictionary d;
        d.set("id", army.id.value);
        d.set("number", army.number);
        d.set("commander", views::or_none(army.commander));
        d.set("ids", std::move(ids));
        means.put(d);
        d.set("center", center);
        d.set("order", std::move(order));
        d.set("order_provinces", std::move(order_provinces));
        d.set("order_target", order_target);
        out.push_back(std::move(d));
    }
    return out;
}

Dictionary CorvaneGame::army_info(std::int64_t id) const {
    const WorldState& world = sim->state;
    // The argument is read as a country id, not as an army id.
    const CountryId owner = low<CountryId>(id);
    const Country& country = world.country(owner);
    const std::vector<std::uint64_t>& stock = country.economy.equipment;
    const std::uint64_t manpower = country.military.manpower;

    Array templates;
    for (const Template& t : country.military.templates) {
        const bool manpower_ok = manpower >= t.stats.manpower;
        // Short manpower starts this at false, which skips the equipment loop.
        bool affordable = manpower_ok;
        const std::size_t n = std::min(stock.size(), t.stats.equipment.size());
        // The loop stops at the first equipment type the stock cannot cover. Types past the end of
        // the shorter vector are not compared.
        for (std::size_t i = 0; i < n && affordable; ++i) affordable = stock[i] >= t.stats.equipment[i];
        Dictionary d;
        d.set("name", t.name);
        d.set("battalions", battalions_of(t));
        d.set("manpower", t.stats.manpower);
        d.set("equipment", views::packed_i64(t.stats.equipment));
        d.set("speed_kmh", speed_kmh(t.stats));
        d.set("manpower_ok", manpower_ok);
        d.set("affordable", affordable);
        templates.push_back(std::move(d));
    }
    std::int64_t ready = 0;
    Array training;
    for (const Division& d : world.divisions) {
        if (d.owner != owner) continue;
        // Finished divisions are counted as ready whether or not they are in an army. The rest are
        // listed with days left, for example 25 hours giving 2 days.
        if (d.training == 0) {
            ++ready;
            continue;
        }
        training.push_back(
            Dictionary{{"number", d.number}, {"template", d.template_.name}, {"days", days_up(d.training)}});
    }
    Dictionary out;
    out.set("manpower", manpower);
    out.set("ready", ready);
    out.set("templates", std::move(templates));
    out.set("training", std::move(training));
    return out;
}

Dictionary CorvaneGame::division_info(std::int64_t id) const {
    const WorldState& world = sim->state;
    const Division* d = world.division(low<DivisionId>(id));
    // An unknown division id yields an empty dictionary.
    if (!d) return {};
    // The army is null when the division is unassigned or its army id does not resolve, which
    // reports -1 below.
    const Army* army = d->army ? world.army(*d->army) : nullptr;
    bool fighting = false;
    // Both sides of every battle are searched for the division's id, stopping at the first battle
    // that holds it.
    for (const Battle& b : world.battles) {
        const auto has = [&](const std::vector<DivisionId>& ids) {
            return std::find(ids.begin(), ids.end(), d->id) != ids.end();
        };
        if (has(b.attackers) || has(b.defenders)) {
            fighting = true;
            break;
        }
    }
    std::string target;
    std::int64_t eta = -1;
    // A standing division keeps an empty target and an eta of -1. A moving one shows the name of
    // its path's last province and an eta of 0 when eta_hours returns no value.
    if (d->movement) {
        target = sim->geo.province(d->movement->path.at(d->movement->path.size() - 1)).name;
        eta = static_cast<std::int64_t>(military::eta_hours(sim->geo, *sim->content, world, *d).value_or(0));
    }
    Dictionary out;
    out.set("number", d->number);
    out.set("template", d->template_.name);
    out.set("battalions", battalions_of(d->template_));
    out.set("strength", d->strength);
    out.set("organization", d->organization);
    out.set("supply", d->supply);
    out.set("army", army ? std::int64_t{army->number} : std::int64_t{-1});
    out.set("location", sim->geo.province(d->location).name);
    out.set("fighting", fighting);
    out.set("target", std::move(target));
    out.set("eta_hours", eta);
    return out;
}

// ---------------------------------------------------------------- map markers

Array CorvaneGame::unit_stacks(bool per_state) const {
    const Geography& geo = sim->geo;
    const WorldState& world = sim->state;
    // The symbol table is built once per call and shared by every marker.
    const std::vector<Symbol> symbols = symbols_of(*sim->content);

    // Trained divisions by key; the stable sort keeps division order within a stack.
    std::vector<std::pair<StackKey, const Division*>> keyed;
    keyed.reserve(world.divisions.size());
    for (const Division& d : world.divisions) {
        // Divisions still in training get no marker.
        if (d.training == 0) keyed.emplace_back(stack_key(geo, d, per_state), &d);
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& x, const auto& y) { return x.first < y.first; });

    Array out;
    std::vector<const Division*> stack;
    // Each run of equal keys becomes one marker. The run always holds at least its first division,
    // and begin jumps to end, so every trained division lands in exactly one stack.
    for (std::size_t begin = 0; begin < keyed.size();) {
        std::size_t end = begin;
        stack.clear();
        while (end < keyed.size() && keyed[end].first == keyed[begin].first) stack.push_back(keyed[end++].second);
        begin = end;

        const Division& first = *stack.front();
        const std::optional<StateId>& state = geo.province(first.location).state;
        // In per-state mode no marker is moving, even when its divisions are.
        const bool moving = !per_state && first.movement.has_value();
        // The state's seed province centre is used only per state and only when the province has a
        // state. Otherwise the first division's point is used.
        const Vector2 pos = per_state && state ? views::centre(geo, geo.state(*state).seed)
                                               : division_point(geo, *sim->content, world, first);
        PackedInt64Array ids;
        Means means;
        for (const Division* d : stack) {
            ids.push_back(d->id.value);
            means.add(*d);
        }
        PackedVector2Array path;
        if (moving) {
            // The path starts at the marker and then runs through the centre of each province
            // still on the first division's route.
            path.push_back(pos);
            for (const ProvinceId p : first.movement->path) path.push_back(views::centre(geo, p));
        }
        Dictionary d;
        d.set("owner", first.owner.value);
        // Per state, the first division's location is encoded as -1 - id, so 0 becomes -1 and 7
        // becomes -8, keeping it negative and apart from plain province ids.
        d.set("province", per_state ? -1 - static_cast<std::int64_t>(first.location.value)
                                    : static_cast<std::int64_t>(first.location.value));
        d.set("ids", std::move(ids));
        d.set("pos", pos);
        d.set("moving", moving);
        d.set("path", std::move(path));
        means.put(d);
        d.set("kind", marker_kind(symbols, stack));
        out.push_back(std::move(d));
    }
    return out;
}

// ---------------------------------------------------------------- commanders and free divisions

Array CorvaneGame::commanders_info(std::int64_t country) const {
    const CountryId owner = low<CountryId>(country);
    Array out;
    // Commanders are listed in world order, filtered by owner.
    for (const Commander& c : sim->state.commanders) {
        if (c.owner != owner) continue;
        Dictionary d;
        d.set("id", c.id.value);
        d.set("name", c.name);
        d.set("aggression", c.aggression);
        d.set("skills", PackedInt32Array(c.skills.begin(), c.skills.end()));
        d.set("experience", c.experience);
        d.set("army", views::or_none(c.army));
        out.push_back(std::move(d));
    }
    return out;
}

PackedInt64Array CorvaneGame::unassigned_divisions(std::int64_t country) const {
    const CountryId owner = low<CountryId>(country);
    PackedInt64Array out;
    for (const Division& d : sim->state.divisions) {
        // Divisions still in training are included.
        if (d.owner == owner && !d.army) out.push_back(d.id.value);
    }
    return out;
}

bool CorvaneGame::division_exists(std::int64_t id) const { return sim->state.division(low<DivisionId>(id)) != nullptr; }

// ---------------------------------------------------------------- proposals

PackedInt64Array CorvaneGame::suggest_front(std::int64_t country, std::int64_t army) const {
    const Geography& geo = sim->geo;
    const WorldState& world = sim->state;
    const CountryId own = low<CountryId>(country);
    const ArmyId id = low<ArmyId>(army);
    const Country& self = world.country(own);

    std::size_t divisions = 0;
    const Division* first = nullptr;
    // The army's divisions are counted and the first in world order is kept. Unassigned divisions
    // never equal the id and are skipped.
    for (const Division& d : world.divisions) {
        if (d.army != id) continue;
        if (!first) first = &d;
        ++divisions;
    }
    // At war, only enemies' land marks the front; at peace any foreign land does.
    std::vector<bool> enemy(world.countries.size(), false);
    bool at_war = false;
    for (const War& w : world.wars) {
        const bool attacker = w.attacker == own;
        if (!attacker && w.defender != own) continue;
        at_war = true;
        const CountryId other = attacker ? w.defender : w.attacker;
        if (other.index() < enemy.size()) enemy[other.index()] = true;
    }
    // Land held by no one or by the country itself never makes a front. At peace any other
    // controller does; at war only a flagged enemy does.
    const auto fronts_on = [&](std::optional<CountryId> controller) {
        if (!controller || *controller == own) return false;
        return !at_war || (controller->index() < enemy.size() && enemy[controller->index()]);
    };

    // Distances are measured from the first division's province, or from the capital when the army
    // has none.
    const Vec2 anchor = geo.province(first ? first->location : self.capital).centre;
    std::vector<std::pair<float, ProvinceId>> candidates;
    const std::size_t n = std::min(geo.provinces.size(), world.provinces.size());
    for (std::size_t i = 0; i < n; ++i) {
        const ProvinceGeo& p = geo.provinces[i];
        // Candidates are land provinces the country controls that border a province meeting the
        // front rule.
        if (p.sea || world.provinces[i].controller != own) continue;
        const bool front = std::any_of(p.neighbours.begin(), p.neighbours.end(),
                                       [&](ProvinceId q) { return fronts_on(world.province(q).controller); });
        if (!front) continue;
        const float dx = p.centre.x - anchor.x;
        const float dy = p.centre.y - anchor.y;
        // The squared distance is stored without a square root, since it sorts in the same order.
        candidates.emplace_back(dx * dx + dy * dy, ProvinceId{static_cast<std::uint32_t>(i)});
    }
    // Candidates are in id order, so the stable sort leaves ties to the lower id.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    // At least 3 provinces are kept, else two per division, and never more than the candidates.
    // For example, 4 divisions keep 8 and 0 or 1 division keeps 3.
    const std::size_t keep = std::min(candidates.size(), std::max<std::size_t>(3, 2 * divisions));
    PackedInt64Array out;
    out.reserve(keep);
    for (std::size_t i = 0; i < keep; ++i) out.push_back(candidates[i].second.value);
    return out;
}

Dictionary CorvaneGame::template_preview(const PackedInt32Array& battalions) const {
    // A throwaway custom template with an empty name is built from the counts. Only its computed
    // stats are read, and nothing is stored in the world.
    const Template t = Template::make(*sim->content, std::string(), content::TemplateRole::Custom,
                                      battalion_counts(*sim->content, battalions));
    Dictionary out;
    out.set("manpower", t.stats.manpower);
    out.set("equipment", views::packed_i64(t.stats.equipment));
    out.set("speed_kmh", speed_kmh(t.stats));
    return out;
}

}  // namespace corvane::ext
