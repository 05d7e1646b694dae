// The home front's step of one game day: morale follows the satisfaction of the
// consumer needs, and the new morale sets the national penalty and the level of
// unrest.

#include "sim/economy/home.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "core/arith.hpp"
#include "sim/content/content.hpp"
#include "sim/world/event.hpp"
#include "sim/world/world.hpp"

namespace corvane::home {

namespace {

constexpr std::int64_t i32_min = std::numeric_limits<std::int32_t>::min();

/// -value as a 32-bit penalty; a shortfall too large for the type stops at its minimum.
std::int32_t minus(std::int64_t value) { return static_cast<std::int32_t>(std::max(-value, i32_min)); }

/// Morale one day on: a 1/F part of the gap to the target, truncated toward zero,
/// and at least one point while the target is not reached.
std::uint32_t follow(std::uint32_t morale, std::uint32_t satisfaction, std::uint32_t follow_days) {
    const std::int64_t target = std::min<std::uint32_t>(satisfaction, 1000);
    const std::int64_t gap = target - std::int64_t{morale};
    std::int64_t step = gap / std::max<std::int64_t>(follow_days, 1);
    if (step == 0 && gap != 0) step = gap > 0 ? 1 : -1;
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(morale + step, 0, 1000));
}

/// The whole penalty record of a morale; every key not named stays 0.
content::Modifiers penalty_of(std::uint32_t morale, std::uint32_t discontent_below, std::uint32_t unrest_below) {
    const std::int64_t d = morale < discontent_below ? std::int64_t{discontent_below} - morale : 0;
    const std::int64_t u = morale < unrest_below ? std::int64_t{unrest_below} - morale : 0;
    content::Modifiers p;
    p.factory_output = minus(d / 2 + u / 2);
    p.construction = minus(d / 2);
    p.research = minus(d / 3);
    p.org_recovery = minus(u / 3);
    p.manpower = minus(d);
    return p;
}

/// The level one day on, at most one step from the current one. Rising needs
/// morale below a threshold, falling back morale above it by more than 50.
std::uint8_t level_of(std::uint8_t level, std::uint32_t morale, std::uint32_t discontent_below,
                      std::uint32_t unrest_below) {
    // A threshold near the top of the type keeps its margin at the maximum
    // instead of wrapping round to a small number.
    const std::uint32_t calm_above = sat_add<std::uint32_t>(discontent_below, 50);
    const std::uint32_t discontent_above = sat_add<std::uint32_t>(unrest_below, 50);
    switch (level) {
        case 0:
            return morale < discontent_below ? 1 : 0;
        case 1:
            if (morale < unrest_below) return 2;
            return morale > calm_above ? 0 : 1;
        case 2:
            return morale > discontent_above ? 1 : 2;
        default:
            return level;
    }
}

}  // namespace

std::vector<Event> daily(const content::Content& content, WorldState& world) {
    const content::Rules& rules = content.rules;
    std::vector<Event> events;
    for (std::size_t i = 0; i < world.countries.size(); ++i) {
        Country& country = world.countries[i];
        if (!country.alive) continue;
        HomeFront& home = country.home;
        home.morale = follow(home.morale, home.satisfaction, rules.morale_follow_days);
        home.penalty = penalty_of(home.morale, rules.discontent_below, rules.unrest_below);
        const std::uint8_t level = level_of(home.level, home.morale, rules.discontent_below, rules.unrest_below);
        if (level != home.level) {
            home.level = level;
            events.push_back(ev::HomeFront{CountryId{static_cast<std::uint16_t>(i)}, level});
        }
    }
    return events;
}

}  // namespace corvane::home
