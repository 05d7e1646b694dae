// The crash reporter, driven through the engine as a script drives it, against
// real game servers on 127.0.0.1: a new object, a refused link, a delivered
// report and the file the server keeps of it, the one message on the link,
// other lobby messages before the thanks (from a scripted lobby), a second
// report sent before the first was done, and long reports.

#include "ext/crash_reporter.hpp"

#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ext/game_fixture.hpp"
#include "ext/scripted_lobby.hpp"
#include "net/library.hpp"
#include "server/server.hpp"
#include "server/server_fixture.hpp"
#include "support/temp_dir.hpp"

namespace corvane::ext {
namespace {

using namespace std::chrono_literals;
using engine::Variant;
namespace fs = std::filesystem;

struct TempDir : ::corvane::testing::TempDir {
    TempDir() : ::corvane::testing::TempDir("corvane-crash") {}
};

/// A game server on 127.0.0.1 that keeps its crash reports in `data`.
serve::ServerHandle server_keeping(const fs::path& data) {
    serve::ServerConfig config;
    config.listen = serve::SocketAddress::loopback();
    config.name = "Keeper";
    config.data_dir = data.string();
    auto spawned = serve::spawn(std::move(config), net::Library::base_only());
    EXPECT_TRUE(spawned.ok()) << (spawned.ok() ? "" : spawned.error());
    if (!spawned.ok()) return {};
    return std::move(spawned).value();
}

std::string url_of(std::uint16_t port) { return "ws://127.0.0.1:" + std::to_string(port); }

/// A TCP port on 127.0.0.1 that refuses connections for as long as the object
/// lives: bound, never listening.
class RefusingPort {
public:
    RefusingPort() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof at;
        EXPECT_EQ(::bind(fd_, reinterpret_cast<const sockaddr*>(&at), size), 0);
        EXPECT_EQ(::getsockname(fd_, reinterpret_cast<sockaddr*>(&at), &size), 0);
        port = ntohs(at.sin_port);
    }
    ~RefusingPort() { ::close(fd_); }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    std::uint16_t port = 0;

private:
    int fd_;
};

/// The text of the one file under `dir`, once there is one (at most 10 s); empty otherwise.
std::string only_file_in(const fs::path& dir) {
    for (int i = 0; i < 500; ++i) {
        std::error_code ec;
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(dir, ec)) files.push_back(entry.path());
        if (files.size() == 1) {
            std::ifstream in(files.front(), std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            return text.str();
        }
        EXPECT_LE(files.size(), 1u);
        std::this_thread::sleep_for(20ms);
    }
    return {};
}

class CrashReporterTest : public fixture::EngineTest {
protected:
    static Variant make_reporter() {
        Variant v = driver().instantiate("CrashReporter");
        EXPECT_NE(v.as_object(), nullptr);
        return v;
    }

    static CrashReporter& reporter(const Variant& v) { return *static_cast<CrashReporter*>(v.as_object()); }

    /// Every status `poll` answers, until one is not empty (at most about 10 s);
    /// the last one is the outcome.
    static std::vector<Variant> poll_until_known(const Variant& r) {
        std::vector<Variant> seen;
        for (int i = 0; i < 1000; ++i) {
            seen.push_back(call(r, "poll"));
            if (seen.back() != Variant("")) break;
            std::this_thread::sleep_for(10ms);
        }
        return seen;
    }

    /// The outcome `poll` reached, after checking that every answer before it was "".
    static Variant outcome(const Variant& r) {
        const std::vector<Variant> seen = poll_until_known(r);
        for (size_t i = 0; i + 1 < seen.size(); ++i) EXPECT_EQ(seen[i], Variant("")) << "poll " << i;
        return seen.back();
    }

