#pragma once
// Streaming JSON writer: appends compact JSON to a caller-owned std::string, or
// hashes the text as it is written without keeping it.
//
// The world checksum hashes exactly these bytes, so the form is fixed: no
// whitespace, integers as plain decimal digits, the minimal set of string
// escapes, floats as the shortest text that reads back to the same value.
//
// The writer works on a raw window of the output: room(n) makes sure n bytes
// are free and returns where they start; the caller writes them with the put_*
// helpers, which check nothing, and hands the new end back with commit(). One
// check covers a whole key and its value, and nothing is counted per byte.

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace corvane::json {

/// Selects the writer that hashes its text instead of keeping it.
struct HashText {};
inline constexpr HashText hash_text{};

class Writer {
public:
    /// Appends to `out`. The text is in `out` once the writer is flushed or
    /// destroyed (until then `out` holds unwritten space after it).
    explicit Writer(std::string& out);
    /// Hashes the text with FNV-1a 64 as it is written, in small chunks held in
    /// `scratch` (whose capacity is reused from call to call); see padded_hash().
    Writer(HashText, std::string& scratch);
    ~Writer() { flush(); }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    /// Appending: `out` holds exactly the text written so far. Hashing: the text
    /// written so far is hashed. Writing may go on afterwards.
    void flush();
    /// Hashing only: FNV-1a 64 over the whole text followed by zero bytes that
    /// fill its last group of eight.
    std::uint64_t padded_hash();

    /// Makes at least n bytes free and returns where they start.
    char* room(std::size_t n) {
        if (static_cast<std::size_t>(end_ - cur_) < n) [[unlikely]] return grow(n);
        return cur_;
    }
    /// Ends a write into room(): `end` is one past the last byte written.
    void commit(char* end) { cur_ = end; }

    void raw(char c) {
        char* p = room(1);
        *p = c;
        cur_ = p + 1;
    }
    void raw(std::string_view s) {
        char* p = room(s.size());
        std::memcpy(p, s.data(), s.size());
        cur_ = p + s.size();
    }

    void null() { cur_ = put_null(room(4)); }
    void boolean(bool b) { cur_ = put_bool(room(5), b); }
    void uint(std::uint64_t v) { cur_ = put_uint(room(max_integer), v); }
    void sint(std::int64_t v) { cur_ = put_sint(room(max_integer), v); }

    /// The shortest decimal that reads back as the same 32-bit float, ".0" added to
    /// whole numbers; NaN and infinities as null.
    void f32(float v);
    /// The same for a 64-bit float.
    void f64(double v);

    /// A JSON string: quote and backslash escaped, \b \t \n \f \r, other bytes
    /// below 0x20 as \u00xx in lower-case hex, every other byte copied.
    void string(std::string_view s) {
        if (s.size() > long_piece) [[unlikely]] return long_string(s);
        cur_ = put_string(room(string_room(s.size())), s);
    }

    /// An object key followed by the colon.
    void key(std::string_view k) {
        if (k.size() > long_piece) [[unlikely]] {
            long_string(k);
            raw(':');
            return;
        }
        cur_ = put_key(room(string_room(k.size()) + 1), k);
    }
    /// A key given as a literal: when it needs no escape (as every key declared in
    /// a record) its quoted form is known at compile time and stored as it is.
    template <std::size_t N>
    void key(const char (&k)[N]) {
        cur_ = put_key(room(literal_key_room<N>), k);
    }

    // -----------------------------------------------------------------------
    // Writing into room() without checks. Each helper returns the new end.

    /// Strings longer than this are written piece by piece, each piece of at most
    /// this many bytes, so that the room made free at once stays small whatever
    /// the length of the string (never six bytes per byte of a whole long text).
    static constexpr std::size_t long_piece = 4096;
    /// Room for any 64-bit integer ("-9223372036854775808", 20 digits of u64).
    static constexpr std::size_t max_integer = 20;
    /// Room for a string of n bytes (every byte escaped as \u00xx, the quotes,
    /// and the eight bytes a copy by words may store past the end).
    static constexpr std::size_t string_room(std::size_t n) { return 6 * n + 2 + 8; }
    /// Room for a literal key with its quotes and colon (or the escaped form).
    template <std::size_t N>
    static constexpr std::size_t literal_key_room = string_room(N - 1) + 1;

    static char* put_null(char* p) {
        std::memcpy(p, "null", 4);
        return p + 4;
    }
    static char* put_bool(char* p, bool b) {
        if (b) {
            std::memcpy(p, "true", 4);
            return p + 4;
        }
        std::memcpy(p, "false", 5);
        return p + 5;
    }
    static char* put_uint(char* p, std::uint64_t v) {
        if (v < 10) {
            *p = static_cast<char>('0' + v);
            return p + 1;
        }
        return put_digits(p, v);
    }
    static char* put_sint(char* p, std::int64_t v) {
        if (v < 0) {
            *p++ = '-';
            return put_uint(p, 0 - static_cast<std::uint64_t>(v));
        }
        return put_uint(p, static_cast<std::uint64_t>(v));
    }
    /// Needs string_room(s.size()).
    static char* put_string(char* p, std::string_view s) {
        *p++ = '"';
        p = put_chars(p, s);
        *p++ = '"';
        return p;
    }
    /// The escaped bytes of a string without its quotes; needs string_room(s.size()) - 2.
    static char* put_chars(char* p, std::string_view s);
    /// Needs string_room(k.size()) + 1.
    static char* put_key(char* p, std::string_view k) {
        p = put_string(p, k);
        *p = ':';
        return p + 1;
    }
    /// Needs literal_key_room<N>.
    template <std::size_t N>
    static char* put_key(char* p, const char (&k)[N]) {
        if (!plain_literal(k)) [[unlikely]] return put_key(p, std::string_view(k, N - 1));
        p[0] = '"';
        std::memcpy(p + 1, k, N - 1);
        p[N] = '"';
        p[N + 1] = ':';
        return p + N + 2;
    }

    /// The bytes of a word (little-endian order) that a string must escape: the
    /// high bit set in the first such byte; later bits may be spurious.
    static constexpr std::uint64_t escape_mask(std::uint64_t w) {
        constexpr std::uint64_t ones = 0x0101010101010101ULL;
        constexpr std::uint64_t high = 0x8080808080808080ULL;
        const std::uint64_t quote = w ^ (ones * '"');
        const std::uint64_t backslash = w ^ (ones * '\\');
        return ((w - ones * 0x20) | (quote - ones) | (backslash - ones)) & ~w & high;
    }

private:
    char* grow(std::size_t n);
    void long_string(std::string_view s);
    void hash_pending();

    /// Two or more digits, two at a time from the end.
    static char* put_digits(char* p, std::uint64_t v) {
        static constexpr std::uint64_t powers[20] = {1ULL,
                                                     10ULL,
                                                     100ULL,
                                                     1000ULL,
                                                     10000ULL,
                                                     100000ULL,
                                                     1000000ULL,
                                                     10000000ULL,
                                                     100000000ULL,
                                                     1000000000ULL,
                                                     10000000000ULL,
                                                     100000000000ULL,
                                                     1000000000000ULL,
                                                     10000000000000ULL,
                                                     100000000000000ULL,
                                                     1000000000000000ULL,
                                                     10000000000000000ULL,
                                                     100000000000000000ULL,
                                                     1000000000000000000ULL,
                                                     10000000000000000000ULL};
        // 1233 / 4096 is just above log10(2): t is the digit count or one less.
        const int t = (static_cast<int>(std::bit_width(v)) * 1233) >> 12;
        char* const end = p + t + (v >= powers[t] ? 1 : 0);
        char* q = end;
        if (v <= 0xFFFFFFFFu) {
            auto x = static_cast<std::uint32_t>(v);
            while (x >= 100) {
                q -= 2;
                std::memcpy(q, digit_pairs + (x % 100) * 2, 2);
                x /= 100;
            }
            if (x >= 10) std::memcpy(q - 2, digit_pairs + x * 2, 2);
            else q[-1] = static_cast<char>('0' + x);
            return end;
        }
        while (v >= 100) {
            q -= 2;
            std::memcpy(q, digit_pairs + (v % 100) * 2, 2);
            v /= 100;
        }
        if (v >= 10) std::memcpy(q - 2, digit_pairs + v * 2, 2);
        else q[-1] = static_cast<char>('0' + v);
        return end;
    }

    static constexpr char digit_pairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";

    /// True when no byte of the literal needs escaping. Written over whole words so
    /// that the compiler folds it for a literal argument.
    template <std::size_t N>
    static bool plain_literal(const char (&k)[N]) {
        std::uint64_t mask = 0;
        std::size_t i = 0;
        for (; i + 8 <= N - 1; i += 8) {
            std::uint64_t w;
            std::memcpy(&w, k + i, 8);
            mask |= escape_mask(w);
        }
        std::uint64_t w = 0x2020202020202020ULL;  // spaces need no escape
        std::memcpy(&w, k + i, N - 1 - i);
        return (mask | escape_mask(w)) == 0;
    }

    char* cur_ = nullptr;  // next byte to write
    char* end_ = nullptr;  // end of the free space known to room()
    std::string* out_;     // the text (appending) or the chunk buffer (hashing)
    bool hashing_ = false;
    std::uint64_t hash_ = 0;    // FNV-1a 64 of the bytes hashed so far
    std::uint64_t hashed_ = 0;  // count of bytes hashed so far
};

/// Formats a float as the writer does (without the null case); used for error texts too.
std::string format_f32(float v);
std::string format_f64(double v);

}  // namespace corvane::json
