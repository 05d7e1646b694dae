#pragma once
// The land half of the hour and the movement rules of land forces: pace, step
// costs, where a division may go and the routes it takes. The records are in
// sim/world/military.hpp.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "sim/base/ids.hpp"
#include "sim/world/event_fwd.hpp"
#include "sim/world/military.hpp"

namespace corvane::content {
struct Content;
}

namespace corvane {

struct Geography;
struct WorldState;

namespace military {

/// The land half of a game hour: commander bonuses, battles, training, movement
/// and occupation. Returns the hour's events and whether a province changed
/// controller.
std::pair<std::vector<Event>, bool> hourly(const Geography& geo, const content::Content& content, WorldState& world);

/// Route cost in milli-pixels a division covers per hour: its template speed, for a
/// motorized template (fuel above 0) scaled by its supply, never below a quarter.
std::uint64_t pace(const Division& division);

/// Route cost in milli-pixels of one step from `from` to its neighbour `to`:
/// distance d of the centres; sea to sea d x 8 / 10, land to sea 60000 more, sea to
/// land a flat 60000; land to land d scaled by the terrain's movement (tenths) and
/// by 13 - infrastructure of the destination's state (12 without a state, 0 at 13
/// and above). Products and sums saturate at the largest u64. Ids outside the map
/// throw std::out_of_range.
std::uint64_t step_cost(const Geography& geo, const content::Content& content, const WorldState& world,
                        ProvinceId from, ProvinceId to);

/// Whether the country's divisions may enter the land province: it has a
/// controller that is the country, an ally or an enemy. Never sea, never land
/// without a controller, never neutral land.
bool can_enter(const Geography& geo, const WorldState& world, CountryId country, ProvinceId province);

/// Whether a division of the country standing on `from` may step to its neighbour
/// `to` now: into sea unless enemy fleets hold it, from sea or from the country's
/// own or allied land (no embarking from foreign land); onto land where it may enter.
bool can_pass(const Geography& geo, const WorldState& world, CountryId country, ProvinceId from, ProvinceId to);

/// A division route from `from` to `to`: the provinces to enter in order, `to`
/// last, `from` left out. None when the two are equal, when the country may not
/// enter `to`, or when no route exists. A* over the province graph with the key
/// cost + distance to `to` x 8 / 10, ties to the lower province id, neighbours in
/// ascending order, only a strictly lower cost replacing a predecessor; it avoids
/// the seas enemy fleets hold, neutral land and embarking from foreign land.
/// Landing costs a flat 60000 that the key does not foresee, so the route found is
/// not always the cheapest one; it is the route the game defines. Province or
/// country ids outside the map or world throw std::out_of_range.
std::optional<std::vector<ProvinceId>> find_path(const Geography& geo, const content::Content& content,
                                                 const WorldState& world, CountryId country, ProvinceId from,
                                                 ProvinceId to);

/// Hours the division needs to finish its path at its present pace, rounded up;
/// none when it is not walking. Ignores battles, training and entry rules.
std::optional<std::uint64_t> eta_hours(const Geography& geo, const content::Content& content,
                                       const WorldState& world, const Division& division);

}  // namespace military

}  // namespace corvane
