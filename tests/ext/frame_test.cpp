// The frame clock: game hours from frame times at five speeds, pause and the
// per-frame cap; the frame's Dictionary with its flags, events, finished
// constructions and the player's own refusals; the Dictionary form of every
// event; and the online path through a fake session.

#include "ext/frame.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ext/game_fixture.hpp"

namespace corvane::ext {
namespace {

using engine::Array;
using engine::Dictionary;
using engine::PackedStringArray;
using engine::Variant;

// Collects the keys as text in the Dictionary's iteration order, so a test can check the order in
// which frame_dict inserts them and not only the contents.
std::vector<std::string> keys_of(const Dictionary& d) {
    std::vector<std::string> out;
    for (const Dictionary::Entry& e : d) out.push_back(engine::to_text(e.key));
    return out;
}

/// The result of a frame that produced nothing.
Dictionary empty_frame() {
    // The six keys appear in the same order as frame_dict emits them, with all flags false.
    // "events" and "completed" are Arrays, while "rejected" is a PackedStringArray, so comparisons
    // must use matching types.
    return Dictionary{{"borders_changed", false}, {"new_day", false},     {"new_month", false},
                      {"events", Array{}},        {"completed", Array{}}, {"rejected", PackedStringArray{}}};
}

// ---------------------------------------------------------------- event_dict

TEST(EventDict, EveryVariantWithItsKindAndFieldsInOrder) {
    const CountryId c3{3};
    const CountryId c7{7};
    // Each row pairs one Event alternative with its expected Dictionary. The DivisionDestroyed
    // values lie above the signed 32-bit range and must come back unchanged. PeaceTerms::KeepHeld
    // maps to "white" false, and White maps to true.
    const std::vector<std::pair<Event, Dictionary>> rows = {
        {ev::WarDeclared{c3, c7}, {{"kind", "war_declared"}, {"attacker", 3}, {"defender", 7}}},
        {ev::Capitulated{c3, c7}, {{"kind", "capitulated"}, {"country", 3}, {"winner", 7}}},
        {ev::TechResearched{c3, TechId{12}, true},
         {{"kind", "tech_researched"}, {"country", 3}, {"tech", 12}, {"breakthrough", true}}},
        {ev::HomeFront{c3, 2}, {{"kind", "home_front"}, {"country", 3}, {"level", 2}}},
        {ev::DivisionDestroyed{c3, 4000000000u, "Line infantry", ProvinceId{4000000001u}},
         {{"kind", "division_destroyed"},
          {"owner", 3},
          {"number", 4000000000},
          {"template", "Line infantry"},
          {"province", 4000000001}}},
        {ev::CommanderImproved{c7, "A. Brandt", 3},
         {{"kind", "commander_improved"}, {"owner", 7}, {"name", "A. Brandt"}, {"skill", 3}}},
        {ev::CapitalFallen{c3, c7}, {{"kind", "capital_fallen"}, {"country", 3}, {"by", 7}}},
        {ev::BattleWon{c3, c7, ProvinceId{55}, 2, 1},
         {{"kind", "battle_won"}, {"winner", 3}, {"loser", 7}, {"province", 55}, {"defenders", 2}, {"destroyed", 1}}},
        {ev::Encircled{c3, 6, ProvinceId{9}}, {{"kind", "encircled"}, {"owner", 3}, {"divisions", 6}, {"province", 9}}},
        {ev::Shortage{c3, ResourceId{65535}}, {{"kind", "shortage"}, {"country", 3}, {"resource", 65535}}},
        {ev::PeaceMade{c3, c7, PeaceTerms::KeepHeld}, {{"kind", "peace_made"}, {"a", 3}, {"b", 7}, {"white", false}}},
        {ev::PeaceOffered{c3, c7, PeaceTerms::White},
         {{"kind", "peace_offered"}, {"from", 3}, {"to", 7}, {"white", true}}},
        {ev::PeaceRefused{c3, c7}, {{"kind", "peace_refused"}, {"from", 3}, {"to", 7}}},
        {ev::PactSigned{c3, c7}, {{"kind", "pact_signed"}, {"a", 3}, {"b", 7}}},
        {ev::PactProposed{c3, c7}, {{"kind", "pact_proposed"}, {"from", 3}, {"to", 7}}},
        {ev::PactRefused{c3, c7}, {{"kind", "pact_refused"}, {"from", 3}, {"to", 7}}},
        {ev::AllianceJoined{c3, c7}, {{"kind", "alliance_joined"}, {"country", 3}, {"with", 7}}},
        {ev::AllianceProposed{c3, c7}, {{"kind", "alliance_proposed"}, {"from", 3}, {"to", 7}}},
        {ev::AllianceRefused{c3, c7}, {{"kind", "alliance_refused"}, {"from", 3}, {"to", 7}}},
        {ev::AllianceLeft{c3}, {{"kind", "alliance_left"}, {"country", 3}}},
        {ev::Guaranteed{c3, c7, false}, {{"kind", "guaranteed"}, {"guarantor", 3}, {"target", 7}, {"on", false}}},
        {ev::ShipsSunk{c7, 4, ProvinceId{1201}},
         {{"kind", "ships_sunk"}, {"owner", 7}, {"ships", 4}, {"province", 1201}}},
        {ev::GameOver{victory::Won{2}}, {{"kind", "game_over"}, {"winner", 2}}},
    };
    // Adding an Event alternative without adding a row stops the test here. The index check in the
    // loop also ties each row to its alternative's position in the variant.
    ASSERT_EQ(rows.size(), std::variant_size_v<Event>);
    for (size_t i = 0; i < rows.size(); ++i) {
        // Names the failing row by printing its expected Dictionary.
        SCOPED_TRACE(engine::to_text(Variant(rows[i].second)));
        EXPECT_EQ(rows[i].first.index(), i) << "one row per variant, in order";
        EXPECT_EQ(event_dict(rows[i].first), rows[i].second);
    }
    // A Draw has no winning alliance and is written as winner 0, in the same key Won{2} fills with
    // 2.
    EXPECT_EQ(event_dict(ev::GameOver{victory::Draw{}}), (Dictionary{{"kind", "game_over"}, {"winner", 0}}));
}

// ---------------------------------------------------------------- the frame's Dictionary

TEST(FrameDict, MergesTheReportsInOrder) {
    TickReport first;
    first.new_day = true;
    first.events = {ev::AllianceLeft{CountryId{1}}};
    first.completed = {Completed{CountryId{2}, StateId{40}, ConstructionId{3}}};
    // Each refusal pairs the refused command with its reason text. frame_dict keeps only the
    // reasons of commands issued by the player.
    first.rejected = {{cmd::SetAi{CountryId{5}, true}, "no such country"}};
    TickReport second;
    second.borders_changed = true;
    second.events = {ev::PactSigned{CountryId{1}, CountryId{2}}, ev::AllianceLeft{CountryId{3}}};
    // ConstructionId 0 is a valid id and must still appear, as "kind" 0 in the completed entry.
    second.completed = {Completed{CountryId{6}, StateId{7}, ConstructionId{0}}};
    // Worked case for player 5. The first report's SetAi{5} gives "no such country" and the
    // second's SetAi{5,false} gives "again". SetAi{4} is dropped, and the SetOwner is dropped even
    // though it names country 5, because that country is its target, not its issuer.
    second.rejected = {{cmd::SetOwner{ProvinceId{1}, CountryId{5}}, "sea provinces cannot be owned"},
                       {cmd::SetAi{CountryId{4}, true}, "another"},
                       {cmd::SetAi{CountryId{5}, false}, "again"}};
    const std::vector<TickReport> reports = {first, second};

    // The flags are merged across reports: new_day comes from the first report and borders_changed
    // from the second. Events and completions are concatenated in report order.
    const Dictionary d = frame_dict(reports, 5);
    // Key order is checked on its own, apart from the content comparison below.
    EXPECT_EQ(keys_of(d),
              (std::vector<std::string>{"borders_changed", "new_day", "new_month", "events", "completed", "rejected"}));
    EXPECT_EQ(d, (Dictionary{{"borders_changed", true},
                             {"new_day", true},
                             {"new_month", false},
                             {"events", Array{Dictionary{{"kind", "alliance_left"}, {"country", 1}},
                                              Dictionary{{"kind", "pact_signed"}, {"a", 1}, {"b", 2}},
                                              Dictionary{{"kind", "alliance_left"}, {"country", 3}}}},
                             {"completed", Array{Dictionary{{"country", 2}, {"state", 40}, {"kind", 3}},
                                                 Dictionary{{"country", 6}, {"state", 7}, {"kind", 0}}}},
                             {"rejected", PackedStringArray{"no such country", "again"}}}));

    // The player is the low 16 bits; a negative player has no refusals; SetOwner is nobody's.
    EXPECT_EQ(frame_dict(reports, 65536 + 4).get("rejected", Variant()), Variant(PackedStringArray{"another"}));
    // -1 matches no country, so every refusal is dropped.
    EXPECT_EQ(frame_dict(reports, -1).get("rejected", Variant()), Variant(PackedStringArray{}));
    // Country 3 issued none of the refused commands.
    EXPECT_EQ(frame_dict(reports, 3).get("rejected", Variant()), Variant(PackedStringArray{}));
    // No reports at all still yields every key, with false flags and empty lists.
    EXPECT_EQ(frame_dict({}, 5), empty_frame());
}

// ---------------------------------------------------------------- advance, offline

class Clock : public fixture::EngineTest {
protected:
    /// Game hours since the epoch of the shared game.
    static std::int64_t hours() { return game(shared()).sim->state.date.hours; }
};

// Rates traced from the rows. Speed 0 runs 2 ticks per second: 0.5 + 0.25×2 gives one whole tick
// and clock 0. Speed 1 runs 6 per second (0.1 s → 0.6) and speed 2 runs 24 (0.5 s → 12). Speed 4
// runs 240 (0.01 s → 2 ticks, 0.4 left), but 3 s is capped at 480 ticks with the excess dropped,
// not carried. Speeds above 4 run as 4 and negative ones as 0. A NaN, infinite or negative delta
// leaves both the ticks and the clock untouched.
TEST_F(Clock, FrameTimesBecomeTicks) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Row {
        double clock;
        double delta;
        std::int64_t speed;
        std::int64_t ticks;
        double clock_after;
    };
    const std::vector<Row> rows = {
        {0.0, 0.5, 2, 12, 0.0},   {0.0, 0.01, 0, 0, 0.02},  {0.5, 0.25, 0, 1, 0.0},
        {0.0, 0.1, 1, 0, 0.6},    {0.0, 3.0, 4, 480, 0.0},  {0.0, 0.01, 7, 2, 0.4},  // speed 7 runs as 4
        {0.0, 1.0, -3, 2, 0.0},   {0.25, nan, 2, 0, 0.25},  {0.25, inf, 4, 0, 0.25},
        {0.25, -inf, 1, 0, 0.25}, {0.25, -0.25, 0, 0, 0.25}, {0.25, -1e300, 4, 0, 0.25},
    };
    CorvaneGame& game = this->game(shared());
    for (const Row& r : rows) {
        SCOPED_TRACE("delta " + std::to_string(r.delta) + " speed " + std::to_string(r.speed));
        game.clock = r.clock;
        const std::int64_t before = hours();
        // The arguments are the frame time, paused, speed, and the player whose refusals are
        // listed.
        call(shared(), "advance", {r.delta, false, r.speed, -1});
        EXPECT_EQ(hours() - before, r.ticks);
        EXPECT_NEAR(game.clock, r.clock_after, 1e-9);
    }
    // Compared with EXPECT_EQ rather than a tolerance: 0.5 + 0.25×2 must leave exactly zero, not a
    // tiny fraction that could later round up into an extra tick.
    game.clock = 0.5;
    call(shared(), "advance", {0.25, false, 0, -1});
    EXPECT_EQ(game.clock, 0.0) << "exactly";
}

// After an invalid delta, one second at speed 4 yields exactly 240 ticks. Nothing skipped or owed
// by the invalid frame changes the next frame's count.
TEST_F(Clock, AFrameTimeThatIsNoTimeOwesNothingToLaterFrames) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    CorvaneGame& game = this->game(shared());
    for (const double delta : {-1.0, -1e300, nan, inf, -inf, -0.0}) {
        SCOPED_TRACE("delta " + std::to_string(delta));
        game.clock = 0.0;
        const std::int64_t before = hours();
        call(shared(), "advance", {delta, false, 4, -1});
        EXPECT_EQ(hours(), before);
        call(shared(), "advance", {1.0, false, 4, -1});
        EXPECT_EQ(hours() - before, 240);
    }
}

