#pragma once
// Supply: once a day every country's network carries supply from its hubs over
// the land it controls, and by sea to land it controls overseas; its divisions
// draw on it within the capacity of each state and the country's fuel, are
// reported when cut off, and lose strength when badly supplied.

#include <vector>

#include "sim/base/ids.hpp"
#include "sim/world/event_fwd.hpp"

namespace corvane::content {
struct Content;
}

namespace corvane {

struct Geography;
struct WorldState;

namespace logistics {

/// Fills `hubs` with the country's supply hubs: the seats of the states, in state
/// order, that are land the country controls and that it either owns or has held
/// for `rail_repair_days` days by its rail entry. The rail entries are those the
/// day's first step brought up to date; a state without one is held by nobody.
void country_supply(const Geography& geo, const content::Content& content, const WorldState& world,
                    CountryId country, std::vector<ProvinceId>& hubs);

/// One day of supply, in this order: the rail entries of the state seats; the
/// supply of every province from its controller's network; the supply, cut-off
/// flag and attrition of every ready division, with the fuel they burn; the
/// encirclements of the day; the divisions destroyed by attrition. Returns the
/// `Encircled` events, owners ascending, then the `DivisionDestroyed` events.
/// Divisions in training are left alone.
std::vector<Event> daily(const Geography& geo, const content::Content& content, WorldState& world);

}  // namespace logistics

}  // namespace corvane
