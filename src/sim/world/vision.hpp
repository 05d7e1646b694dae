#pragma once
// Fog of war: which provinces a country can see.
//
// A country sees through its eyes: the provinces it or an ally controls, and the
// provinces where its own or allied divisions and fleets stand. Each eye reveals
// itself and the ring of its direct neighbours, no further.

#include <cstdint>
#include <vector>

#include "sim/base/ids.hpp"

namespace corvane {

struct Geography;
struct WorldState;

namespace vision {

/// One flag per province of the map (index = ProvinceId): 1 where the country can
/// see, 0 where it cannot. Ownership does not count, control does; whether the
/// countries are alive does not matter.
std::vector<std::uint8_t> visible(const Geography& geo, const WorldState& world, CountryId country);

}  // namespace vision
}  // namespace corvane