// A paused frame still applies the pending queue but runs no tick, and it resets the fractional
// clock from 0.75 to 0. Only player 900's own refusal is listed. 901's refusal is excluded because
// 901 is not the player passed in, and the SetOwner of a nonexistent province is excluded because
// it has no issuer.
TEST_F(Clock, APausedFrameAppliesTheQueueAndListsThePlayersRefusals) {
    const Variant& g = shared();
    CorvaneGame& game = this->game(g);
    game.clock = 0.75;
    const std::int64_t before = hours();
    call(g, "set_player", {900, -1});  // no such country: refused under country 900
    call(g, "set_player", {901, -1});
    game.sim->submit(cmd::SetOwner{ProvinceId{4000000000u}, CountryId{900}});
    const Variant frame = call(g, "advance", {1.0, true, 4, 900});
    Dictionary expected = empty_frame();
    expected.set("rejected", PackedStringArray{"no such country"});
    EXPECT_EQ(frame, Variant(expected));
    EXPECT_EQ(hours(), before);
    EXPECT_EQ(game.clock, 0.0);
    EXPECT_TRUE(game.sim->pending.empty());

    // Each set_player call queues a new refusal. That is why it is repeated before each paused
    // advance, which empties the queue.
    call(g, "set_player", {900, -1});
    EXPECT_EQ(call(g, "advance", {0.0, true, 0, -1}), Variant(empty_frame())) << "no player, no refusals";
    call(g, "set_player", {900, -1});
    // 65536 + 900 keeps 900 in its low 16 bits, so it selects the same refusal as 900.
    EXPECT_EQ(call(g, "advance", {0.0, true, 0, 65536 + 900}), Variant(expected));
}

