#pragma once
// The steps of a game mode's victory rules: the daily check that decides the
// game, and the set-ups of the front, coalition and operation modes. The records
// are in sim/world/victory.hpp; splitting the countries into teams runs through
// the simulation (sim/game/teams.hpp).

#include <cstdint>
#include <vector>

#include "sim/base/date.hpp"
#include "sim/world/event_fwd.hpp"
#include "sim/world/victory.hpp"

namespace corvane {

struct Geography;
struct WorldState;

namespace victory {

/// Checks the victory objectives once a day and records the outcome once the
/// game is decided: an alliance holding its share of all points wins at once;
/// otherwise the last alliance with a living member wins; otherwise, from the
/// deadline on, the single leader wins or the game is drawn. Returns one
/// GameOver event on the day the outcome is set, nothing on every other day and
/// in a world without victory rules.
std::vector<Event> daily(WorldState& world);

/// The front set-up: the capital of every living country with an alliance number
/// worth 3 points, then every state seat controlled by a country with an
/// alliance number worth 1 (a capital that is a seat keeps its 3); the deadline
/// `days` from now; 70 % of the points win. Replaces any earlier set-up and
/// returns the deadline.
GameDate front(const Geography& geo, WorldState& world, std::uint64_t days);

/// The coalition set-up: every country alone in an alliance of its own (its id +
/// 1000), alliances opened, the front objectives, and 60 % of the points win.
/// Returns the deadline.
GameDate coalition(const Geography& geo, WorldState& world, std::uint64_t days);

/// The operation set-up: the capitals as in the front set-up, then for each
/// alliance number in ascending order the 3 of its own state seats nearest, in
/// land hops, to land held by another alliance (seats no enemy reaches by land
/// come last; ties to the lower province), worth 1 point each; every point is
/// needed to win before the deadline `days` from now. Replaces any earlier set-up.
void operation(const Geography& geo, WorldState& world, std::uint64_t days);

/// The hour `days` after now, or the last hour there is when that lies beyond it.
GameDate days_later(GameDate now, std::uint64_t days);

/// A country's place from west to east in the team split: the x of its
/// capital's centre times 1000 in single precision, rounded half away from
/// zero; out of range saturates, NaN gives 0.
std::int64_t west_east_key(float x);

}  // namespace victory

}  // namespace corvane
