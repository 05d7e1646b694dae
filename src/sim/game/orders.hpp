#pragma once
// Carrying out the standing orders of armies: whether an order suits the map, how
// boldly an army acts on it, and the day's moves that hold a line, advance on an
// objective or gather in reserve.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/result.hpp"
#include "sim/base/ids.hpp"
#include "sim/world/command_fwd.hpp"
#include "sim/world/orders.hpp"

namespace corvane {

struct Army;
struct Division;
struct Geography;
struct WorldState;
namespace content {
struct Content;
struct TerrainDef;
}

namespace orders {

/// Whether the order suits the map and the country, with the refusal of the
/// set-army-order command: a line of at least one province, all on land ("a line
/// needs land provinces"); an objective on land ("the objective must be on
/// land"); reserves in land the country holds ("reserves gather in land you
/// hold"). Who holds a line or an objective does not matter. Ids off the map are
/// refused like sea.
Result<Ok, std::string_view> check(const Geography& geo, const WorldState& world, CountryId country,
                                   const ArmyOrder& order);

/// How boldly an army carries out its order, by its commander's aggression: the
/// attack ratio (per mille) the attackers' power must reach against the
/// defenders', and the organization and supply (per mille) a division needs to
/// join an advance.
struct Thresholds {
    std::uint64_t ratio = 1500;
    std::uint32_t organization = 700;
    std::uint32_t supply = 400;

    bool operator==(const Thresholds&) const = default;
};

/// Above 65: 1200, 500, 200; 35 to 65, or without a commander: 1500, 700, 400;
/// 34 or below: 2000, 850, 600.
Thresholds thresholds(const WorldState& world, const Army& army);

/// A province and its share of an army's divisions.
struct Weight {
    ProvinceId province;
    std::uint32_t weight = 0;
};

/// What carrying out the day's orders reads of the world, gathered once per
/// call: who fights, each army's ready divisions, the divisions standing in each
/// province, each country's relations, and the routes already searched. The
/// world must not change while a Day is in use, which is what makes remembering
/// route answers sound.
class Day {
public:
    Day(const Geography& geo, const content::Content& content, const WorldState& world);

    const Geography& geo;
    const content::Content& content;
    const WorldState& world;

    /// Whether the division is among the attackers or defenders of a battle.
    bool fighting(const Division& division) const;
    /// The army's ready divisions in world list order (as
    /// `operations::army_divisions` gives them).
    std::span<const Division* const> members(ArmyId army) const;
    /// The divisions standing in the province, in world list order.
    std::span<const Division* const> at(ProvinceId province) const;
    /// Whether the country is at war with the controller of the province.
    bool enemy_holds(CountryId country, ProvinceId province);
    /// Whether the country is at war with the other.
    bool enemies(CountryId country, CountryId other);
    /// The country's route from one province to another (`military::find_path`),
    /// searched once per call.
    std::optional<std::span<const ProvinceId>> path(CountryId country, ProvinceId from, ProvinceId to);

    /// Per-province marks for one pass at a time: `mark` starts a pass.
    void mark() { ++stamp_; }
    bool marked(ProvinceId p) const { return marks_[p.index()] == stamp_; }
    void set_mark(ProvinceId p) { marks_[p.index()] = stamp_; }

private:
    struct RouteKey {
        CountryId country;
        ProvinceId from;
        ProvinceId to;
        bool operator==(const RouteKey&) const = default;
    };
    struct RouteHash {
        std::size_t operator()(const RouteKey& k) const;
    };

    std::vector<std::uint8_t> fighting_;
    /// Ready divisions sorted by (army, list position), and their armies.
    std::vector<ArmyId> member_army_;
    std::vector<const Division*> members_;
    /// Divisions by location: those of province p are by_location_[first_[p] .. first_[p + 1]).
    std::vector<std::uint32_t> first_;
    std::vector<const Division*> by_location_;
    /// Relation bytes (routes::relations) per country, filled when first asked.
    std::vector<std::vector<std::uint8_t>> relations_;
    /// Route answers: an index into `routes_`, or -1 for none.
    std::unordered_map<RouteKey, std::int32_t, RouteHash> known_;
    std::vector<std::vector<ProvinceId>> routes_;
    std::vector<std::uint32_t> marks_;
    std::uint32_t stamp_ = 0;

    const std::vector<std::uint8_t>& relations(CountryId country);
};

/// The day's division moves and order changes that carry out every army's
/// standing order, armies by ascending id, each army's commands together; armies
/// of fallen countries give none. Changes nothing.
std::vector<Command> daily(const Geography& geo, const content::Content& content, const WorldState& world);

/// An advance on the target: once the army holds it, a hold of the target and
/// its held neighbours; until then the ready idle divisions with enough
/// organization and supply march toward it, close up to the front, or attack the
/// first province in the way that the army does not hold when that is
/// favourable.
void advance(Day& day, const Army& army, const Thresholds& t, ProvinceId target,
             std::span<const Division* const> idle, std::vector<Command>& out);

/// Holding a line: favourable attacks on enemy-held line provinces next to free
/// divisions, then the rest spread over the held line provinces, weighted 4 next
/// to enemy divisions, 2 next to enemy land and 1 elsewhere.
void hold(Day& day, const Army& army, const Thresholds& t, std::span<const ProvinceId> line,
          std::span<const Division* const> members, std::span<const Division* const> idle,
          std::vector<Command>& out);

/// Gathering in reserve: the province and the held land within two steps of it,
/// the province weighing as much as all of them together.
void quarters(Day& day, const Army& army, ProvinceId centre, std::span<const Division* const> members,
              std::span<const Division* const> idle, std::vector<Command>& out);

/// Spreads the members over the weighted provinces by the largest-remainder
/// method: free divisions already in a province stay up to its quota, and the
/// provinces short of their quota, the largest need first, draw the nearest free
/// divisions that have a route there. A moving member counts for its
/// destination.
void spread(Day& day, CountryId owner, std::span<const Weight> weights, std::span<const Division* const> members,
            std::span<const Division* const> free, std::vector<Command>& out);

/// Whether attacking the province is worth it: with no enemy division there,
/// always; otherwise when the attackers' power, reduced by the province's
/// terrain defence, reaches the ratio (per mille) of the defenders' power. A
/// terrain defence of 1000 or more leaves the attackers nothing. Unsigned 64-bit,
/// left to right.
bool favorable(const Geography& geo, std::span<const content::TerrainDef> terrain, const WorldState& world,
               std::span<const Division* const> attackers, ProvinceId province, std::uint64_t ratio);

}  // namespace orders

}  // namespace corvane
