#pragma once
// Rng: the one random generator of the simulation and of world creation
// (SplitMix64 over one 64-bit state). Every operation is exactly one draw.

#include <cmath>
#include <cstdint>
#include <string_view>

namespace corvane {

struct Rng {
    std::uint64_t state = 0;

    static constexpr std::uint64_t golden = 0x9E3779B97F4A7C15ULL;

    constexpr std::uint64_t next_u64() {
        state += golden;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }

    /// The upper 32 bits of one draw.
    constexpr std::uint32_t next_u32() { return static_cast<std::uint32_t>(next_u64() >> 32); }

    /// 0 to n - 1 by multiply-shift (no rejection); n = 0 gives 0 and still draws.
    constexpr std::uint32_t below(std::uint32_t n) {
        return static_cast<std::uint32_t>((static_cast<std::uint64_t>(next_u32()) * n) >> 32);
    }

    /// True with probability p: the drawn x is below the least integer not smaller
    /// than p * 2^32, compared exactly in 64-bit floats.
    bool chance(double p) {
        const std::uint32_t x = next_u32();
        return static_cast<double>(x) < std::ceil(p * 4294967296.0);
    }

    /// A 32-bit float in [0, 1) on a grid of 2^-24.
    constexpr float next_f32() { return static_cast<float>(next_u64() >> 40) * 0x1p-24f; }

    bool operator==(const Rng&) const = default;

    static constexpr std::string_view expecting = "struct Rng";
    template <class V>
    void reflect(V& v) {
        v("state", state);
    }
};

}  // namespace corvane
