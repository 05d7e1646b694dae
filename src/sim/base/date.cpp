/*
 * Converts between civil dates and the game's hour count by counting days in March-based years
 * inside 400-year eras; `make` builds hours from a date and `ymd` reverses the same arithmetic
 * from `day_number`. Floor division keeps hours before 1970 on the right day.
 */
#include "sim/base/date.hpp"

namespace corvane {
namespace {

// Truncation corrected down when signs differ and a remainder exists: floor_div(-1, 24) gives -1,
// not 0; b must not be 0.
constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

}  // namespace

// Days from a civil date by the era method (eras of 400 years, 146097 days),
// in 64-bit arithmetic so that no year overflows.
GameDate GameDate::make(std::int32_t year, std::uint32_t month, std::uint32_t day, std::uint32_t hour) {
    const std::int64_t y = static_cast<std::int64_t>(year) - (month < 3 ? 1 : 0);
    const std::int64_t era = floor_div(y, 400);
    const std::int64_t yoe = y - era * 400;
    const std::int64_t m = month;
    // March is month 0 and February 11, putting the leap day last; hence January and February
    // count to the previous year.
    const std::int64_t mp = month < 3 ? m + 9 : m - 3;
    const std::int64_t doy = (153 * mp + 2) / 5 + static_cast<std::int64_t>(day) - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Check: 1970-01-01 gives era 4, yoe 369, doy 306, doe 135080, days 584388 + 135080 - 719468 =
    // 0.
    const std::int64_t days = era * 146097 + doe - 719468;
    return GameDate{days * 24 + static_cast<std::int64_t>(hour)};
}

std::int64_t GameDate::day_number() const { return floor_div(hours, 24); }

Ymd GameDate::ymd() const {
    const std::int64_t z = day_number() + 719468;
    const std::int64_t era = floor_div(z, 146097);
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    return Ymd{static_cast<std::int32_t>(year), static_cast<std::uint32_t>(month), static_cast<std::uint32_t>(day)};
}

std::uint32_t GameDate::hour() const {
    // For hours = -1, r is -1 and the result 23.
    const std::int64_t r = hours % 24;
    return static_cast<std::uint32_t>(r >= 0 ? r : r + 24);
}

}  // namespace corvane
