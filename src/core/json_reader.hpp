#pragma once
// Pull reader of JSON text.
//
// Reads straight from the text into typed records (no document tree). Integers
// are kept exact in 64 bits, never routed through a double. Errors carry the
// line and column where reading stopped; their texts are those every record
// reader of the system reports (missing and duplicate fields, invalid types and
// values, invalid lengths, unknown variants, syntax errors).

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace corvane::json {

/// A reading failure: the message and the position (line 0 when it has none).
struct Error {
    std::string message;
    std::size_t line = 0;
    std::size_t column = 0;

    /// The message followed by " at line L column C" when the error has a position.
    std::string display() const;
    bool operator==(const Error&) const = default;
};

/// A JSON number as the text gave it: a non-negative integer, a negative
/// integer, or anything else (fraction, exponent, beyond 64 bits, "-0") as a double.
struct Number {
    enum class Kind : std::uint8_t { U64, I64, F64 };
    Kind kind = Kind::U64;
    std::uint64_t u = 0;
    std::int64_t i = 0;
    double f = 0;

    /// How error texts describe the number: integer `5`, floating point `1.5`.
    std::string describe() const;
};

class Reader {
public:
    /// Nesting deeper than this many arrays and objects is refused.
    static constexpr int max_depth = 128;

    explicit Reader(std::string_view text) : text_(text) {}

    // The hot paths below are inline and handle the compact form (no whitespace,
    // nothing unexpected); anything else goes to the out-of-line general path,
    // which starts over from the same position, so the errors and their
    // positions are those of the general path alone.

    /// Skips whitespace; the next byte without consuming it, or -1 at the end.
    int peek() {
        skip_whitespace();
        return peek_char();
    }
    /// Consumes the byte that peek() returned.
    void eat() { ++pos_; }
    /// Skips whitespace (space, tab, line feed, carriage return).
    void skip_whitespace() {
        if (pos_ < text_.size() && static_cast<unsigned char>(text_[pos_]) > ' ') return;
        skip_whitespace_slow();
    }

    /// Fails at the current position (just after the last byte consumed).
    [[noreturn]] void fail(std::string message) const;
    /// Fails at the next byte.
    [[noreturn]] void fail_peek(std::string message) const;
    /// Fails with "invalid type: <what the next value is>, expected <expected>",
    /// consuming the value when it is a scalar.
    [[noreturn]] void invalid_type(std::string_view expected);
    /// "invalid type: <found>, expected <expected>" for an already described value.
    [[noreturn]] void invalid_type(std::string_view found, std::string_view expected) const;
    /// "invalid value: <found>, expected <expected>".
    [[noreturn]] void invalid_value(std::string_view found, std::string_view expected) const;
    /// "invalid length N, expected <expected>".
    [[noreturn]] void invalid_length(std::size_t n, std::string_view expected) const;

    /// Fails with the end-of-input text when the input is exhausted; returns the next byte.
    int peek_value() {
        const int c = peek();
        if (c < 0) [[unlikely]] fail_eof_value();
        return c;
    }

    /// Consumes `word` when the text goes on with it (a literal such as "true").
    bool consume(std::string_view word) {
        if (text_.size() - pos_ < word.size() || text_.compare(pos_, word.size(), word) != 0) return false;
        pos_ += word.size();
        return true;
    }
    /// Consumes the rest of a literal whose first byte was already eaten ("ull", "rue", "alse").
    void expect_ident(std::string_view rest);
    /// Reads the literal null (the next value must be null or the read fails as invalid type).
    void read_null(std::string_view expected);

    /// Reads a number; the next byte must be '-' or a digit.
    Number parse_number();
    /// Reads a plain non-negative integer of at most 19 digits when the next bytes
    /// are one (and nothing of a fraction or an exponent follows); otherwise reads
    /// nothing and returns false.
    bool parse_small_uint(std::uint64_t& value) {
        const char* const data = text_.data();
        const std::size_t size = text_.size();
        std::size_t p = pos_;
        if (p >= size) return false;
        unsigned digit = static_cast<unsigned char>(data[p]) - unsigned{'0'};
        if (digit > 9) return false;
        std::uint64_t v = digit;
        const std::size_t last = p + 19;
        ++p;
        if (digit != 0) {
            while (p < size && p < last && (digit = static_cast<unsigned char>(data[p]) - unsigned{'0'}) <= 9) {
                v = v * 10 + digit;
                ++p;
            }
        }
        if (p < size) {
            const char c = data[p];
            if ((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E') return false;
        }
        pos_ = p;
        value = v;
        return true;
    }
    /// Reads a string; the next byte must be '"'. The view stays valid until the next string read.
    std::string_view parse_string();
    /// Skips one well-formed value of any kind.
    void skip_value();

    /// Enters an array or object: checks the depth and consumes the opening bracket.
    void enter() {
        if (++depth_ >= max_depth) [[unlikely]] fail_depth();
        ++pos_;
    }
    void leave() { --depth_; }

    /// Object iteration after enter(): true with the key read (the colon not yet),
    /// false when the closing brace is next (not consumed).
    bool next_key(bool& first, std::string_view& key) {
        std::size_t p = pos_;
        if (!first) {
            if (p >= text_.size() || text_[p] != ',') return next_key_slow(first, key);
            ++p;
        }
        if (p >= text_.size() || text_[p] != '"') return next_key_slow(first, key);
        pos_ = p;
        first = false;
        key = parse_string();
        return true;
    }
    /// Like next_key, but first tries the key a record expects next: `quoted` is
    /// that key in quotes (empty for none). Returns 2 when it was that key, 1 with
    /// any other key read into `key`, 0 when the closing brace is next.
    int next_key_expecting(bool& first, std::string_view quoted, std::string_view& key) {
        std::size_t p = pos_;
        if (!first) {
            if (p >= text_.size() || text_[p] != ',') return next_key_slow(first, key) ? 1 : 0;
            ++p;
        }
        if (!quoted.empty() && text_.size() - p >= quoted.size() + 8 &&
            same_words(text_.data() + p, quoted.data(), quoted.size())) {
            pos_ = p + quoted.size();
            first = false;
            return 2;
        }
        return next_key(first, key) ? 1 : 0;
    }
    /// Consumes the colon after a key.
    void object_colon() {
        if (pos_ < text_.size() && text_[pos_] == ':') {
            ++pos_;
            return;
        }
        object_colon_slow();
    }
    /// Consumes the closing brace of an object whose keys were all read.
    void end_object() {
        if (pos_ < text_.size() && text_[pos_] == '}') {
            ++pos_;
            return;
        }
        end_object_slow();
    }

    /// Array iteration after enter(): true when another element follows (positioned
    /// at it), false when the closing bracket is next (not consumed).
    bool next_element(bool& first) {
        std::size_t p = pos_;
        if (p < text_.size()) {
            char c = text_[p];
            if (c == ']') return false;
            if (!first) {
                if (c != ',' || ++p >= text_.size()) return next_element_slow(first);
                c = text_[p];
            }
            if (static_cast<unsigned char>(c) > ' ' && c != ']') {
                pos_ = p;
                first = false;
                return true;
            }
        }
        return next_element_slow(first);
    }
    /// Consumes the closing bracket; more elements fail as trailing characters.
    void end_array() {
        if (pos_ < text_.size() && text_[pos_] == ']') {
            ++pos_;
            return;
        }
        end_array_slow();
    }

    /// After the top-level value: anything but whitespace fails as trailing characters.
    void finish();

    std::size_t offset() const { return pos_; }

    /// True when the first n bytes at a and b are equal; both must have n rounded
    /// up to a multiple of eight bytes readable.
    static bool same_words(const char* a, const char* b, std::size_t n) {
        std::size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            if (load_word(a + i) != load_word(b + i)) return false;
        }
        if (i == n) return true;
        const std::uint64_t diff = load_word(a + i) ^ load_word(b + i);
        const unsigned unused = static_cast<unsigned>(8 * (8 - (n - i)));
        if constexpr (std::endian::native == std::endian::little) return (diff << unused) == 0;
        else return (diff >> unused) == 0;
    }

private:
    static std::uint64_t load_word(const char* p) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        return w;
    }

    Error error_at(std::size_t index, std::string message) const;
    bool at_end() const { return pos_ >= text_.size(); }
    int next_char() { return at_end() ? -1 : static_cast<unsigned char>(text_[pos_++]); }
    int peek_char() const { return at_end() ? -1 : static_cast<unsigned char>(text_[pos_]); }
    unsigned parse_hex4();
    [[noreturn]] void fail_eof_value() const;
    [[noreturn]] void fail_depth() const;
    void skip_whitespace_slow();
    bool next_key_slow(bool& first, std::string_view& key);
    void object_colon_slow();
    void end_object_slow();
    bool next_element_slow(bool& first);
    void end_array_slow();

    std::string_view text_;
    std::size_t pos_ = 0;
    int depth_ = 0;
    std::string scratch_;
};

/// The debug form of a text: in double quotes, with \" \\ \n \r \t \0 and every other
/// control character (below 0x20, 0x7F, U+0080 to U+009F) as \u{hex}.
std::string debug_quoted(std::string_view s);
/// How a string found where another type was expected is described: string "a\"b".
std::string describe_string(std::string_view s);

}  // namespace corvane::json
