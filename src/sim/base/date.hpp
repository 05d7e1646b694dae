#pragma once
// GameDate: the game clock, in whole hours since 1970-01-01 00:00 of the
// proleptic Gregorian calendar (no time zones, no leap seconds).

#include <cstdint>
#include <string_view>

namespace corvane {

/// A calendar date.
struct Ymd {
    std::int32_t year = 0;
    std::uint32_t month = 1;  // 1 to 12
    std::uint32_t day = 1;    // 1 to 31
    bool operator==(const Ymd&) const = default;
};

struct GameDate {
    std::int64_t hours = 0;

    /// The date of a civil date and hour. Out-of-range arguments roll over:
    /// month 13 is January of the next year, day 0 the last day of the month before.
    static GameDate make(std::int32_t year, std::uint32_t month, std::uint32_t day, std::uint32_t hour);

    /// The calendar date of the day this hour lies in.
    Ymd ymd() const;
    /// Hour of the day, 0 to 23.
    std::uint32_t hour() const;
    /// Day number since 1970-01-01 (day 0), rounded toward negative infinity.
    std::int64_t day_number() const;

    auto operator<=>(const GameDate&) const = default;

    static constexpr std::string_view expecting = "struct GameDate";
    template <class V>
    void reflect(V& v) {
        v("hours", hours);
    }
};

}  // namespace corvane
