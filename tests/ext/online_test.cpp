// The game class's online session against a small WebSocket lobby run by the
// test on 127.0.0.1: connecting and disconnecting, what each lobby request puts
// on the wire, the session Dictionary, and the game client's messages and
// failure as the frame clock meets them. The conversions between script values
// and lobby records are checked on their own at the end.

#include "ext/online.hpp"

#include "server/asio.hpp"

#include <sys/socket.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ext/game_fixture.hpp"
#include "net/protocol.hpp"

namespace corvane::ext {
namespace {

using namespace std::chrono_literals;
using engine::Array;
using engine::Dictionary;
using engine::PackedInt32Array;
using engine::PackedInt64Array;
using engine::PackedStringArray;
using engine::Variant;
using net::lobby::Up;
namespace up = net::lobby::up;
namespace asio = serve::asio;
namespace beast = serve::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

/// How long a test waits for the server to see something before it fails.
constexpr auto patience = 10s;

/// What the server saw of one link.
struct Link {
    /// Every lobby message received, in order ("bad frame" links record none).
    std::vector<Up> received;
    /// The player's side ended the link.
    bool closed = false;
};

/// A lobby stand-in: accepts WebSocket links on 127.0.0.1 (a port of the
/// system's choice), each served by a thread of its own, and records every
/// lobby message it receives. It never answers. Dropping it shuts every socket
/// down, which ends the calls still waiting, and joins its threads.
class Lobby {
public:
    // loop_ is declared before acceptor_, so it already exists when the acceptor is built from it.
    // Port 0 lets the system pick a free port, which is read back for url(). The accept thread
    // starts only after the acceptor is listening.
    Lobby() : acceptor_(loop_, {asio::ip::make_address("127.0.0.1"), 0}) {
        port_ = acceptor_.local_endpoint().port();
        accepting_ = std::thread([this] { accept_loop(); });
    }

    // stopping_ is set under the lock so that an accept which returns after the shutdown leaves
    // without recording a link. Shutting the listening socket down wakes the blocking accept.
    // Shutting each link down makes its blocking ws.read fail, so that serve thread marks the link
    // closed and returns.
    ~Lobby() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            ::shutdown(acceptor_.native_handle(), SHUT_RDWR);
            for (const int fd : sockets_) ::shutdown(fd, SHUT_RDWR);
        }
        // The accept thread is joined first because it is the only code that appends to serving_.
        // After this join the vector no longer changes while it is walked. The lock is released
        // before any join, since serve threads need mutex_ to finish.
        accepting_.join();
        for (std::thread& t : serving_) t.join();
    }

    std::string url() const { return "ws://127.0.0.1:" + std::to_string(port_); }

    /// The links once `done` holds for them, or as they are after `patience`.
    std::vector<Link> wait(const std::function<bool(const std::vector<Link>&)>& done) {
        // The predicate is checked under the lock on each notify. The result is a copy of links_
        // whether or not `done` ever held, so a timeout shows up as failed expectations in the
        // caller rather than as a hang.
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, patience, [&] { return done(links_); });
        return links_;
    }

    /// The links once link `index` has received `count` messages (or after `patience`).
    std::vector<Link> wait_received(std::size_t index, std::size_t count) {
        // The lambda captures index and count by value; it runs inside wait() under the lobby's
        // lock each time a link changes.
        return wait([=](const std::vector<Link>& links) {
            return links.size() > index && links[index].received.size() >= count;
        });
    }

    /// The links once link `index` has ended (or after `patience`).
    std::vector<Link> wait_closed(std::size_t index) {
        return wait([=](const std::vector<Link>& links) { return links.size() > index && links[index].closed; });
    }

