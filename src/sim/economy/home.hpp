#pragma once
// The home front's daily step: morale from the consumer-goods supply, and the
// penalties low morale puts on the nation. The record is in sim/world/home.hpp.

#include <vector>

#include "sim/world/event_fwd.hpp"
#include "sim/world/home.hpp"

namespace corvane::content {
struct Content;
}

namespace corvane {

struct WorldState;

namespace home {

/// One day of every living country's home front: morale, penalty and level.
/// Returns the day's events.
std::vector<Event> daily(const content::Content& content, WorldState& world);

}  // namespace home

}  // namespace corvane
