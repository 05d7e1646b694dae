// The save record's JSON form and the texts of the save error.

#include "sim/world/save.hpp"

#include <gtest/gtest.h>

#include <string>
#include <system_error>
#include <vector>

#include "sim/json_cases.hpp"
#include "sim/world_fixture.hpp"

namespace corvane {
namespace {

using testing::ReadCase;

// The sample is built so that its params and content write exactly as kParams and kContent below.
SaveGame sample_save() {
    SaveGame s;
    s.version = save_version;
    s.params = MapGenParams::defaults();
    // The fingerprint is the largest u64, so writing and reading must keep all 64 bits exactly.
    s.content = SavedContent{{{"base", "1.0"}, {"extra", "0.2-beta"}}, 18446744073709551615ULL};
    s.state = testing::fixture_world();
    return s;
}

// This is the exact text of MapGenParams::defaults() with no map key.
constexpr std::string_view kParams =
    R"({"seed":1936,"width":1600,"height":800,"land_ratio":0.42,"land_provinces":1100,"sea_provinces":140,"countries":22})";
// Each pack is written as a two-element array of name and version, not as an object.
constexpr std::string_view kContent = R"({"packs":[["base","1.0"],["extra","0.2-beta"]],"fingerprint":18446744073709551615})";

TEST(SaveGameJson, WritesFiveEntriesInOrder) {
    SaveGame s = sample_save();
    const std::string state = json::to_string(s.state);
    // The expected text fixes the order version, params, content, state, pending. An empty queue
    // is still written as [].
    const std::string want = std::string(R"({"version":17,"params":)") + std::string(kParams) + R"(,"content":)" +
                             std::string(kContent) + R"(,"state":)" + state + R"(,"pending":[]})";
    EXPECT_EQ(json::to_string(s), want);
    testing::expect_round_trip<SaveGame>(want);

    // The three commands cover a plain variant, one holding a nullopt and a name with quotes to
    // escape, and one with several ids. Together they exercise each kind of field in the pending
    // list.
    s.pending = {cmd::CreateArmy{CountryId{1}}, cmd::SetTemplate{CountryId{0}, std::nullopt, "Ski \"troops\"", {1, 0}},
                 cmd::SetTrade{CountryId{0}, CountryId{2}, ResourceId{1}, 5}};
    const std::string with_pending = json::to_string(s);
    // Each command is written as an object with the variant name as its only key.
    EXPECT_NE(with_pending.find(R"(,"pending":[{"CreateArmy":{"country":1}},{"SetTemplate":)"), std::string::npos);
    auto back = json::from_string<SaveGame>(with_pending);
    ASSERT_TRUE(back.ok()) << back.error().display();
    // Reading back must give an equal save, and writing that again must give the same bytes.
    EXPECT_TRUE(*back == s);
    EXPECT_EQ(json::to_string(*back), with_pending);
}

TEST(SaveGameJson, ReadingCases) {
    const std::string state = json::to_string(testing::fixture_world());
    const std::string version = R"("version":17)";
    const std::string params = R"("params":)" + std::string(kParams);
    const std::string content = R"("content":)" + std::string(kContent);
    const std::string st = R"("state":)" + state;
    // obj joins raw key:value entries with commas. A size above 1 means something already follows
    // the opening brace.
    const auto obj = [](std::initializer_list<std::string> entries) {
        std::string out = "{";
        for (const std::string& e : entries) out += (out.size() > 1 ? "," : "") + e;
        return out + "}";
    };

    // Without pending: no queued commands; keys in any order; unknown keys skipped.
    const SaveGame bare = testing::read_ok<SaveGame>(obj({version, params, content, st}));
    EXPECT_TRUE(bare.pending.empty());
    EXPECT_EQ(bare, sample_save());
    // Reversed keys and an unknown key with nested arrays and null must read the same.
    EXPECT_EQ(testing::read_ok<SaveGame>(obj({st, R"("note":{"a":[1,null]})", content, params, version})), bare);
    // The array form is positional. Four values leave pending at its default, and five give it
    // explicitly.
    EXPECT_EQ(testing::read_ok<SaveGame>("[17," + std::string(kParams) + "," + std::string(kContent) + "," + state + "]"),
              bare);
    EXPECT_EQ(testing::read_ok<SaveGame>("[17," + std::string(kParams) + "," + std::string(kContent) + "," + state +
                                         ",[]]"),
              bare);

    // An empty expected message checks only that reading fails, as with a malformed value under an
    // unknown key.
    const std::vector<std::pair<std::string, std::string>> failures = {
        {obj({version, params, content, st, R"("pending":null)"}), "invalid type: null, expected a sequence"},
        {obj({version, params, content, st, R"("note":[1,})"}), ""},
        {obj({version, content}), "missing field `params`"},
        {obj({version, params, content}), "missing field `state`"},
        {obj({version, version, params, content, st}), "duplicate field `version`"},
        {obj({R"("version":4294967296)", params, content, st}), "invalid value: integer `4294967296`, expected u32"},
        {obj({R"("version":-1)", params, content, st}), "invalid value: integer `-1`, expected u32"},
        {obj({R"("version":17.0)", params, content, st}), "invalid type: floating point `17.0`, expected u32"},
        {obj({R"("version":"17")", params, content, st}), "invalid type: string \"17\", expected u32"},
        {obj({version, params, content, R"("state":null)"}), "invalid type: null, expected struct WorldState"},
        {obj({version, params, content, st, R"("pending":[{"CreateArmy":[]}])"}),
         "invalid length 0, expected struct variant Command::CreateArmy with 1 element"},
        {"[17," + std::string(kParams) + "," + std::string(kContent) + "]",
         "invalid length 3, expected struct SaveGame with 5 elements"},
        {"[17," + std::string(kParams) + "," + std::string(kContent) + "," + state + ",[],1]", "trailing characters"},
        {"null", "invalid type: null, expected struct SaveGame"},
        {"\"save\"", "invalid type: string \"save\", expected struct SaveGame"},
    };
    for (const auto& [text, message] : failures) {
        auto r = json::from_string<SaveGame>(text);
        // Printing only the first 200 characters keeps the failure output short, since each text
        // embeds the whole world.
        ASSERT_FALSE(r.ok()) << text.substr(0, 200);
        if (!message.empty()) {
            EXPECT_EQ(r.error().message, message) << text.substr(0, 200);
        }
    }
    // A largest version reads.
    EXPECT_EQ(testing::read_ok<SaveGame>(obj({R"("version":4294967295)", params, content, st})).version, 4294967295u);

    // The duplicate is reported at the repetition, before its value.
    const std::string twice = obj({version, version, params, content, st});
    // The second "version" key ends at column 23, its closing quote. The duplicate is reported
    // there, before its colon or value is read.
    EXPECT_EQ(json::from_string<SaveGame>(twice).error().display(), "duplicate field `version` at line 1 column 23");
}

TEST(SavedContentJson, ReadingCases) {
    // The empty pack list with a zero fingerprint must round-trip as well.
    testing::expect_round_trip<SavedContent>(kContent);
    testing::expect_round_trip<SavedContent>(R"({"packs":[],"fingerprint":0})");
    // 9007199254740993 is 2^53+1, which a double cannot hold, so integers must be read without
    // passing through floating point.
    EXPECT_EQ(testing::read_ok<SavedContent>(R"([[["a","b"]],9007199254740993])"),
              (SavedContent{{{"a", "b"}}, 9007199254740993ULL}));  // above 2^53, kept exact
    // 1e3 is taken as a float and shown as 1000.0. 2^64 no longer fits a u64 and is shown as a
    // float. Extra tuple items are reported as trailing characters. Each column points at where
    // reading stopped.
    const ReadCase cases[] = {
        {R"({"packs":[]})", "missing field `fingerprint` at line 1 column 12"},
        {R"({"fingerprint":1})", "missing field `packs` at line 1 column 17"},
        {R"({"packs":[],"fingerprint":1,"fingerprint":1})", "duplicate field `fingerprint` at line 1 column 41"},
        {R"({"packs":[],"fingerprint":-1})", "invalid value: integer `-1`, expected u64 at line 1 column 28"},
        {R"({"packs":[],"fingerprint":1.5})", "invalid type: floating point `1.5`, expected u64 at line 1 column 29"},
        {R"({"packs":[],"fingerprint":1e3})", "invalid type: floating point `1000.0`, expected u64 at line 1 column 29"},
        {R"({"packs":[],"fingerprint":18446744073709551616})",
         "invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 46"},
        {R"({"packs":[],"fingerprint":null})", "invalid type: null, expected u64 at line 1 column 30"},
        {R"({"packs":null,"fingerprint":1})", "invalid type: null, expected a sequence at line 1 column 13"},
        {R"({"packs":["base 1.0"],"fingerprint":1})",
         "invalid type: string \"base 1.0\", expected a tuple of size 2 at line 1 column 20"},
        {R"({"packs":[["a","b","c"]],"fingerprint":1})", "trailing characters at line 1 column 20"},
        {R"({"packs":[["a"]],"fingerprint":1})", "invalid length 1, expected a tuple of size 2 at line 1 column 15"},
        {R"({"packs":[["a",1]],"fingerprint":1})", "invalid type: integer `1`, expected a string at line 1 column 16"},
        {R"([[]])", "invalid length 1, expected struct SavedContent with 2 elements at line 1 column 4"},
        {R"([[],1,2])", "trailing characters at line 1 column 7"},
        {"7", "invalid type: integer `7`, expected struct SavedContent at line 1 column 1"},
    };
    // expect_reads checks each text against its expected message.
    testing::expect_reads<SavedContent>(cases);
}

TEST(SaveError, DebugAndDisplayTexts) {
    struct Case {
        // Each case pairs an error with its debug text and its display text; an empty display is
        // left unchecked.
        SaveError error;
        std::string debug;
        std::string display;
    };
    const std::vector<PackVersion> two = {{"alpha", "1.0"}, {"beta", "2.1"}};
    const std::vector<PackVersion> one = {{"alpha", "1.1"}};
    // The version texts show 17 as the expected version. Content display lists packs as name,
    // space, version, joined by ", ".
    const std::vector<Case> cases = {
        {{SaveError::Mismatch{}}, "Mismatch", "save does not match the current map generator"},
        {{SaveError::Version{16}}, "Version(16)", "unsupported save version 16 (expected 17)"},
        {{SaveError::Version{4294967295u}}, "Version(4294967295)", "unsupported save version 4294967295 (expected 17)"},
        {{SaveError::Content{}}, "Content { saved: [], loaded: [] }", "save was made with content [] but [] is loaded"},
        {{SaveError::Content{two, one}},
         R"(Content { saved: [("alpha", "1.0"), ("beta", "2.1")], loaded: [("alpha", "1.1")] })",
         "save was made with content [alpha 1.0, beta 2.1] but [alpha 1.1] is loaded"},
        {{SaveError::Content{{{"q\"\\", "t\tr\rn\n0"}}, {{std::string("z\0", 2), "\x01\x7f\xc2\x85\xc3\xa9"}}}},
         R"(Content { saved: [("q\"\\", "t\tr\rn\n0")], loaded: [("z\0", "\u{1}\u{7f}\u{85}é")] })",
         ""},
        {{SaveError::Format{json::Error{"missing field `state`", 1, 20}}},
         R"(Format(Error("missing field `state`", line: 1, column: 20)))",
         "corrupt save: missing field `state` at line 1 column 20"},
        {{SaveError::Format{json::Error{"invalid type: string \"x\", expected u32", 3, 7}}},
         R"(Format(Error("invalid type: string \"x\", expected u32", line: 3, column: 7)))",
         "corrupt save: invalid type: string \"x\", expected u32 at line 3 column 7"},
        {{SaveError::Io{std::error_code(ENOENT, std::system_category())}},
         "Io(Os { code: " + std::to_string(ENOENT) + ", message: \"" +
             std::error_code(ENOENT, std::system_category()).message() + "\" })",
         "I/O error: " + std::error_code(ENOENT, std::system_category()).message()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.error.debug(), c.debug);
        // An empty display string skips the display check for that case.
        if (!c.display.empty()) {
            EXPECT_EQ(c.error.display(), c.display);
        }
    }
}

}  // namespace
}  // namespace corvane
