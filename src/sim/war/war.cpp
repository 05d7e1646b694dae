#include "sim/war/war.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <tuple>

#include "core/arith.hpp"
#include "sim/content/content.hpp"
#include "sim/war/military.hpp"
#include "sim/war/spoils.hpp"
#include "sim/war/tactics.hpp"
#include "sim/world/event.hpp"
#include "sim/world/geo.hpp"
#include "sim/world/world.hpp"

namespace corvane {

namespace {

/// The attack value with the last divisor given: 2000 for an attacker standing on
/// sea, whose attack from the sea counts half.
std::uint64_t attack_value(const Division& d, std::uint64_t last_divisor) {
    std::uint64_t a = std::uint64_t{d.strength} * d.template_.stats.attack * (d.organization / 2 + 500) / 1000;
    a = a * (d.supply / 2 + 500) / 1000;
    return std::uint64_t{d.bonus.attack} * a / last_divisor;
}

}  // namespace

std::uint64_t division_attack(const Division& division) { return attack_value(division, 1000); }

std::uint64_t division_defense(const Division& d) {
    const std::uint64_t s = std::uint64_t{d.strength} * (d.organization / 2 + 500);
    const std::uint64_t r = d.supply / 2 + 500;
    const std::uint64_t bonus = d.bonus.defense;
    return bonus * (r * (s * d.template_.stats.attack / 1000) / 1000) / 3000 +
           bonus * (s * d.template_.stats.defense / 1000 * r / 1000) / 1000;
}

std::uint64_t division_power(const Division& division) {
    return division_attack(division) + division_defense(division);
}

namespace war {

void DivisionIndex::build(const std::vector<Division>& divisions) {
    by_id_.clear();
    by_id_.reserve(divisions.size());
    for (std::size_t i = 0; i < divisions.size(); ++i) by_id_.emplace_back(divisions[i].id, i);
    // Sorting pairs keeps the lowest position of a repeated id first. Ids are
    // handed out in ascending order, so the list is usually sorted already.
    if (!std::is_sorted(by_id_.begin(), by_id_.end())) std::sort(by_id_.begin(), by_id_.end());
}

std::optional<std::size_t> DivisionIndex::find(DivisionId id) const {
    const auto it = std::lower_bound(by_id_.begin(), by_id_.end(), std::pair{id, std::size_t{0}});
    if (it == by_id_.end() || it->first != id) return std::nullopt;
    return it->second;
}

namespace {

/// Per-call tables of the battle steps, reused from hour to hour on one thread.
struct Scratch {
    /// Divisions by location: the positions of the divisions standing in province
    /// p are at[first[p]] to at[first[p + 1] - 1], in list order.
    std::vector<std::uint32_t> first;
    std::vector<std::uint32_t> at;
    /// At-war flags of every pair of countries, row by row.
    std::vector<std::uint8_t> war;
    std::size_t countries = 0;
    /// Battle of a province in this hour's list, by province; -1 for none.
    std::vector<std::int32_t> battle_of;
    DivisionIndex index;
    tactics::TacticIndex tactics;
    std::vector<std::size_t> attackers;
    std::vector<std::size_t> defenders;
    /// Divisions that retreated during this call, whose location changed.
    std::vector<std::size_t> moved;

    /// Buckets the divisions by location with a counting sort.
    void bucket(const std::vector<Division>& divisions, std::size_t provinces) {
        first.assign(provinces + 1, 0);
        for (const Division& d : divisions) {
            if (d.location.index() < provinces) ++first[d.location.index() + 1];
        }
        for (std::size_t p = 0; p < provinces; ++p) first[p + 1] += first[p];
        at.resize(first[provinces]);
        std::vector<std::uint32_t>& fill = battle_fill;
        fill.assign(first.begin(), first.end() - 1);
        for (std::size_t i = 0; i < divisions.size(); ++i) {
            const std::size_t p = divisions[i].location.index();
            if (p < provinces) at[fill[p]++] = static_cast<std::uint32_t>(i);
        }
    }
    /// The next free slot of each province while bucketing.
    std::vector<std::uint32_t> battle_fill;

