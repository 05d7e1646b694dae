// A record with more fields than one machine word has bits: the reader's set
// of seen fields grows with it, so every field beyond the 64th is still read,
// defaulted, required and refused when repeated exactly like the first ones.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "core/json.hpp"

namespace corvane {
namespace {

constexpr std::size_t wide = 70;

constexpr std::array<std::string_view, wide> wide_names = [] {
    std::array<std::string_view, wide> names{};
    constexpr std::string_view all =
        "f00f01f02f03f04f05f06f07f08f09f10f11f12f13f14f15f16f17f18f19f20f21f22f23f24f25f26f27f28f29f30f31f32f33f34"
        "f35f36f37f38f39f40f41f42f43f44f45f46f47f48f49f50f51f52f53f54f55f56f57f58f59f60f61f62f63f64f65f66f67f68f69";
    for (std::size_t i = 0; i < wide; ++i) names[i] = all.substr(3 * i, 3);
    return names;
}();

/// Seventy fields; the last one is required, the others default to 7.
struct Wide {
    std::array<std::uint32_t, wide> f{};
    static constexpr std::string_view expecting = "struct Wide";
    template <class V>
    void reflect(V& v) {
        for (std::size_t i = 0; i + 1 < wide; ++i) v(wide_names[i], f[i], json::defaults_to(std::uint32_t{7}));
        v(wide_names[wide - 1], f[wide - 1]);
    }
};

TEST(JsonWideRecord, FieldsBeyondTheSixtyFourthReadAlike) {
    const auto read = json::from_string<Wide>(R"({"f69":1,"f66":5,"f02":3})");
    ASSERT_TRUE(read.ok()) << read.error().display();
    EXPECT_EQ(read->f[2], 3u);
    EXPECT_EQ(read->f[64], 7u);
    EXPECT_EQ(read->f[66], 5u);
    EXPECT_EQ(read->f[69], 1u);

    const auto missing = json::from_string<Wide>(R"({"f66":5})");
    ASSERT_FALSE(missing.ok());
    EXPECT_TRUE(missing.error().display().starts_with("missing field `f69`")) << missing.error().display();

    const auto twice = json::from_string<Wide>(R"({"f69":1,"f66":5,"f66":6})");
    ASSERT_FALSE(twice.ok());
    EXPECT_TRUE(twice.error().display().starts_with("duplicate field `f66`")) << twice.error().display();
}

}  // namespace
}  // namespace corvane
