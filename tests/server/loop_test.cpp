// The server loop end to end with WebSocket clients, and starting and stopping
// whole servers through `spawn` and their handles.

#include <dirent.h>

#include <fstream>
#include <string>
#include <vector>

#include "server_fixture_asio.hpp"

namespace corvane::serve::testing {
namespace {

TEST(Loop, GreetingIsAnsweredWithTheServerLibraryAndRooms) {
    Running server;
    Client client(server.port);
    ASSERT_TRUE(client.open());
    client.send(hello("ada"));
    const std::optional<Down> first = client.receive();
    const std::optional<Down> second = client.receive();
    const std::optional<Down> third = client.receive();
    ASSERT_TRUE(first && second && third);
    EXPECT_EQ(*first, Down(down::Hello{.protocol = net::PROTOCOL_VERSION, .server = "Test server"}));
    EXPECT_EQ(*second, Down(down::Library{.value = net::Library::base_only().list()}));
    EXPECT_EQ(*third, Down(down::Rooms{.value = {}}));
    EXPECT_EQ(server.query([](const ServerLoop& l) { return l.lobby().online(); }), 1u);
}

TEST(Loop, CreatedRoomIsBuiltAndListed) {
    Running server;
    Client owner(server.port);
    Client other(server.port);
    ASSERT_TRUE(owner.open() && other.open());
    owner.send(hello("ada"));
    owner.send(up::CreateRoom{.name = "Ada's war", .settings = net::RoomSettings{}});
    // The world is built on the pool; the creator then joins as the owner.
    ASSERT_TRUE(owner.wait_for<down::RoomContent>().has_value());
    const std::optional<down::Members> members = owner.wait_for<down::Members>();
    ASSERT_TRUE(members.has_value());
    ASSERT_EQ(members->value.size(), 1u);
    EXPECT_TRUE(members->value[0].owner);

    other.send(hello("bob"));
    const std::optional<down::Rooms> rooms = other.wait_for<down::Rooms>();
    ASSERT_TRUE(rooms.has_value());
    ASSERT_EQ(rooms->value.size(), 1u);
    EXPECT_EQ(rooms->value[0].name, "Ada's war");
    EXPECT_EQ(rooms->value[0].owner, "ada");
    EXPECT_EQ(server.totals().rooms_created_total, 1u);
}

TEST(Loop, EightQueuedPlayersAreSeatedWithoutFurtherTraffic) {
    Running server;
    std::vector<std::unique_ptr<Client>> players;
    for (int i = 0; i < 8; ++i) {
        players.push_back(std::make_unique<Client>(server.port));
        ASSERT_TRUE(players.back()->open());
        players.back()->send(hello("p" + std::to_string(i)));
        players.back()->send(up::FindMatch{});
    }
    // Nobody sends anything more: the clock opens the match, and the world
    // built for it comes back to seat everyone.
    for (auto& player : players) {
        const std::optional<down::Game> game = player->wait_for<down::Game>(30s);
        ASSERT_TRUE(game.has_value());
        EXPECT_TRUE(std::holds_alternative<net::server_msg::Welcome>(game->value));
    }
    EXPECT_TRUE(server.eventually([](const ServerLoop& l) {
        return l.lobby().rooms.size() == 1 && l.lobby().rooms.begin()->second.matched &&
               l.lobby().rooms.begin()->second.members.size() == 8;
    }));
    EXPECT_EQ(server.totals().rooms_created_total, 1u);
}

TEST(Loop, CrashReportsAreCountedAndPrinted) {
    Running server;
    Client client(server.port);
    ASSERT_TRUE(client.open());
    ::testing::internal::CaptureStdout();
    client.send(up::CrashReport{.version = "1.2.3", .report = "boom"});
    const std::optional<Down> thanks = client.receive();
    ASSERT_TRUE(server.eventually([](const ServerLoop& l) { return l.totals().crash_reports_total == 1; }));
    const std::string printed = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(thanks.has_value());
    EXPECT_TRUE(std::holds_alternative<down::Thanks>(*thanks));
    EXPECT_EQ(printed, "crash report from 1.2.3 (4 bytes)\n");
}

// -- Whole servers.

/// The threads of this process named "corvane-server".
int server_threads() {
    int count = 0;
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr) return -1;
    while (const dirent* entry = ::readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        if (std::getline(comm, name) && name == "corvane-server") ++count;
    }
    ::closedir(tasks);
    return count;
}

/// A port that was free a moment ago.
std::uint16_t free_port() {
    asio::io_context io;
    tcp::acceptor probe(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    return probe.local_endpoint().port();
}

ServerConfig config_on(SocketAddress listen) {
    ServerConfig config;
    config.listen = listen;
    config.name = "Spawned";
    return config;
}

TEST(Spawn, PortZeroReportsThePortChosen) {
    auto handle = spawn(config_on(SocketAddress::loopback(0)), net::Library::base_only());
    ASSERT_TRUE(handle.ok()) << handle.error();
    EXPECT_NE(handle->addr.port, 0);
    EXPECT_EQ(handle->addr.to_string(), "127.0.0.1:" + std::to_string(handle->addr.port));
    EXPECT_FALSE(handle->admin_addr.has_value());
    EXPECT_EQ(server_threads(), 1);

    Client client(handle->addr.port);
    ASSERT_TRUE(client.open());
    client.send(hello("ada"));
    const std::optional<down::Hello> greeting = client.wait_for<down::Hello>();
    ASSERT_TRUE(greeting.has_value());
    EXPECT_EQ(greeting->server, "Spawned");
}

TEST(Spawn, PlayerAddressInUseStartsNothing) {
    asio::io_context io;
    tcp::acceptor taken(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0), /*reuse_address=*/false);
    const std::uint16_t port = taken.local_endpoint().port();
    auto handle = spawn(config_on(SocketAddress::loopback(port)), net::Library::base_only());
    ASSERT_FALSE(handle.ok());
    EXPECT_EQ(handle.error(), "Address already in use");
    EXPECT_EQ(server_threads(), 0);
}

TEST(Spawn, AdminAddressInUseClosesThePlayerListenerAgain) {
    asio::io_context io;
    tcp::acceptor taken(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0), /*reuse_address=*/false);
    const std::uint16_t player_port = free_port();
    ServerConfig config = config_on(SocketAddress::loopback(player_port));
    config.admin_listen = SocketAddress::loopback(taken.local_endpoint().port());
    auto handle = spawn(config, net::Library::base_only());
    ASSERT_FALSE(handle.ok());
    EXPECT_EQ(handle.error(), "Address already in use");
    EXPECT_EQ(server_threads(), 0);
    // Nothing holds the player port any more.
    error_code ec;
    tcp::acceptor again(io);
    again.open(tcp::v4());
    again.bind(tcp::endpoint(asio::ip::make_address("127.0.0.1"), player_port), ec);
    EXPECT_FALSE(ec) << ec.message();
}