    static bool empty(const CrashReporter& r) { return !r.connection && r.status.empty() && !r.pending; }
};

TEST_F(CrashReporterTest, ANewObjectKnowsNothingAndNeitherDoesARecreatedOne) {
    const Variant r = make_reporter();
    EXPECT_TRUE(empty(reporter(r)));
    EXPECT_EQ(call(r, "poll"), Variant(""));
    EXPECT_EQ(call(r, "poll"), Variant(""));
    EXPECT_TRUE(empty(reporter(r)));

    RefusingPort refusing;
    call(r, "send", {url_of(refusing.port), "boom"});
    EXPECT_TRUE(reporter(r).connection.has_value());
    EXPECT_EQ(reporter(r).pending, std::optional<std::string>("boom"));
    driver().recreate(r.as_object());
    EXPECT_TRUE(empty(reporter(r)));
    EXPECT_EQ(call(r, "poll"), Variant(""));
}

TEST_F(CrashReporterTest, ARefusedLinkFailsAndStaysFailed) {
    RefusingPort refusing;
    const Variant r = make_reporter();
    call(r, "send", {url_of(refusing.port), "boom"});
    EXPECT_EQ(outcome(r), Variant("failed"));
    EXPECT_FALSE(reporter(r).connection.has_value()) << "dropped once the outcome is known";
    EXPECT_EQ(reporter(r).pending, std::optional<std::string>("boom")) << "never sent";
    EXPECT_EQ(call(r, "poll"), Variant("failed"));
    EXPECT_EQ(call(r, "poll"), Variant("failed"));

    // An address that is no WebSocket address fails the same way.
    call(r, "send", {"http://127.0.0.1/", "boom"});
    EXPECT_EQ(outcome(r), Variant("failed"));
}

TEST_F(CrashReporterTest, AThankedReportIsSentAndKeptByTheServer) {
    TempDir data;
    serve::ServerHandle server = server_keeping(data.path);
    const Variant r = make_reporter();
    ::testing::internal::CaptureStdout();
    call(r, "send", {url_of(server.addr.port), "boom\nat line 3"});
    EXPECT_EQ(outcome(r), Variant("sent"));
    EXPECT_FALSE(reporter(r).connection.has_value()) << "the reporter closes the link";
    EXPECT_FALSE(reporter(r).pending.has_value());
    EXPECT_EQ(call(r, "poll"), Variant("sent"));

    EXPECT_EQ(only_file_in(data.path / "crashes"), "version: 0.1.0-alpha.11\n\nboom\nat line 3");
    server.shutdown();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "crash report from 0.1.0-alpha.11 (14 bytes)\n");
}

TEST_F(CrashReporterTest, TheReportIsTheOneMessageOnItsLink) {
    serve::testing::Running server;
    const Variant r = make_reporter();
    ::testing::internal::CaptureStdout();
    call(r, "send", {url_of(server.port), "boom"});
    EXPECT_EQ(outcome(r), Variant("sent"));
    // Once the server has seen the link end, it has counted all it received.
    EXPECT_TRUE(server.lobby_emptied());
    const serve::Totals totals = server.totals();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "crash report from 0.1.0-alpha.11 (4 bytes)\n");
    EXPECT_EQ(totals.connections_total, 1u);
    EXPECT_EQ(totals.messages_in_total, 1u) << "no greeting before the report, nothing after it";
    EXPECT_EQ(totals.bad_messages_total, 0u);
    EXPECT_EQ(totals.crash_reports_total, 1u);
}

