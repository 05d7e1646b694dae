/*
 * Validates raw pixel data against its size, mipmap flag and format, and wraps accepted data in a
 * reference-counted Image. size_refusal is the single computation of the expected byte count,
 * shared by check, data_size and create_from_data.
 */
#include "engine/image.hpp"

#include <algorithm>

namespace corvane::engine {

uint32_t Image::bytes_per_pixel(Format format) {
    switch (format) {
        case Format::L8: return 1;
        case Format::RGB8: return 3;
        case Format::RGBA8: return 4;
        case Format::RF: return 4;
        case Format::RGBAF: return 16;
    }
    // Reached for a number cast into Format that names no enumerator; size_refusal turns the 0
    // into the unknown-format refusal.
    return 0;
}

namespace {

constexpr std::string_view kBadSize = "image width and height must be positive";
constexpr std::string_view kTooLarge = "image is larger than the engine allows";
constexpr std::string_view kBadFormat = "unknown image format";
constexpr std::string_view kBadData = "image data does not match its size and format";

// The refusal for the size and format alone; `bytes` gets the data size they need.
std::string_view size_refusal(int32_t width, int32_t height, bool mipmaps, Image::Format format, uint64_t& bytes) {
    if (width <= 0 || height <= 0) return kBadSize;
    if (width > Image::kMaxDimension || height > Image::kMaxDimension) return kTooLarge;
    const uint64_t pixel = Image::bytes_per_pixel(format);
    if (pixel == 0) return kBadFormat;
    // Sides are at most 2^14, so every product below fits easily in 64 bits.
    uint64_t w = static_cast<uint64_t>(width);
    uint64_t h = static_cast<uint64_t>(height);
    bytes = w * h * pixel;
    // Each mip level halves both sides, rounding down but never below 1, until 1 x 1; for example
    // 4 x 2 RGBA8 gives 32 + 8 + 4 = 44 bytes.
    while (mipmaps && (w > 1 || h > 1)) {
        w = std::max<uint64_t>(1, w / 2);
        h = std::max<uint64_t>(1, h / 2);
        bytes += w * h * pixel;
    }
    // The limit applies to the total with mipmaps, so a size can pass without mipmaps and be
    // refused with them.
    if (bytes > Image::kMaxBytes) return kTooLarge;
    return {};
}

}  // namespace

std::string_view Image::check(int32_t width, int32_t height, bool mipmaps, Format format, uint64_t size) {
    uint64_t bytes = 0;
    const std::string_view refusal = size_refusal(width, height, mipmaps, format, bytes);
    if (!refusal.empty()) return refusal;
    // The empty view means acceptance; any other size, larger or smaller, is refused.
    return size == bytes ? std::string_view() : kBadData;
}

std::optional<uint64_t> Image::data_size(int32_t width, int32_t height, bool mipmaps, Format format) {
    uint64_t bytes = 0;
    if (!size_refusal(width, height, mipmaps, format, bytes).empty()) return std::nullopt;
    return bytes;
}

Ref<Image> Image::create_from_data(int32_t width, int32_t height, bool mipmaps, Format format,
                                   PackedByteArray data) {
    // On refusal the data goes away with the argument and a null reference is returned; on success
    // the bytes are moved in, not copied.
    if (!check(width, height, mipmaps, format, data.size()).empty()) return {};
    Ref<Image> image = make_ref<Image>();
    image->width_ = width;
    image->height_ = height;
    image->mipmaps_ = mipmaps;
    image->format_ = format;
    image->data_ = std::move(data);
    return image;
}

}  // namespace corvane::engine
