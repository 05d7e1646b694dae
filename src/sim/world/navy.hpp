#pragma once
// Fleets of warships and their standing missions.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "sim/base/ids.hpp"
#include "sim/world/military.hpp"

namespace corvane::content {
struct Content;
}

namespace corvane {

/// Patrol: keep watch within two sea hops of the area; Blockade: sit on the area
/// and cut the trade of the coast behind it.
enum class MissionKind : std::uint8_t { Patrol, Blockade };

inline constexpr std::array<std::string_view, 2> mission_kind_names{"Patrol", "Blockade"};
constexpr const std::array<std::string_view, 2>& enum_names(MissionKind) { return mission_kind_names; }

/// A fleet's standing mission.
struct Mission {
    MissionKind kind = MissionKind::Patrol;
    /// The sea zone the mission is about.
    ProvinceId area;

    bool operator==(const Mission&) const = default;

    static constexpr std::string_view expecting = "struct Mission";
    template <class V>
    void reflect(V& v) {
        v("kind", kind);
        v("area", area);
    }
};

/// A group of one country's warships in one sea zone or port.
struct Fleet {
    FleetId id;
    CountryId owner;
    /// Ordinal within the owner's fleets; numbers of gone fleets may be given again.
    std::uint32_t number = 0;
    /// The sea zone, or the port, the fleet is in.
    ProvinceId location;
    /// Ships per ship class (index = position in the content's ship table).
    std::vector<std::uint32_t> ships;
    /// Hull damage per ship class that has not yet sunk a ship.
    std::vector<std::uint32_t> wear;
    /// Readiness, 0 to 1000.
    std::uint32_t organization = 1000;
    std::optional<Movement> movement;
    std::optional<Mission> mission;

    /// Ships of every class together (saturating at the largest u32).
    std::uint32_t ship_count() const;
    /// Whether the fleet has a ship at all: only armed fleets fight, hold seas and
    /// blockade.
    bool armed() const;
    /// Fighting power for comparing fleets: firepower (ships x attack over the
    /// classes) times the hull points left (ships x hull - wear per class, at least
    /// 1 in all). Classes beyond the content's ship table count nothing. Saturates
    /// at the largest u64.
    std::uint64_t power(const content::Content& content) const;

    bool operator==(const Fleet&) const = default;

    static constexpr std::string_view expecting = "struct Fleet";
    template <class V>
    void reflect(V& v) {
        v("id", id);
        v("owner", owner);
        v("number", number);
        v("location", location);
        v("ships", ships);
        v("wear", wear);
        v("organization", organization);
        v("movement", movement);
        v("mission", mission);
    }
};

}  // namespace corvane
