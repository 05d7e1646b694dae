#pragma once
// The bounds within which a world from outside (a save file, a network snapshot,
// a room file) is accepted: what the game itself can reach in any game it plays,
// with wide room to spare, so that nothing it reads can make a loop, a clock or
// an allocation run away.

#include <cstddef>
#include <cstdint>

namespace corvane::limits {

/// The longest name or text a world holds (country tags and names, template,
/// commander and scientist names), in bytes of UTF-8.
inline constexpr std::size_t name_bytes = 256;

/// The largest save file read, in bytes: a ten-year game saves in a few MiB.
inline constexpr std::uint64_t save_bytes = std::uint64_t{256} << 20;

/// Every date a world holds lies within this many hours of 1970-01-01 either way:
/// a billion years, far inside the years a date prints (signed 32-bit) and the
/// hour count (signed 64-bit), so that no game can run a clock or an age over.
inline constexpr std::int64_t date_hours = std::int64_t{1'000'000'000} * 8766;

/// The id counters of divisions, armies, commanders and fleets stay below this
/// value: half of their 32-bit range is left for the ids a game can still make.
inline constexpr std::uint32_t id_counter = std::uint32_t{1} << 31;

}  // namespace corvane::limits
