// Map data decoding: base64 text -> zlib stream -> two byte planes.

#include "sim/content/maps.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>

#include "core/arith.hpp"
#include "core/hash.hpp"

namespace corvane::content {
namespace {

// Base64 values of the standard alphabet; skip marks the bytes that are ignored
// wherever they stand (line breaks, spaces, padding), bad every other byte.
constexpr std::uint8_t skip = 0xFE;
constexpr std::uint8_t bad = 0xFF;

constexpr std::array<std::uint8_t, 256> base64_table = [] {
    std::array<std::uint8_t, 256> t{};
    t.fill(bad);
    for (int i = 0; i < 26; ++i) {
        t['A' + i] = static_cast<std::uint8_t>(i);
        t['a' + i] = static_cast<std::uint8_t>(26 + i);
    }
    for (int i = 0; i < 10; ++i) t['0' + i] = static_cast<std::uint8_t>(52 + i);
    t['+'] = 62;
    t['/'] = 63;
    t['\n'] = skip;
    t['\r'] = skip;
    t[' '] = skip;
    t['='] = skip;
    return t;
}();

/// Decodes base64 leniently: ignored bytes anywhere, padding optional, leftover
/// bits (fewer than eight) dropped. False on any byte outside the alphabet.
bool decode_base64(std::string_view text, std::vector<std::uint8_t>& out) {
    out.reserve(text.size() / 4 * 3 + text.size() % 4 * 3 / 4);
    std::uint32_t acc = 0;
    int bits = 0;
    for (const char c : text) {
        const std::uint8_t v = base64_table[static_cast<unsigned char>(c)];
        if (v == skip) continue;
        if (v == bad) return false;
        acc = (acc << 6) | v;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>(acc >> bits));
            acc &= (1u << bits) - 1;
        }
    }
    return true;
}

/// The decoder's name for a failed inflate call.
std::string inflate_status(int code, const z_stream& s) {
    if (s.msg != nullptr) return s.msg;
    switch (code) {
        case Z_BUF_ERROR: return "unexpected end of stream";
        case Z_NEED_DICT: return "needs a preset dictionary";
        case Z_MEM_ERROR: return "out of memory";
        case Z_STREAM_ERROR: return "stream error";
        default: return "error " + std::to_string(code);
    }
}

struct InflateGuard {
    z_stream& s;
    ~InflateGuard() { inflateEnd(&s); }
};

std::string size_message(std::uint64_t n, std::uint64_t m) {
    return "map data has " + std::to_string(n) + " bytes, expected " + std::to_string(m);
}

/// Inflates a zlib stream into exactly `expected` bytes. Output never grows past
/// `expected`: a stream that would yield more stops at the first extra byte and
/// fails with the size message (counting expected + 1).
Result<std::vector<std::uint8_t>, std::string> inflate_exact(const std::vector<std::uint8_t>& in,
                                                              std::uint64_t expected) {
    z_stream s{};
    if (const int rc = inflateInit(&s); rc != Z_OK) {
        return Err{"map data does not inflate: " + inflate_status(rc, s)};
    }
    InflateGuard guard{s};

    std::vector<std::uint8_t> out(static_cast<std::size_t>(expected));
    std::uint64_t produced = 0;
    std::size_t fed = 0;
    unsigned char spill = 0;  // receives the first byte beyond the expected size
    constexpr std::size_t chunk = UINT_MAX;
    for (;;) {
        if (s.avail_in == 0 && fed < in.size()) {
            const std::size_t n = std::min(chunk, in.size() - fed);
            s.next_in = const_cast<Bytef*>(in.data() + fed);
            s.avail_in = static_cast<uInt>(n);
            fed += n;
        }
        const bool spilling = produced == expected;
        if (spilling) {
            s.next_out = &spill;
            s.avail_out = 1;
        } else {
            s.next_out = out.data() + produced;
            s.avail_out = static_cast<uInt>(std::min<std::uint64_t>(chunk, expected - produced));
        }
        const uInt room = s.avail_out;
        const int rc = inflate(&s, Z_NO_FLUSH);
        const uInt got = room - s.avail_out;
        if (spilling && got != 0) return Err{size_message(expected + 1, expected)};
        produced += got;
        if (rc == Z_STREAM_END) break;
        if (rc == Z_OK) continue;
        if (rc == Z_BUF_ERROR && s.avail_in == 0 && fed < in.size()) continue;  // next input chunk
        return Err{"map data does not inflate: " + inflate_status(rc, s)};
    }
    if (produced != expected) return Err{size_message(produced, expected)};
    return out;
}

}  // namespace

MapDef MapDef::from_raw(RawMap raw) {
    MapDef m;
    m.id = std::move(raw.id);
    m.name = std::move(raw.name);
    m.width = raw.width;
    m.height = raw.height;
    m.land_provinces = raw.land_provinces;
    m.sea_provinces = raw.sea_provinces;
    m.countries = raw.countries;
    m.north = raw.north;
    m.south = raw.south;
    m.data_width = raw.data_width;
    m.data_height = raw.data_height;
    m.data_hash = fnv1a64(raw.data);
    m.data = std::make_shared<const std::string>(std::move(raw.data));
    return m;
}

Result<MapPlanes, std::string> MapDef::fields() const {
    // The expected size comes from outside input: refuse a plane above the cap, and
    // a total that does not fit 64 bits, before anything is allocated for it.
    const std::uint64_t samples = std::uint64_t{data_width} * data_height;  // at most (2^32-1)^2, fits
    const std::optional<std::uint64_t> total = checked_mul<std::uint64_t>(2, samples);
    if (!total || samples > max_samples) {
        return Err{"map data size " + std::to_string(data_width) + " x " + std::to_string(data_height) +
                   " is too large"};
    }

    std::vector<std::uint8_t> bytes;
    if (!decode_base64(data ? std::string_view(*data) : std::string_view(), bytes)) {
        return Err{std::string("map data is not base64")};
    }
    auto inflated = inflate_exact(bytes, *total);
    if (!inflated) return Err{std::move(inflated).error()};

    // Plane 1 is copied out of the tail; plane 0 keeps the inflated buffer.
    std::vector<std::uint8_t>& all = inflated.value();
    const auto half = static_cast<std::ptrdiff_t>(samples);
    MapPlanes planes;
    planes.second.assign(all.begin() + half, all.end());
    all.resize(static_cast<std::size_t>(samples));
    planes.first = std::move(all);
    return planes;
}

bool MapDef::operator==(const MapDef& o) const {
    const std::string_view a = data ? std::string_view(*data) : std::string_view();
    const std::string_view b = o.data ? std::string_view(*o.data) : std::string_view();
    return id == o.id && name == o.name && width == o.width && height == o.height &&
           land_provinces == o.land_provinces && sea_provinces == o.sea_provinces && countries == o.countries &&
           north == o.north && south == o.south && data_width == o.data_width && data_height == o.data_height &&
           data_hash == o.data_hash && a == b;
}

}  // namespace corvane::content
