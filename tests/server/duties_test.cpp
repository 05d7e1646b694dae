// The duties a server's settings switch on, through whole servers on
// 127.0.0.1: rooms kept in a data directory across restarts, crash reports
// stored there, the figures published on the administration pages, and the
// announcements on the local network.

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/file.hpp"
#include "core/json.hpp"
#include "net/lobby/persist.hpp"
#include "server/lan.hpp"
#include "server/metrics.hpp"
#include "server_fixture_asio.hpp"
#include "sim/base/limits.hpp"
#include "support/temp_dir.hpp"

namespace corvane::serve::testing {
namespace {

namespace fs = std::filesystem;

// Every temporary directory these tests make passes the prefix "corvane-duties" to the shared test
// helper.
struct TempDir : ::corvane::testing::TempDir {
    TempDir() : ::corvane::testing::TempDir("corvane-duties") {}
};

// Builds a server config that listens on the loopback address and keeps its rooms in `data`. Each
// test that restarts a server must pass the same path both times.
ServerConfig config_with(const fs::path& data) {
    ServerConfig config;
    config.listen = SocketAddress::loopback();
    config.name = "Kept";
    config.data_dir = data.string();
    return config;
}

// Uses EXPECT_TRUE rather than ASSERT_TRUE because gtest's ASSERT macros can only be used in
// functions returning void. On failure the test is marked failed and gets a default-constructed
// handle.
ServerHandle start(ServerConfig config) {
    auto spawned = spawn(std::move(config), net::Library::base_only());
    // `error()` is read only when `ok()` is false; otherwise an empty string is streamed.
    EXPECT_TRUE(spawned.ok()) << (spawned.ok() ? "" : spawned.error());
    if (!spawned.ok()) return {};
    return std::move(spawned).value();
}

/// The file names of `dir`, sorted; empty when it does not exist.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    // The error_code overload makes a missing directory end the loop with no entries instead of
    // throwing. That is how callers like the crash check can poll a subdirectory before it exists.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string read_file(const fs::path& path) {
    // Reads the whole file through its stream buffer, so saved JSON can be parsed and rewritten in
    // one piece.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/// Waits up to 10 s until `holds`.
bool within_ten_seconds(const std::function<bool()>& holds) {
    // Polls every 20 ms. The final call after the deadline still counts a condition that became
    // true during the last sleep.
    const Clock::time_point deadline = Clock::now() + 10s;
    while (Clock::now() < deadline) {
        if (holds()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return holds();
}

/// A player greets, creates a room, and waits for it to be built; then picks
/// `country` when given. Returns the room's member list after that.
std::optional<down::Members> open_room(Client& client, const std::string& player, const std::string& room,
                                       std::optional<CountryId> country = std::nullopt) {
    // The order matters: greet first, then create. The room is usable only once its RoomContent
    // arrives, which can take up to 30 s. The member list follows it.
    client.send(hello(player));
    client.send(up::CreateRoom{.name = room, .settings = net::RoomSettings{}});
    if (!client.wait_for<down::RoomContent>(30s)) return std::nullopt;
    std::optional<down::Members> members = client.wait_for<down::Members>();
    if (!country) return members;
    // Picking a country produces a fresh member list, so the returned list is the one that shows
    // the pick.
    client.send(up::PickCountry{country});
    return client.wait_for<down::Members>();
}

TEST(DataDirectory, RoomsAndCountriesComeBackAfterARestart) {
    TempDir data;
    // Country 1 is picked before the stop and must be there again after the restart.
    const CountryId picked{1};
    {
        ServerHandle server = start(config_with(data.path));
        Client ada(server.addr.port);
        ASSERT_TRUE(ada.open());
        const std::optional<down::Members> members = open_room(ada, "ada", "Ada's war", picked);
        ASSERT_TRUE(members && members->value.size() == 1);
        ASSERT_EQ(members->value[0].country, picked);
        server.shutdown();  // the final save runs before the thread ends
    }
    // Exactly one room was open, and it is written as room-1.json.
    EXPECT_EQ(names_in(data.path), std::vector<std::string>{"room-1.json"});

    ::testing::internal::CaptureStdout();
    // Stdout is captured before the second start so the "reopened" line printed while restoring is
    // caught.
    ServerHandle server = start(config_with(data.path));
    Client ada(server.addr.port);
    ASSERT_TRUE(ada.open());
    ada.send(hello("ada"));
    const std::optional<down::Rooms> rooms = ada.wait_for<down::Rooms>();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "reopened room 1 (Ada's war)\n");
    ASSERT_TRUE(rooms && rooms->value.size() == 1);
    EXPECT_EQ(rooms->value[0].name, "Ada's war");
    // Joining by the listed id as the same player gets the saved seat back.
    ada.send(up::JoinRoom{.room = rooms->value[0].id});
    // The returning token gets its country back.
    const std::optional<down::Members> members = ada.wait_for<down::Members>();
    ASSERT_TRUE(members && members->value.size() == 1);
    EXPECT_EQ(members->value[0].country, picked);
}

// Two problem files are added beside two good saves. One is truncated JSON; the other is a second
// copy of room 2, so two files claim id 2.
TEST(DataDirectory, UnreadableAndRefusedRoomFilesAreSetAside) {
    TempDir data;
    {
        ServerHandle server = start(config_with(data.path));
        Client ada(server.addr.port);
        Client bob(server.addr.port);
        ASSERT_TRUE(ada.open() && bob.open());
        ASSERT_TRUE(open_room(ada, "ada", "First"));
        ASSERT_TRUE(open_room(bob, "bob", "Second"));
        server.shutdown();
    }
    // One file per room, named after the room's id.
    ASSERT_EQ(names_in(data.path), (std::vector<std::string>{"room-1.json", "room-2.json"}));
    // Cut off after the first key, so parsing fails.
    std::ofstream(data.path / "broken.json") << "{\"id\":";
    fs::copy_file(data.path / "room-2.json", data.path / "again.json");

    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    {
        // Getting a room list from the probe proves that restoring has finished.
        ServerHandle server = start(config_with(data.path));
        // Restoring happens before any connection is served.
        Client probe(server.addr.port);
        probe.send(hello("probe"));
        ASSERT_TRUE(probe.wait_for<down::Rooms>().has_value());
    }
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    // Room 2 is reopened only once, even though two files hold it.
    EXPECT_EQ(out, "reopened room 1 (First)\nreopened room 2 (Second)\n");
    // Which of the two files of room 2 is listed first is the directory's choice.
    const std::vector<std::string> names = names_in(data.path);
    // Whichever file of room 2 is read second gets refused. Its name with ".unreadable" added
    // shows which one it was.
    const bool copy_refused = std::find(names.begin(), names.end(), "again.json.unreadable") != names.end();
    const fs::path refused = data.path / (copy_refused ? "again.json" : "room-2.json");
    // Only the prefix is checked; the parser's reason after the colon is not.
    EXPECT_NE(err.find("cannot read saved room " + (data.path / "broken.json").string() + ": "), std::string::npos)
        << err;
    EXPECT_NE(err.find("cannot reopen " + refused.string() + ": room 2 exists\n"), std::string::npos) << err;
    EXPECT_NE(std::find(names.begin(), names.end(), "broken.json.unreadable"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), refused.filename().string() + ".unreadable"), names.end());
}

// Saves that would hang or flood a naive reader are placed beside a good save. The server must
// skip them and still start in time.
TEST(DataDirectory, WhatIsNoRoomFileToReadIsSetAsideAndTheServerServes) {
    TempDir data;
    {
        ServerHandle server = start(config_with(data.path));
        Client ada(server.addr.port);
        ASSERT_TRUE(ada.open());
        ASSERT_TRUE(open_room(ada, "ada", "Kept", CountryId{1}));
    }
    ASSERT_EQ(names_in(data.path), std::vector<std::string>{"room-1.json"});
    // A FIFO that no one writes, a device without end and a file above the
    // bound of a save (sparse), beside the good room file.
    ASSERT_EQ(::mkfifo((data.path / "room-7.json").c_str(), 0600), 0);
    // The symlink resolves to a character device that never ends.
    fs::create_symlink("/dev/zero", data.path / "room-8.json");
    std::ofstream(data.path / "room-9.json").close();
    // One byte over `limits::save_bytes`. Resizing makes the file sparse, so the test uses no real
    // disk.
    fs::resize_file(data.path / "room-9.json", limits::save_bytes + 1);

    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // Timed so that blocking on the FIFO or reading /dev/zero without end shows up as a slow
    // start.
    const Clock::time_point began = Clock::now();
    ServerHandle server = start(config_with(data.path));
    const Clock::duration starting = Clock::now() - began;
    Client probe(server.addr.port);
    probe.send(hello("probe"));
    const std::optional<down::Rooms> rooms = probe.wait_for<down::Rooms>();
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_LT(starting, 10s);
    ASSERT_TRUE(rooms.has_value());
    ASSERT_EQ(rooms->value.size(), 1u);
    EXPECT_EQ(rooms->value[0].name, "Kept");
    EXPECT_EQ(out, "reopened room 1 (Kept)\n");
    // Both the FIFO and the symlinked device are refused as not regular files. The oversized file
    // gets the system's EFBIG text.
    const std::string not_regular = make_error_code(FileError::not_regular).message();
    for (const auto& [name, reason] : {std::pair{"room-7.json", not_regular}, std::pair{"room-8.json", not_regular},
                                       std::pair{"room-9.json", std::system_category().message(EFBIG)}}) {
        const std::string line = "cannot read saved room " + (data.path / name).string() + ": " + reason + "\n";
        EXPECT_NE(err.find(line), std::string::npos) << err;
    }
    // The first save, at start, may still be writing the room file.
    const std::vector<std::string> expected{"room-1.json", "room-7.json.unreadable", "room-8.json.unreadable",
                                            "room-9.json.unreadable"};
    EXPECT_TRUE(within_ten_seconds([&] { return names_in(data.path) == expected; })) 
        << ::testing::PrintToString(names_in(data.path));
}

TEST(DataDirectory, RoomsAreSavedAtStartAndWhileTheServerRunsWithoutAStop) {
    TempDir data;
    {
        // A short period, so that a save after the start comes soon.
        ServerConfig config = config_with(data.path);
        // 200 ms instead of the user default, so a save after the room's creation comes within the
        // wait.
        config.limits.save_period = 200ms;
        ServerHandle server = start(std::move(config));
        Client ada(server.addr.port);
        ASSERT_TRUE(ada.open());
        ASSERT_TRUE(open_room(ada, "ada", "Saved", CountryId{1}));
        // The room came after the first save: only a later one writes its file.
        EXPECT_TRUE(within_ten_seconds([&] { return names_in(data.path) == std::vector<std::string>{"room-1.json"}; }));
    }

    // The same room with nobody expected back, never started: the lobby
    // reopens it but does not keep it, so the first save, at start with the
    // period users get, removes its file.
    auto saved = json::from_string<net::lobby::SavedRoom>(read_file(data.path / "room-1.json"));
    ASSERT_TRUE(saved.ok()) << saved.error().display();
    // With no absent players and never started, the lobby has no reason to keep the room.
    saved.value().absent.clear();
    saved.value().started = false;
    std::ofstream(data.path / "room-1.json") << json::to_string(saved.value());

    ::testing::internal::CaptureStdout();
    ServerHandle server = start(config_with(data.path));
    EXPECT_TRUE(within_ten_seconds([&] { return names_in(data.path).empty(); }));
    // The room is still reopened and logged before the save drops it.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "reopened room 1 (Saved)\n");
}

TEST(DataDirectory, CrashReportsAreStoredNumberedByTheRunningTotal) {
    TempDir data;
    ServerHandle server = start(config_with(data.path));
    Client client(server.addr.port);
    ASSERT_TRUE(client.open());
    ::testing::internal::CaptureStdout();
    // "boom" is 4 bytes; the report is stored with its version.
    client.send(up::CrashReport{.version = "1.2.3", .report = "boom"});
    ASSERT_TRUE(client.wait_for<down::Thanks>().has_value());
    const fs::path crashes = data.path / "crashes";
    // Thanks can arrive before the file is written, so the test polls for it.
    ASSERT_TRUE(within_ten_seconds([&] { return names_in(crashes).size() == 1; }));
    ::testing::internal::GetCapturedStdout();
    const std::string name = names_in(crashes).front();
    // This is the server's first report, so the running total in the name is 1.
    EXPECT_TRUE(name.ends_with("-1.txt")) << name;
    std::ifstream in(crashes / name);
    std::stringstream text;
    text << in.rdbuf();
    // A version header, a blank line, then the report exactly as sent.
    EXPECT_EQ(text.str(), "version: 1.2.3\n\nboom");
}

// With no data_dir set, the working directory is switched to an empty temp dir. Any save or crash
// file written to a relative path would then show up there.
TEST(DataDirectory, WithoutOneNothingIsWritten) {
    TempDir cwd;
    const fs::path before = fs::current_path();
    fs::current_path(cwd.path);
    {
        ServerConfig config;
        config.name = "Forgetful";
        ServerHandle server = start(std::move(config));
        Client client(server.addr.port);
        ASSERT_TRUE(client.open());
        ::testing::internal::CaptureStdout();
        ASSERT_TRUE(open_room(client, "ada", "Lost"));
        client.send(up::CrashReport{.version = "1.2.3", .report = "boom"});
        ASSERT_TRUE(client.wait_for<down::Thanks>().has_value());
        server.shutdown();
        // The crash report is still logged ("4 bytes" is the length of "boom"). Nothing is written
        // for the room.
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "crash report from 1.2.3 (4 bytes)\n");
    }
    // The old directory is restored before the check so later tests do not run inside the temp
    // dir.
    fs::current_path(before);
    EXPECT_TRUE(names_in(cwd.path).empty());
}

/// The body of an HTTP GET of `path` on 127.0.0.1:`port`.
std::string http_get(std::uint16_t port, const std::string& path) {
    asio::io_context io;
    tcp::socket socket(io);
    error_code ec;
    socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
    // If the connection fails, the body is empty, so callers that poll just try again.
    if (ec) return {};
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    asio::write(socket, asio::buffer(request), ec);
    std::string answer;
    std::array<char, 4096> chunk{};
    for (;;) {
        // On end of stream or error, read_some returns 0 bytes, so the append before the break
        // adds nothing.
        const std::size_t n = socket.read_some(asio::buffer(chunk), ec);
        answer.append(chunk.data(), n);
        if (ec) break;
    }
    // The body starts after the first blank line. The +4 skips the "\r\n\r\n" itself; if there is
    // no blank line, the result is empty.
    const std::size_t body = answer.find("\r\n\r\n");
    return body == std::string::npos ? std::string() : answer.substr(body + 4);
}

TEST(Figures, TheFirstSnapshotAndHistoryPointArePublishedAtOnce) {
    ServerConfig config;
    config.name = "Counted";
    // Turns on the admin pages on loopback; `admin_addr` then carries the port that was bound.
    config.admin_listen = SocketAddress::loopback();
    ServerHandle server = start(std::move(config));
    ASSERT_TRUE(server.admin_addr.has_value());
    std::optional<Metrics> metrics;
    // Polls until the page parses and names this server, so a half-ready listener or an empty body
    // is retried.
    ASSERT_TRUE(within_ten_seconds([&] {
        auto parsed = json::from_string<Metrics>(http_get(server.admin_addr->port, "/admin/status.json"));
        if (parsed.ok() && parsed.value().server == "Counted") metrics = std::move(parsed).value();
        return metrics.has_value();
    }));
    EXPECT_EQ(metrics->protocol, net::PROTOCOL_VERSION);
    EXPECT_EQ(metrics->version, "0.1.0-alpha.11");
    // "At once" means the first snapshot is taken in the server's first second.
    EXPECT_LE(metrics->uptime_seconds, 1u);
    EXPECT_EQ(metrics->connections, 0u);
    EXPECT_TRUE(metrics->rooms.empty());
    // The first tick also records the first point of the history.
    const std::string history = http_get(server.admin_addr->port, "/admin/history.json");
    // A non-empty "global" array shows that the first point was recorded along with the first
    // snapshot.
    EXPECT_TRUE(history.starts_with("{\"global\":[{")) << history;
}

TEST(Figures, AnAccountOfTheLoopAndItsTotals) {
    Running server;
    Client client(server.port);
    ASSERT_TRUE(client.open());
    client.send(hello("ada"));
    ASSERT_TRUE(client.wait_for<down::Rooms>().has_value());
    // The figures are published by a tick, so the test waits until they show the greeted client.
    ASSERT_TRUE(server.eventually(
        [](const ServerLoop& l) { return l.metrics().copy().online == 1; }, 5s));
    const Metrics metrics = server.query([](const ServerLoop& l) { return l.metrics().copy(); });
    EXPECT_EQ(metrics.server, "Test server");
    EXPECT_EQ(metrics.connections, 1u);
    EXPECT_EQ(metrics.connections_total, 1u);
    // The only message received so far is the hello.
    EXPECT_EQ(metrics.messages_in_total, 1u);
    EXPECT_GE(metrics.loop_ms_max, 0.0);
    EXPECT_GE(metrics.loop_ms_max, metrics.loop_ms_avg);
}

// Runs a ServerLoop on the test's own io_context, so handlers run one at a time under the test's
// control.
TEST(Figures, ATickWithNoStepSinceThePreviousOneAveragesZero) {
    asio::io_context io(1);
    // Port 0 lets the OS choose a free port.
    tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    ServerConfig config;
    config.name = "Stalled";
    std::optional<ServerLoop> loop;
    loop.emplace(io, std::move(config), net::Library::base_only(), std::make_shared<StopSignal>(),
                 std::move(acceptor));
    loop->start();
    // The loop first waits after 2.5 s: the metrics timer fires its missed
    // ticks back to back, while the step timer, which delays missed ticks,
    // steps once among them. Each handler is run on its own and followed by a
    // look at the lobby's clock (moved by every step) and the published figures.
    std::this_thread::sleep_for(2500ms);
    // Baseline values. A later change in the lobby's clock means a step ran; a change in the
    // figures means a new snapshot.
    Metrics last = loop->metrics().copy();
    double last_step = loop->lobby().now;
    bool stepped = false;
    int snapshots = 0;
    int without_step = 0;
    const Clock::time_point deadline = Clock::now() + 5s;
    // Stops after three new snapshots, or after 5 s if they never come.
    while (snapshots < 3 && Clock::now() < deadline) {
        io.run_one_for(100ms);
        if (loop->lobby().now != last_step) {
            last_step = loop->lobby().now;
            stepped = true;
        }
        Metrics metrics = loop->metrics().copy();
        // The handler was not a metrics tick; keep going until the figures change.
        if (metrics == last) continue;
        ++snapshots;
        // A snapshot after a step has timed at least one loop, so its average is above zero. One
        // with no step in between has nothing to average, so both figures are zero.
        if (stepped) {
            EXPECT_GT(metrics.loop_ms_avg, 0.0);
        } else {
            EXPECT_EQ(metrics.loop_ms_avg, 0.0);
            EXPECT_EQ(metrics.loop_ms_max, 0.0);
            ++without_step;
        }
        // Step tracking restarts for each snapshot, so each one is judged only by the steps since
        // the previous snapshot.
        stepped = false;
        last = std::move(metrics);
    }
    EXPECT_EQ(snapshots, 3);
    // The back-to-back missed metrics ticks must produce at least one snapshot with no step
    // between.
    EXPECT_GE(without_step, 1);
    loop.reset();
}

TEST(LanNetns, AnEmptyLobbyIsAnnouncedEverySecondWithThePortChosen) {
    // The scanner is created before the server, and the test fails if no scanner can be made.
    auto scanner = Scanner::make();
    ASSERT_TRUE(scanner.ok()) << (scanner.ok() ? "" : scanner.error());
    ServerConfig config;
    config.name = "Next door";
    // Turns on the LAN announcements; no listen address is set here.
    config.lan = true;
    ServerHandle server = start(std::move(config));
    std::vector<Found> found;
    // Announcements come every second, so polling for up to 10 s should catch several.
    ASSERT_TRUE(within_ten_seconds([&] {
        found = scanner.value().poll();
        return !found.empty();
    }));
    EXPECT_EQ(found[0].name, "Next door");
    // The announced port is the one the server actually bound.
    EXPECT_EQ(found[0].port, server.addr.port);
    // The new lobby has no rooms and no players, so both counts announced are zero.
    EXPECT_EQ(found[0].rooms, 0u);
    EXPECT_EQ(found[0].players, 0u);
}

}  // namespace
}  // namespace corvane::serve::testing
