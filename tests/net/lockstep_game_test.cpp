// Whole lockstep games in one process, every message framed on its way: the
// players' worlds go through exactly the host's hours, the checksums they report
// are those of the game played alone, and a world that went astray, a lost
// turn, a machine that stood still and a snapshot made right after an order
// all end with every world equal to the host's.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "net/client.hpp"
#include "net/host.hpp"
#include "net/host_fixture.hpp"
#include "net/lockstep_game.hpp"
#include "sim/game/simulation.hpp"

namespace corvane::net {
namespace {

using testing::default_game;
using testing::LockstepGame;

/// The snapshots among the messages a seat received.
std::size_t snapshots_received(const testing::Seat& seat) {
    return static_cast<std::size_t>(std::count_if(seat.received.begin(), seat.received.end(), [](const ServerMsg& m) {
        return std::holds_alternative<server_msg::Snapshot>(m);
    }));
}

/// The checksums among the messages a seat sent.
std::vector<client_msg::Checksum> checksums_sent(const testing::Seat& seat) {
    std::vector<client_msg::Checksum> sums;
    for (const ClientMsg& m : seat.sent) {
        if (const auto* sum = std::get_if<client_msg::Checksum>(&m)) sums.push_back(*sum);
    }
    return sums;
}

std::int64_t hours(const LockstepGame& game) { return game.host.sim.state.date.hours; }

TEST(LockstepDeterminism, SpectatorsReportTheChecksumsOfTheGamePlayedAlone) {
    // What `corvane run --days 30 --checksums` prints for every day: the checksum
    // of the default new game, every country run by the computer, when the day
    // begins, keyed by that hour.
    Simulation alone = Simulation::make(MapGenParams::defaults());
    std::map<std::int64_t, std::uint64_t> day_lines;
    for (int hour = 0; hour < 30 * 24; ++hour) {
        if (alone.tick().new_day) day_lines[alone.state.date.hours] = alone.checksum();
    }
    ASSERT_EQ(day_lines.size(), 30u);

    LockstepGame game(Simulation::make(MapGenParams::defaults()));
    for (int i = 0; i < 3; ++i) game.join(std::nullopt);
    // A spectator may set the clock; every member hears of it.
    game.send(2, client_msg::Time{4, false});
    const std::int64_t end = hours(game) + 30 * 24;
    while (hours(game) < end) game.step(0.1);
    ASSERT_EQ(hours(game), end);

    for (const testing::Seat& seat : game.seats) {
        EXPECT_EQ(seat.client.speed, 4);
        EXPECT_FALSE(seat.client.paused);
        const std::vector<client_msg::Checksum> sums = checksums_sent(seat);
        ASSERT_EQ(sums.size(), 30u);
        for (const client_msg::Checksum& sum : sums) {
            const auto line = day_lines.find(sum.tick + 1);
            ASSERT_NE(line, day_lines.end()) << sum.tick;
            EXPECT_EQ(sum.value, line->second) << sum.tick;
        }
        EXPECT_EQ(seat.client.resyncs, 0u);
    }
    EXPECT_TRUE(game.all_agree());
    EXPECT_EQ(game.host.desyncs, 0u);
    EXPECT_EQ(game.host.sim.checksum(), alone.checksum());
}

/// A division of the country and a province of its own it does not stand on.
Command march(const WorldState& world, CountryId country) {
    for (const Division& d : world.divisions) {
        if (d.owner != country) continue;
        for (std::uint32_t p = 0; p < world.provinces.size(); ++p) {
            const ProvinceId province{p};
            if (world.provinces[p].owner == country && province != d.location) {
                return cmd::MoveDivision{country, d.id, province};
            }
        }
    }
    ADD_FAILURE() << "the country has no division to move";
    return cmd::CreateArmy{country};
}

TEST(LockstepDeterminism, PlayersOrdersPausesAndChangingSeatsKeepEveryWorldTheHosts) {
    const Simulation start = default_game();
    LockstepGame game(start);
    const CountryId home{0};
    const CountryId other{1};
    ASSERT_TRUE(start.state.countries[home.index()].alive);
    ASSERT_TRUE(start.state.countries[other.index()].alive);

    const std::size_t leader = game.join(home);
    const std::size_t staff = game.join(home);
    const std::size_t rival = game.join(other);
    const std::size_t spectator = game.join(std::nullopt);
    game.step(0.0);  // the control flags of the seated countries
    // The first right of each: the lobby tells the players, the host does not.
    EXPECT_TRUE(game.host.roles(game.seats[leader].player).leader);
    EXPECT_TRUE(game.host.roles(game.seats[staff].player).staff);
    EXPECT_TRUE(game.host.roles(game.seats[rival].player).leader);
    game.send(leader, client_msg::Time{3, false});

    // Each seat's orders and the refusals only it must hear, in order.
    std::map<std::size_t, std::vector<std::pair<Command, std::string>>> refusals;
    const auto order = [&](std::size_t seat, Command command, std::optional<std::string_view> refused = {}) {
        if (refused) refusals[seat].emplace_back(command, std::string(*refused));
        game.command(seat, std::move(command));
    };

    const double steps[] = {0.013, 0.07, 0.21, 0.031, 0.11, 0.0, 0.05};
    const std::int64_t first = hours(game);
    std::size_t late = 0;
    bool late_joined = false;
    bool staff_left = false;
    for (int i = 0; hours(game) < first + 20 * 24; ++i) {
        const std::int64_t day = (hours(game) - first) / 24;
        if (i == 3) {
            order(leader, cmd::SetConsumerShare{home, 250});
            order(staff, march(game.host.sim.state, home));
            order(staff, cmd::DeclareWar{home, other}, Host::role_does_not_allow);
            order(spectator, cmd::CreateArmy{home}, Host::spectators_cannot_order);
            order(rival, cmd::SetConsumerShare{home, 100}, Host::not_your_country);
            order(leader, cmd::SetAi{home, false}, Host::not_in_multiplayer);
        }
        if (i == 40) {
            // Orders while the room stands still: turns that only apply them.
            game.send(rival, client_msg::Time{3, true});
            order(rival, cmd::CreateArmy{other});
            order(leader, cmd::CreateArmy{home});
            game.step(0.2);
            order(staff, march(game.host.sim.state, home));
            game.step(0.2);
            EXPECT_EQ(hours(game), game.seats[spectator].sim.state.date.hours);
            game.send(spectator, client_msg::Time{2, false});
        }
        if (day == 7 && !late_joined) {
            late = game.join(other);
            late_joined = true;
            EXPECT_TRUE(game.host.roles(game.seats[late].player).staff);
            order(late, march(game.host.sim.state, other));
            order(late, cmd::DeclareWar{other, home}, Host::role_does_not_allow);
        }
        if (day == 12 && !staff_left) {
            game.leave(staff);
            staff_left = true;
            order(rival, cmd::DeclareWar{other, home});
        }
        game.step(steps[i % std::size(steps)]);
        ASSERT_TRUE(game.all_agree()) << "step " << i;
    }
    ASSERT_TRUE(late_joined && staff_left);

    EXPECT_EQ(game.host.desyncs, 0u);
    for (std::size_t s = 0; s < game.seats.size(); ++s) {
        SCOPED_TRACE(s);
        const auto& refused = game.seats[s].client.refused;
        EXPECT_EQ(std::vector(refused.begin(), refused.end()), refusals[s]);
        EXPECT_EQ(game.seats[s].client.resyncs, 0u);
        EXPECT_FALSE(game.seats[s].error);
    }

    // The turns as broadcast, replayed on the starting world, are the host's game.
    Simulation replay = start;
    std::map<std::int64_t, std::uint64_t> checkpoints;
    bool ordered_turns = false;
    for (const server_msg::Turn& turn : game.broadcast) {
        ASSERT_EQ(turn.tick, replay.state.date.hours);
        for (const PlayerCommand& c : turn.commands) replay.submit(c.second);
        if (turn.advance) {
            (void)replay.tick();
            if (is_checkpoint(turn.tick)) checkpoints[turn.tick] = replay.checksum();
        } else {
            ordered_turns = ordered_turns || !turn.commands.empty();
            (void)replay.apply_pending();
        }
    }
    EXPECT_TRUE(ordered_turns);
    ASSERT_EQ(game.host.history.size(), 20u);
    for (const auto& [tick, sum] : game.host.history) EXPECT_EQ(checkpoints[tick], sum) << tick;
    EXPECT_EQ(replay.checksum(), game.host.sim.checksum());
}

TEST(LockstepHealing, AWorldChangedBehindTheGamesBackGetsASnapshotOfItsOwn) {
    LockstepGame game(default_game());
    for (int i = 0; i < 3; ++i) game.join(std::nullopt);
    (void)game.host.set_time(4, false);
    game.step(0.05);  // 12 hours
    ASSERT_TRUE(game.all_agree());

    // A colour counts in the checksum and changes nothing else.
    game.seats[1].sim.state.countries[0].color[0] ^= 1;
    game.step(0.05);  // past the checkpoint
    EXPECT_EQ(game.host.desyncs, 1u);
    EXPECT_EQ(snapshots_received(game.seats[0]), 0u);
    EXPECT_EQ(snapshots_received(game.seats[1]), 1u);
    EXPECT_EQ(snapshots_received(game.seats[2]), 0u);

    for (int i = 0; i < 3; ++i) game.step(0.1);
    EXPECT_TRUE(game.all_agree());
    EXPECT_EQ(game.host.desyncs, 1u);
    EXPECT_EQ(game.seats[1].client.resyncs, 1u);
}

TEST(LockstepHealing, ALostTurnHealsThroughAResyncWithoutADesync) {
    LockstepGame game(default_game());
    for (int i = 0; i < 3; ++i) game.join(std::nullopt);
    (void)game.host.set_time(4, false);
    game.step(0.1);

    // The fifth turn of the next step never reaches seat 2.
    int turns_to_seat = 0;
    game.lose = [&](std::size_t seat, const ServerMsg& msg) {
        return seat == 2 && std::holds_alternative<server_msg::Turn>(msg) && ++turns_to_seat == 5;
    };
    game.step(0.1);
    EXPECT_EQ(game.seats[2].client.resyncs, 0u);
    EXPECT_EQ(checksums_sent(game.seats[2]).size(), checksums_sent(game.seats[0]).size() - 1);
    EXPECT_EQ(snapshots_received(game.seats[2]), 1u);

    for (int i = 0; i < 3; ++i) game.step(0.1);
    EXPECT_TRUE(game.all_agree());
    EXPECT_EQ(game.seats[2].client.resyncs, 1u);
    EXPECT_EQ(game.host.desyncs, 0u);
    const auto is_resync = [](const ClientMsg& m) { return std::holds_alternative<client_msg::Resync>(m); };
    EXPECT_EQ(std::count_if(game.seats[2].sent.begin(), game.seats[2].sent.end(), is_resync), 1);
}

TEST(LockstepHealing, AMachineThatStoodStillCatchesUpAFrameAtATime) {
    struct Case {
        int days;
        /// Turns the seat replays in its frames after it wakes, until it is caught up.
        std::vector<std::size_t> frames;
    };
    // 60 hours a frame: the woken seat owes its days and the frame's hours.
    for (const Case& c : {Case{5, {180}}, Case{25, {480, 240}}}) {
        SCOPED_TRACE(c.days);
        LockstepGame game(default_game());
        for (int i = 0; i < 3; ++i) game.join(std::nullopt);
        (void)game.host.set_time(4, false);
        game.step(0.25);

        game.seats[1].frozen = true;
        const std::int64_t woke = hours(game) + c.days * 24;
        while (hours(game) < woke) {
            const std::int64_t before = hours(game);
            game.step(0.25);
            // The host and the others never wait.
            EXPECT_EQ(hours(game), before + 60);
            EXPECT_TRUE(game.all_agree());
        }
        EXPECT_EQ(game.seats[1].client.behind(), static_cast<std::size_t>(c.days * 24));

        game.seats[1].frozen = false;
        for (const std::size_t frame : c.frames) {
            game.step(0.25);
            EXPECT_EQ(game.seats[1].last_replayed, frame);
        }
        EXPECT_EQ(game.seats[1].client.behind(), 0u);
        EXPECT_TRUE(game.all_agree());
        EXPECT_EQ(game.seats[1].client.resyncs, 0u);
        EXPECT_EQ(game.host.desyncs, 0u);
    }
}

TEST(LockstepHealing, ASnapshotMadeAfterAnOrdersOnlyTurnDoesNotApplyItsOrdersTwice) {
    LockstepGame game(default_game());
    const CountryId country{0};
    const std::size_t seat = game.join(country);
    game.join(std::nullopt);
    game.step(0.0);
    ASSERT_TRUE(game.host.paused);
    ASSERT_TRUE(game.all_agree());
    const auto armies = [](const Simulation& sim, CountryId c) {
        return std::count_if(sim.state.armies.begin(), sim.state.armies.end(),
                             [c](const Army& a) { return a.owner == c; });
    };
    const auto before = armies(game.host.sim, country);

    game.command(seat, cmd::CreateArmy{country});
    game.flush();
    game.seats[seat].frozen = true;
    game.step(0.0);  // the order's turn reaches the seat, which does not replay it yet
    ASSERT_EQ(game.seats[seat].client.turns.size(), 1u);
    game.send(seat, client_msg::Resync{});  // a snapshot of the same hour, made after that turn
    ASSERT_TRUE(game.seats[seat].client.pending.has_value());
    EXPECT_EQ(game.seats[seat].client.pending->tick, hours(game));

    game.seats[seat].frozen = false;
    game.step(0.0);
    EXPECT_EQ(armies(game.host.sim, country), before + 1);
    EXPECT_EQ(armies(game.seats[seat].sim, country), before + 1);
    EXPECT_EQ(game.seats[seat].sim.checksum(), game.host.sim.checksum());
    EXPECT_TRUE(game.all_agree());
}

}  // namespace
}  // namespace corvane::net
