// The route searches' heap: pops come smallest key first, then lowest province,
// whether the keys fit 32 bits, pass them, or a search moves from one to the
// other halfway.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <set>
#include <utility>

#include "sim/base/rng.hpp"
#include "sim/war/routes.hpp"

namespace corvane {
namespace {

using Entry = std::pair<std::uint64_t, std::uint32_t>;

/// A key of one of three kinds: small, around 2^32, or anywhere in 64 bits.
std::uint64_t draw_key(Rng& rng, std::uint32_t kinds) {
    switch (rng.below(kinds)) {
        case 0:
            return rng.below(1000);
        case 1:
            return 0xFFFFFFFFu - 2 + rng.below(5);
        default:
            return rng.below(2) == 0 ? std::numeric_limits<std::uint64_t>::max() - rng.below(3) : rng.next_u64();
    }
}

TEST(RouteHeap, PopsInKeyThenProvinceOrder) {
    // kinds 1: narrow keys only; 3: narrow and wide mixed from the start or
    // after a while; every run pushes and pops in a random interleaving,
    // against an ordered set of the same entries.
    for (std::uint32_t kinds : {1u, 2u, 3u}) {
        for (std::uint64_t seed = 1; seed <= 40; ++seed) {
            Rng rng{seed * 7919 + kinds};
            routes::Heap heap;
            std::set<Entry> want;
            for (int step = 0; step < 400; ++step) {
                const bool wide_now = step > 150;
                if (want.empty() || rng.below(3) != 0) {
                    // Ties of keys are common; provinces keep entries distinct.
                    const Entry e{draw_key(rng, wide_now ? kinds : 1), rng.below(64)};
                    if (!want.insert(e).second) continue;
                    heap.push(e.first, e.second);
                } else {
                    ASSERT_FALSE(heap.empty());
                    EXPECT_EQ(heap.pop(), *want.begin()) << "seed " << seed << " step " << step;
                    want.erase(want.begin());
                }
            }
            while (!want.empty()) {
                ASSERT_FALSE(heap.empty());
                EXPECT_EQ(heap.pop(), *want.begin());
                want.erase(want.begin());
            }
            EXPECT_TRUE(heap.empty());
            // Cleared, it starts narrow again.
            heap.push(5, 1);
            heap.clear();
            EXPECT_TRUE(heap.empty());
            heap.push(3, 2);
            EXPECT_EQ(heap.pop(), (Entry{3, 2}));
        }
    }
}

}  // namespace
}  // namespace corvane
