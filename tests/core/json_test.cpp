// The serialization core: writer form, reader errors with positions, and the
// record declarations driving both.

#include "core/json.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/hash.hpp"

namespace corvane::json {
namespace {

enum class Color : std::uint8_t { Red, Green, Blue };
constexpr std::array<std::string_view, 3> color_names{"Red", "Green", "Blue"};
// Each name sits at its enumerator's value (Red 0, Green 1, Blue 2), which is how Color::Blue
// appears as "Blue" in the texts below.
constexpr const auto& enum_names(Color) { return color_names; }

// b has no default, yet RecordForms reads {"a":1} with b absent as empty, while the writer still
// writes an empty b as null.
struct Inner {
    std::uint16_t a = 0;
    std::optional<std::uint32_t> b;
    bool operator==(const Inner&) const = default;
    static constexpr std::string_view expecting = "struct Inner";
    template <class V>
    void reflect(V& v) {
        v("a", a);
        v("b", b);
    }
};

struct Sample {
    std::uint64_t id = 0;
    std::string name;
    Inner inner;
    std::vector<std::int32_t> list;
    Color color = Color::Red;
    std::uint32_t later = 0;
    std::optional<std::string> note;
    bool flag = false;
    bool operator==(const Sample&) const = default;
    static constexpr std::string_view expecting = "struct Sample";
    template <class V>
    void reflect(V& v) {
        v("id", id);
        v("name", name);
        v("inner", inner);
        v("list", list);
        v("color", color);
        // A missing "later" key reads as 7 (RecordForms expects 7), but the writer always writes
        // the field, 3 included.
        v("later", later, defaults_to(7u));
        // Left out of the text while empty; a missing key reads as empty.
        v("note", note, dflt, skip_none);
        // Written only when it differs from its default false, as the two outputs in
        // RecordsKeysInDeclarationOrder show.
        v("flag", flag, dflt, skip_default);
    }
};

// A struct alternative: written as an object with variant_name as its single key and the record as
// its value.
struct Hold {
    std::vector<std::uint32_t> provinces;
    bool operator==(const Hold&) const = default;
    static constexpr std::string_view variant_name = "Hold";
    static constexpr std::string_view expecting = "struct variant Order::Hold";
    template <class V>
    void reflect(V& v) {
        v("provinces", provinces);
    }
};
// A unit alternative, written as its bare name string and read from either that string or
// {"Idle":null}.
struct Idle {
    static constexpr std::string_view variant_name = "Idle";
    bool operator==(const Idle&) const = default;
};
using Order = std::variant<Hold, Idle>;

// The tag only names the target type; the result is "ok" on success, otherwise the error's display
// text with its line and column.
std::string error_of(std::string_view text, auto tag) {
    using T = decltype(tag);
    auto r = from_string<T>(text);
    if (r.ok()) return "ok";
    return r.error().display();
}

TEST(JsonWriter, StringEscapes) {
    EXPECT_EQ(to_string(std::string("a\"b\\c/\b\t\n\f\r\x01\x1f\xc3\xa9")),
              R"("a\"b\\c/\b\t\n\f\r\u0001\u001f)" "\xc3\xa9\"");
}

// Every byte a string may hold, at every position of the words the writer copies
// at a time, before and after runs longer than a word.
TEST(JsonWriter, StringEscapesAtEveryPosition) {
    const auto expected = [](std::string_view s) {
        static constexpr char hex[] = "0123456789abcdef";
        std::string out = "\"";
        for (const char ch : s) {
            // Taken as unsigned so bytes above 0x7f are not negative and don't fall into the c <
            // 0x20 branch.
            const auto c = static_cast<unsigned char>(ch);
            if (c == '"') out += "\\\"";
            else if (c == '\\') out += "\\\\";
            else if (c == '\b') out += "\\b";
            else if (c == '\t') out += "\\t";
            else if (c == '\n') out += "\\n";
            else if (c == '\f') out += "\\f";
            else if (c == '\r') out += "\\r";
            else if (c < 0x20) out += std::string("\\u00") + hex[c >> 4] + hex[c & 15];
            else out += ch;
        }
        return out + "\"";
    };
    for (int byte = 0; byte < 256; ++byte) {
        for (std::size_t before = 0; before < 20; ++before) {
            // Every string is 20 bytes long: `before` copies of 'a', the byte under test, then 19
            // - before copies of 'z', so each of the 256 bytes is tried at offsets 0 through 19,
            // 5120 strings in all.
            const std::string s = std::string(before, 'a') + static_cast<char>(byte) + std::string(19 - before, 'z');
            // ASSERT stops at the first mismatch instead of flooding the output with thousands of
            // failures.
            ASSERT_EQ(to_string(s), expected(s)) << "byte " << byte << " after " << before;
        }
    }
    EXPECT_EQ(to_string(std::string()), "\"\"");
    const std::string all_escaped(40, '\x01');
    EXPECT_EQ(to_string(all_escaped), expected(all_escaped));
}

TEST(JsonWriter, IntegersAroundPowersOfTen) {
    std::vector<std::uint64_t> unsigned_values{0, 1, 9, 18446744073709551615ull, 18446744073709551614ull};
    std::vector<std::int64_t> signed_values{0, -1, std::numeric_limits<std::int64_t>::min(),
                                            std::numeric_limits<std::int64_t>::max()};
    std::uint64_t p = 1;
    // p runs over 10^1 through 10^19, where the digit count changes; 10^19 still fits in 64 bits
    // unsigned (maximum about 1.8e19), so unsigned values go up to 20 digits.
    for (int digits = 1; digits <= 19; ++digits) {
        p *= 10;
        unsigned_values.insert(unsigned_values.end(), {p - 1, p, p + 1});
        // Signed values stop at 10^18, since 10^19 is above the int64 maximum of about 9.22e18;
        // -10^18 - 1 still fits.
        if (digits <= 18) {
            const auto q = static_cast<std::int64_t>(p);
            signed_values.insert(signed_values.end(), {q - 1, q, -q, -q + 1, -q - 1});
        }
    }
    // Around 2^32: 4294967295 is 2^32 - 1, the edge of the 32-bit range.
    unsigned_values.insert(unsigned_values.end(), {4294967294ull, 4294967295ull, 4294967296ull});
    for (const std::uint64_t v : unsigned_values) EXPECT_EQ(to_string(v), std::to_string(v));
    for (const std::int64_t v : signed_values) EXPECT_EQ(to_string(v), std::to_string(v));
    // Eight-bit integers are written as numbers, not as characters.
    EXPECT_EQ(to_string(std::vector<std::int8_t>{-128, 127, 0}), "[-128,127,0]");
    EXPECT_EQ(to_string(std::vector<bool>{true, false}), "[true,false]");
}

// The hashing writer hands its text to the hash in chunks of a few hundred bytes:
// strings and escapes falling across a chunk's end, and values longer than a
// chunk, hash as the text written whole does.
TEST(JsonWriter, HashAsWrittenEqualsHashOfTheText) {
    // One scratch buffer is reused across all the hashes below as the writer's working space.
    std::string scratch;
    // Stepping by 7 from 0 to 595 shifts where each string and escape falls relative to the chunk
    // ends.
    for (std::size_t before = 0; before < 600; before += 7) {
        // The 3000 newlines become 6000 bytes of \n escapes, far longer than one chunk, and the
        // run of quotes gives escapes that a chunk's end can split.
        std::vector<std::string> values{std::string(before, 'x'), "a\"b\x01\\c", std::string(3000, '\n'),
                                        std::string(before % 50, '"')};
        const std::string text = to_string(values);
        ASSERT_EQ(padded_hash(values, scratch), fnv1a64_padded(text)) << before;
        // The name is `before` copies of 0x1f, each written as six bytes, so the record's text
        // grows by six bytes per step.
        const Sample s{before, std::string(before, '\x1f'), {1, 2}, {-1, 2}, Color::Blue, 3, "n", true};
        ASSERT_EQ(padded_hash(s, scratch), fnv1a64_padded(to_string(s))) << before;
    }
    // A one-byte value hashes exactly as its single-character text.
    EXPECT_EQ(padded_hash(std::uint8_t{7}, scratch), fnv1a64_padded("7"));
}

// Strings longer than a piece are written piece by piece: the text is the same
// as for any string, the escapes falling across the pieces' ends included, and
// the hashing writer's scratch stays small however long the string.
TEST(JsonWriter, LongStringsInPieces) {
    std::string long_text;
    // 3 * long_piece + 5 bytes gives three full pieces and a partial one; a 0x01 every 97 bytes
    // and a quote every 89 put escapes at offsets unrelated to the piece ends, and where both
    // apply (every 8633 bytes) the 0x01 wins.
    for (std::size_t i = 0; i < 3 * Writer::long_piece + 5; ++i) long_text += (i % 97 == 0) ? '\x01' : (i % 89 == 0 ? '"' : 'a');
    std::string expected = "\"";
    for (const char c : long_text) {
        if (c == '\x01') expected += "\\u0001";
        else if (c == '"') expected += "\\\"";
        else expected += c;
    }
    expected += '"';
    EXPECT_EQ(to_string(long_text), expected);
    const Sample s{1, long_text, {1, 2}, {-1, 2}, Color::Blue, 3, "n", true};
    const std::string record = to_string(s);
    EXPECT_NE(record.find(expected), std::string::npos);
    // The long string also reads back whole from inside a record.
    EXPECT_EQ(from_string<Sample>(record).value(), s);

    std::string scratch;
    const std::string huge(std::size_t{8} << 20, '\x02');  // every byte escaped as six
    EXPECT_EQ(padded_hash(huge, scratch), fnv1a64_padded(to_string(huge)));
    // The scratch's capacity stays within four times the room one piece needs, however large the
    // string.
    EXPECT_LE(scratch.capacity(), 4 * Writer::string_room(Writer::long_piece));
    // A buffer grown elsewhere is given back by the next hash.
    std::string grown(std::size_t{1} << 20, ' ');
    padded_hash(std::uint8_t{1}, grown);
    // The same bound holds after a single one-byte hash, so the 1 MiB buffer was shrunk.
    EXPECT_LE(grown.capacity(), 4 * Writer::string_room(Writer::long_piece));
}

TEST(JsonWriter, Floats) {
    struct Case {
        float value;
        std::string_view text;
    };
    // Floats are written in the short form that reads back to the same float (0.3f as 0.3); whole
    // numbers keep ".0", very large or small ones use an exponent without '+' or padding (1e20,
    // 1.5e-7) while 0.001 stays decimal, and NaN and infinity become null.
    const Case cases[] = {{0.42f, "0.42"}, {0.3f, "0.3"}, {1.0f, "1.0"}, {-2.5f, "-2.5"}, {0.0f, "0.0"},
                          {1e20f, "1e20"}, {123456.0f, "123456.0"}, {1.5e-7f, "1.5e-7"}, {0.001f, "0.001"},
                          {std::numeric_limits<float>::quiet_NaN(), "null"},
                          {std::numeric_limits<float>::infinity(), "null"}};
    for (const Case& c : cases) {
        EXPECT_EQ(to_string(c.value), c.text) << c.value;
        // Only finite values are read back, since NaN and infinity were written as null.
        if (std::isfinite(c.value)) {
            auto back = from_string<float>(c.text);
            ASSERT_TRUE(back.ok());
            EXPECT_EQ(*back, c.value);
        }
    }
}

TEST(JsonWriter, RecordsKeysInDeclarationOrder) {
    Sample s{5, "x", {1, std::nullopt}, {-1, 2}, Color::Blue, 3, std::nullopt};
    // Keys follow reflect order; note (empty) and flag (false) are left out, while later is
    // written even though it differs from nothing.
    EXPECT_EQ(to_string(s), R"({"id":5,"name":"x","inner":{"a":1,"b":null},"list":[-1,2],"color":"Blue","later":3})");
    s.note = "n";
    s.flag = true;
    EXPECT_EQ(to_string(s), R"({"id":5,"name":"x","inner":{"a":1,"b":null},"list":[-1,2],"color":"Blue","later":3,"note":"n","flag":true})");
}

TEST(JsonReader, RecordForms) {
    const Sample expected{5, "x", {1, std::nullopt}, {-1, 2}, Color::Blue, 7, std::nullopt};
    // Three forms of one value: a minimal object, where b, later and note fall back to empty, 7
    // and empty; keys in any order with whitespace, an unknown key with a nested value skipped,
    // inner as an array and the enum in its {"Blue":null} form; and the whole record as an array
    // in declaration order, which may stop once every remaining field has a default.
    const std::string_view texts[] = {
        R"({"id":5,"name":"x","inner":{"a":1},"list":[-1,2],"color":"Blue"})",
        R"( { "color" : {"Blue":null}, "unknown":[1,{"a":[]}], "list":[-1,2], "inner":[1,null], "name":"x", "id":5, "note":null } )",
        R"([5,"x",{"a":1,"b":null},[-1,2],"Blue"])",
    };
    for (const auto text : texts) {
        auto r = from_string<Sample>(text);
        ASSERT_TRUE(r.ok()) << text << " -> " << r.error().display();
        EXPECT_EQ(*r, expected) << text;
    }
    const Sample round{1, "n\"", {2, 3}, {}, Color::Green, 9, "z", true};
    const std::string text = to_string(round);
    auto back = from_string<Sample>(text);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, round);
    // Writing the read value again reproduces the text byte for byte.
    EXPECT_EQ(to_string(*back), text);
}

TEST(JsonReader, Errors) {
    struct Case {
        std::string_view text;
        std::string_view error;
    };
    // Positions are where reading stopped: for {"id":5} that is the closing brace at column 8, and
    // an empty text reports column 0. A number too large for 64 bits is read as a float and shown
    // in its shortest form, so 2^64 fails as a float, not as an out-of-range integer; an integer
    // where the enum's name is expected gives "expected value".
    const Case cases[] = {
        {R"({"id":5})", "missing field `name` at line 1 column 8"},
        {R"({"id":5,"id":6})", "duplicate field `id` at line 1 column 12"},
        {R"({"id":5,
"id" :6})", "duplicate field `id` at line 2 column 5"},
        {R"([5,"x",{"a":1,"b":null},[-1,2]])", "invalid length 4, expected struct Sample with 8 elements at line 1 column 31"},
        {R"([5,"x",{"a":1,"b":null},[-1,2],"Red",1,null,false,0])", "trailing characters at line 1 column 51"},
        {R"([5,"x",[1],[],"Red"])", "invalid length 1, expected struct Inner with 2 elements at line 1 column 10"},
        {R"("x")", "invalid type: string \"x\", expected struct Sample at line 1 column 3"},
        {R"(null)", "invalid type: null, expected struct Sample at line 1 column 4"},
        {R"(7)", "invalid type: integer `7`, expected struct Sample at line 1 column 1"},
        {R"({"id":-1})", "invalid value: integer `-1`, expected u64 at line 1 column 8"},
        {R"({"id":1.0})", "invalid type: floating point `1.0`, expected u64 at line 1 column 9"},
        {R"({"id":18446744073709551616})", "invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 26"},
        {R"({"id":5,"name":"x","inner":{"a":70000},"list":[],"color":"Red"})", "invalid value: integer `70000`, expected u16 at line 1 column 37"},
        {R"({"id":5,"name":"x","inner":{"a":1},"list":[],"color":"Pink"})", "unknown variant `Pink`, expected one of `Red`, `Green`, `Blue` at line 1 column 59"},
        {R"({"id":5,"name":"x","inner":{"a":1},"list":[],"color":3})", "expected value at line 1 column 54"},
        {R"({"id":5,"name":"x","inner":{"a":1},"list":null,"color":3})", "invalid type: null, expected a sequence at line 1 column 46"},
        {R"([5,"x",[1,2],[],"Red"] x)", "trailing characters at line 1 column 24"},
        {R"({"id":5)", "EOF while parsing an object at line 1 column 7"},
        {R"()", "EOF while parsing a value at line 1 column 0"},
        {R"({"id":01})", "invalid number at line 1 column 8"},
        {R"({"id":5,})", "trailing comma at line 1 column 9"},
        {R"({"name":"a\qb"})", "invalid escape at line 1 column 12"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of(c.text, Sample{}), c.error) << c.text;
}

// Keys of which one is the start of another, in every order: a record first tries
// the key after the last one read, straight against the text, then any key.
struct Prefixes {
    std::uint32_t a = 0;
    std::uint32_t ab = 0;
    std::uint32_t abc = 0;
    std::uint32_t b = 0;
    bool operator==(const Prefixes&) const = default;
    static constexpr std::string_view expecting = "struct Prefixes";
    template <class V>
    void reflect(V& v) {
        v("a", a);
        v("ab", ab);
        v("abc", abc);
        v("b", b, dflt);
    }
};
// Inherits Prefixes's fields and reflect and adds only the flag that rejects unknown keys.
struct StrictPrefixes : Prefixes {
    static constexpr bool deny_unknown_fields = true;
};

TEST(JsonReader, KeysThatArePrefixesOfOthers) {
    const Prefixes all{1, 2, 3, 4};
    const std::string_view texts[] = {
        R"({"a":1,"ab":2,"abc":3,"b":4})",
        R"({"abc":3,"ab":2,"a":1,"b":4})",
        R"({"ab":2,"a":1,"abc":3,"b":4})",
        R"({"b":4,"abc":3,"a":1,"ab":2})",
        R"( { "a" : 1 , "ab":2 ,"abc" :3,"b":4 } )",
        R"({"a":1,"a\u0062":2,"abc":3,"b":4})",
        R"({"a":1,"abcd":9,"ab":2,"":0,"abc":3,"b":4,"bb":5})",
    };
    for (const auto text : texts) {
        auto r = from_string<Prefixes>(text);
        ASSERT_TRUE(r.ok()) << text << " -> " << r.error().display();
        EXPECT_EQ(*r, all) << text;
    }
    struct Case {
        std::string_view text;
        std::string_view error;
    };
    // The escaped spelling is still caught as a duplicate of `ab`, and {"ab":1} alone does not
    // satisfy `a`.
    const Case cases[] = {
        {R"({"a":1,"a":2})", "duplicate field `a` at line 1 column 10"},
        {R"({"ab":1,"a\u0062":2})", "duplicate field `ab` at line 1 column 17"},
        {R"({"ab":1})", "missing field `a` at line 1 column 8"},
        {R"({"a":1,"ab":2,"abc":3,"abc" :4})", "duplicate field `abc` at line 1 column 28"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of(c.text, Prefixes{}), c.error) << c.text;
    // The strict record names every field in declaration order in its error.
    EXPECT_EQ(error_of(R"({"a":1,"abcd":2})", StrictPrefixes{}),
              "unknown field `abcd`, expected one of `a`, `ab`, `abc`, `b` at line 1 column 13");
}

// Strings are scanned a word at a time up to the first byte that needs a look:
// that byte at every position of a word gives the same result and position.
TEST(JsonReader, StringBytesAtEveryPosition) {
    for (std::size_t k = 0; k < 18; ++k) {
        const std::string run(k, 'a');
        // The opening quote is column 1 and the k 'a's fill columns 2 to k+1, so the bad byte sits
        // at column k+2; for a string cut short the last byte read is at column k+1.
        const std::string column = " at line 1 column " + std::to_string(k + 2);
        EXPECT_EQ(error_of("\"" + run + "\x01\"", std::string{}),
                  "control character (\\u0000-\\u001F) found while parsing a string" + column);
        // 0xff never occurs in valid UTF-8 and is rejected wherever it falls.
        EXPECT_EQ(error_of("\"" + run + "\xff\"", std::string{}), "invalid unicode code point" + column);
        EXPECT_EQ(error_of("\"" + run, std::string{}),
                  "EOF while parsing a string at line 1 column " + std::to_string(k + 1));
        // Valid two- and three-byte UTF-8 sequences are copied unchanged, and the \n escape is
        // decoded, after runs of every length.
        const std::string utf8 = run + "\xc3\xa9" + run + "\xe2\x82\xac";
        EXPECT_EQ(from_string<std::string>("\"" + utf8 + "\"").value(), utf8);
        EXPECT_EQ(from_string<std::string>("\"" + run + "\\n" + run + "\"").value(), run + "\n" + run);
    }
}

TEST(JsonReader, IntegersExact) {
    auto big = from_string<std::uint64_t>("18446744073709551615");
    ASSERT_TRUE(big.ok());
    EXPECT_EQ(*big, 18446744073709551615ULL);
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so reading it exactly shows
    // integers are not parsed through a double.
    auto above53 = from_string<std::uint64_t>("9007199254740993");
    ASSERT_TRUE(above53.ok());
    EXPECT_EQ(*above53, 9007199254740993ULL);
    auto low = from_string<std::int64_t>("-9223372036854775808");
    ASSERT_TRUE(low.ok());
    EXPECT_EQ(*low, std::numeric_limits<std::int64_t>::min());
    // One below the int64 minimum is read as a float and reported in its shortest double form.
    EXPECT_EQ(error_of("-9223372036854775809", std::int64_t{}),
              "invalid type: floating point `-9.223372036854776e18`, expected i64 at line 1 column 20");
    // 1e400 lies beyond the largest double and is refused outright.
    EXPECT_EQ(error_of("1e400", 0.0), "number out of range at line 1 column 5");
    // Beyond the 32-bit range a float would turn infinite and be written back as null.
    EXPECT_EQ(error_of("1e39", 0.0f), "invalid value: floating point `1e39`, expected f32 at line 1 column 4");
    EXPECT_EQ(error_of("-3.5e38", 0.0f), "invalid value: floating point `-3.5e38`, expected f32 at line 1 column 7");
    EXPECT_TRUE(from_string<float>("3.4e38").ok());
    EXPECT_EQ(error_of("-", std::int64_t{}), "EOF while parsing a value at line 1 column 1");
}

TEST(JsonReader, DepthLimit) {
    std::string deep(200, '[');
    deep += std::string(200, ']');
    // A typed read fails at the first inner '[' because an element must be an i32, so nesting
    // never grows deep here.
    EXPECT_EQ(error_of(deep, std::vector<int>{}), "invalid type: sequence, expected i32 at line 1 column 1");
    // Skipped values are bounded too.
    std::string skipped = R"({"unknown":)" + std::string(200, '[') + std::string(200, ']') + "}";
    auto r = from_string<Inner>(skipped);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, "recursion limit exceeded");
}

TEST(JsonReader, Variants) {
    const Order hold = Hold{{1, 2}};
    // A struct alternative is written as an object keyed by its name, a unit alternative as its
    // bare name.
    EXPECT_EQ(to_string(hold), R"({"Hold":{"provinces":[1,2]}})");
    EXPECT_EQ(to_string(Order{Idle{}}), R"("Idle")");
    // On read, the payload may also be an array of the fields, and a unit alternative may come as
    // {"Idle":null}.
    auto a = from_string<Order>(R"({"Hold":[[1,2]]})");
    ASSERT_TRUE(a.ok());
    EXPECT_EQ(*a, hold);
    auto b = from_string<Order>(R"({"Idle":null})");
    ASSERT_TRUE(b.ok());
    EXPECT_EQ(*b, Order{Idle{}});
    struct Case {
        std::string_view text;
        std::string_view error;
    };
    // A bare name for a struct alternative is a type error, an unknown name lists both names with
    // "or", and an object with a second key after the payload, an empty object or a number gives
    // "expected value".
    const Case cases[] = {
        {R"("Hold")", "invalid type: unit variant, expected struct variant at line 1 column 6"},
        {R"("Stop")", "unknown variant `Stop`, expected `Hold` or `Idle` at line 1 column 6"},
        {R"({"Hold":[]})", "invalid length 0, expected struct variant Order::Hold with 1 element at line 1 column 10"},
        {R"({"Hold":null})", "invalid type: null, expected struct variant Order::Hold at line 1 column 12"},
        {R"({"Hold":[[1]],"Idle":null})", "expected value at line 1 column 13"},
        {R"({})", "expected value at line 1 column 2"},
        {R"(5)", "expected value at line 1 column 1"},
        {R"({"Idle":1})", "invalid type: integer `1`, expected unit at line 1 column 9"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of(c.text, Order{}), c.error) << c.text;
}

TEST(JsonReader, ContainersAndStrings) {
    auto pair = from_string<std::pair<std::uint32_t, std::optional<std::uint16_t>>>("[5,null]");
    ASSERT_TRUE(pair.ok());
    EXPECT_EQ(pair->first, 5u);
    using Pair = std::pair<std::uint32_t, std::uint32_t>;
    // Pairs and tuples are fixed-length arrays: too few elements give "invalid length" at the
    // closing bracket, and an extra one gives "trailing characters" where it starts.
    EXPECT_EQ(error_of("[5]", Pair{}), "invalid length 1, expected a tuple of size 2 at line 1 column 3");
    EXPECT_EQ(error_of("[5,6,7]", Pair{}), "trailing characters at line 1 column 6");
    // Debug quoting: the short escapes, \0, and \u{..} for every other control character,
    // U+0080 to U+009F included; other text is copied.
    EXPECT_EQ(debug_quoted(std::string("a\"b\\c\t\r\n\0\x01\x1f\x7f\xc2\x80\xc2\x9f\xc2\xa0\xc3\xa9/'", 22)),
              "\"a\\\"b\\\\c\\t\\r\\n\\0\\u{1}\\u{1f}\\u{7f}\\u{80}\\u{9f}\xc2\xa0\xc3\xa9/'\"");
    EXPECT_EQ(error_of("[\"x\\u0085\"]", Pair{}), "invalid type: string \"x\\u{85}\", expected u32 at line 1 column 10");
    using Triple = std::tuple<std::uint32_t, std::uint16_t, bool>;
    EXPECT_EQ(to_string(Triple{7, 65535, true}), "[7,65535,true]");
    auto triple = from_string<Triple>("[ 7 , 65535 , true ]");
    ASSERT_TRUE(triple.ok());
    EXPECT_EQ(*triple, (Triple{7, 65535, true}));
    EXPECT_EQ(error_of("[7,1]", Triple{}), "invalid length 2, expected a tuple of size 3 at line 1 column 5");
    EXPECT_EQ(error_of("[]", Triple{}), "invalid length 0, expected a tuple of size 3 at line 1 column 2");
    EXPECT_EQ(error_of("[7,1,true,1]", Triple{}), "trailing characters at line 1 column 11");
    EXPECT_EQ(error_of("{}", Triple{}), "invalid type: map, expected a tuple of size 3 at line 1 column 0");
    EXPECT_EQ(error_of("[7,65536,true]", Triple{}), "invalid value: integer `65536`, expected u16 at line 1 column 8");
    using Rgb = std::array<std::uint8_t, 3>;
    // A std::array is read as an array of exactly its length, each element checked against u8.
    EXPECT_EQ(error_of("[1,2]", Rgb{}), "invalid length 2, expected an array of length 3 at line 1 column 5");
    EXPECT_EQ(error_of("[1,2,300]", Rgb{}), "invalid value: integer `300`, expected u8 at line 1 column 8");
    auto s = from_string<std::string>(R"("\u00e9\ud83d\ude00\/")");
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(*s, "\xc3\xa9\xf0\x9f\x98\x80/");
    EXPECT_FALSE(from_string<std::string>("\"\xff\"").ok());
    EXPECT_FALSE(from_string<std::string>(R"("\ud83d")").ok());
    EXPECT_FALSE(from_string<std::string>("\"a\nb\"").ok());
    using Flags = std::vector<bool>;
    EXPECT_EQ(to_string(Flags{true, false}), "[true,false]");
    auto flags = from_string<Flags>("[false, true ,true]");
    ASSERT_TRUE(flags.ok());
    EXPECT_EQ(*flags, (Flags{false, true, true}));
    // Only true and false read as booleans; the integer 1 does not.
    EXPECT_EQ(error_of("[true,1]", Flags{}), "invalid type: integer `1`, expected a boolean at line 1 column 7");
    using Map = std::map<std::string, std::uint16_t>;
    const Map m{{"b", 2}, {"a", 1}};
    // The map is written in key order, "a" before "b", however it was built.
    EXPECT_EQ(to_string(m), R"({"a":1,"b":2})");
}

TEST(JsonReader, TruncatedInputNeverCrashes) {
    const std::string full =
        R"({"id":5,"name":"a\"b\u00e9","inner":[1,null],"list":[-1,2,3],"color":{"Green":null},"later":1,"note":"x"})";
    ASSERT_TRUE(from_string<Sample>(full).ok());
    // Every proper prefix of a valid text, from empty up to one byte short of the closing brace,
    // must fail to read.
    for (std::size_t n = 0; n < full.size(); ++n) {
        EXPECT_FALSE(from_string<Sample>(full.substr(0, n)).ok()) << n;
    }
}

