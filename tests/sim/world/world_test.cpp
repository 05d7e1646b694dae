// The world state record, its country, province and human-control records, their
// JSON forms, the world checksum, the world queries and the structural check.

#include "sim/world/world.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/hash.hpp"
#include "sim/content/content.hpp"
#include "sim/json_cases.hpp"
#include "sim/gen/mapgen.hpp"
#include "sim/gen/scenario.hpp"
#include "sim/world/vision.hpp"
#include "sim/world_fixture.hpp"

namespace corvane {
namespace {

using testing::ReadCase;

// ---------------------------------------------------------------------------
// Building world texts key by key

struct Entry {
    // The key is written inside quotes, while the value is inserted as raw JSON text.
    std::string key;
    std::string value;
};
using Entries = std::vector<Entry>;

/// The fourteen required keys with empty values, in table order.
Entries required() {
    // Leaving out any of these fourteen keys is an error. Every other key of the world falls back
    // to its default when absent.
    return {{"date", R"({"hours":0})"}, {"provinces", "[]"},    {"states", "[]"},         {"countries", "[]"},
            {"divisions", "[]"},        {"next_division", "0"}, {"wars", "[]"},           {"battles", "[]"},
            {"supply", "[]"},           {"commanders", "[]"},   {"armies", "[]"},         {"next_commander", "0"},
            {"next_army", "0"},         {"rng", R"({"state":0})"}};
}

// Entries are written in list order with no escaping, so duplicates and odd orders come out
// exactly as built.
std::string object(const Entries& entries) {
    std::string out = "{";
    for (const Entry& e : entries) {
        if (out.size() > 1) out += ',';
        out += '"' + e.key + "\":" + e.value;
    }
    return out + "}";
}

// Every entry whose key matches any listed key is removed.
Entries without(Entries entries, std::initializer_list<std::string_view> keys) {
    std::erase_if(entries, [&](const Entry& e) {
        for (const std::string_view k : keys) {
            if (e.key == k) return true;
        }
        return false;
    });
    return entries;
}

// The pair is appended even when the key is already present, which is how the duplicate-key texts
// are made.
Entries with(Entries entries, std::string key, std::string value) {
    entries.push_back({std::move(key), std::move(value)});
    return entries;
}

/// Replaces the value of a key that is present.
Entries set(Entries entries, std::string_view key, std::string value) {
    // Each entry with this key gets the new value. An absent key leaves the list unchanged rather
    // than adding one.
    for (Entry& e : entries) {
        if (e.key == key) e.value = std::move(value);
    }
    return entries;
}

std::string at_end(std::string_view message, const std::string& text) {
    // A missing field is reported at the closing brace. That brace's one-based column equals the
    // text length, since the text is a single line.
    return std::string(message) + " at line 1 column " + std::to_string(text.size());
}

/// The text of an empty world: every key but victory, in table order.
constexpr std::string_view empty_world_text =
    R"({"date":{"hours":0},"provinces":[],"states":[],"countries":[],"divisions":[],"next_division":0,)"
    R"("wars":[],"battles":[],"supply":[],"rail":[],"commanders":[],"armies":[],"next_commander":0,)"
    R"("next_army":0,"rng":{"state":0},"tactics":[],"trades":[],"truces":[],"teams_locked":false,)"
    R"("alliances_open":false,"alliance_offers":[],"pacts":[],"pact_offers":[],"guarantees":[],)"
    R"("peace_offers":[],"fleets":[],"next_fleet":0})";

/// The fixture with an entry in every list and victory rules.
WorldState full_world() {
    WorldState w = testing::fixture_world();
    // The war starts 48 hours before the world's date; the check refuses wars that start after it.
    w.wars.push_back(War{CountryId{0}, CountryId{1}, GameDate{w.date.hours - 48}});
    w.battles.push_back(Battle{ProvinceId{2}, {DivisionId{0}}, {DivisionId{1}}});
    w.tactics.push_back(BattleTactic{CountryId{0}, ProvinceId{2}, Tactic::Flank, GameDate{w.date.hours - 1}});
    w.trades.push_back(TradeDeal{CountryId{2}, CountryId{0}, ResourceId{1}, 30, 25});
    w.truces.push_back(Truce{CountryId{1}, CountryId{2}, GameDate{900}});
    w.teams_locked = true;
    w.alliance_offers.push_back(PactOffer{CountryId{2}, CountryId{0}, GameDate{700}});
    // A negative hour is a valid date here, so the pact still passes the check.
    w.pacts.push_back(Pact{CountryId{0}, CountryId{2}, GameDate{-5}});
    w.pact_offers.push_back(PactOffer{CountryId{1}, CountryId{2}, GameDate{701}});
    w.guarantees.push_back(Guarantee{CountryId{2}, CountryId{3}});
    w.peace_offers.push_back(PeaceOffer{CountryId{1}, CountryId{0}, PeaceTerms::KeepHeld, GameDate{702}});
    w.fleets[0].mission = Mission{MissionKind::Blockade, ProvinceId{7}};
    w.fleets[0].movement = Movement{{ProvinceId{7}}, 500};
    w.armies[0].order = ArmyOrder{orders::Hold{{ProvinceId{0}, ProvinceId{1}}}};
    // Only ARN gets an alliance, so ARN and BEL, who are at war, are not allies.
    w.countries[0].alliance = 4;
    w.countries[1].human = HumanControl{true, false, true};
    // The name mixes a tab, quotes, a 0x01 control, a slash and non-ASCII letters to exercise the
    // string escapes.
    w.countries[2].name = "Cor\tvia \"Nova\" \x01/Ærø";
    // Victory is set so that the optional last key is written as well.
    w.victory = Victory{{Objective{ProvinceId{1}, 5}}, GameDate{5000}, Outcome{victory::Won{4}}, 600};
    return w;
}

// ---------------------------------------------------------------------------
// Writing

TEST(WorldJson, EmptyWorldWritesEveryKeyButVictory) {
    const WorldState w;
    // A default world writes every key except victory, which is left out when unset.
    EXPECT_EQ(json::to_string(w), empty_world_text);
    testing::expect_round_trip<WorldState>(empty_world_text);
}

TEST(WorldJson, VictoryIsTheLastEntryWhenPresent) {
    WorldState w;
    // The outcome is nullopt, so the victory object writes "outcome":null.
    w.victory = Victory{{}, GameDate{7}, std::nullopt, 1000};
    const std::string text = json::to_string(w);
    const std::string tail = R"(,"next_fleet":0,"victory":{"objectives":[],"deadline":{"hours":7},"outcome":null,"win_permille":1000}})";
    ASSERT_GE(text.size(), tail.size());
    // Victory comes after next_fleet, as the last entry of the object.
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    // Dropping the last byte of both texts shows that everything before victory matches the empty
    // world.
    EXPECT_EQ(text.substr(0, empty_world_text.size() - 1), empty_world_text.substr(0, empty_world_text.size() - 1));
    testing::expect_round_trip<WorldState>(text);
}

TEST(WorldJson, FullWorldRoundTripsByteForByte) {
    const WorldState w = full_world();
    const std::string text = json::to_string(w);
    // Writing the same world twice must give the same bytes, so the output has no order that
    // varies between runs.
    EXPECT_EQ(json::to_string(w), text);  // the same world twice, the same bytes
    auto back = json::from_string<WorldState>(text);
    ASSERT_TRUE(back.ok()) << back.error().display();
    EXPECT_TRUE(*back == w);
    EXPECT_EQ(json::to_string(*back), text);

    // Escapes: tab, quote and 0x01 escaped; slash and non-ASCII copied.
    EXPECT_NE(text.find(R"("name":"Cor\tvia \"Nova\" \u0001/Ærø")"), std::string::npos);
    // Rail entries are written as two-element arrays.
    EXPECT_NE(text.find(R"("rail":[[0,12],[1,12]])"), std::string::npos);
    // ARN writes its alliance as a number and the other countries write null, each just before
    // economy.
    EXPECT_NE(text.find(R"("alliance":4,"economy":)"), std::string::npos);
    EXPECT_NE(text.find(R"("alliance":null,"economy":)"), std::string::npos);
    EXPECT_NE(text.find(R"("teams_locked":true,"alliances_open":false,)"), std::string::npos);
}

TEST(WorldJson, RecordHeads) {
    // A province record writes owner, controller and population, with an absent id written as
    // null.
    EXPECT_EQ(json::to_string(ProvinceState{CountryId{3}, CountryId{5}, 412}),
              R"({"owner":3,"controller":5,"population":412})");
    EXPECT_EQ(json::to_string(ProvinceState{}), R"({"owner":null,"controller":null,"population":0})");
    EXPECT_EQ(json::to_string(HumanControl{false, false, true}), R"({"economy":false,"research":false,"military":true})");
    Country c = testing::fixture_country(0, "ARN", "Arnland");
    c.color = {201, 94, 62};
    c.capital = ProvinceId{17};
    const std::string text = json::to_string(c);
    // rfind at position 0 checks only that the text starts with this prefix, because the economy,
    // military, research and home objects that follow are too long to spell out.
    EXPECT_EQ(text.rfind(R"({"id":0,"tag":"ARN","name":"Arnland","color":[201,94,62],"capital":17,"alive":true,)"
                         R"("ai":true,"human":{"economy":false,"research":false,"military":false},)"
                         R"("alliance":null,"economy":{)",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find(R"(},"military":{)"), std::string::npos);
    EXPECT_NE(text.find(R"(},"research":{)"), std::string::npos);
    EXPECT_NE(text.find(R"(},"home":{)"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Reading the world

TEST(WorldJson, AbsentLaterKeysTakeTheirDefaults) {
    // A date and rng that differ from the defaults show that read values are kept while absent
    // keys default.
    WorldState seeded;
    seeded.date = GameDate{5};
    seeded.rng = Rng{7};
    const std::string text = object(set(set(required(), "date", R"({"hours":5})"), "rng", R"({"state":7})"));
    const WorldState w = testing::read_ok<WorldState>(text);
    EXPECT_EQ(w, seeded);
    // Written back, every defaulted key is present except victory.
    EXPECT_EQ(json::to_string(w), json::to_string(seeded));
    EXPECT_EQ(json::to_string(w).find("victory"), std::string::npos);

    // The array form: fifteen values read, the rest take their defaults.
    const WorldState a = testing::read_ok<WorldState>(R"([{"hours":5},[],[],[],[],0,[],[],[],[],[],[],0,0,{"state":7}])");
    EXPECT_EQ(a, seeded);
    // All 28 values, victory null.
    EXPECT_EQ(testing::read_ok<WorldState>(
                  R"([{"hours":5},[],[],[],[],0,[],[],[],[],[],[],0,0,{"state":7},[],[],[],false,false,[],[],[],[],[],[],0,null])"),
              seeded);
}

TEST(WorldJson, ObjectReadingCases) {
    const Entries req = required();
    // These texts are built once so that the expected columns below can be worked out from them.
    const std::string no_date_rng = object(without(req, {"date", "rng"}));
    const std::string no_supply = object(without(req, {"supply"}));
    const std::string two_pacts = object(with(with(req, "pacts", "[]"), "pacts", "[]"));
    // Both orders of a null victory and a set one count as duplicates, so a null value still marks
    // the key as seen.
    const std::string two_victories = object(with(with(req, "victory", "null"), "victory", R"({"objectives":[],"deadline":{"hours":0},"outcome":null})"));
    const std::string wrong_case = object(with(without(req, {"date"}), "Date", R"({"hours":0})"));
    const std::string victory_first_then_null = object(with(with(req, "victory", R"({"objectives":[],"deadline":{"hours":0},"outcome":null})"), "victory", "null"));

    // Each text must read: the largest u32 and u16 values, a null rail country, an unknown nested
    // key and an explicit null victory.
    const std::string cases_text[] = {
        object(req),
        object(with(req, "victory", "null")),
        object(with(req, "extra", R"({"a":[1,{"b":null}],"c":"x"})")),
        object(set(req, "next_division", "4294967295")),
        object(with(req, "rail", "[[null,0],[3,65535]]")),
        object(set(req, "supply", "[0,65535]")),
        object(with(req, "next_fleet", "4294967295")),
    };
    for (const std::string& text : cases_text) testing::read_ok<WorldState>(text);

    // The duplicate is reported before its value is read: the column is just past the key.
    const std::size_t second_pacts = two_pacts.rfind(R"("pacts")") + std::string_view(R"("pacts")").size();
    const std::size_t second_victory = two_victories.rfind(R"("victory")") + std::string_view(R"("victory")").size();
    const std::size_t second_victory_b =
        victory_first_then_null.rfind(R"("victory")") + std::string_view(R"("victory")").size();

    // A bad top-level value is reported at its last character. Key names are case-sensitive, so
    // "Date" is skipped as unknown and date is reported missing.
    const std::vector<std::pair<std::string, std::string>> failures = {
        {"null", "invalid type: null, expected struct WorldState at line 1 column 4"},
        {R"("world")", "invalid type: string \"world\", expected struct WorldState at line 1 column 7"},
        {"17", "invalid type: integer `17`, expected struct WorldState at line 1 column 2"},
        {no_date_rng, at_end("missing field `date`", no_date_rng)},
        {no_supply, at_end("missing field `supply`", no_supply)},
        {wrong_case, at_end("missing field `date`", wrong_case)},
        {two_pacts, "duplicate field `pacts` at line 1 column " + std::to_string(second_pacts)},
        {two_victories, "duplicate field `victory` at line 1 column " + std::to_string(second_victory)},
        {victory_first_then_null, "duplicate field `victory` at line 1 column " + std::to_string(second_victory_b)},
    };
    for (const auto& [text, error] : failures) {
        auto r = json::from_string<WorldState>(text);
        ASSERT_FALSE(r.ok()) << text;
        EXPECT_EQ(r.error().display(), error) << text;
    }

    // Values of the wrong kind or width: the message of the value's reader.
    const std::vector<std::pair<Entries, std::string>> values = {
        {with(req, "teams_locked", "null"), "invalid type: null, expected a boolean"},
        {with(req, "fleets", "null"), "invalid type: null, expected a sequence"},
        {with(req, "rail", "null"), "invalid type: null, expected a sequence"},
        {set(req, "provinces", "{}"), "invalid type: map, expected a sequence"},
        {set(req, "next_division", "4294967296"), "invalid value: integer `4294967296`, expected u32"},
        {set(req, "next_division", "-1"), "invalid value: integer `-1`, expected u32"},
        {set(req, "next_division", "1.0"), "invalid type: floating point `1.0`, expected u32"},
        {set(req, "next_division", "1e3"), "invalid type: floating point `1000.0`, expected u32"},
        {set(req, "next_army", "null"), "invalid type: null, expected u32"},
        {set(req, "supply", "[65536]"), "invalid value: integer `65536`, expected u16"},
        {with(req, "rail", "[[1]]"), "invalid length 1, expected a tuple of size 2"},
        {with(req, "rail", "[[1,2,3]]"), "trailing characters"},
        {with(req, "rail", "[5]"), "invalid type: integer `5`, expected a tuple of size 2"},
        {with(req, "rail", "[[70000,1]]"), "invalid value: integer `70000`, expected u16"},
        {with(req, "rail", "[[1,65536]]"), "invalid value: integer `65536`, expected u16"},
        {with(req, "extra", "[1,}"), ""},  // a malformed unknown value fails too
    };
    // Only the message is compared, without the position. An empty message checks only the
    // failure.
    for (const auto& [entries, message] : values) {
        const std::string text = object(entries);
        auto r = json::from_string<WorldState>(text);
        ASSERT_FALSE(r.ok()) << text;
        if (!message.empty()) {
            EXPECT_EQ(r.error().message, message) << text;
        }
    }
}

TEST(WorldJson, ArrayReadingCases) {
    // The fourteen required values and the defaulted rail between them.
    const std::vector<std::string> values = {R"({"hours":0})", "[]", "[]", "[]", "[]", "0", "[]", "[]", "[]",
                                             "[]", "[]", "[]", "0", "0", R"({"state":0})",
                                             "[]", "[]", "[]", "false", "false", "[]", "[]", "[]", "[]", "[]",
                                             "[]", "0", "null", "0"};
    // array_of takes the first n values. values holds 29 entries so that a trailing extra can be
    // tested.
    const auto array_of = [&](std::size_t n) {
        std::string out = "[";
        for (std::size_t i = 0; i < n; ++i) out += (i ? "," : "") + values[i];
        return out + "]";
    };
    // Any length from the fifteen required positions up to all 28 reads.
    for (std::size_t n = 15; n <= 28; ++n) testing::read_ok<WorldState>(array_of(n));
    // The expected messages show that when the array stops where rail stands, rail takes its
    // default and is counted. So both 9 and 10 values report length 10, the first missing required
    // value being the eleventh.
    const std::pair<std::size_t, std::string> cases[] = {
        {14, "invalid length 14, expected struct WorldState with 28 elements"},
        {9, "invalid length 10, expected struct WorldState with 28 elements"},
        {10, "invalid length 10, expected struct WorldState with 28 elements"},
        {0, "invalid length 0, expected struct WorldState with 28 elements"},
        {29, "trailing characters"},
    };
    // Only the message is compared here, not the position.
    for (const auto& [n, message] : cases) {
        const std::string text = array_of(n);
        auto r = json::from_string<WorldState>(text);
        ASSERT_FALSE(r.ok()) << text;
        EXPECT_EQ(r.error().message, message) << text;
    }
}

// ---------------------------------------------------------------------------
// Reading the country, province and human-control records

/// The written values of a record's fields, in declaration order.
struct ValueTexts {
    std::vector<std::string> values;
    // reflect calls this once per member with its name, the member and any extra arguments. Each
    // member's JSON text is kept in declaration order.
    template <class M, class... O>
    void operator()(std::string_view, M& member, const O&...) {
        values.push_back(json::to_string(member));
    }
};

TEST(ProvinceStateJson, ReadingCases) {
    // An absent owner or controller reads as nullopt; population alone is required.
    EXPECT_EQ(testing::read_ok<ProvinceState>(R"({"population":5})"), (ProvinceState{std::nullopt, std::nullopt, 5}));
    EXPECT_EQ(testing::read_ok<ProvinceState>("[null,null,7]"), (ProvinceState{std::nullopt, std::nullopt, 7}));
    // The owner and controller fit u16, and the population is a full u64.
    EXPECT_EQ(testing::read_ok<ProvinceState>(R"({"owner":1,"controller":2,"population":18446744073709551615})"),
              (ProvinceState{CountryId{1}, CountryId{2}, 18446744073709551615ULL}));
    testing::expect_round_trip<ProvinceState>(R"({"owner":3,"controller":5,"population":412})");
    testing::expect_round_trip<ProvinceState>(R"({"owner":null,"controller":null,"population":0})");
    // An owner is a u16, so 65536 is refused. Population is a u64 and takes neither -1 nor null.
    const ReadCase cases[] = {
        {R"({"owner":1,"controller":2})", "missing field `population` at line 1 column 26"},
        {"[1,1]", "invalid length 2, expected struct ProvinceState with 3 elements at line 1 column 5"},
        {"[null]", "invalid length 1, expected struct ProvinceState with 3 elements at line 1 column 6"},
        {"[1,1,7,0]", "trailing characters at line 1 column 8"},
        {R"({"owner":null,"owner":null,"population":1})", "duplicate field `owner` at line 1 column 21"},
        {R"({"owner":65536,"population":1})", "invalid value: integer `65536`, expected u16 at line 1 column 14"},
        {R"({"population":-1})", "invalid value: integer `-1`, expected u64 at line 1 column 16"},
        {R"({"population":null})", "invalid type: null, expected u64 at line 1 column 18"},
        {"true", "invalid type: boolean `true`, expected struct ProvinceState at line 1 column 4"},
    };
    testing::expect_reads<ProvinceState>(cases);
}

TEST(HumanControlJson, ReadingCases) {
    // The array form reads the flags in the order economy, research, military.
    EXPECT_EQ(testing::read_ok<HumanControl>("[true,false,true]"), (HumanControl{true, false, true}));
    testing::expect_round_trip<HumanControl>(R"({"economy":false,"research":false,"military":true})");
    // Every HumanControl field is required: an empty object fails on economy, the first field.
    const ReadCase cases[] = {
        {R"({"economy":true,"research":false})", "missing field `military` at line 1 column 33"},
        {"{}", "missing field `economy` at line 1 column 2"},
        {"[true,false]", "invalid length 2, expected struct HumanControl with 3 elements at line 1 column 12"},
        {"[true,false,true,true]", "trailing characters at line 1 column 18"},
        {"null", "invalid type: null, expected struct HumanControl at line 1 column 4"},
        {R"({"economy":1,"research":false,"military":true})", "invalid type: integer `1`, expected a boolean at line 1 column 12"},
    };
    testing::expect_reads<HumanControl>(cases);
}

TEST(CountryJson, ReadingCases) {
    // The written text of the base country is the source of every variant below.
    const Country base = testing::fixture_country(1, "BEL", "Belmark");
    const std::string full = json::to_string(base);
    testing::expect_round_trip<Country>(full);

    // Splits the written country into its 13 values in order.
    Country copy = base;
    ValueTexts collect;
    // reflect takes a non-const record, so a copy is reflected.
    copy.reflect(collect);
    const std::vector<std::string>& parts = collect.values;
    ASSERT_EQ(parts.size(), 13u);
    const char* keys[13] = {"id", "tag", "name", "color", "capital", "alive", "ai",
                            "human", "alliance", "economy", "military", "research", "home"};
    // Dropped keys are left out. extra is appended at the end as raw text, for replacing a value
    // or adding a duplicate.
    const auto object_without = [&](std::initializer_list<std::string_view> drop, std::string extra = "") {
        std::string out = "{";
        for (std::size_t i = 0; i < 13; ++i) {
            bool skip = false;
            for (const auto d : drop) skip = skip || d == keys[i];
            if (skip) continue;
            if (out.size() > 1) out += ',';
            out += std::string("\"") + keys[i] + "\":" + parts[i];
        }
        if (!extra.empty()) out += (out.size() > 1 ? "," : "") + extra;
        return out + "}";
    };
    const auto array_of = [&](std::size_t n) {
        std::string out = "[";
        for (std::size_t i = 0; i < n; ++i) out += (i ? "," : "") + parts[i];
        return out + "]";
    };

    // Without human and alliance: no human areas, no alliance.
    Country defaulted = base;
    // Without these keys, human reads as HumanControl{} with every area off and alliance as
    // nullopt.
    defaulted.human = HumanControl{};
    defaulted.alliance.reset();
    EXPECT_EQ(testing::read_ok<Country>(object_without({"human", "alliance"})), defaulted);
    // An unknown key with a nested value is skipped.
    EXPECT_EQ(testing::read_ok<Country>(object_without({}, R"("flag":{"a":[1]})")), base);
    EXPECT_EQ(testing::read_ok<Country>(array_of(13)), base);
    EXPECT_EQ(testing::read_ok<Country>(object_without({"alliance"}, R"("alliance":null)")), base);
    // The capital is a u32, so 70000 is accepted while the same number for id or alliance, which
    // are u16, fails below.
    EXPECT_EQ(testing::read_ok<Country>(object_without({"capital"}, R"("capital":70000)")).capital, ProvinceId{70000});

    // Arrays of 7, 8 or 9 values all report length 9, because human and alliance at positions 8
    // and 9 take their defaults and are counted. economy, the tenth value, is the first one
    // missing.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {object_without({"home"}), "missing field `home`"},
        {object_without({"tag", "home"}), "missing field `tag`"},
        {object_without({}, R"("alive":true)"), "duplicate field `alive`"},
        {object_without({"human"}, R"("human":null)"), "invalid type: null, expected struct HumanControl"},
        {object_without({"color"}, R"("color":[1,2])"), "invalid length 2, expected an array of length 3"},
        {object_without({"color"}, R"("color":[1,2,3,4])"), "trailing characters"},
        {object_without({"color"}, R"("color":[1,2,300])"), "invalid value: integer `300`, expected u8"},
        {object_without({"color"}, R"("color":"red")"), "invalid type: string \"red\", expected an array of length 3"},
        {object_without({"id"}, R"("id":-1)"), "invalid value: integer `-1`, expected u16"},
        {object_without({"id"}, R"("id":70000)"), "invalid value: integer `70000`, expected u16"},
        {object_without({"capital"}, R"("capital":4294967296)"), "invalid value: integer `4294967296`, expected u32"},
        {object_without({"alliance"}, R"("alliance":65536)"), "invalid value: integer `65536`, expected u16"},
        {array_of(7), "invalid length 9, expected struct Country with 13 elements"},
        {array_of(8), "invalid length 9, expected struct Country with 13 elements"},
        {array_of(9), "invalid length 9, expected struct Country with 13 elements"},
        {array_of(12), "invalid length 12, expected struct Country with 13 elements"},
        {array_of(3), "invalid length 3, expected struct Country with 13 elements"},
        {array_of(13).substr(0, array_of(13).size() - 1) + ",1]", "trailing characters"},
        {"\"BEL\"", "invalid type: string \"BEL\", expected struct Country"},
    };
    for (const auto& [text, message] : cases) {
        auto r = json::from_string<Country>(text);
        ASSERT_FALSE(r.ok()) << text;
        EXPECT_EQ(r.error().message, message) << text;
    }
    // A bad country fails the whole world.
    const std::string world = object(set(required(), "countries", "[" + full + "," + array_of(12) + "]"));
    // The world reports the nested country's message unchanged.
    EXPECT_EQ(json::from_string<WorldState>(world).error().message,
              "invalid length 12, expected struct Country with 13 elements");
}

// ---------------------------------------------------------------------------
// Checksum

TEST(WorldChecksum, HashesTheTextWithZeroPadding) {
    const WorldState w = full_world();
    const std::string text = json::to_string(w);
    // The buffer starts with stale text, and checksum must replace it rather than append to it.
    std::string buffer = "left over from before";
    // The checksum is the padded hash of the world's JSON text.
    EXPECT_EQ(checksum(w, buffer), fnv1a64_padded(text));
    const auto* storage = buffer.data();
    EXPECT_EQ(checksum(w, buffer), fnv1a64_padded(text));
    // The second call writes into the same storage, so the buffer's capacity is reused without a
    // new allocation.
    EXPECT_EQ(buffer.data(), storage);  // the buffer's storage is reused

    // The empty world's text is not a multiple of eight bytes long: the padding counts.
    const std::string empty(empty_world_text);
    // The padding only changes the result when the length is not a multiple of eight.
    ASSERT_NE(empty.size() % 8, 0u);
    EXPECT_EQ(checksum(WorldState{}, buffer), fnv1a64_padded(empty));
    EXPECT_NE(checksum(WorldState{}, buffer), fnv1a64(empty));

    WorldState other = w;
    // The rng state is part of the written text, so advancing it changes the checksum.
    other.rng.next_u64();
    EXPECT_NE(checksum(other, buffer), checksum(w, buffer));
}

// ---------------------------------------------------------------------------
// Queries

TEST(WorldQueries, Allied) {
    // ARN, COR and DUN share alliance 1, while BEL has none.
    WorldState w = testing::fixture_world();
    w.countries[0].alliance = 1;
    w.countries[2].alliance = 1;
    w.countries[3].alliance = 1;
    struct Case {
        std::uint16_t a, b;
        bool allied;
    };
    // A country is never its own ally, and either side without an alliance fails. Liveness is not
    // checked, so dead DUN still counts.
    const Case cases[] = {
        {0, 0, false},  // never allied with itself, even with an alliance
        {0, 2, true},  {2, 0, true},
        {0, 3, true},   // a dead member still counts
        {0, 1, false},  // one side without alliance
        {1, 0, false},  {1, 1, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(w.allied(CountryId{c.a}, CountryId{c.b}), c.allied) << c.a << "," << c.b;
    }
    w.countries[0].alliance.reset();
    w.countries[2].alliance.reset();
    // Two unset alliances are not equal values here.
    EXPECT_FALSE(w.allied(CountryId{0}, CountryId{2}));  // two countries without alliances
}

TEST(WorldQueries, WarsAndEnemies) {
    WorldState w = testing::fixture_world();
    EXPECT_FALSE(w.at_war(CountryId{0}, CountryId{1}));
    EXPECT_TRUE(w.enemies_of(CountryId{0}).empty());
    // A war lists an attacker and a defender. at_war matches either order, as the checks below
    // show.
    w.wars.push_back(War{CountryId{0}, CountryId{1}, GameDate{}});
    w.wars.push_back(War{CountryId{2}, CountryId{0}, GameDate{}});
    w.wars.push_back(War{CountryId{1}, CountryId{0}, GameDate{}});
    EXPECT_TRUE(w.at_war(CountryId{0}, CountryId{1}));
    EXPECT_TRUE(w.at_war(CountryId{1}, CountryId{0}));
    EXPECT_TRUE(w.at_war(CountryId{0}, CountryId{2}));
    EXPECT_FALSE(w.at_war(CountryId{1}, CountryId{2}));
    // enemies_of lists the other side of each war in war order and keeps repeats, so BEL appears
    // twice.
    EXPECT_EQ(w.enemies_of(CountryId{0}), (std::vector<CountryId>{CountryId{1}, CountryId{2}, CountryId{1}}));
    EXPECT_EQ(w.enemies_of(CountryId{2}), (std::vector<CountryId>{CountryId{0}}));
    EXPECT_TRUE(w.enemies_of(CountryId{3}).empty());
}

TEST(WorldQueries, AlliesAnd) {
    WorldState w = testing::fixture_world();
    // Without an alliance the list holds only the country itself.
    EXPECT_EQ(w.allies_and(CountryId{1}), (std::vector<CountryId>{CountryId{1}}));
    for (auto& c : w.countries) c.alliance = 9;
    // The country itself first, then living allies in id order; dead DUN left out.
    EXPECT_EQ(w.allies_and(CountryId{2}), (std::vector<CountryId>{CountryId{2}, CountryId{0}, CountryId{1}}));
    // A dead country still begins its own list.
    EXPECT_EQ(w.allies_and(CountryId{3}),
              (std::vector<CountryId>{CountryId{3}, CountryId{0}, CountryId{1}, CountryId{2}}));
}

TEST(WorldQueries, LookupsAndOwnership) {
    WorldState w = testing::fixture_world();
    // army and division return a pointer, or nullptr when no record has the id.
    ASSERT_NE(w.army(ArmyId{0}), nullptr);
    EXPECT_EQ(w.army(ArmyId{0})->owner, CountryId{0});
    EXPECT_EQ(w.army(ArmyId{1}), nullptr);
    ASSERT_NE(w.division(DivisionId{1}), nullptr);
    EXPECT_EQ(w.division(DivisionId{1})->owner, CountryId{1});
    EXPECT_EQ(w.division(DivisionId{2}), nullptr);  // never handed out
    // After the erase, a lookup of id 0 returns nullptr.
    w.divisions.erase(w.divisions.begin());
    EXPECT_EQ(w.division(DivisionId{0}), nullptr);  // destroyed
    // The first match wins.
    w.armies.push_back(Army{ArmyId{0}, CountryId{2}, 1, std::nullopt, std::nullopt, false});
    EXPECT_EQ(w.army(ArmyId{0})->owner, CountryId{0});

    // Control does not matter to ownership.
    w.provinces[2].controller = CountryId{0};
    EXPECT_EQ(w.owned_by(CountryId{1}), (std::vector<ProvinceId>{ProvinceId{2}, ProvinceId{3}}));
    EXPECT_TRUE(w.owned_by(CountryId{3}).empty());

    EXPECT_EQ(w.province(ProvinceId{4}).owner, CountryId{2});
    EXPECT_EQ(w.country(CountryId{2}).tag, "COR");
    // The non-const country returns a reference into the list, so edits change the stored record.
    w.country(CountryId{2}).tag = "CRV";
    EXPECT_EQ(w.countries[2].tag, "CRV");
    // There are eight provinces and four countries, so id 8 and id 4 are each one past the end.
    EXPECT_THROW((void)w.province(ProvinceId{8}), std::out_of_range);
    EXPECT_THROW((void)w.country(CountryId{4}), std::out_of_range);
    const WorldState& cw = w;
    // The const overload throws too.
    EXPECT_THROW((void)cw.country(CountryId{65535}), std::out_of_range);
}

TEST(WorldQueries, SpawnDivision) {
    WorldState w;
    // This world has no map and no next_division set, so spawning checks neither province ids
    // against a map nor an existing counter.
    w.countries = {testing::fixture_country(0, "ARN", "Arnland"), testing::fixture_country(1, "BEL", "Belmark")};
    // The pushed template lands at index 1, after the fixture's own.
    w.countries[0].military.templates.push_back(testing::fixture_template("Armour"));

    // The arguments are the country, the template index, the province and the training hours. Ids
    // come from the world-wide next_division.
    EXPECT_EQ(w.spawn_division(CountryId{0}, 1, ProvinceId{5}, 48), DivisionId{0});
    EXPECT_EQ(w.spawn_division(CountryId{1}, 0, ProvinceId{70}, 0), DivisionId{1});
    EXPECT_EQ(w.spawn_division(CountryId{0}, 0, ProvinceId{6}, 0), DivisionId{2});
    EXPECT_EQ(w.next_division, 3u);
    ASSERT_EQ(w.divisions.size(), 3u);

    // Fields not set here keep their defaults, which the lines below spell out.
    Division want;
    want.id = DivisionId{0};
    want.owner = CountryId{0};
    want.number = 1;
    want.template_ = testing::fixture_template("Armour");
    want.location = ProvinceId{5};
    want.training = 48;
    EXPECT_EQ(w.divisions[0], want);
    EXPECT_EQ(w.divisions[0].bonus, (CommandBonus{1000, 1000, 1000, 1000}));
    EXPECT_EQ(w.divisions[0].strength, 1000u);
    EXPECT_EQ(w.divisions[0].organization, 1000u);
    EXPECT_EQ(w.divisions[0].supply, 1000u);
    EXPECT_FALSE(w.divisions[0].movement.has_value());
    EXPECT_FALSE(w.divisions[0].army.has_value());
    EXPECT_FALSE(w.divisions[0].cut_off);
    // The number comes from the owner's raised counter, so BEL's first division is also number 1.
    EXPECT_EQ(w.divisions[1].number, 1u);  // numbers count per country
    EXPECT_EQ(w.divisions[2].number, 2u);
    EXPECT_EQ(w.countries[0].military.raised, 2u);

    // The division keeps its own copy of the template.
    w.countries[0].military.templates[1].name = "Renamed";
    // Renaming the country's template leaves the division's copy unchanged.
    EXPECT_EQ(w.divisions[0].template_.name, "Armour");

    // Numbers keep counting after a division is gone; ids are never reused.
    w.divisions.clear();
    // next_division is at 3 and ARN's raised counter at 2, so the new division gets id 3 and
    // number 3 though the list is empty.
    EXPECT_EQ(w.spawn_division(CountryId{0}, 0, ProvinceId{1}, 0), DivisionId{3});
    EXPECT_EQ(w.divisions[0].number, 3u);

    // An unchecked template or country is refused without a change.
    const WorldState before = w;
    // Template index 2 and country 2 do not exist; the world must compare equal afterwards, so
    // nothing is changed before the throw.
    EXPECT_THROW(w.spawn_division(CountryId{0}, 2, ProvinceId{1}, 0), std::out_of_range);
    EXPECT_THROW(w.spawn_division(CountryId{2}, 0, ProvinceId{1}, 0), std::out_of_range);
    EXPECT_EQ(w, before);
}

// ---------------------------------------------------------------------------
// Structural check

TEST(WorldCheck, FixtureAndTolerableStatesPass) {
    const Geography geo = testing::chain_map();
    WorldState w = full_world();
    // check returns a result whose error is the message text.
    auto r = w.check(geo, testing::fixture_content);
    EXPECT_TRUE(r.ok()) << r.error();

    // Kept by later steps or legitimately left over: no rail yet, no shortage flags
    // from an older save, a division still naming an army that was pruned, battles
    // naming destroyed divisions.
    w.rail.clear();
    for (Country& c : w.countries) c.economy.short_.clear();
    // 0xFFFF names no army, and the check lets it pass.
    w.divisions[1].army = ArmyId{0xFFFF};
    // Division 999 does not exist but may stay in a battle's list.
    w.battles[0].defenders.push_back(DivisionId{999});
    r = w.check(geo, testing::fixture_content);
    EXPECT_TRUE(r.ok()) << r.error();
}

TEST(WorldCheck, CountriesMadeFromTheContentPass) {
    // The per-content lists as the content's own constructors make them must pass
    // against that content: the check may not refuse a world the game builds.
    const auto base = content::Content::base();
    const Geography geo = testing::chain_map();
    WorldState w = testing::fixture_world();
    for (Country& c : w.countries) {
        // The economy, research, templates, deposits and ship lists are sized from the base
        // content, as the game itself builds them.
        c.economy = Economy::make(*base);
        c.research = Research::make(*base);
        c.military.templates = Template::defaults(*base);
    }
    for (StateData& s : w.states) s.deposits.assign(base->resources.size(), 0);
    w.divisions.clear();
    w.spawn_division(CountryId{0}, 0, ProvinceId{1}, 0);
    // Army 0 belongs to ARN, the division's owner, so the membership is consistent.
    w.divisions[0].army = ArmyId{0};
    w.fleets[0].ships.assign(base->ships.size(), 1);
    w.fleets[0].wear.assign(base->ships.size(), 0);
    auto r = w.check(geo, *base);
    EXPECT_TRUE(r.ok()) << r.error();
    // The same world fails against the fixture counts, showing the check sizes lists by the
    // content it is given.
    EXPECT_FALSE(w.check(geo, testing::fixture_content).ok());
}

TEST(WorldCheck, GeneratedStartingWorldsPassAndRoundTrip) {
    const auto base = content::Content::base();
    for (const std::uint64_t seed : {7u, 1936u}) {
        // The small map keeps generation quick; the fields follow the JSON order, with seed first
        // and no map name.
        const MapGenParams params{seed, 320, 160, 0.42f, 160, 30, 6, std::nullopt};
        const Geography geo = mapgen::generate(params, *base);
        const WorldState w = scenario::initial_state(geo, *base);
        ASSERT_FALSE(w.countries.empty()) << seed;
        auto r = w.check(geo, *base);
        EXPECT_TRUE(r.ok()) << seed << ": " << r.error();
        for (const Country& c : w.countries) {
            // Vision must cover the whole map for each generated country.
            EXPECT_EQ(vision::visible(geo, w, c.id).size(), geo.provinces.size());
        }
        const std::string text = json::to_string(w);
        auto back = json::from_string<WorldState>(text);
        ASSERT_TRUE(back.ok()) << back.error().display();
        // A generated world must read back equal and write the same bytes.
        EXPECT_TRUE(*back == w);
        EXPECT_EQ(json::to_string(*back), text);
    }
}

TEST(WorldCheck, RefusesEachKindOfInconsistency) {
    const Geography geo = testing::chain_map();
    struct Case {
        const char* error;
        std::function<void(WorldState&)> spoil;
    };
    // Each case spoils one part of full_world, and the check must report exactly the message
    // listed.
    const std::vector<Case> cases = {
        // List lengths against the map.
        {"provinces has 7 entries, expected 8", [](WorldState& w) { w.provinces.pop_back(); }},
        {"supply has 9 entries, expected 8", [](WorldState& w) { w.supply.push_back(0); }},
        {"states has 1 entries, expected 2", [](WorldState& w) { w.states.pop_back(); }},
        // Countries.
        {"country 1 has id 2", [](WorldState& w) { w.countries[1].id = CountryId{2}; }},
        {"country 2 capital names province 8, beyond the 8 of the map",
         [](WorldState& w) { w.countries[2].capital = ProvinceId{8}; }},
        {"country 0 stockpile has 3 entries, expected 2",
         [](WorldState& w) { w.countries[0].economy.stockpile.push_back(0); }},
        {"country 0 production lines has 1 entries, expected 2",
         [](WorldState& w) { w.countries[0].economy.lines.pop_back(); }},
        {"country 3 equipment qualities has 0 entries, expected 2",
         [](WorldState& w) { w.countries[3].economy.quality.clear(); }},
        {"country 2 production line 1 has model 0", [](WorldState& w) { w.countries[2].economy.lines[1].model = 0; }},
        {"country 0 construction names construction 1, beyond the 1 of the content",
         [](WorldState& w) { w.countries[0].economy.construction.push_back({ConstructionId{1}, StateId{0}, 0}); }},
        {"country 0 construction names state 2, beyond the 2 of the map",
         [](WorldState& w) { w.countries[0].economy.construction.push_back({ConstructionId{0}, StateId{2}, 0}); }},
        {"country 1 template 0 battalions has 3 entries, expected 2",
         [](WorldState& w) { w.countries[1].military.templates[0].battalions.push_back(1); }},
        {"country 1 template 0 equipment needs has 1 entries, expected 2",
         [](WorldState& w) { w.countries[1].military.templates[0].stats.equipment.pop_back(); }},
        {"country 2 research allocation has 1 entries, expected 2",
         [](WorldState& w) { w.countries[2].research.allocation.pop_back(); }},
        {"country 2 researched technologies has 4 entries, expected 3",
         [](WorldState& w) { w.countries[2].research.done.push_back(false); }},
        {"country 0 research project names technology 3, beyond the 3 of the content",
         [](WorldState& w) { w.countries[0].research.project[1] = TechId{3}; }},
        {"country 0 scientist 7 names research field 2, beyond the 2 of the content",
         [](WorldState& w) {
             // Field 2 is one past the two research fields of the fixture content.
             w.countries[0].research.scientists.push_back(Scientist{7, "Ada", 0, 1, 0, std::uint16_t{2}});
         }},
        {"province 3 owner names country 4, beyond the 4 countries",
         [](WorldState& w) { w.provinces[3].owner = CountryId{4}; }},
        {"province 6 controller names country 9, beyond the 4 countries",
         [](WorldState& w) { w.provinces[6].controller = CountryId{9}; }},
        {"rail entry 1 names country 4, beyond the 4 countries",
         [](WorldState& w) { w.rail[1].first = CountryId{4}; }},
        // States.
        {"state 1 deposits has 1 entries, expected 2", [](WorldState& w) { w.states[1].deposits.pop_back(); }},
        {"state 0 converter names construction 5, beyond the 1 of the content",
         [](WorldState& w) { w.states[0].converters.push_back({ConstructionId{5}, 1}); }},
        {"state 0 institutes names research field 2, beyond the 2 of the content",
         [](WorldState& w) { w.states[0].institute_field = 2; }},
        // Divisions.
        {"division 1 is not below its counter 1", [](WorldState& w) { w.next_division = 1; }},
        {"division id 0 is given twice", [](WorldState& w) { w.divisions[1].id = DivisionId{0}; }},
        {"division 0 owner names country 4, beyond the 4 countries",
         [](WorldState& w) { w.divisions[0].owner = CountryId{4}; }},
        {"division 1 location names province 100, beyond the 8 of the map",
         [](WorldState& w) { w.divisions[1].location = ProvinceId{100}; }},
        {"division 1 path names province 8, beyond the 8 of the map",
         [](WorldState& w) { w.divisions[1].movement = Movement{{ProvinceId{4}, ProvinceId{8}}, 0}; }},
        {"division 0 template battalions has 0 entries, expected 2",
         [](WorldState& w) { w.divisions[0].template_.battalions.clear(); }},
        {"division 1 belongs to army 0 of another country", [](WorldState& w) { w.divisions[1].army = ArmyId{0}; }},
        // Armies and commanders.
        {"army 1 is not below its counter 1",
         [](WorldState& w) { w.armies.push_back(Army{ArmyId{1}, CountryId{1}, 1, std::nullopt, std::nullopt, false}); }},
        {"army id 0 is given twice",
         [](WorldState& w) {
             // The duplicate army keeps id 0.
             w.armies.push_back(Army{ArmyId{0}, CountryId{1}, 1, std::nullopt, std::nullopt, false});
             // Raising next_army to 2 gets past the counter check, so the duplicate-id check is
             // the one that fires.
             w.next_army = 2;
         }},
        {"commander id 1 is given twice", [](WorldState& w) { w.commanders[0].id = CommanderId{1}; }},
        {"army 0 owner names country 7, beyond the 4 countries", [](WorldState& w) { w.armies[0].owner = CountryId{7}; }},
        {"army 0 order names province 8, beyond the 8 of the map",
         [](WorldState& w) { w.armies[0].order = ArmyOrder{orders::Hold{{ProvinceId{1}, ProvinceId{8}}}}; }},
        {"army 0 order names province 9, beyond the 8 of the map",
         [](WorldState& w) { w.armies[0].order = ArmyOrder{orders::Advance{ProvinceId{9}}}; }},
        {"army 0 is led by commander 5, who does not exist",
         [](WorldState& w) { w.armies[0].commander = CommanderId{5}; }},
        {"army 0 is led by commander 1, who does not lead it",
         [](WorldState& w) { w.armies[0].commander = CommanderId{1}; }},
        {"army 0 is led by commander 0 of another country",
         [](WorldState& w) { w.commanders[0].owner = CountryId{1}; }},
        {"commander 0 leads army 0, which names another commander",
         [](WorldState& w) { w.armies[0].commander.reset(); }},
        {"commander 1 leads army 3, which does not exist", [](WorldState& w) { w.commanders[1].army = ArmyId{3}; }},
        {"commander 1 owner names country 4, beyond the 4 countries",
         [](WorldState& w) { w.commanders[1].owner = CountryId{4}; }},
        // Fleets.
        {"fleet 0 is not below its counter 0", [](WorldState& w) { w.next_fleet = 0; }},
        {"fleet 0 location names province 8, beyond the 8 of the map",
         [](WorldState& w) { w.fleets[0].location = ProvinceId{8}; }},
        {"fleet 0 ships has 2 entries, expected 1", [](WorldState& w) { w.fleets[0].ships.push_back(1); }},
        {"fleet 0 wear has 0 entries, expected 1", [](WorldState& w) { w.fleets[0].wear.clear(); }},
        {"fleet 0 mission names province 8, beyond the 8 of the map",
         [](WorldState& w) { w.fleets[0].mission = Mission{MissionKind::Patrol, ProvinceId{8}}; }},
        // Relations between countries.
        {"war names country 4, beyond the 4 countries", [](WorldState& w) { w.wars[0].defender = CountryId{4}; }},
        {"battle names province 8, beyond the 8 of the map", [](WorldState& w) { w.battles[0].province = ProvinceId{8}; }},
        {"battle tactic names country 5, beyond the 4 countries",
         [](WorldState& w) { w.tactics[0].country = CountryId{5}; }},
        {"trade deal names resource 2, beyond the 2 of the content",
         [](WorldState& w) { w.trades[0].resource = ResourceId{2}; }},
        {"trade deal names country 4, beyond the 4 countries", [](WorldState& w) { w.trades[0].exporter = CountryId{4}; }},
        {"truce names country 4, beyond the 4 countries", [](WorldState& w) { w.truces[0].b = CountryId{4}; }},
        {"alliance offer names country 4, beyond the 4 countries",
         [](WorldState& w) { w.alliance_offers[0].to = CountryId{4}; }},
        {"pact names country 4, beyond the 4 countries", [](WorldState& w) { w.pacts[0].a = CountryId{4}; }},
        {"pact offer names country 4, beyond the 4 countries", [](WorldState& w) { w.pact_offers[0].from = CountryId{4}; }},
        {"guarantee names country 4, beyond the 4 countries", [](WorldState& w) { w.guarantees[0].target = CountryId{4}; }},
        {"peace offer names country 4, beyond the 4 countries", [](WorldState& w) { w.peace_offers[0].to = CountryId{4}; }},
        {"victory objective names province 8, beyond the 8 of the map",
         [](WorldState& w) { w.victory->objectives.push_back(Objective{ProvinceId{8}, 1}); }},
        // What the game keeps true while it plays: counters with room, training
        // within the content's.
        {"next_army 2147483648 leaves no room for new ids (it must stay below 2147483648)",
         [](WorldState& w) { w.next_army = 0x80000000u; }},
        {"next_fleet 4294967295 leaves no room for new ids (it must stay below 2147483648)",
         [](WorldState& w) { w.next_fleet = 0xFFFFFFFFu; }},
        {"division 1 has 4294967295 hours of training left, beyond the 72 of the content",
         [](WorldState& w) { w.divisions[1].training = 0xFFFFFFFFu; }},
        // Names within their bound, tags unique.
        {"country 2 name is 257 bytes long, beyond the 256 a name may hold",
         [](WorldState& w) { w.countries[2].name.assign(257, 'x'); }},
        {"commander 1 name is 1000 bytes long, beyond the 256 a name may hold",
         [](WorldState& w) { w.commanders[1].name.assign(1000, 'x'); }},
        {"country 1 template 0 name is 300 bytes long, beyond the 256 a name may hold",
         [](WorldState& w) { w.countries[1].military.templates[0].name.assign(300, 'x'); }},
        {"tag \"BEL\" is given to two countries", [](WorldState& w) { w.countries[3].tag = "BEL"; }},
        // Who owns and controls what.
        {"province 6 is at sea and has an owner or a controller",
         [](WorldState& w) { w.provinces[6].owner = w.provinces[6].controller = CountryId{0}; }},
        {"province 2 has an owner and no controller", [](WorldState& w) { w.provinces[2].controller.reset(); }},
        {"province 5 has a controller and no owner", [](WorldState& w) { w.provinces[5].owner.reset(); }},
        {"province 4 is owned by country 2, which is not alive", [](WorldState& w) { w.countries[2].alive = false; }},
        {"country 1 capital 7 is at sea", [](WorldState& w) { w.countries[1].capital = ProvinceId{7}; }},
        // Relations.
        {"war of country 1 with itself", [](WorldState& w) { w.wars[0].attacker = CountryId{1}; }},
        {"war between countries 0 and 1 is listed twice",
         [](WorldState& w) { w.wars.push_back(War{CountryId{1}, CountryId{0}, w.date}); }},
        {"war between countries 0 and 1 sets allies against each other",
         [](WorldState& w) { w.countries[1].alliance = 4; }},
        {"pact of country 2 with itself", [](WorldState& w) { w.pacts[0].a = CountryId{2}; }},
        {"truce between countries 1 and 2 is listed twice", [](WorldState& w) { w.truces.push_back(w.truces[0]); }},
        {"trade deal of country 0 with itself", [](WorldState& w) { w.trades[0].importer = CountryId{0}; }},
        {"guarantee of country 3 with itself", [](WorldState& w) { w.guarantees[0].guarantor = CountryId{3}; }},
        // Dates.
        {"the world's date at hour 9223372036854775707 lies beyond the years a game can be played in",
         [](WorldState& w) { w.date.hours = 9223372036854775707; }},
        {"war begins at hour -298055, after the world's date -298056",
         [](WorldState& w) { w.wars[0].since.hours = w.date.hours + 1; }},
        {"peace offer at hour -9223372036854775807 lies beyond the years a game can be played in",
         [](WorldState& w) { w.peace_offers[0].until.hours = -9223372036854775807; }},
        {"victory deadline at hour 8766000000001 lies beyond the years a game can be played in",
         [](WorldState& w) { w.victory->deadline.hours = 8766000000001; }},
    };
    ContentCounts counts = testing::fixture_content;
    // Only the training case depends on this limit: 72 hours is the bound its message quotes.
    counts.training_hours = 72;
    for (const Case& c : cases) {
        // Each case starts from a fresh full world, so only its own spoil is present.
        WorldState w = full_world();
        c.spoil(w);
        auto r = w.check(geo, counts);
        ASSERT_FALSE(r.ok()) << c.error;
        // The whole error text is compared, so the check's message wording is part of what is
        // tested.
        EXPECT_EQ(r.error(), c.error);
    }

    // The content side: the same world against a content with more resources.
    ContentCounts more = testing::fixture_content;
    // With a third resource, the first list whose size no longer matches is ARN's two-entry
    // stockpile.
    more.resources = 3;
    auto r = full_world().check(geo, more);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "country 0 stockpile has 2 entries, expected 3");
}

}  // namespace
}  // namespace corvane
