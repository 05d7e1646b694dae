// Room statistics: the two JSON forms of a room, the figures of every case the
// operators rely on, and the one-pass strength figures against the per-country
// ones on a game in progress.

#include "net/lobby/stats.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "sim/game/simulation.hpp"
#include "sim/gen/mapgen.hpp"
#include "sim/war/war.hpp"
#include "sim/world_fixture.hpp"

namespace corvane::net::lobby {
namespace {

using testing::chain_map;
using testing::fixture_world;

// Ids 0 to 3 index the fixture world's countries; DUN, id 3, is the dead one.
constexpr CountryId arn{0};
constexpr CountryId bel{1};
constexpr CountryId cor{2};
constexpr CountryId dun{3};

/// A room as the lobby would describe it, with everything the facts view.
struct Room {
    std::uint32_t id = 0;
    std::string name;
    std::string owner;
    RoomSettings settings;
    bool started = false;
    bool paused = true;
    std::uint8_t speed = 1;
    std::uint32_t desyncs = 0;
    // `empty_for` is `now` minus `empty_since`; with `now` at 100 and `empty_since` at 87.5 it is
    // 12.5. It stays null while `empty_since` is unset.
    double now = 100.0;
    std::optional<double> empty_since;
    std::size_t absent = 0;
    std::vector<MemberFacts> members;
    WorldState world;