// Uses its own game because it moves the date and changes ownership, which would disturb the
// shared one. At speed 0, 11.5 s is 23 ticks and 0.5 s adds the 24th.
TEST_F(Clock, FlagsAndEventsOfTheFrame) {
    const Variant g = make_game();
    CorvaneGame& game = this->game(g);
    // 23 hours: no new day; the 24th begins one.
    Variant frame = call(g, "advance", {11.5, false, 0, -1});
    EXPECT_EQ(frame.get_if<Dictionary>()->get("new_day", Variant()), Variant(false));
    frame = call(g, "advance", {0.5, false, 0, -1});
    EXPECT_EQ(frame.get_if<Dictionary>()->get("new_day", Variant()), Variant(true));
    EXPECT_EQ(frame.get_if<Dictionary>()->get("new_month", Variant()), Variant(false));

    // The last hour of January: the next tick begins February.
    game.sim->state.date = GameDate::make(1936, 1, 31, 23);
    // At speed 0, 0.5 s is one tick, which carries January 31 23:00 into February. That single
    // tick sets both new_day and new_month.
    frame = call(g, "advance", {0.5, false, 0, -1});
    EXPECT_EQ(frame.get_if<Dictionary>()->get("new_day", Variant()), Variant(true));
    EXPECT_EQ(frame.get_if<Dictionary>()->get("new_month", Variant()), Variant(true));

    // A province handed to another country changes the borders.
    const WorldState& world = game.sim->state;
    std::optional<ProvinceId> land;
    // Finds the first province owned by a country other than 0, so that giving it to 0 is a real
    // change of owner.
    for (size_t p = 0; p < world.provinces.size() && !land; ++p) {
        if (world.provinces[p].owner && *world.provinces[p].owner != CountryId{0}) land = ProvinceId{static_cast<std::uint32_t>(p)};
    }
    ASSERT_TRUE(land);
    game.sim->submit(cmd::SetOwner{*land, CountryId{0}});
    // A paused frame with no time still applies the queued SetOwner and reports the border change.
    frame = call(g, "advance", {0.0, true, 0, 0});
    EXPECT_EQ(frame.get_if<Dictionary>()->get("borders_changed", Variant()), Variant(true));
    EXPECT_EQ(world.provinces[land->index()].owner, std::optional(CountryId{0}));
}

