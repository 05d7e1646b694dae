#include "sim/base/names.hpp"

namespace corvane {

std::string NameGen::raw_word(Rng& rng, std::uint32_t syllables) {
    // A word needs a syllable; a count of 0 would leave nothing to capitalise.
    const std::uint32_t n = syllables == 0 ? 1 : syllables;
    std::string word;
    for (std::uint32_t k = 1; k <= n; ++k) {
        // The first syllable starts with a vowel one time in four.
        if (k > 1 || rng.below(4) != 0) word += ONSETS[rng.below(24)];
        word += NUCLEI[rng.below(11)];
        // The last syllable always draws a coda; inner ones one time in three.
        if (k == n || rng.below(3) == 0) word += CODAS[rng.below(12)];
    }
    word[0] = static_cast<char>(word[0] - 'a' + 'A');
    return word;
}

namespace {

/// Up to 64 fresh candidates; after the 64th collision one more candidate with
/// the count of recorded names appended, recorded without a test.
template <class Make>
std::string unique(std::set<std::string, std::less<>>& used, Make make) {
    for (int attempt = 0; attempt < 64; ++attempt) {
        std::string name = make();
        if (used.insert(name).second) return name;
    }
    std::string name = make();
    name += ' ';
    name += std::to_string(used.size());
    used.insert(name);
    return name;
}

}  // namespace

std::string NameGen::place(Rng& rng) {
    return unique(used, [&rng] { return raw_word(rng, 2 + rng.below(2)); });
}

std::string NameGen::person(Rng& rng) {
    std::string first;
    do {
        first = raw_word(rng, 1 + rng.below(2));
    } while (first.size() < 3);
    std::string last = raw_word(rng, 2 + rng.below(2));
    first += ' ';
    first += last;
    return first;
}

std::string NameGen::country(Rng& rng) {
    return unique(used, [&rng] {
        std::string stem;
        do {
            stem = raw_word(rng, 1 + rng.below(2));
            while (!stem.empty()) {
                const char c = stem.back();
                if (c != 'a' && c != 'e' && c != 'i' && c != 'o' && c != 'u') break;
                stem.pop_back();
            }
        } while (stem.size() < 2);
        stem += COUNTRY_SUFFIXES[rng.below(12)];
        return stem;
    });
}

}  // namespace corvane
