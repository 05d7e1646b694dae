#pragma once
// What the army, battle and fleet views share: where a walking division is
// drawn, and a lookup of divisions by id built once per call.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/variant.hpp"
#include "sim/war/military.hpp"
#include "sim/world/geo.hpp"
#include "sim/world/world.hpp"

namespace corvane::ext {

/// The point a step has reached: a + t × (b − a) per coordinate in 32-bit
/// floats, with t = min(done / max(length, 1), 1) and both numbers taken as
/// 32-bit floats first.
inline engine::Vector2 along(Vec2 a, Vec2 b, std::uint64_t done, std::uint64_t length) {
    const float t = std::min(static_cast<float>(done) / static_cast<float>(std::max<std::uint64_t>(length, 1)), 1.0f);
    return engine::Vector2{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
}

/// Where a division is drawn: the centre of its province while it stands, else
/// the part of its first step it has done, measured by the step's cost.
inline engine::Vector2 division_point(const Geography& geo, const content::Content& content, const WorldState& world,
                                      const Division& d) {
    const Vec2 a = geo.province(d.location).centre;
    if (!d.movement) return engine::Vector2{a.x, a.y};
    const ProvinceId next = d.movement->path.at(0);
    return along(a, geo.province(next).centre, d.movement->progress,
                 military::step_cost(geo, content, world, d.location, next));
}

/// The divisions of the world by id, answering as `WorldState::division` does
/// (the first division with the id) without a search of the list per lookup.
class DivisionIndex {
public:
    explicit DivisionIndex(const WorldState& world) : world_(world) {
        by_id_.reserve(world.divisions.size());
        for (std::size_t i = 0; i < world.divisions.size(); ++i) by_id_.emplace_back(world.divisions[i].id, i);
        // Equal ids stay in list order, so the first of a run is the first division.
        std::sort(by_id_.begin(), by_id_.end());
    }

    /// The first division with this id, or null.
    const Division* find(DivisionId id) const {
        const auto it = std::lower_bound(by_id_.begin(), by_id_.end(), std::pair{id, std::size_t{0}});
        if (it == by_id_.end() || it->first != id) return nullptr;
        return &world_.divisions[it->second];
    }

private:
    const WorldState& world_;
    std::vector<std::pair<DivisionId, std::size_t>> by_id_;
};

}  // namespace corvane::ext
