#pragma once
// Country labels and leader portraits.
//
// A label lays a country's name across its largest connected territory: the
// origin is the cell-weighted centre of the territory's provinces, the angle its
// principal axis (never steeper than 1.05 radians, so no label stands upright),
// the baseline a gentle parabola fitted through the province centres, and the
// font size fills the territory without leaving 6..90. All label arithmetic is
// in 64-bit floats; origin and curve are handed over as 32-bit floats.
//
// Portraits hand every country a picture from a pool, shuffled by a seed made
// from the country names alone, so the same names always get the same pictures.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/variant.hpp"
#include "sim/base/ids.hpp"

namespace corvane {
struct Geography;
struct WorldState;
}  // namespace corvane

namespace corvane::ext::labels {

/// Territories smaller than this many cells get no label.
inline constexpr std::uint64_t min_label_cells = 300;
/// Largest pool of portraits; a larger one fails the call (the shuffled list
/// would need 4 bytes and one draw per entry).
inline constexpr std::int64_t max_portrait_pool = 1 << 20;

/// The geometry of one country's label.
struct Label {
    std::string text;
    double cx = 0.0;  // origin, map pixels
    double cy = 0.0;
    double angle = 0.0;  // radians, within -1.05..1.05
    double a = 0.0;      // baseline v = a u^2 + b u + c
    double b = 0.0;
    double c = 0.0;
    double u_from = 0.0;
    double u_to = 0.0;
    double font_size = 0.0;
    double length = 0.0;     // L: extent of the territory along the axis
    double thickness = 0.0;  // T: extent across it
};

/// The label of a country, or none when its largest territory is below 300 cells.
std::optional<Label> country_label(const Geography& geo, const WorldState& world, CountryId country);

/// The Dictionary of a label: "text", "origin", "angle", "curve", "u_from", "u_to", "font_size".
engine::Dictionary to_dictionary(const Label& label);

/// The labels of every living country that has one, in country id order.
engine::Array country_labels(const Geography& geo, const WorldState& world);

/// The font size for a name of `characters` Unicode scalar values on a territory
/// of length L and thickness T.
double font_size(std::size_t characters, double length, double thickness);

/// Number of Unicode scalar values of UTF-8 text.
std::size_t characters(std::string_view text);

/// One portrait index per country in id order, from a pool of max(pool, 1) pictures.
engine::PackedInt32Array leader_portraits(const WorldState& world, std::int64_t pool);

}  // namespace corvane::ext::labels
