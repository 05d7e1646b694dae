#include "net/room_settings.hpp"

namespace corvane::net {
namespace {

/// One generated size: the grid and the counts, with the shared land ratio.
MapGenParams generated(std::uint64_t seed, std::uint32_t width, std::uint32_t height, std::uint32_t land,
                       std::uint32_t sea, std::uint32_t countries) {
    return MapGenParams{seed, width, height, 0.42f, land, sea, countries, std::nullopt};
}

}  // namespace

MapGenParams params_with(MapSize size, std::uint64_t seed, const content::Content& content) {
    switch (size) {
        case MapSize::Small: return generated(seed, 1000, 500, 420, 60, 10);
        // The default new game (`MapGenParams::defaults()`, which `corvane run`
        // plays) is a Medium room of seed 1936, so a lockstep game of such a room
        // can be compared with a run of the command-line program.
        case MapSize::Medium: return generated(seed, 1600, 800, 1100, 140, 22);
        case MapSize::Large: return generated(seed, 2200, 1100, 2000, 240, 34);
        case MapSize::Huge: break;
        case MapSize::World:
            for (const content::MapDef& map : content.maps) {
                if (map.id == "world") return MapGenParams::for_map(map, seed);
            }
            break;
    }
    return generated(seed, 2800, 1400, 3200, 360, 48);
}

}  // namespace corvane::net
