#include "net/lobby/clean.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

namespace corvane::net::lobby {
namespace {

/// One character of a text: its scalar value and the bytes it takes.
struct Scalar {
    char32_t value;
    std::size_t size;
};

constexpr char32_t replacement = 0xFFFD;

/// Decodes the character starting at `at` (< text.size()). A broken sequence
/// (a stray continuation byte, an overlong form, a surrogate, a value above
/// U+10FFFF, or a sequence cut short) becomes U+FFFD covering the lead byte and
/// the continuation bytes that were still valid; nothing past the end is read.
Scalar next_scalar(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(at);
    if (lead < 0x80) return {lead, 1};

    std::size_t length;
    char32_t value;
    std::uint8_t low = 0x80;   // the range of the second byte, narrowed for the
    std::uint8_t high = 0xBF;  // leads that would otherwise allow invalid values
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
        return {replacement, 1};
    }

    for (std::size_t k = 1; k < length; ++k) {
        if (at + k >= text.size()) return {replacement, k};
        const std::uint8_t b = byte(at + k);
        const std::uint8_t lo = k == 1 ? low : 0x80;
        const std::uint8_t hi = k == 1 ? high : 0xBF;
        if (b < lo || b > hi) return {replacement, k};
        value = (value << 6) | (b & 0x3F);
    }
    return {value, length};
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

struct Range {
    char32_t first;
    char32_t last;
};

/// The code points with the Unicode White_Space property.
constexpr std::array<Range, 10> white_space{{
    {0x0009, 0x000D},
    {0x0020, 0x0020},
    {0x0085, 0x0085},
    {0x00A0, 0x00A0},
    {0x1680, 0x1680},
    {0x2000, 0x200A},
    {0x2028, 0x2029},
    {0x202F, 0x202F},
    {0x205F, 0x205F},
    {0x3000, 0x3000},
}};

bool is_white_space(char32_t c) {
    return std::any_of(white_space.begin(), white_space.end(),
                       [c](const Range& r) { return c >= r.first && c <= r.last; });
}

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

bool is_ascii_alnum(char32_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

/// `text` without the white space at both ends.
std::string_view trimmed(std::string_view text) {
    std::size_t begin = text.size();
    std::size_t end = 0;
    for (std::size_t at = 0; at < text.size();) {
        const Scalar s = next_scalar(text, at);
        if (!is_white_space(s.value)) {
            begin = std::min(begin, at);
            end = at + s.size;
        }
        at += s.size;
    }
    return begin < end ? text.substr(begin, end - begin) : std::string_view();
}

/// The first `limit` characters of `text` that `keep` accepts.
template <class Keep>
std::string filtered(std::string_view text, Keep keep, std::size_t limit) {
    std::string out;
    std::size_t kept = 0;
    for (std::size_t at = 0; at < text.size() && kept < limit;) {
        const Scalar s = next_scalar(text, at);
        if (keep(s.value)) {
            append_utf8(out, s.value);
            ++kept;
        }
        at += s.size;
    }
    return out;
}

const auto not_control = [](char32_t c) { return !is_control(c); };

}  // namespace

std::string clean_name(std::string_view text) { return filtered(trimmed(text), not_control, 24); }

std::string clean_token(std::string_view text) { return filtered(text, is_ascii_alnum, 64); }

std::string clean_chat(std::string_view text) { return filtered(trimmed(text), not_control, 300); }

std::string clean_room_name(std::string_view text) { return filtered(trimmed(text), not_control, 48); }

std::string clean_crash_version(std::string_view text) { return filtered(text, not_control, 40); }

std::string cut_report(std::string_view text) {
    if (text.size() <= crash_report_bytes) return std::string(text);
    std::size_t cut = 0;
    while (cut < text.size()) {
        const std::size_t next = cut + next_scalar(text, cut).size;
        if (next > crash_report_bytes) break;
        cut = next;
    }
    return std::string(text.substr(0, cut));
}

}  // namespace corvane::net::lobby