TEST(Spawn, ShutdownStopsOnceAndTheHandleCanBeDroppedAfterwards) {
    {
        auto spawned = spawn(config_on(SocketAddress::loopback(0)), net::Library::base_only());
        ASSERT_TRUE(spawned.ok()) << spawned.error();
        ServerHandle handle = std::move(spawned).value();
        EXPECT_EQ(server_threads(), 1);
        Client client(handle.addr.port);
        ASSERT_TRUE(client.open());

        handle.shutdown();
        EXPECT_FALSE(handle.stop.has_value());
        EXPECT_FALSE(handle.thread.has_value());
        EXPECT_EQ(server_threads(), 0);
        // The connection was dropped with the loop.
        EXPECT_TRUE(client.ended(5s).has_value());
        handle.shutdown();  // returns at once
    }
    EXPECT_EQ(server_threads(), 0);
}

TEST(Spawn, DroppingTheHandleStopsTheServer) {
    std::uint16_t port = 0;
    {
        auto spawned = spawn(config_on(SocketAddress::loopback(0)), net::Library::base_only());
        ASSERT_TRUE(spawned.ok()) << spawned.error();
        ServerHandle moved = std::move(spawned).value();
        port = moved.addr.port;
        EXPECT_EQ(server_threads(), 1);
    }
    EXPECT_EQ(server_threads(), 0);
    EXPECT_FALSE(Client(port).open());
}

TEST(Spawn, AdminListenerIsBoundAndReported) {
    ServerConfig config = config_on(SocketAddress::loopback(0));
    config.admin_listen = SocketAddress::loopback(0);
    auto handle = spawn(config, net::Library::base_only());
    ASSERT_TRUE(handle.ok()) << handle.error();
    ASSERT_TRUE(handle->admin_addr.has_value());
    EXPECT_NE(handle->admin_addr->port, 0);
    EXPECT_NE(handle->admin_addr->port, handle->addr.port);
}

TEST(SocketAddress, ParsesWhatItWrites) {
    struct Case {
        std::string_view text;
        bool valid;
    };
    for (const Case c : {Case{"127.0.0.1:4000", true}, Case{"0.0.0.0:0", true}, Case{"[::1]:65535", true},
                         Case{"[2001:db8::7]:80", true}, Case{"127.0.0.1", false}, Case{"127.0.0.1:65536", false},
                         Case{"::1:80", false}, Case{"example.org:80", false}, Case{"1.2.3.4:", false},
                         Case{"1.2.3.4:+1", false}}) {
        SCOPED_TRACE(c.text);
        const std::optional<SocketAddress> address = SocketAddress::parse(c.text);
        ASSERT_EQ(address.has_value(), c.valid);
        if (address) {
            EXPECT_EQ(address->to_string(), c.text);
        }
    }
    EXPECT_EQ(SocketAddress::parse("10.1.2.3:7"), SocketAddress::ipv4(10, 1, 2, 3, 7));
}

}  // namespace
}  // namespace corvane::serve::testing