private:
    // Links get their index in accept order, so the first connection of a test is link 0 and a
    // reconnect becomes link 1.
    void accept_loop() {
        for (;;) {
            // The socket is held by a shared_ptr and copied into the serving thread's lambda, so
            // it outlives this loop iteration.
            auto socket = std::make_shared<tcp::socket>(loop_);
            beast::error_code error;
            acceptor_.accept(*socket, error);
            // The lock is taken only after accept returns, so the destructor can take it and shut
            // the acceptor down while this thread is still blocked in accept.
            std::lock_guard lock(mutex_);
            // On an accept error or a stop in progress the thread returns. A socket accepted
            // during a stop is dropped without a link.
            if (error || stopping_) return;
            // The raw descriptor is kept so the destructor can shut this link down and end the
            // serve thread's blocking read.
            sockets_.push_back(socket->native_handle());
            const std::size_t index = links_.size();
            links_.emplace_back();
            serving_.emplace_back([this, socket, index] { serve(*socket, index); });
        }
    }

    void serve(tcp::socket& socket, std::size_t index) {
        // The stream wraps a reference to the socket, so the socket's lifetime stays with the
        // shared_ptr held by the thread.
        websocket::stream<tcp::socket&> ws(socket);
        beast::error_code error;
        // A failed handshake skips the read loop, and the link is marked closed with nothing
        // received.
        ws.accept(error);
        while (!error) {
            beast::flat_buffer buffer;
            ws.read(buffer, error);
            if (error) break;
            // The frame is copied into a string and viewed as bytes, then decoded as a lobby
            // message. Decoding is held to the same inflate limit the protocol defines for upward
            // traffic.
            const std::string bytes = beast::buffers_to_string(buffer.data());
            const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
            auto message = net::protocol::decode<Up>({data, bytes.size()}, net::limits::up_inflate);
            std::lock_guard lock(mutex_);
            // A frame that does not decode is not recorded, but waiters are still notified so they
            // re-check their predicate.
            if (message.ok()) links_[index].received.push_back(std::move(message).value());
            changed_.notify_all();
        }
        // Any read error ends the link: the player closing, a broken connection, or the
        // destructor's shutdown.
        std::lock_guard lock(mutex_);
        links_[index].closed = true;
        changed_.notify_all();
    }

    asio::io_context loop_;
    tcp::acceptor acceptor_;
    std::uint16_t port_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;
    std::vector<Link> links_;
    std::vector<int> sockets_;
    std::vector<std::thread> serving_;
    std::thread accepting_;
};

/// Lobby messages in their JSON form, for readable failures.
std::vector<std::string> texts(const std::vector<Up>& messages) {
    std::vector<std::string> out;
    // Comparing the JSON text of each message gives a readable difference when two message lists
    // disagree.
    for (const Up& m : messages) out.push_back(json::to_string(m));
    return out;
}

