// Predefined maps: decoding of the map data (base64, zlib, planes), the data
// hash and the JSON form of a resolved map.

#include "sim/content/maps.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "core/json.hpp"
#include "sim/content/pack.hpp"
#include "sim/content/toml.hpp"

namespace corvane::content {
namespace {

using Bytes = std::vector<std::uint8_t>;

// compressBound gives the largest possible output, compress2 at level 9 writes the stream and
// shrinks size to what it used, and the vector is cut to that length; a failure is recorded as a
// test failure but the bytes are still returned.
Bytes zlib_compress(const Bytes& raw) {
    uLongf size = compressBound(raw.size());
    Bytes out(size);
    EXPECT_EQ(compress2(out.data(), &size, raw.data(), raw.size(), 9), Z_OK);
    out.resize(size);
    return out;
}

// Standard base64 alphabet; pad = false leaves out the trailing '=' so the decoder's handling of
// unpadded text can be tested.
std::string base64(const Bytes& bytes, bool pad = true) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string s;
    std::size_t i = 0;
    // Each full group of three bytes makes a 24-bit value, written as four characters from its
    // highest 6 bits down.
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
        for (int k = 18; k >= 0; k -= 6) s.push_back(alphabet[(v >> k) & 63]);
    }
    // One byte left gives two characters, two bytes give three; for example the single byte 0xFF
    // gives v = 0xFF0000, indices 63 and 48, "/w", then "==" when padding.
    const std::size_t rest = bytes.size() - i;
    if (rest == 1) {
        const std::uint32_t v = bytes[i] << 16;
        s += {alphabet[(v >> 18) & 63], alphabet[(v >> 12) & 63]};
        if (pad) s += "==";
    } else if (rest == 2) {
        const std::uint32_t v = bytes[i] << 16 | bytes[i + 1] << 8;
        s += {alphabet[(v >> 18) & 63], alphabet[(v >> 12) & 63], alphabet[(v >> 6) & 63]};
        if (pad) s += "=";
    }
    return s;
}

/// Breaks a text into lines of 76 characters joined by CR LF.
std::string wrap76(const std::string& s) {
    // Line breaks go only between chunks, so the text never ends with CR LF and the last line may
    // be shorter than 76.
    std::string out;
    for (std::size_t i = 0; i < s.size(); i += 76) {
        if (i != 0) out += "\r\n";
        out += s.substr(i, 76);
    }
    return out;
}

/// Pseudo-random bytes: they compress badly, so the encoded text spans several lines.
Bytes noise(std::size_t n, std::uint32_t seed) {
    // Each byte is the top 8 bits of a linear congruential step modulo 2^32, so the same seed
    // gives the same bytes on every run.
    Bytes b(n);
    for (auto& x : b) {
        seed = seed * 1664525u + 1013904223u;
        x = static_cast<std::uint8_t>(seed >> 24);
    }
    return b;
}

// Only the data size and text vary; width, height and id are fixed, and from_raw computes
// data_hash from the text.
MapDef map_of(std::uint32_t w, std::uint32_t h, std::string data) {
    RawMap raw;
    raw.id = "test";
    raw.name = "Test";
    raw.width = 200;
    raw.height = 100;
    raw.data_width = w;
    raw.data_height = h;
    raw.data = std::move(data);
    return MapDef::from_raw(std::move(raw));
}

// fields() decodes the text into two planes or gives an error message; this keeps only "ok" or
// that message.
std::string error_of(const MapDef& m) {
    auto r = m.fields();
    return r.ok() ? "ok" : r.error();
}

