// TOML documents: the value tree, syntax errors and hostile input, and the typed
// record reader with its exact messages and key paths.

#include "sim/content/toml.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "sim/content/common.hpp"
#include "sim/content/rules.hpp"

namespace corvane::content::toml {
namespace {

// A map record shaped like a pack's predefined map: strings, u32, f32, an optional list.
struct MapRecord {
    std::string id;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    float north = 0;
    std::string data;
    std::vector<std::string> tags;
    bool operator==(const MapRecord&) const = default;
    // The name used in messages about this record. Examples are "expected struct RawMap" when the
    // value is neither a table nor an array, and "struct RawMap with 6 elements" for a short
    // array.
    static constexpr std::string_view expecting = "struct RawMap";
    template <class V>
    void reflect(V& v) {
        v("id", id);
        v("width", width);
        v("height", height);
        // north may be absent and then reads as 0. An integer such as 60 is accepted and
        // converted.
        v("north", north, json::defaults_to(0.0f));
        v("data", data);
        // json::dflt makes tags optional; an absent list stays empty.
        v("tags", tags, json::dflt);
    }
};

// A template-like record: an enum with a default and a table of u8 amounts.
struct TemplateRecord {
    std::string id;
    TemplateRole role = TemplateRole::Custom;
    // Amounts are u8, so 256 under any battalion key fails with the path battalions.<key>.
    std::map<std::string, std::uint8_t> battalions;
    bool operator==(const TemplateRecord&) const = default;
    static constexpr std::string_view expecting = "struct RawTemplate";
    template <class V>
    void reflect(V& v) {
        v("id", id);
        // An absent role reads as Custom; a present one must name a variant in lower case.
        v("role", role, json::defaults_to(TemplateRole::Custom));
        v("battalions", battalions);
    }
};

// Nested records: a model and the key-refusing modifiers.
struct ModelRecord {
    std::string equipment;
    std::uint32_t year = 0;
    bool operator==(const ModelRecord&) const = default;
    // Named in messages about the nested model, such as a bare integer or a one-element array
    // under model.
    static constexpr std::string_view expecting = "struct RawModel";
    template <class V>
    void reflect(V& v) {
        v("equipment", equipment);
        v("year", year);
    }
};

struct TechRecord {
    std::string id;
    // Optional: absent gives std::nullopt, and a [model] table or an inline table fills it.
    std::optional<ModelRecord> model;
    // Unlike these records, Modifiers refuses unknown keys and lists its eight accepted keys in
    // the message. A positional array longer than eight is refused.
    Modifiers modifiers;
    // Amounts are u64, and errors name the path resources.<key>.
    std::map<std::string, std::uint64_t> resources;
    bool operator==(const TechRecord&) const = default;
    static constexpr std::string_view expecting = "struct RawTech";
    template <class V>
    void reflect(V& v) {
        v("id", id);
        v("model", model, json::dflt);
        v("modifiers", modifiers, json::dflt);
        v("resources", resources, json::dflt);
    }
};

Table parsed(std::string_view text) {
    // On a syntax error the test fails with the parser's message. An empty Table is returned so
    // the caller's own checks still run against it.
    auto r = parse(text);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message);
    return r.ok() ? std::move(r.value()) : Table{};
}

/// Reads the value under `key` of a document as T: "ok" or the displayed message.
template <class T>
std::string outcome(std::string_view text, std::string_view key) {
    const Table doc = parsed(text);
    // A missing key, including the empty table from a failed parse, gives "no key" instead of a
    // read.
    const auto it = doc.find(key);
    if (it == doc.end()) return "no key";
    auto r = read<T>(it->second);
    // display() gives the message, followed by an "in `path`" line when the failure sits below the
    // record itself.
    return r.ok() ? "ok" : r.error().display();
}

// ---------------------------------------------------------------------------
// Value tree

TEST(TomlValues, TablesKeepKeysInByteOrderAndValuesTheirKinds) {
    const Table doc = parsed(
        "b = 1\nB = 2\n\"é\" = 3\na = \"x\"\nf = 2.5\nt = true\nd = 1979-05-27\n"
        "[[list]]\nid = \"q\"\n[[list]]\nid = 7\n");
    std::vector<std::string> keys;
    for (const auto& [k, v] : doc) keys.push_back(k);
    // Keys sort by their bytes: upper-case B (0x42) comes before lower case, and the quoted key,
    // whose first byte is 0xC3, comes after every ASCII key.
    EXPECT_EQ(keys, (std::vector<std::string>{"B", "a", "b", "d", "f", "list", "t", "\xc3\xa9"}));
    EXPECT_EQ(doc.at("b").kind(), Kind::Integer);
    EXPECT_EQ(doc.at("f").kind(), Kind::Float);
    EXPECT_EQ(doc.at("t").kind(), Kind::Boolean);
    EXPECT_EQ(doc.at("d").kind(), Kind::DateTime);
    ASSERT_EQ(doc.at("list").kind(), Kind::Array);
    EXPECT_EQ(doc.at("list").as_array()->size(), 2u);
    // An array of tables and an inline array of inline tables are the same value.
    EXPECT_EQ(parsed("[[x]]\na = 1\n[[x]]\nb = [2]\n"), parsed("x = [{a = 1}, {b = [2]}]\n"));
}

TEST(TomlValues, DateTimesKeepTheirText) {
    const Table doc = parsed(
        "a = 1979-05-27\nb = 07:32:00\nc = 1979-05-27T07:32:00Z\nd = 1979-05-27 07:32:00.5+00:00\n"
        "e = 1979-05-27T00:32:00.999999-07:00\nf = 1979-05-27T07:32:00.000\ng = 2000-01-01t10:00:00z\n");
    // The stored text is normalised. A space or lower-case t between date and time becomes T, a
    // lower-case z becomes Z, and an all-zero fraction (".000") is dropped, while ".5" and
    // ".999999" are kept.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"a", "1979-05-27"},
        {"b", "07:32:00"},
        {"c", "1979-05-27T07:32:00Z"},
        {"d", "1979-05-27T07:32:00.5+00:00"},
        {"e", "1979-05-27T00:32:00.999999-07:00"},
        {"f", "1979-05-27T07:32:00"},
        {"g", "2000-01-01T10:00:00Z"},
    };
    for (const auto& [key, text] : cases) {
        ASSERT_NE(doc.at(key).as_date_time(), nullptr) << key;
        EXPECT_EQ(doc.at(key).as_date_time()->text, text) << key;
    }
    // Z and +00:00 are told apart by the text, also after a byte-order mark and wide characters.
    EXPECT_EQ(parsed("\xef\xbb\xbf" "d = 1979-05-27T07:32:00Z\n").at("d").as_date_time()->text, "1979-05-27T07:32:00Z");
    // Inside an array that spans a line break, a lower-case z still becomes Z and an offset of
    // -00:00 is written +00:00, so the two stay distinct in the stored text.
    EXPECT_EQ(parsed("\"\xc3\xa9\" = [\n \"\xc3\xa9\", 1979-05-27T07:32:00z, 1979-05-27T07:32:00-00:00]\n")
                  .at("\xc3\xa9"),
              Value(Array{"\xc3\xa9", DateTime{"1979-05-27T07:32:00Z"}, DateTime{"1979-05-27T07:32:00+00:00"}}));
}

