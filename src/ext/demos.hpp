#pragma once
// The demonstration drivers' shared pieces: where a country meets a foreign one
// on the map, and how many hours the standing-orders demonstration runs.

#include <cstdint>
#include <optional>

#include "sim/world/geo.hpp"
#include "sim/world/world.hpp"

namespace corvane::ext::demos {

/// A province of the country, a neighbour owned by another country, and that
/// neighbour's owner.
struct BorderPair {
    ProvinceId province;
    ProvinceId neighbour;
    CountryId enemy;

    bool operator==(const BorderPair&) const = default;
};

/// The first border of the country: its provinces in id order, each one's
/// neighbours in list order, the first neighbour owned by another country wins.
/// With `land_only` a sea neighbour never counts. None when the country owns
/// no province touching a foreign one.
std::optional<BorderPair> border_pair(const Geography& geo, const WorldState& world, CountryId country,
                                      bool land_only);

/// The most days one standing-orders demonstration runs: ten game years.
inline constexpr std::int64_t max_order_days = 3650;

/// The hours the standing-orders demonstration runs for `days`: clamped to
/// 0..max_order_days, 24 hours each.
constexpr std::uint32_t order_ticks(std::int64_t days) {
    const std::int64_t clamped = days < 0 ? 0 : days > max_order_days ? max_order_days : days;
    return static_cast<std::uint32_t>(clamped * 24);
}

}  // namespace corvane::ext::demos
