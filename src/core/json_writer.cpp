#include "core/json_writer.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/hash.hpp"

namespace corvane::json {
namespace {

// The hashing writer hands its bytes to the hash every few hundred bytes: the
// hash is one long chain of dependent multiplications, and the writing of the
// next chunk overlaps with the hashing of the last only when both fit in the
// processor's window of instructions in flight.
constexpr std::size_t hash_chunk = 256;

// The most a hashing writer's scratch buffer needs: a chunk, or the room of the
// longest piece of a string.
constexpr std::size_t max_hash_scratch = 4 * Writer::string_room(Writer::long_piece);

// The longest float text: a sign, "0.", six zeros and seventeen digits.
constexpr std::size_t max_float = 32;

// Lays out the shortest round-trip digits of a float the way the reference JSON
// form does: plain decimal notation within a range of exponents (whole values get
// ".0"), scientific notation ("1e30", "1.5e-7") outside it.
template <class F>
char* put_float(char* out, F v, int max_plain_exponent, int min_plain_exponent) {
    const auto put = [&out](std::string_view s) {
        std::memcpy(out, s.data(), s.size());
        out += s.size();
    };
    if (v == 0) {
        put(std::signbit(v) ? "-0.0" : "0.0");
        return out;
    }
    char sci[48];
    const auto r = std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific);
    std::string_view text(sci, static_cast<std::size_t>(r.ptr - sci));
    bool negative = false;
    if (text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    const std::size_t e = text.find('e');
    int exponent = 0;
    std::string_view exponent_text = text.substr(e + 1);
    if (exponent_text.front() == '+') exponent_text.remove_prefix(1);
    std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
    char digit_buffer[24];
    std::size_t digit_count = 0;
    for (const char c : text.substr(0, e)) {
        if (c != '.') digit_buffer[digit_count++] = c;
    }
    const std::string_view digits(digit_buffer, digit_count);
    const int length = static_cast<int>(digit_count);
    const int kk = exponent + 1;  // 10^(kk-1) <= |v| < 10^kk
    if (negative) *out++ = '-';
    if (length <= kk && kk <= max_plain_exponent) {
        put(digits);
        out = std::fill_n(out, kk - length, '0');
        put(".0");
    } else if (0 < kk && kk <= max_plain_exponent) {
        put(digits.substr(0, static_cast<std::size_t>(kk)));
        *out++ = '.';
        put(digits.substr(static_cast<std::size_t>(kk)));
    } else if (min_plain_exponent < kk && kk <= 0) {
        put("0.");
        out = std::fill_n(out, -kk, '0');
        put(digits);
    } else {
        *out++ = digits[0];
        if (length > 1) {
            *out++ = '.';
            put(digits.substr(1));
        }
        *out++ = 'e';
        out = std::to_chars(out, out + 8, kk - 1).ptr;
    }
    return out;
}

char* put_escape(char* p, unsigned char c) {
    static constexpr char hex[] = "0123456789abcdef";
    p[0] = '\\';
    switch (c) {
        case '"': p[1] = '"'; return p + 2;
        case '\\': p[1] = '\\'; return p + 2;
        case 0x08: p[1] = 'b'; return p + 2;
        case 0x09: p[1] = 't'; return p + 2;
        case 0x0A: p[1] = 'n'; return p + 2;
        case 0x0C: p[1] = 'f'; return p + 2;
        case 0x0D: p[1] = 'r'; return p + 2;
        default:
            p[1] = 'u';
            p[2] = '0';
            p[3] = '0';
            p[4] = hex[c >> 4];
            p[5] = hex[c & 15];
            return p + 6;
    }
}

bool needs_escape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

}  // namespace

Writer::Writer(std::string& out) : out_(&out) {
    cur_ = out.data() + out.size();
    end_ = cur_;
}

Writer::Writer(HashText, std::string& scratch) : out_(&scratch), hashing_(true), hash_(fnv_offset) {
    // The chunks stay small (long strings go piece by piece); a buffer that grew
    // larger elsewhere is given back rather than kept for every later hash.
    if (scratch.capacity() > max_hash_scratch) std::string().swap(scratch);
    if (scratch.size() < hash_chunk) scratch.resize(hash_chunk);
    cur_ = scratch.data();
    end_ = cur_ + hash_chunk;
}

void Writer::hash_pending() {
    const auto* bytes = reinterpret_cast<const unsigned char*>(out_->data());
    const auto count = static_cast<std::size_t>(cur_ - out_->data());
    std::uint64_t h = hash_;
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        h = (h ^ bytes[i]) * fnv_prime;
        h = (h ^ bytes[i + 1]) * fnv_prime;
        h = (h ^ bytes[i + 2]) * fnv_prime;
        h = (h ^ bytes[i + 3]) * fnv_prime;
        h = (h ^ bytes[i + 4]) * fnv_prime;
        h = (h ^ bytes[i + 5]) * fnv_prime;
        h = (h ^ bytes[i + 6]) * fnv_prime;
        h = (h ^ bytes[i + 7]) * fnv_prime;
    }
    for (; i < count; ++i) h = (h ^ bytes[i]) * fnv_prime;
    hash_ = h;
    hashed_ += count;
    cur_ = out_->data();
}