    /// The symmetric at-war relation of the world's wars as a table; small worlds
    /// only, larger ones ask the war list.
    void wars(const WorldState& world) {
        countries = world.countries.size() <= 1024 ? world.countries.size() : 0;
        war.assign(countries * countries, 0);
        for (const War& w : world.wars) {
            const std::size_t a = w.attacker.index();
            const std::size_t b = w.defender.index();
            if (a < countries && b < countries) {
                war[a * countries + b] = 1;
                war[b * countries + a] = 1;
            }
        }
    }
    bool at_war(const WorldState& world, CountryId a, CountryId b) const {
        if (a.index() < countries && b.index() < countries) return war[a.index() * countries + b.index()] != 0;
        return world.at_war(a, b);
    }
};

Scratch& scratch() {
    thread_local Scratch s;
    return s;
}

std::uint32_t saturating_add(std::uint32_t counter, std::uint64_t gain) {
    const std::uint64_t sum = std::uint64_t{counter} + gain;
    return sum > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                            : static_cast<std::uint32_t>(sum);
}

/// Lowers a per-mille value by `by`, stopping at 0.
void lower(std::uint32_t& value, std::uint64_t by) {
    value = by >= value ? 0 : static_cast<std::uint32_t>(value - by);
}

/// The engaged prefix of a side: the first division always, then each further one
/// while the running sum of template widths stays within the terrain's width.
std::size_t engaged(const std::vector<Division>& divisions, const std::vector<std::size_t>& side, std::uint64_t width) {
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < side.size(); ++i) {
        sum += divisions[side[i]].template_.stats.width;
        if (i > 0 && sum > width) return i;
    }
    return side.size();
}

/// The hour of one battle: frontage, experience, damage, breaking.
void fight(const Geography& geo, const content::Content& content, WorldState& world, const Battle& battle,
           Scratch& s, std::vector<Event>& events) {
    std::vector<Division>& divisions = world.divisions;
    s.attackers.clear();
    s.defenders.clear();
    for (const DivisionId id : battle.attackers) {
        if (const auto i = s.index.find(id)) s.attackers.push_back(*i);
    }
    for (const DivisionId id : battle.defenders) {
        if (const auto i = s.index.find(id)) s.defenders.push_back(*i);
    }
    if (s.attackers.empty() || s.defenders.empty()) return;

    const ProvinceGeo& place = geo.province(battle.province);
    const content::TerrainDef& terrain = content.terrain.at(static_cast<std::size_t>(place.terrain));
    const std::size_t n_att = engaged(divisions, s.attackers, terrain.width);
    const std::size_t n_def = engaged(divisions, s.defenders, terrain.width);

    const CountryId leading_attacker = divisions[s.attackers.front()].owner;
    const CountryId leading_defender = divisions[s.defenders.front()].owner;
    std::array<std::uint32_t, 3>& att_exp = world.country(leading_attacker).research.experience;
    att_exp[0] = saturating_add(att_exp[0], 1);
    std::array<std::uint32_t, 3>& def_exp = world.country(leading_defender).research.experience;
    def_exp[1] = saturating_add(def_exp[1], 1);

    std::uint64_t ap = 0;
    for (std::size_t i = 0; i < n_att; ++i) {
        const Division& d = divisions[s.attackers[i]];
        ap += attack_value(d, geo.province(d.location).sea ? 2000 : 1000);
    }
    ap = sat_sub<std::uint64_t>(1000, terrain.defense) * ap / 1000;
    std::uint64_t dp = 0;
    for (std::size_t i = 0; i < n_def; ++i) dp += division_defense(divisions[s.defenders[i]]);

    // The factors follow the first listed division of each side, not the first
    // existing one: without it both sides fight at 100.
    std::uint64_t fa = 100;
    std::uint64_t fd = 100;
    const auto first_attacker = s.index.find(battle.attackers.front());
    const auto first_defender = s.index.find(battle.defenders.front());
    if (first_attacker && first_defender) {
        std::tie(fa, fd) = tactics::factors(s.tactics.of(divisions[*first_attacker].owner, battle.province),
                                            s.tactics.of(divisions[*first_defender].owner, battle.province));
    }
    const std::uint64_t hit_def = fa * ap / 100 * 28 / 100000 / n_def;
    const std::uint64_t hit_att = fd * dp / 100 * 28 / 100000 / n_att;
    const auto damage = [&divisions](std::size_t i, std::uint64_t hit) {
        Division& d = divisions[i];
        const std::uint64_t loss = hit * sat_sub<std::uint64_t>(1000, d.template_.stats.armor_permille * 4 / 10);
        lower(d.organization, loss / 1000);
        lower(d.strength, loss / 5000);
    };
    for (std::size_t i = 0; i < n_def; ++i) damage(s.defenders[i], hit_def);
    for (std::size_t i = 0; i < n_att; ++i) {
        damage(s.attackers[i], hit_att);
        Division& d = divisions[s.attackers[i]];
        if (d.organization < 100) d.movement.reset();
    }

    for (const std::size_t i : s.defenders) {
        if (divisions[i].organization >= 100) return;
    }

    // The defence breaks: each defender falls back to the first own-controlled land
    // neighbour free of its enemies, as the divisions stand now, or is destroyed.
    const auto enemy_in = [&](ProvinceId p, CountryId owner) {
        const auto hostile = [&](std::size_t j) {
            return divisions[j].location == p && s.at_war(world, divisions[j].owner, owner);
        };
        if (p.index() + 1 < s.first.size()) {
            for (std::uint32_t k = s.first[p.index()]; k < s.first[p.index() + 1]; ++k) {
                if (hostile(s.at[k])) return true;
            }
        }
        return std::any_of(s.moved.begin(), s.moved.end(), hostile);
    };
    std::uint32_t destroyed = 0;
    for (const std::size_t i : s.defenders) {
        const CountryId owner = divisions[i].owner;
        std::optional<ProvinceId> refuge;
        for (const ProvinceId n : place.neighbours) {
            if (geo.province(n).sea || world.province(n).controller != std::optional<CountryId>{owner}) continue;
            if (enemy_in(n, owner)) continue;
            refuge = n;
            break;
        }
        Division& d = divisions[i];
        if (refuge) {
            d.location = *refuge;
            d.movement.reset();
            s.moved.push_back(i);
        } else {
            d.strength = 0;
            research::reverse_engineer(content, world, leading_attacker, owner, d.template_.stats.equipment);
            ++destroyed;
        }
    }
    std::array<std::uint32_t, 3>& winner_exp = world.country(leading_attacker).research.experience;
    winner_exp[2] = saturating_add(winner_exp[2], 2 + 10 * std::uint64_t{destroyed});
    events.push_back(ev::BattleWon{leading_attacker, leading_defender, battle.province,
                                   static_cast<std::uint32_t>(s.defenders.size()), destroyed});
}

}  // namespace

std::vector<DivisionId> divisions_in_battle(const std::vector<Battle>& battles) {
    std::vector<DivisionId> ids;
    for (const Battle& b : battles) {
        ids.insert(ids.end(), b.attackers.begin(), b.attackers.end());
        ids.insert(ids.end(), b.defenders.begin(), b.defenders.end());
    }
    return ids;
}

std::vector<Battle> find_battles(const Geography& geo, const WorldState& world) {
    Scratch& s = scratch();
    const std::size_t n = geo.provinces.size();
    s.bucket(world.divisions, n);
    s.wars(world);
    s.battle_of.assign(n, -1);
    std::vector<Battle> battles;
    for (const Division& d : world.divisions) {
        if (d.training != 0 || !military::walking(d.movement)) continue;
        const ProvinceId target = d.movement->path.front();
        if (geo.province(target).sea) continue;
        std::int32_t& known = s.battle_of[target.index()];
        if (known >= 0) {
            // The battle's defenders stay those collected when it opened; this
            // attacker joins only if enemies of its own stand there.
            bool enemies = false;
            for (std::uint32_t k = s.first[target.index()]; k < s.first[target.index() + 1] && !enemies; ++k) {
                const Division& o = world.divisions[s.at[k]];
                enemies = o.training == 0 && s.at_war(world, o.owner, d.owner);
            }
            if (enemies) battles[static_cast<std::size_t>(known)].attackers.push_back(d.id);
            continue;
        }
        Battle battle{target, {d.id}, {}};
        for (std::uint32_t k = s.first[target.index()]; k < s.first[target.index() + 1]; ++k) {
            const Division& o = world.divisions[s.at[k]];
            if (o.training == 0 && s.at_war(world, o.owner, d.owner)) battle.defenders.push_back(o.id);
        }
        if (battle.defenders.empty()) continue;
        known = static_cast<std::int32_t>(battles.size());
        battles.push_back(std::move(battle));
    }
    return battles;
}

std::vector<Event> resolve_battles(const Geography& geo, const content::Content& content, WorldState& world,
                                   const std::vector<Battle>& battles) {
    std::vector<Event> events;
    if (!battles.empty()) {
        Scratch& s = scratch();
        s.bucket(world.divisions, geo.provinces.size());
        s.wars(world);
        s.index.build(world.divisions);
        s.tactics.build(world.tactics);
        s.moved.clear();
        for (const Battle& battle : battles) fight(geo, content, world, battle, s, events);
    }
    remove_destroyed(world.divisions, events);
    return events;
}

void recover(WorldState& world, const std::vector<Battle>& battles) {
    std::vector<DivisionId> fighting = divisions_in_battle(battles);
    std::sort(fighting.begin(), fighting.end());
    for (Division& d : world.divisions) {
        if (d.training != 0 || std::binary_search(fighting.begin(), fighting.end(), d.id)) continue;
        std::uint64_t x = std::min<std::uint64_t>(d.supply, 1000);
        if (!military::walking(d.movement)) x *= 4;
        x = x / 1000 * d.bonus.planning;
        const std::uint64_t gain = x >= 1000 ? x / 1000 : (d.supply >= 500 ? 1 : 0);
        d.organization = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{d.organization} + gain, 1000));
    }
}

