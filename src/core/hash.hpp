#pragma once
// FNV-1a 64: the content fingerprint hashes a text plainly; the world checksum
// hashes it with zero bytes appended up to a multiple of eight.

#include <cstdint>
#include <string_view>

namespace corvane {

inline constexpr std::uint64_t fnv_offset = 0xcbf29ce484222325ULL;
inline constexpr std::uint64_t fnv_prime = 0x100000001b3ULL;

/// Continues an FNV-1a 64 hash over more bytes.
constexpr std::uint64_t fnv1a64(std::string_view bytes, std::uint64_t hash = fnv_offset) {
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= fnv_prime;
    }
    return hash;
}

/// FNV-1a 64 over the bytes followed by zero bytes that fill the last group of eight.
constexpr std::uint64_t fnv1a64_padded(std::string_view bytes) {
    std::uint64_t hash = fnv1a64(bytes);
    for (std::size_t n = bytes.size(); n % 8 != 0; ++n) hash *= fnv_prime;  // hash ^= 0 is a no-op
    return hash;
}

}  // namespace corvane
