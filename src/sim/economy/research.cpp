#include "sim/economy/research.hpp"

#include "sim/content/content.hpp"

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

}  // namespace corvane
