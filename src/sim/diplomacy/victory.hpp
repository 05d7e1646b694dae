#pragma once
// Victory rules of a game mode: objective provinces worth points, a deadline, the
// share of all points that wins at once, and the outcome once the game is decided.

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "core/json.hpp"
#include "sim/game/event_fwd.hpp"
#include "sim/base/date.hpp"
#include "sim/base/ids.hpp"

namespace corvane {

/// A province worth points to the alliance that controls it.
struct Objective {
    ProvinceId province;
    std::uint32_t points = 0;

    bool operator==(const Objective&) const = default;

    static constexpr std::string_view expecting = "struct Objective";
    template <class V>
    void reflect(V& v) {
        v("province", province);
        v("points", points);
    }
};

namespace victory {

/// The game is won by an alliance.
struct Won {
    std::uint16_t alliance = 0;

    bool operator==(const Won&) const = default;

    static constexpr std::string_view variant_name = "Won";
    static constexpr std::string_view expecting = "struct variant Outcome::Won";
    template <class V>
    void reflect(V& v) {
        v("alliance", alliance);
    }
};

/// The game ends without a winner.
struct Draw {
    static constexpr std::string_view variant_name = "Draw";
    bool operator==(const Draw&) const = default;
};

}  // namespace victory

/// How a game with victory rules ended: {"Won":{"alliance":n}} or "Draw".
using Outcome = std::variant<victory::Won, victory::Draw>;

struct WorldState;
struct Geography;
class Simulation;

/// The objective points an alliance holds.
struct AllianceScore {
    std::uint16_t alliance = 0;
    /// Summed in 64 bits, so that no total of 32-bit points wraps.
    std::uint64_t points = 0;

    bool operator==(const AllianceScore&) const = default;
};

struct Victory {
    /// Objective provinces in set-up order.
    std::vector<Objective> objectives;
    /// From this hour on, the leader wins or the game is drawn.
    GameDate deadline;
    /// None while the game runs; set once.
    std::optional<Outcome> outcome;
    /// Share of all objective points, per mille, that wins at once.
    std::uint32_t win_permille = 1000;

    bool operator==(const Victory&) const = default;

    static constexpr std::string_view expecting = "struct Victory";
    template <class V>
    void reflect(V& v) {
        v("objectives", objectives);
        v("deadline", deadline);
        v("outcome", outcome);
        v("win_permille", win_permille, json::defaults_to<std::uint32_t>(1000));
    }

    /// One entry per alliance number any country carries (alive or not),
    /// ascending, with the points of the objectives whose controller carries it.
    /// Objectives held by a country without an alliance count for nobody.
    std::vector<AllianceScore> scores(const WorldState& world) const;
};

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

/// Splits every country, alive or not, into two teams, west against east, as
/// the team game modes begin: countries ordered by the x of their capital's
/// centre (times 1000, rounded half away from zero) and then by id, the first
/// half (rounded down) in alliance 1 and the rest in alliance 2, each through a
/// `SetAlliance` command queued and then applied with everything queued before
/// it (refusals are dropped). Teams are then locked.
void split_teams(Simulation& sim);

/// A country's place from west to east in the team split: the x of its
/// capital's centre times 1000 in single precision, rounded half away from
/// zero; out of range saturates, NaN gives 0.
std::int64_t west_east_key(float x);

}  // namespace victory

}  // namespace corvane
