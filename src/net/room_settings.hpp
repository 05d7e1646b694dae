#pragma once
// What a room's creator chooses: the map size, the seed, the library packs and
// the game mode, as the lobby messages carry them and a room keeps them, and
// the map-generation parameters of each map size.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "sim/content/content.hpp"
#include "sim/gen/mapgen.hpp"

namespace corvane::net {

/// The size of a room's map: four generated sizes, or the content's map "world".
enum class MapSize : std::uint8_t { Small, Medium, Large, Huge, World };

inline constexpr std::array<std::string_view, 5> map_size_names{"Small", "Medium", "Large", "Huge", "World"};
/// Spellings in JSON (exact, case-sensitive).
constexpr const auto& enum_names(MapSize) { return map_size_names; }
/// A size is read only from its name: any other JSON type is refused as "variant identifier".
constexpr bool names_only(MapSize) { return true; }

/// The rules a room is played under. Only the names live here; what each mode
/// sets up (teams, victory rules) belongs to the lobby's rooms.
enum class GameMode : std::uint8_t { Free, Coop, Teams, Operation, Front, Coalition };

inline constexpr std::array<std::string_view, 6> game_mode_names{"Free",      "Coop",  "Teams",
                                                                 "Operation", "Front", "Coalition"};
/// Spellings in JSON (exact, case-sensitive).
constexpr const auto& enum_names(GameMode) { return game_mode_names; }
/// A mode is read only from its name: any other JSON type is refused as "variant identifier".
constexpr bool names_only(GameMode) { return true; }

/// A room's settings, as its creator asked them.
struct RoomSettings {
    MapSize size = MapSize::Small;
    std::uint64_t seed = 0;           // seed of the map and of the starting world
    std::vector<std::string> packs;   // ids of the chosen library packs, as asked (dependencies not listed)
    GameMode mode = GameMode::Free;

    bool operator==(const RoomSettings&) const = default;

    static constexpr std::string_view expecting = "struct RoomSettings";
    template <class V>
    void reflect(V& v) {
        v("size", size);
        v("seed", seed);
        v("packs", packs);
        v("mode", mode, json::defaults_to(GameMode::Free));
    }
};

/// The map-generation parameters of a map size with the room's seed, on the
/// room's content:
///
/// | size   | width | height | land ratio | land | sea | countries |
/// |--------|-------|--------|------------|------|-----|-----------|
/// | Small  | 1000  | 500    | 0.42       | 420  | 60  | 10        |
/// | Medium | 1600  | 800    | 0.42       | 1100 | 140 | 22        |
/// | Large  | 2200  | 1100   | 0.42       | 2000 | 240 | 34        |
/// | Huge   | 2800  | 1400   | 0.42       | 3200 | 360 | 48        |
///
/// generated maps all (no predefined map). "World" plays the content's first
/// map with id "world" (`MapGenParams::for_map`), or the "Huge" row when the
/// content has no such map. Never fails.
MapGenParams params_with(MapSize size, std::uint64_t seed, const content::Content& content);

}  // namespace corvane::net
