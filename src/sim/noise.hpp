#pragma once
// Hashed value noise with fractal octaves, for elevation, moisture and the cost
// field of province growth. Pure and exact: 32-bit wrapping integer hashing and
// 32-bit floats, each operation rounded on its own in a fixed order, so every
// machine samples the same values.

#include <cstdint>
#include <span>
#include <vector>

namespace corvane::noise {

/// Fractal value noise at (x, y): `octaves` layers, each of double frequency and
/// half amplitude, normalised by the sum of amplitudes. The result lies in [0, 1];
/// 0 octaves give NaN (0 / 0).
float fbm(float x, float y, std::uint32_t seed, std::uint32_t octaves);

/// Samples fbm over the grid of points (xs[i], y) one row at a time, bit for bit
/// equal to fbm(xs[i], y, seed, octaves). The work that depends only on the
/// column or only on the row is done once, and the four corner values of a
/// lattice square are reused while consecutive points stay in it.
class GridSampler {
public:
    GridSampler(std::span<const float> xs, std::uint32_t seed, std::uint32_t octaves);

    /// out[i] = fbm(xs[i], y, seed, octaves) for every column i; out holds xs.size() values.
    void row(float y, std::span<float> out);

private:
    struct Column {
        std::uint32_t hx0;  // hash of the lattice column
        float sx;           // smoothstep weight along x
    };
    struct Octave {
        std::uint32_t s;  // seed of the octave
        float amplitude;
    };
    std::size_t width_;
    std::uint32_t octaves_;
    float total_;
    std::vector<Column> columns_;  // octave-major: columns_[o * width_ + i]
    std::vector<Octave> octave_;
};

}  // namespace corvane::noise