/// The session Dictionary right after connecting.
Dictionary fresh_session() {
    // There are 15 keys, in the order net_info reports them; SessionDictionaryInARoomWorld checks
    // this order. In this fresh state player and country are -1 (none), speed is 1, and the game
    // is paused.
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

class OnlineTest : public fixture::EngineTest {
protected:
    /// The real session behind a connected game object.
    static Online& session(const Variant& g) {
        auto* online = dynamic_cast<Online*>(game(g).online.get());
        EXPECT_NE(online, nullptr);
        return *online;
    }

    /// The session Dictionary of `net_info` (empty should the call not give one).
    static Dictionary info_of(const Variant& g) {
        const Variant info = call(g, "net_info");
        const Dictionary* d = info.get_if<Dictionary>();
        EXPECT_NE(d, nullptr);
        return d ? *d : Dictionary();
    }

    /// Puts the session into the room world of a host that welcomed it as
    /// player 3 playing country 2: a game client on the running game's world.
    /// Returns the world the host sent, as a joined room would run it.
    static Simulation join_room(const Variant& g) {
        // The Welcome carries a snapshot of the game's own running world, so the world the client
        // joins matches the local one.
        const Simulation& sim = *game(g).sim;
        net::server_msg::Welcome welcome{net::PROTOCOL_VERSION, 3, CountryId{2}, 2, false, net::Snapshot::of(sim)};
        auto joined = net::Client::join(welcome, sim.content);
        EXPECT_TRUE(joined.ok());
        auto [client, world] = std::move(joined).value();
        // Only the client is installed in the session. The returned world is not put into the
        // game, so each caller decides whether to swap it in (only
        // DisconnectingKeepsTheJoinedWorldAndZeroesTheClock does).
        session(g).client = std::move(client);
        return std::move(world);
    }

    // Each test gets a fresh lobby. Destroying it after the test shuts down any link still open
    // and joins its threads.
    Lobby lobby;
};

TEST_F(OnlineTest, SessionDictionaryOfflineAndRightAfterConnecting) {
    const Variant g = make_game();
    EXPECT_EQ(call(g, "net_info"), Variant(Dictionary{{"online", false}}));
    EXPECT_EQ(call(g, "is_online"), Variant(false));

    // A clock value that is not zero shows that connecting leaves the frame clock alone; compare
    // disconnecting, which zeroes it.
    game(g).clock = 0.25;
    const Simulation* world = game(g).sim.get();
    call(g, "net_connect", {lobby.url(), "Ada", "token1"});
    EXPECT_EQ(call(g, "is_online"), Variant(true));
    EXPECT_EQ(call(g, "net_info"), Variant(fresh_session()));
    EXPECT_EQ(session(g).name, "Ada");
    EXPECT_EQ(session(g).token, "token1");
    // Connecting keeps the same Simulation object; no new world is made.
    EXPECT_EQ(game(g).sim.get(), world);
    EXPECT_EQ(game(g).clock, 0.25);
    call(g, "net_disconnect");
}

TEST_F(OnlineTest, RequestsPutTheirMessagesOnTheWire) {
    const Variant g = make_game();
    call(g, "net_connect", {lobby.url(), "Ada", "t"});

    Dictionary roles;
    roles.set("leader", 1);
    roles.set("staff", true);
    roles.set("armies", Array{3, 4});
    // Only staff and the armies list are set, because leader is given as the integer 1, and only a
    // real bool true turns a role on (see RolesFromScriptValues).
    const net::Roles sent_roles{false, false, false, true, {ArmyId{3}, ArmyId{4}}};
    // The duplicate "alpha" is sent as given; pack lists are not deduplicated.
    const PackedStringArray packs{"alpha", "beta", "alpha"};

    struct Case {
        std::string method;
        std::vector<Variant> args;
        Up expected;
    };
    // Traced clamps: create_room size -3 gives Small and 9 gives World; seeds -5 and INT64_MIN
    // both floor to 0; modes 99 and -2 give Coalition and Free. configure_room keeps seed
    // INT64_MAX. set_time speeds 9 and -1 clamp to 4 and 0. Country 65537 becomes 1, keeping the
    // low 16 bits. A player or room of 2^32+n becomes n, and room -1 becomes 4294967295 (low 32
    // bits). set_player sends its new country and ignores its old one. Chat text keeps its spaces
    // and newline.
    const std::vector<Case> cases = {
        {"net_list_rooms", {}, up::ListRooms{}},
        {"net_find_match", {true}, up::FindMatch{}},
        {"net_find_match", {false}, up::CancelMatch{}},
        {"net_create_room",
         {"Room", -3, -5, PackedStringArray{}, 99},
         up::CreateRoom{"Room", {net::MapSize::Small, 0, {}, net::GameMode::Coalition}}},
        {"net_create_room",
         {"", 9, -1 - INT64_MAX, packs, -2},
         up::CreateRoom{"", {net::MapSize::World, 0, {"alpha", "beta", "alpha"}, net::GameMode::Free}}},
        {"net_configure_room",
         {2, INT64_MAX, packs, 3},
         up::ConfigureRoom{{net::MapSize::Large, 9223372036854775807u, {"alpha", "beta", "alpha"},
                            net::GameMode::Operation}}},
        {"net_set_time", {9, false}, up::Game{net::client_msg::Time{4, false}}},
        {"net_set_time", {-1, true}, up::Game{net::client_msg::Time{0, true}}},
        {"net_pick_country", {-1}, up::PickCountry{std::nullopt}},
        {"net_pick_country", {65537}, up::PickCountry{CountryId{1}}},
        {"set_player", {5, 1}, up::PickCountry{CountryId{5}}},
        {"set_player", {-1, 5}, up::PickCountry{std::nullopt}},
        {"net_set_roles", {(std::int64_t{1} << 32) + 2, roles}, up::SetRoles{2, sent_roles}},
        {"net_join_room", {(std::int64_t{1} << 32) + 5}, up::JoinRoom{5}},
        {"net_join_room", {-1}, up::JoinRoom{4294967295u}},
        {"net_leave_room", {}, up::LeaveRoom{}},
        {"net_chat", {"  hello\n"}, up::Chat{"  hello\n"}},
    };
    std::vector<Up> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        // Every request returns nil. The expected messages are collected in call order because one
        // link delivers them in that order.
        EXPECT_EQ(call(g, c.method, c.args), Variant());
        expected.push_back(c.expected);
    }

    // All requests go over one link, so a single wait for the full count covers them all.
    const std::vector<Link> links = lobby.wait_received(0, expected.size());
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(texts(links[0].received), texts(expected));
    // With a session open, set_player is sent to the lobby as PickCountry and queues no local
    // command.
    EXPECT_TRUE(game(g).sim->pending.empty()) << "set_player online changes nothing locally";
    call(g, "net_disconnect");
}

