#pragma once
// Map images and visibility: what the engine draws the world map from.
//
// The province raster and the elevation raster as images, two info textures with
// one texel per province (its colour in a map mode, and packed facts: owner,
// state, flags, terrain), a player's fog-of-war mask, the capitals, a small
// political excerpt for news items, and two point queries.
//
// Every routine reads the map and the world and changes nothing; nothing is kept
// between calls. Colours and flags are worked out once per province, never per
// pixel: the engine finds a pixel's texel from the province raster (column
// id mod 1024, row id div 1024). Only the news excerpt works pixel by pixel.
//
// Failures (an id that names no province or country, image data the engine
// refuses, a news excerpt too large) throw; the engine binding's guard turns
// that into a failed call and the game object stays usable.

#include <array>
#include <cstdint>
#include <vector>

#include "engine/image.hpp"
#include "engine/variant.hpp"
#include "sim/base/ids.hpp"

namespace corvane {
struct Geography;
struct WorldState;
}  // namespace corvane

namespace corvane::ext::map_images {

using Rgb = std::array<std::uint8_t, 3>;

inline constexpr Rgb sea_color{36, 62, 105};
inline constexpr Rgb unowned_land{120, 120, 120};
inline constexpr Rgb no_industry{135, 135, 130};
inline constexpr Rgb supply_not_shown{95, 95, 90};
inline constexpr Rgb border_ink{25, 22, 18};
inline constexpr Rgb ring_ink{10, 10, 10};

/// Colours of the terrain classes (map mode 2), in terrain order.
inline constexpr std::array<Rgb, 8> terrain_colors{{
    {36, 62, 105},    // Ocean
    {150, 180, 100},  // Plains
    {60, 120, 60},    // Forest
    {160, 140, 90},   // Hills
    {125, 115, 110},  // Mountains
    {220, 200, 140},  // Desert
    {90, 125, 105},   // Marsh
    {200, 210, 215},  // Tundra
}};

/// Info textures are this many texels wide; province k sits at (k mod 1024, k div 1024).
inline constexpr std::uint32_t texture_width = 1024;

/// Largest width or height of a news excerpt; larger sides fail the call before
/// anything is allocated (a script could otherwise ask for any amount of memory).
inline constexpr std::int64_t max_news_side = 4096;

/// Bits of a data texel's flags (the low four bits of its B channel).
enum Flag : std::uint32_t {
    flag_land = 1,
    flag_selected = 2,
    flag_occupied = 4,  // map mode 0 only
    flag_hidden = 8,
};

/// The fog-of-war setting of the game object and whether an online session is open.
struct Fog {
    bool on = true;
    bool online = false;
};

/// Heat ramp of t (clamped to 0..1) through three colour stops, in 32-bit floats.
Rgb ramp(float t);
/// Supply ramp of a per-mille supply value (values above 1000 count as 1000).
Rgb supply_color(std::uint32_t value);
/// The colour of state s in map mode 1, a hash on wrapping 32-bit arithmetic.
Rgb state_color(std::uint32_t s);

/// One colour per province of the map, in province order, for a map mode (0
/// political, 1 states, 2 terrain, 3 population density, 4 industry, 5 supply;
/// any other value counts as 0). `player` matters only in mode 5: negative shows
/// every controlled land province, else only those the country (the low 16 bits
/// of `player`) controls.
std::vector<Rgb> province_colors(const Geography& geo, const WorldState& world, std::int64_t mode,
                                 std::int64_t player);

/// An engine image of these bytes, without mipmaps; throws "valid image data"
/// when the engine refuses them.
engine::Ref<engine::Image> image(std::uint64_t width, std::uint64_t height, engine::Image::Format format,
                                  engine::PackedByteArray bytes);

/// One byte per province, 1 = visible to `player`. Everything is visible for a
/// negative player, and with fog off while offline; otherwise the fog of war of
/// the country in the low 16 bits of `player` (which must name a country).
engine::PackedByteArray visibility(const Geography& geo, const WorldState& world, Fog fog, std::int64_t player);

/// The province raster as an RF image: each pixel its province id as a 32-bit float.
engine::Ref<engine::Image> province_map_image(const Geography& geo);
/// The elevation bytes as an L8 image.
engine::Ref<engine::Image> elevation_image(const Geography& geo);

/// [colour texture (RGBA8), data texture (RGBAF)], 1024 x max(1, ceil(n / 1024))
/// texels each; texels past the last province are zero in both.
engine::Array info_images(const Geography& geo, const WorldState& world, Fog fog, std::int64_t mode,
                          std::int64_t selected, std::int64_t player);

/// The province of map pixel (x, y), or -1 outside the map.
std::int64_t province_at(const Geography& geo, std::int64_t x, std::int64_t y);
/// The centre of the province `id` (taken as unsigned 32 bits).
engine::Vector2 province_center(const Geography& geo, std::int64_t id);
/// {"owner", "pos"} of every living country in id order, pos = its capital's centre.
engine::Array capitals(const Geography& geo, const WorldState& world);

/// A political RGB8 excerpt of max(8, width) x max(8, height) pixels centred on
/// `province` (taken as unsigned 32 bits), with owner borders and a ring of
/// radius 24 around the province's centre.
engine::Ref<engine::Image> news_map_image(const Geography& geo, const WorldState& world, std::int64_t province,
                                          std::int64_t width, std::int64_t height);

}  // namespace corvane::ext::map_images
