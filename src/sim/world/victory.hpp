#pragma once
// Victory rules of a game mode: objective provinces worth points, a deadline, the
// share of all points that wins at once, and the outcome once the game is decided.

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "core/json.hpp"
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

}  // namespace corvane
