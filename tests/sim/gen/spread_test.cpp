// Farthest-point sampling: the grid-and-heap path against the full scan that
// defines it.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "sim/gen/mapgen.hpp"

namespace corvane::mapgen {
namespace {

// Random point sets of the shapes that matter: spread out, clustered, on a
// line, on a coarse lattice full of equal distances, with repeated points,
// and with coordinates that are not finite (which take the scan).
TEST(SpreadOrder, EqualsTheFullScan) {
    std::mt19937 random(22);
    const float inf = std::numeric_limits<float>::infinity();
    for (int round = 0; round < 400; ++round) {
        const std::size_t n = 1 + random() % 300;
        const int shape = round % 5;
        std::vector<float> xs(n);
        std::vector<float> ys(n);
        for (std::size_t i = 0; i < n; ++i) {
            const float u = static_cast<float>(random() % 100000) / 7.0f;
            const float v = static_cast<float>(random() % 100000) / 7.0f;
            switch (shape) {
                case 0: xs[i] = u; ys[i] = v; break;
                case 1: xs[i] = (i % 3 == 0 ? 5000.0f : 0.0f) + u / 1000.0f; ys[i] = v / 1000.0f; break;
                case 2: xs[i] = u; ys[i] = 3.0f; break;
                case 3: xs[i] = static_cast<float>(random() % 8); ys[i] = static_cast<float>(random() % 8); break;
                default:
                    xs[i] = u;
                    ys[i] = i % 17 == 3 ? (i % 2 == 0 ? inf : std::nanf("")) : v;
                    break;
            }
        }
        const auto first = static_cast<std::uint32_t>(random() % n);
        const std::size_t want = 1 + random() % (n + 3);
        ASSERT_EQ(spread_order(xs, ys, first, want), spread_order_scan(xs, ys, first, want)) << "round " << round;
    }
}

}  // namespace
}  // namespace corvane::mapgen
