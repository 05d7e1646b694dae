// Reading the translation catalogues that content packs carry, and collecting
// them from a room's pack files.

#include "ext/translations.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace corvane::ext::online {
namespace {

using engine::Dictionary;
using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST(Catalogue, Entries) {
    // `what` is printed with a failing expectation to name the case.
    struct Case {
        const char* what;
        std::string text;
        Pairs expected;
    };
    const std::vector<Case> cases = {
        {"entries in file order, the header skipped",
         "msgid \"\"\nmsgstr \"Content-Type: text/plain\\n\"\n\n# a comment\nmsgid \"Army\"\nmsgstr \"Armee\"\n\n"
         "msgid \"Fleet\"\nmsgstr \"Flotte\"\n",
         {{"Army", "Armee"}, {"Fleet", "Flotte"}}},
        {"only a header", "msgid \"\"\nmsgstr \"\"\n\"Language: de\\n\"\n", {}},
        {"an empty translation is left out", "msgid \"Army\"\nmsgstr \"\"\n\nmsgid \"Navy\"\nmsgstr \"Marine\"",
         {{"Navy", "Marine"}}},
        {"the last entry without a trailing line", "msgid \"a\"\nmsgstr \"b\"", {{"a", "b"}}},
        {"continuation lines run together", "msgid \"\"\n\"Hello \"\n\"world\"\nmsgstr \"\"\n\"Hallo \"\n\"Welt\"\n",
         {{"Hello world", "Hallo Welt"}}},
        {"the first plural form only",
         "msgid \"one day\"\nmsgid_plural \"%d days\"\n\"more\"\nmsgstr[0] \"ein Tag\"\n\"!\"\nmsgstr[1] \"%d Tage\"\n"
         "\"more\"\n",
         {{"one day", "ein Tag!"}}},
        {"carriage returns before the line feeds", "msgid \"a\"\r\nmsgstr \"b\"\r\n\r\nmsgid \"c\"\r\nmsgstr \"d\"\r\n",
         {{"a", "b"}, {"c", "d"}}},
        {"a source text without translation before the next msgid is dropped",
         "msgid \"lost\"\nmsgid \"kept\"\nmsgstr \"behalten\"\n", {{"kept", "behalten"}}},
        {"the next msgid completes an entry without an empty line",
         "msgid \"a\"\nmsgstr \"b\"\nmsgid \"c\"\nmsgstr \"d\"\n", {{"a", "b"}, {"c", "d"}}},
        {"comments and other keywords keep the target",
         "msgid \"a\"\nmsgstr \"b\"\n# note\nmsgctxt \"menu\"\n\"c\"\n", {{"a", "bc"}}},
        {"a continuation with no target is ignored", "\"stray\"\nmsgid \"a\"\nmsgstr \"b\"\n\n\"stray\"\n",
         {{"a", "b"}}},
        {"lines are trimmed, Unicode spaces too", "  msgid \"a\"  \n\xC2\xA0\tmsgstr \"b\"\xE3\x80\x80\n",
         {{"a", "b"}}},
        {"msgid needs its space", "msgid\"a\"\nmsgstr \"b\"\n", {}},
        {"a later pair with the same source stays a pair of its own",
         "msgid \"a\"\nmsgstr \"1\"\n\nmsgid \"a\"\nmsgstr \"2\"\n", {{"a", "1"}, {"a", "2"}}},
        {"empty text", "", {}},
    };
    // parse_po returns an ordered list of pairs, not a map, which is why the duplicate-source case
    // can expect both "a" entries in file order.
    for (const Case& c : cases) EXPECT_EQ(parse_po(c.text), c.expected) << c.what;
}

TEST(Catalogue, QuotedStrings) {
    struct Case {
        std::string text;
        std::string expected;
    };
    // unquote trims whitespace and strips one quote at each end when present. It decodes only \",
    // \n and \\: "a\\nb" gives a, backslash, n, because the escaped backslash is consumed before
    // the n is seen, while \t stays as written. Three quotes leave the middle one, and a lone
    // quote leaves nothing.
    const std::vector<Case> cases = {
        {"\"plain\"", "plain"},
        {"  \"trimmed\"\t", "trimmed"},
        {"no quotes", "no quotes"},
        {"\"open only", "open only"},
        {"\"say \\\"hi\\\"\"", "say \"hi\""},
        {"\"two\\nlines\"", "two\nlines"},
        {"\"a\\\\nb\"", "a\\nb"},
        {"\"tab\\tkept\"", "tab\\tkept"},
        {"\"ends in a backslash\\", "ends in a backslash\\"},
        {"\"\"\"", "\""},
        {"\"", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(unquote(c.text), c.expected) << c.text;
}

TEST(Catalogue, CollectedFromPackFiles) {
    using Files = std::map<std::string, std::string>;
    // de2 comes in a later pack than de1. The expected "de" catalogue is de2's alone, without
    // Fleet, so a later catalogue for a language replaces the earlier one rather than merging with
    // it.
    const std::string de1 = "msgid \"Army\"\nmsgstr \"Armee\"\n\nmsgid \"Fleet\"\nmsgstr \"Flotte\"\n";
    const std::string de2 = "msgid \"Army\"\nmsgstr \"Heer\"\n";
    // Two entries with the same source: the expected "fr" catalogue keeps the second translation.
    const std::string fr = "msgid \"Army\"\nmsgstr \"Armée\"\n\nmsgid \"Army\"\nmsgstr \"Armée de terre\"\n";
    // Only files under a top-level "locale/" folder ending in ".po" count, so it.txt, the root
    // de.po and texts/locale/es.po are skipped. The language key is the path between "locale/" and
    // ".po", which gives "pt/BR" and the empty key from "locale/.po".
    const std::vector<Files> packs = {
        {{"pack.toml", "id = \"one\""},
         {"locale/de.po", de1},
         {"locale/fr.po", fr},
         {"locale/it.txt", de1},
         {"de.po", de1},
         {"texts/locale/es.po", de1}},
        {{"pack.toml", "id = \"two\""}},
        {{"locale/de.po", de2}, {"locale/pt/BR.po", de2}, {"locale/.po", de2}, {"locale/header.po", "msgid \"\"\n"}},
    };
    const Dictionary expected{
        {"de", Dictionary{{"Army", "Heer"}}},
        {"fr", Dictionary{{"Army", "Armée de terre"}}},
        {"", Dictionary{{"Army", "Heer"}}},
        {"header", Dictionary()},
        {"pt/BR", Dictionary{{"Army", "Heer"}}},
    };
    EXPECT_EQ(collect_translations(packs), expected);

    // A pack with no locale files adds no language at all.
    EXPECT_EQ(collect_translations(std::vector<Files>{{{"pack.toml", ""}, {"maps.toml", ""}}}), Dictionary());
    // A file with only a header still adds its language, with an empty catalogue.
    EXPECT_EQ(collect_translations(std::vector<Files>{{{"locale/de.po", "msgid \"\"\nmsgstr \"Language: de\"\n"}}}),
              (Dictionary{{"de", Dictionary()}}));
}

}  // namespace
}  // namespace corvane::ext::online
