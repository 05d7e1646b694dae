#include "net/protocol.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace corvane::net::protocol {

namespace {

/// The first piece of output a compressed frame gets: JSON shrinks about tenfold
/// at level 1, so most frames need one or two pieces; later pieces double.
constexpr std::size_t first_piece = 16384;
constexpr std::size_t expected_ratio = 8;

json::Error bad_stream(std::string_view kind) {
    return json::Error{"bad compressed message: " + std::string(kind), 0, 0};
}

/// The inflate state of one frame, released on every path out.
class Inflater {
public:
    explicit Inflater(int window_bits) {
        stream_.zalloc = Z_NULL;
        stream_.zfree = Z_NULL;
        stream_.opaque = Z_NULL;
        if (inflateInit2(&stream_, window_bits) != Z_OK) throw std::bad_alloc();
    }
    ~Inflater() { inflateEnd(&stream_); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    z_stream* operator->() { return &stream_; }
    z_stream* get() { return &stream_; }

private:
    z_stream stream_{};
};

}  // namespace

std::vector<std::uint8_t> frame_text(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    if (text.size() <= limits::plain_frame) return std::vector<std::uint8_t>(bytes, bytes + text.size());

    std::vector<std::uint8_t> frame(1 + compressBound(static_cast<uLong>(text.size())));
    frame[0] = 0x00;
    uLongf written = static_cast<uLongf>(frame.size() - 1);
    // With a buffer of compressBound() bytes compression can only fail for want of memory.
    if (compress2(frame.data() + 1, &written, bytes, static_cast<uLong>(text.size()), 1) != Z_OK) {
        throw std::bad_alloc();
    }
    frame.resize(1 + written);
    // A frame may wait in a send queue a while: give back the bound's unused room.
    frame.shrink_to_fit();
    return frame;
}

Result<std::string, json::Error> inflate(std::span<const std::uint8_t> stream, std::size_t max_inflate) {
    // The two-byte zlib header is checked here and the deflate data inflated raw,
    // so that each kind of damage (header, data, Adler-32 trailer, what follows)
    // is told apart without relying on the decompressor's message texts.
    if (stream.empty()) return Err{bad_stream("empty stream")};
    if (stream.size() < 2) return Err{bad_stream("truncated stream")};
    const unsigned cmf = stream[0];
    const unsigned flg = stream[1];
    const bool deflate_method = (cmf & 0x0FU) == 8;
    const unsigned window_log = (cmf >> 4) + 8;  // at most 15 in a valid header
    const bool preset_dictionary = (flg & 0x20U) != 0;
    if (!deflate_method || window_log > 15 || (cmf * 256 + flg) % 31 != 0 || preset_dictionary) {
        return Err{bad_stream("bad data")};
    }

    // The largest window reads every valid stream; the Adler-32 check still guards its text.
    Inflater z(-15);
    const std::span<const std::uint8_t> data = stream.subspan(2);
    // zlib counts input in 32-bit units: a longer frame is fed in parts.
    std::size_t fed = 0;
    auto feed = [&] {
        if (z->avail_in != 0 || fed == data.size()) return;
        const std::size_t part = std::min<std::size_t>(data.size() - fed, 1U << 30);
        z->next_in = const_cast<Bytef*>(data.data() + fed);  // zlib never writes through it
        z->avail_in = static_cast<uInt>(part);
        fed += part;
    };

    std::string text;
    std::size_t produced = 0;
    std::uint8_t probe = 0;
    while (true) {
        feed();
        if (produced == text.size()) {
            if (produced == max_inflate) {
                // The bound is reached: one more byte of output means the text is too long.
                z->next_out = &probe;
                z->avail_out = 1;
            } else {
                const std::size_t wanted = text.empty()
                                               ? std::max(first_piece, data.size() * expected_ratio)
                                               : text.size() * 2;
                text.resize(std::min(max_inflate, wanted));
            }
        }
        if (produced < text.size()) {
            z->next_out = reinterpret_cast<Bytef*>(text.data() + produced);
            z->avail_out = static_cast<uInt>(std::min<std::size_t>(text.size() - produced, 1U << 30));
        }
        const std::size_t before = z->avail_out;
        const bool probing = produced == max_inflate;
        const int status = ::inflate(z.get(), Z_NO_FLUSH);
        if (probing) {
            if (z->avail_out == 0) return Err{bad_stream("too large")};
        } else {
            produced += before - z->avail_out;
        }
        if (status == Z_STREAM_END) break;
        if (status == Z_OK) continue;
        // No progress with room for output left: the input ran out inside the stream.
        if (status == Z_BUF_ERROR && z->avail_in == 0 && fed == data.size()) {
            return Err{bad_stream("truncated stream")};
        }
        if (status == Z_MEM_ERROR) throw std::bad_alloc();
        return Err{bad_stream("bad data")};
    }

    // What follows the deflate data: the Adler-32 trailer (big-endian), then nothing.
    const std::size_t rest = (data.size() - fed) + z->avail_in;
    const std::uint8_t* trailer = data.data() + (data.size() - rest);
    if (rest < 4) return Err{bad_stream("truncated stream")};
    const std::uint32_t expected = (std::uint32_t{trailer[0]} << 24) | (std::uint32_t{trailer[1]} << 16) |
                                   (std::uint32_t{trailer[2]} << 8) | std::uint32_t{trailer[3]};
    uLong adler = adler32(0L, Z_NULL, 0);
    for (std::size_t done = 0; done < produced;) {
        const std::size_t part = std::min<std::size_t>(produced - done, 1U << 30);
        adler = adler32(adler, reinterpret_cast<const Bytef*>(text.data() + done), static_cast<uInt>(part));
        done += part;
    }
    if (adler != expected) return Err{bad_stream("bad checksum")};
    if (rest > 4) return Err{bad_stream("trailing data")};
    text.resize(produced);
    return text;
}

}  // namespace corvane::net::protocol