TEST(TomlValues, EqualityIsByKindAndValue) {
    struct Case {
        Value a, b;
        bool equal;
    };
    const double nan = std::nan("");
    // Values are equal only with the same kind and value. An integer never equals a string or a
    // float of the same number, and a date-time never equals a string of its text. Floats compare
    // as doubles, so 0.0 equals -0.0 and NaN equals nothing. Arrays and tables compare element by
    // element, keys included.
    const std::vector<Case> cases{
        {Value("12"), Value(12), false},
        {Value(12), Value(12.0), false},
        {Value(12), Value(12), true},
        {Value(0.0), Value(-0.0), true},
        {Value(nan), Value(nan), false},
        {Value(true), Value(true), true},
        {Value(DateTime{"1979-05-27"}), Value("1979-05-27"), false},
        {Value(Array{1, "a"}), Value(Array{1, "a"}), true},
        {Value(Array{1, "a"}), Value(Array{1}), false},
        {Value(Table{{"k", 1}}), Value(Table{{"k", 1}}), true},
        {Value(Table{{"k", 1}}), Value(Table{{"k", 2}}), false},
        {Value(Table{{"k", 1}}), Value(Table{{"j", 1}}), false},
    };
    // The index in the message identifies the failing case.
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(cases[i].a == cases[i].b, cases[i].equal) << "case " << i;
}

