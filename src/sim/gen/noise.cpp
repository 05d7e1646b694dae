#include "sim/gen/noise.hpp"

#include <cmath>

#include "core/floats.hpp"

namespace corvane::noise {

namespace {

constexpr std::uint32_t seed_factor = 668265261u;  // 0x27D4EB2D
constexpr std::uint32_t x_factor = 0x85EBCA6Bu;
constexpr std::uint32_t y_factor = 0xC2B2AE35u;
constexpr std::uint32_t octave_step = 0x9D869911u;

/// The value in [0, 1] of the lattice corner with hashed coordinates (hx, hy).
inline float corner(std::uint32_t s, std::uint32_t hx, std::uint32_t hy) {
    std::uint32_t h = s ^ hx ^ hy;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return static_cast<float>(h) * 0x1p-32f;
}

/// The lattice cell of a coordinate: its hash factor times the floor as a
/// saturated integer, and the smoothstep weight of the position inside it.
inline void lattice(float p, std::uint32_t factor, std::uint32_t& hash, float& weight) {
    const float f = std::floor(p);
    const auto i = static_cast<std::uint32_t>(sat_cast<std::int32_t>(f));
    const float t = p - f;
    weight = (3.0f - (t + t)) * (t * t);
    hash = i * factor;
}

}  // namespace

float fbm(float x, float y, std::uint32_t seed, std::uint32_t octaves) {
    std::uint32_t s = seed * seed_factor;
    float amplitude = 1.0f;
    float frequency = 1.0f;
    float sum = 0.0f;
    float total = 0.0f;
    for (std::uint32_t o = 0; o < octaves; ++o) {
        const float px = x * frequency;
        const float py = y * frequency;
        std::uint32_t hx0, hy0;
        float sx, sy;
        lattice(px, x_factor, hx0, sx);
        lattice(py, y_factor, hy0, sy);
        const std::uint32_t hx1 = hx0 + x_factor;  // the hash of ix + 1
        const std::uint32_t hy1 = hy0 + y_factor;
        const float c00 = corner(s, hx0, hy0);
        const float c10 = corner(s, hx1, hy0);
        const float c01 = corner(s, hx0, hy1);
        const float c11 = corner(s, hx1, hy1);
        const float a = (c10 - c00) * sx + c00;
        const float b = (c11 - c01) * sx + c01;
        const float blend = (b - a) * sy + a;
        sum = sum + blend * amplitude;
        total = total + amplitude;
        frequency = frequency + frequency;
        amplitude = amplitude * 0.5f;
        s = s + octave_step;
    }
    return sum / total;
}

GridSampler::GridSampler(std::span<const float> xs, std::uint32_t seed, std::uint32_t octaves)
    : xs_(xs), total_(0.0f), octave_(octaves) {
    std::uint32_t s = seed * seed_factor;
    float amplitude = 1.0f;
    float frequency = 1.0f;
    for (std::uint32_t o = 0; o < octaves; ++o) {
        octave_[o] = Octave{s, amplitude, frequency};
        total_ = total_ + amplitude;
        frequency = frequency + frequency;
        amplitude = amplitude * 0.5f;
        s = s + octave_step;
    }
    if (xs.size() <= max_cached_columns) {
        columns_.resize(xs.size() * octaves);
        for (std::uint32_t o = 0; o < octaves; ++o)
            for (std::size_t i = 0; i < xs.size(); ++i) {
                Column& c = columns_[o * xs.size() + i];
                lattice(xs[i] * octave_[o].frequency, x_factor, c.hx0, c.sx);
            }
    }
}

void GridSampler::row(float y, std::span<float> out) const {
    const std::size_t width = xs_.size();
    for (std::size_t i = 0; i < width; ++i) out[i] = 0.0f;
    const bool cached_columns = !columns_.empty() || width == 0;
    for (std::size_t k = 0; k < octave_.size(); ++k) {
        const Octave& o = octave_[k];
        const Column* columns = cached_columns ? columns_.data() + k * width : nullptr;
        std::uint32_t hy0;
        float sy;
        lattice(y * o.frequency, y_factor, hy0, sy);
        const std::uint32_t hy1 = hy0 + y_factor;
        // The corners of the lattice square last sampled; squares of different
        // columns have different hashes, since the hash factor is odd.
        std::uint32_t cached = 0;
        float c00 = 0, c10 = 0, c01 = 0, c11 = 0;
        bool have = false;
        for (std::size_t i = 0; i < width; ++i) {
            std::uint32_t hx0;
            float sx;
            if (cached_columns) {
                hx0 = columns[i].hx0;
                sx = columns[i].sx;
            } else {
                lattice(xs_[i] * o.frequency, x_factor, hx0, sx);
            }
            if (!have || hx0 != cached) {
                const std::uint32_t hx1 = hx0 + x_factor;
                c00 = corner(o.s, hx0, hy0);
                c10 = corner(o.s, hx1, hy0);
                c01 = corner(o.s, hx0, hy1);
                c11 = corner(o.s, hx1, hy1);
                cached = hx0;
                have = true;
            }
            const float a = (c10 - c00) * sx + c00;
            const float b = (c11 - c01) * sx + c01;
            const float blend = (b - a) * sy + a;
            out[i] = out[i] + blend * o.amplitude;
        }
    }
    for (std::size_t i = 0; i < width; ++i) out[i] = out[i] / total_;
}

}  // namespace corvane::noise
