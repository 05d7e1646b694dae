#pragma once
// Wars between countries and the land battles of the current hour.

#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "sim/base/date.hpp"
#include "sim/base/ids.hpp"

namespace corvane {

/// Two countries at war; the relation is symmetric, the roles record who declared.
struct War {
    CountryId attacker;
    CountryId defender;
    /// The hour the war began.
    GameDate since;

    bool operator==(const War&) const = default;

    static constexpr std::string_view expecting = "struct War";
    template <class V>
    void reflect(V& v) {
        v("attacker", attacker);
        v("defender", defender);
        v("since", since);
    }
};

/// One hour of fighting over a land province; the list is rebuilt every hour.
struct Battle {
    ProvinceId province;
    /// Divisions advancing into the province, in division-list order.
    std::vector<DivisionId> attackers;
    /// Trained enemy divisions standing in the province when the battle was opened.
    std::vector<DivisionId> defenders;

    bool operator==(const Battle&) const = default;

    static constexpr std::string_view expecting = "struct Battle";
    template <class V>
    void reflect(V& v) {
        v("province", province);
        v("attackers", attackers);
        v("defenders", defenders);
    }
};

}  // namespace corvane