TEST(TomlValues, UnreleasedSyntaxIsAccepted) {
    // \e reads as the escape character 0x1B and \x41 as 'A'. The inline table spans two lines and
    // ends in a comma, and a local time without seconds gains ":00".
    const Table doc = parsed("a = \"\\e\\x41\"\nt = { x = 1,\n  y = 2, }\nb = 07:32\n");
    EXPECT_EQ(*doc.at("a").as_string(), "\x1b" "A");
    EXPECT_EQ(doc.at("t").as_table()->size(), 2u);
    EXPECT_EQ(doc.at("b").as_date_time()->text, "07:32:00");
}

// ---------------------------------------------------------------------------
// Syntax errors and hostile input: a clear message with line and column, never a crash.

TEST(TomlSyntax, ErrorsNameLineAndColumn) {
    struct Case {
        std::string text;
        std::size_t line;
        std::string contains;
    };
    std::string deep_arrays = "x = ";
    for (int i = 0; i < 400; ++i) deep_arrays += '[';
    std::string deep_inline = "x = ";
    for (int i = 0; i < 400; ++i) deep_inline += "{a=";
    std::string long_key = "a";
    for (int i = 0; i < 200000; ++i) long_key += ".a";
    std::string deep_header = "ok = 1\n[" + long_key + "]\n";
    // The empty expected fragment matches any message, so that case checks only the line. The
    // string built with length 9 keeps its NUL byte instead of stopping at it.
    const std::vector<Case> cases{
        {"a = 1\na = 2\n", 2, "redefine"},
        {"a = 99999999999999999999\n", 1, "64 bits"},
        {"a = -9223372036854775809\n", 1, "64 bits"},
        {"x = \"\xff\"\n", 1, "utf-8"},
        {"# \xc3\x28\n", 1, "utf-8"},
        {"a = [1,,2]\n", 1, "parsing array"},
        {"b = 1\nc = \n", 2, ""},
        {std::string("x = \"a\0b\"", 9), 1, "control"},
        {deep_arrays, 1, "nested deeper than 256 levels"},
        {deep_inline, 1, "nested deeper than 256 levels"},
        {long_key + " = 1\n", 1, "nested deeper than 256 levels"},
        {deep_header, 2, "nested deeper than 256 levels"},
    };
    for (const Case& c : cases) {
        auto r = parse(c.text);
        // Only the first 40 characters are printed, since some documents run to hundreds of
        // kilobytes.
        ASSERT_FALSE(r.ok()) << c.text.substr(0, 40);
        const SyntaxError& e = r.error();
        EXPECT_EQ(e.line, c.line) << e.message;
        EXPECT_GE(e.column, 1u) << e.message;
        // Every message starts "TOML parse error at line L, column C", with both numbers matching
        // the error's fields.
        const std::string head = "TOML parse error at line " + std::to_string(e.line) + ", column " + std::to_string(e.column);
        EXPECT_EQ(e.message.substr(0, head.size()), head);
        std::string lower = e.message;
        // Lower-cased so the expected fragments match whatever the message's capitals. The cast
        // through unsigned char keeps std::tolower defined for bytes above 0x7F.
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_NE(lower.find(c.contains), std::string::npos) << e.message;
        EXPECT_EQ(e.message.back(), '\n');
    }
}

