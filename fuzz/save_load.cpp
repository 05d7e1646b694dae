// The loading of saves from outside, fed with real saves edited in ways that keep
// the JSON valid: the input is a list of edits applied one after the other to the
// save of a short game on a small map (a number set to an extreme of the integer
// types, two numbers swapped, a list entry duplicated, dropped or swapped with
// another). Whatever loads must play on; whatever is refused must be refused
// cleanly. Nothing may crash, hang or allocate without bound.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "sim/content/content.hpp"
#include "sim/game/simulation.hpp"
#include "sim/war/war.hpp"
#include "sim/world/save.hpp"

namespace {

using namespace corvane;

struct Span {
    std::size_t begin = 0;
    std::size_t end = 0;
};

/// The numbers of a compact JSON text and the entries of each of its arrays.
struct Layout {
    std::vector<Span> numbers;
    std::vector<std::vector<Span>> arrays;
};

/// Scans one value of a JSON text the game wrote (valid, compact) from `at`,
/// noting numbers and array entries; returns where the value ends.
std::size_t scan(std::string_view t, std::size_t at, Layout& out) {
    const char c = t[at];
    if (c == '"') {
        std::size_t i = at + 1;
        while (t[i] != '"') i += t[i] == '\\' ? 2 : 1;
        return i + 1;
    }
    if (c == '{' || c == '[') {
        const char close = c == '{' ? '}' : ']';
        std::vector<Span> entries;
        std::size_t i = at + 1;
        while (t[i] != close) {
            if (c == '{') i = scan(t, i, out) + 1;  // the key and its colon
            const std::size_t begin = i;
            i = scan(t, i, out);
            if (c == '[') entries.push_back({begin, i});
            if (t[i] == ',') ++i;
        }
        if (c == '[') out.arrays.push_back(std::move(entries));
        return i + 1;
    }
    if (c == 't') return at + 4;
    if (c == 'f') return at + 5;
    if (c == 'n') return at + 4;
    std::size_t i = at;
    while (i < t.size() && (t[i] == '-' || t[i] == '+' || t[i] == '.' || t[i] == 'e' || t[i] == 'E' ||
                            (t[i] >= '0' && t[i] <= '9')))
        ++i;
    out.numbers.push_back({at, i});
    return i;
}

/// The edges of the integer types a save holds.
constexpr std::string_view extremes[] = {
    "0",          "1",          "255",        "65535",       "65536",
    "2147483647", "2147483648", "4294967295", "-1",          "9223372036854775807",
    "-9223372036854775808",     "18446744073709551615",      "8766000000000",
};

/// Reads a little number from the input, 0 when it has run out.
struct Input {
    const std::uint8_t* data;
    std::size_t size;
    std::uint32_t take(int bytes) {
        std::uint32_t v = 0;
        for (int k = 0; k < bytes && size > 0; ++k, ++data, --size) v = (v << 8) | *data;
        return v;
    }
};

std::string replace(const std::string& t, Span s, std::string_view with) {
    return t.substr(0, s.begin) + std::string(with) + t.substr(s.end);
}

/// One edit chosen by the input; the text stays valid JSON.
std::string edit(const std::string& text, Input& in) {
    Layout l;
    scan(text, 0, l);
    const std::uint32_t kind = in.take(1) % 5;
    if (kind <= 1) {
        const Span a = l.numbers[in.take(3) % l.numbers.size()];
        if (kind == 0) return replace(text, a, extremes[in.take(1) % std::size(extremes)]);
        const Span b = l.numbers[in.take(3) % l.numbers.size()];
        if (a.begin == b.begin) return text;
        const auto [first, second] = a.begin < b.begin ? std::pair{a, b} : std::pair{b, a};
        const std::string one = text.substr(first.begin, first.end - first.begin);
        const std::string two = text.substr(second.begin, second.end - second.begin);
        return replace(replace(text, second, one), first, two);
    }
    std::vector<const std::vector<Span>*> lists;
    for (const std::vector<Span>& a : l.arrays) {
        if (!a.empty()) lists.push_back(&a);
    }
    if (lists.empty()) return text;
    const std::vector<Span>& list = *lists[in.take(2) % lists.size()];
    const std::size_t e = in.take(2) % list.size();
    const Span s = list[e];
    const std::string entry = text.substr(s.begin, s.end - s.begin);
    if (kind == 2) return text.substr(0, s.end) + "," + entry + text.substr(s.end);  // duplicated
    if (kind == 3) {                                                                   // dropped
        if (list.size() == 1) return replace(text, s, "");
        if (e + 1 < list.size()) return text.substr(0, s.begin) + text.substr(list[e + 1].begin);
        return text.substr(0, list[e - 1].end) + text.substr(s.end);
    }
    const Span o = list[in.take(2) % list.size()];  // swapped with another entry
    if (o.begin == s.begin) return text;
    const auto [first, second] = s.begin < o.begin ? std::pair{s, o} : std::pair{o, s};
    const std::string one = text.substr(first.begin, first.end - first.begin);
    const std::string two = text.substr(second.begin, second.end - second.begin);
    return replace(replace(text, second, one), first, two);
}

/// The save of a short game at war on a small map.
const std::string& seed_save() {
    static const std::string text = [] {
        Simulation sim = Simulation::make(MapGenParams{404, 64, 48, 0.5f, 14, 4, 3, std::nullopt});
        war::border_wars(sim.geo, sim.state);
        for (int hour = 0; hour < 24 * 2; ++hour) sim.tick();
        return json::to_string(sim.to_save());
    }();
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in{data, size};
    std::string text = seed_save();
    for (int edits = 0; edits < 8 && in.size > 0; ++edits) text = edit(text, in);

    Result<SaveGame, json::Error> save = json::from_string<SaveGame>(text);
    if (!save) return 0;
    // Another map than the seed's takes too long to generate for every input.
    if (std::uint64_t{save->params.width} * save->params.height > 4096) return 0;
    static const std::shared_ptr<const content::Content> base = content::Content::base();
    Result<Simulation, SaveError> sim = Simulation::from_save(std::move(save).value(), base);
    if (!sim) return 0;
    // A loaded world plays: into a new day, so the daily steps and the computer players run too.
    for (int hour = 0; hour < 25; ++hour) sim->tick();
    return 0;
}
