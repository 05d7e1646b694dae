#pragma once
// Strong identifiers: each id type wraps one unsigned integer and is a type of
// its own, so that an index of one table cannot be passed for another. Ids have
// no arithmetic; they compare and sort by value.

#include <compare>
#include <cstddef>
#include <functional>

namespace corvane {

template <class Tag, class Rep>
struct Id {
    using rep = Rep;
    Rep value{};

    constexpr auto operator<=>(const Id&) const = default;
    /// The value as a position in the list it indexes.
    constexpr std::size_t index() const { return static_cast<std::size_t>(value); }
};

}  // namespace corvane

template <class Tag, class Rep>
struct std::hash<corvane::Id<Tag, Rep>> {
    std::size_t operator()(corvane::Id<Tag, Rep> id) const noexcept { return std::hash<Rep>{}(id.value); }
};
