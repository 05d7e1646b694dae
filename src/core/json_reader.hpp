#pragma once
// Pull reader of JSON text.
//
// Reads straight from the text into typed records (no document tree). Integers
// are kept exact in 64 bits, never routed through a double. Errors carry the
// line and column where reading stopped; their texts are those every record
// reader of the system reports (missing and duplicate fields, invalid types and
// values, invalid lengths, unknown variants, syntax errors).

#include <cstdint>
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

    /// Skips whitespace; the next byte without consuming it, or -1 at the end.
    int peek();
    /// Consumes the byte that peek() returned.
    void eat() { ++pos_; }
    /// Skips whitespace (space, tab, line feed, carriage return).
    void skip_whitespace();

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
    int peek_value();

    /// Consumes the rest of a literal whose first byte was already eaten ("ull", "rue", "alse").
    void expect_ident(std::string_view rest);
    /// Reads the literal null (the next value must be null or the read fails as invalid type).
    void read_null(std::string_view expected);

    /// Reads a number; the next byte must be '-' or a digit.
    Number parse_number();
    /// Reads a string; the next byte must be '"'. The view stays valid until the next string read.
    std::string_view parse_string();
    /// Skips one well-formed value of any kind.
    void skip_value();

    /// Enters an array or object: checks the depth and consumes the opening bracket.
    void enter();
    void leave() { --depth_; }

    /// Object iteration after enter(): true with the key read (the colon not yet),
    /// false when the closing brace is next (not consumed).
    bool next_key(bool& first, std::string_view& key);
    /// Consumes the colon after a key.
    void object_colon();
    /// Consumes the closing brace of an object whose keys were all read.
    void end_object();

    /// Array iteration after enter(): true when another element follows (positioned
    /// at it), false when the closing bracket is next (not consumed).
    bool next_element(bool& first);
    /// Consumes the closing bracket; more elements fail as trailing characters.
    void end_array();

    /// After the top-level value: anything but whitespace fails as trailing characters.
    void finish();

    std::size_t offset() const { return pos_; }

private:
    Error error_at(std::size_t index, std::string message) const;
    bool at_end() const { return pos_ >= text_.size(); }
    int next_char() { return at_end() ? -1 : static_cast<unsigned char>(text_[pos_++]); }
    int peek_char() const { return at_end() ? -1 : static_cast<unsigned char>(text_[pos_]); }
    unsigned parse_hex4();
    void skip_number();
    void skip_string();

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