TEST(TomlSyntax, ValidDocumentsWithStructureCharactersInStringsAndCommentsParse) {
    // Brackets, dots and quotes inside strings and comments do not count as nesting.
    std::string many(5000, '[');
    const std::string text = "a = \"" + many + "\"\nb = '" + many + "'\nc = \"\"\"\n" + many + "\\\"\"\"\"\"\"\n# " + many +
                             "\nd = '''x" + many + "'''\n\"e.e.e\" = { f.g = [[1, 2.5], {h = 1}] }\n";
    const Table doc = parsed(text);
    // Five top-level keys: a, b, c, d and e.e.e. The comment adds none.
    EXPECT_EQ(doc.size(), 5u);
    EXPECT_TRUE(*doc.at("c").as_string() == many + "\"\"\"");  // an escaped quote and two before the delimiter
}

TEST(TomlSyntax, NonAsciiCharactersWhereWhitespaceMayStand) {
    // Each lands where the parser asks whether a character is whitespace; each
    // document either parses or fails with a message.
    const std::vector<std::string> characters{"\xc2\xa1", "\xc3\xa9", "\xd0\x90", "\xe3\x80\x80", "\xef\xba\xbf",
                                              "\xef\xbb\xbf", "\xf0\x9f\x98\x80"};
    // Each pair surrounds the character: as a bare key, after a value, as a value, after a
    // backslash in a basic string, inside a table header, after a line-ending backslash in a
    // multi-line string, inside an array and inside an inline table.
    const std::vector<std::pair<std::string, std::string>> contexts{
        {"", " = 1\n"}, {"a = 1", "\n"}, {"a = ", "\n"}, {"a = \"\\", "\"\n"}, {"[t", "]\n"},
        {"a = \"\"\"\\\n", "\"\"\"\n"}, {"a = [1, ", "]\n"}, {"a = { b = 1", " }\n"},
    };
    for (const std::string& c : characters) {
        for (const auto& [before, after] : contexts) {
            auto r = parse(before + c + after);
            if (!r.ok()) {
                // rfind from position 0 checks only the start of the message. A document may parse
                // or fail, but a failure must carry the usual heading.
                EXPECT_EQ(r.error().message.rfind("TOML parse error at line ", 0), 0u) << r.error().message;
            }
        }
    }
    EXPECT_TRUE(parse("\xc3\xa9 = 1\n").ok());  // a bare key of any letters
    // After a value this character is not taken as whitespace, so the line is refused.
    EXPECT_FALSE(parse("a = 1\xe3\x80\x80\n").ok());
}

TEST(TomlSyntax, HugeArraysAndEmptyDocuments) {
    std::string text = "x = [";
    // 200,000 elements, ending in a trailing comma, which arrays allow.
    for (int i = 0; i < 200000; ++i) text += "1,";
    text += "]\n";
    const Table doc = parsed(text);
    EXPECT_EQ(doc.at("x").as_array()->size(), 200000u);
    // A record read from it fails with a message, not a crash.
    auto r = read<MapRecord>(doc.at("x"));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().display(), "invalid type: integer `1`, expected a string\n");
    // An empty document and one holding only a byte-order mark and a comment both parse to empty
    // tables.
    EXPECT_TRUE(parsed("").empty());
    EXPECT_TRUE(parsed("\xef\xbb\xbf# only a comment\n").empty());
}

// ---------------------------------------------------------------------------
// Typed reading

TEST(TomlRead, RecordsReadWithDefaults) {
    // data takes a date-time as its text and north takes the integer 60 as 60.0f. The unknown key
    // extra is ignored, and the absent tags list stays empty.
    auto r = read<MapRecord>(parsed("id = \"m\"\nwidth = 4\nheight = 3\ndata = 1979-05-27\nnorth = 60\nextra = [1]\n"));
    ASSERT_TRUE(r.ok()) << r.error().display();
    EXPECT_EQ(r.value(), (MapRecord{"m", 4, 3, 60.0f, "1979-05-27", {}}));

    auto t = read<TemplateRecord>(parsed("id = \"t\"\nbattalions = { infantry = 6, artillery = 1 }\n"));
    ASSERT_TRUE(t.ok()) << t.error().display();
    EXPECT_EQ(t->role, TemplateRole::Custom);
    // std::map orders by key, so artillery precedes infantry whatever their order in the document.
    EXPECT_EQ(t->battalions, (std::map<std::string, std::uint8_t>{{"artillery", 1}, {"infantry", 6}}));

    // [model] fills the optional record, and [modifiers] accepts a negative attack.
    auto tech = read<TechRecord>(parsed("id = \"x\"\n[model]\nequipment = \"rifle\"\nyear = 1936\n[modifiers]\nattack = -50\n"));
    ASSERT_TRUE(tech.ok()) << tech.error().display();
    EXPECT_EQ(tech->model, (ModelRecord{"rifle", 1936}));
    EXPECT_EQ(tech->modifiers.attack, -50);
}

