// A whole lobby session in memory, the test playing the server loop and two
// players' programs: every message in and out is written to a log, which must
// equal the reviewed log kept beside this file. Set CORVANE_WRITE_GOLDEN=1 to
// write the log anew instead, then review the difference before keeping it.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/json.hpp"
#include "net/client.hpp"
#include "net/library.hpp"
#include "net/lobby/lobby_fixture.hpp"
#include "net/lockstep_game.hpp"
#include "net/rules.hpp"

namespace corvane::net::lobby {
namespace {

using testing::line;
using testing::settings;

// Both writing and reading the golden log use this path: the parent directory of
// CORVANE_TEST_DATA, then net/lobby/session_golden.txt.
const std::filesystem::path golden = std::filesystem::path(CORVANE_TEST_DATA).parent_path() / "net" / "lobby" /
                                     "session_golden.txt";

/// Replaces every occurrence of `what` in `text`.
void mask(std::string& text, const std::string& what, const std::string& with) {
    // The search resumes after the inserted text, at `at + with.size()`, so a replacement is never
    // searched again. For example, masking "12" with "<base>" in "12 and 12" gives "<base> and
    // 12", and the next search starts at offset 6 and finds the second "12" at offset 11.
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
}

/// A player's program: its lobby connection and, once in a room, its game client.
struct Program {
    // `client` and `sim` are filled together on Welcome and cleared together on Left. `step`
    // dereferences `sim` whenever `client` is set, so they must stay paired.
    std::optional<Client> client;
    std::optional<Simulation> sim;
};

/// The server loop and the players' programs, with the log of every message.
struct Session {
    // Holds the server that every message goes through, and the `build` helper that turns the
    // server's queued jobs into worlds.
    testing::Lobby lobby;
    // Keyed by connection id. `disconnect` erases the entry before it delivers the server's
    // replies, so any reply addressed to the dropped connection fails the assertion in `receive`.
    std::map<std::uint64_t, Program> programs;
    std::ostringstream log;
    /// Checkpoint checksums the players reported, by tick.
    std::map<std::int64_t, std::set<std::uint64_t>> reported;

    Server& server() { return lobby.server; }

    // Each writer flushes a pending run of empty turns first, so the log keeps the true order of
    // events.
    void note(const std::string& text) {
        flush_turns();
        log << "\n# " << text << "\n";
    }

    // `programs[conn]` creates an empty Program, so that messages for this connection find an
    // entry in `receive` before its Welcome arrives.
    void connect(std::uint64_t conn) {
        flush_turns();
        log << "+ " << conn << " connects\n";
        server().connect(conn);
        programs[conn];
    }

    void disconnect(std::uint64_t conn) {
        flush_turns();
        log << "- " << conn << " disconnects\n";
        programs.erase(conn);
        deliver(server().disconnect(conn));
    }

    // The log replaces the base fingerprint, the rules value and each reported checksum with
    // placeholders, so the golden text does not change with content or simulated values. Any other
    // number in the message with the same decimal text is masked as well.
    void send(std::uint64_t conn, Up msg) {
        flush_turns();
        std::string text = json::to_string(msg);
        mask(text, std::to_string(Library::base_fingerprint()), "<base>");
        mask(text, std::to_string(protocol::rules_value()), "<rules>");
        // The checksum is recorded from the message itself, before masking. Because `reported`
        // keeps a set per tick, identical reports from both players collapse into one entry, which
        // the test later requires.
        if (const auto* game = std::get_if<up::Game>(&msg)) {
            if (const auto* sum = std::get_if<client_msg::Checksum>(&game->value)) {
                reported[sum->tick].insert(sum->value);
                mask(text, std::to_string(sum->value), "<checksum>");
            }
        }
        log << "> " << conn << " " << text << "\n";
        // The message is logged before it is moved into the server, and the server's answers are
        // delivered at once.
        deliver(server().receive(conn, std::move(msg)));
    }

    /// The server loop's step: the lobby's clock, then every player's frame,
    /// whose messages for the host go out at once.
    void step() {
        // The server's tick replies are delivered first, so the turns from this tick reach every
        // client before that client's frame runs.
        deliver(server().tick(0.05));
        for (auto& [conn, program] : programs) {
            if (!program.client) continue;
            // An ASSERT failure inside this helper returns from `step` only; the test itself
            // continues.
            auto replayed = program.client->update(*program.sim, net::testing::turns_per_frame);
            ASSERT_TRUE(replayed.ok());
            // The outbox is taken and emptied before any send, because each send delivers the
            // server's replies back into clients while the loop walks `out`. The clear also leaves
            // the moved-from vector in a known empty state.
            std::vector<ClientMsg> out = std::move(program.client->outbox);
            program.client->outbox.clear();
            for (ClientMsg& msg : out) send(conn, up::Game{std::move(msg)});
        }
    }

