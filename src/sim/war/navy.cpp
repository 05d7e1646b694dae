#include "sim/war/navy.hpp"

#include <algorithm>
#include <utility>

#include "sim/content/content.hpp"
#include "sim/game/command_record.hpp"
#include "sim/game/event.hpp"

namespace corvane::navy {

FleetId append_fleet(std::vector<Fleet>& fleets, std::uint32_t& next_fleet, CountryId owner, ProvinceId location,
                     std::vector<std::uint32_t> ships) {
    const FleetId id{next_fleet};
    next_fleet += 1;
    std::uint32_t highest = 0;
    for (const Fleet& f : fleets) {
        if (f.owner == owner) highest = std::max(highest, f.number);
    }
    Fleet fleet;
    fleet.id = id;
    fleet.owner = owner;
    fleet.number = highest + 1;
    fleet.location = location;
    fleet.wear.assign(ships.size(), 0);
    fleet.ships = std::move(ships);
    fleet.organization = 1000;
    fleets.push_back(std::move(fleet));
    return id;
}

std::vector<std::uint32_t> starting_ships(const content::Content& content, std::uint32_t factories) {
    std::vector<std::uint32_t> ships;
    ships.reserve(content.ships.size());
    for (const content::ShipDef& ship : content.ships) {
        // 32-bit arithmetic: the product wraps like the counts it is stored in.
        ships.push_back(static_cast<std::uint32_t>(factories * ship.start_per_ten_factories) / 10);
    }
    return ships;
}

// Stand-ins until naval warfare and its computer player are built: fleets stay
// where they are and receive no orders.
std::vector<Event> hourly(const Geography&, const content::Content&, WorldState&) { return {}; }

std::vector<Command> ai(const Geography&, const content::Content&, const WorldState&) { return {}; }

}  // namespace corvane::navy
