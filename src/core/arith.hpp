#pragma once
// Integer helpers of the game arithmetic: saturating subtraction, checked and
// saturating multiplication, the per-mille scaling of modifiers, the non-negative
// remainder of periodic tests.

#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>

namespace corvane {

/// a - b, or 0 when b exceeds a (game quantities never go negative).
template <class T>
    requires std::is_unsigned_v<T>
constexpr T sat_sub(T a, T b) {
    return a > b ? T(a - b) : T(0);
}

/// a + b, or the type's maximum on overflow.
template <class T>
    requires std::is_unsigned_v<T>
constexpr T sat_add(T a, T b) {
    T r;
    return __builtin_add_overflow(a, b, &r) ? std::numeric_limits<T>::max() : r;
}

/// a * b, or none when the product does not fit T.
template <class T>
    requires std::is_integral_v<T>
constexpr std::optional<T> checked_mul(T a, T b) {
    T r;
    if (__builtin_mul_overflow(a, b, &r)) return std::nullopt;
    return r;
}

/// a * b, or the type's maximum (minimum for a negative product) on overflow.
template <class T>
    requires std::is_integral_v<T>
constexpr T sat_mul(T a, T b) {
    T r;
    if (!__builtin_mul_overflow(a, b, &r)) return r;
    if constexpr (std::is_signed_v<T>) {
        return ((a < 0) != (b < 0)) ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
    } else {
        return std::numeric_limits<T>::max();
    }
}

/// Scales a value by a modifier sum in per-mille: value * max(0, 1000 + m) / 1000,
/// computed in 64 bits and saturating.
constexpr std::uint64_t apply_permille(std::uint64_t value, std::int64_t modifier) {
    const std::int64_t factor = modifier < -1000 ? 0 : 1000 + modifier;
    const unsigned __int128 scaled = static_cast<unsigned __int128>(value) * static_cast<std::uint64_t>(factor) / 1000;
    return scaled > std::numeric_limits<std::uint64_t>::max() ? std::numeric_limits<std::uint64_t>::max()
                                                               : static_cast<std::uint64_t>(scaled);
}

/// The remainder of a / m rounded toward minus infinity: in [0, m) for a positive
/// m, also for a negative a, so that a period test on a day number before 1970
/// (a negative number) keeps the same rhythm as after it. A period of 0 or less
/// has no remainder and gives 0.
template <class T>
    requires std::is_integral_v<T> && std::is_signed_v<T>
constexpr T floor_mod(T a, T m) {
    if (m <= 0) return 0;
    const T r = a % m;
    return r < 0 ? T(r + m) : r;
}

}  // namespace corvane
