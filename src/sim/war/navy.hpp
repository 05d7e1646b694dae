#pragma once
// The naval half of the hour, sea control and blockades, fleet routes, starting
// fleets and the computer player's naval orders. The records are in
// sim/world/navy.hpp.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "sim/base/ids.hpp"
#include "sim/world/command_fwd.hpp"
#include "sim/world/event_fwd.hpp"
#include "sim/world/geo.hpp"
#include "sim/world/navy.hpp"

namespace corvane::content {
struct Content;
}

namespace corvane {

struct WorldState;

namespace navy {

/// Appends a new fleet to `fleets` and returns its id, taken from `next_fleet`
/// (which grows by one). Its number is one more than the highest number among the
/// owner's fleets, 1 for the first; it starts with no wear, organization 1000, no
/// movement and no mission. Checks nothing: callers validate first.
FleetId append_fleet(std::vector<Fleet>& fleets, std::uint32_t& next_fleet, CountryId owner, ProvinceId location,
                     std::vector<std::uint32_t> ships);

/// Appends a new fleet to the world (its `fleets` list and `next_fleet` counter).
template <class World>
FleetId spawn(World& world, CountryId owner, ProvinceId location, std::vector<std::uint32_t> ships) {
    return append_fleet(world.fleets, world.next_fleet, owner, location, std::move(ships));
}

/// Ships per content ship class a country with this many military factories
/// starts with: factories x start_per_ten_factories / 10, in 32-bit arithmetic.
std::vector<std::uint32_t> starting_ships(const content::Content& content, std::uint32_t factories);

/// The port a country's starting fleet forms in: the coastal land province the
/// country owns (control does not matter) nearest its capital by squared centre
/// distance, ties to the lower id; none when it owns no coastal land. `owner_of`
/// gives the owner of a province id below `owned` (the world's province count).
template <class OwnerOf>
std::optional<ProvinceId> starting_port(const Geography& geo, ProvinceId capital, std::size_t owned, CountryId country,
                                        OwnerOf&& owner_of) {
    if (capital.index() >= geo.provinces.size()) return std::nullopt;
    std::optional<ProvinceId> best;
    std::uint64_t best_dist = 0;
    const std::size_t n = std::min(geo.provinces.size(), owned);
    for (std::size_t i = 0; i < n; ++i) {
        const ProvinceGeo& p = geo.provinces[i];
        if (p.sea || !p.coastal) continue;
        const ProvinceId id{static_cast<std::uint32_t>(i)};
        if (owner_of(id) != std::optional<CountryId>{country}) continue;
        const std::uint64_t d = geo.dist2(capital, id);
        if (!best || d < best_dist) {
            best = id;
            best_dist = d;
        }
    }
    return best;
}

/// Gives a country its starting fleet at the port nearest its capital, made of
/// `starting_ships` for its military factories. No fleet when the country owns no
/// coastal land, the content has no ship classes, or no ship would be made (or the
/// country id is not in the world). Draws nothing.
template <class World>
std::optional<FleetId> starting_fleet(const Geography& geo, const content::Content& content, World& world,
                                      CountryId country, std::uint32_t factories) {
    if (country.index() >= world.countries.size()) return std::nullopt;
    const std::optional<ProvinceId> port =
        starting_port(geo, world.countries[country.index()].capital, world.provinces.size(), country,
                      [&world](ProvinceId p) { return world.provinces[p.index()].owner; });
    if (!port) return std::nullopt;
    std::vector<std::uint32_t> ships = starting_ships(content, factories);
    bool any = false;
    for (const std::uint32_t n : ships) any = any || n != 0;
    if (!any) return std::nullopt;
    return spawn(world, country, *port, std::move(ships));
}

/// The naval half of a game hour, in six phases: fleets with missions set out
/// (`missions`), sailing fleets move one zone at most, fleets in battle fire and
/// take their losses, troops at sea under enemy fleets suffer, fleets without
/// ships go, and fleets out of battle recover and are repaired in port while
/// battered ones break off for a port (`way_home`). Returns the `ShipsSunk`
/// events, then the `DivisionDestroyed` events.
std::vector<Event> hourly(const Geography& geo, const content::Content& content, WorldState& world);

/// The first phase of the naval step: every standing fleet with a mission, not
/// in battle and with organization 600 or more, chooses a target (a blockade its
/// area; a patrol the nearest enemy fleet below 10/13 of its power or enemy
/// troops within two hops of its area, else the next zone of its sweep) and,
/// once all have chosen, sets out on a route to it. Nothing happens when no
/// fleet has a mission; a fleet without a route tries again next hour.
void missions(const Geography& geo, const content::Content& content, WorldState& world);

/// The retreat route of a battered fleet: of the owner's ports, the six nearest
/// by (squared centre distance, id), the route to the first that has one. None
/// when none of the six can be reached.
std::optional<std::vector<ProvinceId>> way_home(const Geography& geo, const WorldState& world, const Fleet& fleet);

/// The naval orders of the computer-run countries for the day; changes nothing.
std::vector<Command> ai(const Geography& geo, const content::Content& content, const WorldState& world);

/// Whether the province is a port of the country: coastal land controlled by the
/// country or an ally (ownership does not matter). False for ids it cannot look up.
bool is_port(const Geography& geo, const WorldState& world, CountryId country, ProvinceId province);

/// One flag per fleet, in the world's fleet order: the fleet is armed, stands in a
/// sea zone, and an armed fleet of a country at war with its owner stands there
/// too. Fleets in port never fight.
std::vector<bool> in_battle(const Geography& geo, const WorldState& world);

/// A fleet route from `from` to `to`: the zones to enter, `to` last, `from` left
/// out. Dijkstra over sea zones with the steps' centre distances (at least 1), ties
/// to the lower id; a port of the country may start or end the route but is never
/// passed through. None when the two are equal, when `to` lies outside the map or
/// is neither sea nor a port of the country, or when no route exists. Zones enemy
/// fleets hold are not avoided. A `from` outside the map throws std::out_of_range.
std::optional<std::vector<ProvinceId>> find_path(const Geography& geo, const WorldState& world, CountryId country,
                                                 ProvinceId from, ProvinceId to);

/// Sea hops from `start` for the first n provinces: a breadth-first search through
/// sea zones that expands nothing at `max` hops or more. Unreached provinces (land
/// other than `start` always) get the largest u32. `start` must lie below n and n
/// within the list, else std::out_of_range.
std::vector<std::uint32_t> sea_hops(std::span<const ProvinceGeo> provinces, std::size_t n, ProvinceId start,
                                    std::uint32_t max);

/// Whether enemy fleets hold the zone against the country: an armed fleet of a
/// country at war with it stands there and no armed fleet of the country or an ally.
bool enemy_controls(const WorldState& world, CountryId country, ProvinceId zone);

/// The sea zones enemy fleets hold against the country, ascending, no repeats:
/// exactly those where `enemy_controls` holds.
std::vector<ProvinceId> closed_seas(const Geography& geo, const WorldState& world, CountryId country);

/// Whether the zone borders land controlled by a country at war with the country.
bool enemy_coast(const Geography& geo, const WorldState& world, CountryId country, ProvinceId zone);

/// The blockaded share of the country's coast, per mille: of the coastal land it
/// controls, the part next to a zone where an armed fleet of an enemy sits on
/// station on a blockade mission and no armed fleet of the country or an ally
/// stands. 0 without coast.
std::uint32_t blockade(const Geography& geo, const WorldState& world, CountryId country);

}  // namespace navy

}  // namespace corvane
