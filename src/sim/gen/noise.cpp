#include "sim/gen/noise.hpp"

#include <cmath>
#include <cstring>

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
        const std::size_t width = xs.size();
        sx_.resize(width * octaves);
        for (std::uint32_t o = 0; o < octaves; ++o) {
            run_start_.push_back(static_cast<std::uint32_t>(runs_.size()));
            for (std::size_t i = 0; i < width; ++i) {
                std::uint32_t hx0;
                lattice(xs[i] * octave_[o].frequency, x_factor, hx0, sx_[o * width + i]);
                // Points of different lattice columns have different hashes, since
                // the hash factor is odd.
                if (i == 0 || runs_.back().hx0 != hx0) runs_.push_back(Run{static_cast<std::uint32_t>(i), hx0});
            }
            runs_.push_back(Run{static_cast<std::uint32_t>(width), 0});
        }
        run_start_.push_back(static_cast<std::uint32_t>(runs_.size()));
    }
}

namespace {

#if defined(__GNUC__)
#define CORVANE_NOISE_VECTORS 1
/// Four floats; each operation on them is the same IEEE operation on each lane.
typedef float Float4 __attribute__((vector_size(16)));

inline Float4 load4(const float* p) {
    Float4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void store4(float* p, Float4 v) { std::memcpy(p, &v, sizeof v); }
inline Float4 splat4(float x) { return Float4{x, x, x, x}; }
#endif

/// Adds the octave's blend of the lattice square with corners c00, c10 = c00 + d0,
/// c01 and c11 = c01 + d1 to out[i] for the points i of [begin, end).
inline void add_run(float* out, const float* sx, std::size_t begin, std::size_t end, float c00, float d0, float c01,
                    float d1, float sy, float amplitude) {
    std::size_t i = begin;
#ifdef CORVANE_NOISE_VECTORS
    if (end - begin >= 4) {
        const Float4 c00v = splat4(c00), d0v = splat4(d0), c01v = splat4(c01), d1v = splat4(d1);
        const Float4 syv = splat4(sy), amplitudev = splat4(amplitude);
        for (; i + 4 <= end; i += 4) {
            const Float4 sxv = load4(sx + i);
            const Float4 a = d0v * sxv + c00v;
            const Float4 b = d1v * sxv + c01v;
            const Float4 blend = (b - a) * syv + a;
            store4(out + i, load4(out + i) + blend * amplitudev);
        }
    }
#endif
    for (; i < end; ++i) {
        const float a = d0 * sx[i] + c00;
        const float b = d1 * sx[i] + c01;
        const float blend = (b - a) * sy + a;
        out[i] = out[i] + blend * amplitude;
    }
}

}  // namespace

void GridSampler::row(float y, std::span<float> out) const {
    const std::size_t width = xs_.size();
    for (std::size_t i = 0; i < width; ++i) out[i] = 0.0f;
    const bool cached_columns = !run_start_.empty() || width == 0;
    for (std::size_t k = 0; k < octave_.size(); ++k) {
        const Octave& o = octave_[k];
        std::uint32_t hy0;
        float sy;
        lattice(y * o.frequency, y_factor, hy0, sy);
        const std::uint32_t hy1 = hy0 + y_factor;
        if (cached_columns) {
            if (width == 0) continue;
            // Corners once per run of points in one lattice square. The differences
            // c10 - c00 and c11 - c01 are the same operations on the same values for
            // every point of the run, so they too are computed once.
            const float* sx = sx_.data() + k * width;
            const Run* run = runs_.data() + run_start_[k];
            const Run* const last = runs_.data() + run_start_[k + 1] - 1;  // the end marker
            for (; run != last; ++run) {
                const std::uint32_t hx0 = run->hx0;
                const std::uint32_t hx1 = hx0 + x_factor;
                const float c00 = corner(o.s, hx0, hy0);
                const float c10 = corner(o.s, hx1, hy0);
                const float c01 = corner(o.s, hx0, hy1);
                const float c11 = corner(o.s, hx1, hy1);
                add_run(out.data(), sx, run->begin, run[1].begin, c00, c10 - c00, c01, c11 - c01, sy, o.amplitude);
            }
            continue;
        }
        // Rows too wide to cache: the lattice column of every point on the fly,
        // the corners reused while consecutive points stay in one square.
        std::uint32_t cached = 0;
        float c00 = 0, c10 = 0, c01 = 0, c11 = 0;
        bool have = false;
        for (std::size_t i = 0; i < width; ++i) {
            std::uint32_t hx0;
            float sx;
            lattice(xs_[i] * o.frequency, x_factor, hx0, sx);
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
    std::size_t i = 0;
#ifdef CORVANE_NOISE_VECTORS
    const Float4 totalv = splat4(total_);
    for (; i + 4 <= width; i += 4) store4(out.data() + i, load4(out.data() + i) / totalv);
#endif
    for (; i < width; ++i) out[i] = out[i] / total_;
}

}  // namespace corvane::noise
