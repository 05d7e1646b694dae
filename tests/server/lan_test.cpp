// LAN discovery: what the scanner makes of the datagrams it hears (injected
// senders and a fake clock), and, inside a network namespace of the test's own,
// a real announcement and the announcement port held by another socket.

#include "server/lan.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <thread>

#include "core/json.hpp"
#include "net/limits.hpp"

namespace corvane::serve {
namespace {

using namespace std::chrono_literals;
using Clock = Scanner::Clock;

const Clock::time_point t0 = Clock::time_point{} + 1h;

// Sender addresses handed to a scanner without a socket (`Scanner s;`) through
// `heard`: they only stand in the list it builds. Nothing is sent to them or
// received from them; the one real round trip runs in a namespace of its own.
const Ipv4 home{127, 0, 0, 1};
const Ipv4 lan_host{192, 168, 1, 20};
const Ipv4 other_host{10, 0, 0, 7};

Announcement game(std::uint16_t port, std::string name = "Alpha") {
    return Announcement{11, std::move(name), port, 2, 5};
}

std::string datagram(const Announcement& a) {
    std::string d(LAN_MAGIC);
    json::append(d, a);
    return d;
}

std::vector<std::string> urls(const Scanner& s) {
    std::vector<std::string> out;
    for (const Found& f : s.list()) out.push_back(f.url);
    return out;
}

TEST(LanScanner, ListsTheSenderAddressWithTheAnnouncedPort) {
    Scanner s;
    s.heard(lan_host, datagram(game(40000)), t0);
    const std::vector<Found> expected{{"Alpha", "ws://192.168.1.20:40000", 11, 40000, 2, 5}};
    EXPECT_EQ(s.list(), expected);
    EXPECT_EQ(datagram(game(40000)),
              R"(CORVANE1{"protocol":11,"name":"Alpha","port":40000,"rooms":2,"players":5})");
}

TEST(LanScanner, OneGameHeardOverLoopbackAndNetworkIsListedUnderItsNetworkAddress) {
    {
        SCOPED_TRACE("loopback, then network");
        Scanner s;
        s.heard(home, datagram(game(40000)), t0);
        s.heard(lan_host, datagram(game(40000)), t0 + 100ms);
        EXPECT_EQ(urls(s), std::vector<std::string>{"ws://192.168.1.20:40000"});
    }
    {
        SCOPED_TRACE("network, then loopback");
        Scanner s;
        s.heard(lan_host, datagram(game(40000)), t0);
        s.heard(home, datagram(game(40000)), t0 + 100ms);
        EXPECT_EQ(urls(s), std::vector<std::string>{"ws://192.168.1.20:40000"});
    }
    {
        SCOPED_TRACE("another machine's game on the same port hides the loopback copy");
        Scanner s;
        s.heard(other_host, datagram(game(40000, "Beta")), t0);
        s.heard(home, datagram(game(40000)), t0);
        EXPECT_EQ(urls(s), std::vector<std::string>{"ws://10.0.0.7:40000"});
    }
    {
        SCOPED_TRACE("a network entry whose port merely ends in the same digits");
        Scanner s;
        s.heard(other_host, datagram(game(40000)), t0);
        s.heard(home, datagram(game(4000)), t0);
        EXPECT_EQ(urls(s), (std::vector<std::string>{"ws://10.0.0.7:40000", "ws://127.0.0.1:4000"}));
    }
}

TEST(LanScanner, GamesAreListedInUrlOrderAndReplacedWhenHeardAgain) {
    Scanner s;
    s.heard(home, datagram(game(40001, "Second")), t0);
    s.heard(home, datagram(game(40000, "First")), t0);
    s.heard(Ipv4{9, 9, 9, 9}, datagram(game(1)), t0);
    s.heard(lan_host, datagram(game(2)), t0);
    EXPECT_EQ(urls(s), (std::vector<std::string>{"ws://127.0.0.1:40000", "ws://127.0.0.1:40001",
                                                 "ws://192.168.1.20:2", "ws://9.9.9.9:1"}));

    Announcement changed = game(2, "Renamed");
    changed.players = 9;
    s.heard(lan_host, datagram(changed), t0 + 1s);
    const std::vector<Found> listed = s.list();
    ASSERT_EQ(listed.size(), 4u);
    EXPECT_EQ(listed[2], (Found{"Renamed", "ws://192.168.1.20:2", 11, 2, 2, 9}));
}

TEST(LanScanner, IgnoresWhatIsNotAnAnnouncement) {
    std::string cut = datagram(game(40000, std::string(3000, 'n')));
    cut.resize(2048);  // what a receive into 2048 bytes keeps of it
    const std::string ignored[] = {
        "CORVANE",
        "",
        R"(CORVANE2{"protocol":11,"name":"A","port":1,"rooms":0,"players":0})",
        R"(corvane1{"protocol":11,"name":"A","port":1,"rooms":0,"players":0})",
        R"(CORVANE1{"protocol":11,"name":"A","port":1,"rooms":0})",
        R"(CORVANE1{"protocol":11,"name":"A","port":70000,"rooms":0,"players":0})",
        R"(CORVANE1{"protocol":11,"name":"A","port":1,"rooms":0,"players":0}x)",
        R"(CORVANE1{"protocol":11,"name":"A","port":1,"rooms":0,"players":0}{})",
        R"(x CORVANE1{"protocol":11,"name":"A","port":1,"rooms":0,"players":0})",
        R"(CORVANE1 null)",
        cut,
    };
    Scanner s;
    for (const std::string& d : ignored) s.heard(lan_host, d, t0);
    EXPECT_TRUE(s.list().empty());
}

TEST(LanScanner, AcceptsWhiteSpaceExtraKeysAndTheArrayForm) {
    Scanner s;
    s.heard(Ipv4{10, 0, 0, 1},
            "CORVANE1 \n{\"players\":3,\"protocol\":10,\"extra\":[1],\"name\":\"A\",\"port\":1,\"rooms\":0}\r\n",
            t0);
    s.heard(Ipv4{10, 0, 0, 2}, R"(CORVANE1[11,"B",2,1,4])", t0);
    const std::vector<Found> expected{{"A", "ws://10.0.0.1:1", 10, 1, 0, 3}, {"B", "ws://10.0.0.2:2", 11, 2, 1, 4}};
    EXPECT_EQ(s.list(), expected);
}

TEST(LanScanner, ForgetsGamesNotHeardForMoreThanThreeWholeSeconds) {
    Scanner s;
    s.heard(lan_host, datagram(game(1)), t0);
    s.heard(lan_host, datagram(game(2)), t0 + 100ms);
    s.expire(t0 + 3900ms);
    EXPECT_EQ(urls(s), (std::vector<std::string>{"ws://192.168.1.20:1", "ws://192.168.1.20:2"}));
    s.expire(t0 + 4s);
    EXPECT_EQ(urls(s), std::vector<std::string>{"ws://192.168.1.20:2"});
    s.heard(lan_host, datagram(game(2)), t0 + 4s);  // heard again: its age starts over
    s.expire(t0 + 7s);
    EXPECT_EQ(urls(s), std::vector<std::string>{"ws://192.168.1.20:2"});
    s.expire(t0 + 8s);
    EXPECT_TRUE(s.list().empty());
}

TEST(LanScanner, KeepsABoundedNumberOfGamesForgettingTheOneHeardLongestAgo) {
    const std::size_t bound = net::limits::lan_games;
    Scanner s;
    for (std::size_t i = 0; i < bound; ++i) {
        s.heard(lan_host, datagram(game(static_cast<std::uint16_t>(1000 + i))), t0 + i * 1ms);
    }
    ASSERT_EQ(s.list().size(), bound);
    // Heard again, the first game is no longer the oldest: the second goes
    // when a new game comes.
    s.heard(lan_host, datagram(game(1000)), t0 + bound * 1ms);
    s.heard(other_host, datagram(game(7)), t0 + (bound + 1) * 1ms);
    std::vector<std::string> listed = urls(s);
    EXPECT_EQ(listed.size(), bound);
    EXPECT_NE(std::find(listed.begin(), listed.end(), "ws://10.0.0.7:7"), listed.end());
    EXPECT_NE(std::find(listed.begin(), listed.end(), "ws://192.168.1.20:1000"), listed.end());
    EXPECT_EQ(std::find(listed.begin(), listed.end(), "ws://192.168.1.20:1001"), listed.end());

    // A game heard again takes no new place; among games heard at the same
    // moment, the first in URL order goes first.
    Scanner same;
    for (std::size_t i = 0; i < bound; ++i) {
        same.heard(lan_host, datagram(game(static_cast<std::uint16_t>(2000 + i))), t0);
    }
    same.heard(lan_host, datagram(game(2005)), t0);
    EXPECT_EQ(same.list().size(), bound);
    same.heard(lan_host, datagram(game(1)), t0);
    listed = urls(same);
    EXPECT_EQ(listed.size(), bound);
    EXPECT_EQ(std::find(listed.begin(), listed.end(), "ws://192.168.1.20:2000"), listed.end());
    EXPECT_NE(std::find(listed.begin(), listed.end(), "ws://192.168.1.20:1"), listed.end());
}

// ---------------------------------------------------------------------------
// Inside a network namespace made by netns_run: the cases below bind UDP port
// 47800 and send announcements, which must never reach a real network.

bool in_own_namespace() {
    const char* flag = std::getenv("CORVANE_NETNS");
    return flag != nullptr && std::string_view(flag) == "1";
}

#define REQUIRE_OWN_NAMESPACE()                                                  \
    if (!in_own_namespace()) GTEST_SKIP() << "runs only through netns_run"

/// A UDP socket bound to 0.0.0.0 port 0 with broadcasts allowed, as the server's beacon.
int beacon_socket() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    EXPECT_GE(fd, 0);
    const int on = 1;
    EXPECT_EQ(::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on), 0);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any), 0);
    return fd;
}

