/*
 * Counts a fleet's ships and tells whether it has any. It also computes a fighting power from ship
 * counts, attack, hull and wear against the content's ship table, saturating at every step.
 */
#include "sim/world/navy.hpp"

#include <algorithm>

#include "core/arith.hpp"
#include "sim/content/content.hpp"

namespace corvane {

std::uint32_t Fleet::ship_count() const {
    std::uint32_t total = 0;
    for (const std::uint32_t n : ships) total = sat_add(total, n);
    return total;
}

bool Fleet::armed() const {
    return std::any_of(ships.begin(), ships.end(), [](std::uint32_t n) { return n > 0; });
}

std::uint64_t Fleet::power(const content::Content& content) const {
    const std::size_t classes = std::min(ships.size(), content.ships.size());
    std::uint64_t firepower = 0;
    for (std::size_t i = 0; i < classes; ++i) {
        firepower = sat_add(firepower, sat_mul<std::uint64_t>(ships[i], content.ships[i].attack));
    }
    std::uint64_t hull_left = 0;
    // Hull is summed only over classes that have a wear entry, and sat_sub floors a class at 0
    // when its wear exceeds its hull.
    for (std::size_t i = 0; i < std::min(classes, wear.size()); ++i) {
        hull_left = sat_add(hull_left, sat_sub(sat_mul<std::uint64_t>(ships[i], content.ships[i].hull),
                                               std::uint64_t{wear[i]}));
    }
    // The floor of 1 keeps firepower from vanishing: 3 ships of attack 10 with all hull worn still
    // give power 30.
    return sat_mul(firepower, std::max<std::uint64_t>(hull_left, 1));
}

}  // namespace corvane

