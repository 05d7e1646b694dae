#include "sim/economy.hpp"

namespace corvane {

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

}  // namespace corvane
