#pragma once
// Image: raw pixel data of one of the formats the extension draws with.

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/object.hpp"

namespace corvane::engine {

class Image : public RefCounted {
    CORVANE_CLASS(Image, RefCounted)

public:
    /// Pixel formats, with the engine's numbers.
    enum class Format : int32_t {
        L8 = 0,      // 1 byte: luminance
        RGB8 = 4,    // 3 bytes: R, G, B
        RGBA8 = 5,   // 4 bytes: R, G, B, A
        RF = 8,      // 4 bytes: one little-endian 32-bit float
        RGBAF = 11,  // 16 bytes: four little-endian 32-bit floats R, G, B, A
    };

    /// Largest width or height accepted: the largest grid side a generated map may
    /// have, so every map the generator accepts fits an image.
    static constexpr int32_t kMaxDimension = int32_t{1} << 24;
    /// Largest pixel data accepted, mipmaps included (1 GiB).
    static constexpr uint64_t kMaxBytes = uint64_t{1} << 30;

    /// Bytes per pixel of `format`, 0 for a number that is no supported format.
    static uint32_t bytes_per_pixel(Format format);

    /// Why pixel data of `size` bytes cannot make a width x height image in
    /// `format`, or the empty text when it can. With mipmaps the data holds the
    /// full image followed by each halved level (sides rounded down, at least 1)
    /// down to 1 x 1.
    static std::string_view check(int32_t width, int32_t height, bool mipmaps, Format format, uint64_t size);

    /// The byte count that `check` expects, or nullopt when the size or the
    /// format is refused; lets a caller refuse before it allocates the pixels.
    static std::optional<uint64_t> data_size(int32_t width, int32_t height, bool mipmaps, Format format);

    /// An image holding `data`, or a null reference when `check` refuses it.
    static Ref<Image> create_from_data(int32_t width, int32_t height, bool mipmaps, Format format,
                                       PackedByteArray data);

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    bool has_mipmaps() const { return mipmaps_; }
    Format format() const { return format_; }
    const PackedByteArray& data() const { return data_; }

private:
    int32_t width_ = 0;
    int32_t height_ = 0;
    bool mipmaps_ = false;
    Format format_ = Format::L8;
    PackedByteArray data_;
};

}  // namespace corvane::engine
