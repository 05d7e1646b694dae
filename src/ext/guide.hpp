#pragma once
// The victory panel and the player's guide. The guide is a digest of advice
// for one country: its rank among the living countries by a simple strength
// score, its share of the world's factories, idle factories and forces, the
// construction queue, its wars, and the weakest neighbour it could turn on.
// Both read the simulation in place and change nothing.

#include <cstdint>

#include "engine/variant.hpp"

namespace corvane {
struct Geography;
struct WorldState;
namespace content {
struct Content;
}
}  // namespace corvane

namespace corvane::ext::guide {

/// The victory panel: objectives ({province, points, holder, pos}), scores (int
/// alliance number to points, ascending), days_left, winner (the alliance, 0 for
/// a draw, -1 while the game runs), win_permille. Empty without victory rules.
engine::Dictionary victory_info(const Geography& geo, const WorldState& world);

/// The guide of a country: rank, of, score, leader, leader_score, share,
/// idle_military, queue, next_build_days, unassigned, idle_armies, wars, at_war,
/// target, target_ratio. Empty for a negative country or one out of range.
engine::Dictionary guide_info(const Geography& geo, const content::Content& content, const WorldState& world,
                              std::int64_t country);

}  // namespace corvane::ext::guide
