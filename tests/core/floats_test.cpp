// Saturating float-to-integer conversions and the IEEE total order.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "core/floats.hpp"

namespace corvane {
namespace {

constexpr float inf = std::numeric_limits<float>::infinity();
const float nan = std::numeric_limits<float>::quiet_NaN();

TEST(SatCast, FloatToUnsigned32) {
    struct Case {
        float in;
        std::uint32_t out;
    };
    // Fractions truncate toward zero (0.99 gives 0, 1.9 gives 1), and everything below zero, -inf
    // and NaN give 0. 4294967040 is the largest float below 2^32 (floats there are 256 apart) and
    // converts exactly, while 2^32 itself is one past the range and clamps to 4294967295.
    const Case cases[] = {
        {0.0f, 0},           {-0.0f, 0},          {0.99f, 0},
        {1.0f, 1},           {1.9f, 1},           {-0.5f, 0},
        {-1.0f, 0},          {-inf, 0},           {nan, 0},
        {4294967040.0f, 4294967040u},             {4294967296.0f, 4294967295u},
        {1e20f, 4294967295u}, {inf, 4294967295u},
    };
    for (const Case& c : cases) EXPECT_EQ(sat_cast<std::uint32_t>(c.in), c.out) << c.in;
}

TEST(SatCast, FloatToSigned32And64) {
    struct Case {
        float in;
        std::int32_t out;
    };
    // 2147483520 is the largest float below 2^31 (spacing 128) and converts exactly; 2^31 clamps
    // to the maximum, while -2^31 is itself in range and gives the minimum exactly.
    const Case cases[] = {
        {-1.5f, -1},
        {1.5f, 1},
        {2147483520.0f, 2147483520},
        {2147483648.0f, std::numeric_limits<std::int32_t>::max()},
        {-2147483648.0f, std::numeric_limits<std::int32_t>::min()},
        {-3e9f, std::numeric_limits<std::int32_t>::min()},
        {nan, 0},
        {inf, std::numeric_limits<std::int32_t>::max()},
        {-inf, std::numeric_limits<std::int32_t>::min()},
    };
    for (const Case& c : cases) EXPECT_EQ(sat_cast<std::int32_t>(c.in), c.out) << c.in;

    // 9.3e18 lies beyond 2^63 (about 9.22e18), so both signs clamp.
    EXPECT_EQ(sat_cast<std::int64_t>(9.3e18f), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(sat_cast<std::int64_t>(-9.3e18f), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(sat_cast<std::int64_t>(-1234567.0f), -1234567);
    // The double 1.8e19 is exact and below 2^64 (about 1.845e19), so it converts unchanged; 1.9e19
    // lies beyond 2^64 and clamps.
    EXPECT_EQ(sat_cast<std::uint64_t>(1.8e19), 18000000000000000000ull);
    EXPECT_EQ(sat_cast<std::uint64_t>(1.9e19), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(sat_cast<std::uint8_t>(255.9f), 255);
    EXPECT_EQ(sat_cast<std::uint8_t>(256.0f), 255);
    EXPECT_EQ(sat_cast<std::uint8_t>(127.0f), 127);
    // Truncation toward zero turns -2147483648.7 into -2147483648, still in range, and
    // -2147483647.5 into -2147483647.
    EXPECT_EQ(sat_cast<std::int32_t>(-2147483648.7), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(sat_cast<std::int32_t>(-2147483647.5), -2147483647);
}

TEST(TotalOrder, FloatsInOrder) {
    // Each element is strictly above the one before: negative NaN first, then the negatives down
    // to the smallest subnormal, -0 before +0, then the positives and positive NaN last.
    const float ascending[] = {-nan, -inf, -1e30f, -1.0f, -1e-45f, -0.0f, 0.0f, 1e-45f, 1.0f, 1e30f, inf, nan};
    for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
        EXPECT_TRUE(total_less(ascending[i], ascending[i + 1])) << i;
        EXPECT_FALSE(total_less(ascending[i + 1], ascending[i])) << i;
        EXPECT_FALSE(total_less(ascending[i], ascending[i])) << i;
    }
    // Unlike operator<, the total order puts -0.0 below 0.0 and gives NaN a place by its sign; the
    // double overload follows the same order.
    EXPECT_TRUE(total_less(-0.0, 0.0));
    EXPECT_TRUE(total_less(1.0, std::numeric_limits<double>::quiet_NaN()));
    EXPECT_TRUE(total_less(-std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity()));
}

}  // namespace
}  // namespace corvane
