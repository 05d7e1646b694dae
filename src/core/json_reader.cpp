/*
 * Reads JSON on demand from a borrowed text view, moving one byte offset forward, with no document
 * tree built. Each failure throws an Error whose line and column are recomputed by scanning the
 * text up to the failure index. A string with no escapes comes back as a view into the text. An
 * escape switches to copying into a reused scratch buffer, so a returned view lasts only until the
 * next string read. The *_slow members redo the header's inline checks from the same position and
 * pick the error text. skip_value goes through enter and leave, so the depth limit also applies to
 * skipped values.
 */
#include "core/json_reader.hpp"

#include <charconv>
#include <bit>
#include <cmath>
#include <cstring>

#include "core/json_writer.hpp"

namespace corvane::json {

std::string Error::display() const {
    if (line == 0) return message;
    return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// F64 leaves the switch and uses the shared return below, which also covers a kind outside the
// three enumerators; 1.5 is described as floating point `1.5`.
std::string Number::describe() const {
    switch (kind) {
        case Kind::U64: return "integer `" + std::to_string(u) + "`";
        case Kind::I64: return "integer `" + std::to_string(i) + "`";
        case Kind::F64: break;
    }
    return "floating point `" + format_f64(f) + "`";
}

std::string debug_quoted(std::string_view s) {
    static constexpr char hex[] = "0123456789abcdef";
    const auto escape = [](std::string& out, unsigned code) {
        out += "\\u{";
        if (code >= 16) out += hex[code >> 4];
        out += hex[code & 15];
        out += '}';
    };
    std::string out = "\"";
    for (std::size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case 0: out += "\\0"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    escape(out, c);
                } else if (c == 0xc2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
                           static_cast<unsigned char>(s[i + 1]) <= 0x9f) {
                    // U+0080 to U+009F, the second block of control characters.
                    escape(out, static_cast<unsigned char>(s[++i]));
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
    return out;
}

std::string describe_string(std::string_view s) { return "string " + debug_quoted(s); }

Error Reader::error_at(std::size_t index, std::string message) const {
    if (index > text_.size()) index = text_.size();
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < index; ++i) {
        if (text_[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    return Error{std::move(message), line, index - line_start};
}

// Reports pos_ itself, which is just past a byte already taken by next_char.
void Reader::fail(std::string message) const { throw error_at(pos_, std::move(message)); }

void Reader::fail_peek(std::string message) const { throw error_at(pos_ + 1, std::move(message)); }

void Reader::invalid_type(std::string_view found, std::string_view expected) const {
    fail("invalid type: " + std::string(found) + ", expected " + std::string(expected));
}

void Reader::invalid_value(std::string_view found, std::string_view expected) const {
    fail("invalid value: " + std::string(found) + ", expected " + std::string(expected));
}

void Reader::invalid_length(std::size_t n, std::string_view expected) const {
    fail("invalid length " + std::to_string(n) + ", expected " + std::string(expected));
}

void Reader::fail_eof_value() const { fail_peek("EOF while parsing a value"); }

void Reader::fail_depth() const { fail_peek("recursion limit exceeded"); }

// Only the four JSON whitespace bytes are skipped. Any other byte at or below ' ' stops the loop
// and is left for the caller to refuse.
void Reader::skip_whitespace_slow() {
    while (pos_ < text_.size()) {
        const char c = text_[pos_];
        if (c != ' ' && c != '\n' && c != '\t' && c != '\r') break;
        ++pos_;
    }
}

// next_char has already moved past a mismatched byte, so "expected ident" for "nul!" is reported
// after the '!'.
void Reader::expect_ident(std::string_view rest) {
    for (const char expected : rest) {
        const int c = next_char();
        if (c < 0) fail("EOF while parsing a value");
        if (c != static_cast<unsigned char>(expected)) fail("expected ident");
    }
}

void Reader::read_null(std::string_view expected) {
    if (peek_value() != 'n') invalid_type(expected);
    eat();
    expect_ident("ull");
}

// A scalar is consumed, so its description is exact and the error points past it; '[' and '{' are
// described but left unread. The inner reads can fail first on malformed input, for example
// "expected ident" for "tru".
void Reader::invalid_type(std::string_view expected) {
    const int c = peek_value();
    std::string found;
    switch (c) {
        case 'n': eat(); expect_ident("ull"); found = "null"; break;
        case 't': eat(); expect_ident("rue"); found = "boolean `true`"; break;
        case 'f': eat(); expect_ident("alse"); found = "boolean `false`"; break;
        case '"': found = describe_string(parse_string()); break;
        case '[': found = "sequence"; break;
        case '{': found = "map"; break;
        default:
            if (c == '-' || (c >= '0' && c <= '9')) {
                found = parse_number().describe();
                break;
            }
            fail_peek("expected value");
    }
    invalid_type(found, expected);
}

Number Reader::parse_number() {
    const std::size_t start = pos_;
    bool negative = false;
    // An optional minus sign is the only sign accepted before the digits.
    if (peek_char() == '-') {
        negative = true;
        ++pos_;
    }
    const int first = next_char();
    if (first < '0' || first > '9') {
        if (first < 0) fail("EOF while parsing a value");
        fail("invalid number");
    }
    bool is_float = false;
    std::uint64_t value = static_cast<std::uint64_t>(first - '0');
    // A leading zero must stand alone: "0" and "0.5" pass, while "01" fails at the second digit.
    if (first == '0') {
        const int c = peek_char();
        if (c >= '0' && c <= '9') fail_peek("invalid number");
    } else {
        for (int c = peek_char(); c >= '0' && c <= '9'; c = peek_char()) {
            const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
            // value*10+digit would pass UINT64_MAX. For 1844674407370955161 followed by 6, the
            // bound is (UINT64_MAX-6)/10 = 1844674407370955160, so the number turns into a double.
            // Once is_float is set, the wrapped value is no longer used.
            if (value > (UINT64_MAX - digit) / 10) is_float = true;  // beyond 64 bits: read as a double
            value = value * 10 + digit;
            ++pos_;
        }
    }
    // A fraction needs at least one digit, so "1." and "1.e5" fail.
    if (peek_char() == '.') {
        is_float = true;
        ++pos_;
        const int c = peek_char();
        if (c < '0' || c > '9') {
            if (c < 0) fail_peek("EOF while parsing a value");
            fail_peek("invalid number");
        }
        while (peek_char() >= '0' && peek_char() <= '9') ++pos_;
    }
    // The exponent takes an optional sign and at least one digit; "1e" and "1e+" fail.
    if (peek_char() == 'e' || peek_char() == 'E') {
        is_float = true;
        ++pos_;
        if (peek_char() == '+' || peek_char() == '-') ++pos_;
        const int c = next_char();
        if (c < '0' || c > '9') {
            if (c < 0) fail("EOF while parsing a value");
            fail("invalid number");
        }
        while (peek_char() >= '0' && peek_char() <= '9') ++pos_;
    }
    Number n;
    if (!is_float) {
        if (!negative) {
            n.kind = Number::Kind::U64;
            n.u = value;
            return n;
        }
        // Any magnitude up to 2^63 fits in int64 once negated. The unsigned negation wraps, so
        // 2^63 becomes INT64_MIN. The value != 0 test sends "-0" on to the double path.
        if (value != 0 && value <= static_cast<std::uint64_t>(INT64_MAX) + 1) {
            n.kind = Number::Kind::I64;
            n.i = static_cast<std::int64_t>(0 - value);
            return n;
        }
        // "-0" and negative values beyond 64 bits are doubles.
    }
    n.kind = Number::Kind::F64;
    const char* b = text_.data() + start;
    const char* e = text_.data() + pos_;
    // The whole scanned span is converted, including its leading minus sign.
    const auto r = std::from_chars(b, e, n.f);
    if (r.ec == std::errc::result_out_of_range) {
        // Underflow reads as zero; overflow is refused. The magnitude is the count of
        // integral digits plus the exponent.
        long magnitude = 0;
        // Only integral digits after leading zeros count toward the magnitude. "1e400" gives 1+400
        // > 0 and fails, while "1e-400" gives 1-400 and reads as zero.
        const char* p = b + (negative ? 1 : 0);
        bool leading = true;
        for (; p < e && *p >= '0' && *p <= '9'; ++p) {
            if (*p != '0') leading = false;
            if (!leading) ++magnitude;
        }
        const char* exp = p;
        while (exp < e && *exp != 'e' && *exp != 'E') ++exp;
        if (exp < e) {
            long ev = 0;
            const char* q = exp + 1;
            const bool eneg = (*q == '-');
            if (*q == '+' || *q == '-') ++q;
            // The loop stops adding digits once ev reaches 100000, so a huge exponent cannot
            // overflow the long.
            for (; q < e && ev < 100000; ++q) ev = ev * 10 + (*q - '0');
            magnitude += eneg ? -ev : ev;
        }
        if (magnitude > 0) fail("number out of range");
        // The sign is kept on underflow: "-1e-400" reads as -0.0.
        n.f = negative ? -0.0 : 0.0;
    } else if (r.ec != std::errc() || std::isinf(n.f)) {
        fail("number out of range");
    }
    return n;
}

// Digits of either case are read most significant first: "00E9" gives 0xE9.
unsigned Reader::parse_hex4() {
    unsigned v = 0;
    for (int k = 0; k < 4; ++k) {
        const int c = next_char();
        if (c < 0) fail("EOF while parsing a string");
        unsigned d;
        if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
        else fail("invalid escape");
        v = v * 16 + d;
    }
    return v;
}

namespace {

// cp is at most 0x10FFFF when called from parse_string. For example, 0xE9 gives C3 A9.
void append_utf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The bytes of the word at p that a string scan must look at (quote, backslash,
// control bytes, and every byte from 0x80, which starts or continues a UTF-8
// sequence): the high bit set in the first such byte in memory order.
std::uint64_t special_bytes(const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    // On a big-endian target, returning 1 forces the byte loop, and parse_string leaves pos_ where
    // it is.
    if constexpr (std::endian::native != std::endian::little) {
        // The lowest set bit would not be the first byte: let the byte loop look.
        return 1;
    }
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t high = 0x8080808080808080ULL;
    const std::uint64_t quote = w ^ (ones * '"');
    const std::uint64_t backslash = w ^ (ones * '\\');
    // Subtracting ones flags zero bytes, which are the bytes equal to a quote or a backslash.
    // Subtracting 0x20 in each byte flags bytes below 0x20, and "| w" adds every byte with its
    // high bit set. A borrow can only mark bytes after a real hit, so the lowest set bit is always
    // exact.
    return ((((w - ones * 0x20) | (quote - ones) | (backslash - ones)) & ~w) | w) & high;
}

// Length of the valid UTF-8 sequence starting at s[i], or 0 when it is not valid.
std::size_t utf8_length(std::string_view s, std::size_t i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t n;
    unsigned cp;
    if (c < 0x80) return 1;
    // C0 and C1 would only start overlong two-byte forms, so they are refused here.
    if (c >= 0xC2 && c <= 0xDF) { n = 2; cp = c & 0x1F; }
    else if (c >= 0xE0 && c <= 0xEF) { n = 3; cp = c & 0x0F; }
    else if (c >= 0xF0 && c <= 0xF4) { n = 4; cp = c & 0x07; }
    else return 0;
    // A sequence cut off by the end of the text is invalid.
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        const unsigned char t = static_cast<unsigned char>(s[i + k]);
        if ((t & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (t & 0x3F);
    }
    // Refuses overlong three- and four-byte forms, code points above U+10FFFF and surrogates. E0
    // 80 80 and ED A0 80 both give 0.
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

}  // namespace

std::string_view Reader::parse_string() {
    // The caller has checked that the next byte is the opening quote.
    ++pos_;  // opening quote
    const std::size_t start = pos_;
    bool escaped = false;
    // Fast path: no escapes, the view points into the text. Plain ASCII (no quote,
    // backslash or control byte) is passed over a word at a time.
    const char* const data = text_.data();
    while (true) {
        // Whole words are read only while eight bytes remain, so memcpy stays inside the text; the
        // tail is left to the byte checks.
        while (text_.size() - pos_ >= 8) {
            const std::uint64_t mask = special_bytes(data + pos_);
            if (mask == 0) {
                pos_ += 8;
                continue;
            }
            if constexpr (std::endian::native == std::endian::little) {
                // Jumps to the first flagged byte, which the checks below then handle.
                pos_ += static_cast<std::size_t>(std::countr_zero(mask) / 8);
            }
            break;
        }
        if (at_end()) fail("EOF while parsing a string");
        const unsigned char c = static_cast<unsigned char>(text_[pos_]);
        if (c == '"') {
            // Only here does the result point into the text itself.
            std::string_view s = text_.substr(start, pos_ - start);
            ++pos_;
            return s;
        }
        if (c == '\\') {
            escaped = true;
            break;
        }
        if (c < 0x20) {
            ++pos_;
            // pos_ has passed the control byte, so the error column points after it.
            fail("control character (\\u0000-\\u001F) found while parsing a string");
        }
        // ASCII bytes reach this point only near the end of the text or on big-endian targets.
        if (c < 0x80) {
            ++pos_;
            continue;
        }
        // The whole multibyte sequence is checked and then skipped in one step.
        const std::size_t n = utf8_length(text_, pos_);
        if (n == 0) {
            ++pos_;
            fail("invalid unicode code point");
        }
        pos_ += n;
    }
    (void)escaped;
    // The escape-free prefix up to the backslash is copied into scratch_, which keeps its capacity
    // across reads.
    scratch_.assign(text_.data() + start, pos_ - start);
    while (true) {
        if (at_end()) fail("EOF while parsing a string");
        const unsigned char c = static_cast<unsigned char>(text_[pos_]);
        if (c == '"') {
            ++pos_;
            return scratch_;
        }
        if (c < 0x20) {
            ++pos_;
            fail("control character (\\u0000-\\u001F) found while parsing a string");
        }
        if (c >= 0x80) {
            const std::size_t n = utf8_length(text_, pos_);
            if (n == 0) {
                ++pos_;
                fail("invalid unicode code point");
            }
            scratch_.append(text_.data() + pos_, n);
            pos_ += n;
            continue;
        }
        // Past this point c is a backslash or a printable ASCII byte, and either way it is
        // consumed.
        ++pos_;
        if (c != '\\') {
            scratch_ += static_cast<char>(c);
            continue;
        }
        const int e = next_char();
        switch (e) {
            case '"': scratch_ += '"'; break;
            case '\\': scratch_ += '\\'; break;
            case '/': scratch_ += '/'; break;
            case 'b': scratch_ += '\b'; break;
            case 'f': scratch_ += '\f'; break;
            case 'n': scratch_ += '\n'; break;
            case 'r': scratch_ += '\r'; break;
            case 't': scratch_ += '\t'; break;
            case 'u': {
                unsigned cp = parse_hex4();
                // A value in DC00..DFFF here has no leading half before it.
                if (cp >= 0xDC00 && cp <= 0xDFFF) fail("lone leading surrogate in hex escape");
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    if (next_char() != '\\' || next_char() != 'u') fail("unexpected end of hex escape");
                    const unsigned low = parse_hex4();
                    if (low < 0xDC00 || low > 0xDFFF) fail("lone leading surrogate in hex escape");
                    // D83D with DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                }
                append_utf8(scratch_, cp);
                break;
            }
            case -1: fail("EOF while parsing a string");
            default: fail("invalid escape");
        }
    }
}

// Starts over after the fast path saw something unexpected, now skipping whitespace. A '}' ends
// the object whether or not a member came before. A missing comma between members fails, and so
// does a '}' right after a comma.
bool Reader::next_key_slow(bool& first, std::string_view& key) {
    int c = peek();
    if (c == '}') return false;
    if (c == ',' && !first) {
        eat();
        c = peek();
    } else if (c >= 0 && !first) {
        fail_peek("expected `,` or `}`");
    } else if (c < 0) {
        fail_peek("EOF while parsing an object");
    }
    first = false;
    if (c == '"') {
        key = parse_string();
        return true;
    }
    if (c == '}') fail_peek("trailing comma");
    if (c < 0) fail_peek("EOF while parsing a value");
    // Anything other than a quoted key is refused, including numbers and literals.
    fail_peek("key must be a string");
}

// Whitespace may come before the colon; only the fast path in the header refuses it.
void Reader::object_colon_slow() {
    const int c = peek();
    if (c == ':') {
        eat();
        return;
    }
    if (c < 0) fail_peek("EOF while parsing an object");
    fail_peek("expected `:`");
}

// Reached when the keys ran out but the brace did not follow. A comma here points at a trailing
// comma, and anything else at trailing characters.
void Reader::end_object_slow() {
    const int c = peek();
    if (c == '}') {
        eat();
        return;
    }
    if (c == ',') fail_peek("trailing comma");
    if (c < 0) fail_peek("EOF while parsing an object");
    fail_peek("trailing characters");
}

// Returns true at the element's first byte without consuming it. An empty array returns false on
// the first call, and "[1,]" fails as a trailing comma.
bool Reader::next_element_slow(bool& first) {
    int c = peek();
    if (c == ']') return false;
    if (c == ',' && !first) {
        eat();
        c = peek();
    } else if (c >= 0 && !first) {
        fail_peek("expected `,` or `]`");
    } else if (c < 0) {
        fail_peek("EOF while parsing a list");
    }
    first = false;
    if (c == ']') fail_peek("trailing comma");
    if (c < 0) fail_peek("EOF while parsing a value");
    return true;
}

void Reader::end_array_slow() {
    const int c = peek();
    if (c == ']') {
        eat();
        return;
    }
    // The comma is consumed before looking further, so a following ']' is reported as a trailing
    // comma after that bracket.
    if (c == ',') {
        eat();
        if (peek() == ']') fail_peek("trailing comma");
        fail_peek("trailing characters");
    }
    if (c < 0) fail_peek("EOF while parsing a list");
    fail_peek("trailing characters");
}

// peek() skips trailing whitespace first, so only bytes that are not whitespace fail here.
void Reader::finish() {
    if (peek() >= 0) fail_peek("trailing characters");
}

void Reader::skip_value() {
    const int c = peek_value();
    switch (c) {
        case 'n': eat(); expect_ident("ull"); return;
        case 't': eat(); expect_ident("rue"); return;
        case 'f': eat(); expect_ident("alse"); return;
        case '"': parse_string(); return;
        // enter consumes the bracket and counts depth, and leave undoes the count once the closing
        // bracket is read.
        case '[': {
            enter();
            bool first = true;
            while (next_element(first)) skip_value();
            end_array();
            leave();
            return;
        }
        case '{': {
            enter();
            bool first = true;
            std::string_view key;
            // Keys are parsed, so they must be valid strings, and then discarded.
            while (next_key(first, key)) {
                object_colon();
                skip_value();
            }
            end_object();
            leave();
            return;
        }
        default:
            if (c == '-' || (c >= '0' && c <= '9')) {
                parse_number();
                return;
            }
            // Any other byte cannot start a value and fails at that byte.
            fail_peek("expected value");
    }
}

}  // namespace corvane::json
