#pragma once
// NameGen: pronounceable names from fixed syllable tables, for provinces and
// states (map generation), countries (the starting scenario), commanders,
// scientists and leaders. All randomness comes from the caller's Rng, in a fixed
// order of draws: one draw more or less would shift every later draw.

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "sim/base/rng.hpp"

namespace corvane {

struct NameGen {
    /// Every name `place` and `country` have handed out; they never repeat one
    /// (except through the numbered fallback after 64 collisions).
    std::set<std::string, std::less<>> used;

    static constexpr std::array<std::string_view, 24> ONSETS{
        "b", "d", "g", "k", "l", "m", "n", "r", "s", "t", "v", "z",
        "br", "dr", "gr", "kr", "st", "tr", "th", "sh", "h", "f", "p", "ch"};
    // Repeated vowels make "a", "e" and "o" twice as likely.
    static constexpr std::array<std::string_view, 11> NUCLEI{"a", "e", "i", "o", "u", "a", "e", "o", "ai", "ei", "au"};
    // Three empty codas: a drawn coda is empty with probability 3/12.
    static constexpr std::array<std::string_view, 12> CODAS{"", "", "", "n", "r", "l", "s", "th", "m", "k", "nd", "rn"};
    static constexpr std::array<std::string_view, 12> COUNTRY_SUFFIXES{"ia", "and", "or", "ar", "esh", "ovia",
                                                                       "an", "ium", "ona", "eth", "ara", "ic"};

    /// One word of `syllables` syllables (at least 1; 0 is taken as 1), first letter upper case.
    static std::string raw_word(Rng& rng, std::uint32_t syllables);
    /// A place name of 2 or 3 syllables not handed out before; recorded.
    std::string place(Rng& rng);
    /// A first and a last name separated by one space; not recorded.
    static std::string person(Rng& rng);
    /// A country name (stem plus suffix) not handed out before; recorded.
    std::string country(Rng& rng);
};

}  // namespace corvane