TEST_F(CrashReporterTest, OnlyTheThanksMarksTheReportSent) {
    namespace down = net::lobby::down;
    fixture::ScriptedLobby lobby;
    const Variant r = make_reporter();
    call(r, "send", {lobby.url(), "boom"});
    for (int i = 0; i < 1000 && reporter(r).pending; ++i) {
        ASSERT_EQ(call(r, "poll"), Variant(""));
        std::this_thread::sleep_for(10ms);
    }
    const std::vector<net::lobby::Up> received = lobby.wait_received(0, 1);
    ASSERT_EQ(received.size(), 1u);
    const net::lobby::Up report = net::lobby::up::CrashReport{std::string(net::PROGRAM_VERSION), "boom"};
    EXPECT_EQ(received[0], report);

    // A greeting and a room list, as a server sends them to a player: read by
    // the reporter's link (the fence), polled, and no answer to the report.
    net::lobby::RoomInfo room;
    room.id = 1;
    room.name = "Room";
    lobby.send(0, down::Hello{net::PROTOCOL_VERSION, "Scripted"});
    lobby.send(0, down::Rooms{{room}});
    ASSERT_TRUE(lobby.fence(0));
    EXPECT_EQ(call(r, "poll"), Variant(""));
    EXPECT_TRUE(reporter(r).connection.has_value()) << "still waiting for the thanks";
    EXPECT_EQ(call(r, "poll"), Variant(""));

    lobby.send(0, down::Thanks{});
    EXPECT_EQ(outcome(r), Variant("sent"));
    EXPECT_FALSE(reporter(r).connection.has_value());
    EXPECT_EQ(lobby.wait_received(0, 1).size(), 1u) << "nothing sent after the report";
}

TEST_F(CrashReporterTest, ASecondSendAbandonsTheFirstDelivery) {
    {
        SCOPED_TRACE("a server that would thank, then a refusing port");
        serve::testing::Running server;
        RefusingPort refusing;
        const Variant r = make_reporter();
        call(r, "send", {url_of(server.port), "first"});
        call(r, "send", {url_of(refusing.port), "second"});
        EXPECT_EQ(outcome(r), Variant("failed"));
        EXPECT_TRUE(server.lobby_emptied());
        EXPECT_EQ(server.totals().crash_reports_total, 0u) << "the first link was closed before its report went out";
    }
    {
        SCOPED_TRACE("a refusing port, then a server");
        RefusingPort refusing;
        serve::testing::Running server;
        const Variant r = make_reporter();
        ::testing::internal::CaptureStdout();
        call(r, "send", {url_of(refusing.port), "first"});
        std::this_thread::sleep_for(100ms);  // time for the first link to be refused
        call(r, "send", {url_of(server.port), "second"});
        EXPECT_EQ(outcome(r), Variant("sent"));
        EXPECT_TRUE(server.lobby_emptied());
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "crash report from 0.1.0-alpha.11 (6 bytes)\n");
    }
}

TEST_F(CrashReporterTest, ALongReportIsCutAtACharacterAsTheServerKeepsIt) {
    // "ab" and then three-byte characters: byte 65,536 falls inside one, so the
    // report is cut after 65,534 bytes. The longer report would not fit the
    // largest message the server takes from a player if it went out whole.
    std::string euros;
    for (int i = 0; i < 700'000; ++i) euros += "\xE2\x82\xAC";
    for (const std::size_t length : {std::size_t{200'000}, std::size_t{2'000'000}}) {
        SCOPED_TRACE(length);
        const std::string report = "ab" + euros.substr(0, length - 2);
        ASSERT_EQ(report.size(), length);
        TempDir data;
        serve::ServerHandle server = server_keeping(data.path);
        const Variant r = make_reporter();
        ::testing::internal::CaptureStdout();
        call(r, "send", {url_of(server.addr.port), report});
        EXPECT_EQ(reporter(r).pending->size(), 65'534u);
        EXPECT_EQ(outcome(r), Variant("sent"));
        const std::string stored = only_file_in(data.path / "crashes");
        const std::string kept = "version: 0.1.0-alpha.11\n\n" + report.substr(0, 65'534);
        EXPECT_EQ(stored.size(), kept.size());
        EXPECT_TRUE(stored == kept) << "the file holds the version line, an empty line and the cut report";
        server.shutdown();
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "crash report from 0.1.0-alpha.11 (65534 bytes)\n");
    }
}

}  // namespace
}  // namespace corvane::ext
