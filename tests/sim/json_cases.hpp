#pragma once
// Table helpers for the JSON forms of world records: a text read and written back
// byte for byte, and reading errors with their exact texts and positions.

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace corvane::testing {

/// A text and the error its reading gives ("" when it reads).
struct ReadCase {
    std::string_view text;
    std::string_view error;
};

/// Reads `text` as T, which must succeed.
template <class T>
T read_ok(std::string_view text) {
    auto r = json::from_string<T>(text);
    EXPECT_TRUE(r.ok()) << text << ": " << (r.ok() ? "" : r.error().display());
    return r.ok() ? *r : T{};
}

/// Reads `text` as T and writes it back: the same bytes must come out, and reading
/// those again gives an equal record.
template <class T>
void expect_round_trip(std::string_view text) {
    auto r = json::from_string<T>(text);
    ASSERT_TRUE(r.ok()) << text << ": " << r.error().display();
    const std::string written = json::to_string(*r);
    EXPECT_EQ(written, text);
    auto again = json::from_string<T>(written);
    ASSERT_TRUE(again.ok()) << written;
    EXPECT_TRUE(*again == *r) << written;
}

/// Every case reads (error "") or fails with exactly its error text.
template <class T>
void expect_reads(std::span<const ReadCase> cases) {
    for (const ReadCase& c : cases) {
        auto r = json::from_string<T>(c.text);
        if (c.error.empty()) {
            EXPECT_TRUE(r.ok()) << c.text << ": " << (r.ok() ? "" : r.error().display());
        } else {
            ASSERT_FALSE(r.ok()) << c.text << " read, expected: " << c.error;
            EXPECT_EQ(r.error().display(), c.error) << c.text;
        }
    }
}

}  // namespace corvane::testing
