#pragma once
// Float helpers of the deterministic arithmetic.
//
// A plain static_cast from a float to an integer type is undefined behaviour
// when the value does not fit, so every float-to-integer conversion of the game
// goes through `sat_cast`: it truncates toward zero, saturates at the ends of
// the target range and turns NaN into 0, the same on every machine.
//
// `total_key` / `total_less` give the IEEE 754 total order: -NaN < -inf < ... <
// -0.0 < +0.0 < ... < +inf < +NaN, one strict order over all bit patterns, so
// sorting floats never meets an incomparable pair.

#include <bit>
#include <concepts>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace corvane {

/// Converts a float or double to the integer type I: truncation toward zero,
/// saturation at I's minimum and maximum, NaN gives 0.
template <std::integral I, std::floating_point F>
constexpr I sat_cast(F v) {
    // 2^(digits) is exactly representable in every floating type we use; any value
    // at or above it does not fit (for signed I, digits excludes the sign bit).
    constexpr F limit = static_cast<F>(static_cast<long double>(std::numeric_limits<I>::max()) + 1.0L);
    if (v != v) return I(0);
    if (v >= limit) return std::numeric_limits<I>::max();
    if constexpr (std::is_signed_v<I>) {
        // The minimum -2^digits is exact too; everything at or below it saturates.
        if (v <= -limit) return std::numeric_limits<I>::min();
    } else {
        // Everything below 1 truncates to 0 or lies below the range.
        if (v < F(1)) return I(0);
    }
    return static_cast<I>(v);
}

/// The sort key of a float in the IEEE total order, as a signed integer.
constexpr std::int32_t total_key(float v) {
    const std::int32_t bits = std::bit_cast<std::int32_t>(v);
    // Negative values: flip every bit but the sign so larger magnitudes sort lower.
    return bits ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
}

/// The sort key of a double in the IEEE total order, as a signed integer.
constexpr std::int64_t total_key(double v) {
    const std::int64_t bits = std::bit_cast<std::int64_t>(v);
    return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
}

/// a < b in the IEEE total order.
template <std::floating_point F>
constexpr bool total_less(F a, F b) {
    return total_key(a) < total_key(b);
}

}  // namespace corvane