TEST_F(OnlineTest, RequestsWithoutASessionSendNothing) {
    const Variant g = make_game();
    const Simulation* world = game(g).sim.get();
    const std::vector<std::pair<std::string, std::vector<Variant>>> requests = {
        {"net_list_rooms", {}},
        {"net_find_match", {true}},
        {"net_create_room", {"Room", 0, 1, PackedStringArray{"a"}, 0}},
        {"net_set_roles", {1, Dictionary{{"leader", true}}}},
        {"net_configure_room", {0, 1, PackedStringArray{}, 0}},
        {"net_join_room", {1}},
        {"net_leave_room", {}},
        {"net_chat", {"hi"}},
        {"net_set_time", {2, false}},
        {"net_pick_country", {1}},
    };
    // Without a session every request returns nil, sends nothing and leaves the world and its
    // command queue untouched.
    for (const auto& [method, args] : requests) EXPECT_EQ(call(g, method, args), Variant()) << method;
    EXPECT_EQ(call(g, "net_info"), Variant(Dictionary{{"online", false}}));
    EXPECT_EQ(game(g).sim.get(), world);
    EXPECT_TRUE(game(g).sim->pending.empty());

    // Connected, disconnected, asked again, connected anew: the server sees
    // only what was asked while a session was open.
    call(g, "net_connect", {lobby.url(), "Ada", "t"});
    call(g, "net_chat", {"first"});
    // This wait ensures "first" is recorded on link 0 before the disconnect, so it cannot be lost
    // when that link closes.
    lobby.wait_received(0, 1);
    call(g, "net_disconnect");
    // These requests come between sessions; link 1 must show only the ListRooms sent after
    // reconnecting.
    for (const auto& [method, args] : requests) call(g, method, args);
    call(g, "net_connect", {lobby.url(), "Ada", "t"});
    call(g, "net_list_rooms");
    const std::vector<Link> links = lobby.wait_received(1, 1);
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(texts(links[0].received), texts({up::Chat{"first"}}));
    EXPECT_EQ(texts(links[1].received), texts({up::ListRooms{}}));
    call(g, "net_disconnect");
}

