#pragma once
// The home front of a country: consumer-goods supply, the morale that follows from
// it, and the penalties low morale puts on the nation.

#include <cstdint>
#include <string_view>

#include "core/json.hpp"
#include "sim/content/common.hpp"

namespace corvane {

struct HomeFront {
    /// Per mille of the civilian factories that make consumer goods.
    std::uint32_t consumer_share = 0;
    /// Consumer factories the population needs, in thousandths of a factory.
    std::uint64_t need = 0;
    /// Consumer factories needed per million people, in thousandths; 0 uses the rules' figure.
    std::uint64_t expected_per_million = 0;
    /// Per mille of the need met by the last economy step, 0 to 2000.
    std::uint32_t satisfaction = 1000;
    /// 0 to 1000.
    std::uint32_t morale = 1000;
    /// 0 calm, 1 discontent, 2 unrest.
    std::uint8_t level = 0;
    /// The national penalty of the home front.
    content::Modifiers penalty;

    bool operator==(const HomeFront&) const = default;

    static constexpr std::string_view expecting = "struct HomeFront";
    template <class V>
    void reflect(V& v) {
        v("consumer_share", consumer_share);
        v("need", need);
        v("expected_per_million", expected_per_million);
        v("satisfaction", satisfaction);
        v("morale", morale);
        v("level", level);
        v("penalty", penalty);
    }
};

}  // namespace corvane
