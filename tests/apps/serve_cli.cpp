// `corvane serve` as a program: its start lines, its stop by SIGTERM and by
// SIGINT with and without a data directory, and its refusals at start. Every
// server listens on 127.0.0.1, and every wait is bounded: a server that does
// not end in time is killed and the test fails.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server/server_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using corvane::serve::testing::Client;
using corvane::serve::testing::hello;
namespace up = corvane::net::lobby::up;
namespace down = corvane::net::lobby::down;

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

/// A temporary folder, removed with everything in it.
struct TempDir {
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "corvane-serve-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    fs::path path;
};

/// `corvane serve` with the arguments, run in `cwd` with its outputs in files
/// of `logs`; killed if still running when dropped. With `open_files`, it
/// starts with only its standard streams open and may open no more than that
/// many descriptors in all.
class Server {
public:
    Server(const std::vector<std::string>& args, const fs::path& cwd, const fs::path& logs,
           std::optional<rlim_t> open_files = std::nullopt)
        : out_(logs / "out.txt"), err_(logs / "err.txt") {
        // Empty before the program starts, so nothing of an earlier one is read.
        std::ofstream(out_).close();
        std::ofstream(err_).close();
        std::vector<std::string> argv{CORVANE_CLI, "serve"};
        argv.insert(argv.end(), args.begin(), args.end());
        pid_ = ::fork();
        if (pid_ == 0) {
            if (::chdir(cwd.c_str()) != 0 || !std::freopen(out_.c_str(), "a", stdout) ||
                !std::freopen(err_.c_str(), "a", stderr)) {
                ::_exit(127);
            }
            if (open_files) {
                for (int fd = 3; fd < 1024; ++fd) ::close(fd);
                rlimit limit{};
                if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(127);
                limit.rlim_cur = *open_files;
                if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(127);
            }
            std::vector<char*> raw;
            for (std::string& a : argv) raw.push_back(a.data());
            raw.push_back(nullptr);
            ::execv(raw[0], raw.data());
            ::_exit(127);
        }
    }
    ~Server() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    /// Standard output so far once it holds `count` lines or the program ended
    /// (at most 30 s).
    std::vector<std::string> lines(std::size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        for (;;) {
            std::vector<std::string> got = lines_of(slurp(out_));
            if (got.size() >= count || ended(0ms) || std::chrono::steady_clock::now() > deadline) return got;
            std::this_thread::sleep_for(10ms);
        }
    }

    /// The port of the "listening on 127.0.0.1:{port}" line among `lines`, 0 if none.
    static std::uint16_t port_in(const std::vector<std::string>& lines) {
        for (const std::string& line : lines) {
            if (line.starts_with("listening on 127.0.0.1:")) return static_cast<std::uint16_t>(std::stoul(line.substr(23)));
        }
        return 0;
    }

    void signal(int number) const { ::kill(pid_, number); }

    /// Whether the program ended within `limit`.
    bool ended(std::chrono::milliseconds limit) {
        if (status_) return true;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            int raw = 0;
            if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
                status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
                return true;
            }
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(10ms);
        }
    }

    /// The exit status, once ended within 30 s; -1 otherwise.
    int status() { return ended(30s) ? *status_ : -1; }
    std::string out() const { return slurp(out_); }
    std::string err() const { return slurp(err_); }

private:
    fs::path out_;
    fs::path err_;
    pid_t pid_ = -1;
    std::optional<int> status_;
};

/// Greets as `name` and opens a room called `room`, staying in it; true once its world is there.
bool open_room(Client& client, const std::string& name, const std::string& room) {
    if (!client.open()) return false;
    client.send(hello(name));
    client.send(up::CreateRoom{.name = room, .settings = corvane::net::RoomSettings{}});
    return client.wait_for<down::RoomContent>(30s).has_value() && client.wait_for<down::Members>().has_value();
}

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ServeProgram, StartLinesNameTheBoundAddressesAndTheGreetingValues) {
    TempDir cwd;
    TempDir logs;
    Server server({"--listen", "127.0.0.1:0", "--admin", "127.0.0.1:0"}, cwd.path, logs.path);
    const std::vector<std::string> lines = server.lines(4);
    ASSERT_EQ(lines.size(), 4u) << server.err();
    EXPECT_NE(Server::port_in(lines), 0);
    EXPECT_TRUE(lines[1].starts_with("admin on 127.0.0.1:")) << lines[1];
    EXPECT_NE(lines[1], "admin on 127.0.0.1:0");
    EXPECT_EQ(lines[2], "content " + std::to_string(corvane::net::Library::base_fingerprint()));
    EXPECT_EQ(lines[3], "rules " + std::to_string(corvane::net::protocol::rules_value()));
    // The values of the lines are what a client greets with.
    Client client(Server::port_in(lines));
    ASSERT_TRUE(client.open());
    client.send(hello("ada"));
    const std::optional<down::Hello> greeted = client.wait_for<down::Hello>();
    ASSERT_TRUE(greeted.has_value());
    EXPECT_EQ(greeted->server, "Corvane");
}