// Decoded bytes are two planes of data_width times data_height bytes each, the first plane in full
// before the second, each row-major.
TEST(MapData, PlanesAreSplitRowByRow) {
    // A 3 by 2 map: plane 0 holds 0..5, plane 1 holds 10..15.
    const Bytes raw{0, 1, 2, 3, 4, 5, 10, 11, 12, 13, 14, 15};
    const auto planes = map_of(3, 2, base64(zlib_compress(raw))).fields();
    ASSERT_TRUE(planes.ok()) << planes.error();
    EXPECT_EQ(planes->first, (Bytes{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(planes->second, (Bytes{10, 11, 12, 13, 14, 15}));
    EXPECT_EQ(planes->first[1 * 3 + 1], 4);  // row 1, column 1
}

TEST(MapData, LayoutOfTheTextDoesNotChangeThePlanes) {
    // 2 × 16 × 9 = 288 noisy bytes: the first 144 are plane one and the rest plane two.
    const Bytes raw = noise(2 * 16 * 9, 7);
    const Bytes z = zlib_compress(raw);
    // With a length not divisible by three, the padded and unpadded encodings differ, so both
    // cases test something.
    ASSERT_NE(z.size() % 3, 0u) << "the fixture must need padding";
    const std::string one_line = base64(z);
    // Over 152 characters means wrap76 inserts at least two line breaks.
    ASSERT_GT(one_line.size(), 2 * 76u);
    // Padded, unpadded, wrapped, and with a leading space, '==' in the middle and a trailing CR
    // LF: the decoder skips spaces, line breaks and '=' wherever they stand.
    const std::vector<std::string> texts{
        one_line,
        base64(z, false),
        wrap76(one_line),
        wrap76(base64(z, false)),
        " " + one_line.substr(0, 5) + "==\n" + one_line.substr(5) + "\r\n",
        base64(z, false) + "A",  // a single character left over contributes no byte
    };
    std::vector<std::uint64_t> hashes;
    for (const auto& text : texts) {
        const MapDef m = map_of(16, 9, text);
        const auto planes = m.fields();
        ASSERT_TRUE(planes.ok()) << planes.error() << " for " << text;
        EXPECT_EQ(planes->first, Bytes(raw.begin(), raw.begin() + 144));
        EXPECT_EQ(planes->second, Bytes(raw.begin() + 144, raw.end()));
        // The hash is of the text as written, so every layout must give a hash differing from all
        // earlier ones even though the planes match.
        for (const auto h : hashes) EXPECT_NE(h, m.data_hash) << text;
        hashes.push_back(m.data_hash);
    }
}

TEST(MapData, Errors) {
    const Bytes four{1, 2, 3, 4};
    const std::string ok8 = base64(zlib_compress(Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    // A zlib stream ends with its 4-byte Adler-32 checksum, so flipping a bit of the last byte
    // spoils only the checksum.
    Bytes bad_adler = zlib_compress(Bytes{1, 2, 3, 4, 5, 6, 7, 8});
    bad_adler.back() ^= 1;
    // Dropping five bytes cuts into the compressed data itself, while dropping four below removes
    // just the checksum; both report an unexpected end.
    Bytes truncated = zlib_compress(noise(8, 3));
    truncated.resize(truncated.size() - 5);
    Bytes cut_before_checksum = zlib_compress(Bytes{1, 2, 3, 4, 5, 6, 7, 8});
    cut_before_checksum.resize(cut_before_checksum.size() - 4);

    struct Case {
        const char* what;
        std::uint32_t w, h;
        std::string text;
        std::string expected;
    };
    // All 2 × 2 cases expect 2 × 2 × 2 = 8 bytes; the last four cases check sizes alone, so the
    // text is never looked at.
    const std::vector<Case> cases{
        {"valid", 2, 2, ok8, "ok"},
        {"trailing bytes after the stream", 2, 2, base64([&] {
             Bytes b = zlib_compress(Bytes{1, 2, 3, 4, 5, 6, 7, 8});
             b.insert(b.end(), {9, 9, 9});
             return b;
         }()),
         "ok"},
        {"tab", 2, 2, ok8.substr(0, 4) + "\t" + ok8.substr(4), "map data is not base64"},
        {"byte above 127", 2, 2, ok8 + "\xc3\xa9", "map data is not base64"},
        {"url-safe alphabet", 2, 2, "-_" + ok8, "map data is not base64"},
        {"seven bytes", 2, 2, base64(zlib_compress(Bytes{1, 2, 3, 4, 5, 6, 7})), "map data has 7 bytes, expected 8"},
        {"empty stream", 2, 2, base64(zlib_compress(Bytes{})), "map data has 0 bytes, expected 8"},
        // An over-long stream stops at the first byte beyond the expected size.
        {"too long", 2, 2, base64(zlib_compress(noise(4000, 5))), "map data has 9 bytes, expected 8"},
        {"nine bytes", 2, 2, base64(zlib_compress(Bytes(9, 1))), "map data has 9 bytes, expected 8"},
        {"wrong checksum", 2, 2, base64(bad_adler), "map data does not inflate: incorrect data check"},
        {"truncated", 2, 2, base64(truncated), "map data does not inflate: unexpected end of stream"},
        {"checksum missing", 2, 2, base64(cut_before_checksum), "map data does not inflate: unexpected end of stream"},
        {"not zlib", 2, 2, base64(four), "map data does not inflate: incorrect header check"},
        {"no text", 2, 2, "", "map data does not inflate: unexpected end of stream"},
        {"only padding", 2, 2, "==\r\n", "map data does not inflate: unexpected end of stream"},
        {"zero size", 0, 0, base64(zlib_compress(Bytes{})), "ok"},
        {"zero width, data left over", 0, 5, ok8, "map data has 1 bytes, expected 0"},
        // Outside input: sizes are bounded before anything is allocated.
        {"largest plane", 4096, 4096, "!", "map data is not base64"},
        {"one sample more", 4096 * 4096 + 1, 1, "!", "map data size 16777217 x 1 is too large"},
        {"square above the cap", 65536, 65536, ok8, "map data size 65536 x 65536 is too large"},
        {"product overflows", 4294967295u, 4294967295u, ok8,
         "map data size 4294967295 x 4294967295 is too large"},
    };
    // Each case builds its own map, and the "what" text tells which case failed.
    for (const auto& c : cases) EXPECT_EQ(error_of(map_of(c.w, c.h, c.text)), c.expected) << c.what;
}

TEST(MapData, ZeroSizedMapHasEmptyPlanes) {
    // 0 × 0 needs zero bytes, so an empty stream decodes to two empty planes.
    const auto planes = map_of(0, 0, base64(zlib_compress(Bytes{}))).fields();
    ASSERT_TRUE(planes.ok());
    EXPECT_TRUE(planes->first.empty());
    EXPECT_TRUE(planes->second.empty());
}

TEST(MapData, LargestPlaneDecodes) {
    // 2 × 4096 × 4096 = 33554432 zero bytes compress to a short text; the final 9 proves the
    // decoder reaches the last byte of the second plane.
    Bytes raw(2u * 4096 * 4096, 0);
    raw.back() = 9;
    const auto planes = map_of(4096, 4096, base64(zlib_compress(raw))).fields();
    ASSERT_TRUE(planes.ok()) << planes.error();
    EXPECT_EQ(planes->first.size(), 4096u * 4096);
    EXPECT_EQ(planes->second.size(), 4096u * 4096);
    EXPECT_EQ(planes->second.back(), 9);
}

// data_hash is FNV-1a 64 over the data text's bytes; the empty text gives the FNV offset basis
// since no byte is folded in.
TEST(MapDef, HashIsFnvOfTheTextAsWritten) {
    EXPECT_EQ(map_of(1, 1, "").data_hash, 0xcbf29ce484222325ULL);
    EXPECT_EQ(map_of(1, 1, "a").data_hash, 0xaf63dc4c8601ec8cULL);
    EXPECT_EQ(map_of(1, 1, "foobar").data_hash, 0x85944171f73967e8ULL);
    // The data size does not enter the hash, while a trailing line break does.
    EXPECT_EQ(map_of(1, 1, "AAAA").data_hash, map_of(7, 9, "AAAA").data_hash);
    EXPECT_NE(map_of(1, 1, "AAAA").data_hash, map_of(1, 1, "AAAA\n").data_hash);
}

TEST(MapDef, CopiesShareTheDataText) {
    // MapDef holds the text through a shared pointer to const string, so a copy points at the same
    // text.
    const MapDef m = map_of(1, 1, std::string(1000, 'A'));
    const MapDef copy = m;  // NOLINT(performance-unnecessary-copy-initialization)
    EXPECT_EQ(copy.data.get(), m.data.get());
    EXPECT_EQ(copy, m);
    MapDef other = m;
    // Same text in a separate string: equality compares the text, not the pointer.
    other.data = std::make_shared<const std::string>(*m.data);
    EXPECT_EQ(other, m);  // compared by value
    other.data = std::make_shared<const std::string>("B");
    EXPECT_NE(other, m);
}

TEST(MapDef, JsonFormWritesTheHashInPlaceOfTheData) {
    // Positional RawMap fields: id, name, width, height, land and sea provinces, countries, north,
    // south, data width and height, data.
    RawMap raw{"world", "World", 1600, 800, 1100, 140, 22, 60.0f, -12.5f, 3, 2, "AAAA"};
    const MapDef m = MapDef::from_raw(raw);
    // The data text is left out of the JSON and data_hash written in its place; 60.0f is written
    // as 60.0.
    EXPECT_EQ(json::to_string(m),
              R"({"id":"world","name":"World","width":1600,"height":800,"land_provinces":1100,)"
              R"("sea_provinces":140,"countries":22,"north":60.0,"south":-12.5,"data_width":3,"data_height":2,)"
              R"("data_hash":)" + std::to_string(m.data_hash) + "}");
    EXPECT_EQ(m.data_hash, 0x8943628b9f33b719ULL);  // FNV-1a 64 of "AAAA"
    EXPECT_EQ(*m.data, "AAAA");
}

// ---------------------------------------------------------------------------
// maps.toml

MergedTables maps_file(std::string_view text) {
    // Parses the text and files the table under "maps.toml" as a merged pack would; a parse error
    // fails the test and leaves the tables empty.
    auto doc = toml::parse(text);
    EXPECT_TRUE(doc.ok()) << (doc.ok() ? "" : doc.error().message);
    MergedTables tables;
    if (doc.ok()) tables.emplace("maps.toml", std::move(doc).value());
    return tables;
}

std::string read_error(std::string_view text) {
    // Reads the "map" key of maps.toml as a list of RawMap records.
    auto r = entries<RawMap>(maps_file(text), "maps.toml", "map");
    return r.ok() ? "ok" : r.error().display();
}

/// A maps.toml record with every key; `changes` replace the values (TOML texts) of some keys.
std::string map_record(const std::string& data, const std::vector<std::pair<std::string, std::string>>& changes = {}) {
    // The data value is a TOML multi-line basic string; TOML drops the line break right after the
    // opening quotes, so the text starts at the first data character and keeps any final line
    // break before the closing quotes.
    std::vector<std::pair<std::string, std::string>> keys{
        {"id", "\"isles\""},      {"name", "\"Isles\""},        {"width", "1600"},      {"height", "800"},
        {"land_provinces", "1100"}, {"sea_provinces", "140"},     {"countries", "22"},    {"north", "60"},
        {"south", "-12.5"},         {"data_width", "3"},          {"data_height", "2"},
        {"data", "\"\"\"\n" + data + "\"\"\""}};
    // A change replaces the value of the key with that name in place, keeping the key order; a
    // name not in the list is ignored.
    for (const auto& [key, value] : changes)
        for (auto& k : keys)
            if (k.first == key) k.second = value;
    // Written as one [[map]] array-of-tables entry.
    std::string text = "[[map]]\n";
    for (const auto& [key, value] : keys) text += key + " = " + value + "\n";
    return text;
}

TEST(RawMap, ReadsAndDecodesFromMapsToml) {
    const Bytes raw{0, 1, 2, 3, 4, 5, 10, 11, 12, 13, 14, 15};
    // The wrapped text plus a final line break, to show that CR LF line ends and the break survive
    // reading.
    const std::string text = map_record(wrap76(base64(zlib_compress(raw))) + "\n");
    auto list = entries<RawMap>(maps_file(text), "maps.toml", "map");
    ASSERT_TRUE(list.ok()) << list.error().display();
    ASSERT_EQ(list->size(), 1u);
    const RawMap& r = (*list)[0];
    EXPECT_EQ(r.id, "isles");
    // The TOML integer 60 is accepted for an f32 field.
    EXPECT_EQ(r.north, 60.0f);  // an integer reads as f32
    EXPECT_EQ(r.south, -12.5f);
    EXPECT_EQ(r.countries, 22u);
    const MapDef m = MapDef::from_raw(r);
    auto planes = m.fields();
    ASSERT_TRUE(planes.ok()) << planes.error();
    EXPECT_EQ(planes->first[4], 4);
    EXPECT_EQ(planes->second, (Bytes{10, 11, 12, 13, 14, 15}));
    // The hash covers the text as written, the final line break of the TOML string included.
    EXPECT_EQ(m.data_hash, map_of(3, 2, r.data).data_hash);
    EXPECT_EQ(r.data.back(), '\n');
}

TEST(RawMap, ReadingErrors) {
    // Reading errors carry the file name first; the expected texts are written without it and it
    // is added in the loop.
    const std::string label = "maps.toml: ";
    const std::vector<std::pair<std::string, std::string>> cases{
        {map_record("AAAA"), "ok"},
        // Map data is not looked at while reading.
        {map_record("\t not base64 at all"), "ok"},
        {map_record("AAAA", {{"width", "1.5"}}), "invalid type: floating point `1.5`, expected u32\nin `width`\n"},
        {map_record("AAAA", {{"width", "\"wide\""}}), "invalid type: string \"wide\", expected u32\nin `width`\n"},
        {map_record("AAAA", {{"width", "\"wide\""}, {"height", "\"high\""}}),
         "invalid type: string \"high\", expected u32\nin `height`\n"},
        {map_record("AAAA", {{"data_width", "-1"}}), "invalid value: integer `-1`, expected u32\nin `data_width`\n"},
        {map_record("AAAA", {{"countries", "4294967296"}}),
         "invalid value: integer `4294967296`, expected u32\nin `countries`\n"},
        {map_record("AAAA", {{"north", "\"60\""}}), "invalid type: string \"60\", expected f32\nin `north`\n"},
        {map_record("AAAA", {{"data", "5"}}), "invalid type: integer `5`, expected a string\nin `data`\n"},
        {"[[map]]\nname = \"M\"\nwidth = 10\n", "missing field `id`\n"},
        {"[[map]]\nid = \"m\"\nname = \"M\"\nwidth = 1\nheight = 1\nland_provinces = 1\nsea_provinces = 1\n"
         "countries = 1\nnorth = 1\nsouth = 1\ndata_width = 1\ndata_height = 1\n",
         "missing field `data`\n"},
        {"map = 5", "invalid type: integer `5`, expected a sequence\n"},
        {"map = []", "ok"},
        {"map = [7]", "invalid type: integer `7`, expected struct RawMap\n"},
        {"map = [[\"m\", \"M\", 1, 1, 1, 1, 1, 0, 0, 1, 1, \"\"]]", "ok"},
        {"map = [[\"m\", \"M\", 1, 1, 1, 1, 1, 0, 0, 1, 1]]", "invalid length 11, expected struct RawMap with 12 elements\n"},
        {"map = [[\"m\", \"M\", 1, 1, 1, 1, 1, 0, 0, 1, 1, \"\", 0]]",
         "invalid length 13, expected fewer elements in array\n"},
    };
    for (const auto& [text, expected] : cases) {
        // "ok" stays bare; any other expectation gets the file label put in front.
        EXPECT_EQ(read_error(text), expected == "ok" ? expected : label + expected) << text;
    }
}

TEST(RawMap, NoFileGivesNoMaps) {
    // With no maps.toml among the tables, reading gives an empty list rather than an error.
    auto list = entries<RawMap>(MergedTables{}, "maps.toml", "map");
    ASSERT_TRUE(list.ok());
    EXPECT_TRUE(list->empty());
}

}  // namespace
}  // namespace corvane::content
