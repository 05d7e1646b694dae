// The server loop end to end with WebSocket clients, and starting and stopping
// whole servers through `spawn` and their handles.

#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "server_fixture_asio.hpp"
#include "support/temp_dir.hpp"

namespace corvane::serve::testing {
namespace {

TEST(Loop, GreetingIsAnsweredWithTheServerLibraryAndRooms) {
    Running server;
    Client client(server.port);
    ASSERT_TRUE(client.open());
    client.send(hello("ada"));
    // The three receives are read in turn, so the test also fixes the order of the greeting: the
    // hello with protocol and server name, then the base library, then a room list that is still
    // empty.
    const std::optional<Down> first = client.receive();
    const std::optional<Down> second = client.receive();
    const std::optional<Down> third = client.receive();
    ASSERT_TRUE(first && second && third);
    EXPECT_EQ(*first, Down(down::Hello{.protocol = net::PROTOCOL_VERSION, .server = "Test server"}));
    EXPECT_EQ(*second, Down(down::Library{.value = net::Library::base_only().list()}));
    EXPECT_EQ(*third, Down(down::Rooms{.value = {}}));
    // Once the greeting is answered, ada is counted as the lobby's only online player.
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
    // A single member flagged owner shows the creator was seated in the room, not only that the
    // room was made.
    const std::optional<down::Members> members = owner.wait_for<down::Members>();
    ASSERT_TRUE(members.has_value());
    ASSERT_EQ(members->value.size(), 1u);
    EXPECT_TRUE(members->value[0].owner);

    // bob greets only after the room exists, so the room list he receives already carries Ada's
    // room, with her name as owner.
    other.send(hello("bob"));
    const std::optional<down::Rooms> rooms = other.wait_for<down::Rooms>();
    ASSERT_TRUE(rooms.has_value());
    ASSERT_EQ(rooms->value.size(), 1u);
    EXPECT_EQ(rooms->value[0].name, "Ada's war");
    EXPECT_EQ(rooms->value[0].owner, "ada");
    // The counter rises by one for the one room created.
    EXPECT_EQ(server.totals().rooms_created_total, 1u);
}

TEST(Loop, EightQueuedPlayersAreSeatedWithoutFurtherTraffic) {
    Running server;
    std::vector<std::unique_ptr<Client>> players;
    for (int i = 0; i < 8; ++i) {
        players.push_back(std::make_unique<Client>(server.port));
        ASSERT_TRUE(players.back()->open());
        players.back()->send(hello("p" + std::to_string(i)));
        // Each of the eight asks for a match right after its greeting and then sends nothing more.
        players.back()->send(up::FindMatch{});
    }
    // Nobody sends anything more: the clock opens the match, and the world
    // built for it comes back to seat everyone.
    for (auto& player : players) {
        // The 30 s wait leaves time for the match to open and its world to be built; the game
        // message each player gets must be a Welcome.
        const std::optional<down::Game> game = player->wait_for<down::Game>(30s);
        ASSERT_TRUE(game.has_value());
        EXPECT_TRUE(std::holds_alternative<net::server_msg::Welcome>(game->value));
    }
    // The lobby must end with exactly one room, marked matched and holding all eight players.
    EXPECT_TRUE(server.eventually([](const ServerLoop& l) {
        return l.lobby().rooms.size() == 1 && l.lobby().rooms.begin()->second.matched &&
               l.lobby().rooms.begin()->second.members.size() == 8;
    }));
    // Matchmaking made one shared room, not one room per player.
    EXPECT_EQ(server.totals().rooms_created_total, 1u);
}

TEST(Loop, CrashReportsAreCountedAndPrinted) {
    Running server;
    Client client(server.port);
    ASSERT_TRUE(client.open());
    ::testing::internal::CaptureStdout();
    client.send(up::CrashReport{.version = "1.2.3", .report = "boom"});
    const std::optional<Down> thanks = client.receive();
    // The capture is read only after the counter shows the report handled, so the server's printed
    // line is expected to be in it by then.
    ASSERT_TRUE(server.eventually([](const ServerLoop& l) { return l.totals().crash_reports_total == 1; }));
    const std::string printed = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(thanks.has_value());
    EXPECT_TRUE(std::holds_alternative<down::Thanks>(*thanks));
    // The byte count is the length of the report: "boom" is 4 bytes. The version is printed as
    // sent.
    EXPECT_EQ(printed, "crash report from 1.2.3 (4 bytes)\n");
}

/// Uses up every descriptor the process may open but `left` of them, under a
/// limit lowered to a few hundred, until dropped: a process short of
/// descriptors, as the code under test meets it.
class DescriptorHoard {
public:
    explicit DescriptorHoard(int left) {
        EXPECT_EQ(::getrlimit(RLIMIT_NOFILE, &saved_), 0);
        rlimit low = saved_;
        // The soft limit is capped at 512 so the loop below opens at most a few hundred files; the
        // destructor puts the saved limit back.
        low.rlim_cur = std::min<rlim_t>(saved_.rlim_cur, 512);
        EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
        // Opens /dev/null until open fails; the failure must be EMFILE, the per-process limit, for
        // the hoard to have used up the descriptors.
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) held_.push_back(fd);
        EXPECT_EQ(errno, EMFILE);
        // Gives back `left` descriptors, newest first, and stops early if fewer were held.
        for (int i = 0; i < left && !held_.empty(); ++i) {
            ::close(held_.back());
            held_.pop_back();
        }
    }
    // Closes what is still held and restores the saved limit, so later tests can open files as
    // before.
    ~DescriptorHoard() {
        for (const int fd : held_) ::close(fd);
        ::setrlimit(RLIMIT_NOFILE, &saved_);
    }
    DescriptorHoard(const DescriptorHoard&) = delete;
    DescriptorHoard& operator=(const DescriptorHoard&) = delete;

private:
    // The limit found at construction, which the destructor restores.
    rlimit saved_{};
    // Descriptors opened by the constructor and still held.
    std::vector<int> held_;
};

TEST(LoopOutOfDescriptors, ThePlayerListenerAcceptsAgain) {
    Limits limits;
    // A short accept retry keeps the wait after descriptors return well under the test's timeouts.
    limits.accept_retry = 20ms;
    Running server(limits);
    // One player served and gone first: the loop's thread is then idle, and
    // opens and closes nothing while the descriptors are used up below.
    {
        Client first(server.port);
        ASSERT_TRUE(first.open());
        first.send(hello("bea"));
        ASSERT_TRUE(first.wait_for<down::Hello>().has_value());
    }
    // The lobby must be empty first, so the loop holds no client connection while descriptors are
    // used up.
    ASSERT_TRUE(server.lobby_emptied());
    // The connection count before the starved connect; the difference shows later whether the
    // server accepted anything.
    const std::uint64_t before = server.totals().connections_total;
    const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(sock, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(server.port);
    bool connected = false;
    std::uint64_t accepted_while_short = 0;
    {
        // The system completes the connection; the server's accepts fail
        // (EMFILE) for as long as the descriptors are used up.
        DescriptorHoard hoard(0);
        // The connect can succeed through the listener's backlog even though the server's own
        // accept has no descriptor to take.
        connected = ::connect(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        // 300 ms spans many 20 ms retry periods, and every accept in it must fail.
        std::this_thread::sleep_for(300ms);
        // This is read while the hoard still holds everything, before its destructor frees the
        // descriptors.
        accepted_while_short = server.totals().connections_total - before;
    }
    ASSERT_TRUE(connected);
    EXPECT_EQ(accepted_while_short, 0u);
    // Once the hoard is gone, the waiting connection is accepted: exactly one more than before.
    EXPECT_TRUE(server.eventually(
        [before](const ServerLoop& l) { return l.totals().connections_total == before + 1; }));
    ::close(sock);

    // A fresh client shows that the listener serves normally again after running short.
    Client client(server.port);
    ASSERT_TRUE(client.open());
    client.send(hello("ada"));
    EXPECT_TRUE(client.wait_for<down::Hello>().has_value());
}

TEST(Loop, AnExceptionWhileServingEndsTheServerNotTheProcessWithItsRoomsSaved) {
    const corvane::testing::TempDir data("corvane-loop");
    asio::io_context io(1);
    // The acceptor is bound here on port 0, so the port is known before the server thread starts.
    tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    const std::uint16_t port = acceptor.local_endpoint().port();
    ServerConfig config;
    config.name = "Failing";
    config.data_dir = data.path.string();
    const auto stop = std::make_shared<StopSignal>();
    std::promise<std::optional<std::string>> ended;
    std::future<std::optional<std::string>> result = ended.get_future();
    // The promise carries the result of run out of the thread, so the test can wait for it with a
    // timeout.
    std::thread thread([&] {
        ended.set_value(run(io, std::move(config), net::Library::base_only(), stop, std::move(acceptor), nullptr,
                            nullptr));
    });
    // However the test ends, the server thread is stopped and joined.
    struct Joined {
        std::shared_ptr<StopSignal> stop;
        std::thread& thread;
        ~Joined() {
            // Raising the stop comes before the join, so a server still running returns from run
            // and the join does not block.
            stop->raise();
            thread.join();
        }
    } joined{stop, thread};

    Client ada(port);
    ASSERT_TRUE(ada.open());
    ada.send(hello("ada"));
    ada.send(up::CreateRoom{.name = "Before the fall", .settings = net::RoomSettings{}});
    // The 30 s wait allows for the room's world to be built before RoomContent arrives.
    ASSERT_TRUE(ada.wait_for<down::RoomContent>(30s).has_value());
    ASSERT_TRUE(ada.wait_for<down::Members>().has_value());

    ::testing::internal::CaptureStderr();
    // Posting to the loop's own io_context makes the throw happen inside run, on the server
    // thread.
    asio::post(io, [] { throw std::runtime_error("the loop's own failure"); });
    const bool ended_in_time = result.wait_for(10s) == std::future_status::ready;
    // The captured stderr is read before the asserts, so a failed assert does not leave the
    // capture running.
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ended_in_time);
    // run returns the exception's message, and the same text is printed once to stderr.
    EXPECT_EQ(result.get(), std::optional<std::string>("the loop's own failure"));
    EXPECT_EQ(err, "server stopped: the loop's own failure\n");
    // The first periodic save ran at start, before the room; the next is 30 s
    // away: the room file is the failure's own save.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(data.path)) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"room-1.json"});
}

// -- Whole servers.

/// The threads of this process named "corvane-server".
int server_threads() {
    int count = 0;
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr) return -1;
    while (const dirent* entry = ::readdir(tasks)) {
        // Skips the "." and ".." entries that every directory has.
        if (entry->d_name[0] == '.') continue;
        // Each task's comm file holds that thread's name on one line.
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        if (std::getline(comm, name) && name == "corvane-server") ++count;
    }
    ::closedir(tasks);
    // -1 is returned when /proc/self/task cannot be opened, so every count check fails on such a
    // system.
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
    // Port 0 lets the system choose, and the handle reports the port that was actually bound.
    EXPECT_NE(handle->addr.port, 0);
    EXPECT_EQ(handle->addr.to_string(), "127.0.0.1:" + std::to_string(handle->addr.port));
    // No admin listener is made when admin_listen is not set.
    EXPECT_FALSE(handle->admin_addr.has_value());
    // Exactly one thread named corvane-server runs for the spawned server.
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
    // Without reuse_address the taken port stays exclusive, so spawn's bind on it must fail.
    tcp::acceptor taken(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0), /*reuse_address=*/false);
    const std::uint16_t port = taken.local_endpoint().port();
    auto handle = spawn(config_on(SocketAddress::loopback(port)), net::Library::base_only());
    ASSERT_FALSE(handle.ok());
    EXPECT_EQ(handle.error(), "Address already in use");
    // A failed spawn leaves no server thread behind.
    EXPECT_EQ(server_threads(), 0);
}

