// Polling the online session: the game class's `net_poll` against a scripted
// lobby run by the test on 127.0.0.1, which sends the lobby messages each test
// chooses and records what the player's side sends back; then a whole online
// game between two game objects and the real game server in this process.

#include "ext/online.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ext/game_fixture.hpp"
#include "ext/scripted_lobby.hpp"
#include "net/library.hpp"
#include "net/library_fixture.hpp"
#include "net/protocol.hpp"
#include "net/rules.hpp"
#include "server/server.hpp"
#include "sim/content/base.hpp"

namespace corvane::ext {
namespace {

using namespace std::chrono_literals;
using engine::Array;
using engine::Dictionary;
using engine::PackedStringArray;
using engine::Variant;
using net::lobby::Down;
using net::lobby::Up;
namespace up = net::lobby::up;
namespace down = net::lobby::down;
namespace server_msg = net::server_msg;
using Files = std::map<std::string, std::string>;
using fixture::ScriptedLobby;

/// How long a test waits for something to arrive before it fails.
constexpr auto patience = 20s;

/// The message of every failure to enter a room's world.
constexpr const char* cannot_load = "Your game cannot load this world (another version or other content packs)";

/// Lobby messages in their JSON form, for readable failures.
std::vector<std::string> texts(const std::vector<Up>& messages) {
    std::vector<std::string> out;
    for (const Up& m : messages) out.push_back(json::to_string(m));
    return out;
}

Dictionary event(const char* kind) { return Dictionary{{"kind", kind}}; }

/// The "kind" of every event, for readable failures.
std::vector<std::string> kinds(const Array& events) {
    std::vector<std::string> out;
    for (const Variant& e : events) {
        const Dictionary* d = e.get_if<Dictionary>();
        const Variant* kind = d ? d->find("kind") : nullptr;
        out.push_back(kind ? to_text(*kind) : "(no kind)");
    }
    return out;
}

bool has_kind(const Array& events, std::string_view kind) {
    for (const std::string& k : kinds(events)) {
        if (k == kind) return true;
    }
    return false;
}

/// The base pack's files as a script's pack Dictionary, with `extra` added.
Dictionary base_pack_with(const Files& extra) {
    Dictionary files;
    for (const auto& [name, text] : content::base_source().files) files.set(name, text);
    for (const auto& [name, text] : extra) files.set(name, text);
    return files;
}

/// The fingerprint a player's machine builds from these received packs.
std::uint64_t fingerprint_of(const std::vector<Files>& packs) {
    auto loaded = net::library::load_room_content(packs);
    EXPECT_TRUE(loaded.ok()) << (loaded.ok() ? "" : loaded.error());
    return loaded.ok() ? (*loaded)->fingerprint : 0;
}

/// The welcome of a host that seats the player as `player` in `country`, with `world`.
Down welcome(const Simulation& world, std::uint32_t player, std::optional<CountryId> country,
             std::uint32_t protocol = net::PROTOCOL_VERSION) {
    // Built in place: g++ 12 takes a temporary message's other alternatives for
    // uninitialized when it is moved into the variant.
    Down d{std::in_place_type<down::Game>};
    std::get<down::Game>(d).value = server_msg::Welcome{protocol, player, country, 2, false, net::Snapshot::of(world)};
    return d;
}

/// The session Dictionary right after connecting.
Dictionary fresh_session() {
    Dictionary d;
    d.set("online", true);
    d.set("server", "");
    d.set("in_room", false);
    d.set("player", -1);
    d.set("country", -1);
    d.set("speed", 1);
    d.set("paused", true);
    d.set("owner", false);
    d.set("behind", 0);
    d.set("roles", Dictionary());
    d.set("rooms", Array());
    d.set("members", Array());
    d.set("library", Array());
    d.set("room", Dictionary());
    d.set("queue", Dictionary());
    return d;
}

class PollTest : public fixture::EngineTest {
protected:
    /// The real session behind a connected game object.
    static Online& session(const Variant& g) {
        auto* online = dynamic_cast<Online*>(game(g).online.get());
        EXPECT_NE(online, nullptr);
        return *online;
    }

