/*
 * Computes a template's stored figures from its battalion counts against the content's battalion
 * table. It also builds a new country's template list from the content's template definitions, in
 * content order. Manpower, equipment, attack, defense, supply, fuel and width are summed, each
 * scaled by the battalion count.
 */
#include "sim/world/military.hpp"

#include <algorithm>
#include <utility>

#include "sim/content/content.hpp"

namespace corvane {

Template Template::make(const content::Content& content, std::string name, content::TemplateRole role,
                        std::vector<std::uint8_t> battalions) {
    TemplateStats stats;
    stats.equipment.assign(content.equipment.size(), 0);
    std::optional<std::uint64_t> slowest;
    std::uint64_t total = 0;
    std::uint64_t armored = 0;
    // Only positions present in both the counts and the content table are read, so counts past the
    // table add nothing.
    const std::size_t types = std::min(battalions.size(), content.battalions.size());
    for (std::size_t i = 0; i < types; ++i) {
        const std::uint64_t count = battalions[i];
        if (count == 0) continue;
        const content::BattalionDef& type = content.battalions[i];
        stats.manpower += count * type.manpower;
        // A battalion type's equipment list may be shorter than the content's: the
        // missing entries count 0.
        const std::size_t kinds = std::min(stats.equipment.size(), type.equipment.size());
        for (std::size_t e = 0; e < kinds; ++e) stats.equipment[e] += count * type.equipment[e];
        stats.attack += count * type.attack;
        stats.defense += count * type.defense;
        stats.supply += count * type.supply;
        stats.fuel += count * type.fuel;
        stats.width += static_cast<std::uint32_t>(count) * type.width;
        // Speed is the minimum over types with a nonzero count, so types absent from the template
        // never slow it.
        slowest = slowest ? std::min(*slowest, type.speed) : type.speed;
        total += count;
        if (type.armored) armored += count;
    }
    // A template without any battalion gets speed 0.
    stats.speed = slowest.value_or(0);
    // The divisor is at least 1, so an empty template gives 0 instead of dividing by zero; 2
    // armored of 5 battalions gives 400.
    stats.armor_permille = armored * 1000 / std::max<std::uint64_t>(total, 1);
    return Template{std::move(name), role, std::move(battalions), std::move(stats)};
}

std::vector<Template> Template::defaults(const content::Content& content) {
    std::vector<Template> templates;
    templates.reserve(content.templates.size());
    for (const content::TemplateDef& def : content.templates) {
        templates.push_back(make(content, def.name, def.role, def.battalions));
    }
    return templates;
}

}  // namespace corvane