void remove_destroyed(std::vector<Division>& divisions, std::vector<Event>& events) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < divisions.size(); ++i) {
        Division& d = divisions[i];
        if (d.strength == 0) {
            events.push_back(ev::DivisionDestroyed{d.owner, d.number, d.template_.name, d.location});
            continue;
        }
        if (kept != i) divisions[kept] = std::move(d);
        ++kept;
    }
    divisions.erase(divisions.begin() + static_cast<std::ptrdiff_t>(kept), divisions.end());
}

std::vector<Event> remove_destroyed(WorldState& world) {
    std::vector<Event> events;
    remove_destroyed(world.divisions, events);
    return events;
}

namespace {

using Wide = unsigned __int128;

/// The largest refill h with h x need / 1000 within `have`: have x 1000 / need.
std::uint64_t affordable(std::uint64_t have, std::uint64_t need) {
    const Wide h = Wide{have} * 1000 / need;
    return h > std::numeric_limits<std::uint64_t>::max() ? std::numeric_limits<std::uint64_t>::max()
                                                          : static_cast<std::uint64_t>(h);
}

/// What the refill h of a division needing `need` at full strength takes: h x need / 1000.
std::uint64_t taken(std::uint64_t h, std::uint64_t need) { return static_cast<std::uint64_t>(Wide{h} * need / 1000); }

}  // namespace

