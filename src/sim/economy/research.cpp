#include "sim/economy/research.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "core/arith.hpp"
#include "sim/content/content.hpp"
#include "sim/economy/economy.hpp"
#include "sim/base/names.hpp"
#include "sim/world/geo.hpp"
#include "sim/world/world.hpp"
#include "sim/game/event.hpp"

namespace corvane {

namespace {

/// Signed 32-bit addition that wraps instead of overflowing.
std::int32_t wrapping_add(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

void add_modifiers(content::Modifiers& sum, const content::Modifiers& m) {
    sum.factory_output = wrapping_add(sum.factory_output, m.factory_output);
    sum.construction = wrapping_add(sum.construction, m.construction);
    sum.research = wrapping_add(sum.research, m.research);
    sum.supply_range = wrapping_add(sum.supply_range, m.supply_range);
    sum.attack = wrapping_add(sum.attack, m.attack);
    sum.defense = wrapping_add(sum.defense, m.defense);
    sum.org_recovery = wrapping_add(sum.org_recovery, m.org_recovery);
    sum.manpower = wrapping_add(sum.manpower, m.manpower);
}

}  // namespace

Research Research::make(const content::Content& content) {
    Research r;
    const std::size_t fields = content.fields.size();
    const std::size_t techs = content.technologies.size();
    if (fields != 0) {
        // Even shares, the remainder to the first field, so the shares add up to 1000.
        r.allocation.assign(fields, static_cast<std::uint16_t>(1000 / fields));
        r.allocation[0] = static_cast<std::uint16_t>(r.allocation[0] + 1000 % fields);
    }
    r.project.assign(fields, std::nullopt);
    r.progress.assign(techs, 0);
    r.target.assign(techs, 0);
    r.done.reserve(techs);
    for (const content::TechDef& tech : content.technologies) {
        r.done.push_back(tech.start);
        if (tech.start) add_modifiers(r.modifiers, tech.modifiers);
    }
    r.excluded.assign(techs, false);
    return r;
}

bool Research::available(const content::Content& content, TechId tech) const {
    const content::TechDef& t = content.technologies.at(tech.index());
    if (done.at(tech.index()) || excluded.at(tech.index())) return false;
    const auto is_done = [this](TechId id) { return done.at(id.index()); };
    if (!std::all_of(t.requires_.begin(), t.requires_.end(), is_done)) return false;
    if (!t.requires_any.empty() && std::none_of(t.requires_any.begin(), t.requires_any.end(), is_done)) return false;
    return experience[0] >= t.experience[0] && experience[1] >= t.experience[1] && experience[2] >= t.experience[2];
}

std::optional<TechId> Research::current(const content::Content& content, std::uint16_t field,
                                        std::int32_t year) const {
    // The field's own choice wins while it can be worked on, cheaper ones aside.
    const std::optional<TechId> chosen = project.at(field);
    if (chosen && available(content, *chosen)) return chosen;
    std::optional<TechId> best;
    std::uint64_t best_cost = 0;
    for (std::size_t i = 0; i < content.technologies.size(); ++i) {
        if (content.technologies[i].field != field) continue;
        const TechId id{static_cast<std::uint16_t>(i)};
        if (!available(content, id)) continue;
        // Ascending ids and a strict comparison give ties to the lower id.
        const std::uint64_t c = research::cost(content, id, year);
        if (!best || c < best_cost) {
            best = id;
            best_cost = c;
        }
    }
    return best;
}

std::uint8_t Research::best_model(const content::Content& content, EquipmentId equipment) const {
    std::uint8_t best = 1;
    for (std::size_t i = 0; i < content.technologies.size(); ++i) {
        const auto& model = content.technologies[i].model;
        if (model && model->first == equipment && done.at(i)) best = std::max(best, model->second);
    }
    return best;
}

bool Research::has_equipment(const std::vector<bool>& done, const std::vector<std::optional<TechId>>& equipment_tech,
                             EquipmentId equipment) {
    const std::optional<TechId> gate = equipment_tech.at(equipment.index());
    return !gate || done.at(gate->index());
}

namespace research {

std::uint64_t cost(const content::Content& content, TechId tech, std::int32_t year) {
    const content::TechDef& t = content.technologies.at(tech.index());
    // Years ahead in 64 bits: extreme years of a pack cannot wrap the difference.
    const std::int64_t ahead = std::max<std::int64_t>(0, std::int64_t{t.year} - year);
    // (1000 + years x ahead_permille) x cost x 1000 / 1000 milli-points: the x1000
    // and /1000 cancel exactly, so the value is the factor times the cost,
    // computed wide and saturating instead of wrapping.
    unsigned __int128 factor = 0;
    if (__builtin_mul_overflow(static_cast<unsigned __int128>(ahead), content.rules.research_ahead_permille, &factor) ||
        __builtin_add_overflow(factor, 1000, &factor))
        return std::numeric_limits<std::uint64_t>::max();
    unsigned __int128 total = 0;
    if (__builtin_mul_overflow(factor, t.cost, &total) || total > std::numeric_limits<std::uint64_t>::max())
        return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(total);
}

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

/// Progress handed over by force: an unfixed target becomes the cost; progress
/// grows by the share of the cost and stays below the target.
void transfer(const content::Content& content, Research& receiver, TechId tech, std::uint64_t permille,
              std::int32_t year) {
    const std::uint64_t cost = research::cost(content, tech, year);
    std::uint64_t& target = receiver.target.at(tech.index());
    std::uint64_t& progress = receiver.progress.at(tech.index());
    if (target == 0) target = cost;
    const std::uint64_t gained = sat_add(progress, scale(cost, permille, 1000));
    progress = std::min(gained, target == 0 ? 0 : target - 1);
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

void diffuse(const content::Content& content, WorldState& world, CountryId receiver, CountryId source) {
    const std::uint64_t share = content.rules.diffusion_permille;
    if (receiver == source || share == 0) return;
    Research& to = world.countries.at(receiver.index()).research;
    const Research& from = world.countries.at(source.index()).research;
    const std::int32_t year = world.date.ymd().year;
    for (std::size_t t = 0; t < content.technologies.size(); ++t) {
        if (!from.done.at(t) || to.done.at(t) || to.excluded.at(t)) continue;
        transfer(content, to, TechId{static_cast<std::uint16_t>(t)}, share, year);
    }
}

std::uint32_t capture_scientists(const content::Content& content, WorldState& world, CountryId winner,
                                 CountryId loser) {
    const std::uint32_t chance = content.rules.scientist_capture_permille;
    if (winner == loser || chance == 0) return 0;
    Research& to = world.countries.at(winner.index()).research;
    std::vector<Scientist> taken = std::move(world.countries.at(loser.index()).research.scientists);
    world.countries[loser.index()].research.scientists.clear();
    std::uint32_t joined = 0;
    for (Scientist& s : taken) {
        // No room: the scientist is lost without a draw.
        if (to.scientists.size() >= content.rules.max_scientists) continue;
        if (world.rng.below(1000) >= chance) continue;
        s.id = to.next_scientist++;
        s.field.reset();
        to.scientists.push_back(std::move(s));
        ++joined;
    }
    return joined;
}

void reverse_engineer(const content::Content& content, WorldState& world, CountryId captor, CountryId victim,
                      std::span<const std::uint64_t> captured) {
    const std::uint64_t share = content.rules.reverse_engineering_permille;
    if (captor == victim || share == 0 || captured.empty()) return;
    Research& to = world.countries.at(captor.index()).research;
    const Research& from = world.countries.at(victim.index()).research;
    const std::int32_t year = world.date.ymd().year;
    const std::size_t equipment = std::min(captured.size(), content.equipment.size());
    for (std::size_t e = 0; e < equipment; ++e) {
        if (captured[e] == 0) continue;
        const EquipmentId id{static_cast<std::uint16_t>(e)};
        const std::uint8_t theirs = from.best_model(content, id);
        const std::uint8_t ours = to.best_model(content, id);
        if (ours >= theirs) continue;
        // Only the next generation, however far behind the captor is.
        const auto next = std::pair{id, static_cast<std::uint8_t>(ours + 1)};
        for (std::size_t t = 0; t < content.technologies.size(); ++t) {
            if (content.technologies[t].model != next) continue;
            if (!to.done.at(t) && !to.excluded.at(t)) transfer(content, to, TechId{static_cast<std::uint16_t>(t)}, share, year);
            break;
        }
    }
}

}  // namespace research

}  // namespace corvane
