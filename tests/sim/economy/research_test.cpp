// Research records: JSON forms, defaults, a new country's research, and the
// queries: availability, the current project of a field, costs, models and
// unlocked equipment.

#include "sim/economy/research.hpp"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <stdexcept>

#include "sim/content/content.hpp"
#include "sim/json_cases.hpp"

namespace corvane {
namespace {

using testing::ReadCase;

// Only research (50) and defense (-10) are non-zero, so the default check at 447 and the round
// trip both read their figures from this one record.
constexpr std::string_view modifiers_text =
    R"({"factory_output":0,"construction":0,"research":50,"supply_range":0,"attack":0,"defense":-10,"org_recovery":0,"manpower":0})";

// Builds a Research record with three fields and five technologies, then adds tail before the
// closing brace. A non-empty tail must start with a comma. The empty tail leaves out scientists
// and next_scientist, so the reads at 442 can check their defaults.
std::string research_text(std::string_view tail) {
    return R"({"allocation":[334,333,333],"project":[4,null,null],"progress":[0,1500,0,0,0],"target":[0,40000,0,0,0],"done":[true,false,false,false,false],"excluded":[false,false,false,true,false],"experience":[12,0,3],"modifiers":)" +
           std::string(modifiers_text) + std::string(tail) + "}";
}

TEST(Research, RoundTripsAndDefaults) {
    testing::expect_round_trip<Scientist>(
        R"({"id":3,"name":"Ilsa Varn","specialty":1,"skill":2,"experience":600,"field":1})");
    testing::expect_round_trip<Scientist>(R"({"id":0,"name":"","specialty":0,"skill":5,"experience":0,"field":null})");
    testing::expect_round_trip<Research>(research_text(
        R"(,"scientists":[{"id":0,"name":"Ilsa Varn","specialty":1,"skill":2,"experience":600,"field":null}],"next_scientist":1)"));

    // The field key is left out here. It reads as nullopt, and the writer still emits an explicit
    // null, so reading then writing is not a plain echo of this input.
    const Scientist idle =
        testing::read_ok<Scientist>(R"({"id":3,"name":"Ilsa Varn","specialty":1,"skill":2,"experience":600})");
    EXPECT_EQ(idle.field, std::nullopt);
    EXPECT_EQ(json::to_string(idle), R"({"id":3,"name":"Ilsa Varn","specialty":1,"skill":2,"experience":600,"field":null})");

    // Reading fills the missing scientists and next_scientist with an empty list and 0. Writing
    // then adds both keys, which is why the expected text at 448 carries the tail.
    const Research r = testing::read_ok<Research>(research_text(""));
    EXPECT_TRUE(r.scientists.empty());
    EXPECT_EQ(r.next_scientist, 0u);
    EXPECT_EQ(r.project[0], TechId{4});
    EXPECT_EQ(r.done, (std::vector<bool>{true, false, false, false, false}));
    EXPECT_EQ(r.modifiers.defense, -10);
    EXPECT_EQ(json::to_string(r), research_text(R"(,"scientists":[],"next_scientist":0)"));
}

TEST(Research, ReadingErrors) {
    // Each case pairs an input with the exact message, including line and column. Experience must
    // hold exactly three entries, allocation entries are u16, and the array form of Research needs
    // all ten members.
    const ReadCase research[] = {
        {R"({"allocation":[],"project":[],"progress":[],"target":[],"done":[],"excluded":[],"experience":[0,0,0]})",
         "missing field `modifiers` at line 1 column 101"},
        {R"({"allocation":[],"project":[],"progress":[],"target":[],"done":[],"excluded":[],"experience":[0,0],"modifiers":{}})",
         "invalid length 2, expected an array of length 3 at line 1 column 98"},
        {R"({"allocation":[],"project":[],"progress":[],"target":[],"done":[],"excluded":[],"experience":[0,0,0,0],"modifiers":{}})",
         "trailing characters at line 1 column 101"},
        {R"({"allocation":[1001,65536]})", "invalid value: integer `65536`, expected u16 at line 1 column 25"},
        {R"({"allocation":[],"allocation":[]})", "duplicate field `allocation` at line 1 column 29"},
        {R"({"allocation":[],"project":[true]})", "invalid type: boolean `true`, expected u16 at line 1 column 32"},
        {"[]", "invalid length 0, expected struct Research with 10 elements at line 1 column 2"},
        {"0", "invalid type: integer `0`, expected struct Research at line 1 column 1"},
    };
    testing::expect_reads<Research>(research);
    // Experience is required, unlike field (see 437). The array form of Scientist needs all six
    // members, field included.
    const ReadCase scientists[] = {
        {R"({"id":3,"name":"x","specialty":1,"skill":2})", "missing field `experience` at line 1 column 43"},
        {R"({"id":3,"name":"x","specialty":1,"skill":2,"experience":0,"field":1,"field":2})",
         "duplicate field `field` at line 1 column 75"},
        {R"([3,"x",1,2,0])", "invalid length 5, expected struct Scientist with 6 elements at line 1 column 13"},
        {"null", "invalid type: null, expected struct Scientist at line 1 column 4"},
    };
    testing::expect_reads<Scientist>(scientists);
}

// Sets only the start flag and the modifiers; every other TechDef member keeps its default.
content::TechDef tech(bool start, content::Modifiers modifiers) {
    content::TechDef t;
    t.start = start;
    t.modifiers = modifiers;
    return t;
}

TEST(Research, MakeForContent) {
    struct Case {
        std::size_t fields;
        std::vector<std::uint16_t> allocation;
    };
    // The 1000 permille is split evenly and the remainder goes to field 0. With 3 fields: 1000/3 =
    // 333, remainder 1, so 334, 333, 333. With 6: 166 each, remainder 4, so 170. With 7: 142 each,
    // remainder 6, so 148. No fields gives an empty allocation.
    const Case cases[] = {
        {0, {}},
        {1, {1000}},
        {3, {334, 333, 333}},
        {6, {170, 166, 166, 166, 166, 166}},
        {7, {148, 142, 142, 142, 142, 142, 142}},
    };
    for (const Case& k : cases) {
        content::Content c;
        c.fields.resize(k.fields);
        EXPECT_EQ(Research::make(c).allocation, k.allocation) << k.fields;
    }
    // With 1001 fields, each even share is 1000/1001 = 0, so field 0 takes the whole remainder of
    // 1000 and the others get 0.
    content::Content many;
    many.fields.resize(1001);
    const Research wide = Research::make(many);
    EXPECT_EQ(wide.allocation[0], 1000u);
    EXPECT_EQ(wide.allocation[1000], 0u);

    content::Content c;
    c.fields.resize(2);
    // Technology 1 is not a start technology, so its modifiers of 1000 stay out of the sum. In the
    // last slot, 2147483647 + 1 wraps to the 32-bit minimum. The first slot sums 10 + 5 = 15.
    c.technologies = {
        tech(true, {10, 0, 50, 0, 0, 0, 0, 0}),
        tech(false, {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000}),
        tech(true, {5, -20, 0, 0, 0, 0, 0, 2147483647}),
        tech(true, {0, 0, 0, 0, 0, 0, 0, 1}),
    };
    const Research r = Research::make(c);
    EXPECT_EQ(r.project, (std::vector<std::optional<TechId>>{std::nullopt, std::nullopt}));
    EXPECT_EQ(r.progress, std::vector<std::uint64_t>(4, 0));
    EXPECT_EQ(r.target, std::vector<std::uint64_t>(4, 0));
    EXPECT_EQ(r.done, (std::vector<bool>{true, false, true, true}));
    EXPECT_EQ(r.excluded, std::vector<bool>(4, false));
    EXPECT_EQ(r.experience, (std::array<std::uint32_t, 3>{0, 0, 0}));
    // Only the start technologies count; the sum wraps in 32 bits.
    EXPECT_EQ(r.modifiers, (content::Modifiers{15, -20, 50, 0, 0, 0, 0, -2147483647 - 1}));
    EXPECT_TRUE(r.scientists.empty());
    EXPECT_EQ(r.next_scientist, 0u);
}

/// Field 0 holds technologies 1, 2 and 4; technology 3 is of field 1.
content::Content query_content() {
    content::Content c;
    c.fields.resize(2);
    // Each year a technology lies ahead of the current year adds 250 permille to its base cost.
    // Technology 1, dated 1938, is the only one not dated 1936.
    c.rules.research_ahead_permille = 250;
    c.technologies.resize(5);
    const std::int32_t years[] = {1936, 1938, 1936, 1936, 1936};
    const std::uint64_t costs[] = {10, 40, 50, 40, 40};
    const std::uint64_t fields[] = {0, 0, 0, 1, 0};
    for (std::size_t i = 0; i < 5; ++i) {
        c.technologies[i].year = years[i];
        c.technologies[i].cost = costs[i];
        c.technologies[i].field = fields[i];
    }
    c.technologies[0].start = true;
    return c;
}

TEST(Research, Availability) {
    content::Content c = query_content();
    content::TechDef& t = c.technologies[1];
    // Technology 1 needs technology 0 done, at least one of technologies 2 and 3 done, and each of
    // the three experience counters at or above 5, 6 and 7 respectively.
    t.requires_ = {TechId{0}};
    t.requires_any = {TechId{2}, TechId{3}};
    t.experience = {5, 6, 7};
    struct Case {
        const char* what;
        std::vector<bool> done;
        std::vector<bool> excluded;
        std::array<std::uint32_t, 3> experience;
        bool available;
    };
    const Case cases[] = {
        {"all met", {true, false, true, false, false}, {false, false, false, false, false}, {5, 6, 7}, true},
        {"either of requires_any", {true, false, false, true, false}, {false, false, false, false, false}, {9, 9, 9}, true},
        {"done", {true, true, true, false, false}, {false, false, false, false, false}, {5, 6, 7}, false},
        {"excluded", {true, false, true, false, false}, {false, true, false, false, false}, {5, 6, 7}, false},
        {"requires missing", {false, false, true, false, false}, {false, false, false, false, false}, {5, 6, 7}, false},
        {"requires_any missing", {true, false, false, false, false}, {false, false, false, false, false}, {5, 6, 7}, false},
        {"offense one below", {true, false, true, false, false}, {false, false, false, false, false}, {4, 6, 7}, false},
        {"defense one below", {true, false, true, false, false}, {false, false, false, false, false}, {5, 5, 7}, false},
        {"maneuver one below", {true, false, true, false, false}, {false, false, false, false, false}, {5, 6, 6}, false},
    };
    // Each case starts from a fresh record and then overwrites done, excluded and experience, so
    // no state carries over between cases.
    for (const Case& k : cases) {
        Research r = Research::make(c);
        r.done = k.done;
        r.excluded = k.excluded;
        r.experience = k.experience;
        EXPECT_EQ(r.available(c, TechId{1}), k.available) << k.what;
    }

    // The only entry of requires_any was excluded before it was done: never available.
    content::Content only = query_content();
    only.technologies[4].requires_any = {TechId{2}};
    Research r = Research::make(only);
    r.excluded[2] = true;
    // Technology 4 is of field 0 and has no other requirement, so only the excluded technology 2
    // blocks it.
    EXPECT_FALSE(r.available(only, TechId{4}));
    // Without any requirement a technology is available until done or excluded.
    EXPECT_TRUE(r.available(only, TechId{1}));
    // Technology 0 is a start technology, so make marks it done.
    EXPECT_FALSE(r.available(only, TechId{0}));
    EXPECT_FALSE(r.available(only, TechId{2}));
    // The content holds five technologies, so id 5 is past the end and throws.
    EXPECT_THROW((void)r.available(only, TechId{5}), std::out_of_range);
}

TEST(Research, Cost) {
    content::Content c = query_content();
    struct Case {
        std::int32_t year;
        std::uint64_t cost;
    };
    // A 1938 technology of 40 points costs a quarter more per year it is ahead.
    const Case cases[] = {{1936, 60'000}, {1937, 50'000}, {1938, 40'000}, {1950, 40'000}};
    for (const Case& k : cases) EXPECT_EQ(research::cost(c, TechId{1}, k.year), k.cost) << k.year;

    // The years ahead are taken in 64 bits (in 32 bits this difference wraps to -1)
    // and the product saturates.
    c.technologies[1].year = std::numeric_limits<std::int32_t>::max();
    c.technologies[1].cost = 1;
    // Years ahead = INT32_MAX − INT32_MIN = 2^32 − 1, which gives 1 × (1000 + 250 × (2^32 − 1)).
    EXPECT_EQ(research::cost(c, TechId{1}, std::numeric_limits<std::int32_t>::min()),
              1000 + 250 * ((std::uint64_t{1} << 32) - 1));
    // 2^60 × 1500 passes 64 bits, so the result saturates at the maximum.
    c.technologies[1].cost = std::uint64_t{1} << 60;
    EXPECT_EQ(research::cost(c, TechId{1}, 1936), std::numeric_limits<std::uint64_t>::max());
    c.technologies[1].year = 1936;
    // Even with no years ahead, 2^60 × 1000 passes 64 bits and saturates.
    EXPECT_EQ(research::cost(c, TechId{1}, 1936), std::numeric_limits<std::uint64_t>::max());
    c.technologies[1].cost = 1000;
    c.rules.research_ahead_permille = std::numeric_limits<std::uint64_t>::max();
    // With zero years ahead, the huge permille is multiplied by 0, so the cost stays 1000 × 1000 =
    // 1,000,000. One year ahead at 613 saturates instead.
    EXPECT_EQ(research::cost(c, TechId{1}, 1936), 1'000'000u);
    EXPECT_EQ(research::cost(c, TechId{1}, 1935), std::numeric_limits<std::uint64_t>::max());
}

TEST(Research, Current) {
    const content::Content c = query_content();
    Research r = Research::make(c);
    // In 1936: technology 1 costs 60,000, 2 costs 50,000, 4 costs 40,000.
    EXPECT_EQ(r.current(c, 0, 1936), TechId{4});
    // In 1938 technologies 1 and 4 tie at 40,000: the lower id.
    EXPECT_EQ(r.current(c, 0, 1938), TechId{1});
    EXPECT_EQ(r.current(c, 1, 1936), TechId{3});
    // A chosen project wins while it is available, even when dearer ...
    r.project[0] = TechId{2};
    EXPECT_EQ(r.current(c, 0, 1936), TechId{2});
    // ... and falls back to the cheapest once it is barred.
    r.excluded[2] = true;
    EXPECT_EQ(r.current(c, 0, 1936), TechId{4});
    r.done[4] = true;
    EXPECT_EQ(r.current(c, 0, 1936), TechId{1});
    r.done[1] = true;
    EXPECT_EQ(r.current(c, 0, 1936), std::nullopt);
    // current never writes the record.
    EXPECT_EQ(r.project[0], TechId{2});
    // Only fields 0 and 1 exist, so field 2 throws.
    EXPECT_THROW((void)r.current(c, 2, 1936), std::out_of_range);
}

TEST(Research, ModelsAndEquipment) {
    content::Content c = query_content();
    c.equipment.resize(3);
    c.technologies[1].model = std::pair{EquipmentId{1}, std::uint8_t{2}};
    c.technologies[2].model = std::pair{EquipmentId{1}, std::uint8_t{3}};
    c.technologies[3].model = std::pair{EquipmentId{2}, std::uint8_t{4}};
    Research r = Research::make(c);
    // With no done technology giving a model for the equipment, best_model returns 1.
    EXPECT_EQ(r.best_model(c, EquipmentId{0}), 1u);
    EXPECT_EQ(r.best_model(c, EquipmentId{1}), 1u);
    r.done[2] = true;
    EXPECT_EQ(r.best_model(c, EquipmentId{1}), 3u);
    r.done[1] = true;
    // The highest done model wins, not the latest one done: technology 1's model 2 does not
    // replace technology 2's model 3.
    EXPECT_EQ(r.best_model(c, EquipmentId{1}), 3u);
    // Technology 3 gives model 4 for equipment 2 but is not done, so the result stays 1.
    EXPECT_EQ(r.best_model(c, EquipmentId{2}), 1u);
    EXPECT_EQ(r.best_model(c, EquipmentId{0}), 1u);

    // Gates are indexed by equipment id. A nullopt gate is always unlocked; otherwise the gating
    // technology must be done.
    const std::vector<std::optional<TechId>> gates = {std::nullopt, TechId{3}, TechId{4}};
    EXPECT_TRUE(Research::has_equipment(r.done, gates, EquipmentId{0}));
    EXPECT_FALSE(Research::has_equipment(r.done, gates, EquipmentId{1}));
    r.done[3] = true;
    EXPECT_TRUE(Research::has_equipment(r.done, gates, EquipmentId{1}));
    // Equipment 2 is gated by technology 4, which is still not done.
    EXPECT_FALSE(Research::has_equipment(r.done, gates, EquipmentId{2}));
    // Equipment id 3 is past the three gates and throws.
    EXPECT_THROW((void)Research::has_equipment(r.done, gates, EquipmentId{3}), std::out_of_range);
}

}  // namespace
}  // namespace corvane
