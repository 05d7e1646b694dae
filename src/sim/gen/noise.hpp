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
/// are computed once for the run of consecutive points inside it, whose values
/// are then interpolated several at a time. The sampler refers to xs, which must
/// outlive it.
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
    /// A run of consecutive points in one lattice column; it ends where the next run begins.
    struct Run {
        std::uint32_t begin;  // the first point
        std::uint32_t hx0;    // hash of the lattice column
    };
    std::span<const float> xs_;
    float total_;
    std::vector<Octave> octave_;
    // For rows up to max_cached_columns wide (otherwise empty): the smoothstep
    // weight along x of every point, octave-major (sx_[o * width + i]), and the
    // runs of every octave, runs_[run_start_[o]] up to runs_[run_start_[o + 1] - 1]
    // exclusive, the last run of an octave being an end marker at the row's width.
    std::vector<float> sx_;
    std::vector<Run> runs_;
    std::vector<std::uint32_t> run_start_;
};

}  // namespace corvane::noise
