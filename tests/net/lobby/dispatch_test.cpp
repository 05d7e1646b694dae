/*
 * Drives the lobby server through `receive`, the entry point the server loop uses, and checks each
 * answer line by line. The areas covered are the greeting checks and their order, refusals and
 * silent drops, chat, the match queue, room rebuilds, country picks, roles, the clock, crash
 * reports and the request allowance. `Dispatch` adds greeting and room-building helpers to the
 * fixture's `Lobby`. `state` dumps everything a refused request must leave unchanged, so a test
 * can compare the dumps taken before and after. Each case starts from a fresh `Dispatch`, and a
 * connection must be registered with `connect` before anything it says is looked at.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/json.hpp"
#include "net/library.hpp"
#include "net/lobby/lobby_fixture.hpp"
#include "net/rules.hpp"
#include "sim/diplomacy/victory.hpp"

namespace corvane::net::lobby {
namespace {

using testing::append;
using testing::line;
using testing::lines;
using testing::settings;
using testing::small_world;

// The refusal sent once a connection's request allowance no longer covers a request.
constexpr std::string_view too_many = "Too many requests, slow down";

up::Hello hello_msg(std::string name, std::string token) {
    // A greeting that passes every check: the current protocol, the base library's fingerprint and
    // the rules value. The program version string is not checked, as a greeting case below shows.
    return up::Hello{.protocol = PROTOCOL_VERSION,
                     .version = "1.0.0",
                     .name = std::move(name),
                     .token = std::move(token),
                     .content = Library::base_fingerprint(),
                     .rules = protocol::rules_value()};
}

/// A token of 16 letters and digits that belongs to one player.
std::string token_of(std::string_view name) { return std::string(name) + "0123456789abcdef"; }

/// Rights holding the one right.
Roles only(bool Roles::*right) {
    // Starts from a default-constructed `Roles` and sets only the member that `right` points to.
    // So `only(&Roles::leader)` differs from the default in that one field.
    Roles roles;
    roles.*right = true;
    return roles;
}

// Wraps the clock setting as a game message, so it takes the path that game messages take through
// the lobby.
up::Game time_msg(std::uint8_t speed, bool paused) { return up::Game{client_msg::Time{speed, paused}}; }

/// The first living countries of the tests' world.
std::vector<CountryId> living(std::size_t n) {
    std::vector<CountryId> ids;
    // Walks the shared world's countries in their stored order and skips dead ones. The result can
    // hold fewer than `n` ids if the world has fewer living countries, and callers index it
    // without checking.
    for (const Country& c : small_world().state.countries) {
        if (c.alive && ids.size() < n) ids.push_back(c.id);
    }
    return ids;
}

/// The lobby driven through its dispatcher, as the server loop drives it.
struct Dispatch : testing::Lobby {
    // Every message the server produced for this one input, each paired with the connection it is
    // addressed to.
    Messages say(std::uint64_t conn, Up msg) { return server.receive(conn, std::move(msg)); }

    /// Connects and greets with a valid hello; the answer.
    Messages hello(std::uint64_t conn, std::string name, std::string token = {}) {
        // Registers the connection before greeting, since the server drops anything from an
        // unknown connection. Unlike the fixture's `greet`, this goes through the real greeting
        // checks. An empty token becomes the name plus 16 letters and digits, which passes the
        // token check.
        server.connect(conn);
        if (token.empty()) token = token_of(name);
        return say(conn, hello_msg(std::move(name), std::move(token)));
    }

    /// A room of the given mode asked for by `conn` and built; its id.
    std::uint32_t create(std::uint64_t conn, GameMode mode = GameMode::Free) {
        // `CreateRoom` only queues a job and answers nothing. The room exists, and the connection
        // sits in it, only after `build` hands the job back with a world. If the connection ends
        // up in no room, this returns 0.
        EXPECT_TRUE(say(conn, up::CreateRoom{"Room", settings(MapSize::Small, 7, {}, mode)}).empty());
        build();
        const Conn& c = server.conns.at(conn);
        EXPECT_TRUE(c.room.has_value());
        return c.room ? c.room->first : 0;
    }

    // The second half of the connection's room pair is its player id within that room. The
    // connection must be registered and in a room.
    std::uint32_t player_of(std::uint64_t conn) const { return server.conns.at(conn).room->second; }
};

/// Everything a refused request must leave as it was (the allowance aside,
/// which the request pays whatever the answer).
std::string state(const Server& s) {
    // The room list comes first, then one block per room and one line per connection. A difference
    // in any listed field makes two dumps unequal.
    std::string out = json::to_string(s.room_list()) + "\n";
    for (const auto& [id, room] : s.rooms) {
        out += "room " + std::to_string(id) + " owner " + std::to_string(room.owner) + " " + room.owner_name +
               (room.rebuilding ? " rebuilding" : "") + "\n";
        // Each room's member rows, as the server would send them in a member update.
        for (const std::string& l : lines(s.members_update(id))) out += "  " + l + "\n";
        for (const auto& [from, text] : room.chat) out += "  chat " + from + ": " + text + "\n";
        for (const auto& [token, country] : room.absent) out += "  absent " + token + "\n";
        // Only the count of queued commands is dumped, not the commands themselves, along with the
        // clock speed.
        out += "  pending " + std::to_string(room.host.pending.size()) + " speed " +
               std::to_string(room.host.speed) + "\n";
    }
    // Empty fields print as "-". The queue time, a waiting build job and a sent crash report are
    // all part of what a refusal must not touch.
    for (const auto& [id, c] : s.conns) {
        out += "conn " + std::to_string(id) + " " + c.name.value_or("-") + " " + c.token + " " +
               (c.room ? std::to_string(c.room->first) + "/" + std::to_string(c.room->second) : "-") + " " +
               (c.queued_since ? std::to_string(*c.queued_since) : "-") + (c.pending_job ? " pending" : "") +
               (c.crash_reported ? " reported" : "") + "\n";
    }
    // Server-wide counts: room jobs not yet taken and crash reports not yet drained.
    out += "jobs " + std::to_string(s.jobs.size()) + " reports " + std::to_string(s.crash_reports.size()) + "\n";
    return out;
}

// ---------------------------------------------------------------------------
// The greeting

TEST(Greeting, ChecksComeInOrderAndAGreetedPlayerGetsTheServerItsPacksAndItsRooms) {
    constexpr std::string_view version = "This server runs another version of the game";
    constexpr std::string_view content = "Your game has other content packs than this server";
    constexpr std::string_view hello_first = "Say hello first";
    constexpr std::string_view choose = "Choose a name";
    // A valid greeting with exactly one change applied, so each case fails or passes on that
    // change alone.
    const auto with = [](std::function<void(up::Hello&)> change) {
        up::Hello h = hello_msg("Ann", token_of("Ann"));
        change(h);
        return h;
    };
    struct Case {
        const char* what;
        up::Hello hello;
        // When `refusal` is empty, `name` and `token` hold what the server should keep after
        // cleaning the greeting.
        std::string_view refusal;  // empty: greeted
        std::string name = {};
        std::string token = {};
    };
    const std::string letters70(70, 'x');
    // The cases set out the order of the checks. Protocol and rules values come first (the version
    // text), then the content fingerprint, then the token, whose refusal reads "Say hello first",
    // and the name last. Tokens lose their hyphens and are cut to 64 characters. Names are
    // trimmed, cut to 24 characters, and refused when nothing printable is left.
    const std::vector<Case> cases = {
        {"protocol 10", with([](up::Hello& h) { h.protocol = 10; }), version},
        {"protocol 10 beats every later check",
         with([](up::Hello& h) {
             // Every later check would fail too, yet the only answer is the version refusal.
             h.protocol = 10;
             h.content += 1;
             h.token = "short";
             h.name = "";
         }),
         version},
        {"another rules value", with([](up::Hello& h) { h.rules += 1; }), version},
        {"other content before a short token",
         with([](up::Hello& h) {
             // Content is checked before the token, so the content text is sent even though the
             // token is also too short.
             h.content += 1;
             h.token = "short";
         }),
         content},
        {"a token of 15 before an empty name",
         with([](up::Hello& h) {
             // Fifteen characters is one short of the minimum. The token refusal comes before the
             // blank name is looked at.
             h.token = "abcdefghijklmn5";
             h.name = " ";
         }),
         hello_first},
        {"a token that is 16 characters only with its hyphens",
         with([](up::Hello& h) { h.token = "abcd-efgh-ijkl-mn"; }), hello_first},
        {"a name of spaces", with([](up::Hello& h) { h.name = " \t\u3000 "; }), choose},
        {"a name of control characters", with([](up::Hello& h) { h.name = "\x01\x1f\x7f\u0085"; }), choose},
        {"four groups of four", with([](up::Hello& h) { h.token = "abcd-efgh-ijkl-mnop"; }), {}, "Ann",
         "abcdefghijklmnop"},
        {"a token of 70 letters", with([&](up::Hello& h) { h.token = letters70; }), {}, "Ann",
         std::string(64, 'x')},
        {"a name of 30 letters", with([](up::Hello& h) { h.name = std::string(30, 'n'); }), {},
         std::string(24, 'n'), token_of("Ann")},
        {"spaces around a name", with([](up::Hello& h) { h.name = "  Ann Lee \n"; }), {}, "Ann Lee",
         token_of("Ann")},
        {"the program version is not looked at", with([](up::Hello& h) { h.version = "anything"; }), {}, "Ann",
         token_of("Ann")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh lobby per case, so no case sees a connection left behind by another.
        Dispatch d;
        d.server.connect(1);
        const Messages out = d.say(1, c.hello);
        const Conn& conn = d.server.conns.at(1);
        // A refused greeting records nothing: the connection stays equal to a default `Conn`, with
        // no name and no token.
        if (!c.refusal.empty()) {
            EXPECT_EQ(lines(out), lines(error(1, c.refusal)));
            EXPECT_EQ(conn, Conn{});
            continue;
        }
        EXPECT_EQ(conn.name, c.name);
        EXPECT_EQ(conn.token, c.token);
        // A greeted player gets exactly three messages, in order: the server's hello carrying the
        // fixture's server name, the library's pack list, and the room list, which is still empty
        // here.
        ASSERT_EQ(out.size(), 3u);
        EXPECT_EQ(line(1, out[0].second), line(1, down::Hello{11, "Test server"}));
        EXPECT_EQ(line(1, out[1].second), line(1, down::Library{d.server.library.list()}));
        EXPECT_EQ(line(1, out[2].second), line(1, down::Rooms{}));
    }
}

TEST(Greeting, ARefusedConnectionMayGreetAgain) {
    Dispatch d;
    d.server.connect(1);
    up::Hello old = hello_msg("Ann", token_of("Ann"));
    // An old protocol is refused. The connection stays ungreeted, so the next request gets "Say
    // hello first" rather than a room list.
    old.protocol = 10;
    EXPECT_EQ(lines(d.say(1, old)), lines(error(1, "This server runs another version of the game")));
    EXPECT_EQ(lines(d.say(1, up::ListRooms{})), lines(error(1, "Say hello first")));
    // The same connection passes once it sends a valid greeting, and it is then counted online.
    EXPECT_EQ(d.say(1, hello_msg("Ann", token_of("Ann"))).size(), 3u);
    EXPECT_EQ(d.server.online(), 1u);
    // A test may run the server with another rules value.
    Dispatch other;
    // The rules value is compared with the server's own `rules` field. A greeting carrying the
    // default value is refused by this server, and one carrying 5 passes.
    other.server.rules = 5;
    other.server.connect(1);
    EXPECT_EQ(lines(other.say(1, hello_msg("Ann", token_of("Ann")))),
              lines(error(1, "This server runs another version of the game")));
    up::Hello same = hello_msg("Ann", token_of("Ann"));
    same.rules = 5;
    EXPECT_EQ(other.say(1, same).size(), 3u);
}

TEST(Greeting, APlayerWhoseCountryARoomKeptJoinsTheLowestSuchRoom) {
    Dispatch d;
    d.hello(1, "Ann");
    d.hello(2, "Bob");
    const std::uint32_t a = d.create(1);
    const std::uint32_t b = d.create(2);
    const std::vector<CountryId> c = living(2);
    // The token of a 70-letter greeting is kept as its first 64 letters.
    const std::string long_token(70, 'q');
    const std::string kept(64, 'q');
    // Cid's 70-letter token is cut to its first 64 letters. That cut token is the key under which
    // a room remembers the country.
    d.hello(11, "Cid", long_token);
    d.say(11, up::JoinRoom{b});
    d.say(11, up::PickCountry{c[1]});
    // Leaving after picking keeps the country for the token in room `b`'s absent list.
    d.server.disconnect(11);
    EXPECT_TRUE(d.room(b).absent.contains(kept));
    // A greeting with the token now would take the player back to that room.
    d.room(a).absent.emplace(kept, c[0]);

    // A fresh connection greeting with the long token is put back in a room. It gets the three
    // greeting messages and then the room's own messages, the fourth being the room's content.
    const Messages out = d.hello(20, "Cid", long_token);
    const std::vector<std::string> sent = lines(out);
    ASSERT_GE(sent.size(), 6u);
    EXPECT_EQ(sent[3], line(20, down::RoomContent{{}, testing::base_content()->fingerprint}));
    ASSERT_TRUE(d.server.conns.at(20).room.has_value());
    EXPECT_EQ(d.server.conns.at(20).room->first, a);
    EXPECT_EQ(d.room(a).host.players.at(d.player_of(20)).country, c[0]);
    // Only the chosen room's absent entry is consumed. Room `b` still keeps its own.
    EXPECT_FALSE(d.room(a).absent.contains(kept));
    EXPECT_TRUE(d.room(b).absent.contains(kept));
}

// ---------------------------------------------------------------------------
// Refusals and silent drops

TEST(Dispatch, EveryRefusalAnswersTheSenderAloneAndChangesNothing) {
    const std::vector<CountryId> c = living(2);
    // Ann (1) owns the room Bob (2) is in; Cid (3) is greeted and in no room.
    struct Case {
        const char* what;
        std::function<void(Dispatch&)> setup;
        std::uint64_t conn;
        Up msg;
        std::string_view text;
    };
    const auto none = [](Dispatch&) {};
    const auto matched = [](Dispatch& d) { d.room(1).matched = true; };
    // Connection 4 is registered but never greeted, country 60000 does not exist, and no player
    // has id 99. Player ids follow join order, so Ann is 1, Bob 2 and any later joiner 3. A
    // matched room refuses the owner's configuring with the same text as a non-owner gets.
    const std::vector<Case> cases = {
        {"a request before the greeting", none, 4, up::ListRooms{}, "Say hello first"},
        {"chat before the greeting", none, 4, up::Chat{"hi"}, "Say hello first"},
        {"matchmaking from a room", none, 1, up::FindMatch{}, "Leave your room first"},
        {"matchmaking while a room is built",
         [](Dispatch& d) { EXPECT_TRUE(d.say(3, up::CreateRoom{"Mine", settings()}).empty()); }, 3,
         up::FindMatch{}, "Leave your room first"},
        {"configuring outside a room", none, 3, up::ConfigureRoom{settings()}, "Join a room first"},
        {"picking outside a room", none, 3, up::PickCountry{c[0]}, "Join a room first"},
        {"roles outside a room", none, 3, up::SetRoles{1, Roles{}}, "Join a room first"},
        {"chat outside a room", none, 3, up::Chat{"hi"}, "Join a room first"},
        {"a game message outside a room", none, 3, up::Game{client_msg::Resync{}}, "Join a room first"},
        {"configuring another's room", none, 2, up::ConfigureRoom{settings()},
         "Only the room's owner can change the game"},
        {"configuring a matched room", matched, 1, up::ConfigureRoom{settings()},
         "Only the room's owner can change the game"},
        {"configuring a started room", [](Dispatch& d) { d.room(1).started = true; }, 1,
         up::ConfigureRoom{settings()}, "The game has already started"},
        {"a world room without the world map", none, 1, up::ConfigureRoom{settings(MapSize::World)},
         "This server does not have the world map"},
        {"a pack the library lacks", none, 1, up::ConfigureRoom{settings(MapSize::Small, 7, {"nope"})},
         "This server does not have that content pack"},
        {"a country that does not exist", none, 2, up::PickCountry{CountryId{60000}},
         "You cannot play this country"},
        {"roles for a player not in the room", none, 1, up::SetRoles{99, only(&Roles::leader)},
         "No such player in this game"},
        {"roles from a plain member", none, 2, up::SetRoles{1, only(&Roles::leader)},
         "Only the country's leader can hand out roles"},
        {"a leader's roles for a player of another country",
         [&](Dispatch& d) {
             // Eve joins as player 3, Bob picks first and so leads `c[0]`, and Eve takes `c[1]`.
             // Bob's request then targets a player of another country.
             d.hello(5, "Eve");
             d.say(5, up::JoinRoom{1});
             d.say(2, up::PickCountry{c[0]});
             d.say(5, up::PickCountry{c[1]});
         },
         2, up::SetRoles{3, only(&Roles::industry)}, "Only the country's leader can hand out roles"},
        {"roles from the first player of a matched room",
         [&](Dispatch& d) {
             // In a matched room, Ann, the first player, has no owner rights over roles. Bob
             // picking `c[0]` makes him its leader and leaves Ann with no country.
             d.room(1).matched = true;
             d.say(2, up::PickCountry{c[0]});
         },
         1, up::SetRoles{2, only(&Roles::industry)}, "Only the country's leader can hand out roles"},
        {"the owner's roles for a spectator", none, 1, up::SetRoles{2, only(&Roles::industry)},
         "That player plays no country"},
        {"the clock of a matched room", matched, 1, time_msg(1, false),
         "The clock runs by itself in a matched game"},
        {"the clock from another member", none, 2, time_msg(1, false), "Only the room's owner controls time"},
        {"the clock of a decided game",
         [](Dispatch& d) {
             // A decided outcome in the simulation's state is enough for the clock to be refused.
             Victory v;
             v.outcome = victory::Draw{};
             d.room(1).host.sim.state.victory = v;
         },
         1, time_msg(1, false), "The game is over"},
    };
    // The same starting lobby for each case: Ann owns room 1 with Bob in it, Cid is in no room,
    // and connection 4 is only registered.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Dispatch d;
        d.hello(1, "Ann");
        d.hello(2, "Bob");
        d.hello(3, "Cid");
        d.server.connect(4);
        // The first room gets id 1, which the case setups rely on when they use `room(1)` and
        // `JoinRoom{1}`.
        ASSERT_EQ(d.create(1), 1u);
        d.say(2, up::JoinRoom{1});
        k.setup(d);
        // The dump is taken after the case's setup, so only the refused request itself is judged.
        const std::string before = state(d.server);
        // Exactly one message comes back, and it goes to the sender alone.
        EXPECT_EQ(lines(d.say(k.conn, k.msg)), lines(error(k.conn, k.text)));
        EXPECT_EQ(state(d.server), before);
    }
}

TEST(Dispatch, SomeMessagesAreDroppedWithoutAnswer) {
    Dispatch d;
    d.hello(1, "Ann");
    d.hello(2, "Bob");
    d.create(1);
    const std::string before = state(d.server);

    // An unregistered connection gets no answer, not even to a greeting, and the greeting does not
    // register it.
    EXPECT_TRUE(d.say(99, up::ListRooms{}).empty());
    EXPECT_TRUE(d.say(99, hello_msg("Zed", token_of("Zed"))).empty());
    EXPECT_FALSE(d.server.conns.contains(99));
    // A second greeting from an already greeted connection is dropped, and the first name is kept.
    EXPECT_TRUE(d.say(1, hello_msg("Other", token_of("Other"))).empty());
    // Cancelling without being queued is dropped, and so is chat that is blank or made only of
    // control characters once cleaned.
    EXPECT_TRUE(d.say(2, up::CancelMatch{}).empty());
    EXPECT_TRUE(d.say(1, up::Chat{" \t\u2003\n "}).empty());
    EXPECT_TRUE(d.say(1, up::Chat{"\x01\x02"}).empty());
    EXPECT_EQ(state(d.server), before);
}

// ---------------------------------------------------------------------------
// Requests

TEST(Chat, LinesAreCleanedSentToEveryMemberInPlayerOrderAndTheLast20Kept) {
    Dispatch d;
    d.hello(1, "Ann");
    d.hello(2, "Bob");
    d.hello(3, "Cid");
    d.create(2);
    d.say(3, up::JoinRoom{1});
    // The owner joins first, so player order differs from connection order: Bob 1, Cid 2, Ann 3.
    d.say(1, up::JoinRoom{1});  // players: Bob 1, Cid 2, Ann 3

    std::string long_text = "  ";
    // Each repeat is ten characters and a control byte, with the `é` taking two bytes. Cleaning
    // drops the 40 control bytes and the leading spaces, leaving 400 characters. These are then
    // cut to 300 characters, counted as characters and not bytes, which makes `kept` 30 repeats.
    for (int i = 0; i < 40; ++i) long_text += "\u00e9bcdefghij\x01";  // 400 characters kept, 40 dropped
    const std::string kept = [] {
        std::string s;
        for (int i = 0; i < 30; ++i) s += "\u00e9bcdefghij";
        return s;
    }();
    const Messages out = d.say(1, up::Chat{long_text});
    // The line goes to every member in player order, so to connections 2, 3, 1, with the sender
    // included.
    const Messages expected = {{2, down::Chat{"Ann", kept}}, {3, down::Chat{"Ann", kept}}, {1, down::Chat{"Ann", kept}}};
    EXPECT_EQ(lines(out), lines(expected));

    for (int i = 1; i <= 25; ++i) d.say(i % 2 ? 2 : 3, up::Chat{"line " + std::to_string(i)});
    ASSERT_EQ(d.room(1).chat.size(), 20u);
    d.hello(4, "Dan");
    const Messages joined = d.say(4, up::JoinRoom{1});
    ASSERT_GE(joined.size(), 22u);
    for (int i = 6; i <= 25; ++i) {
        // In a joiner's answer, the kept chat follows the first two messages, oldest first, each
        // addressed to the joiner.
        const auto& [to, msg] = joined[static_cast<std::size_t>(i - 6 + 2)];
        EXPECT_EQ(line(to, msg), line(4, down::Chat{i % 2 ? "Bob" : "Cid", "line " + std::to_string(i)}));
    }
}

TEST(Requests, LeavingTheRoomListAndTheQueue) {
    Dispatch d;
    d.hello(1, "Ann");
    d.hello(2, "Bob");
    d.hello(3, "Cid");
    d.create(3);

    // Leaving in no room still says so and gives the room list.
    EXPECT_EQ(lines(d.say(1, up::LeaveRoom{})),
              lines(Messages{{1, down::Left{}}, {1, down::Rooms{d.server.room_list()}}}));
    EXPECT_EQ(lines(d.say(1, up::ListRooms{})), lines(Messages{{1, down::Rooms{d.server.room_list()}}}));

    d.server.now = 10.0;
    // Alone in the queue, Ann gets a count of 1 and no time.
    EXPECT_EQ(lines(d.say(1, up::FindMatch{})), lines(Messages{{1, down::Queue{QueueInfo{1, std::nullopt}}}}));
    d.server.now = 12.0;
    EXPECT_EQ(lines(d.say(2, up::FindMatch{})),
              lines(Messages{{1, down::Queue{QueueInfo{2, 28}}}, {2, down::Queue{QueueInfo{2, 28}}}}));
    d.server.now = 15.0;
    // A second request keeps the first place in the queue.
    EXPECT_EQ(lines(d.say(1, up::FindMatch{})),
              lines(Messages{{1, down::Queue{QueueInfo{2, 25}}}, {2, down::Queue{QueueInfo{2, 25}}}}));
    // The repeated request did not move Ann's queue time.
    EXPECT_EQ(d.server.conns.at(1).queued_since, 10.0);

    EXPECT_EQ(lines(d.say(1, up::CancelMatch{})),
              lines(Messages{{1, down::Queue{std::nullopt}}, {2, down::Queue{QueueInfo{1, std::nullopt}}}}));
    EXPECT_FALSE(d.server.conns.at(1).queued_since);

    // A queued connection that goes away leaves the queue; the others hear of it.
    d.hello(4, "Dan");
    d.say(4, up::FindMatch{});
    // Only the connections still queued hear of the change. A second disconnect of the same id
    // produces nothing.
    EXPECT_EQ(lines(d.server.disconnect(2)), lines(Messages{{4, down::Queue{QueueInfo{1, std::nullopt}}}}));
    EXPECT_FALSE(d.server.conns.contains(2));
    EXPECT_TRUE(d.server.disconnect(2).empty());

    // Leaving a room: the others get the member list, the leaver the list of rooms.
    d.say(1, up::JoinRoom{1});
    // Leaving a room sends three messages: the member list to Cid, who remains in the room, and
    // then `Left` and the room list to Ann.
    const Messages left = d.say(1, up::LeaveRoom{});
    ASSERT_EQ(left.size(), 3u);
    EXPECT_EQ(left[0].first, 3u);
    EXPECT_TRUE(std::holds_alternative<down::Members>(left[0].second));
    EXPECT_EQ(line(left[1].first, left[1].second), line(1, down::Left{}));
    EXPECT_EQ(line(left[2].first, left[2].second), line(1, down::Rooms{d.server.room_list()}));
}

TEST(Requests, ConfiguringQueuesTheRebuildWithoutAnswer) {
    Dispatch d;
    d.hello(1, "Ann");
    const std::uint32_t id = d.create(1);
    // The rename is made directly on the room, and the job takes the room's current name rather
    // than a fresh one.
    d.room(id).name = "Renamed";
    EXPECT_TRUE(d.say(1, up::ConfigureRoom{settings(MapSize::Small, 99, {}, GameMode::Coop)}).empty());
    // Configuring queues one rebuild job. The job targets the existing room, records the asking
    // connection, carries no players and has 270 operation days.
    ASSERT_EQ(d.server.jobs.size(), 1u);
    const RoomJob& job = d.server.jobs.front();
    EXPECT_EQ(job.name, "Renamed");
    EXPECT_EQ(job.settings, settings(MapSize::Small, 99, {}, GameMode::Coop));
    EXPECT_EQ(job.target, id);
    EXPECT_EQ(job.conn, 1u);
    EXPECT_TRUE(job.players.empty());
    EXPECT_EQ(job.operation_days, 270);
    // Configuring does not set the connection's waiting-job flag.
    EXPECT_FALSE(d.server.conns.at(1).pending_job);

    // Once rebuilt, the room's content goes first to Ann, and the new seed is in the room's
    // settings.
    const Messages rebuilt = d.build();
    ASSERT_FALSE(rebuilt.empty());
    EXPECT_EQ(line(rebuilt[0].first, rebuilt[0].second),
              line(1, down::RoomContent{{}, testing::base_content()->fingerprint}));
    EXPECT_EQ(d.room(id).settings.seed, 99u);
}

TEST(Requests, PicksInACooperativeRoomJoinTheFirstAlliance) {
    const std::vector<CountryId> c = living(1);
    for (const GameMode mode : {GameMode::Coop, GameMode::Free}) {
        SCOPED_TRACE(static_cast<int>(mode));
        Dispatch d;
        d.hello(1, "Ann");
        d.hello(2, "Bob");
        const std::uint32_t id = d.create(1, mode);
        d.say(2, up::JoinRoom{id});
        Host& host = d.room(id).host;
        // Commands queued while the room was created and joined are cleared, so only those the
        // pick causes are counted.
        host.pending.clear();

        const Messages out = d.say(2, up::PickCountry{c[0]});
        const std::vector<std::string> sent = lines(out);
        // Four messages: the country and the leader's rights to Bob, the first to pick it, and
        // then the member list to connections 1 and 2.
        ASSERT_EQ(sent.size(), 4u);
        EXPECT_EQ(sent[0], line(2, down::Game{server_msg::Country{c[0]}}));
        EXPECT_EQ(sent[1], line(2, down::Game{server_msg::Roles{only(&Roles::leader)}}));
        EXPECT_NE(sent[2].find("\"Members\""), std::string::npos);
        EXPECT_EQ(sent[2].substr(0, 2), "1 ");
        EXPECT_EQ(sent[3].substr(0, 2), "2 ");
        // Only in a cooperative room does the pick queue an alliance command for the picked
        // country, as the last pending command.
        const bool allied = !host.pending.empty() &&
                            host.pending.back() == PlayerCommand{0, Command{cmd::SetAlliance{c[0], std::uint16_t{1}}}};
        EXPECT_EQ(allied, mode == GameMode::Coop);

        // Giving the country up issues nothing more.
        host.pending.clear();
        d.say(2, up::PickCountry{std::nullopt});
        // Giving the country up queues no alliance command in either mode.
        for (const PlayerCommand& p : host.pending) {
            EXPECT_FALSE(std::holds_alternative<cmd::SetAlliance>(p.second));
        }
    }
}

TEST(Requests, RolesComeFromTheCountrysLeaderOrTheOwnerOfAPlayersRoom) {
    const std::vector<CountryId> c = living(2);
    Dispatch d;
    d.hello(1, "Ann");
    d.hello(2, "Bob");
    d.hello(3, "Cid");
    const std::uint32_t id = d.create(1);
    d.say(2, up::JoinRoom{id});
    d.say(3, up::JoinRoom{id});
    // The first player to pick a country leads it, so Bob leads and Cid, picking the same country,
    // is not its leader.
    d.say(2, up::PickCountry{c[0]});  // Bob leads
    d.say(3, up::PickCountry{c[0]});  // Cid gets the staff

    // The leader hands out rights within the country.
    const Roles industry = only(&Roles::industry);
    Messages out = d.say(2, up::SetRoles{3, industry});
    // The player whose rights changed is told first, ahead of the three other messages.
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(line(out[0].first, out[0].second), line(3, down::Game{server_msg::Roles{industry}}));
    EXPECT_EQ(d.room(id).host.roles(3), industry);

    // The owner, playing no country, hands out rights in another one.
    d.say(3, up::PickCountry{c[1]});
    const Roles research = only(&Roles::research);
    out = d.say(1, up::SetRoles{3, research});
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(line(out[0].first, out[0].second), line(3, down::Game{server_msg::Roles{research}}));
    EXPECT_EQ(d.room(id).host.roles(3), research);
}

TEST(Time, TheOwnersFirstUnpausingStartsTheRoom) {
    Dispatch d;
    d.hello(1, "Ann");
    d.hello(2, "Bob");
    const std::uint32_t id = d.create(1, GameMode::Teams);
    d.say(2, up::JoinRoom{id});
    // Queued commands are cleared so the room starts from an empty command list.
    d.room(id).host.pending.clear();

    const Messages out = d.say(1, time_msg(2, false));
    ASSERT_EQ(out.size(), 4u);
    // The clock setting goes to every member in player order, followed by the room's state for
    // connections 1 and 2, showing it started and unpaused.
    EXPECT_EQ(line(out[0].first, out[0].second), line(1, down::Game{server_msg::Time{2, false}}));
    EXPECT_EQ(line(out[1].first, out[1].second), line(2, down::Game{server_msg::Time{2, false}}));
    for (std::size_t i = 2; i < 4; ++i) {
        EXPECT_EQ(out[i].first, i - 1);
        const auto* room = std::get_if<down::Room>(&out[i].second);
        ASSERT_NE(room, nullptr);
        EXPECT_TRUE(room->value.started);
        EXPECT_FALSE(room->value.paused);
    }
    EXPECT_TRUE(d.room(id).started);

    // Pausing and unpausing again starts nothing more.
    EXPECT_EQ(d.say(1, time_msg(2, true)).size(), 2u);
    EXPECT_EQ(d.say(1, time_msg(1, false)).size(), 2u);
    // A game message other than a time setting from any member reaches the host.
    const Messages snapshot = d.say(2, up::Game{client_msg::Resync{}});
    ASSERT_EQ(snapshot.size(), 1u);
    EXPECT_EQ(line(snapshot[0].first, snapshot[0].second), "2 {\"Game\":\"Snapshot\"}");
}

// ---------------------------------------------------------------------------
// Crash reports

TEST(CrashReports, OneAcceptedPerConnectionWhileFewerThan32Wait) {
    Dispatch d;
    d.server.connect(1);
    const up::CrashReport report{"1.0", "trace"};
    // An ungreeted connection may send a report and is thanked.
    EXPECT_EQ(lines(d.say(1, report)), lines(Messages{{1, down::Thanks{}}}));
    // Only one report per connection is accepted. Later reports are dropped silently, even after
    // the connection greets, and the report does not set a name.
    EXPECT_TRUE(d.say(1, report).empty());
    EXPECT_FALSE(d.server.conns.at(1).name);
    // The report does not stand in for a greeting, and after one the player may still send its own.
    d.say(1, hello_msg("Ann", token_of("Ann")));
    EXPECT_TRUE(d.say(1, report).empty());

    // Connections 2 to 32 add 31 reports, for 32 waiting in all.
    for (std::uint64_t conn = 2; conn <= 32; ++conn) {
        d.server.connect(conn);
        EXPECT_EQ(d.say(conn, report).size(), 1u);
    }
    ASSERT_EQ(d.server.crash_reports.size(), 32u);
    d.server.connect(40);
    // With 32 waiting, a new report is dropped and the connection is not marked, so it may send
    // again once the reports are taken.
    EXPECT_TRUE(d.say(40, report).empty());
    EXPECT_FALSE(d.server.conns.at(40).crash_reported);
    EXPECT_EQ(d.server.take_crash_reports().size(), 32u);
    EXPECT_TRUE(d.server.crash_reports.empty());
    EXPECT_EQ(d.say(40, report).size(), 1u);
}

TEST(CrashReports, TheVersionIsCleanedAndTheReportCut) {
    Dispatch d;
    struct Case {
        std::string version, report, kept_version, kept_report;
    };
    const std::string ascii(70'000, 'a');
    // The 65,535 `b` bytes are followed by the two-byte `é` at bytes 65,536 and 65,537. A byte cut
    // at 65,536 would split that character, so the whole character is dropped.
    const std::string split = std::string(65'535, 'b') + "\u00e9" + "cc";  // bytes 65,536 and 65,537: one character
    const std::vector<Case> cases = {
        {std::string(50, 'v'), ascii, std::string(40, 'v'), ascii.substr(0, 65'536)},
        {" 1.2\x01\n ", split, " 1.2 ", split.substr(0, 65'535)},
        {"1.0", "short report", "1.0", "short report"},
    };
    // Each case uses a new connection, since a connection's second report would be dropped.
    std::uint64_t conn = 0;
    for (const Case& c : cases) {
        d.server.connect(++conn);
        d.say(conn, up::CrashReport{c.version, c.report});
    }
    const auto taken = d.server.take_crash_reports();
    ASSERT_EQ(taken.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(taken[i].first, cases[i].kept_version);
        EXPECT_EQ(taken[i].second, cases[i].kept_report);
    }
}

// ---------------------------------------------------------------------------
// The request allowance

TEST(Allowance, ChatBurstsRefillWithLobbyTime) {
    Dispatch d;
    d.hello(1, "Ann");
    const std::uint32_t id = d.create(1);
    d.room(id).chat.clear();
    // Sets the connection's allowance to a full allowance, whatever was spent on the greeting and
    // the room.
    d.server.conns.at(1).allowance = limits::request_allowance * Conn::allowance_unit;

    // A full allowance covers 60 chat lines and no more. The 61st is refused and changes nothing.
    for (int i = 0; i < 60; ++i) ASSERT_EQ(d.say(1, up::Chat{"x"}).size(), 1u) << i;
    const std::string before = state(d.server);
    EXPECT_EQ(lines(d.say(1, up::Chat{"x"})), lines(error(1, too_many)));
    EXPECT_EQ(state(d.server), before);

    // Half a second of the server loop's steps gives back 10 units.
    for (int i = 0; i < 10; ++i) d.server.tick(0.05);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(d.say(1, up::Chat{"x"}).size(), 1u) << i;
    EXPECT_EQ(lines(d.say(1, up::Chat{"x"})), lines(error(1, too_many)));

    // A refused request spends nothing: one step later one unit is there.
    d.server.tick(0.05);
    EXPECT_EQ(d.say(1, up::Chat{"x"}).size(), 1u);
    EXPECT_EQ(lines(d.say(1, up::Chat{"x"})), lines(error(1, too_many)));

    // Never more than a full allowance, however long the wait.
    d.server.tick(3600.0);
    // The refill stops at a full allowance after an hour. Requests refused for other reasons still
    // pay: 60 refused picks use it all, and the next request meets the allowance refusal.
    for (int i = 0; i < 60; ++i) ASSERT_EQ(d.say(1, up::PickCountry{CountryId{60000}}).size(), 1u);
    EXPECT_EQ(lines(d.say(1, up::SetRoles{1, Roles{}})), lines(error(1, too_many)));
}

TEST(Allowance, JoinsAreDearAndTheRoomListAndGameMessagesFree) {
    Dispatch d;
    d.hello(1, "Ann");
    d.hello(2, "Bob");
    const std::uint32_t id = d.create(1);  // 10 units
    d.say(2, up::JoinRoom{id});
    d.say(1, up::LeaveRoom{});
    for (int i = 0; i < 5; ++i) {
        // After the create and five join-and-leave rounds, the allowance no longer covers a join
        // or a create.
        EXPECT_EQ(d.say(1, up::JoinRoom{id}).empty(), false);
        EXPECT_TRUE(d.server.conns.at(1).room.has_value()) << i;
        d.say(1, up::LeaveRoom{});
    }
    EXPECT_EQ(lines(d.say(1, up::JoinRoom{id})), lines(error(1, too_many)));
    EXPECT_FALSE(d.server.conns.at(1).room.has_value());
    EXPECT_EQ(lines(d.say(1, up::CreateRoom{"Mine", settings()})), lines(error(1, too_many)));

    // A thousand room lists and game messages all pass, so neither costs anything.
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(lines(d.say(1, up::ListRooms{})), lines(Messages{{1, down::Rooms{d.server.room_list()}}}));
        ASSERT_TRUE(d.say(2, up::Game{client_msg::Checksum{-5, 0}}).empty());
    }
    d.say(1, up::FindMatch{});
    d.say(1, up::CancelMatch{});
    d.server.connect(3);
    // A newly registered connection has its own allowance, and its crash report is thanked.
    EXPECT_EQ(d.say(3, up::CrashReport{"1", "r"}).size(), 1u);
}

}  // namespace
}  // namespace corvane::net::lobby
