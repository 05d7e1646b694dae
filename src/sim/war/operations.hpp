#pragma once
// The operational level of land warfare: the computer player's planner, which
// gives a country's armies their standing orders.
//
// The planner never moves a division. For one country it looks at the armies,
// the front and the enemy, and appends a set-army-order command for every army
// whose order should change: offensives against the best target near the
// front, a reserve that counter-attacks or waits behind the hot spot, front
// sectors for the armies the front can supply and depth reserves for the rest;
// without a land front, a landing against an enemy coast and gathering at the
// capital. It keeps nothing between runs: continuity comes from the orders the
// armies carry, and an order an army already carries is never sent again.
//
// Squared distances are compared as signed 64-bit values (a saturated distance
// stays large); every other figure is unsigned 64-bit, saturating where a
// product could wrap.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "sim/base/ids.hpp"
#include "sim/world/command_fwd.hpp"
#include "sim/world/orders.hpp"

namespace corvane {

struct Army;
struct Division;
struct Geography;
struct ProvinceGeo;
struct WorldState;
namespace content {
struct Content;
}

namespace operations {

/// Hop count of a province beyond reach of `distances`.
inline constexpr std::uint32_t unreachable = 0xFFFF'FFFF;

/// The planner's summary of one army with ready divisions, rebuilt every run.
struct ArmyState {
    /// Position of the army in the world's `armies` list.
    std::uint32_t army = 0;
    /// Attack of the ready divisions, summed.
    std::uint64_t power = 0;
    /// Daily supply demand of the ready divisions' templates, summed.
    std::uint64_t supply_need = 0;
    /// Where the ready division with the lowest id stands.
    ProvinceId location;
    /// Mean organization and supply (per mille) of the ready divisions, truncated.
    std::uint32_t organization = 0;
    std::uint32_t supply = 0;

    bool operator==(const ArmyState&) const = default;
};

/// The army's ready divisions: those whose army is this army and whose training
/// is over, in world list order. Standing orders and planning work with these.
std::vector<const Division*> army_divisions(const WorldState& world, ArmyId army);

/// The summaries of the country's armies that no human commands and that have
/// ready divisions, by ascending army id.
std::vector<ArmyState> army_states(const WorldState& world, CountryId country);

/// The land provinces the country controls next to land of a foreign controller
/// outside its alliance (at war, of an enemy only), ascending.
std::vector<ProvinceId> front(const Geography& geo, const WorldState& world, CountryId country, bool at_war);

/// Land hop counts from the sources, indexed by province: sources 0, land up to
/// four steps away 1 to 4, everything else (and every sea province) `unreachable`.
std::vector<std::uint32_t> distances(const std::vector<ProvinceGeo>& provinces, std::span<const ProvinceId> sources);

/// The smallest squared distance from the province to a candidate; 0 for none.
std::int64_t candidates_distance(const Geography& geo, std::span<const ProvinceId> candidates, ProvinceId province);

/// The score of an offensive target: its value divided by the enemy defence
/// around it in thousands plus one, less 60,000 a step from the front and the
/// squared distance to the lead army in billions; signed, truncating, in that
/// order.
std::int64_t target_score(std::int64_t value, std::uint64_t defense, std::uint32_t hops, std::int64_t distance);

/// Appends the order for the army unless it already carries an equal one: the
/// same variant with the same province, or a line with the same provinces in
/// any order (a repeated province makes two lines differ).
void set(std::vector<Command>& commands, const std::vector<Army>& armies, CountryId country, const ArmyState& army,
         ArmyOrder order);

/// The sectors of the front for `count` armies: min(count, front size) seeds
/// chosen farthest point first from the lowest front province, every front
/// province joining its nearest seed, empty sectors dropped; each sector
/// ascending, in seed order. `front` is ascending.
std::vector<std::vector<ProvinceId>> sectors(const Geography& geo, std::span<const ProvinceId> front,
                                             std::size_t count);

/// Where a reserve waits: among the land the country holds exactly two steps
/// behind the front (`hops` from `distances` of the front), state seats first,
/// then the nearest to the hot spot, then the lowest id. None when no province
/// qualifies.
std::optional<ProvinceId> behind(const Geography& geo, const WorldState& world, CountryId country,
                                 std::span<const std::uint32_t> hops, ProvinceId hot_spot);

/// The landing of a country at war without a land front: the strongest army
/// with organization 700 and supply 600 advances on the enemy-held coast it can
/// reach by the shortest route, among the eight nearest, where the enemy's
/// defence around it is at most half the army's power. Returns the position in
/// `states` of the landing army when one is sent.
std::optional<std::size_t> plan_landing(const Geography& geo, const content::Content& content,
                                        const WorldState& world, CountryId country,
                                        std::span<const ArmyState> states, std::vector<Command>& commands);

/// Whether the country plans on the day (`GameDate::day_number`): when day +
/// country id leaves the non-negative remainder 0 divided by 3 while the
/// country is at war, by 7 otherwise.
bool due(std::int64_t day, CountryId country, bool at_war);

/// The country's army orders for this run, appended to `commands`: offensive,
/// reserve, depth reserves and sectors with a land front; landing and gathering
/// at the capital without one. Reads the world only; tests no day.
void plan(const Geography& geo, const content::Content& content, const WorldState& world, CountryId country,
          std::vector<Command>& commands);

}  // namespace operations

}  // namespace corvane