    static Dictionary info_of(const Variant& g) {
        const Variant info = call(g, "net_info");
        const Dictionary* d = info.get_if<Dictionary>();
        return d ? *d : Dictionary();
    }

    /// Calls `net_poll` until the events gathered satisfy `done`, or until
    /// `patience` has passed; every event gathered, in order.
    static Array poll_until(const Variant& g, const std::function<bool(const Array&)>& done) {
        Array events;
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (!done(events) && std::chrono::steady_clock::now() < deadline) {
            const Variant polled = call(g, "net_poll");
            const Array* batch = polled.get_if<Array>();
            EXPECT_NE(batch, nullptr);
            if (!batch) break;
            for (const Variant& e : *batch) events.push_back(e);
            if (batch->empty()) std::this_thread::sleep_for(2ms);
        }
        return events;
    }

    /// The events up to and including the first of `kind`.
    static Array poll_for(const Variant& g, std::string_view kind) {
        return poll_until(g, [&](const Array& events) { return has_kind(events, kind); });
    }

    /// Connects the game object to the scripted lobby and polls until the link is open.
    void connect(const Variant& g) {
        call(g, "net_connect", {lobby.url(), "Ada", "token-1"});
        EXPECT_EQ(poll_for(g, "connected"), Array{event("connected")});
        ++links_;
    }

    /// A new game object connected to the scripted lobby.
    Variant connected_game() {
        const Variant g = make_game();
        connect(g);
        return g;
    }

    /// The link of the game object connected last.
    std::size_t link() const { return links_ - 1; }

    /// Sends `messages`, then a chat line that marks their end, and returns
    /// the events polled before the marker's.
    Array events_of(const Variant& g, const std::vector<Down>& messages) {
        for (const Down& m : messages) lobby.send(link(), m);
        lobby.send(link(), down::Chat{"marker", "end"});
        const Variant marker = Dictionary{{"kind", "chat"}, {"from", "marker"}, {"text", "end"}};
        const Array events = poll_until(g, [&](const Array& so_far) {
            return !so_far.empty() && so_far[so_far.size() - 1] == marker;
        });
        EXPECT_TRUE(!events.empty() && events[events.size() - 1] == marker) << "the marker never came";
        Array before;
        for (std::size_t i = 0; i + 1 < events.size(); ++i) before.push_back(events[i]);
        return before;
    }