    // Copies the room into RoomFacts and computes the statistics from it, the geography and this
    // room's world.
    RoomStats stats(const Geography& geo) const {
        const RoomFacts facts{.id = id,
                              .name = name,
                              .owner_name = owner,
                              .settings = settings,
                              .started = started,
                              .paused = paused,
                              .speed = speed,
                              .desyncs = desyncs,
                              .now = now,
                              .empty_since = empty_since,
                              .absent = absent,
                              .members = members};
        return room_stats_of(facts, geo, world);
    }
};

/// The small world both rooms play: ARN, BEL and COR alive with two provinces
/// each, DUN dead; ARN at war with BEL and occupying BEL's state seat (province
/// 3), so that BEL holds no state. ARN has one division ready, BEL one in training.
WorldState shared_world() {
    WorldState w = fixture_world();
    // 1936 is a leap year, so 15 March 06:00 is (31 + 29 + 14) × 24 + 6 = 1782 hours after 1
    // January 1936, the "hours" in the expected JSON.
    w.date = GameDate::make(1936, 3, 15, 6);
    w.provinces[3].controller = arn;
    // The occupied seat and this war give ARN and BEL one war each in `at_war`, while COR has
    // none.
    w.wars.push_back(War{arn, bel, w.date});
    return w;
}

/// A started room with four members: two play ARN, one without a name plays
/// BEL, one watches; the world has victory rules.
Room room_one() {
    Room r;
    r.id = 7;
    r.name = "North front";
    r.owner = "Ana";
    // Map size, seed, content packs and mode; they appear as "size", "seed", "packs" and "mode".
    r.settings = RoomSettings{MapSize::Medium, 42, {"alpha", "beta"}, GameMode::Front};
    r.started = true;
    r.paused = false;
    r.speed = 2;
    r.desyncs = 3;
    r.absent = 1;
    // A nameless member shows as "" for its name, and a spectator shows as "" for its country.
    r.members = {MemberFacts{"Ana", arn}, MemberFacts{"Bo", arn}, MemberFacts{std::nullopt, bel},
                 MemberFacts{"Cy", std::nullopt}};
    r.world = shared_world();
    // In the expected victory [[1,4],[2,2],[3,0]], alliance 1 (ARN) scores 3 + 1 from provinces 0
    // and 3, alliance 2 (COR) scores the 2 of province 4, and alliance 3 belongs to dead DUN.
    r.world.countries[arn.index()].alliance = 1;
    r.world.countries[cor.index()].alliance = 2;
    r.world.countries[dun.index()].alliance = 3;  // dead, still an alliance number held
    Victory v;
    v.objectives = {Objective{ProvinceId{0}, 3}, Objective{ProvinceId{3}, 1}, Objective{ProvinceId{4}, 2}};
    v.deadline = GameDate::make(1937, 1, 1, 0);
    r.world.victory = v;
    return r;
}

/// A matched room nobody is in any more, its last member gone 12.5 s ago.
Room room_two() {
    Room r;
    r.id = 9;
    r.name = "Quiet";
    r.settings = RoomSettings{MapSize::Small, 5, {}, GameMode::Free};
    r.absent = 2;
    r.empty_since = 87.5;
    r.world = shared_world();
    return r;
}

TEST(RoomStats, TextForm) {
    const Geography geo = chain_map();
    // Keys come in declaration order. ARN's score is 3 × 6 factories + 2 provinces + 2 × 1 ready
    // division = 22. The top-level "divisions" counts 2, including BEL's division in training.
    EXPECT_EQ(json::to_string(room_one().stats(geo)),
              R"({"id":7,"name":"North front","owner":"Ana","seed":42,"size":"Medium","packs":["alpha","beta"],)"
              R"("started":true,"date":[1936,3,15],"paused":false,"speed":2,)"
              R"("members":[["Ana","ARN"],["Bo","ARN"],["","BEL"],["Cy",""]],"absent":1,"desyncs":3,)"
              R"("empty_for":null,"mode":"Front","hours":1782,"countries":[)"
              R"({"tag":"ARN","name":"Arnland","color":"#005e3e","player":"Ana, Bo","score":22,)"
              R"("factories":6,"provinces":2,"divisions":1,"at_war":1},)"
              R"({"tag":"BEL","name":"Belmark","color":"#285e3e","player":"","score":2,)"
              R"("factories":0,"provinces":2,"divisions":0,"at_war":1},)"
              R"({"tag":"COR","name":"Corvia","color":"#505e3e","player":"","score":2,)"
              R"("factories":0,"provinces":2,"divisions":0,"at_war":0}],)"
              R"("wars":[["ARN","BEL",500]],"victory":[[1,4],[2,2],[3,0]],"divisions":2,"battles":0})");
}

TEST(RoomStats, SortedForm) {
    const Geography geo = chain_map();
    // Every object's keys are sorted, including the nested country objects; array order is
    // unchanged.
    EXPECT_EQ(json::to_sorted_string(room_one().stats(geo)),
              R"({"absent":1,"battles":0,"countries":[)"
              R"({"at_war":1,"color":"#005e3e","divisions":1,"factories":6,"name":"Arnland","player":"Ana, Bo",)"
              R"("provinces":2,"score":22,"tag":"ARN"},)"
              R"({"at_war":1,"color":"#285e3e","divisions":0,"factories":0,"name":"Belmark","player":"",)"
              R"("provinces":2,"score":2,"tag":"BEL"},)"
              R"({"at_war":0,"color":"#505e3e","divisions":0,"factories":0,"name":"Corvia","player":"",)"
              R"("provinces":2,"score":2,"tag":"COR"}],)"
              R"("date":[1936,3,15],"desyncs":3,"divisions":2,"empty_for":null,"hours":1782,"id":7,)"
              R"("members":[["Ana","ARN"],["Bo","ARN"],["","BEL"],["Cy",""]],"mode":"Front",)"
              R"("name":"North front","owner":"Ana","packs":["alpha","beta"],"paused":false,"seed":42,)"
              R"("size":"Medium","speed":2,"started":true,"victory":[[1,4],[2,2],[3,0]],)"
              R"("wars":[["ARN","BEL",500]]})");
}

TEST(RoomStats, SecondRoomOfTheSameWorld) {
    const Geography geo = chain_map();
    const RoomStats s = room_two().stats(geo);
    // Same world as room one, so the country figures match. Players are empty, and victory is []
    // because this world sets no Victory.
    EXPECT_EQ(json::to_string(s),
              R"({"id":9,"name":"Quiet","owner":"","seed":5,"size":"Small","packs":[],"started":false,)"
              R"("date":[1936,3,15],"paused":true,"speed":1,"members":[],"absent":2,"desyncs":0,)"
              R"("empty_for":12.5,"mode":"Free","hours":1782,"countries":[)"
              R"({"tag":"ARN","name":"Arnland","color":"#005e3e","player":"","score":22,)"
              R"("factories":6,"provinces":2,"divisions":1,"at_war":1},)"
              R"({"tag":"BEL","name":"Belmark","color":"#285e3e","player":"","score":2,)"
              R"("factories":0,"provinces":2,"divisions":0,"at_war":1},)"
              R"({"tag":"COR","name":"Corvia","color":"#505e3e","player":"","score":2,)"
              R"("factories":0,"provinces":2,"divisions":0,"at_war":0}],)"
              R"("wars":[["ARN","BEL",500]],"victory":[],"divisions":2,"battles":0})");
}

// -- One figure per case: the case changes the room, then one field of the
// statistics is compared as JSON text.

std::string tags(const RoomStats& s) {
    // Tags joined by commas, in the order the statistics list the countries.
    std::string out;
    for (const CountryStat& c : s.countries) out += (out.empty() ? "" : ",") + c.tag;
    return out;
}

// "tag:player" pairs; the player field itself may hold ", " between names, as in "ARN:Ana, Bo".
std::string players(const RoomStats& s) {
    std::string out;
    for (const CountryStat& c : s.countries) out += (out.empty() ? "" : ",") + c.tag + ":" + c.player;
    return out;
}

std::string at_war(const RoomStats& s) {
    std::string out;
    for (const CountryStat& c : s.countries) out += (out.empty() ? "" : ",") + c.tag + ":" + std::to_string(c.at_war);
    return out;
}

// One case: a fresh room from `room`, edited by `change`, one field rendered by `field` and
// compared with `expected`; `what` names the failure.
struct Case {
    std::string_view what;
    Room (*room)();
    void (*change)(Room&);
    std::string (*field)(const RoomStats&);
    std::string_view expected;
};

const Case cases[] = {
    {"victory scores of a set-up, in the order of the scores", room_one, [](Room&) {},
     [](const RoomStats& s) { return json::to_string(s.victory); }, "[[1,4],[2,2],[3,0]]"},
    {"no victory set-up", room_two, [](Room&) {}, [](const RoomStats& s) { return json::to_string(s.victory); },
     "[]"},
    {"victory points beyond 32 bits saturate", room_one,
     [](Room& r) {
         // Both objectives go to alliance 1, whose sum saturates at the 32-bit maximum. Alliance 2
         // drops to 0 because province 4 is no longer an objective.
         r.world.victory->objectives = {Objective{ProvinceId{0}, 0xFFFFFFFFu}, Objective{ProvinceId{1}, 0xFFFFFFFFu}};
     },
     [](const RoomStats& s) { return json::to_string(s.victory); }, "[[1,4294967295],[2,0],[3,0]]"},
    {"empty_for null while the room has members", room_one, [](Room&) {},
     [](const RoomStats& s) { return json::to_string(s.empty_for); }, "null"},
    {"empty_for after 12.5 s", room_two, [](Room&) {}, [](const RoomStats& s) { return json::to_string(s.empty_for); },
     "12.5"},
    {"a dead country is not listed", room_one, [](Room&) {}, tags, "ARN,BEL,COR"},
    {"a war of a dead country stays listed", room_one, [](Room& r) { r.world.wars.push_back(War{cor, dun, {}}); },
     [](const RoomStats& s) { return json::to_string(s.wars); }, R"([["ARN","BEL",500],["COR","DUN",0]])"},
    {"a country that dies leaves the list", room_one, [](Room& r) { r.world.countries[bel.index()].alive = false; },
     tags, "ARN,COR"},
    {"equal scores by tag, whatever the ids", room_one, [](Room& r) { r.world.countries[cor.index()].tag = "BAA"; },
     tags, "ARN,BAA,BEL"},
    {"the strongest first, whatever the ids", room_one,
     [](Room& r) {
         // ARN's first state loses its factories and BEL regains province 3, which puts BEL ahead
         // of ARN.
         r.world.states[0].civilian_factories = 0;
         r.world.states[0].military_factories = 0;
         r.world.provinces[3].controller = bel;
     },
     tags, "BEL,ARN,COR"},
    {"factories count three times, divisions twice", room_one,
     [](Room& r) { r.world.divisions[1].training = 0; r.world.states[0].military_factories = 0; },
     [](const RoomStats& s) { return std::to_string(s.countries[0].score) + "," + s.countries[0].tag; }, "16,ARN"},
    {"a score beyond 32 bits saturates", room_one, [](Room& r) { r.world.states[0].civilian_factories = 0xFFFFFFFFu; },
     [](const RoomStats& s) {
         // Civilian factories at the 32-bit maximum make both the factory count and 3 × factories
         // saturate at 4294967295.
         return std::to_string(s.countries[0].score) + "," + std::to_string(s.countries[0].factories);
     },
     "4294967295,4294967295"},
    {"two members of one country, lower player id first; a nameless one adds nothing", room_one, [](Room&) {},
     players, "ARN:Ana, Bo,BEL:,COR:"},
    {"a spectator and a nameless member", room_one, [](Room&) {},
     [](const RoomStats& s) { return json::to_string(s.members); }, R"([["Ana","ARN"],["Bo","ARN"],["","BEL"],["Cy",""]])"},
    {"at_war counts each war once per side", room_one, [](Room& r) { r.world.wars.push_back(War{cor, arn, {}}); },
     at_war, "ARN:2,BEL:1,COR:1"},
    {"colour in lower-case hexadecimal with leading zeros", room_one,
     [](Room& r) { r.world.countries[arn.index()].color = {10, 200, 255}; },
     [](const RoomStats& s) { return s.countries[0].color; }, "#0ac8ff"},
    {"hours 0 on 1 January 1936 00:00", room_one, [](Room& r) { r.world.date = GameDate::make(1936, 1, 1, 0); },
     [](const RoomStats& s) { return std::to_string(s.hours) + json::to_string(s.date); }, "0[1936,1,1]"},
    {"hours 24 a day later", room_one, [](Room& r) { r.world.date = GameDate::make(1936, 1, 2, 0); },
     [](const RoomStats& s) { return std::to_string(s.hours) + json::to_string(s.date); }, "24[1936,1,2]"},
    {"hours before 1936 are negative", room_one, [](Room& r) { r.world.date = GameDate::make(1935, 12, 31, 23); },
     [](const RoomStats& s) { return std::to_string(s.hours); }, "-1"},
    {"hours saturate at the signed 64-bit maximum", room_one,
     [](Room& r) { r.world.date.hours = std::numeric_limits<std::int64_t>::max(); },
     [](const RoomStats& s) { return std::to_string(s.hours); }, "9223372036854775807"},
    {"absent entries beyond 32 bits saturate", room_one, [](Room& r) { r.absent = std::size_t{1} << 33; },
     [](const RoomStats& s) { return std::to_string(s.absent); }, "4294967295"},
};

// Each case builds its own room, so no change leaks into the next case.
TEST(RoomStats, Cases) {
    const Geography geo = chain_map();
    for (const Case& c : cases) {
        Room room = c.room();
        c.change(room);
        EXPECT_EQ(c.field(room.stats(geo)), c.expected) << c.what;
    }
}

// -- Strength figures

void expect_powers_as_power_of(const Geography& geo, const WorldState& world) {
    // `powers_of` computes every country at once, including dead ones, since its size must equal
    // the country list. Each entry must equal the per-country `Power::of` for the same index.
    const std::vector<Power> powers = powers_of(geo, world);
    ASSERT_EQ(powers.size(), world.countries.size());
    for (std::size_t i = 0; i < powers.size(); ++i) {
        EXPECT_EQ(powers[i], Power::of(geo, world, CountryId{static_cast<std::uint16_t>(i)})) << world.countries[i].tag;
    }
}

TEST(RoomStats, StrengthOfASmallWorld) {
    const Geography geo = chain_map();
    WorldState w = shared_world();
    expect_powers_as_power_of(geo, w);
    // Neither owned nor controlled alone holds a state; seats and owners outside
    // the lists count for nobody.
    w.provinces[0].owner = bel;
    // Province 0 is now owned by BEL but still controlled by ARN.
    expect_powers_as_power_of(geo, w);
    w.provinces[3].controller = bel;
    // Id 40 is outside the country list; its province and division must count for nobody.
    w.provinces[1].owner = CountryId{40};
    w.divisions[0].owner = CountryId{40};
    // Dropping the last state leaves a seat outside the state list.
    w.states.pop_back();
    expect_powers_as_power_of(geo, w);
}

TEST(RoomStats, StrengthOfAGameAtWarMonthsIn) {
    // A default generated map with border wars, run for 75 days one hour at a time.
    Simulation sim = Simulation::make(MapGenParams::defaults());
    war::border_wars(sim.geo, sim.state);
    for (int hour = 0; hour < 75 * 24; ++hour) sim.tick();
    const WorldState& world = sim.state;

    // The game has what tells the figures apart: occupied land, divisions in training.
    bool occupied = false;
    // Both checks make sure the comparison below covers occupied land and divisions in training.
    for (const ProvinceState& p : world.provinces) occupied = occupied || p.owner != p.controller;
    bool training = false;
    for (const Division& d : world.divisions) training = training || d.training != 0;
    ASSERT_TRUE(occupied);
    ASSERT_TRUE(training);

    expect_powers_as_power_of(sim.geo, world);

    const RoomSettings settings;
    // Only the settings are given; every other fact takes its default.
    const RoomStats s = room_stats_of(RoomFacts{.settings = settings}, sim.geo, world);
    ASSERT_FALSE(s.countries.empty());
    for (const CountryStat& c : s.countries) {
        // Countries are matched by tag because the statistics order them by score, not by id.
        const auto it = std::find_if(world.countries.begin(), world.countries.end(),
                                     [&c](const Country& country) { return country.tag == c.tag; });
        ASSERT_NE(it, world.countries.end());
        const Power p = Power::of(sim.geo, world, it->id);
        EXPECT_EQ(c.factories, p.factories) << c.tag;
        EXPECT_EQ(c.provinces, p.provinces) << c.tag;
        EXPECT_EQ(c.divisions, p.divisions) << c.tag;
        // The score is 3 per factory, 1 per province and 2 per division.
        EXPECT_EQ(c.score, 3 * p.factories + p.provinces + 2 * p.divisions) << c.tag;
    }
}

}  // namespace
}  // namespace corvane::net::lobby
