#include "sim/ai/ai.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>

#include "core/arith.hpp"
#include "sim/content/content.hpp"
#include "sim/economy/economy.hpp"
#include "sim/economy/research.hpp"
#include "sim/war/operations.hpp"
#include "sim/world/command.hpp"
#include "sim/world/geo.hpp"
#include "sim/world/world.hpp"

namespace corvane::ai {

namespace {

/// Countries take their weekly turn on different days of the week.
constexpr std::int64_t week = 7;

/// The consumer goods share moves by this many per mille a week.
constexpr std::uint32_t share_step = 50;

/// Whether the equipment line builds the ships of some class.
bool is_ship(const content::Content& content, std::size_t equipment) {
    return std::any_of(content.ships.begin(), content.ships.end(),
                       [equipment](const content::ShipDef& s) { return s.equipment.index() == equipment; });
}

// -- Group 1: consumer goods share.

void plan_consumer_share(const content::Content& content, const WorldState& world, CountryId id,
                         std::vector<Command>& commands) {
    const content::Rules& rules = content.rules;
    const HomeFront& home = world.countries[id.index()].home;
    // At war and with morale to spare, a country settles for less than full satisfaction.
    const bool tight = at_war(world, id) && home.morale > std::uint64_t{rules.discontent_below} + 100;
    const std::uint64_t target = tight ? 850 : 1000;
    const std::uint32_t share = home.consumer_share;
    std::uint32_t wanted = share;
    if (home.satisfaction >= target) {
        if (home.satisfaction > target + 150) wanted = std::max(sat_sub(share, share_step), rules.min_consumer_share);
    } else {
        wanted = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(std::uint64_t{share} + share_step, rules.max_consumer_share));
    }
    if (wanted != share) commands.push_back(cmd::SetConsumerShare{id, wanted});
}

// -- Group 2: production lines.

/// Hands `free` factories out one at a time, each to the candidate line with the
/// largest deficit against its target (ties to the lowest index), the deficit
/// of a line falling by 1000 with every factory it gets. Worked out in one go:
/// the factories go to the `free` largest of all the deficits the steps would
/// meet, so the cost follows the number of lines, not the number of factories.
void hand_out(std::uint64_t free, const std::vector<bool>& candidate, const std::vector<std::uint64_t>& target,
              std::vector<std::uint32_t>& a) {
    using Wide = __int128;
    const std::size_t kinds = a.size();
    if (free == 0) return;
    std::vector<Wide> deficit(kinds, 0);
    std::optional<Wide> top;
    for (std::size_t e = 0; e < kinds; ++e) {
        if (!candidate[e]) continue;
        deficit[e] = static_cast<Wide>(static_cast<std::int64_t>(target[e]) - static_cast<std::int64_t>(a[e]) * 1000);
        if (!top || deficit[e] > *top) top = deficit[e];
    }
    if (!top) return;
    // Steps of a line whose deficit is at least t.
    const auto steps_from = [&](std::size_t e, Wide t) -> Wide {
        return deficit[e] < t ? 0 : (deficit[e] - t) / 1000 + 1;
    };
    const auto count_from = [&](Wide t) {
        Wide total = 0;
        for (std::size_t e = 0; e < kinds; ++e) {
            if (candidate[e]) total += steps_from(e, t);
        }
        return total;
    };
    // The lowest deficit still reached: the largest t with at least `free` steps
    // at t or above.
    Wide low = *top - static_cast<Wide>(free) * 1000;  // the top line alone gives enough
    Wide high = *top;
    while (low < high) {
        const Wide mid = low + (high - low + 1) / 2;
        if (count_from(mid) >= static_cast<Wide>(free)) low = mid;
        else high = mid - 1;
    }
    // Every step above it, then the steps exactly at it in line order.
    Wide left = static_cast<Wide>(free) - count_from(low + 1);
    const auto add = [&](std::size_t e, Wide n) {
        const Wide sum = static_cast<Wide>(a[e]) + n;
        a[e] = sum > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                                : static_cast<std::uint32_t>(sum);
    };
    for (std::size_t e = 0; e < kinds; ++e) {
        if (!candidate[e]) continue;
        Wide n = steps_from(e, low + 1);
        if (left > 0 && deficit[e] >= low && (deficit[e] - low) % 1000 == 0) {
            ++n;
            --left;
        }
        add(e, n);
    }
}

void plan_lines(const Geography& geo, const content::Content& content, const WorldState& world, CountryId id,
                std::span<const StateId> held, const Industry& industry, std::vector<Command>& commands) {
    const Country& country = world.countries[id.index()];
    const Economy& economy = country.economy;
    const std::size_t resources = content.resources.size();
    const std::size_t kinds = content.equipment.size();
    if (kinds == 0) return;  // nothing to produce

    // What the held states' deposits will yield a day.
    std::vector<std::uint64_t> expected(resources, 0);
    for (const StateId s : held) {
        const StateData& state = world.states.at(s.index());
        for (std::size_t r = 0; r < resources && r < state.deposits.size(); ++r)
            expected[r] = sat_add(expected[r], economy::deposit_income(state.deposits[r], state.infrastructure));
    }

    bool coast = false;
    for (std::size_t p = 0; p < world.provinces.size() && p < geo.provinces.size() && !coast; ++p)
        coast = world.provinces[p].owner == id && geo.provinces[p].coastal;

    // Candidates: resources at hand (income or sixty days of stock), a coast for
    // warships, a weight and the technology.
    std::vector<bool> candidate(kinds, false);
    std::vector<bool> counted(kinds, false);  // candidates that take part in the weights
    std::uint64_t total_weight = 0;
    bool any = false;
    for (std::size_t e = 0; e < kinds; ++e) {
        const content::EquipmentDef& def = content.equipment[e];
        bool ok = true;
        for (std::size_t r = 0; r < resources && r < def.resources.size() && ok; ++r) {
            const std::uint64_t need = def.resources[r];
            if (need == 0) continue;
            const std::uint64_t stock = r < economy.stockpile.size() ? economy.stockpile[r] : 0;
            ok = expected[r] > 0 || static_cast<unsigned __int128>(stock) >= static_cast<unsigned __int128>(need) * 60;
        }
        const bool ship = is_ship(content, e);
        ok = ok && !(ship && !coast) && def.ai_weight > 0 &&
             tech_done(country.research, e < content.equipment_tech.size() ? content.equipment_tech[e] : std::nullopt);
        candidate[e] = ok;
        any = any || ok;
    }
    if (!any) candidate[0] = true;  // the fallback: equipment 0 alone
    for (std::size_t e = 0; e < kinds; ++e) {
        counted[e] = candidate[e] && (coast || !is_ship(content, e));
        if (counted[e]) total_weight += content.equipment[e].ai_weight;
    }
    if (total_weight == 0) total_weight = 1;

    // Wanted factories in thousandths; deficits against the allocation a.
    std::vector<std::uint64_t> target(kinds, 0);
    for (std::size_t e = 0; e < kinds; ++e) {
        if (counted[e])
            target[e] = static_cast<std::uint64_t>(static_cast<unsigned __int128>(industry.military) *
                                                   content.equipment[e].ai_weight * 1000 / total_weight);
    }
    std::vector<std::uint32_t> a(kinds, 0);
    std::uint64_t used = 0;
    for (std::size_t e = 0; e < kinds && e < economy.lines.size(); ++e) {
        a[e] = economy.lines[e].factories;
        used += a[e];
    }
    const auto deficit = [&](std::size_t e) {
        return static_cast<std::int64_t>(target[e]) - static_cast<std::int64_t>(a[e]) * 1000;
    };
    /// The candidate with the largest deficit, ties to the lowest index.
    const auto neediest = [&]() {
        std::optional<std::size_t> best;
        for (std::size_t e = 0; e < kinds; ++e) {
            if (candidate[e] && (!best || deficit(e) > deficit(*best))) best = e;
        }
        return best;
    };

    hand_out(sat_sub<std::uint64_t>(industry.military, used), candidate, target, a);

    // One factory a week moves from the largest surplus to the largest deficit
    // when the gap is more than a whole factory.
    std::optional<std::size_t> donor;
    for (std::size_t e = 0; e < kinds; ++e) {
        if (a[e] > 0 && (!donor || deficit(e) < deficit(*donor))) donor = e;
    }
    const std::optional<std::size_t> receiver = neediest();
    if (donor && receiver && *donor != *receiver && deficit(*receiver) - deficit(*donor) > 1000) {
        a[*donor] -= 1;
        a[*receiver] += 1;
    }

    const auto current = [&](std::size_t e) { return e < economy.lines.size() ? economy.lines[e].factories : 0u; };
    for (std::size_t e = 0; e < kinds; ++e) {
        if (a[e] < current(e)) commands.push_back(cmd::SetProduction{id, EquipmentId{static_cast<std::uint16_t>(e)}, a[e]});
    }
    for (std::size_t e = 0; e < kinds; ++e) {
        if (a[e] > current(e)) commands.push_back(cmd::SetProduction{id, EquipmentId{static_cast<std::uint16_t>(e)}, a[e]});
    }
}

// -- Group 3: construction.

using content::ConstructionEffect;

std::optional<ConstructionEffect> effect_of(const content::Content& content, ConstructionId kind) {
    if (kind.index() >= content.constructions.size()) return std::nullopt;
    return content.constructions[kind.index()].effect;
}

bool accepts(const Geography& geo, const content::Content& content, const WorldState& world, CountryId id, StateId s,
             ConstructionId kind) {
    return static_cast<bool>(economy::check_construction(geo, content, world, id, s, kind));
}

/// A converter whose products run short and whose inputs are plentiful, in the
/// first held state that accepts it.
bool plan_converter(const Geography& geo, const content::Content& content, const WorldState& world, CountryId id,
                    std::span<const StateId> held, std::vector<Command>& commands) {
    const Country& country = world.countries[id.index()];
    const Economy& economy = country.economy;
    const auto at = [](const std::vector<std::uint64_t>& v, std::size_t r) { return r < v.size() ? v[r] : 0; };
    for (std::size_t k = 0; k < content.constructions.size(); ++k) {
        const content::ConstructionDef& def = content.constructions[k];
        if (def.effect != ConstructionEffect::Converter) continue;
        if (!tech_done(country.research, k < content.construction_tech.size() ? content.construction_tech[k] : std::nullopt))
            continue;
        bool wanted = false;
        for (std::size_t r = 0; r < def.produces.size(); ++r) {
            if (def.produces[r] > 0 && at(economy.income, r) < at(economy.demand, r)) wanted = true;
        }
        bool refused = false;
        for (std::size_t r = 0; r < def.consumes.size(); ++r) {
            const std::uint64_t c = def.consumes[r];
            if (c > 0 && static_cast<unsigned __int128>(at(economy.income, r)) <
                             static_cast<unsigned __int128>(c) * 2 + at(economy.demand, r))
                refused = true;
        }
        if (!wanted || refused) continue;
        const ConstructionId kind{static_cast<std::uint16_t>(k)};
        for (const StateId s : held) {
            if (!accepts(geo, content, world, id, s, kind)) continue;
            commands.push_back(cmd::QueueConstruction{id, s, kind});
            return true;
        }
    }
    return false;
}

void plan_construction(const Geography& geo, const content::Content& content, const WorldState& world, CountryId id,
                       std::span<const StateId> held, const Industry& industry, std::vector<Command>& commands) {
    const Economy& economy = world.countries[id.index()].economy;
    const std::vector<ConstructionProject>& queue = economy.construction;
    if (queue.size() >= 2) return;
    const bool converter_queued = queue.size() == 1 && effect_of(content, queue[0].kind) == ConstructionEffect::Converter;
    if (!converter_queued && plan_converter(geo, content, world, id, held, commands)) return;

    ConstructionEffect effect = ConstructionEffect::MilitaryFactory;
    if (!at_war(world, id)) {
        std::uint64_t institutes = 0;
        for (const StateId s : held) institutes += world.states.at(s.index()).research_institutes;
        for (const ConstructionProject& p : queue) {
            if (effect_of(content, p.kind) == ConstructionEffect::ResearchInstitute) ++institutes;
        }
        // One institute for every 8 civilian factories, then factories:
        // military ones once civilian industry is twice the military and 10 more.
        if (industry.civilian < 8 * institutes + 8) {
            effect = std::uint64_t{industry.civilian} >= 2 * std::uint64_t{industry.military} + 10
                         ? ConstructionEffect::MilitaryFactory
                         : ConstructionEffect::CivilianFactory;
        } else {
            effect = ConstructionEffect::ResearchInstitute;
        }
    }
    const auto first_of = [&](ConstructionEffect e) -> std::optional<ConstructionId> {
        for (std::size_t k = 0; k < content.constructions.size(); ++k) {
            if (content.constructions[k].effect == e) return ConstructionId{static_cast<std::uint16_t>(k)};
        }
        return std::nullopt;
    };
    const std::optional<ConstructionId> kind = first_of(effect);
    if (!kind) return;

    // The state with the most free factory slots, ties to the lowest id.
    std::optional<StateId> best;
    std::int64_t best_key = 0;
    for (const StateId s : held) {
        if (!accepts(geo, content, world, id, s, *kind)) continue;
        const StateData& data = world.states.at(s.index());
        const std::int64_t key = static_cast<std::int64_t>(geo.states.at(s.index()).provinces.size()) +
                                 std::int64_t{data.infrastructure} + 2 -
                                 (std::int64_t{data.civilian_factories} + std::int64_t{data.military_factories});
        if (!best || key > best_key) {
            best = s;
            best_key = key;
        }
    }
    if (best) {
        commands.push_back(cmd::QueueConstruction{id, *best, *kind});
        return;
    }

    // No room for it anywhere: infrastructure in the state with the richest deposits.
    const std::optional<ConstructionId> roads = first_of(ConstructionEffect::Infrastructure);
    if (!roads) return;
    std::uint64_t best_deposits = 0;
    for (const StateId s : held) {
        if (!accepts(geo, content, world, id, s, *roads)) continue;
        std::uint64_t sum = 0;
        for (const std::uint64_t d : world.states.at(s.index()).deposits) sum = sat_add(sum, d);
        if (!best || sum > best_deposits) {
            best = s;
            best_deposits = sum;
        }
    }
    if (best) commands.push_back(cmd::QueueConstruction{id, *best, *roads});
}

}  // namespace