TEST(TomlRead, FloatsTakeTheNearestF32) {
    // 0.1 is parsed as a double and rounded to the nearest float, which equals the literal 0.1f.
    auto r = read<MapRecord>(parsed("id = \"m\"\nwidth = 1\nheight = 1\ndata = \"\"\nnorth = 0.1\n"));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->north, 0.1f);
}

TEST(TomlRead, EnumForms) {
    struct Case {
        std::string value;
        std::string expected;
    };
    // Lists the four variants in their lower-case spelling, so a capitalised name is unknown in
    // either form.
    const std::string unknown =
        "unknown variant `Line`, expected one of `line`, `mobile`, `armored`, `custom`\nin `role`\n";
    // Accepted forms are the variant name as a string, or a table with exactly one variant key
    // whose value is an empty table or an empty array. Any other scalar, and an array, gets the
    // unit-variant message.
    const std::vector<Case> cases{
        {"\"mobile\"", "ok"},
        {"{ mobile = {} }", "ok"},
        {"{ armored = [] }", "ok"},
        {"\"Line\"", unknown},
        {"{ Line = {} }", unknown},
        {"{}", "wanted exactly 1 element, found 0 elements\nin `role`\n"},
        {"{ line = {}, mobile = {} }", "wanted exactly 1 element, more than 1 element\nin `role`\n"},
        {"{ line = { a = 1 } }", "expected empty table\nin `role`\n"},
        {"{ line = [1] }", "expected empty array\nin `role`\n"},
        {"{ line = 1 }", "expected table, found integer\nin `role`\n"},
        {"{ line = \"x\" }", "expected table, found string\nin `role`\n"},
        {"{ line = 1979-05-27 }", "expected table, found datetime\nin `role`\n"},
        {"1", "invalid type: unit variant, expected string only\nin `role`\n"},
        {"1.5", "invalid type: unit variant, expected string only\nin `role`\n"},
        {"true", "invalid type: unit variant, expected string only\nin `role`\n"},
        {"1979-05-27", "invalid type: unit variant, expected string only\nin `role`\n"},
        {"[]", "invalid type: unit variant, expected string only\nin `role`\n"},
    };
    for (const Case& c : cases) {
        // Each value sits in an inline table with the required id and battalions, so only role can
        // fail.
        const std::string text = "x = { id = \"t\", battalions = {}, role = " + c.value + " }\n";
        EXPECT_EQ(outcome<TemplateRecord>(text, "x"), c.expected) << c.value;
    }
    // The table form selects its variant: { mobile = [] } gives Mobile.
    auto r = read<TemplateRecord>(parsed("id = \"t\"\nbattalions = {}\nrole = { mobile = [] }\n"));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->role, TemplateRole::Mobile);
}