// ---------------------------------------------------------------- online

/// A session whose game client is scripted by the test.
class FakeSession : public fixture::StubSession {
public:
    // Returned by has_client. fail clears it, so the game stops treating the session as having a
    // client.
    bool client = true;
    std::uint32_t resyncs = 0;
    // client_update copies this into resyncs. The count therefore rises during an update, as it
    // would when the host sends a snapshot.
    std::uint32_t resyncs_after_update = 0;
    Result<std::vector<TickReport>, std::string> update = std::vector<TickReport>{};
    // The tick limit passed to each client_update, one entry per call.
    std::vector<std::uint32_t> limits;
    std::vector<Command> sent;
    std::vector<std::string> failures;
    int flushes = 0;

    bool has_client() const override { return client; }
    Result<std::vector<TickReport>, std::string> client_update(Simulation&, std::uint32_t limit) override {
        limits.push_back(limit);
        resyncs = resyncs_after_update;
        return update;
    }
    std::uint32_t client_resyncs() const override { return resyncs; }
    void client_command(Command command) override { sent.push_back(std::move(command)); }
    void fail(std::string_view text) override {
        failures.emplace_back(text);
        client = false;
    }
    void flush() override { ++flushes; }
};

// The tests reuse the shared game, so each one detaches its session and restores the clock and
// queue before ending.
class Online : public fixture::EngineTest {};