TEST(Spawn, AdminAddressInUseClosesThePlayerListenerAgain) {
    asio::io_context io;
    tcp::acceptor taken(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0), /*reuse_address=*/false);
    // The player port is free, so spawn can bind it before it fails on the admin port.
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
    // The error_code form of bind reports a failure instead of throwing; it succeeds only if spawn
    // released the player port.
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

        // shutdown empties the handle of its stop signal and thread, and that is what lets the
        // second call return at once.
        handle.shutdown();
        EXPECT_FALSE(handle.stop.has_value());
        EXPECT_FALSE(handle.thread.has_value());
        EXPECT_EQ(server_threads(), 0);
        // The connection was dropped with the loop.
        EXPECT_TRUE(client.ended(5s).has_value());
        handle.shutdown();  // returns at once
    }
    // Dropping a handle that was already shut down starts nothing and leaves no thread.
    EXPECT_EQ(server_threads(), 0);
}

TEST(Spawn, DroppingTheHandleStopsTheServer) {
    std::uint16_t port = 0;
    {
        auto spawned = spawn(config_on(SocketAddress::loopback(0)), net::Library::base_only());
        ASSERT_TRUE(spawned.ok()) << spawned.error();
        // Dropping this handle at the closing brace must stop the server and end its thread.
        ServerHandle moved = std::move(spawned).value();
        port = moved.addr.port;
        EXPECT_EQ(server_threads(), 1);
    }
    EXPECT_EQ(server_threads(), 0);
    // Nothing listens on the port once the handle is gone, so open fails.
    EXPECT_FALSE(Client(port).open());
}

