// Value noise: reference values and bit-for-bit repetition from a seed.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "sim/gen/noise.hpp"

namespace corvane {
namespace {

TEST(Noise, ReferenceValues) {
    // Values worked out independently, operation by operation in 32-bit floats.
    struct Case {
        float x, y;
        std::uint32_t seed, octaves;
        float value;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 0, 1, 0.0f},  // the origin corner hashes to 0 and the blend weights are 0
        {0.5f, 0.5f, 0, 1, 0x1.1b9d84p-1f},
        {3.0f, 7.0f, 42, 1, 0x1.e9035ap-1f},  // an integer point is its corner value
        {-0.5f, 0.25f, 7, 2, 0x1.ab126ap-2f},
        {12.34f, -5.67f, 1936, 3, 0x1.7c422cp-2f},
        {100.1f, 200.2f, 123456789, 4, 0x1.4424d6p-1f},
        {0.001f, 0.002f, 4294967295u, 4, 0x1.3c8f5ep-1f},
        // -0.5 lies in cell -1 with weight 0.5, between the corners at -1 and 0.
        {-0.5f, 0.0f, 5, 1, 0x1.33dcdcp-1f},
        {-1.0f, 0.0f, 5, 1, 0x1.abc468p-1f},
        {0.0f, 0.0f, 5, 1, 0x1.77eaap-2f},
    };
    for (const Case& c : cases) {
        const float v = noise::fbm(c.x, c.y, c.seed, c.octaves);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(v), std::bit_cast<std::uint32_t>(c.value))
            << c.x << "," << c.y << " seed " << c.seed << ": " << v;
    }
    EXPECT_TRUE(std::isnan(noise::fbm(1.5f, 2.5f, 3, 0)));
}

TEST(Noise, StaysInUnitRangeAndRepeats) {
    for (int i = 0; i < 2000; ++i) {
        const float x = static_cast<float>(i) * 0.37f - 300.0f;
        const float y = static_cast<float>(i) * -1.13f + 50.0f;
        const float v = noise::fbm(x, y, static_cast<std::uint32_t>(i) * 2654435761u, 1 + i % 4);
        ASSERT_GE(v, 0.0f);
        ASSERT_LE(v, 1.0f);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(v),
                  std::bit_cast<std::uint32_t>(noise::fbm(x, y, static_cast<std::uint32_t>(i) * 2654435761u, 1 + i % 4)));
    }
}

}  // namespace
}  // namespace corvane
