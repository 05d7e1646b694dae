/*
 * Tests the scenario generator one step at a time and then as a whole. make_tag picks three-letter
 * country tags, country_color derives colours, initial_state_data and state_pass fill state
 * records, country_pass turns owned states into production lines, stockpiles, divisions, fleets
 * and armies, and initial_state runs everything on a hand-built map. Many tests copy the Rng
 * before the call, replay the draws they expect and then compare the generators. That pins down
 * both the result and the exact number of draws taken. Small fixture structs build maps through
 * MapBuilder, and world_on and plain_country supply worlds and countries.
 */
#include "sim/gen/scenario.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "sim/base/names.hpp"
#include "sim/scenario_fixture.hpp"
#include "sim/war/army.hpp"

namespace corvane {
namespace {

using testing::MapBuilder;
using testing::plain_country;
using testing::tiny_content;
using testing::world_on;

// ---------------------------------------------------------------------------
// Tags

TEST(MakeTag, FreeLettersOfTheNameNeedNoDraw) {
    struct Case {
        std::string_view name;
        std::string_view tag;
    };
    // The tag is the first three letters of the name, upper-cased, with apostrophes, hyphens and
    // spaces passed over: "ka-lu mor" gives K, A, L.
    const Case cases[] = {{"Varnia", "VAR"}, {"o'Brienland", "OBR"}, {"ka-lu mor", "KAL"}, {"Zeth ar", "ZET"}};
    for (const Case& c : cases) {
        scenario::TagSet used;
        Rng rng{7};
        EXPECT_EQ(scenario::make_tag(c.name, used, rng), c.tag) << c.name;
        // Comparing with a fresh Rng{7} shows that no draw was taken when the name alone gives a
        // free tag.
        EXPECT_EQ(rng, Rng{7}) << c.name;
        // make_tag records the tag it returns in the set, so later calls see it as taken.
        EXPECT_TRUE(used.contains(std::string(c.tag)));
    }
}

TEST(MakeTag, TakenOrShortCandidatesRedrawFromTheFirstLetter) {
    struct Case {
        std::string_view name;
        char first;
    };
    // A taken tag, a name of two letters and a name without letters.
    const Case cases[] = {{"Varnor", 'V'}, {"Ab", 'A'}, {"", 'X'}, {"42!", 'X'}};
    for (const Case& c : cases) {
        scenario::TagSet used{"VAR"};
        Rng rng{11};
        // The replay copy draws the two letters make_tag is expected to draw, in the same order.
        Rng replay = rng;
        const std::string tag = scenario::make_tag(c.name, used, rng);
        // The expected tag is the first letter followed by two letters from below(26): the second
        // letter is drawn first, then the third.
        std::string expected(1, c.first);
        expected += static_cast<char>('A' + replay.below(26));
        expected += static_cast<char>('A' + replay.below(26));
        EXPECT_EQ(tag, expected) << c.name;
        // Equal generators afterwards mean exactly two draws, one pair, were taken.
        EXPECT_EQ(rng, replay) << c.name;
        EXPECT_TRUE(used.contains(tag));
    }
}

TEST(MakeTag, RedrawsUntilFree) {
    // Taking the first random candidate forces a second pair of draws.
    Rng probe{3};
    // The probe takes the same first two pairs that make_tag draws from seed 3.
    std::string first_draw{'V', static_cast<char>('A' + probe.below(26)), static_cast<char>('A' + probe.below(26))};
    std::string second_draw{'V', static_cast<char>('A' + probe.below(26)), static_cast<char>('A' + probe.below(26))};
    // If both pairs were equal, taking the first would not force a second draw, and the test would
    // prove nothing.
    ASSERT_NE(first_draw, second_draw);
    // VAR blocks the name candidate and first_draw blocks the first random one, so only the second
    // pair can succeed.
    scenario::TagSet used{"VAR", first_draw};
    Rng rng{3};
    EXPECT_EQ(scenario::make_tag("Varnor", used, rng), second_draw);
    // The probe has taken four draws, so make_tag took exactly two pairs.
    EXPECT_EQ(rng, probe);
}

// Builds all 26 x 26 = 676 tags that begin with the given letter.
scenario::TagSet all_tags_of(char first) {
    scenario::TagSet s;
    for (char b = 'A'; b <= 'Z'; ++b) {
        for (char c = 'A'; c <= 'Z'; ++c) s.insert(std::string{first, b, c});
    }
    return s;
}

TEST(MakeTag, EndsWhenTheFirstLetterHasNoFreeTag) {
    scenario::TagSet used = all_tags_of('V');
    Rng rng{5};
    // With every V tag taken, make_tag moves on to the next letter and returns its first free tag
    // in alphabetical order.
    EXPECT_EQ(scenario::make_tag("Varnor", used, rng), "WAA");
    EXPECT_EQ(rng, Rng{5}) << "a hopeless redraw draws nothing";

    // Z wraps round to A.
    scenario::TagSet zs = all_tags_of('Z');
    // The same rng is reused here; it is still at Rng{5} because the first call drew nothing. AAA
    // is free because zs holds only Z tags.
    EXPECT_EQ(scenario::make_tag("Zanth", zs, rng), "AAA");
}

TEST(MakeTag, FindsTheLastFreeTagOfItsLetter) {
    scenario::TagSet used = all_tags_of('V');
    used.erase("VQZ");
    Rng rng{9};
    // The one free V tag is found even though it is late in the alphabet.
    EXPECT_EQ(scenario::make_tag("Varnor", used, rng), "VQZ");
    // One tag was erased and make_tag put it back, so the count is 676 again.
    EXPECT_EQ(used.size(), 676u);
}

TEST(MakeTag, ARareFreeTagIsDrawnHoweverLongItTakes) {
    // A seed whose first 5000 random pairs miss one tag of the letter: with only
    // that tag free, the tag comes from drawing, after more than 5000 redraws.
    for (std::uint64_t seed = 1; seed < 100; ++seed) {
        // The probe records every tag among the first 5000 random pairs for this seed.
        Rng probe{seed};
        scenario::TagSet seen;
        for (int k = 0; k < 5000; ++k) {
            seen.insert(std::string{'V', static_cast<char>('A' + probe.below(26)),
                                    static_cast<char>('A' + probe.below(26))});
        }
        scenario::TagSet used = all_tags_of('V');
        // Picks the first V tag, alphabetically, that those 5000 pairs never produced.
        const auto missed =
            std::find_if(used.begin(), used.end(), [&](const std::string& t) { return !seen.contains(t); });
        // A seed whose pairs cover all 676 tags cannot make the case, so the search moves to the
        // next seed.
        if (missed == used.end()) continue;
        const std::string rare = *missed;
        used.erase(missed);

        Rng replay{seed};
        std::uint64_t redraws = 0;
        // Counts the pairs replay must draw before it produces the rare tag; the loop stops on the
        // matching pair.
        for (std::string drawn;; ++redraws) {
            drawn = {'V', static_cast<char>('A' + replay.below(26)), static_cast<char>('A' + replay.below(26))};
            if (drawn == rare) break;
        }
        // More than 5000 redraws shows that make_tag keeps drawing and does not give up after a
        // fixed number of tries.
        ASSERT_GT(redraws, 5000u);
        Rng rng{seed};
        EXPECT_EQ(scenario::make_tag("Varnor", used, rng), rare);
        EXPECT_EQ(rng, replay) << "every redraw comes from the generator";
        // One suitable seed is enough; the FAIL below is reached only when no seed below 100
        // qualifies.
        return;
    }
    FAIL() << "no seed below 100 misses a tag in 5000 pairs";
}

TEST(MakeTag, EndsWhenEveryThreeLetterTagIsTaken) {
    scenario::TagSet used;
    for (char a = 'A'; a <= 'Z'; ++a) used.merge(all_tags_of(a));
    // 26 x 26 x 26 = 17,576, so every three-letter tag is taken.
    ASSERT_EQ(used.size(), 17'576u);
    Rng rng{1};
    const std::string first = scenario::make_tag("Varnor", used, rng);
    const std::string second = scenario::make_tag("Varnor", used, rng);
    EXPECT_EQ(first[0], 'V');
    // The first result is in used by the time of the second call, so the two must differ.
    EXPECT_NE(first, second);
    // The set grows by two, so each call added a tag outside the full set of three-letter tags.
    EXPECT_EQ(used.size(), 17'578u);
}

// ---------------------------------------------------------------------------
// Colours

TEST(CountryColor, IndexZeroIsPureHueZero) {
    for (std::uint64_t seed : {1ull, 2ull, 99ull}) {
        Rng rng{seed};
        Rng replay = rng;
        // The first draw gives saturation in 0.45 to 0.75 and the second gives value in 0.6 to
        // 0.9, as in HSV.
        const float s = 0.45f + 0.3f * replay.next_f32();
        const float v = 0.6f + 0.3f * replay.next_f32();
        const auto c = scenario::country_color(0, rng);
        EXPECT_EQ(rng, replay) << "two draws";
        // At hue 0 the colour is pure red. Red is value x 255, and green and blue are (1 - s) x v
        // x 255, each truncated by the cast.
        EXPECT_EQ(c[0], static_cast<std::uint8_t>(v * 255.0f));
        EXPECT_EQ(c[1], static_cast<std::uint8_t>((1.0f - s) * v * 255.0f));
        EXPECT_EQ(c[2], c[1]);
    }
}

TEST(CountryColor, GoldenRatioHuesWalkRoundTheWheel) {
    // Index: hue sector of index x 0.618034 and the channel that is brightest there.
    struct Case {
        std::uint32_t index;
        int brightest;
    };
    // The hue is the fractional part of index x 0.618034, and the sector is hue x 6 rounded down.
    // Index 2 gives 1.236, so the hue is 0.236 and the sector is 1, where green (channel 1) is
    // brightest. Index 6 gives 3.708, so the hue is 0.708 and the sector is 4, where blue is
    // brightest.
    const Case cases[] = {{0, 0}, {1, 2}, {2, 1}, {3, 0}, {4, 1}, {5, 0}, {6, 2}, {7, 1}};
    Rng rng{1936};
    for (const Case& c : cases) {
        const auto rgb = scenario::country_color(c.index, rng);
        const int brightest = static_cast<int>(std::max_element(rgb.begin(), rgb.end()) - rgb.begin());
        EXPECT_EQ(brightest, c.brightest) << c.index;
        // Value 0.6 to 0.9 bounds the brightest channel; saturation 0.45 to 0.75 the darkest.
        EXPECT_GE(rgb[brightest], 153);
        // 0.9 x 255 = 229.5, which truncates to 229. The lower bound is 0.6 x 255 = 153.
        EXPECT_LE(rgb[brightest], 229);
        // The darkest channel is at least (1 - 0.75) x 0.6 x 255 = 38.25, which truncates to 38.
        EXPECT_GE(*std::min_element(rgb.begin(), rgb.end()), static_cast<std::uint8_t>(0.25f * 0.6f * 255.0f));
    }
}

// ---------------------------------------------------------------------------
// State records

TEST(InitialStateData, Infrastructure) {
    struct Case {
        std::vector<Terrain> terrain;
        std::uint64_t population;  // of each province
        bool capital;
        std::uint8_t infrastructure;
    };
    using T = Terrain;
    // Infrastructure starts at 2. It loses 1 when twice the rough provinces is more than the
    // province count, gains 1 when the total population is over 12,000,000, and gains 1 for a
    // capital. Example: two plains of 6,000,001 each total 12,000,002, and with a capital that
    // gives 2 + 1 + 1 = 4. Marsh, tundra and mountains give 1 out of 4 provinces, so at least
    // three of them are rough.
    const Case cases[] = {
        {{T::Mountains, T::Mountains, T::Plains}, 1000, false, 1},  // 3 < 2 x 2
        {{T::Mountains, T::Desert, T::Plains}, 1000, false, 2},     // desert is not rough
        {{T::Hills, T::Forest, T::Desert}, 1000, false, 2},
        {{T::Mountains, T::Plains}, 1000, false, 2},  // 2 < 2 is false
        {{T::Marsh, T::Tundra, T::Mountains, T::Plains}, 1000, false, 1},
        {{T::Mountains, T::Mountains, T::Plains}, 1000, true, 2},
        {{T::Plains}, 12'000'000, false, 2},  // more than 12,000,000 counts
        {{T::Plains}, 12'000'001, false, 3},
        {{T::Plains, T::Plains}, 6'000'001, true, 4},
        {{}, 0, false, 2},  // a state without provinces
        {{}, 0, true, 3},
    };
    const content::Content content = tiny_content();
    for (const Case& c : cases) {
        MapBuilder b;
        std::vector<ProvinceId> ps;
        for (const T t : c.terrain) ps.push_back(b.province(t, {1, 1}));
        // The state is created with no provinces, and the provinces are then linked both ways by
        // hand: the state lists them and each province points back to state 0.
        b.state({}, 0);
        for (const ProvinceId p : ps) {
            b.g.states[0].provinces.push_back(p);
            b.g.provinces[p.index()].state = StateId{0};
        }
        // One ProvinceState per province, indexed like the provinces of the map, each with the
        // same population.
        std::vector<ProvinceState> provinces(ps.size());
        for (ProvinceState& p : provinces) p.population = c.population;
        const StateData d = scenario::initial_state_data(b.g, content, provinces, StateId{0}, c.capital);
        EXPECT_EQ(d.infrastructure, c.infrastructure) << c.terrain.size() << " provinces, capital " << c.capital;
        // A new record has one zero deposit for each of the two resources and no buildings.
        EXPECT_EQ(d.deposits, (std::vector<std::uint64_t>{0, 0}));
        EXPECT_EQ(d.civilian_factories, 0u);
        EXPECT_EQ(d.military_factories, 0u);
        EXPECT_EQ(d.research_institutes, 0u);
        EXPECT_TRUE(d.converters.empty());
        EXPECT_FALSE(d.institute_field);
    }
}

// A map of three states in the north and one in the south (height 100, south
// below y = 60): state 0 is three plains provinces, state 1 one mountain
// province, state 2 has no province, state 3 two plains provinces in the south.
struct StatePassMap {
    // Province indices follow creation order: a, c, d, m, s1, s2 are 0 to 5.
    MapBuilder b;
    StatePassMap() {
        const ProvinceId a = b.province(Terrain::Plains, {10, 10});
        const ProvinceId c = b.province(Terrain::Plains, {20, 10});
        const ProvinceId d = b.province(Terrain::Plains, {30, 60});  // on the line: still north
        const ProvinceId m = b.province(Terrain::Mountains, {50, 10});
        const ProvinceId s1 = b.province(Terrain::Plains, {10, 61});
        const ProvinceId s2 = b.province(Terrain::Plains, {20, 90});
        b.state({a, c, d}, 0);
        b.state({m}, 0);
        b.state({}, 0);
        b.state({s1, s2}, 0);
    }
};

TEST(StatePass, DepositsFollowTerrainAndTheSouth) {
    content::Content content = tiny_content();
    // Deposits are counted per matching province. plains_steel gives 3 x 7 = 21 in state 0 and 2 x
    // 7 = 14 in state 3. south_oil gives 2 x 3 = 6 only in state 3, since d on y = 60 counts as
    // north. The rule with 0 in its fourth field adds none of its 50. The mountain gives 5.
    content.deposits = {
        {"plains_steel", Terrain::Plains, ResourceId{0}, 100, 7, 7, false},
        {"south_oil", Terrain::Plains, ResourceId{1}, 100, 3, 3, true},
        {"never", Terrain::Plains, ResourceId{1}, 0, 50, 50, false},
        {"mountain_oil", Terrain::Mountains, ResourceId{1}, 100, 5, 4, false},  // max below min: exactly min
    };
    StatePassMap m;
    WorldState w = world_on(m.b.g, content, {}, {});
    // A fixed seed keeps any random draws in the pass repeatable.
    w.rng = Rng{42};
    scenario::state_pass(m.b.g, content, {}, w);
    // state_pass fills one record for each geometry state, including the empty state 2.
    ASSERT_EQ(w.states.size(), 4u);
    EXPECT_EQ(w.states[0].deposits, (std::vector<std::uint64_t>{21, 0}));
    EXPECT_EQ(w.states[1].deposits, (std::vector<std::uint64_t>{0, 5}));
    EXPECT_EQ(w.states[2].deposits, (std::vector<std::uint64_t>{0, 0}));
    EXPECT_EQ(w.states[3].deposits, (std::vector<std::uint64_t>{14, 6}));
}

TEST(StatePass, InfrastructureBonusAndCap) {
    const content::Content content = tiny_content();
    StatePassMap m;
    // Populations high enough for the +1 of state 0 and state 3.
    for (std::uint64_t seed = 0; seed < 16; ++seed) {
        WorldState w = world_on(m.b.g, content, {}, {});
        for (ProvinceState& p : w.provinces) p.population = 5'000'000;
        w.rng = Rng{seed};
        // State 2 is a capital with no provinces, so it gets the capital's +1 and nothing else.
        const StateId capitals[] = {StateId{0}, StateId{2}};
        scenario::state_pass(m.b.g, content, capitals, w);
        // State 0: 2 + 1 (population) + 1 (capital) = 4 before the bonus, 5 at most.
        EXPECT_GE(w.states[0].infrastructure, 4);
        EXPECT_LE(w.states[0].infrastructure, 5);
        // State 1: one rough province of one: 2 - 1.
        EXPECT_GE(w.states[1].infrastructure, 1);
        EXPECT_LE(w.states[1].infrastructure, 2);
        // State 2: no provinces, capital: 3 or 4, and no factories.
        EXPECT_GE(w.states[2].infrastructure, 3);
        EXPECT_LE(w.states[2].infrastructure, 4);
        // With no provinces there are no people and no slots, so a capital alone raises no
        // factories.
        EXPECT_EQ(w.states[2].civilian_factories + w.states[2].military_factories, 0u);
    }
}

TEST(StatePass, Factories) {
    const content::Content content = tiny_content();
    StatePassMap m;
    WorldState w = world_on(m.b.g, content, {}, {});
    // State 0 rich (the slots bound), state 1 empty of people, state 3 modest.
    for (const ProvinceId p : m.b.g.states[0].provinces) w.provinces[p.index()].population = 1'000'000'000;
    for (const ProvinceId p : m.b.g.states[3].provinces) w.provinces[p.index()].population = 2'000'000;
    w.rng = Rng{77};
    Rng replay = w.rng;
    scenario::state_pass(m.b.g, content, {}, w);

    const StateData& rich = w.states[0];
    // Slots are infrastructure plus the state's province count plus 2. At infrastructure 3 that
    // gives 8 slots: 5 civilian and 3 military.
    const std::uint32_t slots = rich.infrastructure + 3 + 2;
    EXPECT_EQ(rich.civilian_factories, 2 * slots / 3);
    EXPECT_EQ(rich.military_factories, slots - 2 * slots / 3);
    EXPECT_EQ(w.states[1].civilian_factories, 0u);
    // State 1 has no population, so it gets no factories despite having slots.
    EXPECT_EQ(w.states[1].military_factories, 0u);

    // The modest state: its roll is the first draw of its own turn. No deposit
    // rules, so each state draws exactly twice.
    for (int k = 0; k < 3 * 2; ++k) replay.next_u64();
    // below(81) gives 0 to 80, so the roll is 60 to 140.
    const std::uint64_t roll = 60 + replay.below(81);
    // 2 x 2,000,000 people x roll / 150,000,000. A roll of 100 gives 2 factories, and military
    // then gets min(slots - civilian, 2 x 2 / 5 = 0).
    const std::uint32_t budget = static_cast<std::uint32_t>(4'000'000 * roll / 150'000'000);
    const std::uint32_t modest_slots = w.states[3].infrastructure + 2 + 2;
    EXPECT_EQ(w.states[3].civilian_factories, std::min(2 * modest_slots / 3, budget));
    EXPECT_EQ(w.states[3].military_factories, std::min(modest_slots - w.states[3].civilian_factories, 2 * budget / 5));
}

// ---------------------------------------------------------------------------
// Country pass

// Country 0 holds states 0, 1 and 2 with its capital in state 2 (the highest
// seed); country 1 holds state 3, on the coast.
struct CountryPassMap {
    MapBuilder b;
    content::Content content = tiny_content();
    CountryPassMap() {
        const ProvinceId p0 = b.province(Terrain::Plains, {10, 10});
        const ProvinceId p1 = b.province(Terrain::Plains, {20, 10});
        const ProvinceId p2 = b.province(Terrain::Plains, {30, 10});
        const ProvinceId p3 = b.province(Terrain::Plains, {40, 10});
        // p4 is the only coastal province, and the ocean province next to it belongs to no state.
        const ProvinceId p4 = b.province(Terrain::Plains, {60, 10}, 1, true);
        b.province(Terrain::Ocean, {70, 10});
        b.state({p0, p1}, 0);
        b.state({p2}, 0);
        b.state({p3}, 0);
        b.state({p4}, 0);
    }
    // Country 0 has its capital at province 3, which is the seed of state 2. Country 1 has its
    // capital at province 4. States 0 to 2 go to country 0 and state 3 to country 1.
    WorldState world() const {
        return world_on(b.g, content,
                        {plain_country(content, 0, ProvinceId{3}), plain_country(content, 1, ProvinceId{4})},
                        {CountryId{0}, CountryId{0}, CountryId{0}, CountryId{1}});
    }
};

// Factories of each production line, in line order.
std::vector<std::uint32_t> line_factories(const Country& c) {
    std::vector<std::uint32_t> out;
    for (const ProductionLine& l : c.economy.lines) out.push_back(l.factories);
    return out;
}

TEST(CountryPass, ProductionLinesAndStockpile) {
    CountryPassMap m;
    WorldState w = m.world();
    w.states[0].military_factories = 4;
    w.states[2].military_factories = 3;
    w.states[3].military_factories = 5;  // country 1
    w.states[1].civilian_factories = 10;
    scenario::country_pass(m.b.g, m.content, w);

    const Country& c = w.countries[0];
    // Country 0's 4 + 3 military factories are split over the lines; state 3's 5 go to country 1,
    // and civilian factories are not used.
    EXPECT_EQ(line_factories(c), (std::vector<std::uint32_t>{2, 1, 1, 3, 0}));
    // Every starting line has efficiency 300.
    for (const ProductionLine& l : c.economy.lines) EXPECT_EQ(l.efficiency, 300u);
    // 30 days of the lines' steel (1, 2, 3, 4 per factory) and the consumer
    // factories' needs: ceil(10 x 300 / 1000) = 3 factories of 1 steel and 2 oil.
    const std::uint64_t steel = 30 * (2 * 1 + 1 * 2 + 1 * 3 + 3 * 4) + 30 * 3 * 1;
    const std::uint64_t oil = 30 * 3 * 2;
    EXPECT_EQ(c.economy.stockpile, (std::vector<std::uint64_t>{steel, oil}));
    // Country 1's 5 military factories are split the same way.
    EXPECT_EQ(line_factories(w.countries[1]), (std::vector<std::uint32_t>{2, 1, 1, 1, 0}));
}

TEST(CountryPass, SharesAboveAHundredLeaveTheLastLineNothing) {
    CountryPassMap m;
    for (content::EquipmentDef& e : m.content.equipment) e.start_share = 0;
    m.content.equipment[0].start_share = 90;
    m.content.equipment[1].start_share = 90;
    m.content.equipment[2].start_share = 90;
    WorldState w = m.world();
    w.states[0].military_factories = 7;
    scenario::country_pass(m.b.g, m.content, w);
    // Each 90% share takes 7 x 90 / 100 = 6 factories. The first two lines already claim 12 of the
    // 7, so every later line gets 0.
    EXPECT_EQ(line_factories(w.countries[0]), (std::vector<std::uint32_t>{6, 6, 0, 0, 0}));
}

TEST(CountryPass, DivisionCountsFollowPopulation) {
    struct Case {
        std::uint64_t population;
        std::size_t divisions;
    };
    // One division per 5,000,000 people, at least 1 and at most 20. For example, 15,000,000 gives
    // 3 divisions, 150,000 manpower and 3,000 of equipment 1.
    const Case cases[] = {{0, 1},           {4'999'999, 1},    {5'000'000, 1},     {15'000'000, 3},
                          {99'999'999, 19}, {200'000'000, 20}, {5'000'000'000, 20}};
    for (const Case& c : cases) {
        CountryPassMap m;
        WorldState w = m.world();
        // Only province 0 is populated, so the country's population is this one number.
        w.provinces[0].population = c.population;
        scenario::country_pass(m.b.g, m.content, w);
        std::size_t own = 0;
        for (const Division& d : w.divisions) own += d.owner == CountryId{0};
        EXPECT_EQ(own, c.divisions) << c.population;
        EXPECT_EQ(w.countries[0].military.manpower, c.population / 100);
        EXPECT_EQ(w.countries[0].economy.equipment[1], 200 * c.population / 1'000'000);
    }
}

TEST(CountryPass, DivisionsStartAtTheCapitalThenGoRoundTheStates) {
    CountryPassMap m;
    WorldState w = m.world();
    // 25,000,000 people give 5 divisions for country 0.
    w.provinces[0].population = 25'000'000;
    scenario::country_pass(m.b.g, m.content, w);
    std::vector<std::uint32_t> at;
    for (const Division& d : w.divisions) {
        if (d.owner != CountryId{0}) continue;
        at.push_back(d.location.value);
        EXPECT_EQ(d.template_.name, "Line division");
        EXPECT_EQ(d.training, 0u);
    }
    // Seeds 0, 2 and 3, the capital 3 first.
    EXPECT_EQ(at, (std::vector<std::uint32_t>{3, 0, 2, 3, 0}));
    // The other country raised its one division after them.
    ASSERT_EQ(w.divisions.size(), 6u);
    // Country 1 has no population but still gets its minimum one division, numbered after country
    // 0's five.
    EXPECT_EQ(w.divisions[5].owner, CountryId{1});
    // next_division is the next free number, equal to the count already raised.
    EXPECT_EQ(w.next_division, 6u);
}

TEST(CountryPass, ACountryWithoutAPlaceRaisesNoDivision) {
    CountryPassMap m;
    // Every state belongs to country 1, so country 0's capital lies outside its own territory.
    WorldState w = world_on(m.b.g, m.content,
                            {plain_country(m.content, 0, ProvinceId{3}), plain_country(m.content, 1, ProvinceId{4})},
                            {CountryId{1}, CountryId{1}, CountryId{1}, CountryId{1}});
    scenario::country_pass(m.b.g, m.content, w);
    for (const Division& d : w.divisions) EXPECT_EQ(d.owner, CountryId{1});
    for (const Commander& c : w.commanders) EXPECT_EQ(c.owner, CountryId{1});
    EXPECT_EQ(w.countries[0].military.raised, 0u);
}

TEST(CountryPass, ResearchInstitutesAtTheCapital) {
    struct Case {
        std::uint32_t civilian;
        std::uint32_t per_civilian;
        std::uint32_t institutes;
    };
    const Case cases[] = {{0, 10, 1}, {9, 10, 1}, {25, 10, 2}, {100, 10, 6}, {5, 0, 5}, {3, 1, 3}};
    for (const Case& c : cases) {
        CountryPassMap m;
        m.content.rules.institutes_per_civilian = c.per_civilian;
        WorldState w = m.world();
        w.states[0].civilian_factories = c.civilian;
        scenario::country_pass(m.b.g, m.content, w);
        // Institutes go only to the state holding the capital, state 2. Even no civilian factories
        // still give one.
        EXPECT_EQ(w.states[2].research_institutes, c.institutes) << c.civilian << " / " << c.per_civilian;
        EXPECT_EQ(w.states[0].research_institutes, 0u);
    }
}

TEST(CountryPass, ConsumerExpectationFleetAndArmies) {
    CountryPassMap m;
    WorldState w = m.world();
    // 10 civilian factories make ceil(10 x 300 / 1000) = 3 consumer factories.
    w.states[0].civilian_factories = 10;  // 3 consumer factories
    w.provinces[0].population = 30'000'000;
    w.states[3].military_factories = 4;
    scenario::country_pass(m.b.g, m.content, w);

    // 3 x 1,000,000 / (30,000,000 / 1000); a country of 0 people: max(1, 0 x 1,000,000).
    EXPECT_EQ(w.countries[0].home.expected_per_million, 100u);
    EXPECT_EQ(w.countries[1].home.expected_per_million, 1u);

    // Only country 1 has a coast: 4 factories x 5 / 10 ships at its port.
    ASSERT_EQ(w.fleets.size(), 1u);
    EXPECT_EQ(w.fleets[0].owner, CountryId{1});
    EXPECT_EQ(w.fleets[0].location, ProvinceId{4});
    // 4 x 5 / 10 = 2 ships, in a single ship entry.
    EXPECT_EQ(w.fleets[0].ships, (std::vector<std::uint32_t>{2}));

    // Armies: 6 and 1 divisions at 12 per army make one army per country, led by
    // the first of two commanders each, country 0's commissioned first.
    ASSERT_EQ(w.armies.size(), 2u);
    ASSERT_EQ(w.commanders.size(), 4u);
    // Commanders are numbered in commissioning order, so country 0 holds numbers 0 and 1 and
    // country 1 holds 2 and 3.
    EXPECT_EQ(w.commanders[1].owner, CountryId{0});
    EXPECT_EQ(w.commanders[2].owner, CountryId{1});
    for (const Division& d : w.divisions) {
        // Every division is assigned to an army of its own country.
        ASSERT_TRUE(d.army);
        EXPECT_EQ(w.army(*d.army)->owner, d.owner);
    }
}

// ---------------------------------------------------------------------------
// The whole scenario on hand-built maps

// Landmass 0: three states of 3 provinces in a row (9 provinces). Landmass 1:
// one state of 6 provinces. Landmass 2: an island state of 5 provinces, nearer to
// landmass 1. Sea around.
struct WorldMap {
    // A 200 by 100 map; the fourth province argument is the cell count and the fifth marks a
    // coastal province.
    MapBuilder b{200, 100};
    explicit WorldMap(std::uint32_t countries) {
        b.g.params.seed = 1936;
        b.g.params.countries = countries;
        std::vector<StateId> big;
        for (int s = 0; s < 3; ++s) {
            const float x = 10.0f + 20.0f * static_cast<float>(s);
            const ProvinceId a = b.province(Terrain::Plains, {x, 10}, 40, s == 0);
            const ProvinceId c = b.province(Terrain::Forest, {x, 20}, 40);
            const ProvinceId d = b.province(Terrain::Hills, {x + 5, 15}, 40);
            big.push_back(b.state({a, c, d}, 0));
        }
        // Links the three states of landmass 0 in a row.
        b.link(big[0], big[1]);
        b.link(big[1], big[2]);
        std::vector<ProvinceId> mid;
        for (int k = 0; k < 6; ++k) {
            mid.push_back(b.province(Terrain::Plains, {120.0f + 3.0f * static_cast<float>(k), 50}, 30, k == 0));
        }
        b.state({mid[0], mid[1], mid[2], mid[3], mid[4], mid[5]}, 1);
        std::vector<ProvinceId> island;
        for (int k = 0; k < 5; ++k) {
            island.push_back(b.province(Terrain::Marsh, {150.0f + 2.0f * static_cast<float>(k), 90}, 20, true));
        }
        b.state({island[0], island[1], island[2], island[3], island[4]}, 2);
        // The ocean province is created last, so it is w.provinces.back(), and it belongs to no
        // state.
        b.province(Terrain::Ocean, {100, 90}, 500);
    }
};

// Serialises the whole world so that two worlds can be compared in full.
std::string world_json(const WorldState& w) { return json::to_string(w); }

TEST(InitialState, FoundsCountriesOnLandmassesOfSixOrMoreProvinces) {
    // Wanted 0 still founds one per big landmass; wanted 20 is capped at half the
    // states (integer halving, at least 1) on each.
    for (const std::uint32_t wanted : {0u, 3u, 20u}) {
        const WorldMap m(wanted);
        const content::Content content = tiny_content();
        const WorldState w = scenario::initial_state(m.b.g, content);
        // Landmass 0 has 3 states, and 3 / 2 = 1. Landmass 1 has 1 state, and 1 / 2 = 0, raised to
        // 1. The 5-province island is too small. So the count is 2 for every wanted number.
        ASSERT_EQ(w.countries.size(), 2u) << wanted;
        // Country 0 on the largest landmass (9 provinces), country 1 on the 6-province one.
        EXPECT_EQ(m.b.g.province(w.countries[0].capital).landmass, 0u);
        EXPECT_EQ(m.b.g.province(w.countries[1].capital).landmass, 1u);
        // The island goes to the nearer capital, across the sea.
        for (const ProvinceId p : m.b.g.states[4].provinces) EXPECT_EQ(w.provinces[p.index()].owner, CountryId{1});
        for (const StateGeo& s : m.b.g.states) {
            for (const ProvinceId p : s.provinces) {
                EXPECT_TRUE(w.provinces[p.index()].owner);
                EXPECT_EQ(w.provinces[p.index()].controller, w.provinces[p.index()].owner);
            }
        }
        // The ocean province stays unowned.
        EXPECT_FALSE(w.provinces.back().owner);
    }
}

TEST(InitialState, WorldRecordAtTheStart) {
    const WorldMap m(2);
    const content::Content content = tiny_content();
    const WorldState w = scenario::initial_state(m.b.g, content);
    EXPECT_EQ(w.date, GameDate::make(1936, 1, 1, 0));
    // Every province starts with supply 1000.
    EXPECT_EQ(w.supply, std::vector<std::uint16_t>(m.b.g.provinces.size(), 1000));
    EXPECT_EQ(w.states.size(), m.b.g.states.size());
    EXPECT_TRUE(w.rail.empty());
    EXPECT_TRUE(w.wars.empty());
    EXPECT_FALSE(w.victory);
    EXPECT_EQ(w.next_division, w.divisions.size());
    EXPECT_EQ(w.next_commander, w.commanders.size());
    EXPECT_EQ(w.next_army, w.armies.size());
    EXPECT_EQ(w.next_fleet, w.fleets.size());

    std::set<std::string> tags;
    for (const Country& c : w.countries) {
        EXPECT_EQ(c.tag.size(), 3u);
        for (const char ch : c.tag) EXPECT_TRUE(ch >= 'A' && ch <= 'Z') << c.tag;
        tags.insert(c.tag);
        EXPECT_TRUE(c.alive);
        EXPECT_TRUE(c.ai);
        // Consumer share is 300 per thousand, which gives the ceil(civilian x 300 / 1000) consumer
        // factories seen above.
        EXPECT_EQ(c.home.consumer_share, 300u);
        EXPECT_EQ(c.home.satisfaction, 1000u);
        EXPECT_EQ(c.military.templates.size(), 2u);
        // The capital is its state's seed, in the country's own territory.
        EXPECT_EQ(w.provinces[c.capital.index()].owner, c.id);
        EXPECT_EQ(m.b.g.state(*m.b.g.province(c.capital).state).seed, c.capital);
    }
    EXPECT_EQ(tags.size(), w.countries.size());

    // Populations: cells x density x (60 to 140) / 25, x 13 / 10 on the coast, x 3 at a capital.
    for (const ProvinceGeo& p : m.b.g.provinces) {
        const std::uint64_t base =
            std::uint64_t{p.cells} * content.terrain[static_cast<std::size_t>(p.terrain)].density;
        std::uint64_t lo = base * 60 / 25;
        std::uint64_t hi = base * 140 / 25;
        if (p.coastal) lo = lo * 13 / 10, hi = hi * 13 / 10;
        bool capital = false;
        for (const Country& c : w.countries) capital = capital || c.capital == p.id;
        if (capital) {
            lo *= 3, hi *= 3;
            // The capital's population is multiplied by 3 last, so it stays a multiple of 3.
            EXPECT_EQ(w.provinces[p.id.index()].population % 3, 0u);
        }
        EXPECT_GE(w.provinces[p.id.index()].population, lo) << p.id.value;
        EXPECT_LE(w.provinces[p.id.index()].population, hi) << p.id.value;
    }
}

TEST(InitialState, SameMapSameWorldOtherSeedOtherWorld) {
    WorldMap m(2);
    const content::Content content = tiny_content();
    const std::string a = world_json(scenario::initial_state(m.b.g, content));
    // Generation depends only on the map and content, so two runs serialise identically.
    EXPECT_EQ(a, world_json(scenario::initial_state(m.b.g, content)));
    m.b.g.params.seed = 1937;
    // Changing only the map seed changes the world.
    EXPECT_NE(a, world_json(scenario::initial_state(m.b.g, content)));
}

TEST(InitialState, NoLandmassBigEnoughMeansNoCountry) {
    MapBuilder b;
    const ProvinceId a = b.province(Terrain::Plains, {1, 1});
    const ProvinceId c = b.province(Terrain::Plains, {2, 1});
    // The only landmass has two provinces, below the six needed, so five wanted countries still
    // give none.
    b.state({a, c}, 0);
    b.g.params.countries = 5;
    const content::Content content = tiny_content();
    const WorldState w = scenario::initial_state(b.g, content);
    EXPECT_TRUE(w.countries.empty());
    EXPECT_TRUE(w.divisions.empty());
    EXPECT_FALSE(w.provinces[0].owner);
    // States still get their records when there are no countries.
    EXPECT_EQ(w.states.size(), 1u);
}

}  // namespace
}  // namespace corvane
