#pragma once
// Tactics of the two sides of a land battle, recorded per country and battle province.

#include <array>
#include <cstdint>
#include <string_view>

#include "core/json.hpp"
#include "sim/base/date.hpp"
#include "sim/base/ids.hpp"

namespace corvane {

/// A side's tactic. The numbers are the values the interface passes: Standard for
/// either side, Assault, Flank and Barrage for attackers, Hold, Elastic and
/// Counterattack for defenders.
enum class Tactic : std::uint8_t { Standard, Assault, Flank, Barrage, Hold, Elastic, Counterattack };

inline constexpr std::array<std::string_view, 7> tactic_names{"Standard", "Assault", "Flank",        "Barrage",
                                                              "Hold",     "Elastic", "Counterattack"};
constexpr const std::array<std::string_view, 7>& enum_names(Tactic) { return tactic_names; }

/// The tactic one country fights with in the battle over one province; at most one
/// entry per (country, province).
struct BattleTactic {
    CountryId country;
    ProvinceId province;
    Tactic tactic = Tactic::Standard;
    /// The hour the entry was created; changing the tactic keeps it.
    GameDate since;

    bool operator==(const BattleTactic&) const = default;

    static constexpr std::string_view expecting = "struct BattleTactic";
    template <class V>
    void reflect(V& v) {
        v("country", country);
        v("province", province);
        v("tactic", tactic);
        v("since", since);
    }
};

}  // namespace corvane