    ScriptedLobby lobby;

private:
    std::size_t links_ = 0;
};

// ---------------------------------------------------------------------------
// The link

TEST_F(PollTest, OfflineThereIsNothingAndAnOpenedLinkIsGreetedOnce) {
    const Variant g = make_game();
    EXPECT_EQ(call(g, "net_poll"), Variant(Array{}));

    // The game runs another content than the base one; the greeting still
    // carries the base content's fingerprint.
    const Dictionary isles = base_pack_with({{"maps.toml", net::fixture::sample_map("isle")}});
    ASSERT_EQ(call(g, "load_content", {Array{isles}, 5}), Variant(""));
    ASSERT_NE(game(g).sim->content->fingerprint, content::Content::base()->fingerprint);

    call(g, "net_connect", {lobby.url(), "Ada", "token-1"});
    EXPECT_EQ(poll_for(g, "connected"), Array{event("connected")});
    EXPECT_EQ(call(g, "net_poll"), Variant(Array{}));

    // The greeting went out before the event came back: it precedes a request made afterwards.
    call(g, "net_chat", {"after"});
    const std::vector<Up> received = lobby.wait_received(0, 2);
    const up::Hello greeting{.protocol = 11,
                             .version = "0.1.0-alpha.11",
                             .name = "Ada",
                             .token = "token-1",
                             .content = content::Content::base()->fingerprint,
                             .rules = net::protocol::rules_value()};
    EXPECT_EQ(texts(received), texts({greeting, up::Chat{"after"}}));
    call(g, "net_disconnect");
}

TEST_F(PollTest, AServerThatClosesTheLinkEndsTheSession) {
    const Variant g = connected_game();
    const Simulation* world = game(g).sim.get();
    game(g).clock = 0.25;

    lobby.close(link());
    Dictionary closed = event("closed");
    closed.set("reason", "");
    EXPECT_EQ(poll_for(g, "closed"), Array{closed});
    EXPECT_EQ(call(g, "is_online"), Variant(false));
    EXPECT_EQ(call(g, "net_info"), Variant(Dictionary{{"online", false}}));
    EXPECT_EQ(game(g).sim.get(), world);
    EXPECT_EQ(game(g).clock, 0.25);
    EXPECT_EQ(call(g, "net_poll"), Variant(Array{}));
}

// ---------------------------------------------------------------------------
// Lobby messages

TEST_F(PollTest, LobbyMessagesBecomeEventsAndTheSessionKeepsThem) {
    const Variant g = connected_game();

    net::lobby::RoomInfo room;
    room.id = 7;
    room.name = "Duel";
    room.owner = "Bea";
    room.seed = 99;
    const net::lobby::Member bea{1, "Bea", CountryId{4}, true, {}};
    const net::lobby::Member ada{2, "Ada", std::nullopt, false, {}};
    const net::LibraryPack isles{"isles", "Isles", "1.2", true, {"isle"}};
    Dictionary hello = event("hello");
    hello.set("server", "Lobby");
    Dictionary chat = event("chat");
    chat.set("from", "Bea");
    chat.set("text", "hi there");
    Dictionary error = event("error");
    error.set("message", "there is no such room");

    struct Case {
        const char* what;
        Down message;
        Array events;
        /// The keys of `net_info` that change, with their new values.
        Dictionary changed;
    };
    const std::vector<Case> cases = {
        {"hello", down::Hello{11, "Lobby"}, {hello}, {{"server", "Lobby"}}},
        {"library", down::Library{{isles}}, {event("library")}, {{"library", Array{online::pack_dict(isles)}}}},
        {"rooms", down::Rooms{{room}}, {event("rooms")}, {{"rooms", Array{online::room_dict(room)}}}},
        {"room", down::Room{room}, {event("room")}, {{"room", online::room_dict(room)}}},
        {"members",
         down::Members{{bea, ada}},
         {event("members")},
         {{"members", Array{online::member_dict(bea), online::member_dict(ada)}}}},
        {"chat", down::Chat{"Bea", "hi there"}, {chat}, {}},
        {"error", down::Error{"there is no such room"}, {error}, {}},
        {"queue",
         down::Queue{net::lobby::QueueInfo{2, 17}},
         {event("queue")},
         {{"queue", Dictionary{{"waiting", 2}, {"opens_in", 17}}}}},
        {"thanks", down::Thanks{}, {}, {}},
        // Leaving empties the members and the room; the room list, the library
        // and the matchmaking status stay.
        {"left", down::Left{}, {event("left")}, {{"members", Array{}}, {"room", Dictionary()}}},
        {"queue cleared", down::Queue{std::nullopt}, {event("queue")}, {{"queue", Dictionary()}}},
    };
    Dictionary expected = fresh_session();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(events_of(g, {c.message}), c.events);
        for (const auto& [key, value] : c.changed) expected.set(key, value);
        EXPECT_EQ(call(g, "net_info"), Variant(expected));
    }
    EXPECT_EQ(call(g, "is_online"), Variant(true));
    call(g, "net_disconnect");
}

TEST_F(PollTest, RoomContentIsBuiltCheckedAndItsCataloguesHandedOver) {
    const Variant g = connected_game();
    Online& s = session(g);
    const std::uint64_t base = content::Content::base()->fingerprint;

    // The base pack alone, as the server sends it: no event, the content kept.
    EXPECT_EQ(events_of(g, {down::RoomContent{{}, base}}), Array{});
    ASSERT_NE(s.room_content, nullptr);
    EXPECT_EQ(s.room_content->fingerprint, base);

    // Packs that do not build: the loader's text, leaving the room, no content.
    const std::vector<Files> broken = {{{"pack.toml", "id = "}}};
    auto refused = net::library::load_room_content(broken);
    ASSERT_FALSE(refused.ok());
    Dictionary not_built = event("error");
    not_built.set("message", cannot_load);
    not_built.set("detail", refused.error());
    EXPECT_EQ(events_of(g, {down::RoomContent{broken, base}}), Array{not_built});
    EXPECT_EQ(s.room_content, nullptr);

    // Packs that build to another content than the server's.
    const std::vector<Files> isles = {net::fixture::pack_b().files};
    EXPECT_EQ(events_of(g, {down::RoomContent{isles, fingerprint_of(isles)}}), Array{});
    ASSERT_NE(s.room_content, nullptr);
    Dictionary differs = event("error");
    differs.set("message", cannot_load);
    differs.set("detail", "fingerprint differs");
    EXPECT_EQ(events_of(g, {down::RoomContent{isles, base}}), Array{differs});
    EXPECT_EQ(s.room_content, nullptr);

    // A pack with a catalogue: one "translations" event, and the content kept.
    const std::vector<Files> translated = {
        {{"pack.toml", net::fixture::manifest("T", "Tee")},
         {"locale/de.po", "msgid \"\"\nmsgstr \"Language: de\\n\"\n\nmsgid \"Hello\"\nmsgstr \"Hallo\"\n"}}};
    const std::uint64_t fingerprint = fingerprint_of(translated);
    Dictionary translations = event("translations");
    translations.set("locales", Dictionary{{"de", Dictionary{{"Hello", "Hallo"}}}});
    EXPECT_EQ(events_of(g, {down::RoomContent{translated, fingerprint}}), Array{translations});
    ASSERT_NE(s.room_content, nullptr);
    EXPECT_EQ(s.room_content->fingerprint, fingerprint);

    // Each refusal left the room once; nothing else was sent after the greeting.
    const std::vector<Up> received = lobby.wait_received(link(), 3);
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(texts({received[1], received[2]}), texts({up::LeaveRoom{}, up::LeaveRoom{}}));
    call(g, "net_disconnect");
}

// ---------------------------------------------------------------------------
// Game messages

TEST_F(PollTest, WelcomesReplaceTheWorldAndKeepTheFirstContentAside) {
    const Variant g = make_game();
    const Dictionary isles = base_pack_with({{"maps.toml", net::fixture::sample_map("isle")}});
    ASSERT_EQ(call(g, "load_content", {Array{isles}, 5}), Variant(""));
    const std::shared_ptr<const content::Content> loaded = game(g).sim->content;
    connect(g);
    const Simulation& host_world = *game(shared()).sim;

    // No room content came: the welcome joins on the base content, whatever the game ran.
    game(g).clock = 0.5;
    EXPECT_EQ(events_of(g, {welcome(host_world, 3, CountryId{2})}), Array{event("world")});
    const Simulation* first = game(g).sim.get();
    EXPECT_EQ(first->content, content::Content::base());
    EXPECT_EQ(first->checksum(), host_world.checksum());
    EXPECT_EQ(game(g).local_content, loaded);
    EXPECT_EQ(game(g).clock, 0.0);
    Dictionary info = info_of(g);
    EXPECT_EQ(*info.find("in_room"), Variant(true));
    EXPECT_EQ(*info.find("player"), Variant(3));
    EXPECT_EQ(*info.find("country"), Variant(2));

    // A rebuilt room welcomes again: a new client and world; the content set aside stays.
    EXPECT_EQ(events_of(g, {welcome(host_world, 4, CountryId{1})}), Array{event("world")});
    EXPECT_NE(game(g).sim.get(), first);
    EXPECT_EQ(game(g).local_content, loaded);
    EXPECT_EQ(*info_of(g).find("player"), Variant(4));

    // A welcome of another protocol: an error, leaving the room, the client and world kept.
    const Simulation* second = game(g).sim.get();
    Dictionary refused = event("error");
    refused.set("message", cannot_load);
    refused.set("detail", "protocol 10 on the host, 11 here");
    EXPECT_EQ(events_of(g, {welcome(host_world, 5, CountryId{0}, 10)}), Array{refused});
    EXPECT_EQ(game(g).sim.get(), second);
    info = info_of(g);
    EXPECT_EQ(*info.find("in_room"), Variant(true));
    EXPECT_EQ(*info.find("player"), Variant(4));
    const std::vector<Up> received = lobby.wait_received(0, 2);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(texts({received[1]}), texts({up::LeaveRoom{}}));
    call(g, "net_disconnect");
}

TEST_F(PollTest, GameMessagesGoToTheClientUntilThePlayerLeaves) {
    const Variant g = connected_game();
    ASSERT_EQ(events_of(g, {down::RoomContent{{}, content::Content::base()->fingerprint},
                            welcome(*game(shared()).sim, 3, CountryId{2})}),
              Array{event("world")});
    Online& s = session(g);
    const Simulation* world = game(g).sim.get();
    const std::int64_t hour = world->state.date.hours;
    const Command war = cmd::DeclareWar{CountryId{2}, CountryId{5}};
    const auto with_country = [](const char* kind, std::int64_t country) {
        Dictionary out = event(kind);
        out.set("country", country);
        return out;
    };
    Dictionary refused = event("refused");
    refused.set("reason", "not your country");

    EXPECT_EQ(events_of(g, {down::Game{server_msg::Time{4, true}}}), Array{with_country("time", 2)});
    EXPECT_EQ(s.client->speed, 4);
    EXPECT_TRUE(s.client->paused);
    EXPECT_EQ(events_of(g, {down::Game{server_msg::Country{CountryId{6}}}}), Array{with_country("country", 6)});
    EXPECT_EQ(events_of(g, {down::Game{server_msg::Roles{net::Roles{true, false, false, false, {}}}}}),
              Array{with_country("roles", 6)});
    EXPECT_TRUE(s.client->roles.leader);
    EXPECT_EQ(events_of(g, {down::Game{server_msg::Country{std::nullopt}}}), Array{with_country("country", -1)});
    EXPECT_EQ(events_of(g, {down::Game{server_msg::Refused{war, "not your country"}}}), Array{refused});
    ASSERT_EQ(s.client->refused.size(), 1u);
    EXPECT_EQ(s.client->refused[0].second, "not your country");

    // Turns and snapshots wait in the client for the frame clock.
    EXPECT_EQ(events_of(g, {down::Game{server_msg::Turn{hour, true, {}}},
                            down::Game{server_msg::Turn{hour + 1, true, {}}},
                            down::Game{server_msg::Snapshot{net::Snapshot::of(*world)}}}),
              Array{});
    EXPECT_EQ(*info_of(g).find("behind"), Variant(2));
    EXPECT_TRUE(s.client->pending.has_value());

    // Leaving drops the client with its turns, the members and the room, and keeps the room's content.
    s.members = {net::lobby::Member{3, "Ada", CountryId{2}, false, {}}};
    s.room = net::lobby::RoomInfo{};
    EXPECT_EQ(events_of(g, {down::Left{}}), Array{event("left")});
    EXPECT_FALSE(s.client.has_value());
    EXPECT_TRUE(s.members.empty());
    EXPECT_FALSE(s.room.has_value());
    EXPECT_NE(s.room_content, nullptr);

    // The world stays and stands still, whatever the frames ask.
    const std::uint64_t checksum = world->checksum();
    for (int frame = 0; frame < 3; ++frame) call(g, "advance", {1.0, false, 4, 2});
    EXPECT_EQ(game(g).sim.get(), world);
    EXPECT_EQ(world->state.date.hours, hour);
    EXPECT_EQ(world->checksum(), checksum);
    // Game messages without a client: dropped silently.
    EXPECT_EQ(events_of(g, {down::Game{server_msg::Turn{hour, true, {}}}}), Array{});
    call(g, "advance", {1.0, false, 4, 2});
    EXPECT_EQ(world->state.date.hours, hour);
    call(g, "net_disconnect");
}

TEST_F(PollTest, WithoutAClientOnlyARefusalIsReported) {
    const Variant g = connected_game();
    const Simulation& world = *game(g).sim;
    Dictionary refused = event("refused");
    refused.set("reason", "spectators cannot give orders");
    const std::vector<Down> messages = {
        down::Game{server_msg::Time{3, false}},
        down::Game{server_msg::Country{CountryId{1}}},
        down::Game{server_msg::Roles{net::Roles{true, true, true, true, {}}}},
        down::Game{server_msg::Turn{world.state.date.hours, true, {}}},
        down::Game{server_msg::Snapshot{net::Snapshot::of(world)}},
        down::Game{server_msg::Refused{cmd::SetAi{CountryId{1}, true}, "spectators cannot give orders"}},
    };
    EXPECT_EQ(events_of(g, messages), Array{refused});
    EXPECT_FALSE(session(g).client.has_value());
    EXPECT_EQ(call(g, "net_info"), Variant(fresh_session()));
    call(g, "net_disconnect");
}

// ---------------------------------------------------------------------------
// A whole online game

class OnlineGame : public fixture::EngineTest {
protected:
    /// Polls both game objects and runs a frame of each until `done`, or
    /// until `patience` has passed. Every event of each, in order.
    static std::pair<Array, Array> play_until(const Variant& a, const Variant& b,
                                              const std::function<bool(const Array&, const Array&)>& done) {
        Array events_a;
        Array events_b;
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (!done(events_a, events_b) && std::chrono::steady_clock::now() < deadline) {
            append(events_a, call(a, "net_poll"));
            append(events_b, call(b, "net_poll"));
            call(a, "advance", {1.0 / 60.0, false, 1, -1});
            call(b, "advance", {1.0 / 60.0, false, 1, -1});
            std::this_thread::sleep_for(5ms);
        }
        return {events_a, events_b};
    }

