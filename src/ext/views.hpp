#pragma once
// The conversions every view of the game class shares: script ints narrowed to
// ids, ids checked against the list they index, unsigned amounts as engine
// ints, map points, country colours, and -1 for an id that is absent.
//
// Views read the simulation and build new engine values on each call; an id
// that must index a world list and names nothing fails the call through the
// binding's guard (std::out_of_range with the id in the message).

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/id.hpp"
#include "engine/variant.hpp"
#include "sim/world/geo.hpp"

namespace corvane::ext::views {

/// A script int as an id of type IdT: its low 16 or 32 bits, so -1 becomes
/// 65535 or 4294967295 and a value whose low bits name a record names it.
template <class IdT>
constexpr IdT narrow(std::int64_t value) {
    return IdT{static_cast<typename IdT::rep>(value)};
}

/// Fails the call unless `id` indexes a list of `size` entries; `what` names the
/// record in the message ("no province 4294967295").
template <class IdT>
void require(IdT id, std::size_t size, std::string_view what) {
    if (id.index() >= size) throw std::out_of_range("no " + std::string(what) + " " + std::to_string(id.value));
}

/// Unsigned amounts as an engine PackedInt64Array: each value's bits read as a
/// signed 64-bit int (a value from 2^63 up would show negative; amounts never
/// come near).
inline engine::PackedInt64Array packed_i64(std::span<const std::uint64_t> values) {
    engine::PackedInt64Array out;
    out.reserve(values.size());
    for (const std::uint64_t v : values) out.push_back(static_cast<std::int64_t>(v));
    return out;
}

/// A map point (map cell coordinates) as an engine Vector2.
inline engine::Vector2 point(Vec2 p) { return engine::Vector2{p.x, p.y}; }

/// The centre of a province as an engine Vector2; the id must be of the map.
inline engine::Vector2 centre(const Geography& geo, ProvinceId province) {
    return point(geo.province(province).centre);
}

/// A colour of three bytes (red, green, blue) as an engine Color: each byte / 255
/// in 32-bit floats, alpha 1.
inline engine::Color color(const std::array<std::uint8_t, 3>& rgb) {
    return engine::Color{static_cast<float>(rgb[0]) / 255.0f, static_cast<float>(rgb[1]) / 255.0f,
                         static_cast<float>(rgb[2]) / 255.0f, 1.0f};
}

/// An optional id or index as an engine int: its value, or -1 when absent.
template <class T>
std::int64_t or_none(const std::optional<T>& value) {
    if (!value) return -1;
    if constexpr (std::is_integral_v<T>) {
        return static_cast<std::int64_t>(*value);
    } else {
        return static_cast<std::int64_t>(value->value);
    }
}

}  // namespace corvane::ext::views
