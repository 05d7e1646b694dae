/*
 * Computes one country's fog of war in a single pass. It first marks which countries share their
 * sight: the country itself and its allies. Then every province controlled by a friendly country,
 * and every friendly division and fleet, reveals its own province and its direct neighbours.
 */
#include "sim/world/vision.hpp"

#include "sim/world/geo.hpp"
#include "sim/world/world.hpp"

namespace corvane::vision {

std::vector<std::uint8_t> visible(const Geography& geo, const WorldState& world, CountryId country) {
    // Whether each country lends its eyes: the country itself and its allies.
    std::vector<std::uint8_t> friendly(world.countries.size(), 0);
    for (std::size_t i = 0; i < world.countries.size(); ++i) {
        const CountryId other{static_cast<std::uint16_t>(i)};
        friendly[i] = (other == country || world.allied(country, other)) ? 1 : 0;
    }
    // at() throws std::out_of_range for an owner id beyond the country list, instead of reading
    // past the flags.
    const auto sees = [&](CountryId c) { return static_cast<bool>(friendly.at(c.index())); };

    std::vector<std::uint8_t> seen(geo.provinces.size(), 0);
    const auto eye = [&](ProvinceId at) {
        const ProvinceGeo& p = geo.province(at);
        seen[at.index()] = 1;
        // Neighbour ids go through at(), so a neighbour beyond the map throws; the eye's own index
        // relies on being in range.
        for (const ProvinceId n : p.neighbours) seen.at(n.index()) = 1;
    };
    for (std::size_t i = 0; i < world.provinces.size(); ++i) {
        const std::optional<CountryId>& controller = world.provinces[i].controller;
        if (controller && sees(*controller)) eye(ProvinceId{static_cast<std::uint32_t>(i)});
    }
    for (const Division& d : world.divisions) {
        if (sees(d.owner)) eye(d.location);
    }
    for (const Fleet& f : world.fleets) {
        if (sees(f.owner)) eye(f.location);
    }
    return seen;
}

}  // namespace corvane::vision
