// The sorted writer: the writer's text with the keys of every record in
// ascending byte order, however deeply the records nest.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "core/json.hpp"

namespace corvane::json {
namespace {

// Declared in the order zeta, alpha, Mid; byte order reverses it, since 'M' (0x4D) is below 'a'
// (0x61), which is below 'z' (0x7A).
struct Leaf {
    std::uint32_t zeta = 0;
    std::optional<std::int32_t> alpha;
    std::string Mid;  // upper case sorts before lower case
    bool operator==(const Leaf&) const = default;
    static constexpr std::string_view expecting = "struct Leaf";
    template <class V>
    void reflect(V& v) {
        v("zeta", zeta);
        v("alpha", alpha);
        v("Mid", Mid);
    }
};

// Declared with to before from, so the sorted text flips them inside the variant's payload:
// {"from":9,"to":8}.
struct Move {
    std::uint32_t to = 0;
    std::uint32_t from = 0;
    bool operator==(const Move&) const = default;
    static constexpr std::string_view variant_name = "Move";
    static constexpr std::string_view expecting = "struct variant Step::Move";
    template <class V>
    void reflect(V& v) {
        v("to", to);
        v("from", from);
    }
};
// With no fields, this alternative is written as its bare name "Wait", which has no keys to sort.
struct Wait {
    static constexpr std::string_view variant_name = "Wait";
    bool operator==(const Wait&) const = default;
};
using Step = std::variant<Move, Wait>;

// The last four fields test prefixes and punctuation: "a" sorts before "ab", and "b" before "b_c",
// which comes before "by_name" because '_' (0x5F) is below 'y' (0x79).
struct Doc {
    std::string name;
    std::vector<Leaf> leaves;
    std::optional<Leaf> spare;
    std::pair<std::string, Leaf> tagged;
    std::tuple<std::int32_t, std::uint32_t> when{};
    std::vector<std::pair<std::string, std::uint32_t>> scores;
    std::optional<double> empty_for;
    std::optional<std::uint32_t> hidden;
    std::map<std::string, Leaf> by_name;
    std::vector<Step> steps;
    std::string ab;
    std::string a;
    std::string b_c;
    std::string b;
    bool operator==(const Doc&) const = default;
    static constexpr std::string_view expecting = "struct Doc";
    template <class V>
    void reflect(V& v) {
        v("name", name);
        v("leaves", leaves);
        v("spare", spare);
        v("tagged", tagged);
        v("when", when);
        v("scores", scores);
        v("empty_for", empty_for);
        // Unlike empty_for, which is written as null, hidden is left out entirely while empty and
        // appears only once it holds a value.
        v("hidden", hidden, dflt, skip_none);
        v("by_name", by_name);
        v("steps", steps);
        v("ab", ab);
        v("a", a);
        v("b_c", b_c);
        v("b", b);
    }
};

Doc sample() {
    Doc d;
    d.name = "n";
    d.leaves = {Leaf{1, 2, "x"}, Leaf{3, std::nullopt, ""}};
    d.tagged = {"t", Leaf{4, -5, "y"}};
    d.when = {-1936, 12};
    d.scores = {{"GER", 7}};
    d.by_name = {{"k", Leaf{6, 7, "z"}}};
    d.steps = {Move{8, 9}, Wait{}};
    d.ab = "1";
    d.a = "2";
    d.b_c = "3";
    d.b = "4";
    return d;
}

TEST(JsonSorted, KeysOfEveryRecordInByteOrder) {
    // Keys are sorted inside records at every depth, whether they sit in a vector, a map value, a
    // pair, an optional or a variant payload; pairs and tuples stay arrays with their elements in
    // place.
    EXPECT_EQ(to_sorted_string(sample()),
              R"({"a":"2","ab":"1","b":"4","b_c":"3",)"
              R"("by_name":{"k":{"Mid":"z","alpha":7,"zeta":6}},)"
              R"("empty_for":null,)"
              R"("leaves":[{"Mid":"x","alpha":2,"zeta":1},{"Mid":"","alpha":null,"zeta":3}],)"
              R"("name":"n","scores":[["GER",7]],"spare":null,)"
              R"("steps":[{"Move":{"from":9,"to":8}},"Wait"],)"
              R"("tagged":["t",{"Mid":"y","alpha":-5,"zeta":4}],"when":[-1936,12]})");
}

TEST(JsonSorted, SameValuesAsTheWriter) {
    // Present optionals and a field the writer skips when empty.
    Doc d = sample();
    d.spare = Leaf{10, 11, "s"};
    d.empty_for = 12.5;
    EXPECT_NE(to_sorted_string(d).find(R"("empty_for":12.5,)"), std::string::npos);
    EXPECT_NE(to_sorted_string(d).find(R"("spare":{"Mid":"s","alpha":11,"zeta":10},)"), std::string::npos);
    EXPECT_EQ(to_sorted_string(d).find("hidden"), std::string::npos);
    d.hidden = 13;
    EXPECT_NE(to_sorted_string(d).find(R"("hidden":13,)"), std::string::npos);

    // The reader takes keys in any order: both forms read back as the same value,
    // and they have the same length.
    for (const Doc& value : {sample(), d}) {
        const std::string sorted = to_sorted_string(value);
        // The sorted text must also read back to the same value.
        EXPECT_EQ(from_string<Doc>(sorted).value(), value);
        // Sorting only reorders the key-value pairs of each record and adds or drops no bytes, so
        // the lengths match.
        EXPECT_EQ(sorted.size(), to_string(value).size());
    }
}

/// Keys with bytes above 0x7f: byte order puts them after every ASCII key.
struct Wide {
    std::uint32_t accent = 0;
    std::uint32_t tilde = 0;
    std::uint32_t plain = 0;
    static constexpr std::string_view expecting = "struct Wide";
    template <class V>
    void reflect(V& v) {
        v("\xc3\xa9t\xc3\xa9", accent);
        v("~", tilde);
        v("z", plain);
    }
};

TEST(JsonSorted, BytesCompareUnsigned) {
    // Comparing bytes as unsigned puts 'z' (0x7A) before '~' (0x7E) and both before the key whose
    // first byte is 0xC3; a signed char comparison would put that key first.
    EXPECT_EQ(to_sorted_string(Wide{1, 2, 3}), "{\"z\":3,\"~\":2,\"\xc3\xa9t\xc3\xa9\":1}");
}

TEST(JsonSorted, ValuesWithoutKeysAsTheWriterWritesThem) {
    // Values with no record inside come out exactly as the plain writer writes them.
    EXPECT_EQ(to_sorted_string(std::vector<std::uint32_t>{1, 2, 3}), "[1,2,3]");
    EXPECT_EQ(to_sorted_string(std::string("a\"b")), R"("a\"b")");
    EXPECT_EQ(to_sorted_string(std::optional<float>{}), "null");
    EXPECT_EQ(to_sorted_string(std::vector<Leaf>{}), "[]");
}

}  // namespace
}  // namespace corvane::json