    void build() {
        flush_turns();
        log << "* the loop builds " << server().jobs.size() << " world(s)\n";
        deliver(lobby.build(true));
    }

    /// Writes each message and hands it to its player's program. Hours of the
    /// clock without orders are written as one line per run.
    void deliver(const Messages& out) {
        // An advancing Turn with no commands is folded into `run`, which keeps the first and last
        // tick, a message count and the recipients. Any other message flushes the run first. Both
        // kinds are still handed to the program.
        for (const auto& [conn, msg] : out) {
            const auto* game = std::get_if<down::Game>(&msg);
            const auto* turn = game ? std::get_if<server_msg::Turn>(&game->value) : nullptr;
            if (turn && turn->advance && turn->commands.empty()) {
                // A run opens at the tick of its first empty turn; `last` then follows each later
                // one. For example, hours 10 to 12 sent to connections 1 and 3 give six messages
                // and one line.
                if (!run) run = Run{turn->tick, turn->tick, 0, {}};
                run->last = turn->tick;
                ++run->messages;
                run->to.insert(conn);
            } else {
                flush_turns();
                log << "< " << line(conn, msg) << "\n";
            }
            receive(conn, msg);
        }
    }

    // Messages that arrive before a Welcome, or after a Left, are dropped, because no client
    // exists to take them.
    void receive(std::uint64_t conn, const Down& msg) {
        const auto found = programs.find(conn);
        ASSERT_NE(found, programs.end()) << "a message for a closed connection";
        Program& program = found->second;
        // A Left is not a down::Game, so after the reset the function returns at the `get_if`
        // check below.
        if (std::holds_alternative<down::Left>(msg)) {
            program.client.reset();
            program.sim.reset();
        }
        const auto* game = std::get_if<down::Game>(&msg);
        if (!game) return;
        if (std::holds_alternative<server_msg::Welcome>(game->value)) {
            // The client and its simulation are built from the Welcome and the base content, then
            // stored as a pair.
            auto joined = Client::join(game->value, testing::base_content());
            ASSERT_TRUE(joined.ok());
            auto [client, sim] = std::move(joined).value();
            program.client.emplace(std::move(client));
            program.sim.emplace(std::move(sim));
        } else if (program.client) {
            program.client->receive(game->value);
        }
    }