TEST_F(OnlineTest, ConnectingAgainReplacesTheSession) {
    const Variant g = make_game();
    call(g, "net_connect", {lobby.url(), "Ada", "t"});
    call(g, "net_chat", {"old"});
    // Waiting here ensures link 0 exists before the reconnect, so the second session is link 1.
    ASSERT_EQ(lobby.wait_received(0, 1).size(), 1u);
    // The old session is filled with a client, server name, rooms and queue, so that the later
    // check against fresh_session() shows all of them were dropped.
    Simulation joined = join_room(g);
    session(g).server = "Lobby";
    session(g).rooms.push_back(net::lobby::RoomInfo{});
    session(g).queue = net::lobby::QueueInfo{1, std::nullopt};
    const Simulation* world = game(g).sim.get();

    call(g, "net_connect", {lobby.url(), "Bea", "t2"});
    // The old link is closed by the reconnect itself, with no net_disconnect call.
    EXPECT_TRUE(lobby.wait_closed(0)[0].closed) << "the old link ends";
    EXPECT_EQ(call(g, "net_info"), Variant(fresh_session()));
    EXPECT_EQ(session(g).name, "Bea");
    EXPECT_EQ(game(g).sim.get(), world);

    call(g, "net_chat", {"new"});
    const std::vector<Link> links = lobby.wait_received(1, 1);
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(texts(links[0].received), texts({up::Chat{"old"}}));
    EXPECT_EQ(texts(links[1].received), texts({up::Chat{"new"}}));
    call(g, "net_disconnect");
}

TEST_F(OnlineTest, SessionDictionaryInARoomWorld) {
    const Variant g = make_game();
    call(g, "net_connect", {lobby.url(), "Ada", "t"});
    join_room(g);
    Online& s = session(g);
    // The three queued turns are what the dictionary later reports as "behind" 2.
    s.client->roles = net::Roles{true, false, true, false, {ArmyId{7}}};
    s.client->paused = true;
    s.client->turns.push_back({0, true, {}});
    s.client->turns.push_back({1, false, {}});
    s.client->turns.push_back({1, true, {}});
    s.server = "Lobby";
    net::lobby::Member other{1, "Bea", std::nullopt, true, {}};
    net::lobby::Member self{3, "Ada", CountryId{2}, false, {}};
    // The session's own row (player 3, matching the client's player) is not the owner, while the
    // other row is.
    s.members = {other, self};
    s.library = {net::LibraryPack{"alpha", "Alpha", "1.0", true, {"isles"}}};
    s.queue = net::lobby::QueueInfo{4, std::nullopt};

    Dictionary info = info_of(g);
    ASSERT_EQ(info.size(), 15u);
    std::vector<std::string> keys;
    for (const auto& entry : info) keys.push_back(to_text(entry.key));
    EXPECT_EQ(keys, (std::vector<std::string>{"online", "server", "in_room", "player", "country", "speed", "paused",
                                              "owner", "behind", "roles", "rooms", "members", "library", "room",
                                              "queue"}));
    EXPECT_EQ(*info.find("server"), Variant("Lobby"));
    EXPECT_EQ(*info.find("in_room"), Variant(true));
    EXPECT_EQ(*info.find("player"), Variant(3));
    EXPECT_EQ(*info.find("country"), Variant(2));
    EXPECT_EQ(*info.find("speed"), Variant(2));
    EXPECT_EQ(*info.find("paused"), Variant(true));
    // "owner" is read from the member row whose player matches the client's player. Flipping only
    // that row's owner flag below turns it true.
    EXPECT_EQ(*info.find("owner"), Variant(false)) << "the owner's row is another player's";
    EXPECT_EQ(*info.find("behind"), Variant(2));
    EXPECT_EQ(*info.find("roles"), Variant(online::roles_dict(s.client->roles)));
    EXPECT_EQ(*info.find("members"),
              Variant(Array{online::member_dict(other), online::member_dict(self)}));
    EXPECT_EQ(*info.find("library"), Variant(Array{online::pack_dict(s.library[0])}));
    EXPECT_EQ(*info.find("room"), Variant(Dictionary()));
    // A queue with no opening time reports opens_in -1.
    EXPECT_EQ(*info.find("queue"), Variant(Dictionary{{"waiting", 4}, {"opens_in", -1}}));

    s.members[1].owner = true;
    // With no country picked, "country" reads -1.
    s.client->country.reset();
    s.queue = net::lobby::QueueInfo{2, 17};
    s.room = net::lobby::RoomInfo{};
    info = info_of(g);
    EXPECT_EQ(*info.find("owner"), Variant(true));
    EXPECT_EQ(*info.find("country"), Variant(-1));
    EXPECT_EQ(*info.find("queue"), Variant(Dictionary{{"waiting", 2}, {"opens_in", 17}}));
    EXPECT_EQ(*info.find("room"), Variant(online::room_dict(*s.room)));

    // Without a client nobody is the owner, whatever the member list says.
    s.client.reset();
    info = info_of(g);
    EXPECT_EQ(*info.find("owner"), Variant(false));
    EXPECT_EQ(*info.find("player"), Variant(-1));
    call(g, "net_disconnect");
}

