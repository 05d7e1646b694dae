// The lockstep client on the default new game, joined through a real host's
// welcome: how queued turns are replayed, a gap turned into a resync request,
// snapshots loaded over the queue, the bound on the queue, the host's
// announcements kept (of its refusals only the latest), and joins and
// snapshots that must fail with the player's world untouched.

#include <gtest/gtest.h>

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
#include "sim/game/simulation.hpp"

namespace corvane::net {
namespace {

using testing::default_game;

/// The starting date of the default new game, in hours.
std::int64_t start() { return default_game().state.date.hours; }

/// The default new game after `hours` game hours with no orders.
const Simulation& advanced(std::int64_t hours) {
    // Each world is built once per hour count and cached for the whole run. std::map keeps
    // references to its entries valid across later emplaces, so returned references stay good.
    static std::map<std::int64_t, Simulation> worlds;
    auto found = worlds.find(hours);
    if (found == worlds.end()) {
        Simulation sim = default_game();
        // The per-hour tick report is not needed, only the world it leaves.
        for (std::int64_t h = 0; h < hours; ++h) (void)sim.tick();
        found = worlds.emplace(hours, std::move(sim)).first;
    }
    return found->second;
}

/// Hours from the start to the end of the first checkpoint turn.
std::int64_t first_checkpoint_end() {
    // Counts up to the first checkpoint hour, then adds one so the count includes that hour's
    // turn. If the start hour is itself a checkpoint, the result is 1.
    std::int64_t offset = 0;
    while (!is_checkpoint(start() + offset)) ++offset;
    return offset + 1;
}

// Turns are addressed by absolute hour, the start hour plus `offset`. A turn with `advance` false
// is an orders-only turn, as the replay cases use it.
ServerMsg turn(std::int64_t offset, bool advance = true, std::vector<PlayerCommand> commands = {}) {
    return server_msg::Turn{start() + offset, advance, std::move(commands)};
}

ServerMsg snapshot(std::int64_t offset) { return server_msg::Snapshot{Snapshot::of(advanced(offset))}; }

/// A spectator's welcome from a fresh host of the default new game.
ServerMsg welcome() {
    Host host = testing::default_host();
    (void)host.set_time(2, true);
    // Joining with no country gives a spectator. The second member of the result is the welcome
    // message to send.
    return std::move(host.join(std::nullopt).value().second);
}

struct Joined {
    Client client;
    Simulation sim;
};

Joined joined() {
    // The client is joined with the same content as the default game, so the welcome's world loads
    // against matching content.
    auto result = Client::join(welcome(), default_game().content);
    EXPECT_TRUE(result.ok()) << result.error().display();
    auto [client, sim] = std::move(result).value();
    return Joined{std::move(client), std::move(sim)};
}

struct ReplayCase {
    const char* name;
    /// Received before the update.
    std::vector<ServerMsg> (*before)();
    // Passed to update as the most hour turns it may replay in one call.
    std::uint32_t max_turns;
    /// Received after the update.
    std::vector<ServerMsg> (*after)();
    // What follows.
    std::size_t reports;
    /// Hours from the start; the world must be the game's at that hour.
    std::int64_t date;
    // Expected size of client.turns once the update and the later messages are done.
    std::size_t queued;
    // Expected client.behind() at the same point.
    std::size_t behind;
    // Expected count of snapshots loaded, in client.resyncs.
    std::uint32_t resyncs;
    bool awaiting;
    std::vector<ClientMsg> (*outbox)();
    /// A snapshot is left for the next update.
    bool snapshot_waiting = false;
};

std::vector<ServerMsg> none() { return {}; }
std::vector<ClientMsg> nothing_sent() { return {}; }

// First case, worked through: turns 0, 1 and 2 are queued and max_turns is 2. Two reports come
// back, the world is at hour 2, and turn 2 stays queued, one hour behind. In the second case, the
// orders-only turn does not use up the cap of 1, so both turns are replayed for a single hour.
const ReplayCase replay_cases[] = {
    {"three hours, two a frame", +[] { return std::vector<ServerMsg>{turn(0), turn(1), turn(2)}; }, 2, none, 2, 2, 1,
     1, 0, false, nothing_sent},
    {"an orders-only turn does not count toward the frame",
     +[] { return std::vector<ServerMsg>{turn(0, false), turn(0)}; }, 1, none, 2, 1, 0, 0, 0, false, nothing_sent},
    {"the checkpoint turn reports the new world's checksum",
     +[] {
         std::vector<ServerMsg> turns;
         for (std::int64_t h = 0; h < first_checkpoint_end(); ++h) turns.push_back(turn(h));
         return turns;
     },
     480, none, static_cast<std::size_t>(first_checkpoint_end()), first_checkpoint_end(), 0, 0, 0, false,
     +[] {
         const std::int64_t end = first_checkpoint_end();
         // The checksum is reported for the checkpoint turn's own hour, start + end - 1, and
         // carries the world after that turn, advanced(end).
         return std::vector<ClientMsg>{client_msg::Checksum{start() + end - 1, advanced(end).checksum()}};
     }},
    {"a turn for a later hour empties the queue and asks for a snapshot",
     +[] { return std::vector<ServerMsg>{turn(3), turn(4)}; }, 480, +[] { return std::vector<ServerMsg>{turn(0)}; }, 0,
     0, 0, 0, 0, true, +[] { return std::vector<ClientMsg>{client_msg::Resync{}}; }},
    {"the turns before a gap are replayed",
     +[] { return std::vector<ServerMsg>{turn(0), turn(1), turn(3)}; }, 480, none, 2, 2, 0, 0, 0, true,
     +[] { return std::vector<ClientMsg>{client_msg::Resync{}}; }},
    {"a snapshot ends the wait: turns after it are queued again",
     +[] { return std::vector<ServerMsg>{turn(3)}; }, 480,
     +[] { return std::vector<ServerMsg>{turn(4), snapshot(2), turn(2)}; }, 0, 0, 1, 1, 0, false,
     +[] { return std::vector<ClientMsg>{client_msg::Resync{}}; }, true},
    {"a snapshot drops the turns before its hour",
     +[] { return std::vector<ServerMsg>{turn(0), turn(1), turn(2), turn(3), snapshot(2)}; }, 480, none, 2, 4, 0, 0, 1,
     false, nothing_sent},
    {"a snapshot drops the orders-only turns of its hour that came before it",
     +[] {
         // The orders-only turn of hour 2 before the snapshot is dropped. The one after it and
         // turn 2 are replayed: two reports and one hour advanced, to hour 3.
         return std::vector<ServerMsg>{turn(1), turn(2, false), snapshot(2), turn(2, false), turn(2)};
     },
     480, none, 2, 3, 0, 0, 1, false, nothing_sent},
    {"of two snapshots only the second is loaded", +[] { return std::vector<ServerMsg>{snapshot(1), snapshot(2)}; },
     480, none, 0, 2, 0, 0, 1, false, nothing_sent},
    {"max 0 loads the snapshot and replays nothing",
     +[] { return std::vector<ServerMsg>{snapshot(2), turn(2), turn(3)}; }, 0, none, 0, 2, 2, 2, 1, false,
     nothing_sent},
    {"a later welcome changes nothing",
     +[] {
         Host host = testing::default_host();
         (void)host.set_time(4, false);
         (void)host.join(std::nullopt);
         const CountryId country{3};
         // A second welcome, from another host at speed 4 for country 3. The checks below show
         // none of the announced fields take its values.
         return std::vector<ServerMsg>{std::move(host.join(country).value().second)};
     },
     480, none, 0, 0, 0, 0, 0, false, nothing_sent},
};

TEST(ClientReplay, QueuedTurnsSnapshotsAndGaps) {
    for (const ReplayCase& c : replay_cases) {
        SCOPED_TRACE(c.name);
        auto [client, sim] = joined();
        // A copy taken before any message, to show the replay leaves the host-announced fields
        // alone.
        const Client before = client;
        for (ServerMsg& msg : c.before()) client.receive(std::move(msg));
        // The update runs between the two message lists, so the `after` messages meet the state
        // the update left.
        auto reports = client.update(sim, c.max_turns);
        ASSERT_TRUE(reports.ok()) << reports.error().display();
        for (ServerMsg& msg : c.after()) client.receive(std::move(msg));

        EXPECT_EQ(reports->size(), c.reports);
        EXPECT_EQ(sim.state.date.hours, start() + c.date);
        // The checksum must match the world advanced by exactly c.date hours with no orders.
        EXPECT_EQ(sim.checksum(), advanced(c.date).checksum());
        EXPECT_EQ(client.turns.size(), c.queued);
        EXPECT_EQ(client.behind(), c.behind);
        EXPECT_EQ(client.resyncs, c.resyncs);
        EXPECT_EQ(client.awaiting_resync, c.awaiting);
        EXPECT_EQ(client.outbox, c.outbox());
        EXPECT_EQ(client.pending.has_value(), c.snapshot_waiting);
        // Only the host's announcements change these, and none was sent.
        EXPECT_EQ(client.player, before.player);
        EXPECT_EQ(client.country, before.country);
        EXPECT_EQ(client.speed, before.speed);
        EXPECT_EQ(client.paused, before.paused);
        EXPECT_EQ(client.roles, before.roles);
    }
}

TEST(ClientReplay, TurnsReplayTheirOrdersInTheHostsOrder) {
    auto [client, sim] = joined();
    const CountryId country{0};
    // The first numbers are out of order (1, 0, 2). The reference world below submits the orders
    // in the vector's order, so a matching checksum shows the client applies them as listed.
    // Country 9999 is refused.
    const std::vector<PlayerCommand> orders = {{1, cmd::SetConsumerShare{country, 300}},
                                               {0, cmd::SetConsumerShare{country, 200}},
                                               {2, cmd::SetConsumerShare{CountryId{9999}, 100}}};
    client.receive(turn(0, false, orders));
    client.receive(turn(0));
    auto reports = client.update(sim, 1);
    ASSERT_TRUE(reports.ok());
    ASSERT_EQ(reports->size(), 2u);

    Simulation alone = default_game();
    for (const PlayerCommand& order : orders) alone.submit(order.second);
    // apply_pending then tick mirrors the orders-only turn followed by the hour turn.
    const TickReport applied = alone.apply_pending();
    (void)alone.tick();
    EXPECT_EQ(sim.checksum(), alone.checksum());
    // The simulation's refusals reach the caller in the report of their turn.
    EXPECT_EQ((*reports)[0].rejected, applied.rejected);
    // Only the order for country 9999 is refused, and it appears in the orders-only turn's report,
    // the first one.
    EXPECT_EQ((*reports)[0].rejected.size(), 1u);
}

TEST(ClientQueue, MoreThanAHundredThousandTurnsCountAsAGap) {
    auto [client, sim] = joined();
    // Exactly 100,000 queued turns are still accepted: no wait and nothing sent.
    for (std::int64_t h = 0; h < 100'000; ++h) client.receive(turn(h));
    EXPECT_EQ(client.behind(), 100'000u);
    EXPECT_FALSE(client.awaiting_resync);
    EXPECT_TRUE(client.outbox.empty());

    // The 100,001st turn empties the queue and sends one Resync.
    client.receive(turn(100'000));
    EXPECT_TRUE(client.turns.empty());
    EXPECT_TRUE(client.awaiting_resync);
    EXPECT_EQ(client.outbox, std::vector<ClientMsg>{client_msg::Resync{}});
    // While the client awaits a snapshot, further turns are not queued.
    client.receive(turn(100'001));
    EXPECT_TRUE(client.turns.empty());

    // The snapshot brings the player to the present.
    client.receive(snapshot(3));
    client.receive(turn(3));
    auto reports = client.update(sim, 480);
    ASSERT_TRUE(reports.ok());
    EXPECT_EQ(reports->size(), 1u);
    EXPECT_EQ(sim.checksum(), advanced(4).checksum());
    EXPECT_EQ(client.resyncs, 1u);
}

TEST(ClientAnnouncements, TheHostsLastWordIsKept) {
    auto [client, sim] = joined();
    // The values carried by welcome(): player 1 as a spectator, at speed 2 and paused, as set on
    // the host.
    EXPECT_EQ(client.player, 1u);
    EXPECT_EQ(client.country, std::nullopt);
    EXPECT_EQ(client.speed, 2);
    EXPECT_TRUE(client.paused);
    EXPECT_EQ(client.roles, Roles{});
    EXPECT_EQ(client.content, default_game().content);

    Roles staff;
    staff.staff = true;
    staff.armies = {ArmyId{4}};
    const Command order = cmd::CreateArmy{CountryId{2}};
    client.receive(server_msg::Time{4, false});
    client.receive(server_msg::Country{CountryId{2}});
    client.receive(server_msg::Roles{staff});
    client.receive(server_msg::Refused{order, "your role does not allow this"});
    client.receive(server_msg::Refused{cmd::CreateArmy{CountryId{5}}, "not your country"});
    EXPECT_EQ(client.speed, 4);
    EXPECT_FALSE(client.paused);
    EXPECT_EQ(client.country, CountryId{2});
    EXPECT_EQ(client.roles, staff);
    // Refusals are kept in arrival order, each with its order and its reason.
    ASSERT_EQ(client.refused.size(), 2u);
    EXPECT_EQ(client.refused[0], std::make_pair(order, std::string("your role does not allow this")));
    EXPECT_EQ(client.refused[1].second, "not your country");
    // A Country announcement of nullopt takes the country away again.
    client.receive(server_msg::Country{std::nullopt});
    EXPECT_EQ(client.country, std::nullopt);

    // Orders wait in the outbox and change nothing here.
    const std::uint64_t sum = sim.checksum();
    // command only appends to the outbox. The world changes only when a turn carrying the order
    // comes back from the host.
    client.command(order);
    EXPECT_EQ(client.outbox, std::vector<ClientMsg>{client_msg::Command{order}});
    auto reports = client.update(sim, 480);
    ASSERT_TRUE(reports.ok());
    // With no turns queued, update returns no reports and leaves the checksum as it was.
    EXPECT_TRUE(reports->empty());
    EXPECT_EQ(sim.checksum(), sum);
}

TEST(ClientAnnouncements, OnlyTheLatestRefusalsAreKept) {
    // A server that keeps refusing with long reasons: 10,000 refusals of 4 KiB
    // each would be 40 MiB kept for nothing.
    auto [client, sim] = joined();
    constexpr std::size_t sent = 10'000;
    const auto reason = [](std::size_t i) {
        std::string text = std::to_string(i) + " ";
        text.resize(4096, 'x');
        return text;
    };
    for (std::size_t i = 0; i < sent; ++i) {
        // i % 7 varies the country, so each kept pair can be matched to its exact refusal.
        client.receive(server_msg::Refused{cmd::CreateArmy{CountryId{static_cast<std::uint16_t>(i % 7)}}, reason(i)});
        // The bound is checked after every refusal, not only at the end.
        ASSERT_LE(client.refused.size(), Client::max_refusals);
    }
    ASSERT_EQ(client.refused.size(), Client::max_refusals);
    for (std::size_t k = 0; k < Client::max_refusals; ++k) {
        // With a bound of M, slot k holds refusal 10,000 - M + k, so the oldest surviving refusal
        // comes first.
        const std::size_t i = sent - Client::max_refusals + k;
        const Command order = cmd::CreateArmy{CountryId{static_cast<std::uint16_t>(i % 7)}};
        EXPECT_EQ(client.refused[k], std::make_pair(order, reason(i))) << "oldest first, the latest kept";
    }
}

TEST(ClientJoin, OnlyAWelcomeOfThisProtocolStartsAGame) {
    // A turn as the first message is refused before any world is built.
    const auto first_turn = Client::join(turn(0), default_game().content);
    ASSERT_FALSE(first_turn.ok());
    EXPECT_EQ(first_turn.error(), ClientError{ClientError::NoWelcome{}});
    EXPECT_EQ(first_turn.error().display(), "the host did not start with a welcome");

    ServerMsg old = welcome();
    // The host's protocol is set to 10, against 11 on the client, and the error reports both
    // numbers in that order.
    std::get<server_msg::Welcome>(old).protocol = 10;
    const auto other_protocol = Client::join(std::move(old), default_game().content);
    ASSERT_FALSE(other_protocol.ok());
    EXPECT_EQ(other_protocol.error(), (ClientError{ClientError::Protocol{10, 11}}));
    EXPECT_EQ(other_protocol.error().display(), "protocol 10 on the host, 11 here");

    // The welcome's world is the player's.
    auto [client, sim] = joined();
    EXPECT_EQ(sim.checksum(), default_game().checksum());
    EXPECT_TRUE(sim.pending.empty());
}

struct BadWorld {
    const char* name;
    // Spoils a save in place. The same error text is expected when the save comes in a welcome and
    // when it comes in a later snapshot.
    void (*spoil)(SaveGame&);
    const char* text;
};

const BadWorld bad_worlds[] = {
    {"another save version", +[](SaveGame& save) { save.version = 16; }, "cannot load the host's world: Version(16)"},
    {"another content fingerprint", +[](SaveGame& save) { save.content.fingerprint ^= 1; },
     "cannot load the host's world: Content { saved: [(\"base\", \"0.1.0\")], loaded: [(\"base\", \"0.1.0\")] }"},
    {"a division on a province far past the map",
     +[](SaveGame& save) { save.state.divisions.at(0).location = ProvinceId{4'000'000'000u}; },
     "cannot load the host's world: Format(Error(\"division 0 location names province 4000000000, beyond the 1248 "
     "of the map\", line: 0, column: 0))"},
    {"a map of 2^20 by 2^20 cells",
     +[](SaveGame& save) {
         save.params.width = 1u << 20;
         save.params.height = 1u << 20;
     },
     "cannot load the host's world: Mismatch"},
};

TEST(ClientWorld, AWorldThatDoesNotLoadLeavesThePlayersWorldUntouched) {
    for (const BadWorld& bad : bad_worlds) {
        SCOPED_TRACE(bad.name);

        ServerMsg spoiled_welcome = welcome();
        // The welcome's world is spoiled and the join must fail with the same text as the snapshot
        // path below.
        bad.spoil(std::get<server_msg::Welcome>(spoiled_welcome).snapshot.save);
        const auto refused = Client::join(std::move(spoiled_welcome), default_game().content);
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error().display(), bad.text);

        auto [client, sim] = joined();
        // One hour is played first, so the check below can show the failed snapshot left the world
        // at hour 1.
        client.receive(turn(0));
        ASSERT_TRUE(client.update(sim, 480).ok());
        const std::uint64_t sum = sim.checksum();
        Snapshot spoiled = Snapshot::of(advanced(2));
        bad.spoil(spoiled.save);
        client.receive(server_msg::Snapshot{std::move(spoiled)});
        // Turn 1 waits behind the spoiled snapshot and is replayed only on the next update.
        client.receive(turn(1));

        const auto failed = client.update(sim, 480);
        ASSERT_FALSE(failed.ok());
        EXPECT_EQ(failed.error().display(), bad.text);
        // A world that fails to load is reported as the World kind of ClientError, with resyncs
        // still 0.
        EXPECT_TRUE(std::holds_alternative<ClientError::World>(failed.error().kind));
        EXPECT_EQ(sim.state.date.hours, start() + 1);
        EXPECT_EQ(sim.checksum(), sum);
        EXPECT_EQ(client.resyncs, 0u);
        // The snapshot is used up; the turns still queued go on from the world as it was.
        EXPECT_FALSE(client.pending.has_value());
        // The next update replays the queued turn 1 from the world as it was, reaching hour 2
        // exactly as an unspoiled game would.
        const auto next = client.update(sim, 480);
        ASSERT_TRUE(next.ok());
        EXPECT_EQ(next->size(), 1u);
        EXPECT_EQ(sim.checksum(), advanced(2).checksum());
    }
}

}  // namespace
}  // namespace corvane::net
