/*
 * Totals each alliance's objective points from who controls the objective provinces. A first pass
 * collects the distinct alliance numbers of all countries and sorts them; a second pass adds each
 * objective's points to the entry of its controller's alliance, found by binary search.
 */
#include "sim/world/victory.hpp"

#include <algorithm>

#include "sim/world/world.hpp"

namespace corvane {

namespace {

/// The alliance number of a province's controller, if it has one.
std::optional<std::uint16_t> holder(const WorldState& world, ProvinceId province) {
    // A province without a controller, or whose controller has no alliance, yields none.
    const std::optional<CountryId>& controller = world.province(province).controller;
    if (!controller) return std::nullopt;
    return world.country(*controller).alliance;
}

}  // namespace

std::vector<AllianceScore> Victory::scores(const WorldState& world) const {
    std::vector<AllianceScore> out;
    for (const Country& c : world.countries) {
        if (!c.alliance) continue;
        const bool known = std::any_of(out.begin(), out.end(), [&](const AllianceScore& s) { return s.alliance == *c.alliance; });
        if (!known) out.push_back(AllianceScore{*c.alliance, 0});
    }
    std::sort(out.begin(), out.end(), [](const AllianceScore& a, const AllianceScore& b) { return a.alliance < b.alliance; });
    for (const Objective& o : objectives) {
        const std::optional<std::uint16_t> number = holder(world, o.province);
        if (!number) continue;
        // Example: objectives worth 5 and 3, both held by members of alliance 2, leave 8 points in
        // that alliance's entry.
        const auto it = std::lower_bound(out.begin(), out.end(), *number,
                                         [](const AllianceScore& s, std::uint16_t n) { return s.alliance < n; });
        it->points += o.points;
    }
    return out;
}

}  // namespace corvane
