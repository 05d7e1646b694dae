// Fleet commands: forming ships in stock into a fleet at a port, moving a fleet,
// its standing mission, disbanding it in port and merging two fleets. Only
// forming a fleet runs the acting-country check; the others are checked through
// the fleet's owner. Each tests everything before its first change and raises no
// event.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/arith.hpp"
#include "sim/content/content.hpp"
#include "sim/game/handlers.hpp"
#include "sim/game/simulation.hpp"
#include "sim/war/navy.hpp"
#include "sim/world/world.hpp"

namespace corvane::handlers {

namespace {

constexpr std::string_view not_a_port = "not a port of yours";
constexpr std::string_view needs_ships = "a fleet needs ships";
constexpr std::string_view short_of_ships = "not enough ships in stock";
constexpr std::string_view no_such_fleet = "no such fleet";
constexpr std::string_view not_your_fleet = "not your fleet";
constexpr std::string_view no_way_by_sea = "no way by sea";
constexpr std::string_view mission_at_sea = "a mission is at sea";
constexpr std::string_view laid_up_in_port = "a fleet is laid up in port";
constexpr std::string_view not_same_place = "fleets must be in the same place to merge";

/// The index of the first fleet with this id, or none.
std::optional<std::size_t> fleet_index(const WorldState& world, FleetId id) {
    for (std::size_t i = 0; i < world.fleets.size(); ++i) {
        if (world.fleets[i].id == id) return i;
    }
    return std::nullopt;
}

/// The first fleet with this id, which must belong to the country.
Result<std::size_t, std::string_view> own_fleet(const WorldState& world, CountryId country, FleetId id) {
    const std::optional<std::size_t> at = fleet_index(world, id);
    if (!at) return Err{no_such_fleet};
    if (world.fleets[*at].owner != country) return Err{not_your_fleet};
    return *at;
}

/// The country's stock of an equipment; an equipment the stock list does not
/// reach counts as none in stock.
std::uint64_t stock_of(const Economy& economy, EquipmentId equipment) {
    return equipment.index() < economy.equipment.size() ? economy.equipment[equipment.index()] : 0;
}

}  // namespace

Applied apply(Simulation& sim, const cmd::CreateFleet& c, TickReport&) {
    const content::Content& content = *sim.content;
    WorldState& world = sim.state;
    // Allies' ports serve for sailing, not for forming fleets.
    if (c.port.index() >= sim.geo.provinces.size() || !navy::is_port(sim.geo, world, c.country, c.port) ||
        world.province(c.port).controller != std::optional<CountryId>{c.country})
        return Err{not_a_port};

    std::vector<std::uint32_t> counts(content.ships.size(), 0);
    for (std::size_t i = 0; i < counts.size() && i < c.ships.size(); ++i) counts[i] = c.ships[i];
    if (std::all_of(counts.begin(), counts.end(), [](std::uint32_t n) { return n == 0; })) return Err{needs_ships};

    // Classes may share an equipment: the stock must cover the sum of all the
    // classes that take from it, so that no stock goes below zero.
    Economy& economy = world.country(c.country).economy;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        if (counts[i] == 0) continue;
        const EquipmentId equipment = content.ships[i].equipment;
        std::uint64_t wanted = 0;
        for (std::size_t j = 0; j < counts.size(); ++j) {
            if (content.ships[j].equipment == equipment) wanted += counts[j];
        }
        if (stock_of(economy, equipment) < wanted) return Err{short_of_ships};
    }

    for (std::size_t i = 0; i < counts.size(); ++i) {
        if (counts[i] > 0) economy.equipment[content.ships[i].equipment.index()] -= counts[i];
    }
    for (Fleet& f : world.fleets) {
        if (f.owner != c.country || f.location != c.port) continue;
        // The ships join the country's fleet already there, which keeps its wear,
        // organization, movement and mission.
        for (std::size_t i = 0; i < f.ships.size() && i < counts.size(); ++i) f.ships[i] = sat_add(f.ships[i], counts[i]);
        return Ok{};
    }
    navy::spawn(world, c.country, c.port, std::move(counts));
    return Ok{};
}

