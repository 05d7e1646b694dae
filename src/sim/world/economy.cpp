#include "sim/world/economy.hpp"

#include <algorithm>
#include <limits>

#include "core/arith.hpp"
#include "sim/content/content.hpp"
#include "sim/world/world.hpp"

namespace corvane {

namespace {

constexpr std::uint32_t u32_max = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t u64_max = std::numeric_limits<std::uint64_t>::max();

/// A 64-bit count narrowed into a 32-bit field, saturating.
std::uint32_t saturate_u32(std::uint64_t v) { return v > u32_max ? u32_max : static_cast<std::uint32_t>(v); }

/// a x b, saturating at the 128-bit maximum.
unsigned __int128 sat_mul128(unsigned __int128 a, unsigned __int128 b) {
    unsigned __int128 r;
    return __builtin_mul_overflow(a, b, &r) ? ~static_cast<unsigned __int128>(0) : r;
}

unsigned __int128 sat_add128(unsigned __int128 a, unsigned __int128 b) {
    unsigned __int128 r;
    return __builtin_add_overflow(a, b, &r) ? ~static_cast<unsigned __int128>(0) : r;
}

/// The entry at `i`, or `fallback` past the end of the list.
template <class T>
T entry_or(const std::vector<T>& list, std::size_t i, T fallback) {
    return i < list.size() ? list[i] : fallback;
}

}  // namespace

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

std::uint32_t Economy::assigned_factories() const {
    std::uint64_t sum = 0;
    for (const ProductionLine& line : lines) sum += line.factories;  // at most 2^16 lines of 2^32
    return saturate_u32(sum);
}

std::uint64_t Economy::equipment_factor(const content::Content& content, std::span<const std::uint64_t> need) const {
    // Sums of up to 2^16 needs of 64 bits fit 128 bits; the weighted sum saturates.
    unsigned __int128 total = 0;
    for (const std::uint64_t n : need) total += n;
    if (total == 0) return 1000;
    const std::uint64_t bonus = content.rules.generation_bonus_permille;
    unsigned __int128 sum = 0;
    for (std::size_t i = 0; i < need.size(); ++i) {
        const std::uint64_t n = need[i];
        if (n == 0) continue;
        // An economy shorter than the content (which loading refuses) reads as
        // generation-1 stock of full quality on a model-1 line.
        const std::int64_t level = entry_or<std::uint32_t>(this->level, i, 1'000'000) / 1000;
        const std::uint64_t model = i < lines.size() ? lines[i].model : 1;
        const std::uint64_t q_line = entry_or<std::uint32_t>(quality, i, 1000);
        // g: the generation bonus of the mean generation above 1.
        const std::uint64_t above = static_cast<std::uint64_t>(std::max<std::int64_t>(0, level - 1000));
        const unsigned __int128 g = 1000 + static_cast<unsigned __int128>(above) * bonus / 1000;
        // d: how much of the stock is of the line's current model (per mille).
        std::uint64_t d = 0;
        if (model > 1) {
            const std::int64_t current = level - static_cast<std::int64_t>(model - 1) * 1000;
            d = static_cast<std::uint64_t>(std::clamp<std::int64_t>(current, 0, 1000));
        }
        // q: the production quality counted for that share; a quality above 1000
        // (read from a save) counts as 1000.
        const std::uint64_t q = 1000 - sat_sub<std::uint64_t>(1000, q_line) * d / 1000;
        sum = sat_add128(sum, sat_mul128(sat_mul128(n, g), q) / 1000);
    }
    const unsigned __int128 factor = sum / total;
    return factor > u64_max ? u64_max : static_cast<std::uint64_t>(factor);
}

namespace economy {

std::uint64_t national_factor(const Country& country, std::int32_t content::Modifiers::*key) {
    const std::int64_t sum = std::int64_t{1000} + country.research.modifiers.*key + country.home.penalty.*key;
    return static_cast<std::uint64_t>(std::max<std::int64_t>(0, sum));
}

}  // namespace economy

}  // namespace corvane