void reinforce(WorldState& world) {
    // Divisions that fought in the last hour get nothing today.
    std::vector<DivisionId> fighting = divisions_in_battle(world.battles);
    std::sort(fighting.begin(), fighting.end());
    for (Division& d : world.divisions) {
        if (d.strength >= 1000 || std::binary_search(fighting.begin(), fighting.end(), d.id)) continue;
        Country& country = world.country(d.owner);
        std::uint64_t& pool = country.military.manpower;
        std::vector<std::uint64_t>& stock = country.economy.equipment;
        const TemplateStats& t = d.template_.stats;
        // At most 50 per mille a day, scaled by supply, then capped by what the
        // country has: earlier divisions in the list draw first.
        std::uint64_t h = std::min<std::uint64_t>(1000 - d.strength, 50) * d.supply / 1000;
        if (t.manpower > 0) h = std::min(h, affordable(pool, t.manpower));
        const std::size_t kinds = std::min(t.equipment.size(), stock.size());
        for (std::size_t k = 0; k < kinds; ++k) {
            if (t.equipment[k] > 0) h = std::min(h, affordable(stock[k], t.equipment[k]));
        }
        if (h == 0) continue;
        pool -= taken(h, t.manpower);
        for (std::size_t k = 0; k < kinds; ++k) stock[k] -= taken(h, t.equipment[k]);
        d.strength += static_cast<std::uint32_t>(h);
    }
}

