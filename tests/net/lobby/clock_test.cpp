/*
 * Tests the lobby server's matchmaking, matched rooms, room expiry and game end by driving a
 * `Lobby` fixture directly: connections are greeted, given a queue time, and the clock is advanced
 * with `tick`. A tick that opens a match appends a `RoomJob`. `take_jobs` or `build` turns that
 * job into a world, and `room_ready` turns job and world into a room, whose start is then counted
 * down by further ticks. Several tests set `l.server.now` by hand, so queue times and countdowns
 * are read against that value rather than against ticked time.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "net/lobby/lobby_fixture.hpp"
#include "sim/diplomacy/victory.hpp"

namespace corvane::net::lobby {
namespace {

using testing::append;
using testing::Lobby;
using testing::line;
using testing::lines;
using testing::settings;
using testing::small_world;
using testing::spectator;

/// Greets the connections and puts them in the queue at the given lobby time.
void queue(Lobby& l, std::vector<std::uint64_t> conns, double since) {
    // Each connection is greeted before its queue time is set, because greeting is what creates
    // the entry that `conns.at(c)` reads.
    for (const std::uint64_t c : conns) {
        l.greet(c, "Q" + std::to_string(c));
        // Overwriting `queued_since` lets a test place a player in the queue at any lobby time,
        // for example in the past, without ticking the clock there.
        l.server.conns.at(c).queued_since = since;
    }
}

// Consecutive ids from `first`: range(9, 3) gives {9, 10, 11}.
std::vector<std::uint64_t> range(std::uint64_t first, std::uint64_t count) {
    std::vector<std::uint64_t> ids;
    for (std::uint64_t i = 0; i < count; ++i) ids.push_back(first + i);
    return ids;
}

/// Rooms owned by connections 100, 101, ...
void fill(Lobby& l, int rooms) {
    // Owner ids start at 100 so they never clash with the small ids the tests put in the queue.
    for (int i = 0; i < rooms; ++i) {
        l.greet(100 + i, "Owner" + std::to_string(i));
        l.open_room(100 + i);
    }
}

// The expected line for one queued connection, with how many are waiting and the whole seconds
// until a match opens. When only one player waits, `opens_in` is empty, because one player alone
// is never matched.
std::string queue_line(std::uint64_t conn, std::uint32_t waiting, std::optional<std::uint32_t> opens_in) {
    return line(conn, down::Queue{QueueInfo{waiting, opens_in}});
}

// ---------------------------------------------------------------------------
// Matchmaking

TEST(Matchmaking, SeedsComeFromTheLobbysSplitMix64) {
    // Each match queues two fresh players, and a 30 s tick opens it, so every loop round makes
    // exactly one job.
    Lobby l;
    // The generator written out once more, to check the one the lobby uses.
    std::uint64_t state = 0;
    // SplitMix64 from a state of zero; each call advances the state by the golden-ratio constant
    // and mixes it.
    const auto splitmix = [&state] {
        state += 0x9e3779b97f4a7c15ULL;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    };
    const std::uint64_t first = splitmix();
    // Pins the first output, so a change in the reference generator itself shows here.
    EXPECT_EQ(first, 16294208416658607535ULL);
    for (std::uint64_t match = 1; match <= 12; ++match) {
        queue(l, {2 * match, 2 * match + 1}, l.server.now);
        (void)l.server.tick(30.0);
        ASSERT_EQ(l.server.jobs.size(), match);
        const RoomJob& job = l.server.jobs.back();
        EXPECT_EQ(job.name, "Operation " + std::to_string(match));
        // The first seed is the first output mod 1,000,000: 16294208416658607535 gives 607535.
        // Later matches each draw one more value.
        EXPECT_EQ(job.settings.seed, match == 1 ? 607535u : splitmix() % 1000000);
        EXPECT_LT(job.settings.seed, 1000000u);
        EXPECT_EQ(job.settings.size, MapSize::Small);
        EXPECT_EQ(job.settings.mode, GameMode::Operation);
        EXPECT_TRUE(job.settings.packs.empty());
        EXPECT_TRUE(job.files.empty());
        EXPECT_EQ(job.content->fingerprint, testing::base_content()->fingerprint);
        EXPECT_EQ(job.players, (std::vector<std::uint64_t>{2 * match, 2 * match + 1}));
        // The job is tied to the first player of the match.
        EXPECT_EQ(job.conn, 2 * match);
        EXPECT_FALSE(job.target.has_value());
    }
    // After twelve matches the lobby's state equals the reference state, which shows exactly one
    // draw was made per match.
    EXPECT_EQ(l.server.rng, state);
    // `next_match` ends at 12, matching names numbered from "Operation 1".
    EXPECT_EQ(l.server.next_match, 12u);
}

// A match opens with eight waiting, or with at least two once the oldest has waited 30 s, and only
// while fewer than 32 rooms exist or are being built.
TEST(Matchmaking, WhenAMatchOpens) {
    struct Case {
        std::string what;
        std::function<void(Lobby&)> setup;
        std::vector<double> ticks;
        /// The players of the match the last tick opens, none when it opens none.
        std::optional<std::vector<std::uint64_t>> matched;
        /// What the last tick sends.
        std::vector<std::string> sent;
    };
    // Taken from the queue: told so, in queue order.
    const auto taken = [](std::uint64_t count) {
        std::vector<std::string> sent;
        for (std::uint64_t c = 1; c <= count; ++c) sent.push_back(line(c, down::Queue{std::nullopt}));
        return sent;
    };
    // The eight oldest are told they left the queue; the three who remain still hear their wait.
    std::vector<std::string> eleven = taken(8);
    // Those left came at 1 s; now is 0.05 s: 30.95 s to go.
    for (std::uint64_t c = 9; c <= 11; ++c) eleven.push_back(queue_line(c, 3, 31));
    const std::vector<Case> cases = {
        {"7 waiting, the oldest for 29.9 s", [](Lobby& l) { queue(l, range(1, 7), 0.0); }, {29.9}, std::nullopt, {}},
        {"7 waiting, the oldest for 30 s",
         [](Lobby& l) { queue(l, range(1, 7), 0.0); },
         {29.9, 0.1},
         range(1, 7),
         taken(7)},
        {"8 who just came", [](Lobby& l) { queue(l, range(1, 8), 0.0); }, {0.05}, range(1, 8), taken(8)},
        {"11 waiting: the 8 oldest",
         [](Lobby& l) {
             // The later three are greeted first, so the expected match shows the queue is ordered
             // by time and not by greeting order.
             queue(l, range(9, 3), 1.0);
             queue(l, range(1, 8), 0.0);
         },
         {0.05},
         range(1, 8),
         eleven},
        {"one, however long", [](Lobby& l) { queue(l, {1}, 0.0); }, {30.0, 1e6}, std::nullopt, {}},
        {"32 rooms", [](Lobby& l) {
             fill(l, 32);
             queue(l, {1, 2}, 0.0);
         },
         {40.0}, std::nullopt, {}},
        {"32 rooms, one of them expiring in the tick",
         [](Lobby& l) {
             // The room owner takes a country and then leaves, so the room is empty and never
             // started. By the Expiry test below it goes 300 s later, which falls in the second
             // tick and frees a slot for the pair.
             fill(l, 32);
             Room& room = l.room(5);
             ASSERT_TRUE(room.host.set_country(1, CountryId{0}).ok());
             (void)l.server.leave_room_as(room.owner, false);
             queue(l, {1, 2}, 0.0);
         },
         {299.0, 1.0},
         std::vector<std::uint64_t>{1, 2},
         taken(2)},
        {"31 rooms and a world being built",
         [](Lobby& l) {
             // After `take_jobs` the world is still being built and counts toward the limit: 31
             // rooms plus 1 pending makes 32.
             fill(l, 31);
             l.greet(50, "Builder");
             (void)l.server.create_room(50, "r", settings());
             (void)l.server.take_jobs();
             queue(l, {1, 2}, 0.0);
         },
         {40.0},
         std::nullopt,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Lobby l;
        c.setup(l);
        // The setup may already have added jobs, so the count is taken before the ticks.
        const std::size_t jobs = l.server.jobs.size();
        Messages out;
        // Only the messages of the last tick are compared.
        for (const double dt : c.ticks) out = l.server.tick(dt);
        if (c.matched) {
            ASSERT_EQ(l.server.jobs.size(), jobs + 1);
            EXPECT_EQ(l.server.jobs.back().players, *c.matched);
            for (const std::uint64_t p : *c.matched) {
                // A matched player leaves the queue and waits for the job instead.
                EXPECT_FALSE(l.server.conns.at(p).queued_since.has_value());
                EXPECT_TRUE(l.server.conns.at(p).pending_job);
            }
        } else {
            EXPECT_EQ(l.server.jobs.size(), jobs);
        }
        EXPECT_EQ(lines(out), c.sent);
    }
}

// With nobody queued, `queue_update` sends nothing.
TEST(Matchmaking, QueueState) {
    Lobby l;
    EXPECT_TRUE(l.server.queue_update().empty());
    queue(l, {1}, 0.0);
    // A lone player hears one waiting and no opening time.
    EXPECT_EQ(lines(l.server.queue_update()), std::vector<std::string>{queue_line(1, 1, std::nullopt)});
    // Equal times go by connection id.
    queue(l, {7, 3}, 2.5);
    // `now` is moved by hand, so nothing is matched between these checks.
    l.server.now = 2.5;
    EXPECT_EQ(l.server.queued(),
              (std::vector<std::pair<double, std::uint64_t>>{{0.0, 1}, {2.5, 3}, {2.5, 7}}));
    // Clearing `queued_since` removes connection 1 from the queue. The two left queued at 2.5 with
    // now at 2.5, so they have 30 s to go.
    l.server.conns.at(1).queued_since.reset();
    EXPECT_EQ(lines(l.server.queue_update()),
              (std::vector<std::string>{queue_line(3, 2, 30), queue_line(7, 2, 30)}));
    // Seconds are rounded up, so 29.5 left shows as 30.
    l.server.now = 3.0;  // 29.5 s left: 30 whole seconds
    EXPECT_EQ(lines(l.server.queue_update()),
              (std::vector<std::string>{queue_line(3, 2, 30), queue_line(7, 2, 30)}));
    l.server.now = 100.0;  // long past, and waiting for room on the server
    EXPECT_EQ(lines(l.server.queue_update()), (std::vector<std::string>{queue_line(3, 2, 0), queue_line(7, 2, 0)}));
    // Negative zero comes before zero.
    queue(l, {9}, -0.0);
    queue(l, {8}, 0.0);
    EXPECT_EQ(l.server.queued().front().second, 9u);
}

// The room created here counts as one pending room.
TEST(Matchmaking, PendingRoomsCountEveryPlayerOfAMatch) {
    Lobby l;
    queue(l, {1, 2, 3}, 0.0);
    l.greet(4, "Ann");
    (void)l.server.create_room(4, "", settings());
    EXPECT_EQ(l.server.pending_rooms(), 1u);
    (void)l.server.tick(30.0);
    // The tick matches the three queued players, and each counts: 1 + 3 = 4.
    EXPECT_EQ(l.server.pending_rooms(), 4u);
    (void)l.build(true);
    // Once every world is built, nothing is pending.
    EXPECT_EQ(l.server.pending_rooms(), 0u);
}

TEST(Matchmaking, OperationLengthOfLaterMatches) {
    Lobby l;
    // Values below 1 are stored as 1, so both 0 and -5 become 1.
    for (const auto& [asked, stored] : std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 1}, {-5, 1}, {90, 90}}) {
        l.server.set_operation_days(asked);
        EXPECT_EQ(l.server.operation_days, stored);
        // Jobs are not taken, so the count grows each round and gives fresh ids 10, 20, 30.
        const std::uint64_t first = 10 * static_cast<std::uint64_t>(l.server.jobs.size() + 1);
        queue(l, {first, first + 1}, l.server.now);
        (void)l.server.tick(30.0);
        ASSERT_FALSE(l.server.jobs.empty());
        // The length applies to matches made after the call.
        EXPECT_EQ(l.server.jobs.back().operation_days, stored);
    }
}

// ---------------------------------------------------------------------------
// Matched rooms

TEST(MatchedRoom, SeatsTeamsThenStartsAfterThirtySeconds) {
    Lobby l;
    queue(l, {1, 2, 3}, 0.0);
    (void)l.server.tick(30.0);
    std::vector<RoomJob> jobs = l.server.take_jobs();
    ASSERT_EQ(jobs.size(), 1u);
    Simulation world = jobs[0].world();
    // The first living country of alliance 1, in list order. The lambda below does the same for
    // alliance 2.
    const std::optional<CountryId> west = [&]() -> std::optional<CountryId> {
        for (const Country& c : world.state.countries) {
            if (c.alive && c.alliance == 1) return c.id;
        }
        return std::nullopt;
    }();
    const std::optional<CountryId> east = [&]() -> std::optional<CountryId> {
        for (const Country& c : world.state.countries) {
            if (c.alive && c.alliance == 2) return c.id;
        }
        return std::nullopt;
    }();
    ASSERT_TRUE(west && east);
    (void)l.server.room_ready(std::move(jobs[0]), std::move(world));
    ASSERT_EQ(l.server.rooms.size(), 1u);
    const std::uint32_t id = l.server.rooms.begin()->first;
    Room& room = l.room(id);
    RoomInfo info = l.server.room_info(id, room);
    EXPECT_TRUE(info.matched);
    // A matched room has no owner name and counts 30 s down to its start.
    EXPECT_EQ(info.owner, "");
    EXPECT_EQ(info.starts_in, 30u);
    EXPECT_EQ(info.players, 3u);
    EXPECT_EQ(info.name, "Operation 1");

    (void)l.server.tick(29.5);  // paused: one turn with the control commands of the seated countries
    // 29.5 s have passed; the 0.5 s left rounds up to 1.
    EXPECT_EQ(l.server.room_info(id, room).starts_in, 1u);
    // This tick reaches 30 s and starts the game.
    const Messages out = l.server.tick(0.5);
    EXPECT_TRUE(room.started);
    EXPECT_FALSE(room.host.paused);
    info = l.server.room_info(id, room);
    EXPECT_TRUE(info.started);
    EXPECT_EQ(info.starts_in, std::nullopt);
    EXPECT_FALSE(info.paused);
    const server_msg::Time running{1, false};
    // The first six lines are the running time for each of the three players, then the room info
    // for each.
    ASSERT_GE(out.size(), 9u);
    const std::vector<std::string> sent = lines(out);
    const std::vector<std::string> head(sent.begin(), sent.begin() + 6);
    EXPECT_EQ(head, (std::vector<std::string>{line(1, down::Game{running}), line(2, down::Game{running}),
                                              line(3, down::Game{running}), line(1, down::Room{info}),
                                              line(2, down::Room{info}), line(3, down::Room{info})}));
    // Half a second at speed 1 is three game hours: three turns, the first with the declaration of war.
    const auto* game = std::get_if<down::Game>(&out[6].second);
    ASSERT_NE(game, nullptr);
    const auto* turn = std::get_if<server_msg::Turn>(&game->value);
    ASSERT_NE(turn, nullptr);
    EXPECT_TRUE(turn->advance);
    const PlayerCommand war{0, cmd::DeclareWar{*west, *east}};
    EXPECT_NE(std::find(turn->commands.begin(), turn->commands.end(), war), turn->commands.end());
    // Six lines, then three turns for each of the three players.
    EXPECT_EQ(out.size(), 6u + 3u * 3u);
}

/// The seconds the queue shows, as every queued connection hears them.
std::optional<std::uint32_t> opens_in(const Lobby& l) {
    // The first queued connection's message is read; with no message or no queue info, the
    // expectations fail and no opening time is returned, so nothing is dereferenced.
    const Messages out = l.server.queue_update();
    EXPECT_FALSE(out.empty());
    const auto* queue = out.empty() ? nullptr : std::get_if<down::Queue>(&out.front().second);
    EXPECT_TRUE(queue && queue->value);
    return queue && queue->value ? queue->value->opens_in : std::nullopt;
}

/// The one room of the lobby, opened from the match that `tick` made.
std::uint32_t only_room(Lobby& l) {
    (void)l.build();
    // Returns 0 when no room exists, so callers never read `begin()` of an empty map.
    EXPECT_EQ(l.server.rooms.size(), 1u);
    return l.server.rooms.empty() ? 0 : l.server.rooms.begin()->first;
}

TEST(MatchedRoom, ThirtySecondsLeftAtTheMatchWhateverTheLobbysTime) {
    // Lobby times at which 30 s ahead, less the time, is 30.000000000000004 in
    // floating point (2.2, 2.45, 3.2), and others that are not whole seconds.
    for (const double at : {2.2, 2.45, 3.2, 0.05, 1234.567, 86'400.35, 1'000'000.1}) {
        SCOPED_TRACE(at);
        Lobby l;
        l.server.now = at;
        queue(l, {1, 2}, at);
        // A plain ceiling of 30.000000000000004 would give 31; the expected 30 shows the countdown
        // absorbs that error.
        EXPECT_EQ(opens_in(l), 30u);
        l.server.now = at + 12.5;
        EXPECT_EQ(opens_in(l), 18u);
        l.server.now = at + 400.0;  // long due, waiting for room on the server
        EXPECT_EQ(opens_in(l), 0u);

        // Moving to 29.95 s and ticking 0.05 s reaches the 30 s wait, even with floating-point
        // sums.
        l.server.now = at + 29.95;
        (void)l.server.tick(0.05);  // the wait is over
        ASSERT_EQ(l.server.jobs.size(), 1u);
        // The match time is kept so the room's countdown is checked from that moment.
        const double matched = l.server.now;
        const std::uint32_t id = only_room(l);
        Room& room = l.room(id);
        EXPECT_EQ(l.server.room_info(id, room).starts_in, 30u);
        const std::vector<std::string> sent = lines(l.server.room_update(id));
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_NE(sent[0].find(R"("starts_in":30,)"), std::string::npos) << sent[0];

        // 29.95 s left rounds up to 30.
        l.server.now = matched + 0.05;
        EXPECT_EQ(l.server.room_info(id, room).starts_in, 30u);
        l.server.now = matched + 1.0;
        EXPECT_EQ(l.server.room_info(id, room).starts_in, 29u);
        l.server.now = matched + 29.5;
        EXPECT_EQ(l.server.room_info(id, room).starts_in, 1u);
        l.server.now = matched + 45.0;  // due, not yet started by a step
        EXPECT_EQ(l.server.room_info(id, room).starts_in, 0u);
    }
}

TEST(MatchedRoom, FiftyMillisecondStepsCountTheQueueAndTheStartDown) {
    // The server loop's clock: steps of 50 ms from the start, so that lobby
    // time carries the remainders of many sums.
    Lobby l;
    // 2345 steps of 0.05 accumulate rounding error in `now` before the queue starts.
    for (int i = 0; i < 2345; ++i) (void)l.server.tick(0.05);
    queue(l, {1, 2}, l.server.now);
    // Step k of 600 leaves (600 - k) / 20 seconds, rounded up.
    const auto left = [](int k) { return static_cast<std::uint32_t>((600 - k + 19) / 20); };
    for (int k = 0; k < 600; ++k) {
        ASSERT_TRUE(l.server.jobs.empty()) << "step " << k;
        ASSERT_EQ(opens_in(l), left(k)) << "step " << k;
        (void)l.server.tick(0.05);
    }
    // 600 steps of 0.05 s make the 30 s wait.
    ASSERT_EQ(l.server.jobs.size(), 1u) << "the match opens in the 600th step";

    const std::uint32_t id = only_room(l);
    Room& room = l.room(id);
    for (int k = 0; k < 600; ++k) {
        ASSERT_FALSE(room.started) << "step " << k;
        // The start countdown follows the same rounding as the queue.
        ASSERT_EQ(l.server.room_info(id, room).starts_in, left(k)) << "step " << k;
        (void)l.server.tick(0.05);
    }
    EXPECT_TRUE(room.started) << "the game starts in the 600th step";
    EXPECT_EQ(l.server.room_info(id, room).starts_in, std::nullopt);
}

/// The war the start of a room declares, over the waiting commands of its host.
TEST(MatchedRoom, TheStartsWarInTheTeamModes) {
    // One shared world with two alliances, used to compute the expected countries.
    const WorldState& teams = testing::operation_world().state;
    // The countries of an alliance in list order.
    const auto members = [&](std::uint16_t alliance) {
        std::vector<CountryId> out;
        for (const Country& c : teams.countries) {
            if (c.alliance == alliance) out.push_back(c.id);
        }
        return out;
    };
    const std::vector<CountryId> west = members(1);
    const std::vector<CountryId> east = members(2);
    ASSERT_GE(west.size(), 2u);
    ASSERT_GE(east.size(), 2u);
    // Builds a change that marks the given countries dead.
    const auto dead = [](std::vector<CountryId> which) {
        return [which](WorldState& w) {
            for (const CountryId c : which) w.countries[c.index()].alive = false;
        };
    };
    using War = std::optional<std::pair<CountryId, CountryId>>;
    struct Case {
        std::string what;
        GameMode mode;
        std::function<void(WorldState&)> change;
        War war;
    };
    // By default the war is between the first country of each alliance. Teams, Operation and Front
    // declare it; Free, Coop and Coalition do not.
    const War first{{west[0], east[0]}};
    const std::vector<Case> cases = {
        {"Teams", GameMode::Teams, [](WorldState&) {}, first},
        {"Operation", GameMode::Operation, [](WorldState&) {}, first},
        {"Front", GameMode::Front, [](WorldState&) {}, first},
        {"Free", GameMode::Free, [](WorldState&) {}, std::nullopt},
        {"Coop", GameMode::Coop, [](WorldState&) {}, std::nullopt},
        {"Coalition", GameMode::Coalition, [](WorldState&) {}, std::nullopt},
        {"no living country in the east", GameMode::Operation, dead(east), std::nullopt},
        {"no living country in the west", GameMode::Front, dead(west), std::nullopt},
        {"no alliances", GameMode::Teams,
         [](WorldState& w) {
             for (Country& c : w.countries) c.alliance.reset();
         },
         std::nullopt},
        {"the first of the west dead", GameMode::Operation, dead({west[0]}), War{{west[1], east[0]}}},
        {"the first of each dead", GameMode::Teams, dead({west[0], east[0]}), War{{west[1], east[1]}}},
        {"all of the west dead but its last", GameMode::Front,
         dead(std::vector<CountryId>(west.begin(), west.end() - 1)), War{{west.back(), east[0]}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Lobby l;
        l.greet(1, "Ann");
        // An empty result means the room was created without an error message.
        ASSERT_TRUE(l.server.create_room(1, "Room", settings(MapSize::Small, 7, {}, c.mode)).empty());
        std::vector<RoomJob> jobs = l.server.take_jobs();
        ASSERT_EQ(jobs.size(), 1u);
        Simulation world = testing::operation_world();
        c.change(world.state);
        (void)l.server.room_ready(std::move(jobs[0]), std::move(world));
        const std::uint32_t id = l.server.conns.at(1).room->first;
        Room& room = l.room(id);
        // Nothing is pending before the start, so whatever is pending afterwards came from
        // `start`.
        ASSERT_TRUE(room.host.pending.empty());

        const std::vector<std::string> sent = lines(l.server.start(id));
        EXPECT_TRUE(room.started);
        EXPECT_EQ(sent, (std::vector<std::string>{line(1, down::Room{l.server.room_info(id, room)})}));
        std::vector<PlayerCommand> declared;
        // The declaration is made as player 0, between the first living country of each alliance,
        // and is absent when either alliance has no living country.
        if (c.war) declared.emplace_back(0, cmd::DeclareWar{c.war->first, c.war->second});
        EXPECT_EQ(room.host.pending, declared);
    }
}

// Player 2 leaves and disconnects while the world is built, so the room seats only players 1 and
// 3.
TEST(MatchedRoom, PlayersWhoLeftWhileTheWorldWasBuiltAreLeftOut) {
    Lobby l;
    queue(l, {1, 2, 3}, 0.0);
    (void)l.server.tick(30.0);
    (void)l.server.leave_room_as(2, false);
    l.server.conns.erase(2);
    (void)l.build(true);
    ASSERT_EQ(l.server.rooms.size(), 1u);
    EXPECT_EQ(l.server.rooms.begin()->second.members.size(), 2u);

    // A second match loses both its players before the build; building it sends nothing and opens
    // no room.
    queue(l, {4, 5}, l.server.now);
    (void)l.server.tick(30.0);
    l.server.conns.erase(4);
    l.server.conns.erase(5);
    EXPECT_TRUE(l.build(true).empty());
    EXPECT_EQ(l.server.rooms.size(), 1u);
}

// The second 30 s tick ends the start countdown, so the game runs.
TEST(MatchedRoom, AJoinerResumesAStartedGameThatStoodStill) {
    Lobby l;
    queue(l, {1, 2}, 0.0);
    (void)l.server.tick(30.0);
    (void)l.build(true);
    const std::uint32_t id = l.server.rooms.begin()->first;
    (void)l.server.tick(30.0);
    Room& room = l.room(id);
    ASSERT_TRUE(room.started);
    ASSERT_FALSE(room.host.paused);
    (void)l.server.leave_room_as(1, false);
    (void)l.server.leave_room_as(2, false);
    ASSERT_TRUE(l.server.rooms.contains(id));
    EXPECT_TRUE(room.host.paused);
    EXPECT_EQ(room.absent.size(), 2u);

    l.greet(3, "Cy");
    // The joiner's third line is the time at speed 1, unpaused; the room info also shows `paused`
    // false, so joining resumes the game.
    const std::vector<std::string> out = lines(l.server.join_room(3, id));
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[2], line(3, down::Game{server_msg::Time{1, false}}));
    EXPECT_NE(out[3].find(R"("Room")"), std::string::npos);
    EXPECT_NE(out[3].find(R"("paused":false)"), std::string::npos);
    EXPECT_FALSE(room.host.paused);
}

// ---------------------------------------------------------------------------
// Expiry and the end of a game

TEST(Expiry, EmptyRoomsGoOnceTheirPlayersHadTimeToComeBack) {
    // `kept` is how long an empty room survives: 300 s if it never started, 604800 s (seven days)
    // if it did.
    struct Case {
        std::string what;
        bool started;
        bool rejoined;
        double kept;
    };
    const std::vector<Case> cases = {
        {"never started", false, false, 300.0},
        {"started", true, false, 604800.0},
        {"joined again", false, true, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Lobby l;
        l.greet(1, "Ann");
        l.greet(2, "Bob");
        const std::uint32_t id = l.open_room(1);
        // A seated country makes the room a real game; leaving it then records `empty_since` at
        // the current time.
        ASSERT_TRUE(l.room(id).host.set_country(1, CountryId{2}).ok());
        l.room(id).started = c.started;
        l.server.now = 50.0;
        (void)l.server.leave_room_as(1, false);
        ASSERT_EQ(l.room(id).empty_since, 50.0);
        if (c.rejoined) {
            (void)l.server.tick(299.0);
            l.join(2, id);
            (void)l.server.tick(1000.0);
            EXPECT_TRUE(l.server.rooms.contains(id));
            continue;
        }
        // One second short of the limit the room stays, and the next second removes it. Neither
        // tick sends anything.
        EXPECT_TRUE(l.server.tick(c.kept - 1.0).empty());
        EXPECT_TRUE(l.server.rooms.contains(id));
        EXPECT_TRUE(l.server.tick(1.0).empty());
        EXPECT_FALSE(l.server.rooms.contains(id));
    }
}

TEST(GameEnd, TheMembersLearnOnceThatTheGameIsOver) {
    Lobby l;
    l.greet(1, "Ann");
    // A world whose deadline has come: the first daily check decides it.
    Simulation world = testing::operation_world();
    // With the deadline equal to the current date, the first daily victory check ends the game.
    world.state.victory->deadline = world.state.date;
    RoomJob job = testing::job_for(GameMode::Operation);
    job.conn = 1;
    // The connection is marked as awaiting a job, as matchmaking would mark it, so `room_ready`
    // seats it in the room.
    l.server.conns.at(1).pending_job = true;
    (void)l.server.room_ready(std::move(job), std::move(world));
    const std::uint32_t id = l.server.conns.at(1).room->first;
    Room& room = l.room(id);
    (void)room.host.set_time(4, false);
    (void)l.server.tick(0.01);  // the waiting commands

    const Messages out = l.server.tick(0.2);  // 48 hours owed, decided after 24 or fewer
    ASSERT_TRUE(room.over());
    const std::vector<std::string> sent = lines(out);
    ASSERT_GE(sent.size(), 3u);
    // After the turns come a paused time line and a room update showing the game is over.
    EXPECT_EQ(sent[sent.size() - 2], line(1, down::Game{server_msg::Time{4, true}}));
    EXPECT_NE(sent.back().find(R"("over":true)"), std::string::npos);
    EXPECT_NE(sent.back().find(R"({"Room")"), std::string::npos);
    for (std::size_t i = 0; i + 2 < sent.size(); ++i) EXPECT_NE(sent[i].find(R"("Turn")"), std::string::npos);

    // Later ticks send nothing, so the end is announced only once.
    EXPECT_TRUE(l.server.tick(1.0).empty());
}

}  // namespace
}  // namespace corvane::net::lobby
