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
#include "core/result.hpp"
#include "sim/game/command_fwd.hpp"
#include "sim/world/ids.hpp"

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

struct Geography;
struct WorldState;
namespace content {
struct Content;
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

/// The day's division moves and order changes that carry out every army's
/// standing order; changes nothing.
std::vector<Command> daily(const Geography& geo, const content::Content& content, const WorldState& world);

}  // namespace orders

}  // namespace corvane
