// The host's clock and turns on the default new game: paused and running
// clocks, the cap on turns per call, checkpoint checksums equal to those of the
// same game played alone, the end of a decided game, and the checksum reports
// and resync requests answered with snapshots, at most one per player per 2 s.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <variant>
#include <vector>

#include "net/host.hpp"
#include "net/host_fixture.hpp"
#include "sim/diplomacy/victory.hpp"
#include "sim/game/teams.hpp"

namespace corvane::net {
namespace {

using testing::default_game;
using testing::default_host;
using testing::snapshots_to;
using testing::to_all;
using testing::turns_of;

/// The clock settings as every member is told them.
ServerMsg time_msg(std::uint8_t speed, bool paused) { return server_msg::Time{speed, paused}; }

TEST(HostClock, NewHostIsPausedAtSpeedOneWithNothingHeld) {
    const Host host = default_host();
    EXPECT_TRUE(host.pending.empty());
    EXPECT_TRUE(host.history.empty());
    EXPECT_TRUE(host.players.empty());
    EXPECT_EQ(host.clock, 0.0);
    EXPECT_EQ(host.next_player, 1u);
    EXPECT_EQ(host.desyncs, 0u);
    EXPECT_TRUE(host.paused);
    EXPECT_EQ(host.speed, 1);
    EXPECT_FALSE(host.game_over());
}

TEST(HostClock, PausedRunsOneTurnOfTheWaitingOrdersOnly) {
    Host host = default_host();
    host.clock = 0.5;
    // With no waiting orders a paused host runs no turn, however much time passes, and its clock
    // is reset from 0.5 to 0 rather than kept.
    EXPECT_TRUE(host.advance(1000.0).empty());
    EXPECT_EQ(host.clock, 0.0);

    const std::int64_t tick = host.sim.state.date.hours;
    const Command order = cmd::SetAi{CountryId{2}, false};
    host.server_command(order);
    const std::vector<Outgoing> out = host.advance(1000.0);
    ASSERT_EQ(out.size(), 1u);
    const auto* turn = std::get_if<server_msg::Turn>(&to_all(out[0]));
    ASSERT_NE(turn, nullptr);
    EXPECT_EQ(turn->tick, tick);
    // A paused turn carries advance false and does not move the date: it only applies the orders
    // at the current tick.
    EXPECT_FALSE(turn->advance);
    EXPECT_EQ(turn->commands, (std::vector<PlayerCommand>{{0, order}}));
    EXPECT_EQ(host.sim.state.date.hours, tick);
    EXPECT_EQ(host.clock, 0.0);
    EXPECT_TRUE(host.pending.empty());
    // The host's own order was applied.
    EXPECT_FALSE(host.sim.state.countries[2].ai);
}

TEST(HostClock, AtMostSixtyFourTurnsPerCallAndTheBacklogDropped) {
    Host host = default_host();
    (void)host.set_time(4, false);
    const std::int64_t start = host.sim.state.date.hours;
    // At speed 4 one second is 240 hours (0.25 s gives 60 hours further down), far over the cap,
    // so only 64 turns run.
    const std::vector<server_msg::Turn> turns = turns_of(host.advance(1.0));
    ASSERT_EQ(turns.size(), 64u);
    for (std::size_t i = 0; i < turns.size(); ++i) {
        EXPECT_EQ(turns[i].tick, start + static_cast<std::int64_t>(i));
        EXPECT_TRUE(turns[i].advance);
    }
    // The clock is emptied, so the hours over the cap are dropped rather than carried into the
    // next call.
    EXPECT_EQ(host.clock, 0.0);
    EXPECT_EQ(host.sim.state.date.hours, start + 64);
}

TEST(HostClock, SlowestSpeedKeepsTheRemainder) {
    Host host = default_host();
    (void)host.set_time(0, false);
    // At speed 0 the clock fills at two hours per second: 0.3 s gives 0.6 hours, short of one
    // turn.
    EXPECT_TRUE(host.advance(0.3).empty());
    EXPECT_DOUBLE_EQ(host.clock, 0.6);
    // The second 0.3 s brings the clock to 1.2: one turn runs and 0.2 hours remain for later.
    EXPECT_EQ(turns_of(host.advance(0.3)).size(), 1u);
    EXPECT_NEAR(host.clock, 0.2, 1e-9);
}

TEST(HostClock, TimeThatIsNotFiniteOrRunsBackwardsAddsNothing) {
    Host host = default_host();
    (void)host.set_time(2, false);
    for (const double dt : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(), -1.0, std::numeric_limits<double>::max()}) {
        // NaN, both infinities, a negative step and the largest double each leave the clock at 0
        // and run nothing.
        EXPECT_TRUE(host.advance(dt).empty()) << dt;
        EXPECT_EQ(host.clock, 0.0) << dt;
    }
    // The clock still works afterwards: at speed 2, 0.5 s is 12 hours, so 12 turns.
    EXPECT_EQ(turns_of(host.advance(0.5)).size(), 12u);
}

TEST(HostClock, SeventyDaysKeepTheLastSixtyFourCheckpointsOfTheGamePlayedAlone) {
    // The same game played hour by hour with no host, as the command-line
    // driver plays it: the checksum of the world at the start of every day.
    Simulation alone = default_game();
    std::map<std::int64_t, std::uint64_t> day_sums;
    // 70 days of 1680 hours; each tick that starts a new day records the checksum under the hour
    // reached after it.
    for (int hour = 0; hour < 70 * 24; ++hour) {
        if (alone.tick().new_day) day_sums[alone.state.date.hours] = alone.checksum();
    }
    ASSERT_EQ(day_sums.size(), 70u);

    Host host = default_host();
    (void)host.set_time(4, false);
    std::size_t turns = 0;
    // 28 calls of 60 hours each make the same 1680 hours as the game played alone.
    for (int call = 0; call < 28; ++call) turns += turns_of(host.advance(0.25)).size();  // 60 hours each
    EXPECT_EQ(turns, 70u * 24u);
    EXPECT_EQ(host.sim.state.date.hours, alone.state.date.hours);
    // Checkpoints are held at most 64 at a time, one per day.
    ASSERT_EQ(host.history.size(), 64u);
    for (std::size_t i = 0; i < host.history.size(); ++i) {
        const auto [tick, sum] = host.history[i];
        EXPECT_TRUE(is_checkpoint(tick));
        if (i > 0) {
            EXPECT_EQ(tick, host.history[i - 1].first + 24);
        }
        // A checkpoint at tick t matches the checksum taken when the game played alone reached the
        // new day at hour t + 1.
        const auto day = day_sums.find(tick + 1);
        ASSERT_NE(day, day_sums.end()) << tick;
        EXPECT_EQ(sum, day->second) << tick;
    }
    // The oldest six days were dropped.
    EXPECT_EQ(host.history.front().first + 1, std::next(day_sums.begin(), 6)->first);
}

/// The default new game split into two teams with a front decided at the end
/// of its first day.
Host front_of_one_day() {
    Host host = default_host();
    victory::split_teams(host.sim);
    victory::front(host.sim.geo, host.sim.state, 1);
    return host;
}

// At speed 4 one second would be 240 turns, but the day decides the game after 24 turns and a
// paused clock message follows them: 25 outputs.
TEST(HostGameOver, TheDecidingTurnPausesTheRoom) {
    Host host = front_of_one_day();
    // Starts on a day boundary, so the 24 turns end exactly at the end of the first day.
    ASSERT_EQ(host.sim.state.date.hours % 24, 0);
    const std::uint32_t player = testing::seat(host, std::nullopt);
    (void)host.set_time(4, false);

    const std::vector<Outgoing> out = host.advance(1.0);
    ASSERT_EQ(out.size(), 25u);
    EXPECT_EQ(turns_of(out).size(), 24u);
    EXPECT_EQ(to_all(out.back()), time_msg(4, true));
    EXPECT_TRUE(host.game_over());
    EXPECT_TRUE(host.paused);
    // A decided, paused game runs nothing more.
    EXPECT_TRUE(host.advance(1.0).empty());

    // A member cannot go on with a decided game; it can change the speed.
    const std::vector<Outgoing> asked = host.receive(player, client_msg::Time{2, false});
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(to_all(asked[0]), time_msg(2, true));
    EXPECT_EQ(host.speed, 2);
    EXPECT_TRUE(host.paused);

    // The lobby can: one more hour, and the room pauses again.
    const std::vector<Outgoing> resumed = host.set_time(4, false);
    ASSERT_EQ(resumed.size(), 1u);
    EXPECT_EQ(to_all(resumed[0]), time_msg(4, false));
    const std::vector<Outgoing> again = host.advance(1.0);
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(turns_of(again).size(), 1u);
    EXPECT_EQ(to_all(again[1]), time_msg(4, true));
    EXPECT_TRUE(host.paused);
}

TEST(HostTime, RequestsSetTheClockForEveryMemberWithTheSpeedCapped) {
    Host host = default_host();
    const std::uint32_t spectator = testing::seat(host, std::nullopt);
    // A speed of 9 is capped at 4; any member, even a spectator, may set the clock.
    const std::vector<Outgoing> out = host.receive(spectator, client_msg::Time{9, false});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(to_all(out[0]), time_msg(4, false));
    EXPECT_EQ(host.speed, 4);
    EXPECT_FALSE(host.paused);
    // The cap also holds for the lobby's set_time.
    EXPECT_EQ(host.set_time(200, true), std::vector<Outgoing>{outgoing::All{time_msg(4, true)}});
    EXPECT_EQ(host.speed, 4);
}

TEST(HostTime, UnknownPlayersAreIgnored) {
    Host host = default_host();
    const std::vector<ClientMsg> messages = {client_msg::Resync{}, client_msg::Time{3, false},
                                             client_msg::Command{cmd::SetAi{CountryId{0}, true}},
                                             client_msg::Checksum{0, 0}};
    // Id 0 is the host's own and id 7 never joined: every message from either is ignored, with
    // nothing sent, queued or changed.
    for (const ClientMsg& msg : messages) EXPECT_TRUE(host.receive(0, msg).empty());
    for (const ClientMsg& msg : messages) EXPECT_TRUE(host.receive(7, msg).empty());
    EXPECT_TRUE(host.paused);
    EXPECT_TRUE(host.pending.empty());
}

/// A host thirty hours into the default game, with one checkpoint held.
Host after_a_checkpoint() {
    Host host = default_host();
    (void)host.set_time(4, false);
    (void)host.advance(0.125);  // 30 hours
    (void)host.set_time(4, true);
    EXPECT_EQ(host.history.size(), 1u);
    return host;
}

TEST(HostChecksums, RightOrUnknownTicksChangeNothing) {
    Host host = after_a_checkpoint();
    const std::uint32_t player = testing::seat(host, std::nullopt);
    const auto [tick, sum] = host.history.front();
    // A matching sum, a mismatch at ticks a day either side of the held one, and a mismatch at a
    // tick that is no checkpoint are all ignored: only a held checkpoint can be compared.
    EXPECT_TRUE(host.receive(player, client_msg::Checksum{tick, sum}).empty());
    EXPECT_TRUE(host.receive(player, client_msg::Checksum{tick + 24, sum + 1}).empty());
    EXPECT_TRUE(host.receive(player, client_msg::Checksum{tick - 24, sum + 1}).empty());
    EXPECT_TRUE(host.receive(player, client_msg::Checksum{tick + 1, sum + 1}).empty());
    EXPECT_EQ(host.desyncs, 0u);
}

TEST(HostChecksums, AMismatchGetsTheSenderAloneTheHostsWorld) {
    Host host = after_a_checkpoint();
    const std::uint32_t player = testing::seat(host, std::nullopt);
    (void)testing::seat(host, std::nullopt);
    // A command queued inside the simulation stays out of the snapshot.
    host.sim.submit(cmd::SetAi{CountryId{1}, false});
    const auto [tick, sum] = host.history.front();

    // A sum off by one bit at the held checkpoint counts a desync and sends a snapshot to that
    // player only, not to the second member.
    const std::vector<Outgoing> out = host.receive(player, client_msg::Checksum{tick, sum ^ 1});
    EXPECT_EQ(host.desyncs, 1u);
    ASSERT_EQ(out.size(), 1u);
    const auto* to = std::get_if<outgoing::To>(&out[0]);
    ASSERT_NE(to, nullptr);
    EXPECT_EQ(to->player, player);
    const auto* snapshot = std::get_if<server_msg::Snapshot>(&to->msg);
    ASSERT_NE(snapshot, nullptr);
    // The snapshot is of the current world, not of the checkpoint where the sums differed.
    EXPECT_EQ(snapshot->value.tick, host.sim.state.date.hours);
    EXPECT_EQ(snapshot->value.save.state, host.sim.state);
    EXPECT_TRUE(snapshot->value.save.pending.empty());
    EXPECT_EQ(host.sim.pending.size(), 1u);
}

TEST(HostChecksums, AResyncGetsASnapshotWithoutADesync) {
    Host host = default_host();
    const std::uint32_t player = testing::seat(host, CountryId{4});
    // An asked-for resync gets a snapshot like a mismatch does but is not counted as a desync.
    EXPECT_EQ(snapshots_to(host.receive(player, client_msg::Resync{})), std::vector<std::uint32_t>{player});
    EXPECT_EQ(host.desyncs, 0u);
}

TEST(HostSnapshots, AtMostOnePerPlayerEveryTwoSecondsTheRestOwedOnce) {
    Host host = default_host();
    const std::uint32_t greedy = testing::seat(host, std::nullopt);
    const std::uint32_t other = testing::seat(host, std::nullopt);

    EXPECT_EQ(snapshots_to(host.receive(greedy, client_msg::Resync{})), std::vector<std::uint32_t>{greedy});
    // Within two seconds of a snapshot further requests get nothing at once; the 100 refused ones
    // leave a single snapshot owed.
    for (int i = 0; i < 100; ++i) EXPECT_TRUE(host.receive(greedy, client_msg::Resync{}).empty());
    // Another player's wait is its own.
    EXPECT_EQ(snapshots_to(host.receive(other, client_msg::Resync{})), std::vector<std::uint32_t>{other});

    // Paused, the second passes with no turns and the owed snapshot is still not due.
    EXPECT_TRUE(host.advance(1.0).empty());
    // Paused time counts; the owed snapshot comes once, after the turns.
    (void)host.set_time(1, false);
    // At speed 1 one second is 6 turns; the owed snapshot, now two seconds after the first, comes
    // last, after all the turns.
    const std::vector<Outgoing> out = host.advance(1.0);
    ASSERT_EQ(out.size(), 7u);
    EXPECT_EQ(turns_of(out).size(), 6u);
    EXPECT_EQ(snapshots_to({out.back()}), std::vector<std::uint32_t>{greedy});
    const auto& sent = std::get<server_msg::Snapshot>(std::get<outgoing::To>(out.back()).msg);
    // The owed snapshot is taken after the turns, at the current hour.
    EXPECT_EQ(sent.value.tick, host.sim.state.date.hours);

    // Its window starts again from the owed one.
    EXPECT_TRUE(snapshots_to(host.advance(0.5)).empty());
    EXPECT_TRUE(host.receive(greedy, client_msg::Resync{}).empty());
    EXPECT_TRUE(snapshots_to(host.advance(1.0)).empty());
    // A request at 0.5 s into the window is owed, and comes out when 2 s have passed: 0.5 + 1.0 +
    // 0.5.
    EXPECT_EQ(snapshots_to(host.advance(0.5)), std::vector<std::uint32_t>{greedy});
}

TEST(HostSnapshots, MismatchesInsideTheWindowCountOnceAndLeavingDropsTheOwedOne) {
    Host host = after_a_checkpoint();
    const std::uint32_t player = testing::seat(host, std::nullopt);
    const auto [tick, sum] = host.history.front();
    const ClientMsg wrong = client_msg::Checksum{tick, sum + 1};

    EXPECT_EQ(snapshots_to(host.receive(player, wrong)).size(), 1u);
    EXPECT_EQ(host.desyncs, 1u);
    // A second mismatch inside the window is counted but sends no snapshot.
    EXPECT_TRUE(host.receive(player, wrong).empty());
    EXPECT_EQ(host.desyncs, 2u);
    EXPECT_TRUE(host.receive(player, wrong).empty());
    // A resync inside the window adds no desync; a snapshot is owed only once.
    EXPECT_TRUE(host.receive(player, client_msg::Resync{}).empty());
    EXPECT_EQ(host.desyncs, 2u);

    host.leave(player);
    // After leaving, the owed snapshot is dropped: even past its window nothing is sent (the room
    // is paused, so no turns either).
    EXPECT_TRUE(host.advance(5.0).empty());
}

}  // namespace
}  // namespace corvane::net