std::vector<Command> daily(const Geography& geo, const content::Content& content, WorldState& world) {
    std::vector<Command> commands;
    const std::int64_t day = world.date.day_number();
    // The world stands still during the call: powers, battle membership and
    // where every division stands are gathered once for all countries.
    const Survey survey = Survey::make(world);
    const std::vector<std::vector<FrontierEntry>> borders = frontiers(geo.provinces, world, survey);
    for (std::size_t i = 0; i < world.countries.size(); ++i) {
        const Country& country = world.countries[i];
        if (!country.alive || !country.ai) continue;
        const CountryId id{static_cast<std::uint16_t>(i)};
        const bool weekly = floor_mod(day + static_cast<std::int64_t>(i), week) == 0;
        if (weekly) {
            // Groups 1-3.
            if (!country.human.economy) plan_economy(geo, content, world, id, commands);
            // Groups 4-6.
            if (!country.human.research) plan_research(content, world, id, commands);
        }
        // A human general directs all of the country's forces.
        if (country.human.military) continue;
        const std::vector<FrontierEntry>& border = borders[i];
        const bool war = at_war(world, id);
        // Group 7.
        if (weekly) recruit(geo, content, world, survey, id, border, commands);
        // Group 8.
        assign_to_armies(content, world, survey, id, commands);
        // Group 9: standing orders for the armies, every third day at war, every
        // seventh in peace.
        if (operations::due(day, id, war)) operations::plan(geo, content, world, id, commands);
        // Groups 10-12.
        plan_defense(geo, world, survey, id, border, commands);
        if (war) plan_attacks(geo, content, world, survey, id, border, commands);
        consider_war(geo, world, survey, id, commands);
    }
    return commands;
}

