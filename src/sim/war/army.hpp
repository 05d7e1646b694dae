#pragma once
// The steps of military command: commissioning commanders, raising and grouping
// armies, commanders' experience and the bonus every division carries.

#include <span>
#include <vector>

#include "sim/base/ids.hpp"
#include "sim/world/army.hpp"
#include "sim/world/event_fwd.hpp"

namespace corvane {

struct Geography;
struct WorldState;
namespace content {
struct Content;
struct Rules;
}

namespace command {

/// Commissions a new commander for the country and appends it to the world's
/// commanders: the next commander id, a name of two place words from a fresh
/// name generator, then from the world's generator an aggression of 0 to 100 and
/// four raises of a random skill from level 1 (capped at 5), so the skills sum to
/// 8. No army yet.
CommanderId commission(WorldState& world, CountryId country);

/// Raises a new army of the country and appends it to the world's armies: the
/// next army id, the number after the country's highest army number, no order,
/// led by the country's first commander without an army (none when all lead one).
ArmyId raise_army(WorldState& world, CountryId country);

/// The starting grouping of one country's divisions. With n divisions and K
/// divisions per army (at least 1) it commissions ceil(n / K) + 1 commanders (one
/// spare), raises one army per seed position, at most ceil(n / K), the seeds
/// being the divisions' distinct locations picked farthest-first from the lowest,
/// and puts each division, in list order, into the army of the nearest seed that
/// holds fewer than 2K divisions (the first army when all are full). No divisions:
/// nothing happens.
void organize(const Geography& geo, const content::Content& content, WorldState& world, CountryId country);

/// One hour of fighting for the commanders of the armies these divisions belong
/// to: each such army's commander gains one point of experience however many of
/// its divisions fought, armies in ascending id order. Every
/// `commander_experience_per_level` points one random skill below 5 rises (no
/// draw when all are at 5), with a CommanderImproved event.
std::vector<Event> gain_experience(const content::Rules& rules, WorldState& world,
                                   std::span<const DivisionId> divisions);

/// Recomputes every division's bonus from its army's commander (skill levels
/// above 1 times the per-level rules), its country's equipment factor for the
/// division's needs, and its country's research and home-front modifiers for
/// attack, defense and organization recovery. A division without a commander
/// still carries its country's factors.
void refresh_bonuses(const content::Content& content, WorldState& world);

/// Removes the armies and commanders of countries that are no longer alive,
/// keeping the order of the rest. Divisions are left alone.
void prune(WorldState& world);

/// The monthly commissioning: every living country, in id order, gets one new
/// commander while it has fewer than ceil(D / K) + 1 of them (D its divisions,
/// K the divisions per army, at least 1).
void monthly(const content::Content& content, WorldState& world);

}  // namespace command

}  // namespace corvane