Applied apply(Simulation& sim, const cmd::MoveFleet& c, TickReport&) {
    const Result<std::size_t, std::string_view> at = own_fleet(sim.state, c.country, c.fleet);
    if (!at) return Err{at.error()};
    if (c.target.index() >= sim.geo.provinces.size()) return Err{no_such_province};
    Fleet& fleet = sim.state.fleets[*at];
    std::optional<std::vector<ProvinceId>> route =
        navy::find_path(sim.geo, sim.state, c.country, fleet.location, c.target);
    if (!route) return Err{no_way_by_sea};
    fleet.movement = Movement{std::move(*route), 0};
    // A move order ends the standing mission.
    fleet.mission.reset();
    return Ok{};
}

Applied apply(Simulation& sim, const cmd::SetFleetMission& c, TickReport&) {
    const Result<std::size_t, std::string_view> at = own_fleet(sim.state, c.country, c.fleet);
    if (!at) return Err{at.error()};
    Fleet& fleet = sim.state.fleets[*at];
    if (c.mission) {
        const ProvinceId area = c.mission->area;
        if (area.index() >= sim.geo.provinces.size() || !sim.geo.provinces[area.index()].sea)
            return Err{mission_at_sea};
        // The route is only tested: the naval step sends the fleet on its way.
        if (area != fleet.location && !navy::find_path(sim.geo, sim.state, c.country, fleet.location, area))
            return Err{no_way_by_sea};
    }
    fleet.mission = c.mission;
    return Ok{};
}

Applied apply(Simulation& sim, const cmd::DisbandFleet& c, TickReport&) {
    const Result<std::size_t, std::string_view> at = own_fleet(sim.state, c.country, c.fleet);
    if (!at) return Err{at.error()};
    const Fleet& fleet = sim.state.fleets[*at];
    if (sim.geo.province(fleet.location).sea) return Err{laid_up_in_port};
    // Damaged ships return whole: wear is not deducted.
    const content::Content& content = *sim.content;
    std::vector<std::uint64_t>& stock = sim.state.country(c.country).economy.equipment;
    for (std::size_t i = 0; i < content.ships.size() && i < fleet.ships.size(); ++i) {
        const std::size_t e = content.ships[i].equipment.index();
        if (e < stock.size()) stock[e] = sat_add(stock[e], std::uint64_t{fleet.ships[i]});
    }
    sim.state.fleets.erase(sim.state.fleets.begin() + static_cast<std::ptrdiff_t>(*at));
    return Ok{};
}

Applied apply(Simulation& sim, const cmd::MergeFleet& c, TickReport&) {
    const std::optional<std::size_t> into_at = fleet_index(sim.state, c.into);
    const std::optional<std::size_t> from_at = fleet_index(sim.state, c.fleet);
    if (!into_at || !from_at) return Err{no_such_fleet};
    std::vector<Fleet>& fleets = sim.state.fleets;
    if (fleets[*from_at].owner != c.country || fleets[*into_at].owner != c.country) return Err{not_your_fleet};
    if (c.fleet == c.into || fleets[*from_at].location != fleets[*into_at].location) return Err{not_same_place};

    const Fleet& from = fleets[*from_at];
    Fleet& into = fleets[*into_at];
    for (std::size_t i = 0; i < into.ships.size() && i < from.ships.size(); ++i) {
        into.ships[i] = sat_add(into.ships[i], from.ships[i]);
    }
    for (std::size_t i = 0; i < into.wear.size() && i < from.wear.size(); ++i) {
        into.wear[i] = sat_add(into.wear[i], from.wear[i]);
    }
    into.organization = std::min(into.organization, from.organization);
    fleets.erase(fleets.begin() + static_cast<std::ptrdiff_t>(*from_at));
    return Ok{};
}

}  // namespace corvane::handlers
