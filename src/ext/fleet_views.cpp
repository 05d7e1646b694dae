// The fleet views of the game class (module lib): every fleet's map marker and
// route, one fleet's panel, and the warships a country holds in stock. A moving
// fleet's progress is measured against the distance of its step.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/arith.hpp"
#include "ext/force_views.hpp"
#include "ext/game.hpp"
#include "ext/narrow.hpp"
#include "ext/views.hpp"
#include "sim/content/content.hpp"
#include "sim/war/navy.hpp"

namespace corvane::ext {

using engine::PackedVector2Array;
using engine::Vector2;

namespace {

/// Where a fleet is drawn: at sea the zone's centre; in port 45 % of the way
/// toward the nearest sea neighbour (by squared distance, ties to the earlier
/// neighbour), so the marker sits on the water; moving, the part of its first
/// step it has done, measured by the step's distance.
Vector2 fleet_point(const Geography& geo, const Fleet& f) {
    const ProvinceGeo& here = geo.province(f.location);
    const Vec2 base = here.centre;
    if (f.movement) {
        const ProvinceId next = f.movement->path.at(0);
        return along(base, geo.province(next).centre, f.movement->progress, geo.distance(f.location, next));
    }
    if (here.sea) return views::point(base);
    std::optional<ProvinceId> nearest;
    std::uint64_t best = 0;
    for (const ProvinceId n : here.neighbours) {
        if (!geo.province(n).sea) continue;
        const std::uint64_t d2 = geo.dist2(f.location, n);
        if (!nearest || d2 < best) {
            nearest = n;
            best = d2;
        }
    }
    if (!nearest) return views::point(base);
    const Vec2 sea = geo.province(*nearest).centre;
    return Vector2{base.x + (sea.x - base.x) * 0.45f, base.y + (sea.y - base.y) * 0.45f};
}

}  // namespace

Array CorvaneGame::fleets() const {
    const Geography& geo = sim->geo;
    Array out;
    for (const Fleet& f : sim->state.fleets) {
        const Vector2 pos = fleet_point(geo, f);
        PackedVector2Array path;
        if (f.movement) {
            path.push_back(pos);
            for (const ProvinceId p : f.movement->path) path.push_back(views::centre(geo, p));
        }
        Dictionary d;
        d.set("id", f.id.value);
        d.set("owner", f.owner.value);
        d.set("number", f.number);
        d.set("pos", pos);
        d.set("ships", f.ship_count());
        d.set("organization", f.organization);
        d.set("moving", f.movement.has_value());
        d.set("path", std::move(path));
        d.set("in_port", !geo.province(f.location).sea);
        out.push_back(std::move(d));
    }
    return out;
}

Dictionary CorvaneGame::fleet_info(std::int64_t fleet) const {
    const Geography& geo = sim->geo;
    const WorldState& world = sim->state;
    const FleetId id = narrow::low<FleetId>(fleet);
    const auto found =
        std::find_if(world.fleets.begin(), world.fleets.end(), [&](const Fleet& f) { return f.id == id; });
    if (found == world.fleets.end()) return {};
    const Fleet& f = *found;
    const bool at_sea = geo.province(f.location).sea;

    Array ships;
    const std::vector<content::ShipDef>& classes = sim->content->ships;
    const std::size_t n = std::min(f.ships.size(), classes.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (f.ships[i] != 0) ships.push_back(Dictionary{{"name", classes[i].name}, {"count", f.ships[i]}});
    }
    // Only at sea: a fleet in port does not fight the enemy in the zone outside.
    const bool fighting = at_sea && std::any_of(world.fleets.begin(), world.fleets.end(), [&](const Fleet& other) {
                              return other.location == f.location && world.at_war(f.owner, other.owner);
                          });
    const ProvinceId stop = f.movement ? f.movement->path.at(f.movement->path.size() - 1) : f.location;

    Dictionary out;
    out.set("number", f.number);
    out.set("owner", f.owner.value);
    out.set("ships", std::move(ships));
    out.set("total", f.ship_count());
    out.set("organization", f.organization);
    out.set("location", geo.province(f.location).name);
    out.set("in_port", !at_sea);
    out.set("target", f.movement ? geo.province(stop).name : std::string());
    out.set("fighting", fighting);
    out.set("mission", f.mission ? static_cast<std::int64_t>(f.mission->kind) : std::int64_t{-1});
    out.set("mission_area", f.mission ? geo.province(f.mission->area).name : std::string());
    out.set("mission_here", geo.province(stop).sea ? static_cast<std::int64_t>(stop.value) : std::int64_t{-1});
    return out;
}

std::int64_t CorvaneGame::ships_in_stock(std::int64_t country) const {
    const std::vector<std::uint64_t>& stock = sim->state.country(narrow::low<CountryId>(country)).economy.equipment;
    // A ship equipment that two classes share counts once for each.
    std::uint64_t total = 0;
    for (const content::ShipDef& ship : sim->content->ships) total = sat_add(total, stock.at(ship.equipment.index()));
    return static_cast<std::int64_t>(total);
}

}  // namespace corvane::ext
