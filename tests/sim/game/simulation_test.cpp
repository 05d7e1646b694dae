// The game hour: the clock and its days and months, population and manpower,
// applying queued commands, and two simulations staying identical.

#include "sim/game/simulation.hpp"

#include <gtest/gtest.h>

#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/hash.hpp"
#include "core/json.hpp"
#include "sim/content/content.hpp"
#include "sim/world_fixture.hpp"

namespace corvane {
namespace {

// Builds the smallest content the fixture simulation needs: two rules and one definition per
// terrain id. It is handed over as a const shared pointer, so the simulation cannot change it
// through that handle.
std::shared_ptr<const content::Content> fixture_content() {
    auto c = std::make_shared<content::Content>();
    c->rules.divisions_per_army = 12;
    c->rules.commander_experience_per_level = 800;
    // Supply routes read every terrain's movement figure.
    for (const std::string_view id : content::TERRAIN_IDS) {
        // The loop reads each id as a string_view, and TerrainDef gets its own std::string copy of
        // it. Every terrain gets the same figures, so no terrain is favoured by the tests.
        c->terrain.push_back(content::TerrainDef{std::string(id), 10, 0, 0, 10});
    }
    return c;
}

Simulation fixture_sim() {
    // A fresh simulation is built for each call, so no test sees ticks or commands from another.
    return Simulation(testing::chain_map(), testing::fixture_world(), {}, fixture_content());
}

TEST(Tick, DaysBeginEveryTwentyFourHoursAndMonthsOnTheFirst) {
    Simulation sim = fixture_sim();
    ASSERT_EQ(sim.state.date.hours, -298056);  // 1936-01-01 00:00, before 1970
    const std::size_t commanders = sim.state.commanders.size();
    // 744 hours is 31 days (31 x 24), so the loop stops exactly at midnight on the first of
    // February. Counting from 1 makes the loop variable equal to the hours elapsed.
    for (int hour = 1; hour <= 744; ++hour) {
        const TickReport r = sim.tick();
        ASSERT_EQ(sim.state.date.hours, -298056 + hour);
        // A day starts at every multiple of 24, such as hours 24, 48 and 744; hour 23 is not a day
        // start.
        ASSERT_EQ(r.new_day, hour % 24 == 0) << "hour " << hour;
        ASSERT_EQ(r.new_month, hour == 744) << "hour " << hour;
        // No commander is commissioned before the first of February.
        if (hour < 744) {
            ASSERT_EQ(sim.state.commanders.size(), commanders) << "hour " << hour;
        }
    }
    EXPECT_EQ(sim.state.date.ymd(), (Ymd{1936, 2, 1}));
    // The monthly step ran: BEL (one division, no commander) and COR (none of
    // either) get one each; ARN keeps its two; DUN is dead.
    ASSERT_EQ(sim.state.commanders.size(), commanders + 2);
    EXPECT_EQ(sim.state.commanders[commanders].owner, CountryId{1});
    EXPECT_EQ(sim.state.commanders[commanders + 1].owner, CountryId{2});
}

TEST(Tick, PopulationGrowsThreeInAHundredThousandThenManpowerFollows) {
    Simulation sim = fixture_sim();
    WorldState& w = sim.state;
    // ARN: fewer than 36,500 people. BEL: the worked case. COR: its modifiers
    // cancel the whole factor.
    w.provinces[0].population = 33'333;
    w.provinces[1].population = 3'000;
    w.provinces[2].population = 1'000'000;
    w.provinces[3].population = 825'000;
    w.provinces[4].population = 100'000;
    w.provinces[5].population = 5'000'000;
    w.countries[1].research.modifiers.manpower = 200;
    w.countries[1].home.penalty.manpower = -50;
    w.countries[2].research.modifiers.manpower = -700;
    w.countries[2].home.penalty.manpower = -300;
    // An occupied province still counts for its owner.
    w.provinces[3].controller = CountryId{2};

    // Twenty-three ticks stay within the first day, so no growth has happened yet.
    for (int hour = 0; hour < 23; ++hour) sim.tick();
    EXPECT_EQ(w.provinces[4].population, 100'000u);
    ASSERT_TRUE(sim.tick().new_day);

    EXPECT_EQ(w.provinces[0].population, 33'333u);
    EXPECT_EQ(w.provinces[1].population, 3'000u);
    // Daily growth is population x 3 / 100,000: 1,000,000 gives 30, and 5,000,000 gives 150.
    EXPECT_EQ(w.provinces[2].population, 1'000'030u);
    // Growth truncates: 825,000 x 3 / 100,000 is 24.75, which gives 24. Likewise 33,333 gives
    // 0.99, so 0, and 3,000 gives 0.
    EXPECT_EQ(w.provinces[3].population, 825'024u);
    EXPECT_EQ(w.provinces[4].population, 100'003u);
    EXPECT_EQ(w.provinces[5].population, 5'000'150u);
    EXPECT_EQ(w.provinces[6].population, 0u);

    // Integer division of 36,333 by 36,500 is 0, so ARN gains nothing beyond its starting 50,000.
    EXPECT_EQ(w.countries[0].military.manpower, 50'000u);  // 36,333 people
    // (1,825,054 / 36,500) x 1150 / 1000 = 50 x 1150 / 1000 = 57.
    EXPECT_EQ(w.countries[1].military.manpower, 50'057u);
    EXPECT_EQ(w.countries[2].military.manpower, 50'000u);  // factor 1000 - 700 - 300 = 0
    EXPECT_EQ(w.countries[3].military.manpower, 50'000u);  // owns nothing
}

TEST(Tick, HugePopulationsAndModifiersSaturate) {
    Simulation sim = fixture_sim();
    WorldState& w = sim.state;
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    // Growth of this population is far more than 5, so the sum clamps at max instead of wrapping.
    w.provinces[0].population = max - 5;
    w.provinces[1].population = max / 2;
    w.countries[0].research.modifiers.manpower = std::numeric_limits<std::int32_t>::max();
    // Both modifiers at the int32 maximum make the factor huge, so the manpower product must clamp
    // too.
    w.countries[0].home.penalty.manpower = std::numeric_limits<std::int32_t>::max();
    for (int hour = 0; hour < 24; ++hour) sim.tick();
    EXPECT_EQ(w.provinces[0].population, max);
    // The expected growth splits max / 2 into quotient and remainder by 100,000. This way
    // multiplying by 3 cannot overflow.
    EXPECT_EQ(w.provinces[1].population, max / 2 + (max / 2) / 100000 * 3 + ((max / 2) % 100000) * 3 / 100000);
    EXPECT_EQ(w.countries[0].military.manpower, max);
}

TEST(ApplyPending, EmptiesTheQueueAndFilesEveryRefusalWithItsSentence) {
    Simulation sim = fixture_sim();
    // The fixture world has no division 99.
    const Command stop = cmd::StopDivision{CountryId{0}, DivisionId{99}};
    const Command war = cmd::DeclareWar{CountryId{0}, CountryId{0}};
    sim.submit(stop);
    sim.submit(war);
    const std::uint64_t before = sim.checksum();
    // Applying the queue alone advances no hour, so no day, month or border flag is set. Both
    // commands are refused, so the checksum stays the same.
    const TickReport r = sim.apply_pending();
    EXPECT_TRUE(sim.pending.empty());
    // Refusals keep submission order, and each carries the command with its reason text.
    EXPECT_EQ(r.rejected, (std::vector<Rejection>{{stop, "no such division"}, {war, "cannot declare war on yourself"}}));
    EXPECT_TRUE(r.events.empty());
    EXPECT_FALSE(r.new_day || r.new_month || r.borders_changed);
    EXPECT_EQ(sim.checksum(), before);
    // The first call emptied the queue, so a second one refuses nothing.
    EXPECT_TRUE(sim.apply_pending().rejected.empty());

    sim.submit(war);
    const TickReport t = sim.tick();
    EXPECT_TRUE(sim.pending.empty());
    EXPECT_EQ(t.rejected, (std::vector<Rejection>{{war, "cannot declare war on yourself"}}));
}

TEST(Checksum, IsThePaddedHashOfTheWorldsJsonText) {
    Simulation sim = fixture_sim();
    const std::string text = json::to_string(sim.state);
    EXPECT_EQ(sim.checksum(), fnv1a64_padded(text));
    // The free checksum function, given an empty scratch string, yields the same value as the
    // member.
    EXPECT_EQ(sim.checksum(), checksum(sim.state, *std::make_unique<std::string>()));
    sim.tick();
    EXPECT_EQ(sim.checksum(), fnv1a64_padded(json::to_string(sim.state)));
    // One tick moves the date, which changes the JSON text and therefore its hash.
    EXPECT_NE(fnv1a64_padded(text), fnv1a64_padded(json::to_string(sim.state)));
}

TEST(Simulation, TwoGamesGivenTheSameCommandsStayIdenticalForSixtyDays) {
    MapGenParams params{77, 160, 90, 0.45f, 40, 8, 4, std::nullopt};
    Simulation a = Simulation::make(params);
    Simulation b = Simulation::make(params);
    ASSERT_FALSE(a.state.countries.empty());
    ASSERT_EQ(a.checksum(), b.checksum());
    // The copy is taken before any tick, so it starts from the same state as a.
    Simulation copy = a;  // a copy runs on identically
    for (int hour = 1; hour <= 60 * 24; ++hour) {
        // The same command is queued in all three games every 100 hours, so the apply path is part
        // of the comparison.
        if (hour % 100 == 0) {
            const Command command = cmd::SetAi{CountryId{0}, false};
            a.submit(command);
            b.submit(command);
            copy.submit(command);
        }
        const TickReport ra = a.tick();
        const TickReport rb = b.tick();
        const TickReport rc = copy.tick();
        // Reports and checksums are compared every hour, so a divergence fails at the first hour
        // it appears.
        ASSERT_EQ(ra, rb) << "hour " << hour;
        ASSERT_EQ(ra, rc) << "hour " << hour;
        const std::uint64_t sum = a.checksum();
        ASSERT_EQ(sum, b.checksum()) << "hour " << hour;
        ASSERT_EQ(sum, copy.checksum()) << "hour " << hour;
    }
    EXPECT_EQ(a.state, b.state);
    // 1,440 hours from 1 January 1936 covers January's 31 days and February's 29 (a leap year).
    // That is 60 days, ending on 1 March.
    EXPECT_EQ(a.state.date.ymd(), (Ymd{1936, 3, 1}));
}

TEST(Event, KindsInVariantOrder) {
    const std::string_view kinds[] = {
        "war_declared",     "capitulated",     "tech_researched", "home_front",    "division_destroyed",
        "commander_improved", "capital_fallen", "battle_won",      "encircled",     "shortage",
        "peace_made",       "peace_offered",   "peace_refused",   "pact_signed",   "pact_proposed",
        "pact_refused",     "alliance_joined", "alliance_proposed", "alliance_refused", "alliance_left",
        "guaranteed",       "ships_sunk",      "game_over"};
    // If the Event variant gains or loses an alternative, this fails before the list below can go
    // out of step.
    static_assert(std::variant_size_v<Event> == 23);
    // The lambda expands indices 0 to 22. It builds each alternative with std::in_place_index and
    // collects event_kind's name for it, in variant order.
    const std::vector<std::string_view> got = []<std::size_t... I>(std::index_sequence<I...>) {
        return std::vector<std::string_view>{event_kind(Event{std::in_place_index<I>})...};
    }(std::make_index_sequence<23>{});
    EXPECT_EQ(got, std::vector<std::string_view>(std::begin(kinds), std::end(kinds)));
}

}  // namespace
}  // namespace corvane