TEST(TomlRead, MessagesAndPaths) {
    struct Case {
        std::string record;  // "map", "template", "tech"
        std::string toml;    // the record's table body
        std::string expected;
    };
    // Floats holding whole numbers, such as 2.0 and 1e20, are still refused for u32. Floats print
    // with a decimal point, and a date-time is reported as a string. In the key-order cases height
    // sorts before width, so its error is reported although width comes first. With only height =
    // -1, the bad value is reported ahead of the missing id.
    const std::vector<Case> cases{
        // Conversion of integers.
        {"map", "id = \"m\"\nwidth = -1\nheight = 1\ndata = \"\"",
         "invalid value: integer `-1`, expected u32\nin `width`\n"},
        {"map", "id = \"m\"\nwidth = 4294967296\nheight = 1\ndata = \"\"",
         "invalid value: integer `4294967296`, expected u32\nin `width`\n"},
        {"map", "id = \"m\"\nwidth = 1.5\nheight = 1\ndata = \"\"",
         "invalid type: floating point `1.5`, expected u32\nin `width`\n"},
        {"map", "id = \"m\"\nwidth = 2.0\nheight = 1\ndata = \"\"",
         "invalid type: floating point `2.0`, expected u32\nin `width`\n"},
        {"map", "id = \"m\"\nwidth = 1e20\nheight = 1\ndata = \"\"",
         "invalid type: floating point `100000000000000000000.0`, expected u32\nin `width`\n"},
        {"map", "id = \"m\"\nwidth = nan\nheight = 1\ndata = \"\"",
         "invalid type: floating point `NaN`, expected u32\nin `width`\n"},
        {"map", "id = \"m\"\nwidth = -inf\nheight = 1\ndata = \"\"",
         "invalid type: floating point `-inf`, expected u32\nin `width`\n"},
        {"map", "id = \"m\"\nwidth = \"wide\"\nheight = 1\ndata = \"\"",
         "invalid type: string \"wide\", expected u32\nin `width`\n"},
        {"map", "id = \"m\"\nwidth = true\nheight = 1\ndata = \"\"",
         "invalid type: boolean `true`, expected u32\nin `width`\n"},
        {"map", "id = \"m\"\nwidth = 1979-05-27T07:32:00Z\nheight = 1\ndata = \"\"",
         "invalid type: string \"1979-05-27T07:32:00Z\", expected u32\nin `width`\n"},
        {"map", "id = \"m\"\nwidth = [1]\nheight = 1\ndata = \"\"",
         "invalid type: sequence, expected u32\nin `width`\n"},
        {"map", "id = \"m\"\nwidth = {}\nheight = 1\ndata = \"\"",
         "invalid type: map, expected u32\nin `width`\n"},
        // Other targets, with the debug form of strings.
        {"map", "id = 5\nwidth = 1\nheight = 1\ndata = \"\"", "invalid type: integer `5`, expected a string\nin `id`\n"},
        {"map", "id = \"m\"\nwidth = 1\nheight = 1\ndata = \"\"\nnorth = \"a\\\"b\\n\"",
         "invalid type: string \"a\\\"b\\n\", expected f32\nin `north`\n"},
        {"map", "id = \"m\"\nwidth = 1\nheight = 1\ndata = \"\"\ntags = \"a\"",
         "invalid type: string \"a\", expected a sequence\nin `tags`\n"},
        {"map", "id = \"m\"\nwidth = 1\nheight = 1\ndata = \"\"\ntags = [\"a\", 2]",
         "invalid type: integer `2`, expected a string\nin `tags`\n"},
        // Key order: the bad value whose key sorts first, bad values before missing keys,
        // missing keys in declaration order.
        {"map", "id = \"m\"\nwidth = \"w\"\nheight = \"h\"\ndata = \"\"",
         "invalid type: string \"h\", expected u32\nin `height`\n"},
        {"map", "width = 1\nheight = 1", "missing field `id`\n"},
        {"map", "id = \"m\"\nheight = 1", "missing field `width`\n"},
        {"map", "height = -1", "invalid value: integer `-1`, expected u32\nin `height`\n"},
        {"map", "id = \"m\"\nwidht = 1\nheight = 1\ndata = \"\"", "missing field `width`\n"},
        // Table of amounts and nested records.
        {"tech", "id = \"x\"\nresources = { steel = -3 }",
         "invalid value: integer `-3`, expected u64\nin `resources.steel`\n"},
        {"tech", "id = \"x\"\nresources = [1]", "invalid type: sequence, expected a map\nin `resources`\n"},
        {"tech", "id = \"x\"\nmodel = { year = 1936 }", "missing field `equipment`\nin `model`\n"},
        {"tech", "id = \"x\"\nmodel = { equipment = \"r\", year = 1.5 }",
         "invalid type: floating point `1.5`, expected u32\nin `model.year`\n"},
        {"tech", "id = \"x\"\nmodel = 3", "invalid type: integer `3`, expected struct RawModel\nin `model`\n"},
        {"tech", "id = \"x\"\nmodifiers = { attack = 5, atack = 1 }",
         "unknown field `atack`, expected one of `factory_output`, `construction`, `research`, `supply_range`, "
         "`attack`, `defense`, `org_recovery`, `manpower`\nin `modifiers`\n"},
        {"tech", "id = \"x\"\nmodifiers = { attack = 2147483648 }",
         "invalid value: integer `2147483648`, expected i32\nin `modifiers.attack`\n"},
        {"template", "id = \"t\"\nbattalions = { infantry = 256 }",
         "invalid value: integer `256`, expected u8\nin `battalions.infantry`\n"},
        {"template", "id = \"t\"", "missing field `battalions`\n"},
        // A remove flag in a record that is not merged by id is an unknown key like any other.
        {"template", "id = \"t\"\nremove = true\nbattalions = {}", "ok"},
    };
    for (const Case& c : cases) {
        // Every body sits under [x], and the record name picks the reader.
        const std::string text = "[x]\n" + c.toml + "\n";
        std::string got;
        if (c.record == "map") got = outcome<MapRecord>(text, "x");
        else if (c.record == "template") got = outcome<TemplateRecord>(text, "x");
        else got = outcome<TechRecord>(text, "x");
        // The body printed on failure identifies the case.
        EXPECT_EQ(got, c.expected) << c.toml;
    }
}

