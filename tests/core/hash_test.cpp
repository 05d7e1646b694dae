/*
 * Checks the 64-bit FNV-1a hash against fixed values, and that the padded form equals hashing the
 * input with zero bytes appended up to the next multiple of eight.
 */
#include "core/hash.hpp"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(Fnv1a64, KnownValues) {
    EXPECT_EQ(fnv1a64(""), 0xcbf29ce484222325ULL);
    EXPECT_EQ(fnv1a64("a"), 0xaf63dc4c8601ec8cULL);
    EXPECT_EQ(fnv1a64("foobar"), 0x85944171f73967e8ULL);
}

TEST(Fnv1a64, PaddedAppendsZeroBytesToEight) {
    EXPECT_EQ(fnv1a64_padded(""), fnv1a64(""));
    EXPECT_EQ(fnv1a64_padded("a"), fnv1a64(std::string_view("a\0\0\0\0\0\0\0", 8)));
    EXPECT_EQ(fnv1a64_padded("12345678"), fnv1a64("12345678"));
    EXPECT_EQ(fnv1a64_padded("123456789"), fnv1a64(std::string_view("123456789\0\0\0\0\0\0\0", 16)));
}

}  // namespace
}  // namespace corvane