TEST_F(OnlineTest, DisconnectingKeepsTheJoinedWorldAndZeroesTheClock) {
    const Variant g = make_game();
    call(g, "net_connect", {lobby.url(), "Ada", "t"});
    call(g, "net_list_rooms");
    ASSERT_EQ(lobby.wait_received(0, 1).size(), 1u);
    // The joined world replaces the game's own, to show disconnecting keeps it rather than
    // restoring the old world.
    game(g).sim = std::make_unique<Simulation>(join_room(g));
    game(g).clock = 0.75;
    const Simulation* joined = game(g).sim.get();
    EXPECT_EQ(*info_of(g).find("in_room"), Variant(true));

    call(g, "net_disconnect");
    EXPECT_EQ(call(g, "is_online"), Variant(false));
    EXPECT_EQ(call(g, "net_info"), Variant(Dictionary{{"online", false}}));
    EXPECT_EQ(game(g).sim.get(), joined);
    // Disconnecting zeroes the frame clock that had been set to 0.75.
    EXPECT_EQ(game(g).clock, 0.0);
    EXPECT_TRUE(lobby.wait_closed(0)[0].closed);

    // Disconnecting without a session only zeroes the clock.
    game(g).clock = 0.5;
    call(g, "net_disconnect");
    EXPECT_EQ(game(g).clock, 0.0);
    EXPECT_EQ(game(g).sim.get(), joined);
}

TEST_F(OnlineTest, TheFrameClockFlushesTheClientAndLeavesOnItsFailure) {
    const Variant g = make_game();
    call(g, "net_connect", {lobby.url(), "Ada", "t"});
    join_room(g);
    const Simulation* world = game(g).sim.get();
    // The checksum lets the test show later that the failed snapshot left the world's contents
    // unchanged, not only the same object.
    const std::uint64_t checksum = world->checksum();

    // Commands go to the client's outbox, and the frame sends them in order.
    call(g, "declare_war", {2, 5});
    call(g, "set_consumer_share", {2, 300});
    EXPECT_EQ(session(g).client->outbox.size(), 2u);
    // The outbox is sent during advance (delta 0.5, unpaused, speed 1, player 2), so nothing
    // reaches the lobby before this frame.
    call(g, "advance", {0.5, false, 1, 2});
    EXPECT_TRUE(session(g).client->outbox.empty());
    std::vector<Link> links = lobby.wait_received(0, 2);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(texts(links[0].received),
              texts({up::Game{net::client_msg::Command{cmd::DeclareWar{CountryId{2}, CountryId{5}}}},
                     up::Game{net::client_msg::Command{cmd::SetConsumerShare{CountryId{2}, 300}}}}));

    // A snapshot of the host's that does not load makes the client fail: one
    // error line, the client is gone, the lobby hears the player leave, and
    // the world and the session stay.
    net::Snapshot broken = net::Snapshot::of(*world);
    // Changing only the save version makes the snapshot fail to load; the error text below reports
    // that version.
    broken.save.version = 16;
    session(g).client->receive(net::server_msg::Snapshot{broken});
    // receive() only queues the snapshot. The failure appears on the next frame, which reports it
    // once, drops the client and sends LeaveRoom.
    call(g, "advance", {0.5, false, 1, 2});
    EXPECT_EQ(driver().take_errors(),
              std::vector<std::string>{"left the online game: cannot load the host's world: Version(16)"});
    EXPECT_FALSE(session(g).client.has_value());
    // The lobby session stays online after the game client fails; only the client is gone.
    EXPECT_EQ(call(g, "is_online"), Variant(true));
    EXPECT_EQ(game(g).sim.get(), world);
    EXPECT_EQ(world->checksum(), checksum);
    links = lobby.wait_received(0, 3);
    ASSERT_EQ(links[0].received.size(), 3u);
    EXPECT_EQ(texts({links[0].received[2]}), texts({up::LeaveRoom{}}));

    // Without a client, commands go to the local queue and nothing more is sent.
    call(g, "declare_war", {2, 5});
    // After the client is dropped, a command is queued locally in the world, and nothing more is
    // sent.
    EXPECT_EQ(game(g).sim->pending.size(), 1u);
    call(g, "net_disconnect");
    // The final message count stays 3 after disconnecting, confirming the local command was not
    // sent.
    EXPECT_EQ(lobby.wait_closed(0)[0].received.size(), 3u);
}