struct Strict {
    std::uint8_t x = 0;
    std::uint8_t y = 0;
    static constexpr std::string_view expecting = "struct Strict";
    static constexpr bool deny_unknown_fields = true;
    template <class V>
    void reflect(V& v) {
        // Both fields have defaults, so {"y":1} reads and only the unknown key fails; with two
        // names the message joins them with "or".
        v("x", x, dflt);
        v("y", y, dflt);
    }
};

TEST(JsonReader, DenyUnknownFields) {
    EXPECT_EQ(error_of(R"({"y":1,"z":2})", Strict{}), "unknown field `z`, expected `x` or `y` at line 1 column 10");
    EXPECT_EQ(error_of(R"({"y":1})", Strict{}), "ok");
    // Records without the flag skip unknown keys (see RecordForms).
}

// An alternative with a single value member and no reflect: the test below shows it written as
// {"Count":7}, its value under its name.
struct Count {
    static constexpr std::string_view variant_name = "Count";
    std::uint16_t value = 0;
    bool operator==(const Count&) const = default;
};
using Tally = std::variant<Idle, Count>;

TEST(JsonReader, NewtypeVariants) {
    EXPECT_EQ(to_string(Tally{Count{7}}), R"({"Count":7})");
    auto r = from_string<Tally>(R"( { "Count" : 7 } )");
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, Tally{Count{7}});
    // A bare name is refused for this alternative, and its value must be a u16, not the string
    // "7".
    EXPECT_EQ(error_of(R"("Count")", Tally{}), "invalid type: unit variant, expected newtype variant at line 1 column 7");
    EXPECT_EQ(error_of(R"({"Count":"7"})", Tally{}), "invalid type: string \"7\", expected u16 at line 1 column 12");
}

}  // namespace
}  // namespace corvane::json
