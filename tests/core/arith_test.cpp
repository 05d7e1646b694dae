// Game arithmetic helpers.

#include "core/arith.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace corvane {
namespace {

TEST(Arith, FloorMod) {
    struct Case {
        std::int64_t a;
        std::int64_t m;
        std::int64_t r;
    };
    constexpr std::int64_t least = std::numeric_limits<std::int64_t>::min();
    const Case cases[] = {
        {0, 7, 0},   {6, 7, 6},   {7, 7, 0},   {13, 7, 6},  {-1, 7, 6},
        {-7, 7, 0},  {-8, 7, 6},  {-12419, 7, 6}, {-12419, 30, 1},
        {least, 7, 6}, {least, 1, 0},
        // No period: no remainder, and no division by zero.
        {5, 0, 0},  {-5, -3, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(floor_mod(c.a, c.m), c.r) << c.a << " mod " << c.m;
    static_assert(floor_mod<std::int32_t>(-1, 24) == 23);
}

}  // namespace
}  // namespace corvane