char* Writer::grow(std::size_t n) {
    std::string& buffer = *out_;
    if (hashing_) {
        hash_pending();
        if (buffer.size() < n) buffer.resize(n);
        cur_ = buffer.data();
        end_ = cur_ + std::max(hash_chunk, n);
        return cur_;
    }
    const auto used = static_cast<std::size_t>(cur_ - buffer.data());
    buffer.resize(std::max({used + n, 2 * buffer.size(), std::size_t{1024}}));
    cur_ = buffer.data() + used;
    end_ = buffer.data() + buffer.size();
    return cur_;
}

void Writer::long_string(std::string_view s) {
    raw('"');
    while (!s.empty()) {
        const std::string_view piece = s.substr(0, long_piece);
        cur_ = put_chars(room(string_room(piece.size())), piece);
        s.remove_prefix(piece.size());
    }
    raw('"');
}

void Writer::flush() {
    if (hashing_) {
        hash_pending();
        end_ = cur_ + hash_chunk;
        return;
    }
    out_->resize(static_cast<std::size_t>(cur_ - out_->data()));
    cur_ = out_->data() + out_->size();
    end_ = cur_;
}

std::uint64_t Writer::padded_hash() {
    flush();
    std::uint64_t h = hash_;
    for (std::uint64_t n = hashed_; n % 8 != 0; ++n) h *= fnv_prime;  // h ^= 0 is a no-op
    return h;
}

char* Writer::put_chars(char* p, std::string_view s) {
    const char* src = s.data();
    std::size_t n = s.size();
    if constexpr (std::endian::native == std::endian::little) {
        // A word at a time: copy it whole, then keep only the run before the first
        // byte that needs an escape.
        while (n >= 8) {
            std::uint64_t w;
            std::memcpy(&w, src, 8);
            std::memcpy(p, &w, 8);
            const std::uint64_t mask = escape_mask(w);
            if (mask == 0) {
                p += 8;
                src += 8;
                n -= 8;
                continue;
            }
            const auto run = static_cast<std::size_t>(std::countr_zero(mask) / 8);
            p = put_escape(p + run, static_cast<unsigned char>(src[run]));
            src += run + 1;
            n -= run + 1;
        }
    }
    for (; n > 0; --n, ++src) {
        const auto c = static_cast<unsigned char>(*src);
        if (needs_escape(c)) {
            p = put_escape(p, c);
        } else {
            *p++ = static_cast<char>(c);
        }
    }
    return p;
}

std::string format_f32(float v) {
    char buf[max_float];
    return std::string(buf, put_float(buf, v, 13, -6));
}

std::string format_f64(double v) {
    char buf[max_float];
    return std::string(buf, put_float(buf, v, 16, -5));
}

void Writer::f32(float v) {
    if (!std::isfinite(v)) {
        null();
        return;
    }
    cur_ = put_float(room(max_float), v, 13, -6);
}

void Writer::f64(double v) {
    if (!std::isfinite(v)) {
        null();
        return;
    }
    cur_ = put_float(room(max_float), v, 16, -5);
}

}  // namespace corvane::json
