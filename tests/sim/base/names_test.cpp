// The syllable name generator: reference values, draw order, and bit-for-bit
// repetition from a seed.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sim/base/names.hpp"
#include "sim/base/rng.hpp"

namespace corvane {
namespace {

struct NameCase {
    std::uint64_t seed;
    std::vector<std::string> places, countries, persons;
    std::uint64_t state_after;
};

TEST(NameGen, DrawsFromSeed) {
    // Each row: four places, then three countries from the same generator, then
    // two persons, all from one Rng; and the Rng state afterwards.
    const NameCase cases[] = {
        {0,
         {"Baunlairntais", "Braleikraun", "Tipaubeir", "Usda"},
         {"Mukeindand", "Grikic", "Sikonan"},
         {"Peir Hehunin", "The Eizarpei"},
         0xcdab8c75b9187834ull},
        {1936,
         {"Kaibru", "Auheim", "Eithei", "Hambek"},
         {"Sisia", "Athara", "Rinnirovia"},
         {"End Epu", "Drigaus Feirthusshaul"},
         0x6311d7c3c19aaec8ull},
        {0xDEADBEEF,
         {"Bamso", "Chechi", "Geronar", "Onai"},
         {"Asona", "Kautramar", "Brekovia"},
         {"Brairn Ulvatrai", "Seipand Deino"},
         0xc4da5e0b20fdea12ull},
    };
    for (const NameCase& c : cases) {
        for (int run = 0; run < 2; ++run) {  // the same seed gives the same names
            Rng rng{c.seed};
            NameGen gen;
            for (const std::string& want : c.places) EXPECT_EQ(gen.place(rng), want) << c.seed;
            for (const std::string& want : c.countries) EXPECT_EQ(gen.country(rng), want) << c.seed;
            for (const std::string& want : c.persons) EXPECT_EQ(NameGen::person(rng), want) << c.seed;
            EXPECT_EQ(rng.state, c.state_after) << c.seed;
            EXPECT_EQ(gen.used.size(), c.places.size() + c.countries.size());
        }
    }
}

TEST(NameGen, RawWords) {
    Rng rng{0};
    // One-syllable words always draw a coda; "O" began with a vowel and drew an empty one.
    for (const char* want : {"Varn", "O", "Maur", "Brem", "Zai"}) EXPECT_EQ(NameGen::raw_word(rng, 1), want);
    for (const char* want : {"Horeitith", "Pishuvos"}) EXPECT_EQ(NameGen::raw_word(rng, 3), want);
    EXPECT_EQ(rng.state, 0x56e27eb562eddf5dull);

    // The draws of a one-syllable word: onset test, onset (when the test is not 0), nucleus, coda.
    for (std::uint64_t seed = 0; seed < 200; ++seed) {
        Rng r{seed};
        Rng shadow = r;
        const std::string w = NameGen::raw_word(r, 1);
        std::string want;
        if (shadow.below(4) != 0) want += NameGen::ONSETS[shadow.below(24)];
        want += NameGen::NUCLEI[shadow.below(11)];
        want += NameGen::CODAS[shadow.below(12)];
        want[0] = static_cast<char>(want[0] - 'a' + 'A');
        EXPECT_EQ(w, want);
        EXPECT_EQ(r.state, shadow.state);
    }
}

TEST(NameGen, NumberedFallbackAfter64Collisions) {
    for (const bool country : {false, true}) {
        Rng rng{77};
        // Replay the 64 candidates the generator will try and record them all, with
        // filler up to 500 names.
        Rng shadow = rng;
        NameGen probe;
        NameGen gen;
        for (int i = 0; i < 64; ++i) {
            NameGen fresh;
            gen.used.insert(country ? fresh.country(shadow) : fresh.place(shadow));
        }
        for (int i = 0; gen.used.size() < 500; ++i) gen.used.insert("filler " + std::to_string(i));
        NameGen fresh;
        const std::string next = country ? fresh.country(shadow) : fresh.place(shadow);

        const std::string got = country ? gen.country(rng) : gen.place(rng);
        EXPECT_EQ(got, next + " 500");
        EXPECT_EQ(gen.used.count(got), 1u);
        EXPECT_EQ(gen.used.size(), 501u);
        EXPECT_EQ(rng.state, shadow.state);
    }
}

TEST(NameGen, CountryStems) {
    // Stems lose every trailing lower-case vowel and are never a single letter.
    Rng rng{5};
    NameGen gen;
    for (int i = 0; i < 300; ++i) {
        const std::string name = gen.country(rng);
        bool suffix = false;
        for (std::string_view s : NameGen::COUNTRY_SUFFIXES) {
            if (name.size() >= s.size() + 2 && name.ends_with(s)) {
                const char last = name[name.size() - s.size() - 1];
                if (std::string_view("aeiou").find(last) == std::string_view::npos) suffix = true;
            }
        }
        EXPECT_TRUE(suffix) << name;
    }
}

TEST(NameGen, PersonFirstNamesHaveThreeBytes) {
    Rng rng{11};
    for (int i = 0; i < 300; ++i) {
        const std::string name = NameGen::person(rng);
        const auto space = name.find(' ');
        ASSERT_NE(space, std::string::npos);
        EXPECT_GE(space, 3u) << name;
    }
}

}  // namespace
}  // namespace corvane
