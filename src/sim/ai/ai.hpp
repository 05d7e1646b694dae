#pragma once
// The computer player: the daily decisions of every country the computer runs.
//
// It keeps nothing between days: each call reads the world as it stands and
// returns the commands a human player would send, which the simulation applies
// after the call, in order, with the same checks as a human's. Within a call
// nothing it returns is visible to its later steps.

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "sim/base/ids.hpp"
#include "sim/world/command_fwd.hpp"

namespace corvane::content {
struct Content;
}

namespace corvane {

struct Geography;
struct ProvinceGeo;
struct Research;
struct WorldState;

namespace ai {

/// The day's decisions of the living computer-run countries, in id order. A
/// country takes its weekly turn on the days when day number + id is a multiple
/// of 7: its economy (consumer goods share, production lines, construction),
/// its research (allocation, scientists, line models) and, unless a human
/// general directs its forces, one recruit. Every day such a country then
/// groups its free divisions into armies, lets the operations planner give its
/// armies orders (every third day at war, every seventh in peace), spreads its
/// divisions over the frontier, attacks while at war and, on the first of a
/// month, may start a war. The world is taken for writing only for random draws:
/// one for a recruit, then one for the war choice, per country.
std::vector<Command> daily(const Geography& geo, const content::Content& content, WorldState& world);
/// The weekly economy turn of a country: at most one consumer goods share, the
/// production lines (lowered lines first, then raised ones, each in equipment
/// order) and at most one construction project, appended to `commands`.
void plan_economy(const Geography& geo, const content::Content& content, const WorldState& world, CountryId country,
                  std::vector<Command>& commands);

/// The weekly research turn of a country: the allocation by the fields'
/// computer weights of peace or war, the scientists to the best-funded fields,
/// and every line raised to the newest researched model, appended to `commands`.
void plan_research(const content::Content& content, const WorldState& world, CountryId country,
                   std::vector<Command>& commands);

/// A border province of a country: weight 4 when it touches land of an enemy,
/// 1 when it touches land of a foreign country outside the alliance, and 0 for
/// such a province of a country that also faces an enemy.
struct FrontierEntry {
    ProvinceId province;
    std::uint32_t weight = 0;

    bool operator==(const FrontierEntry&) const = default;
};

/// Whether the country fights a war, as attacker or defender.
bool at_war(const WorldState& world, CountryId country);
/// Whether the technology is researched; no technology counts as researched.
bool tech_done(const Research& research, const std::optional<TechId>& tech);

/// The land provinces the country controls that touch land controlled by
/// another country, not an ally, ascending. `provinces` is the map's list.
std::vector<FrontierEntry> frontier(const std::vector<ProvinceGeo>& provinces, const WorldState& world,
                                    CountryId country);

class Survey;

/// Every country's frontier (index = CountryId) in one pass over the map, each
/// equal to `frontier` of that country.
std::vector<std::vector<FrontierEntry>> frontiers(const std::vector<ProvinceGeo>& provinces, const WorldState& world,
                                                  const Survey& survey);

/// What the military steps of every country read of the world, gathered once
/// per call of `daily`: the world does not change during the call, so each
/// answer equals the one a scan of the world lists would give.
class Survey {
public:
    static Survey make(const WorldState& world);

    /// The military power of the country: its trained divisions' power, summed.
    std::uint64_t power(CountryId country) const;
    /// Whether a war holds the two countries, either way round.
    bool at_war(CountryId a, CountryId b) const;
    /// Positions in the world's division list of the divisions standing in the
    /// province, in list order.
    std::span<const std::uint32_t> divisions_at(ProvinceId province) const;
    /// Positions of the country's divisions, in list order.
    std::span<const std::uint32_t> divisions_of(CountryId country) const;
    /// Whether the division at this position is the computer's to move now: trained,
    /// standing, in none of the hour's battles, and in no army or in one without a
    /// standing order that no human commands.
    bool eligible(std::uint32_t division) const { return eligible_[division] != 0; }
    /// The members of the army, counted over every division, trained or not.
    std::uint32_t members(ArmyId army) const;

private:
    std::size_t countries_ = 0;
    std::vector<std::uint64_t> power_;
    /// countries_ x countries_ flags.
    std::vector<std::uint8_t> war_;
    std::vector<std::uint8_t> eligible_;
    /// Grouped lists: the entries of key k are list[first[k] .. first[k + 1]).
    std::vector<std::uint32_t> first_at_;
    std::vector<std::uint32_t> at_;
    std::vector<std::uint32_t> first_of_;
    std::vector<std::uint32_t> of_;
    /// Army ids, ascending, with their member counts.
    std::vector<std::pair<ArmyId, std::uint32_t>> members_;
};

/// The weekly recruit: below its goal (two thirds of the frontier, at least 3,
/// half the frontier more at war, at most 60) a country draws once and raises
/// an armoured division three times in ten when it can afford one, else a line
/// division, at its capital or, when it does not hold it, at the seat of its
/// first held state. Draws nothing at or above the goal.
void recruit(const Geography& geo, const content::Content& content, WorldState& world, const Survey& survey,
             CountryId country, std::span<const FrontierEntry> frontier, std::vector<Command>& commands);

/// Puts the country's trained divisions of no army into its computer-run army
/// with the fewest members that has room for them all (twice the divisions per
/// army), or asks for a new army when none has. Of more free divisions than one
/// army holds, only as many as it holds take part, in list order.
void assign_to_armies(const content::Content& content, const WorldState& world, const Survey& survey,
                      CountryId country, std::vector<Command>& commands);

/// Spreads the trained divisions over the frontier by weight (largest
/// remainders for the rest), keeps those already in place and sends the
/// nearest free ones on the same landmass where divisions are missing, at
/// most 12 moves a day.
void plan_defense(const Geography& geo, const WorldState& world, const Survey& survey, CountryId country,
                  std::span<const FrontierEntry> frontier, std::vector<Command>& commands);

/// From each frontier province, the divisions standing there attack enemy
/// provinces next to it where their attack, lessened by the terrain, is at
/// least one and a half times the defenders' defence, and walk into empty
/// ones one at a time (a lone division stays while enemies stand next to it).
void plan_attacks(const Geography& geo, const content::Content& content, const WorldState& world,
                  const Survey& survey, CountryId country, std::span<const FrontierEntry> frontier,
                  std::vector<Command>& commands);

/// On the first day of a month from April 1936, a country at peace whose
/// alliance is wholly computer-run draws once and, three times in twenty,
/// declares war on its weakest neighbour (guarantors counted) that has less than
/// half its power and no truce or pact with it.
void consider_war(const Geography& geo, WorldState& world, const Survey& survey, CountryId country,
                  std::vector<Command>& commands);

}  // namespace ai

}  // namespace corvane