    // Recipients come out in ascending order because `to` is a std::set, for example "< 1,3 Turn
    // x6: hours 10 to 12 without orders, to each".
    void flush_turns() {
        if (!run) return;
        log << "< ";
        for (auto it = run->to.begin(); it != run->to.end(); ++it) log << (it == run->to.begin() ? "" : ",") << *it;
        log << " Turn x" << run->messages << ": hours " << run->first << " to " << run->last
            << " without orders, to each\n";
        run.reset();
    }

private:
    // A pending stretch of empty turns: the first and last tick, how many messages were folded in,
    // and to whom.
    struct Run {
        std::int64_t first = 0;
        std::int64_t last = 0;
        std::size_t messages = 0;
        std::set<std::uint64_t> to;
    };
    std::optional<Run> run;
};

// Uses the current protocol version, the base content fingerprint and the rules value, which are
// the same values `send` masks as <base> and <rules>.
up::Hello hello(std::string name, std::string token) {
    return up::Hello{.protocol = PROTOCOL_VERSION,
                     .version = "0.9.1",
                     .name = std::move(name),
                     .token = std::move(token),
                     .content = Library::base_fingerprint(),
                     .rules = protocol::rules_value()};
}

TEST(Session, TwoPlayersPlayADropAndAReturn) {
    Session s;
    std::vector<CountryId> countries;
    // Takes the first two alive countries of the small world; only the first is played, and the
    // second only proves there are two.
    for (const Country& c : testing::small_world().state.countries) {
        if (c.alive && countries.size() < 2) countries.push_back(c.id);
    }
    ASSERT_EQ(countries.size(), 2u);
    const CountryId ours = countries[0];

    s.note("Ann and Bob greet the server");
    s.connect(1);
    s.send(1, hello("  Ann ", "ann1-2345-6789-abcd"));
    s.connect(2);
    // A chat before any hello: the server's answer to it goes into the log.
    s.send(2, up::Chat{"too early"});
    s.send(2, hello("Bob", "bob9-8765-4321-dcba"));

    s.note("Ann opens a cooperative room; Bob joins it");
    s.send(1, up::CreateRoom{"Ann's war", settings(MapSize::Small, 7, {}, GameMode::Coop)});
    s.build();
    s.send(2, up::ListRooms{});
    s.send(2, up::JoinRoom{1});
    s.send(1, up::Chat{"Welcome, Bob"});
    s.send(2, up::Chat{"  Thanks!\t"});

    s.note("Both play one country: Ann leads it, Bob gets the staff, then industry and the staff from Ann");
    s.send(1, up::PickCountry{ours});
    s.send(2, up::PickCountry{ours});
    Roles bob_roles;
    bob_roles.industry = true;
    bob_roles.staff = true;
    // Bob tries to change player 1's roles; Ann then grants player 2 industry and staff. Both
    // answers are logged.
    s.send(2, up::SetRoles{1, Roles{}});
    s.send(1, up::SetRoles{2, bob_roles});

    s.note("Bob may not run the clock; Ann's first unpausing starts the game at speed 2");
    s.send(2, up::Game{client_msg::Time{2, false}});
    s.send(1, up::Game{client_msg::Time{2, false}});
    // 40 steps of 0.05 on the lobby clock each, with every client running `turns_per_frame` turns
    // per step.
    for (int i = 0; i < 40; ++i) s.step();  // two game days

    s.note("Bob's connection drops; Ann plays on for a day");
    s.disconnect(2);
    for (int i = 0; i < 20; ++i) s.step();

    s.note("Bob comes back with his token and gets his country back");
    // The return comes on a new connection id, 3, and is matched through the same token.
    s.connect(3);
    s.send(3, hello("Bob", "bob9-8765-4321-dcba"));
    for (int i = 0; i < 40; ++i) s.step();

    s.note("Ann leaves; Bob stays");
    s.send(1, up::Chat{"Bye"});
    s.send(1, up::LeaveRoom{});
    // The final run of empty turns would otherwise never reach the log.
    s.flush_turns();

    // The two programs in the room hold the host's world; every checkpoint
    // they reported was the host's.
    const Room& room = s.server().rooms.at(1);
    // Connection 1 got a Left, so its client was reset. Connection 3 must match the host's date
    // and checksum exactly.
    for (const std::uint64_t conn : {1u, 3u}) {
        SCOPED_TRACE(conn);
        const Program& p = s.programs.at(conn);
        if (conn == 1) {
            EXPECT_FALSE(p.client.has_value());
            continue;
        }
        ASSERT_TRUE(p.sim.has_value());
        EXPECT_EQ(p.sim->state.date.hours, room.host.sim.state.date.hours);
        EXPECT_EQ(p.sim->checksum(), room.host.sim.checksum());
    }
    EXPECT_EQ(room.host.desyncs, 0u);
    // At least four distinct checkpoint ticks must have been reported over the session.
    EXPECT_GE(s.reported.size(), 4u);
    for (const auto& [tick, sums] : s.reported) {
        SCOPED_TRACE(tick);
        // One distinct checksum per tick means every report for that tick agreed. That checksum
        // must then appear in the host's history at the same tick.
        ASSERT_EQ(sums.size(), 1u);
        bool found = false;
        for (const auto& [t, sum] : room.host.history) found = found || (t == tick && sum == *sums.begin());
        EXPECT_TRUE(found);
    }

    const std::string written = s.log.str();
    // With the variable set, the log is written and the test is skipped, so nothing is compared on
    // that run.
    if (std::getenv("CORVANE_WRITE_GOLDEN")) {
        std::ofstream(golden, std::ios::binary) << written;
        GTEST_SKIP() << "wrote " << golden;
    }
    std::ifstream in(golden, std::ios::binary);
    ASSERT_TRUE(in) << "no log at " << golden;
    const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream want(expected);
    std::istringstream got(written);
    std::string a;
    std::string b;
    // Comparing line by line names the first line that differs. Extra lines in the session fail
    // after the loop.
    for (int n = 1; std::getline(want, a); ++n) {
        ASSERT_TRUE(std::getline(got, b)) << "the session ends before line " << n << ": " << a;
        ASSERT_EQ(b, a) << "line " << n;
    }
    EXPECT_FALSE(std::getline(got, b)) << "the session goes on: " << b;
}

}  // namespace
}  // namespace corvane::net::lobby
