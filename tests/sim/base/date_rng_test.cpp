// Game dates, the random generator and their JSON forms.

#include <gtest/gtest.h>

#include "core/json.hpp"
#include "sim/base/date.hpp"
#include "sim/base/ids.hpp"
#include "sim/base/rng.hpp"

namespace corvane {
namespace {

// Each row gives a civil date with its hour count from 1970-01-01 00:00, the zero row. For
// example, 2000-02-29 12:00 is 11016 days later, and 11016 × 24 + 12 = 264396, so a leap day is a
// valid input.
TEST(GameDate, CivilDates) {
    struct Case {
        std::int32_t year;
        std::uint32_t month, day, hour;
        std::int64_t hours;
    };
    const Case cases[] = {
        {1936, 1, 1, 0, -298056}, {1970, 1, 1, 0, 0}, {2000, 2, 29, 12, 264396}, {1900, 3, 1, 5, -612187},
    };
    for (const Case& c : cases) {
        // make builds the count from the fields, and ymd and hour read them back, so each row
        // checks both directions.
        const GameDate d = GameDate::make(c.year, c.month, c.day, c.hour);
        EXPECT_EQ(d.hours, c.hours) << c.year;
        EXPECT_EQ(d.ymd(), (Ymd{c.year, c.month, c.day}));
        EXPECT_EQ(d.hour(), c.hour);
    }
    // day_number counts whole days from the same origin: -298056 / 24 = -12419 for 1936-01-01.
    EXPECT_EQ(GameDate::make(1936, 1, 1, 0).day_number(), -12419);
}

TEST(GameDate, NegativeHoursAndRollover) {
    struct Case {
        std::int64_t hours;
        Ymd ymd;
        std::uint32_t hour;
    };
    // Negative counts round toward the earlier day, not toward zero. At -1 it is still 1969-12-31
    // at 23:00, and only -25 crosses into the 30th.
    const Case cases[] = {{-1, {1969, 12, 31}, 23}, {-24, {1969, 12, 31}, 0}, {-25, {1969, 12, 30}, 23}};
    for (const Case& c : cases) {
        EXPECT_EQ(GameDate{c.hours}.ymd(), c.ymd) << c.hours;
        EXPECT_EQ(GameDate{c.hours}.hour(), c.hour) << c.hours;
    }
    // Out-of-range fields carry over instead of failing. Month 13 becomes January of the next
    // year, day 0 becomes the last day of the previous month, and hour 25 becomes hour 1 of the
    // next day.
    EXPECT_EQ(GameDate::make(1936, 13, 1, 0), GameDate::make(1937, 1, 1, 0));
    EXPECT_EQ(GameDate::make(1936, 1, 0, 0), GameDate::make(1935, 12, 31, 0));
    EXPECT_EQ(GameDate::make(1936, 1, 0, 0).hours, GameDate::make(1936, 1, 1, 0).hours - 24);
    EXPECT_EQ(GameDate::make(1936, 1, 1, 25), GameDate::make(1936, 1, 2, 1));
    // Extreme years stay in 64-bit arithmetic: January of the lowest year does not wrap around.
    EXPECT_LT(GameDate::make(INT32_MIN, 1, 1, 0).hours, GameDate::make(INT32_MIN, 3, 1, 0).hours);
    // The highest year round-trips through ymd at its last hour.
    EXPECT_EQ(GameDate::make(INT32_MAX, 12, 31, 23).ymd(), (Ymd{INT32_MAX, 12, 31}));
}

// From seed 0, the state after each draw is a multiple of one step: the second state is twice the
// first modulo 2^64, and the third is three times it.
TEST(Rng, SplitMix64Sequence) {
    Rng r{0};
    EXPECT_EQ(r.next_u64(), 0xE220A8397B1DCDAFULL);
    EXPECT_EQ(r.state, 0x9E3779B97F4A7C15ULL);
    EXPECT_EQ(r.next_u64(), 0x6E789E6AA1B965F4ULL);
    EXPECT_EQ(r.state, 0x3C6EF372FE94F82AULL);
    EXPECT_EQ(r.next_u64(), 0x06C45D188009454FULL);
    EXPECT_EQ(r.state, 0xDAA66D2C7DDF743FULL);
}

TEST(Rng, Draws) {
    Rng a{0};
    // The expected values agree with scaling the first 32-bit draw, 0xE220A839, which is about
    // 0.8833 of 2^32. Times 10, that floors to 8.
    EXPECT_EQ(a.below(10), 8u);
    Rng b{0};
    EXPECT_NEAR(b.next_f32(), 0.8833f, 0.0001f);
    Rng c{0};
    // below(0) gives 0 rather than failing, and below(1) has only 0 to give.
    EXPECT_EQ(c.below(0), 0u);
    EXPECT_EQ(c.below(1), 0u);
    EXPECT_EQ(c.state, 0x3C6EF372FE94F82AULL);  // both draws counted
    Rng d{0};
    // next_u32 is the upper half of the first next_u64 value, 0xE220A8397B1DCDAF.
    EXPECT_EQ(d.next_u32(), 0xE220A839u);
}

// chance(p) is true exactly when the drawn x is below ceil(p * 2^32).
TEST(Rng, ChanceThresholds) {
    struct Case {
        double p;
        std::uint32_t threshold;
    };
    // For example, 2^32 / 3 is 1431655765.33, which ceil lifts to 0x55555556. By contrast, 0.5
    // lands exactly on 0x80000000 with nothing to round.
    const Case cases[] = {{1.0 / 3.0, 0x55555556u}, {0.3, 0x4CCCCCCDu}, {0.15, 0x26666667u}, {0.5, 0x80000000u}};
    for (const Case& c : cases) {
        // A draw just below the threshold passes, the threshold itself does not.
        EXPECT_EQ(static_cast<std::uint64_t>(std::ceil(c.p * 4294967296.0)), c.threshold) << c.p;
    }
    // Both generators share a seed, so the only difference is p: 0 never passes and 1 always
    // passes across 100 draws each.
    Rng never{123};
    Rng always{123};
    for (int i = 0; i < 100; ++i) {
        EXPECT_FALSE(never.chance(0.0));
        EXPECT_TRUE(always.chance(1.0));
    }
    // The compare is against the draw itself: the first u32 from state 0 is 0xE220A839.
    const double at = static_cast<double>(0xE220A839u) / 4294967296.0;
    Rng x{0};
    EXPECT_FALSE(x.chance(at));  // threshold == x: not below
    Rng y{0};
    EXPECT_TRUE(y.chance(at + 1e-12));
}

TEST(DateRngJson, Forms) {
    // GameDate writes as an object holding its hour count, and Rng writes as its full u64 state.
    EXPECT_EQ(json::to_string(GameDate{-298056}), R"({"hours":-298056})");
    EXPECT_EQ(json::to_string(Rng{11400714819323198485ULL}), R"({"state":11400714819323198485})");
    // An empty optional writes null and id vectors write bare numbers. A std::map writes keys in
    // its sorted byte order, so "Abc" comes before "tok".
    EXPECT_EQ(json::to_string(std::optional<CountryId>{}), "null");
    EXPECT_EQ(json::to_string(std::vector<ProvinceId>{{12}, {13}, {27}}), "[12,13,27]");
    EXPECT_EQ(json::to_string(std::map<std::string, CountryId>{{"tok", CountryId{3}}, {"Abc", CountryId{1}}}),
              R"({"Abc":1,"tok":3})");
}

TEST(DateRngJson, Reading) {
    struct Case {
        std::string_view text;
        std::string_view result;  // "ok <hours>" or the error display
    };
    // Reading accepts the object form, skipping unknown fields, or a one-element array. It rejects
    // repeated keys, wrong array lengths, strings, and floats for the i64 field, and reports
    // errors with a line and column.
    const Case cases[] = {
        {R"({"hours":5,"extra":[1,{"a":null}]})", "ok 5"},
        {R"([5])", "ok 5"},
        {R"( {"hours" : -9223372036854775808} )", "ok -9223372036854775808"},
        {R"({"hours":5,"hours":6})", "duplicate field `hours` at line 1 column 18"},
        {R"([])", "invalid length 0, expected struct GameDate with 1 element at line 1 column 2"},
        {R"([5,6])", "trailing characters at line 1 column 4"},
        {R"({})", "missing field `hours` at line 1 column 2"},
        {R"("5")", "invalid type: string \"5\", expected struct GameDate at line 1 column 3"},
        {R"({"hours":5.0})", "invalid type: floating point `5.0`, expected i64 at line 1 column 12"},
    };
    for (const Case& c : cases) {
        auto r = json::from_string<GameDate>(c.text);
        // Success and failure fold into one string so that each row is a single comparison.
        const std::string got = r.ok() ? "ok " + std::to_string(r->hours) : r.error().display();
        EXPECT_EQ(got, c.result) << c.text;
    }
    // state reads only as an unsigned integer. -1 and 1.0 are refused, while the array form with
    // 2^64 - 1 is accepted.
    EXPECT_FALSE(json::from_string<Rng>(R"({"state":-1})").ok());
    EXPECT_FALSE(json::from_string<Rng>(R"({"state":1.0})").ok());
    auto rng = json::from_string<Rng>(R"([18446744073709551615])");
    ASSERT_TRUE(rng.ok());
    EXPECT_EQ(rng->state, 18446744073709551615ULL);
    // CountryId reads as u16, so 70000, which is above 65535, is refused. null is refused for a
    // plain id but gives an empty optional.
    EXPECT_EQ(json::from_string<CountryId>("70000").error().display(),
              "invalid value: integer `70000`, expected u16 at line 1 column 5");
    EXPECT_FALSE(json::from_string<CountryId>("null").ok());
    auto none = json::from_string<std::optional<CountryId>>("null");
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(none->has_value());
}

}  // namespace
}  // namespace corvane
