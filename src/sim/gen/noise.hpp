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
/// equal to fbm(xs[i], y, seed, octaves). The work that depends only on the row
/// is done once per row, the work that depends only on the column once per
/// sampler (for rows up to `max_cached_columns` wide; wider rows redo it per
/// row to keep memory bounded), and the four corner values of a lattice square
/// are reused while consecutive points stay in it. The sampler refers to xs,
/// which must outlive it.
class GridSampler {
public:
    static constexpr std::size_t max_cached_columns = std::size_t{1} << 16;

    GridSampler(std::span<const float> xs, std::uint32_t seed, std::uint32_t octaves);

    /// out[i] = fbm(xs[i], y, seed, octaves) for every column i; out holds xs.size() values.
    void row(float y, std::span<float> out) const;

private:
    struct Octave {
        std::uint32_t s;  // seed of the octave
        float amplitude;
        float frequency;
    };
    struct Column {
        std::uint32_t hx0;  // hash of the lattice column
        float sx;           // smoothstep weight along x
    };
    std::span<const float> xs_;
    float total_;
    std::vector<Octave> octave_;
    std::vector<Column> columns_;  // octave-major, columns_[o * width + i]; empty for wide rows
};

}  // namespace corvane::noise