    static void append(Array& events, const Variant& polled) {
        const Array* batch = polled.get_if<Array>();
        ASSERT_NE(batch, nullptr);
        for (const Variant& e : *batch) events.push_back(e);
    }

    /// One key of `net_info`; nil when it is missing.
    static Variant info(const Variant& g, const char* key) {
        const Variant d = call(g, "net_info");
        const Dictionary* dict = d.get_if<Dictionary>();
        const Variant* value = dict ? dict->find(key) : nullptr;
        return value ? *value : Variant();
    }

    static const net::Client& client(const Variant& g) {
        const auto* online = dynamic_cast<const Online*>(game(g).online.get());
        EXPECT_TRUE(online && online->client);
        return *online->client;
    }
};

TEST_F(OnlineGame, TwoPlayersPlayTheSameWorldInLockstep) {
    serve::ServerConfig config;
    config.name = "Loopback";
    auto spawned = serve::spawn(config, net::Library::base_only());
    ASSERT_TRUE(spawned.ok()) << spawned.error();
    serve::ServerHandle server = std::move(spawned).value();
    const std::string url = "ws://127.0.0.1:" + std::to_string(server.addr.port) + "/";

    const Variant a = make_game();
    const Variant b = make_game();
    call(a, "net_connect", {url, "Ada", "adatoken00000000001"});
    call(b, "net_connect", {url, "Bea", "beatoken00000000002"});
    auto [greeted_a, greeted_b] = play_until(
        a, b, [](const Array& x, const Array& y) { return has_kind(x, "rooms") && has_kind(y, "rooms"); });
    ASSERT_EQ(kinds(greeted_a), (std::vector<std::string>{"connected", "hello", "library", "rooms"}));
    ASSERT_EQ(kinds(greeted_b), (std::vector<std::string>{"connected", "hello", "library", "rooms"}));
    EXPECT_EQ(info(a, "server"), Variant("Loopback"));

    // Ada opens a Small room and gets its world; Bea joins it.
    call(a, "net_create_room", {"Duel", 0, 1936, PackedStringArray{}, 0});
    auto [created, none] =
        play_until(a, b, [](const Array& x, const Array&) { return has_kind(x, "world") && has_kind(x, "members"); });
    ASSERT_TRUE(has_kind(created, "world")) << testing::PrintToString(kinds(created));
    const Variant room_info = info(a, "room");
    const Dictionary* room_dict = room_info.get_if<Dictionary>();
    ASSERT_TRUE(room_dict && room_dict->find("id"));
    const Variant room = *room_dict->find("id");
    call(b, "net_join_room", {room});
    auto [seen, joined] = play_until(a, b, [](const Array&, const Array& y) { return has_kind(y, "world"); });
    ASSERT_TRUE(has_kind(joined, "world")) << testing::PrintToString(kinds(joined));
    EXPECT_EQ(game(a).sim->geo.width, 1000u) << "a Small map";

    // Each picks a country; the owner starts the clock at the fastest speed.
    call(a, "net_pick_country", {0});
    call(b, "net_pick_country", {1});
    play_until(a, b, [](const Array& x, const Array& y) { return has_kind(x, "roles") && has_kind(y, "roles"); });
    EXPECT_EQ(info(a, "country"), Variant(0));
    EXPECT_EQ(info(b, "country"), Variant(1));
    const std::int64_t start = game(a).sim->state.date.hours;
    call(a, "net_set_time", {4, false});

    // Some days in, Ada declares war on Bea's country; some days later the owner pauses.
    play_until(a, b, [&](const Array&, const Array&) {
        return game(a).sim->state.date.hours >= start + 48 && game(b).sim->state.date.hours >= start + 48;
    });
    call(a, "declare_war", {0, 1});
    play_until(a, b, [&](const Array&, const Array&) {
        return game(a).sim->state.date.hours >= start + 96 && game(b).sim->state.date.hours >= start + 96;
    });
    call(a, "net_set_time", {4, true});
    play_until(a, b, [&](const Array&, const Array&) {
        return client(a).paused && client(b).paused && client(a).turns.empty() && client(b).turns.empty();
    });

    const Simulation& world_a = *game(a).sim;
    const Simulation& world_b = *game(b).sim;
    EXPECT_GE(world_a.state.date.hours, start + 96);
    EXPECT_EQ(world_a.state.date.hours, world_b.state.date.hours);
    EXPECT_EQ(world_a.checksum(), world_b.checksum());
    EXPECT_EQ(call(b, "at_war", {0, 1}), Variant(true)) << "Ada's order reached Bea's world";
    EXPECT_EQ(client(a).resyncs, 0u);
    EXPECT_EQ(client(b).resyncs, 0u);
    EXPECT_TRUE(client(a).refused.empty());

    // Bea leaves the room: "left", and her world stays where it was.
    const Simulation* kept = game(b).sim.get();
    const std::uint64_t checksum = kept->checksum();
    call(b, "net_leave_room");
    auto [rest, left] = play_until(a, b, [](const Array&, const Array& y) { return has_kind(y, "left"); });
    ASSERT_TRUE(has_kind(left, "left")) << testing::PrintToString(kinds(left));
    EXPECT_EQ(info(b, "in_room"), Variant(false));
    EXPECT_EQ(game(b).sim.get(), kept);
    EXPECT_EQ(kept->checksum(), checksum);

    call(a, "net_disconnect");
    call(b, "net_disconnect");
}

}  // namespace
}  // namespace corvane::ext