TEST(Spawn, AdminListenerIsBoundAndReported) {
    ServerConfig config = config_on(SocketAddress::loopback(0));
    config.admin_listen = SocketAddress::loopback(0);
    auto handle = spawn(config, net::Library::base_only());
    ASSERT_TRUE(handle.ok()) << handle.error();
    ASSERT_TRUE(handle->admin_addr.has_value());
    EXPECT_NE(handle->admin_addr->port, 0);
    // The admin and player listeners get separate ports even though both asked for port 0.
    EXPECT_NE(handle->admin_addr->port, handle->addr.port);
}

TEST(SpawnOutOfDescriptors, AThreadThatCannotSetUpItsLoopEndsAloneAndItsHandleStillStops) {
    struct Outcome {
        bool spawned = false;
        std::optional<std::string> failure;
        bool whole = false;    // the handle holds its stop signal and thread
        bool stopped = false;  // and its shutdown joined the thread
    };
    std::vector<Outcome> outcomes;
    // With one descriptor left the listener takes it and the event loop cannot
    // be made; with a few more, later parts of the set-up fail in turn.
    for (int left = 1; left <= 4; ++left) {
        Outcome outcome;
        {
            const DescriptorHoard hoard(left);
            auto spawned = spawn(config_on(SocketAddress::loopback(0)), net::Library::base_only());
            // With few descriptors, spawn itself may refuse; such runs are skipped in the checks
            // below.
            outcome.spawned = spawned.ok();
            if (spawned.ok()) {
                ServerHandle handle = std::move(spawned).value();
                // The handle's failure is read before shutdown, while the handle is still whole.
                outcome.failure = handle.failure();
                outcome.whole = handle.stop.has_value() && handle.thread.has_value();
                handle.shutdown();
                // A joined thread leaves the handle without a thread.
                outcome.stopped = !handle.thread.has_value();
            }
        }
        outcomes.push_back(outcome);
    }
    EXPECT_EQ(server_threads(), 0);
    // With one descriptor left, spawn still succeeds; the failure appears through the handle, and
    // its text must contain the EMFILE message.
    ASSERT_TRUE(outcomes[0].spawned);
    ASSERT_TRUE(outcomes[0].failure.has_value());
    EXPECT_NE(outcomes[0].failure->find(std::system_category().message(EMFILE)), std::string::npos)
        << *outcomes[0].failure;
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        SCOPED_TRACE(i + 1);
        // Every run that did spawn must have held its stop signal and thread and joined it on
        // shutdown.
        if (!outcomes[i].spawned) continue;
        EXPECT_TRUE(outcomes[i].whole);
        EXPECT_TRUE(outcomes[i].stopped);
    }

    // With descriptors again, the next server serves.
    auto again = spawn(config_on(SocketAddress::loopback(0)), net::Library::base_only());
    ASSERT_TRUE(again.ok()) << again.error();
    // With descriptors back, no failure is recorded.
    EXPECT_FALSE(again->failure().has_value());
    Client client(again->addr.port);
    ASSERT_TRUE(client.open());
    client.send(hello("ada"));
    EXPECT_TRUE(client.wait_for<down::Hello>().has_value());
}

TEST(SocketAddress, ParsesWhatItWrites) {
    struct Case {
        std::string_view text;
        bool valid;
    };
    // Valid texts must print back exactly as given; the invalid ones lack a port, exceed 65535,
    // leave IPv6 unbracketed, name a host, leave the port empty or sign it.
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
    // parse and ipv4 build equal addresses for the same host and port.
    EXPECT_EQ(SocketAddress::parse("10.1.2.3:7"), SocketAddress::ipv4(10, 1, 2, 3, 7));
}

}  // namespace
}  // namespace corvane::serve::testing