TEST(ServeProgram, BothSignalsStopWithTheRoomsSavedOnlyWithADataDirectory) {
    for (const int number : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(number == SIGTERM ? "SIGTERM" : "SIGINT");
        TempDir cwd;
        TempDir logs;
        const fs::path data = cwd.path / "data";
        {
            Server server({"--listen", "127.0.0.1:0", "--data", data.string(), "--name", "Kept"}, cwd.path,
                          logs.path);
            const std::uint16_t port = Server::port_in(server.lines(3));
            ASSERT_NE(port, 0) << server.err();
            Client owner(port);
            ASSERT_TRUE(open_room(owner, "ada", "Harbour"));
            server.signal(number);
            EXPECT_EQ(server.status(), 0);
            EXPECT_TRUE(server.out().ends_with("\nstopping: saving rooms\n")) << server.out();
            EXPECT_EQ(server.err(), "");
            EXPECT_EQ(names_in(data), std::vector<std::string>{"room-1.json"});
        }
        // The next start reopens the room before it listens.
        Server again({"--listen", "127.0.0.1:0", "--data", data.string()}, cwd.path, logs.path);
        const std::vector<std::string> lines = again.lines(4);
        ASSERT_FALSE(lines.empty()) << again.err();
        EXPECT_EQ(lines[0], "reopened room 1 (Harbour)");
        again.signal(number);
        EXPECT_EQ(again.status(), 0);
    }
    for (const int number : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(number == SIGTERM ? "SIGTERM, no data directory" : "SIGINT, no data directory");
        TempDir cwd;
        TempDir logs;
        Server server({"--listen", "127.0.0.1:0"}, cwd.path, logs.path);
        const std::uint16_t port = Server::port_in(server.lines(3));
        ASSERT_NE(port, 0) << server.err();
        Client owner(port);
        ASSERT_TRUE(open_room(owner, "ada", "Harbour"));
        server.signal(number);
        EXPECT_EQ(server.status(), 0);
        EXPECT_TRUE(server.out().ends_with("\nstopping: saving rooms\n")) << server.out();
        EXPECT_TRUE(names_in(cwd.path).empty());
    }
}

TEST(ServeProgram, RefusalsAtStart) {
    TempDir cwd;
    TempDir logs;
    fs::create_directory(cwd.path / "empty");
    // A port already taken by a listener.
    const corvane::serve::testing::TakenPort taken;
    const std::string busy = "127.0.0.1:" + std::to_string(taken.port());
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;  // the start of standard error
    };
    const std::vector<Case> cases{
        {{"--listen", "nonsense"}, 2, "corvane serve: nonsense is not a valid value for --listen\nusage: corvane serve"},
        {{"--listen", "localhost:80"}, 2, "corvane serve: localhost:80 is not a valid value for --listen\n"},
        {{"--admin", "127.0.0.1"}, 2, "corvane serve: 127.0.0.1 is not a valid value for --admin\n"},
        {{"--operation-days", "ten"}, 2, "corvane serve: ten is not a valid value for --operation-days\n"},
        {{"--lan", "stray"}, 2, "corvane serve: unexpected argument stray\n"},
        {{"--listen", busy}, 1, "cannot start server: Address already in use\n"},
        {{"--listen", "127.0.0.1:0", "--admin", busy}, 1, "cannot start server: Address already in use\n"},
        {{"--listen", "127.0.0.1:0", "--pack", (cwd.path / "empty").string()}, 1,
         "a pack has no readable pack.toml\n"},
        {{"--listen", "127.0.0.1:0", "--pack", (cwd.path / "missing").string()}, 1,
         "corvane serve: " + (cwd.path / "missing").string() + ": No such file or directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        Server server(c.args, cwd.path, logs.path);
        EXPECT_EQ(server.status(), c.status);
        EXPECT_TRUE(server.err().starts_with(c.err)) << server.err();
        EXPECT_EQ(server.out(), "");
    }
}

TEST(ServeProgramOutOfDescriptors, AServerThatCannotSetUpItsLoopEndsWithItsReason) {
    // Descriptors run out at a different step of the set-up for each limit:
    // after the listener (4: the event loop), or later (the loop's wake-ups,
    // the signal set). None of them aborts the program.
    TempDir cwd;
    TempDir logs;
    for (const rlim_t open_files : {4, 6, 8}) {
        SCOPED_TRACE(open_files);
        Server server({"--listen", "127.0.0.1:0"}, cwd.path, logs.path, open_files);
        EXPECT_EQ(server.status(), 1);
        const std::vector<std::string> lines = lines_of(server.err());
        ASSERT_EQ(lines.size(), 1u) << server.err();
        EXPECT_TRUE(lines[0].starts_with("cannot start server: ")) << lines[0];
        EXPECT_NE(lines[0].find("Too many open files"), std::string::npos) << lines[0];
        EXPECT_EQ(server.out(), "");
    }
}

}  // namespace
