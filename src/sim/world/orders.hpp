#pragma once
// Standing orders of armies: hold a line, advance on an objective, wait in reserve.
//
// Every variant carries data, so an order is always written as an object with the
// variant name as its one key: {"Hold":{"provinces":[12,13]}}, {"Advance":{"target":318}},
// {"Reserve":{"province":40}}. Whether an order suits the map (land provinces the
// country holds) is decided when the order is given, not when it is read.

#include <string_view>
#include <variant>
#include <vector>

#include "core/json.hpp"
#include "sim/base/ids.hpp"

namespace corvane {

namespace orders {

/// A line to hold: the army's divisions are spread over these provinces.
struct Hold {
    std::vector<ProvinceId> provinces;

    bool operator==(const Hold&) const = default;

    static constexpr std::string_view variant_name = "Hold";
    static constexpr std::string_view expecting = "struct variant ArmyOrder::Hold";
    template <class V>
    void reflect(V& v) {
        v("provinces", provinces);
    }
};

/// An objective to advance on.
struct Advance {
    ProvinceId target;

    bool operator==(const Advance&) const = default;

    static constexpr std::string_view variant_name = "Advance";
    static constexpr std::string_view expecting = "struct variant ArmyOrder::Advance";
    template <class V>
    void reflect(V& v) {
        v("target", target);
    }
};

/// The province where the army gathers in reserve.
struct Reserve {
    ProvinceId province;

    bool operator==(const Reserve&) const = default;

    static constexpr std::string_view variant_name = "Reserve";
    static constexpr std::string_view expecting = "struct variant ArmyOrder::Reserve";
    template <class V>
    void reflect(V& v) {
        v("province", province);
    }
};

}  // namespace orders

/// The standing order of an army; the variant index is the wire index.
using ArmyOrder = std::variant<orders::Hold, orders::Advance, orders::Reserve>;

}  // namespace corvane
