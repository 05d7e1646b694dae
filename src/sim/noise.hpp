#pragma once
// Hashed value noise with fractal octaves, for elevation, moisture and the cost
// field of province growth. Pure and exact: 32-bit wrapping integer hashing and
// 32-bit floats, each operation rounded on its own in a fixed order, so every
// machine samples the same values.

#include <cstdint>

namespace corvane::noise {

/// Fractal value noise at (x, y): `octaves` layers, each of double frequency and
/// half amplitude, normalised by the sum of amplitudes. The result lies in [0, 1];
/// 0 octaves give NaN (0 / 0).
float fbm(float x, float y, std::uint32_t seed, std::uint32_t octaves);

}  // namespace corvane::noise