// Without a client, the frame is empty and no ticks run. The clock keeps its 0.5 and commands wait
// in the local queue. flush is still called once per advance, but client_update is never called.
TEST_F(Online, WithoutAGameClientNothingRuns) {
    const Variant& g = shared();
    CorvaneGame& game = this->game(g);
    auto* session = new FakeSession;
    session->client = false;
    game.online.reset(session);
    game.clock = 0.5;
    const std::int64_t before = game.sim->state.date.hours;

    game.submit_all({cmd::SetAi{CountryId{900}, true}});
    EXPECT_EQ(call(g, "advance", {1.0, false, 4, 900}), Variant(empty_frame()));
    EXPECT_EQ(game.sim->state.date.hours, before);
    EXPECT_EQ(game.clock, 0.5);
    EXPECT_EQ(game.sim->pending, (std::vector<Command>{cmd::SetAi{CountryId{900}, true}}))
        << "waits in the local queue";
    EXPECT_EQ(session->flushes, 1);
    EXPECT_TRUE(session->limits.empty());
    EXPECT_TRUE(session->sent.empty());
    game.online.reset();
    game.sim->pending.clear();
    game.clock = 0.0;
}

TEST_F(Online, TheClientsReportsSnapshotsAndFailures) {
    const Variant& g = shared();
    CorvaneGame& game = this->game(g);
    auto* session = new FakeSession;
    game.online.reset(session);

    // With a client, submit_all forwards each command to the session in order and leaves the local
    // queue empty.
    game.submit_all({cmd::SetAi{CountryId{1}, true}, cmd::SetAi{CountryId{2}, false}});
    EXPECT_EQ(session->sent, (std::vector<Command>{cmd::SetAi{CountryId{1}, true}, cmd::SetAi{CountryId{2}, false}}));
    EXPECT_TRUE(game.sim->pending.empty());

    TickReport turn;
    turn.new_day = true;
    turn.events = {ev::AllianceLeft{CountryId{1}}};
    turn.rejected = {{cmd::SetAi{CountryId{2}, true}, "refused"}};
    session->update = std::vector<TickReport>{turn, TickReport{}};
    Dictionary expected = empty_frame();
    expected.set("new_day", true);
    expected.set("events", Array{Dictionary{{"kind", "alliance_left"}, {"country", 1}}});
    expected.set("rejected", PackedStringArray{"refused"});
    // The reports from the client are merged like local ones. Player 2 receives the refusal of its
    // SetAi, even though the frame is paused at speed 0.
    EXPECT_EQ(call(g, "advance", {0.5, true, 0, 2}), Variant(expected)) << "pause and speed are the host's";
    // The limit is the 480-tick per-frame cap, regardless of the frame time, pause or speed.
    EXPECT_EQ(session->limits, std::vector<std::uint32_t>{480});
    EXPECT_EQ(session->flushes, 1);

    // The host's snapshot replaced the world while no turn was replayed.
    session->update = std::vector<TickReport>{};
    session->resyncs_after_update = 1;
    expected = empty_frame();
    expected.set("borders_changed", true);
    // The resync count rose during the update, so the frame reports changed borders even though no
    // turn was replayed.
    EXPECT_EQ(call(g, "advance", {0.0, false, 0, -1}), Variant(expected));

    // A failed update leaves the game: the failure's text goes to the session.
    session->update = Err{std::string("turn out of order")};
    session->resyncs_after_update = 2;  // no client is left to report it
    // The error text goes to fail, which drops the client, and the frame comes back empty. Three
    // advances have flushed three times.
    EXPECT_EQ(call(g, "advance", {0.0, false, 0, -1}), Variant(empty_frame()));
    EXPECT_EQ(session->failures, std::vector<std::string>{"turn out of order"});
    EXPECT_EQ(session->flushes, 3);

    // After the failure the session has no client, so new commands go back to the local queue.
    game.submit_all({cmd::SetAi{CountryId{3}, true}});
    EXPECT_EQ(game.sim->pending, (std::vector<Command>{cmd::SetAi{CountryId{3}, true}})) << "no client: queued locally";
    game.sim->pending.clear();
    game.online.reset();
}

}  // namespace
}  // namespace corvane::ext
