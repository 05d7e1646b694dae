// The economy's step of one game day: deposit income, converters, consumer goods
// and the home front's need, construction, production lines, quality and
// shortage alarms, for every country in id order.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/arith.hpp"
#include "sim/content/content.hpp"
#include "sim/economy/economy.hpp"
#include "sim/world/event.hpp"
#include "sim/world/geo.hpp"
#include "sim/world/world.hpp"

namespace corvane::economy {

namespace {

using u128 = unsigned __int128;
constexpr std::uint64_t u64_max = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint32_t u32_max = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint32_t no_country = u32_max;

std::uint64_t to_u64(u128 v) { return v > u64_max ? u64_max : static_cast<std::uint64_t>(v); }

u128 mul(u128 a, u128 b) {
    u128 r;
    return __builtin_mul_overflow(a, b, &r) ? ~u128{0} : r;
}

std::uint64_t entry(const std::vector<std::uint64_t>& list, std::size_t i) { return i < list.size() ? list[i] : 0; }

/// The working tables of one call, built once before any country is handled.
/// They live from call to call so that, once grown, a day allocates nothing.
struct Tables {
    /// The country holding each state (its index), or `no_country`.
    std::vector<std::uint32_t> holder;
    /// The held states of each country, ascending.
    std::vector<std::vector<StateId>> held;
    /// Inhabitants of the provinces each country owns.
    std::vector<std::uint64_t> population;
    /// Units in the field, per country and equipment (row = country).
    std::vector<std::uint64_t> field;
    /// Equipment used in one of this hour's battles, per country and equipment.
    std::vector<std::uint8_t> combat;
    /// Ids of the divisions in this hour's battles, sorted.
    std::vector<std::uint32_t> fighting;
    /// Per resource: the day's income of the country at hand, and one line's need.
    std::vector<std::uint64_t> income;
    std::vector<std::uint64_t> need;
};

void build_tables(Tables& t, const Geography& geo, const WorldState& world, std::size_t equipment) {
    const std::size_t countries = world.countries.size();

    t.holder.assign(geo.states.size(), no_country);
    if (t.held.size() < countries) t.held.resize(countries);
    for (std::size_t c = 0; c < countries; ++c) t.held[c].clear();
    for (std::size_t s = 0; s < geo.states.size() && s < world.states.size(); ++s) {
        const std::size_t seat = geo.states[s].seed.index();
        if (seat >= world.provinces.size()) continue;
        const ProvinceState& p = world.provinces[seat];
        if (!p.owner || p.owner != p.controller || p.owner->index() >= countries) continue;
        t.holder[s] = static_cast<std::uint32_t>(p.owner->index());
        t.held[p.owner->index()].push_back(StateId{static_cast<std::uint32_t>(s)});
    }

    t.population.assign(countries, 0);
    for (const ProvinceState& p : world.provinces) {
        if (p.owner && p.owner->index() < countries) {
            t.population[p.owner->index()] = sat_add(t.population[p.owner->index()], p.population);
        }
    }

    t.fighting.clear();
    for (const Battle& b : world.battles) {
        for (const DivisionId d : b.attackers) t.fighting.push_back(d.value);
        for (const DivisionId d : b.defenders) t.fighting.push_back(d.value);
    }
    std::sort(t.fighting.begin(), t.fighting.end());

    t.field.assign(countries * equipment, 0);
    t.combat.assign(countries * equipment, 0);
    for (const Division& d : world.divisions) {
        if (d.owner.index() >= countries) continue;
        const std::vector<std::uint64_t>& needs = d.template_.stats.equipment;
        const std::size_t n = std::min(needs.size(), equipment);
        std::uint64_t* row = t.field.data() + d.owner.index() * equipment;
        for (std::size_t e = 0; e < n; ++e) {
            row[e] = sat_add(row[e], to_u64(u128{d.strength} * needs[e] / 1000));
        }
        if (!std::binary_search(t.fighting.begin(), t.fighting.end(), d.id.value)) continue;
        std::uint8_t* flags = t.combat.data() + d.owner.index() * equipment;
        for (std::size_t e = 0; e < n; ++e) flags[e] |= needs[e] > 0;
    }
}

/// An economy whose per-resource and per-equipment lists match the content. A
/// world read from outside is checked for this on loading; one that is not is
/// left alone rather than indexed past its lists.
bool fits(const Economy& e, std::size_t resources, std::size_t equipment) {
    return e.stockpile.size() == resources && e.income.size() == resources && e.demand.size() == resources &&
           e.equipment.size() == equipment && e.lines.size() == equipment && e.level.size() == equipment &&
           e.quality.size() == equipment;
}

/// Applies the effect of a finished construction to its state.
void finish(const content::Content& content, ConstructionId kind, StateData& state) {
    using content::ConstructionEffect;
    switch (content.constructions[kind.index()].effect) {
        case ConstructionEffect::CivilianFactory:
            state.civilian_factories = sat_add(state.civilian_factories, 1u);
            break;
        case ConstructionEffect::MilitaryFactory:
            state.military_factories = sat_add(state.military_factories, 1u);
            break;
        case ConstructionEffect::Infrastructure:
            if (state.infrastructure < content.rules.max_infrastructure) ++state.infrastructure;
            break;
        case ConstructionEffect::ResearchInstitute:
            state.research_institutes = sat_add(state.research_institutes, 1u);
            break;
        case ConstructionEffect::Converter: {
            const auto pair = std::find_if(state.converters.begin(), state.converters.end(),
                                           [kind](const auto& c) { return c.first == kind; });
            if (pair != state.converters.end()) {
                pair->second = sat_add(pair->second, 1u);
            } else {
                state.converters.emplace_back(kind, 1);
            }
            break;
        }
    }
}

/// Steps 7.1 to 7.4: drops projects outside the held states, gives the free
/// civilian factories to the queue front to back, and finishes in queue order
/// every project that reached its cost.
void construct(const content::Content& content, WorldState& world, const Tables& t, std::size_t ci,
               const Industry& industry, std::vector<Completed>& completed) {
    Country& country = world.countries[ci];
    std::vector<ConstructionProject>& queue = country.economy.construction;
    std::erase_if(queue, [&](const ConstructionProject& p) {
        return p.state.index() >= t.holder.size() || t.holder[p.state.index()] != ci ||
               p.kind.index() >= content.constructions.size();
    });
    if (queue.empty()) return;

    const std::uint64_t rate = to_u64(
        u128{national_factor(country, &content::Modifiers::construction)} * content.rules.construction_output / 1000);
    std::int64_t free = industry.available_civilian();
    for (ConstructionProject& p : queue) {
        const std::uint64_t n = std::min<std::uint64_t>(content.rules.max_factories_per_project,
                                                        static_cast<std::uint64_t>(free));
        p.progress = sat_add(p.progress, to_u64(u128{n} * rate));
        free -= static_cast<std::int64_t>(n);
    }

    // The walk keeps the unfinished projects in order by moving them up over the
    // finished ones.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < queue.size(); ++i) {
        const ConstructionProject p = queue[i];
        if (p.progress >= content.constructions[p.kind.index()].cost) {
            finish(content, p.kind, world.states[p.state.index()]);
            completed.push_back(Completed{country.id, p.state, p.kind});
        } else {
            queue[kept++] = p;
        }
    }
    queue.resize(kept);
}

/// Step 10 for one line: feeds it from the stockpile, advances its work, turns
/// the work into units, and lets level, quality and efficiency follow.
void produce(const content::Content& content, Economy& economy, std::size_t e, std::uint64_t rate,
             std::uint64_t in_field, std::vector<std::uint64_t>& need) {
    const content::Rules& rules = content.rules;
    const content::EquipmentDef& def = content.equipment[e];
    ProductionLine& line = economy.lines[e];
    line.last_output = 0;
    if (line.factories == 0) {
        line.supply = 1000;
        return;
    }

    const std::size_t resources = economy.stockpile.size();
    std::uint64_t w = 1000;
    for (std::size_t r = 0; r < resources; ++r) {
        need[r] = to_u64(u128{line.factories} * entry(def.resources, r));
        economy.demand[r] = sat_add(economy.demand[r], need[r]);
        if (need[r] > 0) w = std::min<std::uint64_t>(w, to_u64(u128{economy.stockpile[r]} * 1000 / need[r]));
    }
    for (std::size_t r = 0; r < resources; ++r) {
        economy.stockpile[r] -= static_cast<std::uint64_t>(u128{need[r]} * w / 1000);
    }
    line.supply = static_cast<std::uint32_t>(w);

    const u128 work = mul(u128{line.factories} * rate, line.efficiency) / 1000;
    line.progress = sat_add(line.progress, to_u64(mul(work, w) / 1000));

    // A model of 0 (refused on loading) counts as 1; a unit never costs less than
    // one milli-point, so the division below is always defined.
    const std::uint64_t generations = std::max<std::uint8_t>(line.model, 1) - 1;
    const u128 factor = u128{generations} * rules.generation_cost_permille + 1000;
    const std::uint64_t unit_cost = std::max<std::uint64_t>(1, to_u64(mul(factor, def.cost) / 1000));
    const std::uint64_t made = line.progress / unit_cost;
    line.progress %= unit_cost;
    line.last_output = made;

    if (made >= 1) {
        // The mean generation of store and field together; the result lies
        // between the old level and the new model's, so it fits again.
        const u128 stock = u128{economy.equipment[e]} + in_field;
        const u128 level = (stock * economy.level[e] + u128{line.model} * made * 1'000'000) / (stock + made);
        economy.level[e] = static_cast<std::uint32_t>(std::min<u128>(level, u32_max));
        const std::uint32_t quality = economy.quality[e];
        const u128 gain = u128{made} * sat_sub(1000u, quality) /
                          (u128{made} + std::max<std::uint64_t>(1, rules.quality_learning));
        economy.quality[e] = quality + static_cast<std::uint32_t>(gain);
        economy.equipment[e] = sat_add(economy.equipment[e], made);
    }

    if (w > 0) {
        const std::uint32_t cap = rules.efficiency_cap;
        if (line.efficiency < cap) {
            line.efficiency = std::min(cap, line.efficiency + std::max(1u, (cap - line.efficiency) / 50));
        } else {
            line.efficiency = cap;
        }
    }
}

/// Steps 1 to 12 for one country.
void run_country(const content::Content& content, WorldState& world, Tables& t, std::size_t ci,
                 std::vector<Completed>& completed, std::vector<Event>& events) {
    const std::size_t resources = content.resources.size();
    const std::size_t equipment = content.equipment.size();
    Country& country = world.countries[ci];
    Economy& economy = country.economy;
    if (!fits(economy, resources, equipment)) return;
    const std::vector<StateId>& held = t.held[ci];
    const content::Rules& rules = content.rules;

    // 1. Industry before anything of today is built.
    const Industry industry = country_industry(world, country.id, held);

    // 2. Deposits of the held states.
    std::vector<std::uint64_t>& income = t.income;
    income.assign(resources, 0);
    for (const StateId s : held) {
        const StateData& state = world.states[s.index()];
        const std::size_t n = std::min(resources, state.deposits.size());
        for (std::size_t r = 0; r < n; ++r) {
            income[r] = sat_add(income[r], deposit_income(state.deposits[r], state.infrastructure));
        }
    }
    for (std::size_t r = 0; r < resources; ++r) economy.stockpile[r] = sat_add(economy.stockpile[r], income[r]);

    // 3. Converters, state by state and pair by pair; each one's output is there
    //    for those after it.
    for (const StateId s : held) {
        for (const auto& [kind, count] : world.states[s.index()].converters) {
            if (kind.index() >= content.constructions.size()) continue;
            run_converter(content.constructions[kind.index()], count, economy.stockpile, income);
        }
    }

    // 4.
    std::copy(income.begin(), income.end(), economy.income.begin());

    // 5. Consumer goods: without their resources the factories still give half.
    const std::uint64_t consumer = industry.consumer;
    const std::vector<std::uint64_t>& uses = content.consumer_resources;
    std::uint64_t f = 1000;
    if (!uses.empty()) {
        std::uint64_t ratio = 1000;
        for (std::size_t r = 0; r < resources; ++r) {
            const u128 wanted = u128{consumer} * entry(uses, r);
            if (wanted > 0) ratio = std::min<std::uint64_t>(ratio, to_u64(u128{economy.stockpile[r]} * 1000 / wanted));
        }
        for (std::size_t r = 0; r < resources; ++r) {
            economy.stockpile[r] -= static_cast<std::uint64_t>(u128{consumer} * ratio * entry(uses, r) / 1000);
        }
        f = ratio / 2 + 500;
    }

    // 6. Need and satisfaction of the population.
    HomeFront& home = country.home;
    const std::uint64_t population = t.population[ci];
    const std::uint64_t need =
        home.expected_per_million != 0
            ? to_u64(u128{population / 1000} * home.expected_per_million / 1000)
            : to_u64(u128{population} * 1000 / std::max<std::uint64_t>(1, rules.population_per_consumer_factory));
    home.need = std::max<std::uint64_t>(1000, need);
    home.satisfaction = static_cast<std::uint32_t>(std::min<std::uint64_t>(2000, consumer * f * 1000 / home.need));

    // 7. Construction.
    construct(content, world, t, ci, industry, completed);

    // 8. Lines within the military factories held this morning, trimmed from the
    //    last equipment backward.
    std::uint64_t assigned = 0;
    for (const ProductionLine& line : economy.lines) assigned += line.factories;
    std::uint64_t excess = sat_sub<std::uint64_t>(assigned, industry.military);
    for (std::size_t e = economy.lines.size(); e-- > 0 && excess > 0;) {
        const std::uint64_t give = std::min<std::uint64_t>(economy.lines[e].factories, excess);
        economy.lines[e].factories -= static_cast<std::uint32_t>(give);
        excess -= give;
    }

    // 9. Demand starts with the consumer goods at full supply.
    for (std::size_t r = 0; r < resources; ++r) economy.demand[r] = to_u64(u128{consumer} * entry(uses, r));

    // 10. Production, lines earlier in content order fed first.
    const std::uint64_t rate =
        to_u64(u128{national_factor(country, &content::Modifiers::factory_output)} * rules.factory_output / 1000);
    t.need.resize(resources);
    const std::uint64_t* field = t.field.data() + ci * equipment;
    for (std::size_t e = 0; e < equipment; ++e) produce(content, economy, e, rate, field[e], t.need);

    // 11. Equipment used in battle this hour improves.
    const std::uint8_t* combat = t.combat.data() + ci * equipment;
    for (std::size_t e = 0; e < equipment; ++e) {
        std::uint32_t& q = economy.quality[e];
        if (combat[e] && q < 1000) q += (1000 - q + 99) / 100;
    }

    // 12. Shortage alarms: once when a resource runs dry while income cannot cover
    //     demand, again only after the stock was back at seven days of demand.
    economy.short_.resize(resources, false);
    for (std::size_t r = 0; r < resources; ++r) {
        const std::uint64_t stock = economy.stockpile[r];
        if (economy.short_[r]) {
            economy.short_[r] = u128{stock} < u128{7} * economy.demand[r];
        } else if (stock == 0 && economy.income[r] < economy.demand[r]) {
            economy.short_[r] = true;
            events.emplace_back(ev::Shortage{country.id, ResourceId{static_cast<std::uint16_t>(r)}});
        }
    }
}

}  // namespace