void plan_economy(const Geography& geo, const content::Content& content, const WorldState& world, CountryId country,
                  std::vector<Command>& commands) {
    const std::vector<StateId> held = economy::held_states(geo, world, country);
    const Industry industry = economy::country_industry(world, country, held);
    plan_consumer_share(content, world, country, commands);
    plan_lines(geo, content, world, country, held, industry, commands);
    plan_construction(geo, content, world, country, held, industry, commands);
}

void plan_research(const content::Content& content, const WorldState& world, CountryId id,
                   std::vector<Command>& commands) {
    const Country& country = world.countries.at(id.index());
    const Research& research = country.research;
    const std::size_t n = content.fields.size();

    // Without research fields there is nothing to allocate or staff.
    if (n != 0) {
        const bool war = at_war(world, id);
        std::uint64_t total = 0;
        for (const content::FieldDef& f : content.fields) total += war ? f.ai_war : f.ai_peace;
        if (total == 0) total = 1;
        std::vector<std::uint16_t> allocation(n, 0);
        std::uint64_t sum = 0;
        for (std::size_t f = 0; f < n; ++f) {
            const std::uint64_t w = war ? content.fields[f].ai_war : content.fields[f].ai_peace;
            allocation[f] = static_cast<std::uint16_t>(w * 1000 / total);
            sum += allocation[f];
        }
        // The first field takes what rounding left over.
        allocation[0] = static_cast<std::uint16_t>(allocation[0] + 1000 - sum);
        if (allocation != research.allocation) commands.push_back(cmd::SetResearchAllocation{id, allocation});

        if (!research.scientists.empty()) {
            // Fields by their stored share, best funded first, equal shares in field order.
            std::vector<std::uint16_t> ranking(n);
            for (std::size_t f = 0; f < n; ++f) ranking[f] = static_cast<std::uint16_t>(f);
            const auto share = [&](std::uint16_t f) -> std::uint16_t {
                return f < research.allocation.size() ? research.allocation[f] : 0;
            };
            std::stable_sort(ranking.begin(), ranking.end(),
                             [&](std::uint16_t x, std::uint16_t y) { return share(x) > share(y); });

            std::vector<const Scientist*> pool;
            pool.reserve(research.scientists.size());
            for (const Scientist& s : research.scientists) pool.push_back(&s);
            const std::size_t k = std::min(n, pool.size());
            for (std::size_t i = 0; i < k; ++i) {
                const std::uint16_t f = ranking[i];
                // A specialist of the field, else the most skilled, ties to the lowest id.
                auto chosen = std::find_if(pool.begin(), pool.end(), [f](const Scientist* s) { return s->specialty == f; });
                if (chosen == pool.end()) {
                    chosen = std::min_element(pool.begin(), pool.end(), [](const Scientist* x, const Scientist* y) {
                        return x->skill != y->skill ? x->skill > y->skill : x->id < y->id;
                    });
                }
                const Scientist& s = **chosen;
                pool.erase(chosen);
                if (s.field != f) commands.push_back(cmd::AssignScientist{id, s.id, f});
            }
        }
    }

    // Every line makes the newest model researched; none is ever set back.
    for (std::size_t e = 0; e < content.equipment.size() && e < country.economy.lines.size(); ++e) {
        const EquipmentId equipment{static_cast<std::uint16_t>(e)};
        const std::uint8_t best = research.best_model(content, equipment);
        if (best > country.economy.lines[e].model) commands.push_back(cmd::SetLineModel{id, equipment, best});
    }
}

}  // namespace corvane::ai
