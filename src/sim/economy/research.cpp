#include "sim/economy/research.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "core/arith.hpp"
#include "sim/base/names.hpp"
#include "sim/content/content.hpp"
#include "sim/economy/economy.hpp"
#include "sim/world/event.hpp"
#include "sim/world/geo.hpp"
#include "sim/world/world.hpp"

namespace corvane {

namespace research {

namespace {

constexpr std::uint64_t u64_max = std::numeric_limits<std::uint64_t>::max();

std::uint64_t saturate(unsigned __int128 v) { return v > u64_max ? u64_max : static_cast<std::uint64_t>(v); }

/// value x a / b, the product taken wide, saturating.
std::uint64_t scale(std::uint64_t value, std::uint64_t a, std::uint64_t b) {
    return saturate(static_cast<unsigned __int128>(value) * a / b);
}

/// Research institutes of the country's held states: those specialised in the
/// field, or with no field the general ones (every one while institutes cannot
/// specialise). 2^32 states of 2^32 institutes fit 64 bits.
std::uint64_t institutes(const Geography& geo, const content::Content& content, const WorldState& world,
                         CountryId country, std::optional<std::uint16_t> field) {
    const bool specialising = content.rules.specialized_institute_bonus != 0;
    std::uint64_t sum = 0;
    const std::size_t states = std::min(geo.states.size(), world.states.size());
    for (std::size_t s = 0; s < states; ++s) {
        const StateData& data = world.states[s];
        if (data.research_institutes == 0) continue;
        const bool counts = field ? data.institute_field == field : !specialising || !data.institute_field;
        if (counts && economy::holds(geo, world, country, StateId{static_cast<std::uint32_t>(s)}))
            sum += data.research_institutes;
    }
    return sum;
}

/// The research factor of a country, per mille, never below 0.
std::uint64_t research_factor(const Country& country) {
    return economy::national_factor(country, &content::Modifiers::research);
}

std::uint64_t capacity_of(const content::Rules& rules, std::uint64_t factor, std::uint64_t general) {
    const std::uint64_t raw = sat_add(sat_mul(general, rules.research_per_institute), rules.research_base);
    return scale(raw, factor, 1000);
}

std::uint64_t specialized_of(const content::Rules& rules, std::uint64_t factor, std::uint64_t special) {
    if (rules.specialized_institute_bonus == 0) return 0;
    const std::uint64_t raised = scale(sat_mul(special, rules.research_per_institute),
                                       sat_add<std::uint64_t>(1000, rules.specialized_institute_bonus), 1000);
    return scale(raised, factor, 1000);
}

/// The scientist working in the field: the first in list order.
template <class R>
auto* scientist_of(R& research, std::uint16_t field) {
    for (auto& s : research.scientists) {
        if (s.field == field) return &s;
    }
    return static_cast<decltype(&research.scientists.front())>(nullptr);
}

std::uint64_t bonus_of(const content::Rules& rules, const Scientist* scientist, std::uint16_t field) {
    if (scientist == nullptr) return 0;
    const std::uint64_t bonus = sat_mul<std::uint64_t>(scientist->skill, rules.scientist_bonus_per_level);
    return scientist->specialty == field ? sat_add(bonus, rules.specialist_bonus) : bonus;
}

std::uint64_t points_of(std::uint64_t capacity, std::uint64_t specialized, std::uint16_t allocation,
                        std::uint64_t bonus) {
    const std::uint64_t base = sat_add(specialized, scale(capacity, allocation, 1000));
    return scale(base, sat_add<std::uint64_t>(1000, bonus), 1000);
}

/// Day number of the world's date plus 37 per country id, over 180 days: a
/// country recruits on the days this is 0.
constexpr std::int64_t recruit_period = 180;
constexpr std::int64_t recruit_offset = 37;

/// A new scientist, on the country's recruiting day while it has room: a fresh
/// generator's two place words, then the specialty, then the skill (2 with
/// three chances in ten). Without research fields nobody is recruited, as the
/// specialty would name no field.
void recruit(const content::Content& content, Rng& rng, Research& research, std::int64_t day, std::size_t country) {
    const std::uint32_t most = content.rules.max_scientists;
    const std::size_t fields = content.fields.size();
    if (most == 0 || research.scientists.size() >= most || fields == 0) return;
    if (floor_mod(day + recruit_offset * static_cast<std::int64_t>(country), recruit_period) != 0) return;
    NameGen names;
    Scientist s;
    s.name = names.place(rng);
    s.name += ' ';
    s.name += names.place(rng);
    s.specialty = static_cast<std::uint16_t>(rng.below(static_cast<std::uint32_t>(fields)));
    s.skill = rng.below(10) < 3 ? 2 : 1;
    s.id = research.next_scientist++;
    research.scientists.push_back(std::move(s));
}

constexpr std::uint8_t top_skill = 5;

/// A working scientist learns from the field's points, whether or not the field
/// has a project: at most one level a day, up to the top level.
void learn(const content::Rules& rules, Scientist& scientist, std::uint64_t points) {
    scientist.experience = sat_add(scientist.experience, points);
    const std::uint64_t per_level = rules.scientist_experience_per_level;
    if (per_level == 0 || scientist.skill >= top_skill) return;
    const unsigned __int128 needed = static_cast<unsigned __int128>(scientist.skill) * per_level * 1000;
    if (scientist.experience < needed) return;
    scientist.experience = 0;
    scientist.skill = static_cast<std::uint8_t>(scientist.skill + 1);
}

/// The target of a technology worked on for the first time: the cost, spread by
/// one draw of 1000 +- `research_spread_permille` (at most 1000, so the factor
/// stays between 0 and 2000) when the spread is not 0; at least 1.
std::uint64_t fixed_target(const content::Rules& rules, Rng& rng, std::uint64_t cost) {
    std::uint64_t factor = 1000;
    if (rules.research_spread_permille != 0) {
        const std::uint32_t spread = static_cast<std::uint32_t>(std::min<std::uint64_t>(rules.research_spread_permille, 1000));
        factor = std::uint64_t{rng.below(2 * spread + 1)} + 1000 - spread;
    }
    return std::max<std::uint64_t>(1, scale(cost, factor, 1000));
}

/// A completion whose target was fixed below 90 % of the cost of that day.
bool breakthrough(std::uint64_t target, std::uint64_t cost) {
    return static_cast<unsigned __int128>(target) * 1000 < static_cast<unsigned __int128>(cost) * 900;
}

void complete(const content::Content& content, Research& research, TechId tech) {
    research.done.at(tech.index()) = true;
    for (const TechId rival : content.technologies[tech.index()].exclusive) research.excluded.at(rival.index()) = true;
    for (std::optional<TechId>& project : research.project) {
        if (project == tech) project.reset();
    }
    content::Modifiers sum;
    for (std::size_t t = 0; t < content.technologies.size(); ++t) {
        if (research.done.at(t)) add_modifiers(sum, content.technologies[t].modifiers);
    }
    research.modifiers = sum;
}


}  // namespace

std::uint64_t capacity(const Geography& geo, const content::Content& content, const WorldState& world,
                       CountryId country) {
    const Country& c = world.countries.at(country.index());
    return capacity_of(content.rules, research_factor(c), institutes(geo, content, world, country, std::nullopt));
}

std::uint64_t specialized(const Geography& geo, const content::Content& content, const WorldState& world,
                          CountryId country, std::uint16_t field) {
    const Country& c = world.countries.at(country.index());
    if (content.rules.specialized_institute_bonus == 0) return 0;
    return specialized_of(content.rules, research_factor(c), institutes(geo, content, world, country, field));
}

std::uint64_t scientist_bonus(const content::Content& content, const Research& research, std::uint16_t field) {
    return bonus_of(content.rules, scientist_of(research, field), field);
}

std::uint64_t field_points(const Geography& geo, const content::Content& content, const WorldState& world,
                           CountryId country, std::uint16_t field) {
    const Research& r = world.countries.at(country.index()).research;
    return points_of(capacity(geo, content, world, country), specialized(geo, content, world, country, field),
                     r.allocation.at(field), scientist_bonus(content, r, field));
}

std::vector<Event> daily(const Geography& geo, const content::Content& content, WorldState& world) {
    const content::Rules& rules = content.rules;
    const std::int32_t year = world.date.ymd().year;
    const std::int64_t day = world.date.day_number();
    const std::size_t fields = content.fields.size();
    std::vector<Event> events;

    for (std::size_t c = 0; c < world.countries.size(); ++c) {
        Country& country = world.countries[c];
        if (!country.alive) continue;
        const CountryId id{static_cast<std::uint16_t>(c)};
        Research& research = country.research;
        recruit(content, world.rng, research, day, c);

        // Capacity and the national factor are the same for every field of the day.
        const std::uint64_t factor = research_factor(country);
        const std::uint64_t general = capacity_of(rules, factor, institutes(geo, content, world, id, std::nullopt));
        for (std::size_t fi = 0; fi < fields; ++fi) {
            const auto f = static_cast<std::uint16_t>(fi);
            const std::uint64_t special =
                rules.specialized_institute_bonus == 0 ? 0 : specialized_of(rules, factor, institutes(geo, content, world, id, f));
            Scientist* scientist = scientist_of(research, f);
            const std::uint64_t points =
                points_of(general, special, research.allocation.at(f), bonus_of(rules, scientist, f));
            if (scientist != nullptr) learn(rules, *scientist, points);

            // Without an available technology the day's points are lost and the
            // recorded project stays as it is.
            const std::optional<TechId> tech = research.current(content, f, year);
            if (!tech) continue;
            research.project.at(f) = tech;
            const std::size_t t = tech->index();
            if (research.target.at(t) == 0)
                research.target[t] = fixed_target(rules, world.rng, research::cost(content, *tech, year));
            research.progress.at(t) = sat_add(research.progress[t], points);
            if (research.progress[t] < research.target[t]) continue;

            // Later fields of the day already see the technology done.
            complete(content, research, *tech);
            events.push_back(
                ev::TechResearched{id, *tech, breakthrough(research.target[t], research::cost(content, *tech, year))});
        }
    }
    return events;
}

}  // namespace research

}  // namespace corvane