// ---------------------------------------------------------------------------
// Conversions

TEST(OnlineConversions, RolesReadBackWhatTheyWrite) {
    // Round trips cover the empty roles, the largest army id 4294967295, and a repeated id, whose
    // order and duplicates are kept.
    for (const net::Roles& r : {net::Roles{}, net::Roles{true, true, true, true, {ArmyId{0}, ArmyId{4294967295u}}},
                                net::Roles{false, true, false, true, {ArmyId{9}, ArmyId{2}, ArmyId{9}}}}) {
        EXPECT_EQ(online::roles_from(online::roles_dict(r)), r);
    }
    // Armies come back as a PackedInt64Array, and all four flags are always present.
    EXPECT_EQ(online::roles_dict(net::Roles{true, false, false, true, {ArmyId{5}}}),
              (Dictionary{{"leader", true},
                          {"industry", false},
                          {"research", false},
                          {"staff", true},
                          {"armies", PackedInt64Array{5}}}));
}

TEST(OnlineConversions, RolesFromScriptValues) {
    struct Case {
        const char* what;
        Variant armies;
        std::vector<ArmyId> expected;
    };
    // Ids keep their low 32 bits: 2^32+7 gives 7 and -1 gives 4294967295. A bare String gives no
    // armies, and one String anywhere in the Array discards the whole list. A float holding a
    // whole number is accepted as that number.
    const Case cases[] = {
        {"Array of ints", Array{3, 4}, {ArmyId{3}, ArmyId{4}}},
        {"PackedInt32Array", PackedInt32Array{8, 1}, {ArmyId{8}, ArmyId{1}}},
        {"low 32 bits", PackedInt64Array{(std::int64_t{1} << 32) + 7, -1}, {ArmyId{7}, ArmyId{4294967295u}}},
        {"a String", Variant("3"), {}},
        {"an Array holding a String", Array{1, "2"}, {}},
        {"a whole float in an Array", Array{2.0}, {ArmyId{2}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(online::roles_from(Dictionary{{"armies", c.armies}}).armies, c.expected) << c.what;
    }
    // Only a real bool true sets a flag: 1, "true" and 1.0 all read false. Keys that are not roles
    // are ignored.
    const net::Roles flags = online::roles_from(
        Dictionary{{"leader", 1}, {"industry", "true"}, {"research", true}, {"staff", 1.0}, {"other", true}});
    EXPECT_EQ(flags, (net::Roles{false, false, true, false, {}}));
    EXPECT_EQ(online::roles_from(Dictionary()), net::Roles{});
}

TEST(OnlineConversions, RoomSettingsClampAndFloor) {
    // Argument order is size, seed, packs, mode. Size -3 clamps to Small and 5 or more to World;
    // seed -5 floors to 0; mode 99 gives Coalition. Sizes 1 and 3 give Medium and Huge, and modes
    // 1, 2 and 4 give Coop, Teams and Front.
    EXPECT_EQ(online::settings(-3, -5, {}, 99), (net::RoomSettings{net::MapSize::Small, 0, {}, net::GameMode::Coalition}));
    EXPECT_EQ(online::settings(1, 42, {"b", "a"}, 4),
              (net::RoomSettings{net::MapSize::Medium, 42, {"b", "a"}, net::GameMode::Front}));
    EXPECT_EQ(online::settings(3, 0, {}, 1).size, net::MapSize::Huge);
    EXPECT_EQ(online::settings(3, 0, {}, 1).mode, net::GameMode::Coop);
    EXPECT_EQ(online::settings(5, 0, {}, 2).size, net::MapSize::World);
    EXPECT_EQ(online::settings(5, 0, {}, 2).mode, net::GameMode::Teams);
}

TEST(OnlineConversions, RoomDictionary) {
    net::lobby::RoomInfo room;
    room.id = 12;
    room.name = "Room";
    room.owner = "Ada";
    room.players = 2;
    room.spectators = 1;
    // 2^63 comes back as INT64_MIN: the unsigned seed's bits go into the signed script integer
    // unchanged, with no clamping.
    room.seed = std::uint64_t{1} << 63;
    room.size = net::MapSize::World;
    room.packs = {"world"};
    room.mode = net::GameMode::Front;
    room.date = {1936, 3, 14};
    room.paused = true;
    room.started = true;
    room.matched = false;
    room.over = true;
    // With starts_in unset the dictionary reports -1. World and Front both read back as 4.
    EXPECT_EQ(online::room_dict(room), (Dictionary{{"size", 4},
                                                   {"packs", PackedStringArray{"world"}},
                                                   {"mode", 4},
                                                   {"started", true},
                                                   {"id", 12},
                                                   {"name", "Room"},
                                                   {"owner", "Ada"},
                                                   {"players", 2},
                                                   {"spectators", 1},
                                                   {"seed", INT64_MIN},
                                                   {"date", PackedInt32Array{1936, 3, 14}},
                                                   {"paused", true},
                                                   {"matched", false},
                                                   {"starts_in", -1},
                                                   {"over", true}}));
    // A starts_in of 0 reads back as 0, so "starts now" stays distinct from "no start time" (-1).
    room.starts_in = 0;
    room.seed = 5;
    EXPECT_EQ(*online::room_dict(room).find("starts_in"), Variant(0));
    EXPECT_EQ(*online::room_dict(room).find("seed"), Variant(5));
}

TEST(OnlineConversions, MemberAndPackDictionaries) {
    // A spectator with no country reports country -1.
    const net::lobby::Member spectator{4, "Bea", std::nullopt, false, net::Roles{}};
    EXPECT_EQ(online::member_dict(spectator), (Dictionary{{"player", 4},
                                                          {"name", "Bea"},
                                                          {"country", -1},
                                                          {"owner", false},
                                                          {"roles", online::roles_dict(net::Roles{})}}));
    // The largest 16-bit country id comes back unchanged, with no sign change.
    EXPECT_EQ(*online::member_dict({1, "Ada", CountryId{65535}, true, {}}).find("country"), Variant(65535));
    EXPECT_EQ(online::pack_dict(net::LibraryPack{"isles", "Isles", "2.1", false, {"a", "b"}}),
              (Dictionary{{"id", "isles"},
                          {"name", "Isles"},
                          {"version", "2.1"},
                          {"paid", false},
                          {"maps", PackedStringArray{"a", "b"}}}));
}

}  // namespace
}  // namespace corvane::ext
