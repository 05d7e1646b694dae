#include "sim/economy/economy.hpp"

#include <algorithm>

#include "sim/content/content.hpp"

namespace corvane {

Economy Economy::make(const content::Content& content) {
    const std::size_t resources = content.resources.size();
    const std::size_t equipment = content.equipment.size();
    Economy e;
    e.stockpile.assign(resources, 0);
    e.income.assign(resources, 0);
    e.demand.assign(resources, 0);
    e.equipment.assign(equipment, 0);
    e.lines.assign(equipment, ProductionLine{0, content.rules.efficiency_start, 0, 1000, 0, 1});
    e.short_.assign(resources, false);
    e.level.assign(equipment, 1'000'000);
    e.quality.assign(equipment, 1000);
    return e;
}

void Economy::set_line_factories(std::vector<ProductionLine>& lines, std::uint16_t equipment,
                                 std::uint32_t factories, std::uint32_t efficiency_start) {
    // An index past the lines (a world whose economy does not match the content)
    // changes nothing rather than writing outside the list.
    if (equipment >= lines.size()) return;
    ProductionLine& line = lines[equipment];
    const std::uint64_t e = line.factories;
    const std::uint64_t n = factories;
    if (n > e) {
        line.efficiency = static_cast<std::uint32_t>(
            (e * line.efficiency + (n - e) * static_cast<std::uint64_t>(efficiency_start)) / n);
    } else if (n == 0) {
        line.efficiency = efficiency_start;
    }
    line.factories = factories;
}

void Economy::set_line_model(Economy& economy, std::uint16_t equipment, std::uint8_t model,
                             const content::Content& content) {
    if (equipment >= economy.lines.size()) return;
    ProductionLine& line = economy.lines[equipment];
    if (model == line.model) return;
    const content::Rules& rules = content.rules;
    if (model > line.model && equipment < economy.quality.size()) {
        economy.quality[equipment] = std::min<std::uint32_t>(rules.prototype_quality, 1000);
    }
    line.model = model;
    // The product is taken in 32 bits, as the line's figures are.
    const std::uint32_t kept = line.efficiency * rules.retool_keep_permille / 1000;
    line.efficiency = std::max(rules.efficiency_start, kept);
    line.progress = 0;
}

}  // namespace corvane
