#include <gtest/gtest.h>

#include <string>

#include "engine/image.hpp"

namespace corvane::engine {
namespace {

using Format = Image::Format;

struct ImageCase {
    int32_t width;
    int32_t height;
    bool mipmaps;
    int32_t format;  // the engine's number, so that unknown numbers can be tried
    uint64_t size;
    std::string_view refusal;  // empty: accepted
};

TEST(Image, CreateFromDataChecksSizeFormatAndData) {
    const std::string_view ok;
    const std::string_view bad_size = "image width and height must be positive";
    const std::string_view too_large = "image is larger than the engine allows";
    const std::string_view bad_format = "unknown image format";
    const std::string_view bad_data = "image data does not match its size and format";
    const ImageCase cases[] = {
        // Bytes per pixel of the five formats.
        {3, 2, false, 0, 6, ok},      // L8
        {3, 2, false, 4, 18, ok},     // RGB8
        {3, 2, false, 5, 24, ok},     // RGBA8
        {3, 2, false, 8, 24, ok},     // RF
        {3, 2, false, 11, 96, ok},    // RGBAF
        {3, 2, false, 4, 17, bad_data},
        {3, 2, false, 4, 19, bad_data},
        {3, 2, false, 11, 24, bad_data},
        {1, 1, false, 0, 0, bad_data},
        // Sizes.
        {0, 2, false, 0, 0, bad_size},
        {2, 0, false, 0, 0, bad_size},
        {-1, -1, false, 0, 1, bad_size},
        {16777216, 1, false, 0, 16777216, ok},
        {16777217, 1, false, 0, 16777217, too_large},
        {1, 16777217, false, 0, 16777217, too_large},
        // 16384 x 16384 x 4 bytes is 1 GiB: the largest accepted; RGBAF of the same size is not.
        {16384, 16384, false, 5, uint64_t{1} << 30, ok},
        {16384, 16384, false, 11, uint64_t{1} << 32, too_large},
        // Formats the engine has but the extension does not use, and nonsense numbers.
        {1, 1, false, 1, 1, bad_format},
        {1, 1, false, -1, 1, bad_format},
        {1, 1, false, 99, 1, bad_format},
        // Mipmaps: 4x2 + 2x1 + 1x1 pixels; 3x3 + 1x1; 1x1 has no further level.
        {4, 2, true, 0, 11, ok},
        {4, 2, true, 0, 8, bad_data},
        {3, 3, true, 4, 30, ok},
        {1, 1, true, 5, 4, ok},
    };
    for (const ImageCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " format " +
                     std::to_string(c.format) + " size " + std::to_string(c.size));
        const auto format = static_cast<Format>(c.format);
        EXPECT_EQ(Image::check(c.width, c.height, c.mipmaps, format, c.size), c.refusal);
        if (c.refusal.empty()) {
            EXPECT_EQ(Image::data_size(c.width, c.height, c.mipmaps, format), c.size);
        }
        if (c.refusal == bad_size || c.refusal == too_large || c.refusal == bad_format) {
            EXPECT_EQ(Image::data_size(c.width, c.height, c.mipmaps, format), std::nullopt);
        }
    }
}

TEST(Image, CreatedImageKeepsItsData) {
    Ref<Image> image = Image::create_from_data(2, 1, false, Format::RGB8, {1, 2, 3, 4, 5, 6});
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 2);
    EXPECT_EQ(image->height(), 1);
    EXPECT_FALSE(image->has_mipmaps());
    EXPECT_EQ(image->format(), Format::RGB8);
    EXPECT_EQ(image->data(), (PackedByteArray{1, 2, 3, 4, 5, 6}));
    EXPECT_FALSE(Image::create_from_data(2, 1, false, Format::RGB8, {1, 2, 3}));
}

}  // namespace
}  // namespace corvane::engine
