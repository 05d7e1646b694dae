#pragma once
// Trade between countries: what a deal costs, what a country can offer, the
// daily deliveries of the standing deals (sim/world/trade.hpp) and the computer
// player's trade orders.

#include <cstdint>
#include <vector>

#include "sim/base/ids.hpp"
#include "sim/world/command_fwd.hpp"
#include "sim/world/trade.hpp"

namespace corvane::content {
struct Content;
}

namespace corvane {

struct Geography;
struct WorldState;

namespace trade {

/// Civilian factories a daily amount costs: the amount divided by the rules'
/// `trade_units_per_factory` (0 counting as 1), rounded up, saturating at the
/// 32-bit maximum.
std::uint32_t cost(const content::Content& content, std::uint64_t amount);

/// How much of a resource the country can still offer: its spare (income less
/// demand, 0 when demand reaches income) less the amounts agreed in every deal it
/// exports that resource in, 0 when those reach the spare. Agreed amounts count,
/// not deliveries. Country and resource must be of the world and its lists (out
/// of range throws std::out_of_range).
std::uint64_t for_sale(const WorldState& world, CountryId country, ResourceId resource);

/// Settles the day's deliveries of every trade deal.
void daily(const Geography& geo, const content::Content& content, WorldState& world);

/// The trade orders of the computer-run countries for the day; changes nothing.
std::vector<Command> ai(const Geography& geo, const content::Content& content, const WorldState& world);

}  // namespace trade

}  // namespace corvane
