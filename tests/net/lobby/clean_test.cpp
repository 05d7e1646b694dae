// Cleaning of the texts players send: trimming, control characters, limits in
// characters, tokens, and the byte cut of crash reports.

#include "net/lobby/clean.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace corvane::net::lobby {
namespace {

std::string repeat(std::string_view piece, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += piece;
    return out;
}

struct Case {
    const char* what;
    std::function<std::string(std::string_view)> clean;
    std::string input;
    std::string expected;
};

TEST(Clean, Table) {
    const std::string letters30 = repeat("x", 30);
    const std::string letters60 = repeat("r", 60);
    const std::string letters70 = repeat("t", 70);
    const std::string accents400 = repeat("\u00e9", 400);  // two bytes each
    const std::string version50 = repeat("v", 50);
    const Case cases[] = {
        {"ideographic space and next line at the ends", clean_name, "\u3000Ann\u0085", "Ann"},
        {"spaces around a name", clean_name, "  Ann Lee  ", "Ann Lee"},
        {"controls inside dropped, neighbours closed up", clean_name, "A\x01\x1f\x7f\u0080\u009fB", "AB"},
        {"white space inside kept", clean_name, "A\u00a0B\u2003C", "A\u00a0B\u2003C"},
        {"next line inside is a control", clean_name, "A\u0085B", "AB"},
        {"a control at the end keeps the space before it", clean_name, "ab \x01", "ab "},
        {"a control at the start keeps the space after it", clean_name, "\x02 ab", " ab"},
        {"spaces only", clean_name, " \t\u3000 ", ""},
        {"controls only", clean_name, "\x01\x02\x1b\u0090", ""},
        {"empty", clean_name, "", ""},
        {"30 letters give 24", clean_name, letters30, repeat("x", 24)},
        {"the limit counts kept characters", clean_name, repeat("a\x01", 30), repeat("a", 24)},
        {"multi-byte name characters count one", clean_name, repeat("\u00e9", 30), repeat("\u00e9", 24)},
        {"400 chat characters give 300", clean_chat, accents400, repeat("\u00e9", 300)},
        {"chat trimmed and filtered", clean_chat, "\u2028 hi\tthere \u205f", "hithere"},
        {"chat of white space only", clean_chat, " \n\r\t ", ""},
        {"token of hyphenated groups", clean_token, "abcd-efgh-ijkl-mnop", "abcdefghijklmnop"},
        {"token of 70 letters gives 64", clean_token, letters70, repeat("t", 64)},
        {"token keeps ASCII letters and digits only", clean_token, " \u00c4b_C 1\u0661\uff12z", "bC1z"},
        {"room name of 60 letters gives 48", clean_room_name, letters60, repeat("r", 48)},
        {"room name trimmed and filtered", clean_room_name, "\u1680 My\x7f room \u3000", "My room"},
        {"room name of spaces", clean_room_name, "    ", ""},
        {"crash version of 50 gives 40", clean_crash_version, version50, repeat("v", 40)},
        {"crash version not trimmed", clean_crash_version, " 0.1.0-alpha.11 ", " 0.1.0-alpha.11 "},
        {"crash version controls dropped", clean_crash_version, "0.1\n.0\u0085", "0.1.0"},
        {"four-byte characters", clean_chat, " \U0001F600x\U0001F600 ", "\U0001F600x\U0001F600"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.clean(c.input), c.expected) << c.what;
    }
}

// Broken sequences, each at the very end of a buffer of exactly its size, so that
// a read past the end shows under the address sanitizer.
TEST(Clean, BrokenSequencesBecomeOneReplacementEach) {
    const std::string fffd = "\uFFFD";
    struct Broken {
        std::string input;
        std::string expected;
    } cases[] = {
        {"ab\xE2\x82", "ab" + fffd},                 // three-byte character cut short
        {"ab\xF0\x9F\x98", "ab" + fffd},             // four-byte character cut short
        {"\xC3", fffd},                              // lone lead byte
        {"a\x80\x80", "a" + fffd + fffd},            // stray continuation bytes
        {"\xC0\xAF", fffd + fffd},                   // overlong slash
        {"\xED\xA0\x80z", fffd + fffd + fffd + "z"}, // a surrogate
        {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // above U+10FFFF
        {"\xE2\x82z", fffd + "z"},                   // a lead whose sequence breaks early
        {"\xFF a", fffd + " a"},
    };
    for (const Broken& c : cases) {
        const auto exact = std::make_unique<char[]>(c.input.size());
        std::copy(c.input.begin(), c.input.end(), exact.get());
        const std::string_view text(exact.get(), c.input.size());
        EXPECT_EQ(clean_crash_version(text), c.expected) << testing::PrintToString(c.input);
        EXPECT_EQ(clean_name(text), c.expected) << testing::PrintToString(c.input);
        EXPECT_EQ(cut_report(text), c.input);  // short reports are kept byte for byte
    }
    // A broken sequence is not white space: it stops the trimming.
    EXPECT_EQ(clean_name(" \xC3 "), fffd);
}

TEST(Clean, ReportsCutAtACharacterStart) {
    const std::string ascii(70'000, 'a');
    EXPECT_EQ(cut_report(ascii), ascii.substr(0, 65'536));

    const std::string exact(65'536, 'b');
    EXPECT_EQ(cut_report(exact), exact);

    // Bytes 65,536 and 65,537 (counting from one) are the two bytes of one character.
    std::string across = std::string(65'535, 'c') + "\u00e9" + "tail";
    EXPECT_EQ(cut_report(across), std::string(65'535, 'c'));

    // A four-byte character whose last byte would be byte 65,537.
    std::string four = std::string(65'533, 'd') + "\U0001F600";
    EXPECT_EQ(cut_report(four), std::string(65'533, 'd'));

    // A character that ends exactly at byte 65,536 stays.
    std::string ends = std::string(65'534, 'e') + "\u00e9" + "more";
    EXPECT_EQ(cut_report(ends), std::string(65'534, 'e') + "\u00e9");

    // Text that is not UTF-8 is kept as it is, and cut like single characters.
    std::string broken(70'000, '\x80');
    EXPECT_EQ(cut_report(broken), broken.substr(0, 65'536));
}

}  // namespace
}  // namespace corvane::net::lobby