TEST(TomlRead, TheRecordItselfFailingHasNoPath) {
    struct Case {
        std::string value;
        std::string expected;
    };
    // When the record's own value has the wrong kind there is no key path, so the message is a
    // single line.
    const std::vector<Case> cases{
        {"5", "invalid type: integer `5`, expected struct RawMap\n"},
        {"\"m\"", "invalid type: string \"m\", expected struct RawMap\n"},
        {"1.0", "invalid type: floating point `1.0`, expected struct RawMap\n"},
        {"false", "invalid type: boolean `false`, expected struct RawMap\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(outcome<MapRecord>("x = " + c.value + "\n", "x"), c.expected) << c.value;
}

TEST(TomlRead, PositionalForm) {
    struct Case {
        std::string value;
        std::string expected;
    };
    // Elements follow reflect's call order: id, width, height, north, data, tags. The trailing
    // optional tags may be left out, giving five, but north cannot be skipped, so "d" in its place
    // is read as f32 and fails. Three or zero elements are refused with the full count of six.
    const std::vector<Case> cases{
        {"[\"m\", 4, 3, 1.5, \"d\", [\"a\"]]", "ok"},
        {"[\"m\", 4, 3, 1.5, \"d\"]", "ok"},
        {"[\"m\", 4, 3]", "invalid length 3, expected struct RawMap with 6 elements\n"},
        {"[]", "invalid length 0, expected struct RawMap with 6 elements\n"},
        {"[\"m\", 4, 3, 1.5, \"d\", [], 9]", "invalid length 7, expected fewer elements in array\n"},
        // Positions carry no key: a bad value inside the array has no path line.
        {"[\"m\", \"w\", 3, 1.5, \"d\"]", "invalid type: string \"w\", expected u32\n"},
        // An optional key in the middle cannot be skipped.
        {"[\"m\", 4, 3, \"d\"]", "invalid type: string \"d\", expected f32\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(outcome<MapRecord>("x = " + c.value + "\n", "x"), c.expected) << c.value;

    // The five-element form leaves tags empty.
    auto r = read<MapRecord>(parsed("x = [\"m\", 4, 3, 1.5, \"d\"]\n").at("x"));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.value(), (MapRecord{"m", 4, 3, 1.5f, "d", {}}));
    // A nested record in the positional form inside a table keeps the outer path.
    EXPECT_EQ(outcome<TechRecord>("x = { id = \"t\", model = [\"r\"] }\n", "x"),
              "invalid length 1, expected struct RawModel with 2 elements\nin `model`\n");
    // Nine positions for Modifiers' eight keys.
    EXPECT_EQ(outcome<TechRecord>("x = { id = \"t\", modifiers = [1, 2, 3, 4, 5, 6, 7, 8, 9] }\n", "x"),
              "invalid length 9, expected fewer elements in array\nin `modifiers`\n");
}

TEST(TomlRead, ListsOfRecords) {
    struct Case {
        std::string doc;
        std::string expected;
    };
    // A list must be an array, and each element reads as a record. The first failure's message
    // keeps the element's inner path but no index.
    const std::vector<Case> cases{
        {"map = 5", "invalid type: integer `5`, expected a sequence\n"},
        {"map = []", "ok"},
        {"map = [7]", "invalid type: integer `7`, expected struct RawMap\n"},
        {"map = { id = \"m\" }", "invalid type: map, expected a sequence\n"},
        // The first failing element stops the list; its index is not named.
        {"[[map]]\nid = \"a\"\nwidth = 1\nheight = 1\ndata = \"\"\n[[map]]\nid = \"b\"\nwidth = \"x\"\n",
         "invalid type: string \"x\", expected u32\nin `width`\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(outcome<std::vector<MapRecord>>(c.doc + "\n", "map"), c.expected) << c.doc;

    // A resource record is a plain table of strings.
    using Resources = std::vector<std::map<std::string, std::string>>;
    // Each element must be a table of strings: [1] is an array, and n = 1 fails under its own key.
    EXPECT_EQ(outcome<Resources>("resource = [[1]]\n", "resource"),
              "invalid type: sequence, expected a map\n");
    EXPECT_EQ(outcome<Resources>("resource = [{ id = \"oil\", n = 1 }]\n", "resource"),
              "invalid type: integer `1`, expected a string\nin `n`\n");
}

TEST(TomlRead, RulesAndScenarioExamples) {
    // The pack's own records: a u8 over its range, a negative u32, a misspelt required key.
    std::string rules =
        "[rules]\nfactory_output = 4500\nconstruction_output = 5000\nmax_factories_per_project = 15\n"
        "consumer_goods_permille = 300\nefficiency_start = 300\nefficiency_cap = 1000\nmax_infrastructure = 256\n"
        "max_battalions = 20\ntraining_hours = 720\nsupply_range = 200000\nsupply_falloff = 150000\n"
        "supply_per_infrastructure = 15\nattrition_below = 300\ndivisions_per_army = 12\n"
        "commander_attack_per_level = 50\ncommander_defense_per_level = 50\ncommander_logistics_per_level = 50\n"
        "commander_planning_per_level = 100\ncommander_experience_per_level = 800\n";
    EXPECT_EQ(outcome<Rules>(rules, "rules"), "invalid value: integer `256`, expected u8\nin `max_infrastructure`\n");
    std::string fixed = rules;
    // Replaces the five characters "= 256" with "= 5", the base value.
    fixed.replace(fixed.find("= 256"), 5, "= 5");
    EXPECT_EQ(outcome<Rules>(fixed, "rules"), "ok");
    std::string misspelt = fixed;
    // find hits the factory_output line first, since that line opens the table. Its 14 characters
    // become the 13-character misspelling, which is skipped as an unknown key.
    misspelt.replace(misspelt.find("factory_output"), 14, "factory_ouput");
    EXPECT_EQ(outcome<Rules>(misspelt, "rules"), "missing field `factory_output`\n");
    // A negative start_day fails as u32 even though every other key is valid.
    EXPECT_EQ(outcome<Scenario>("[scenario]\nstart_year = 1936\nstart_month = 1\nstart_day = -1\n"
                                "starting_stockpile_days = 5\n",
                                "scenario"),
              "invalid value: integer `-1`, expected u32\nin `start_day`\n");
}

}  // namespace
}  // namespace corvane::content::toml
