#pragma once
// The steps of war: the strength of divisions, finding and resolving the hour's
// land battles, recovery, reinforcement, border wars and capitulations. The
// records of wars and battles are in sim/world/war.hpp.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "sim/base/ids.hpp"
#include "sim/world/event_fwd.hpp"
#include "sim/world/war.hpp"

namespace corvane::content {
struct Content;
}

namespace corvane {

struct Division;
struct Geography;
struct WorldState;

/// A division's attack value: strength x template attack scaled by organization
/// and supply (each counting from a half to the whole), times its commander's
/// attack bonus per mille. Unsigned 64-bit, left to right, truncating.
std::uint64_t division_attack(const Division& division);
/// A division's defence value: a third of its attack and all of its defence,
/// scaled like the attack, times its commander's defence bonus per mille.
std::uint64_t division_defense(const Division& division);
/// Attack plus defence.
std::uint64_t division_power(const Division& division);

namespace war {

/// The ids of the divisions of the battles: per battle its attackers, then its
/// defenders (an id may repeat). For membership tests.
std::vector<DivisionId> divisions_in_battle(const std::vector<Battle>& battles);

/// This hour's battles: every trained division whose next step is a land province
/// where trained divisions of a country at war with its owner stand attacks it;
/// one battle per province, attackers in division order, defenders collected
/// when the battle is opened. Reads only.
std::vector<Battle> find_battles(const Geography& geo, const WorldState& world);

/// One hour of every battle, in list order: frontage, experience, damage with
/// the sides' tactics, breaking of the defence with retreat or destruction; then
/// destroyed divisions are removed. Returns the BattleWon events, then the
/// DivisionDestroyed events.
std::vector<Event> resolve_battles(const Geography& geo, const content::Content& content, WorldState& world,
                                   const std::vector<Battle>& battles);

/// Organization regained this hour by every trained division in none of the
/// battles: up to 4 standing and 1 moving at full supply, scaled by planning.
void recover(WorldState& world, const std::vector<Battle>& battles);

/// Removes every division with strength 0, keeping the order of the others, and
/// appends a DivisionDestroyed event for each, in list order.
void remove_destroyed(std::vector<Division>& divisions, std::vector<Event>& events);
/// The same on the world's division list, returning the events.
std::vector<Event> remove_destroyed(WorldState& world);

/// Division ids to positions in a division list: the first division with each id,
/// as a linear search would find it. Built once per call, it answers in log time.
class DivisionIndex {
public:
    void build(const std::vector<Division>& divisions);
    /// The position of the first division with the id, or none.
    std::optional<std::size_t> find(DivisionId id) const;

private:
    std::vector<std::pair<DivisionId, std::size_t>> by_id_;
};

/// Brings divisions back toward full strength from their country's manpower and
/// equipment.
void reinforce(WorldState& world);

/// Puts every pair of living countries whose controlled land provinces touch
/// and that are not at war yet at war with each other: one war per pair, the
/// lower id attacking, since the world's date, appended in ascending (attacker,
/// defender) order. Sea zones and land nobody controls join no one. Raises no
/// events. Returns the number of wars added.
std::size_t border_wars(const Geography& geo, WorldState& world);

/// Lets the countries that have lost capitulate: one Capitulated event per
/// country, in the order they fell.
std::vector<Event> check_capitulations(const content::Content& content, WorldState& world);

}  // namespace war

}  // namespace corvane
