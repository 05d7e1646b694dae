#include "sim/game/orders.hpp"

#include <type_traits>

#include "sim/game/command_record.hpp"
#include "sim/world/geo.hpp"
#include "sim/world/world.hpp"

namespace corvane::orders {

namespace {

constexpr std::string_view line_on_land = "a line needs land provinces";
constexpr std::string_view objective_on_land = "the objective must be on land";
constexpr std::string_view reserve_held = "reserves gather in land you hold";

bool land(const Geography& geo, ProvinceId p) {
    return p.index() < geo.provinces.size() && !geo.provinces[p.index()].sea;
}

bool held(const WorldState& world, CountryId country, ProvinceId p) {
    return world.provinces[p.index()].controller == country;
}

}  // namespace

Result<Ok, std::string_view> check(const Geography& geo, const WorldState& world, CountryId country,
                                   const ArmyOrder& order) {
    return std::visit(
        [&](const auto& o) -> Result<Ok, std::string_view> {
            using O = std::decay_t<decltype(o)>;
            if constexpr (std::is_same_v<O, Hold>) {
                if (o.provinces.empty()) return Err{line_on_land};
                for (const ProvinceId p : o.provinces) {
                    if (!land(geo, p)) return Err{line_on_land};
                }
            } else if constexpr (std::is_same_v<O, Advance>) {
                if (!land(geo, o.target)) return Err{objective_on_land};
            } else {
                if (!land(geo, o.province) || o.province.index() >= world.provinces.size() ||
                    !held(world, country, o.province))
                    return Err{reserve_held};
            }
            return Ok{};
        },
        order);
}

// Stand-in until standing orders are carried out: armies keep their orders but
// no division is moved by them.
std::vector<Command> daily(const Geography&, const content::Content&, const WorldState&) { return {}; }

}  // namespace corvane::orders
