#pragma once
// Streaming JSON writer: appends compact JSON to a caller-owned std::string.
//
// The world checksum hashes exactly these bytes, so the form is fixed: no
// whitespace, integers as plain decimal digits, the minimal set of string
// escapes, floats as the shortest text that reads back to the same value.

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvane::json {

class Writer {
public:
    explicit Writer(std::string& out) : out_(out) {}

    std::string& out() { return out_; }

    void raw(char c) { out_.push_back(c); }
    void raw(std::string_view s) { out_.append(s); }

    void null() { out_.append("null"); }
    void boolean(bool b) { out_.append(b ? "true" : "false"); }

    void uint(std::uint64_t v) {
        char buf[24];
        const auto r = std::to_chars(buf, buf + sizeof buf, v);
        out_.append(buf, r.ptr);
    }
    void sint(std::int64_t v) {
        char buf[24];
        const auto r = std::to_chars(buf, buf + sizeof buf, v);
        out_.append(buf, r.ptr);
    }

    /// The shortest decimal that reads back as the same 32-bit float, ".0" added to
    /// whole numbers; NaN and infinities as null.
    void f32(float v);
    /// The same for a 64-bit float.
    void f64(double v);

    /// A JSON string: quote and backslash escaped, \b \t \n \f \r, other bytes
    /// below 0x20 as \u00xx in lower-case hex, every other byte copied.
    void string(std::string_view s);

    /// An object key followed by the colon.
    void key(std::string_view k) {
        string(k);
        out_.push_back(':');
    }

private:
    std::string& out_;
};

/// Formats a float as the writer does (without the null case); used for error texts too.
std::string format_f32(float v);
std::string format_f64(double v);

}  // namespace corvane::json
