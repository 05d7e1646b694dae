/*
 * Answers the economy's questions that need the map or the content, without changing the world:
 * which states a country holds or owns, income per state, resource need of the lines, factory
 * summaries, a country's power, and whether a construction may be queued. Holding is decided
 * through the seat province found by seat_of, so holds, held_states, Power::of and
 * check_construction agree on it. Sums are taken in 64 or 128 bits and saturated into the 32-bit
 * fields. state_owner and factories_of index with at() and throw on ids outside the lists; the
 * other functions skip such ids.
 */
#include "sim/economy/economy.hpp"

#include <algorithm>
#include <limits>

#include "core/arith.hpp"
#include "sim/content/content.hpp"
#include "sim/world/geo.hpp"
#include "sim/world/world.hpp"

namespace corvane {

namespace {

constexpr std::uint32_t u32_max = std::numeric_limits<std::uint32_t>::max();

/// A 64-bit count narrowed into a 32-bit field, saturating.
std::uint32_t saturate_u32(std::uint64_t v) { return v > u32_max ? u32_max : static_cast<std::uint32_t>(v); }

}  // namespace

std::int64_t Industry::available_civilian() const {
    // The sum is taken in signed 64 bits so a negative trade cannot wrap the unsigned fields;
    // civilian 10, trade -3, consumer 8 gives -1, clamped to 0.
    return std::max<std::int64_t>(0, std::int64_t{civilian} + trade - std::int64_t{consumer});
}

Power Power::of(const Geography& geo, const WorldState& world, CountryId country) {
    Power p;
    // An id past the countries gets all zeros instead of indexing the lists.
    if (country.index() >= world.countries.size()) return p;
    std::uint64_t factories = 0;
    for (const StateId s : economy::held_states(geo, world, country)) {
        const StateData& data = world.states[s.index()];
        factories += std::uint64_t{data.civilian_factories} + data.military_factories;
    }
    p.factories = saturate_u32(factories);
    std::uint64_t provinces = 0;
    // Provinces count by owner alone, while factories count only states whose seat is both owned
    // and controlled; each comparison adds 1 or 0.
    for (const ProvinceState& ps : world.provinces) provinces += ps.owner == country;
    p.provinces = saturate_u32(provinces);
    std::uint64_t divisions = 0;
    // Only divisions whose training has reached zero are counted.
    for (const Division& d : world.divisions) divisions += d.owner == country && d.training == 0;
    p.divisions = saturate_u32(divisions);
    return p;
}

namespace economy {

namespace {

/// The seat province's record of a state, or null when the state or its seat
/// lies outside the lists.
const ProvinceState* seat_of(const Geography& geo, const WorldState& world, std::size_t state) {
    // Both lists are checked because the map and the world may differ in length.
    if (state >= geo.states.size() || state >= world.states.size()) return nullptr;
    const std::size_t seat = geo.states[state].seed.index();
    return seat < world.provinces.size() ? &world.provinces[seat] : nullptr;
}

bool held_by(const ProvinceState* seat, CountryId country) {
    // A null seat is held by nobody, so callers need no range check of their own.
    return seat && seat->owner == country && seat->controller == country;
}

/// ceil(civilian x share / 1000), saturating into 32 bits.
std::uint32_t consumer_factories(std::uint32_t civilian, std::uint64_t share) {
    // The share is 64-bit, so the product can exceed 64 bits. Civilian 7 at share 300 gives (2100
    // + 999) / 1000 = 3, the ceiling of 2.1.
    const unsigned __int128 product = static_cast<unsigned __int128>(civilian) * share;
    const unsigned __int128 consumer = (product + 999) / 1000;
    return consumer > u32_max ? u32_max : static_cast<std::uint32_t>(consumer);
}

/// Civilian and military factories of the states, each saturating into 32 bits.
Industry factories_of(const WorldState& world, std::span<const StateId> states) {
    std::uint64_t civilian = 0;
    std::uint64_t military = 0;
    for (const StateId s : states) {
        // at() throws when a state id lies past the world's states.
        const StateData& data = world.states.at(s.index());
        civilian += data.civilian_factories;  // 2^32 states of 2^32 factories fit 64 bits
        military += data.military_factories;
    }
    Industry industry;
    industry.civilian = saturate_u32(civilian);
    industry.military = saturate_u32(military);
    return industry;
}

}  // namespace

bool holds(const Geography& geo, const WorldState& world, CountryId country, StateId state) {
    return held_by(seat_of(geo, world, state.index()), country);
}

std::vector<StateId> held_states(const Geography& geo, const WorldState& world, CountryId country) {
    std::vector<StateId> held;
    // Walking the map states in index order yields the ascending list the header promises.
    for (std::size_t s = 0; s < geo.states.size(); ++s) {
        if (held_by(seat_of(geo, world, s), country)) held.push_back(StateId{static_cast<std::uint32_t>(s)});
    }
    return held;
}

std::vector<StateId> owned_states(const Geography& geo, const WorldState& world, CountryId country) {
    std::vector<StateId> owned;
    for (std::size_t s = 0; s < geo.states.size(); ++s) {
        const ProvinceState* seat = seat_of(geo, world, s);
        if (seat && seat->owner == country) owned.push_back(StateId{static_cast<std::uint32_t>(s)});
    }
    return owned;
}

std::optional<CountryId> state_owner(const std::vector<StateGeo>& states, const std::vector<ProvinceState>& provinces,
                                     StateId state) {
    // Both at() lookups throw on an id outside the lists; the owner is returned as stored, empty
    // when unowned.
    return provinces.at(states.at(state.index()).seed.index()).owner;
}

std::vector<std::uint64_t> state_income(const StateData& state) {
    std::vector<std::uint64_t> income;
    income.reserve(state.deposits.size());
    for (const std::uint64_t deposit : state.deposits) income.push_back(deposit_income(deposit, state.infrastructure));
    return income;
}

std::vector<std::uint64_t> line_demand(const content::Content& content, const Economy& economy) {
    const std::size_t resources = content.resources.size();
    std::vector<std::uint64_t> demand(resources, 0);
    // Only equipment with both a definition and a line counts; a resource list shorter than the
    // resources contributes nothing to the rest.
    const std::size_t lines = std::min(content.equipment.size(), economy.lines.size());
    for (std::size_t e = 0; e < lines; ++e) {
        const std::uint64_t factories = economy.lines[e].factories;
        if (factories == 0) continue;
        const std::vector<std::uint64_t>& use = content.equipment[e].resources;
        for (std::size_t r = 0; r < resources && r < use.size(); ++r) {
            demand[r] = sat_add(demand[r], sat_mul(factories, use[r]));
        }
    }
    return demand;
}

Industry country_industry(const WorldState& world, CountryId country, std::span<const StateId> states) {
    const Country& c = world.country(country);
    Industry industry = factories_of(world, states);
    industry.consumer = consumer_factories(industry.civilian, c.home.consumer_share);
    industry.trade = c.economy.trade_factories;
    return industry;
}

Industry industry(const content::Content& content, const WorldState& world, std::span<const StateId> states) {
    Industry industry = factories_of(world, states);
    industry.consumer = consumer_factories(industry.civilian, content.rules.consumer_goods_permille);
    return industry;
}

std::uint64_t factory_slots(const StateGeo& geo, const StateData& state) {
    // A state of 4 provinces at infrastructure 3 has 4 + 3 + 2 = 9 slots.
    return std::uint64_t{geo.provinces.size()} + state.infrastructure + 2;
}

Result<Ok, std::string_view> check_construction(const Geography& geo, const content::Content& content,
                                                const WorldState& world, CountryId country, StateId state,
                                                ConstructionId kind) {
    // A world whose state list is shorter than the map (which loading refuses)
    // has no record for the missing states.
    if (state.index() >= geo.states.size() || state.index() >= world.states.size()) return Err{no_such_state};
    if (kind.index() >= content.constructions.size()) return Err{no_such_construction};
    // A country outside the world skips the research check; the ownership tests below still refuse
    // it unless it owns the seat.
    const bool known = country.index() < world.countries.size();
    if (known && kind.index() < content.construction_tech.size()) {
        const std::optional<TechId> tech = content.construction_tech[kind.index()];
        const std::vector<bool>& done = world.countries[country.index()].research.done;
        // A kind with no entry in construction_tech, or an empty one, needs no research; a tech
        // past the done list counts as not researched.
        if (tech && !(tech->index() < done.size() && done[tech->index()])) return Err{not_researched};
    }
    const ProvinceState* seat = seat_of(geo, world, state.index());
    if (!seat || seat->owner != country) return Err{not_owned};
    if (seat->controller != country) return Err{occupied};
    // From here on the country is the seat's owner, so a country of the world.

    using content::ConstructionEffect;
    const StateData& data = world.states[state.index()];
    const bool infrastructure = content.constructions[kind.index()].effect == ConstructionEffect::Infrastructure;
    // Queued projects of this country in this state, infrastructure apart from
    // the kinds that take a factory slot. Counted in 64 bits, as are the slots.
    std::uint64_t queued = 0;
    for (const ConstructionProject& p : world.countries[country.index()].economy.construction) {
        // Projects in other states and projects of an unknown kind use neither count.
        if (p.state != state || p.kind.index() >= content.constructions.size()) continue;
        const bool is_infrastructure =
            content.constructions[p.kind.index()].effect == ConstructionEffect::Infrastructure;
        // Only projects in the same category as the requested kind are counted, so infrastructure
        // never takes factory slots and factories never raise the infrastructure count.
        queued += is_infrastructure == infrastructure;
    }
    if (infrastructure) {
        // Infrastructure 4 with 1 queued at a maximum of 5 is refused, since the queued project
        // already reaches the cap.
        if (data.infrastructure + queued >= content.rules.max_infrastructure) return Err{infrastructure_at_maximum};
        return Ok{};
    }
    std::uint64_t used = std::uint64_t{data.civilian_factories} + data.military_factories + data.research_institutes;
    for (const auto& [converter, count] : data.converters) used += count;
    used += queued;
    // With 9 slots, 6 factories, 1 institute and 2 queued projects use all 9, so the request is
    // refused; equality already means full.
    if (used >= factory_slots(geo.states[state.index()], data)) return Err{no_free_slots};
    return Ok{};
}

}  // namespace economy

}  // namespace corvane
