/*
 * Fractal value noise: each octave hashes the four lattice corners around the scaled point, blends
 * their values with smoothstep weights along x and then y, and adds the result at halving
 * amplitude; corner mixes the octave's seed into the coordinate hashes.
 */
#include "sim/noise.hpp"

#include <cmath>

#include "core/floats.hpp"

namespace corvane::noise {

namespace {

/// The value in [0, 1] of the lattice corner with hashed coordinates (hx, hy).
inline float corner(std::uint32_t s, std::uint32_t hx, std::uint32_t hy) {
    std::uint32_t h = s ^ hx ^ hy;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    // Multiplying by 2^-32 maps the 32-bit hash into [0, 1]; rounding to float can carry the
    // largest hashes up to exactly 1.
    return static_cast<float>(h) * 0x1p-32f;
}

}  // namespace

float fbm(float x, float y, std::uint32_t seed, std::uint32_t octaves) {
    std::uint32_t s = seed * 668265261u;
    float amplitude = 1.0f;
    float frequency = 1.0f;
    float sum = 0.0f;
    float total = 0.0f;
    for (std::uint32_t o = 0; o < octaves; ++o) {
        const float px = x * frequency;
        const float py = y * frequency;
        const float fx = std::floor(px);
        const float fy = std::floor(py);
        // The floor is first clamped to the int32 range, so far-off coordinates stick to the edge
        // lattice cell instead of overflowing, and is then reinterpreted as unsigned for wrapping
        // hash arithmetic.
        const auto ix = static_cast<std::uint32_t>(sat_cast<std::int32_t>(fx));
        const auto iy = static_cast<std::uint32_t>(sat_cast<std::int32_t>(fy));
        const float tx = px - fx;
        const float ty = py - fy;
        // Smoothstep 3t² − 2t³ factored as (3 − 2t)·t²; for t = 0.5 it gives (3 − 1)·0.25 = 0.5.
        const float sx = (3.0f - (tx + tx)) * (tx * tx);
        const float sy = (3.0f - (ty + ty)) * (ty * ty);
        const std::uint32_t hx0 = ix * 0x85EBCA6Bu;
        const std::uint32_t hx1 = hx0 + 0x85EBCA6Bu;  // the hash of ix + 1
        const std::uint32_t hy0 = iy * 0xC2B2AE35u;
        const std::uint32_t hy1 = hy0 + 0xC2B2AE35u;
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
        // Each octave gets its own seed, so octaves do not repeat one lattice at another scale.
        s = s + 0x9D869911u;
    }
    return sum / total;
}

}  // namespace corvane::noise
