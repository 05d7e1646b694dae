#include "core/json_writer.hpp"

#include <cmath>
#include <cstring>

namespace corvane::json {
namespace {

// Lays out the shortest round-trip digits of a float the way the reference JSON
// form does: plain decimal notation within a range of exponents (whole values get
// ".0"), scientific notation ("1e30", "1.5e-7") outside it.
template <class F>
void append_float(std::string& out, F v, int max_plain_exponent, int min_plain_exponent) {
    if (v == 0) {
        out.append(std::signbit(v) ? "-0.0" : "0.0");
        return;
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
    const int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
    std::string digits;
    digits.reserve(24);
    for (const char c : text.substr(0, e)) {
        if (c != '.') digits.push_back(c);
    }
    const int length = static_cast<int>(digits.size());
    const int kk = exponent + 1;  // 10^(kk-1) <= |v| < 10^kk
    if (negative) out.push_back('-');
    if (length <= kk && kk <= max_plain_exponent) {
        out.append(digits);
        out.append(static_cast<std::size_t>(kk - length), '0');
        out.append(".0");
    } else if (0 < kk && kk <= max_plain_exponent) {
        out.append(digits, 0, static_cast<std::size_t>(kk));
        out.push_back('.');
        out.append(digits, static_cast<std::size_t>(kk));
    } else if (min_plain_exponent < kk && kk <= 0) {
        out.append("0.");
        out.append(static_cast<std::size_t>(-kk), '0');
        out.append(digits);
    } else {
        out.push_back(digits[0]);
        if (length > 1) {
            out.push_back('.');
            out.append(digits, 1);
        }
        out.push_back('e');
        char buf[8];
        const auto er = std::to_chars(buf, buf + sizeof buf, kk - 1);
        out.append(buf, er.ptr);
    }
}

}  // namespace

std::string format_f32(float v) {
    std::string s;
    append_float(s, v, 13, -6);
    return s;
}

std::string format_f64(double v) {
    std::string s;
    append_float(s, v, 16, -5);
    return s;
}

void Writer::f32(float v) {
    if (!std::isfinite(v)) {
        null();
        return;
    }
    append_float(out_, v, 13, -6);
}

void Writer::f64(double v) {
    if (!std::isfinite(v)) {
        null();
        return;
    }
    append_float(out_, v, 16, -5);
}

void Writer::string(std::string_view s) {
    static constexpr char hex[] = "0123456789abcdef";
    out_.push_back('"');
    std::size_t run = 0;  // start of the pending run of bytes copied as they are
    for (std::size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out_.append(s.data() + run, i - run);
        run = i + 1;
        switch (c) {
            case '"': out_.append("\\\""); break;
            case '\\': out_.append("\\\\"); break;
            case 0x08: out_.append("\\b"); break;
            case 0x09: out_.append("\\t"); break;
            case 0x0A: out_.append("\\n"); break;
            case 0x0C: out_.append("\\f"); break;
            case 0x0D: out_.append("\\r"); break;
            default: {
                const char esc[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
                out_.append(esc, 6);
            }
        }
    }
    out_.append(s.data() + run, s.size() - run);
    out_.push_back('"');
}

}  // namespace corvane::json
