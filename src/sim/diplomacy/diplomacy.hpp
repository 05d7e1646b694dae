#pragma once
// Diplomacy between countries: the checks of every diplomatic step, the
// questions asked of relations, peace, pacts and alliances, the answers of
// computer-run addressees and the daily bookkeeping. The records (truces, pacts,
// offers, guarantees) are in sim/world/diplomacy.hpp.

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "sim/base/ids.hpp"
#include "sim/world/command_fwd.hpp"
#include "sim/world/diplomacy.hpp"
#include "sim/world/event_fwd.hpp"

namespace corvane {

struct Geography;
struct WorldState;

namespace diplomacy {

/// A refusal is one of the fixed sentences below; success changes nothing.
using Check = Result<Ok, std::string_view>;

// Lifetimes, in game hours.
inline constexpr std::int64_t offer_hours = 720;
inline constexpr std::int64_t truce_hours = 8760;
inline constexpr std::int64_t pact_hours = 17520;

// -- Checks. Each gives the first sentence whose condition holds, in the order
// listed; none changes the world. Country ids must name existing countries.

/// May a and b exchange peace offers: "not at war", "team wars are fought to the end".
Check check_offer(const WorldState& world, CountryId a, CountryId b);
/// May a propose a pact to b or guarantee b: "not with yourself", "already at war",
/// "no pacts between teams".
Check check_relation(const WorldState& world, CountryId a, CountryId b);
/// May b join a's alliance: "alliances are fixed in this game", "already allies"
/// (the same country or the same number), "cannot ally with an enemy" (b at war
/// with a or a living ally of a), "the alliance is full" (a's alliance already
/// holds max(2, living countries / 3)).
Check check_alliance(const WorldState& world, CountryId a, CountryId b);

// -- Queries.

/// A truce binds a and b now (either order, now < until).
bool truce(const WorldState& world, CountryId a, CountryId b);
/// A non-aggression pact binds a and b now (either order, now < until).
bool pact(const WorldState& world, CountryId a, CountryId b);
/// The countries of the country's alliance, itself included (1 without one).
std::uint32_t members(const WorldState& world, CountryId country);
/// The living owners of land next to the country's own land, ascending, no
/// repeats. Ownership counts, not control.
std::vector<CountryId> neighbours(const Geography& geo, const WorldState& world, CountryId country);
/// How the war between a and b stands from a's side, -1000 to 1000: the share
/// (per mille) of b's population a occupies minus the share of a's that b
/// occupies, 250 more for holding b's capital and 250 less for losing a's own.
std::int64_t war_score(const WorldState& world, CountryId a, CountryId b);
/// The guarantors of the target that join its side against the attacker: alive,
/// not the attacker, not allied with it and not bound to it by a pact now.
/// Ascending, no repeats.
std::vector<CountryId> guarantors_against(const WorldState& world, CountryId target, CountryId attacker);

/// The strength of a country's forces: the power of its trained divisions, summed
/// (saturating).
std::uint64_t military_power(const WorldState& world, CountryId country);
/// Every country's military power, index = CountryId, in one pass over the divisions.
std::vector<std::uint64_t> military_powers(const WorldState& world);

// -- Operations. Called only once their check has passed; they cannot fail.

/// The joiner takes the member's alliance number (or none); the alliance offers
/// between the two, either way, are dropped.
ev::AllianceJoined join_alliance(WorldState& world, CountryId member, CountryId joiner);
/// A pact between a and b for the next 17520 hours, replacing any earlier one;
/// the pact offers between the two, either way, are dropped.
ev::PactSigned sign_pact(WorldState& world, CountryId a, CountryId b);
/// Ends every war between a and b: the provinces one owns and the other controls
/// go back to their owner (White) or to their occupier (KeepHeld), a truce of
/// 8760 hours replaces any earlier one, the peace offers between the two are
/// dropped and each side's forces leave the other's land.
ev::PeaceMade make_peace(const Geography& geo, WorldState& world, CountryId a, CountryId b, PeaceTerms terms);
/// Sends the country's forces home from the other's land: each division standing
/// in a province of the other goes to the country's own province nearest to it
/// (ties to the lower id), each fleet in a port of the other to the lowest
/// numbered sea zone next to that port; both stop moving. A country without land
/// moves nothing; a fleet in a port without a sea neighbour stays.
void go_home(const Geography& geo, WorldState& world, CountryId country, CountryId other);

// -- The answers of a computer-run addressee.

/// Whether the computer-run country takes the proposer's peace: KeepHeld when it
/// wins clearly (150), loses badly (-300) or loses (-150) in a war of a year;
/// White when it loses (-200) or, after 90 days, is not clearly winning (100).
bool ai_accepts(const WorldState& world, CountryId ai, CountryId proposer, PeaceTerms terms);
/// A country at war accepts any pact; one at peace when the proposer has at least
/// seven tenths of its power.
bool ai_accepts_pact(const WorldState& world, CountryId ai, CountryId proposer);
/// Accepted when the proposer fights an enemy of the computer-run country, or
/// when the proposer is at least as strong.
bool ai_accepts_alliance(const WorldState& world, CountryId ai, CountryId proposer);

/// The day's diplomatic bookkeeping and the computer-run countries' diplomatic
/// orders, run at hour 0 of a day: lapsed offers, truces and pacts go, guarantees
/// of a fallen country end; then every 30 days each computer-run country proposes
/// pacts to much stronger neighbours and guarantees much weaker ones, and every
/// 30 days of a war its computer-run sides may offer peace. Only the removals
/// change the world; the orders come back as commands, pacts and guarantees by
/// country then neighbour first, then the peace offers by war, attacker first.
std::vector<Command> daily(const Geography& geo, WorldState& world);

}  // namespace diplomacy

}  // namespace corvane
