#include "sim/world/research.hpp"

#include <algorithm>
#include <limits>

#include "sim/content/content.hpp"

namespace corvane {

namespace {

/// Signed 32-bit addition that wraps instead of overflowing.
std::int32_t wrapping_add(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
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
        if (tech.start) research::add_modifiers(r.modifiers, tech.modifiers);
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

}  // namespace research

}  // namespace corvane