/// Polls until `count` games are listed, at most about two seconds.
std::vector<Found> poll_until(Scanner& s, std::size_t count) {
    std::vector<Found> found;
    for (int i = 0; i < 200; ++i) {
        found = s.poll();
        if (found.size() >= count) break;
        std::this_thread::sleep_for(10ms);
    }
    return found;
}

TEST(LanNetns, AnAnnouncementReachesAScannerOverTheLoopback) {
    REQUIRE_OWN_NAMESPACE();
    auto made = Scanner::make();
    ASSERT_TRUE(made.ok()) << made.error();
    Scanner scanner = std::move(made.value());

    const auto start = Clock::now();
    EXPECT_TRUE(scanner.poll().empty());
    EXPECT_LT(Clock::now() - start, 500ms);  // nothing waiting: no wait

    const int beacon = beacon_socket();
    Beacon::announce(beacon, game(40000));  // the broadcast finds no route here
    const std::vector<Found> expected{{"Alpha", "ws://127.0.0.1:40000", 11, 40000, 2, 5}};
    EXPECT_EQ(poll_until(scanner, 1), expected);

    // A datagram longer than 2048 bytes arrives cut and is not listed; the
    // announcement after it is.
    const std::string long_one = datagram(game(40001, std::string(3000, 'n')));
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(LAN_PORT);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::sendto(beacon, long_one.data(), long_one.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to),
              static_cast<ssize_t>(long_one.size()));
    Beacon::announce(beacon, game(40002));
    const std::vector<Found> after{{"Alpha", "ws://127.0.0.1:40000", 11, 40000, 2, 5},
                                   {"Alpha", "ws://127.0.0.1:40002", 11, 40002, 2, 5}};
    EXPECT_EQ(poll_until(scanner, 2), after);
    ::close(beacon);
}

TEST(LanNetns, ScannersShareThePortButNotWithASocketWithoutReuse) {
    REQUIRE_OWN_NAMESPACE();
    {
        auto first = Scanner::make();
        auto second = Scanner::make();
        EXPECT_TRUE(first.ok() && second.ok());
    }

    const int holder = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(holder, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(LAN_PORT);
    ASSERT_EQ(::bind(holder, reinterpret_cast<const sockaddr*>(&at), sizeof at), 0);
    auto refused = Scanner::make();
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), std::system_category().message(EADDRINUSE));
    ::close(holder);

    EXPECT_TRUE(Scanner::make().ok());
}

}  // namespace
}  // namespace corvane::serve