std::size_t border_wars(const Geography& geo, WorldState& world) {
    const std::size_t countries = world.countries.size();
    const auto living = [&](const std::optional<CountryId>& c) {
        return c && c->index() < countries && world.countries[c->index()].alive;
    };
    // Every touching pair once, the lower id first, in ascending order.
    std::vector<std::pair<CountryId, CountryId>> pairs;
    for (const ProvinceGeo& p : geo.land_provinces()) {
        const std::optional<CountryId> a = world.provinces[p.id.index()].controller;
        if (!living(a)) continue;
        for (const ProvinceId q : p.neighbours) {
            if (geo.province(q).sea) continue;
            const std::optional<CountryId> b = world.provinces[q.index()].controller;
            if (living(b) && *a < *b) pairs.emplace_back(*a, *b);
        }
    }
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());

    // The pairs at war already, either way round, in the same form.
    std::vector<std::pair<CountryId, CountryId>> fighting;
    fighting.reserve(world.wars.size());
    for (const War& w : world.wars) fighting.push_back(std::minmax(w.attacker, w.defender));
    std::sort(fighting.begin(), fighting.end());

    std::size_t added = 0;
    for (const auto& [a, b] : pairs) {
        if (std::binary_search(fighting.begin(), fighting.end(), std::pair{a, b})) continue;
        world.wars.push_back(War{a, b, world.date});
        ++added;
    }
    return added;
}

std::vector<Event> check_capitulations(const content::Content& content, WorldState& world) {
    std::vector<Event> events;
    const std::size_t countries = world.countries.size();
    // Provinces each other country controls of the one examined, by country.
    std::vector<std::uint32_t> held(countries, 0);
    std::vector<CountryId> occupiers;
    for (std::size_t i = 0; i < countries; ++i) {
        const CountryId country{static_cast<std::uint16_t>(i)};
        if (!world.countries[i].alive) continue;
        const bool at_war = std::any_of(world.wars.begin(), world.wars.end(), [&](const War& w) {
            return w.attacker == country || w.defender == country;
        });
        if (!at_war) continue;

        // Its people in all it owns (E) and in what it still controls itself (C).
        Wide everyone = 0;
        Wide controlled = 0;
        occupiers.clear();
        for (const ProvinceState& p : world.provinces) {
            if (p.owner != country) continue;
            everyone += p.population;
            if (!p.controller) continue;
            if (*p.controller == country) {
                controlled += p.population;
            } else if (p.controller->index() < countries) {
                if (held[p.controller->index()]++ == 0) occupiers.push_back(*p.controller);
            }
        }
        if (occupiers.empty()) continue;
        const bool capital_lost = world.province(world.countries[i].capital).controller != country;
        const bool collapsed = world.countries[i].home.morale < content.rules.collapse_below;
        const bool falls = 4 * controlled < everyone || (capital_lost && 2 * controlled < everyone) ||
                           (collapsed && 10 * controlled < 9 * everyone);
        // The winner holds the most of its provinces; the lower id among equals.
        CountryId winner = occupiers.front();
        for (const CountryId o : occupiers) {
            const std::uint32_t n = held[o.index()];
            if (n > held[winner.index()] || (n == held[winner.index()] && o < winner)) winner = o;
        }
        for (const CountryId o : occupiers) held[o.index()] = 0;
        if (!falls) continue;

        // Occupiers keep what they hold; the winner takes the rest.
        for (ProvinceState& p : world.provinces) {
            if (p.owner != country) continue;
            const CountryId to = p.controller && *p.controller != country ? *p.controller : winner;
            p.owner = to;
            p.controller = to;
        }
        std::erase_if(world.divisions, [&](const Division& d) { return d.owner == country; });
        std::erase_if(world.wars, [&](const War& w) { return w.attacker == country || w.defender == country; });
        world.countries[i].alive = false;
        world.countries[i].economy.construction.clear();
        events.push_back(ev::Capitulated{country, winner});
    }
    return events;
}

}  // namespace war

}  // namespace corvane
