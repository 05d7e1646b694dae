// The game class's LAN play, driven through the engine as a script drives it:
// hosting a game server (its port, the server kept while one runs, a port in
// use, stopping, the packs it offers, the end of the game object) and listing
// the games announced on the network.
//
// A hosted server announces itself to the whole network, so every case that
// hosts one or opens the discovery port runs only inside a network namespace of
// its own (suites named *Netns, run through netns_run).

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "core/json.hpp"
#include "ext/game_fixture.hpp"
#include "net/library.hpp"
#include "net/limits.hpp"
#include "server/lan.hpp"
#include "server/server_fixture.hpp"
#include "sim/content/base.hpp"

namespace corvane::ext {
namespace {

using namespace std::chrono_literals;
using engine::Array;
using engine::Dictionary;
using engine::Variant;
namespace down = net::lobby::down;

/// The base pack as a script hands it over: file name to text.
Dictionary base_pack() {
    Dictionary files;
    for (const auto& [name, text] : content::base_source().files) files.set(name, text);
    return files;
}

/// A pack that adds nothing to the base pack but its name.
Dictionary extra_pack() {
    return Dictionary{{"pack.toml", "id = \"extra\"\nname = \"Extra\"\nversion = \"2.0\"\nrequires = [\"base\"]\n"}};
}

class LanHost : public fixture::EngineTest {};

TEST_F(LanHost, NothingRunsBeforeHosting) {
    const Variant g = make_game();
    EXPECT_EQ(call(g, "lan_port"), Variant(-1));
    call(g, "lan_stop");
    call(g, "lan_stop");
    EXPECT_EQ(call(g, "lan_port"), Variant(-1));
    EXPECT_FALSE(game(g).lan.has_value());
    EXPECT_FALSE(game(g).scanner.has_value());
    driver().free(g.as_object());
}

TEST_F(LanHost, PacksThatMakeNoLibraryStartNothing) {
    // Packs that loaded once but that the library cannot offer: the library's
    // text comes back and no server is started (nothing is bound or announced).
    const Variant g = make_game();
    game(g).packs = {content::PackSource{{{"notes.txt", "no manifest"}}}};
    EXPECT_EQ(call(g, "lan_host", {"Alpha", 0}), Variant("a pack has no readable pack.toml"));
    EXPECT_EQ(call(g, "lan_port"), Variant(-1));
    EXPECT_FALSE(game(g).lan.has_value());
    driver().free(g.as_object());
}

// ---------------------------------------------------------------------------
// Inside a network namespace made by netns_run.

bool in_own_namespace() {
    const char* flag = std::getenv("CORVANE_NETNS");
    return flag != nullptr && std::string_view(flag) == "1";
}

#define REQUIRE_OWN_NAMESPACE() \
    if (!in_own_namespace()) GTEST_SKIP() << "runs only through netns_run"

/// A player greeted by the server on 127.0.0.1:`port`: the server's greeting
/// and its library, or none when they do not come in time.
struct Greeting {
    std::string server;
    std::vector<net::LibraryPack> library;
};

std::optional<Greeting> greet(std::int64_t port) {
    serve::testing::Client client(static_cast<std::uint16_t>(port));
    if (!client.open()) return std::nullopt;
    client.send(serve::testing::hello("ada"));
    auto hello = client.wait_for<down::Hello>();
    auto library = client.wait_for<down::Library>();
    if (!hello || !library) return std::nullopt;
    return Greeting{hello->server, library->value};
}

/// True when a TCP listener can be bound to 0.0.0.0:`port` (without address reuse).
bool port_free(std::int64_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0 && ::listen(fd, 1) == 0;
    ::close(fd);
    return bound;
}

class LanHostNetns : public fixture::EngineTest {
protected:
    /// `lan_port` as a number.
    static std::int64_t port_of(const Variant& g) {
        const Variant port = call(g, "lan_port");
        const std::int64_t* value = port.get_if<std::int64_t>();
        EXPECT_NE(value, nullptr);
        return value ? *value : -1;
    }
};

TEST_F(LanHostNetns, HostsOnEveryInterfaceAndKeepsTheFirstServer) {
    REQUIRE_OWN_NAMESPACE();
    const Variant g = make_game();
    EXPECT_EQ(call(g, "lan_host", {"Alpha", 0}), Variant(""));
    const std::int64_t port = port_of(g);
    ASSERT_GT(port, 0) << "the port the system chose";
    EXPECT_EQ(game(g).lan->addr, serve::SocketAddress::ipv4(0, 0, 0, 0, static_cast<std::uint16_t>(port)));

    // A second call, whatever it asks for, keeps the running server.
    EXPECT_EQ(call(g, "lan_host", {"Beta", 40100}), Variant(""));
    EXPECT_EQ(call(g, "lan_port"), Variant(port));
    const std::optional<Greeting> greeting = greet(port);
    ASSERT_TRUE(greeting.has_value());
    EXPECT_EQ(greeting->server, "Alpha");
    EXPECT_TRUE(greeting->library.empty()) << "no packs loaded: the base pack alone, which is not listed";

    // Another game cannot host on the same port.
    const Variant other = make_game();
    const Variant refused = call(other, "lan_host", {"Gamma", port});
    EXPECT_EQ(refused, Variant(std::system_category().message(EADDRINUSE)));
    EXPECT_EQ(call(other, "lan_port"), Variant(-1));
    EXPECT_FALSE(game(other).lan.has_value());

    driver().free(other.as_object());
    driver().free(g.as_object());
}

TEST_F(LanHostNetns, ThePortKeepsItsLowSixteenBits) {
    REQUIRE_OWN_NAMESPACE();
    const Variant g = make_game();
    EXPECT_EQ(call(g, "lan_host", {"Alpha", 65536 + 40123}), Variant(""));
    EXPECT_EQ(call(g, "lan_port"), Variant(40123));
    ASSERT_TRUE(greet(40123).has_value());
    driver().free(g.as_object());
}

TEST_F(LanHostNetns, StoppingFreesThePortAndTheNextServerOffersThePacksOfThatMoment) {
    REQUIRE_OWN_NAMESPACE();
    const Variant g = make_game();
    ASSERT_EQ(call(g, "lan_host", {"First", 0}), Variant(""));
    const std::optional<Greeting> before = greet(port_of(g));
    ASSERT_TRUE(before.has_value());
    EXPECT_TRUE(before->library.empty());

    call(g, "lan_stop");
    EXPECT_EQ(call(g, "lan_port"), Variant(-1));
    EXPECT_FALSE(game(g).lan.has_value());
    call(g, "lan_stop");  // nothing left to stop
    EXPECT_EQ(call(g, "lan_port"), Variant(-1));

    ASSERT_EQ(call(g, "load_content", {Array{base_pack(), extra_pack()}, 1}), Variant(""));
    ASSERT_EQ(call(g, "lan_host", {"Second", 0}), Variant(""));
    const std::optional<Greeting> after = greet(port_of(g));
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->server, "Second");
    EXPECT_EQ(after->library, (std::vector<net::LibraryPack>{{"extra", "Extra", "2.0", false, {}}}));
    driver().free(g.as_object());
}

TEST_F(LanHostNetns, FreeingTheGameStopsItsServer) {
    REQUIRE_OWN_NAMESPACE();
    const Variant g = make_game();
    ASSERT_EQ(call(g, "lan_host", {"Alpha", 0}), Variant(""));
    const std::int64_t port = port_of(g);
    EXPECT_FALSE(port_free(port));
    driver().free(g.as_object());
    // The server thread has ended and closed its listener before `free` returned.
    EXPECT_TRUE(port_free(port));
}

TEST_F(LanHostNetns, AnyScriptNameAndPortIsServed) {
    REQUIRE_OWN_NAMESPACE();
    // Ports keep their low 16 bits (0: the system's choice, 65535, 1); names go
    // to players as given (one too long for a datagram is simply not heard).
    const std::vector<std::int64_t> ports = {std::numeric_limits<std::int64_t>::min(), -1, 4294967297,
                                             std::numeric_limits<std::int64_t>::max()};
    const std::vector<std::string> names = {"", std::string("a\0b", 3), "\x01\x1f", std::string(65'536, 'x')};
    const Variant g = make_game();
    for (const std::int64_t port : ports) {
        for (const std::string& name : names) {
            SCOPED_TRACE(std::to_string(port) + ", a name of " + std::to_string(name.size()) + " bytes");
            ASSERT_EQ(call(g, "lan_host", {name, port}), Variant(""));
            const auto low = static_cast<std::uint16_t>(port);
            const std::int64_t bound = port_of(g);
            if (low != 0) {
                EXPECT_EQ(bound, low);
            }
            const std::optional<Greeting> greeting = greet(bound);
            ASSERT_TRUE(greeting.has_value());
            EXPECT_EQ(greeting->server, name);
            call(g, "lan_stop");
        }
    }
    driver().free(g.as_object());
}

/// The LAN host's cases that run the process out of descriptors.
class LanHostOutOfDescriptorsNetns : public LanHostNetns {};

TEST_F(LanHostOutOfDescriptorsNetns, AServerThatCannotSetUpItsLoopGivesItsReasonAndNothingRuns) {
    REQUIRE_OWN_NAMESPACE();
    const Variant g = make_game();
    // Every descriptor the process may open but one is used up (under a limit
    // lowered to a few hundred): the listener takes that one, and the server
    // thread cannot make its event loop.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    low.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 512);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> held;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) held.push_back(fd);
    if (!held.empty()) {
        ::close(held.back());
        held.pop_back();
    }
    const Variant answer = call(g, "lan_host", {"Alpha", 0});
    const Variant port = call(g, "lan_port");
    const bool hosting = game(g).lan.has_value();
    for (const int fd : held) ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &saved);

    const std::string* reason = answer.get_if<std::string>();
    ASSERT_NE(reason, nullptr);
    EXPECT_NE(reason->find(std::system_category().message(EMFILE)), std::string::npos) << *reason;
    EXPECT_EQ(port, Variant(-1));
    EXPECT_FALSE(hosting);
    // With descriptors again, hosting works.
    EXPECT_EQ(call(g, "lan_host", {"Alpha", 0}), Variant(""));
    driver().free(g.as_object());
}

// ---------------------------------------------------------------------------

/// A UDP datagram sent from a socket of its own to 127.0.0.1, the discovery port.
void send_to_discovery_port(const std::string& bytes) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(serve::LAN_PORT);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to),
              static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

class LanScanNetns : public fixture::EngineTest {
protected:
    /// `lan_scan` until it lists something, at most about five seconds (servers
    /// announce themselves once a second).
    static Array scan_until_listed(const Variant& g) {
        Array games;
        for (int i = 0; i < 100; ++i) {
            const Variant scanned = call(g, "lan_scan");
            if (const Array* list = scanned.get_if<Array>()) games = *list;
            if (!games.empty()) break;
            std::this_thread::sleep_for(50ms);
        }
        return games;
    }
};

TEST_F(LanScanNetns, ListsTheGamesOwnServerAndOnlyGamesOfItsProtocol) {
    REQUIRE_OWN_NAMESPACE();
    const Variant g = make_game();
    EXPECT_EQ(call(g, "lan_scan"), Variant(Array{}));  // the listener is open from now on
    ASSERT_TRUE(game(g).scanner.has_value());

    // A server of another protocol, heard before this game's own.
    std::string other(serve::LAN_MAGIC);
    json::append(other, serve::Announcement{net::PROTOCOL_VERSION + 1, "Elsewhere", 40999, 3, 7});
    send_to_discovery_port(other);

    ASSERT_EQ(call(g, "lan_host", {"Alpha", 0}), Variant(""));
    const Variant port = call(g, "lan_port");
    Dictionary own;
    own.set("name", "Alpha");
    own.set("url", "ws://127.0.0.1:" + engine::to_text(port));
    own.set("rooms", 0);
    own.set("players", 0);
    EXPECT_EQ(scan_until_listed(g), Array{own});

    // The scanner heard the other server; the game does not list it.
    std::vector<std::string> heard;
    for (const serve::Found& found : game(g).scanner->list()) heard.push_back(found.url);
    EXPECT_NE(std::find(heard.begin(), heard.end(), "ws://127.0.0.1:40999"), heard.end());

    // Stopping the server keeps the listener.
    call(g, "lan_stop");
    EXPECT_TRUE(game(g).scanner.has_value());
    driver().free(g.as_object());
}

TEST_F(LanScanNetns, ADiscoveryPortHeldWithoutReuseIsReportedOnEveryCall) {
    REQUIRE_OWN_NAMESPACE();
    const int holder = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(holder, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(serve::LAN_PORT);
    ASSERT_EQ(::bind(holder, reinterpret_cast<const sockaddr*>(&at), sizeof at), 0);

    const Variant g = make_game();
    const std::string line = "cannot listen for LAN games: " + std::system_category().message(EADDRINUSE);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(call(g, "lan_scan"), Variant(Array{}));
        EXPECT_EQ(driver().take_errors(), std::vector<std::string>{line});
        EXPECT_FALSE(game(g).scanner.has_value());
    }

    // Once the port is shared again, the next call opens the listener.
    ::close(holder);
    EXPECT_EQ(call(g, "lan_scan"), Variant(Array{}));
    EXPECT_TRUE(game(g).scanner.has_value());
    driver().free(g.as_object());
}

TEST_F(LanScanNetns, AFloodOfAnnouncementsFromManySendersKeepsEveryScanShortAndItsListBounded) {
    REQUIRE_OWN_NAMESPACE();
    const Variant g = make_game();
    EXPECT_EQ(call(g, "lan_scan"), Variant(Array{}));  // the listener is open from now on

    // Sixteen senders on loopback addresses of their own announce games on
    // thousands of ports, as fast as they can, while the game scans; at most
    // ten seconds and a few million datagrams, all to 127.0.0.1 in this namespace.
    std::atomic<bool> scanning_done{false};
    std::thread flood([&scanning_done] {
        std::vector<int> senders;
        for (std::uint32_t host = 2; host < 18; ++host) {
            const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            sockaddr_in from{};
            from.sin_family = AF_INET;
            from.sin_addr.s_addr = htonl((127u << 24) | host);
            if (fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&from), sizeof from) == 0) {
                senders.push_back(fd);
            } else if (fd >= 0) {
                ::close(fd);
            }
        }
        std::vector<std::string> datagrams;
        for (std::uint16_t port = 20000; port < 25000; ++port) {
            std::string datagram(serve::LAN_MAGIC);
            json::append(datagram, serve::Announcement{net::PROTOCOL_VERSION, "Flood", port, 1, 1});
            datagrams.push_back(std::move(datagram));
        }
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(serve::LAN_PORT);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        for (std::size_t i = 0; i < 4'000'000 && !senders.empty() && !scanning_done; ++i) {
            if (i % 1024 == 0 && std::chrono::steady_clock::now() > deadline) break;
            const std::string& datagram = datagrams[i % datagrams.size()];
            (void)::sendto(senders[i % senders.size()], datagram.data(), datagram.size(), 0,
                           reinterpret_cast<const sockaddr*>(&to), sizeof to);
        }
        for (const int fd : senders) ::close(fd);
    });

    std::chrono::steady_clock::duration longest{};
    std::size_t most = 0;
    for (int i = 0; i < 40; ++i) {
        const auto began = std::chrono::steady_clock::now();
        const Variant scanned = call(g, "lan_scan");
        longest = std::max(longest, std::chrono::steady_clock::now() - began);
        if (const Array* list = scanned.get_if<Array>()) most = std::max(most, list->size());
        std::this_thread::sleep_for(10ms);
    }
    scanning_done = true;
    flood.join();

    // A generous bound: one scan reads a bounded number of datagrams, a few
    // milliseconds' work, however many wait.
    EXPECT_LT(longest, 1s);
    EXPECT_GT(most, 0u);
    EXPECT_LE(most, net::limits::lan_games);
    driver().free(g.as_object());
}

}  // namespace
}  // namespace corvane::ext
