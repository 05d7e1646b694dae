#pragma once
// How a script's int becomes the field of a command or the id of a query.
//
// Scripts pass ids, indices and counts as engine ints (signed 64 bits). A field
// keeps the low bits of the value that fit its width, in two's complement, so a
// negative value that is neither clamped nor read as "none" becomes a large id
// that names nothing and is refused later by the rule that checks it. Where a
// method says so, the value is first clamped to a range, or a negative value
// means that the optional field is absent.
//
// Each helper takes the target type: a plain unsigned integer or one of the id
// types (CountryId keeps 16 bits, ProvinceId 32, ...).

#include <algorithm>
#include <cstdint>
#include <optional>
#include <type_traits>

#include "core/id.hpp"

namespace corvane::ext::narrow {

namespace detail {

template <class T>
struct Rep {
    using type = T;
};
template <class Tag, class R>
struct Rep<Id<Tag, R>> {
    using type = R;
};

}  // namespace detail

/// The low bits of the value that fit T (an unsigned integer or an id type).
template <class T>
constexpr T low(std::int64_t value) {
    using R = typename detail::Rep<T>::type;
    static_assert(std::is_unsigned_v<R>, "fields narrowed from script ints are unsigned");
    return T{static_cast<R>(static_cast<std::uint64_t>(value))};
}

/// The value clamped to lo..hi, then its low bits.
template <class T>
constexpr T clamped(std::int64_t value, std::int64_t lo, std::int64_t hi) {
    return low<T>(std::clamp(value, lo, hi));
}

/// A negative value counts as 0; then its low bits.
template <class T>
constexpr T at_least_zero(std::int64_t value) {
    return low<T>(std::max<std::int64_t>(value, 0));
}

/// None for a negative value, else its low bits.
template <class T>
constexpr std::optional<T> none_if_negative(std::int64_t value) {
    if (value < 0) return std::nullopt;
    return low<T>(value);
}

}  // namespace corvane::ext::narrow
