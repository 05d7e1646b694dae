#pragma once
// Supply: the daily supply of every division through its country's network.

#include <vector>

#include "sim/game/event_fwd.hpp"

namespace corvane::content {
struct Content;
}

namespace corvane {

struct Geography;
struct WorldState;

namespace logistics {

/// One day of supply: the supply of every division and province, encirclements,
/// and the divisions lost to them. Returns the day's events.
std::vector<Event> daily(const Geography& geo, const content::Content& content, WorldState& world);

}  // namespace logistics

}  // namespace corvane