std::uint64_t run_converter(const content::ConstructionDef& def, std::uint32_t count,
                            std::span<std::uint64_t> stockpile, std::span<std::uint64_t> income) {
    // Run after run, each takes `consumes` and adds `produces`. A resource the
    // converter makes at least as much of as it takes limits nothing once the
    // first run is possible; one it uses up allows (stock - c) / (c - p) + 1
    // runs. So the count of runs is known before any run, and a pair of 4
    // billion converters costs no more than a pair of one.
    const std::size_t resources = stockpile.size();
    std::uint64_t runs = count;
    for (std::size_t r = 0; r < resources && runs > 0; ++r) {
        const std::uint64_t c = entry(def.consumes, r);
        const std::uint64_t p = entry(def.produces, r);
        const std::uint64_t s = stockpile[r];
        if (c == 0) continue;
        if (s < c) {
            runs = 0;
        } else if (p < c) {
            runs = std::min(runs, (s - c) / (c - p) + 1);
        }
    }
    if (runs == 0) return 0;
    for (std::size_t r = 0; r < resources; ++r) {
        const u128 made = mul(runs, entry(def.produces, r));
        const u128 taken = u128{runs} * entry(def.consumes, r);
        // The stock after the runs is never negative: stock + made >= taken.
        stockpile[r] = to_u64(u128{stockpile[r]} + made - taken);
        if (r < income.size()) income[r] = to_u64(u128{income[r]} + std::min<u128>(made, u64_max));
    }
    return runs;
}

std::pair<std::vector<Completed>, std::vector<Event>> daily(const Geography& geo, const content::Content& content,
                                                            WorldState& world) {
    thread_local Tables tables;
    build_tables(tables, geo, world, content.equipment.size());
    std::pair<std::vector<Completed>, std::vector<Event>> day;
    for (std::size_t c = 0; c < world.countries.size(); ++c) run_country(content, world, tables, c, day.first, day.second);
    return day;
}

}  // namespace corvane::economy
