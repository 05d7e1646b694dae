// The `corvane` command line as users expect it: help on standard output with
// status 0, usage faults on standard error with status 2, and errors about a
// file naming the file.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Runs the built driver through the shell from a fresh temporary folder per test and records its
// exit status, standard output and standard error in an Outcome, which each test compares to exact
// or leading texts. SetUp must create dir_ before run() is called, because the command changes
// into it and writes out.txt and err.txt there. TearDown removes the folder along with everything
// the tests built in it: subfolders, a FIFO, a malformed save, a sparse file and an edited save.
// Error lines are expected to name the file exactly as it was given on the command line.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Reads the whole file as raw bytes; a file that cannot be opened yields an empty string rather
// than an error.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class CommandLine : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the trailing XXXXXX in place, so it needs this writable owned buffer
        // rather than a temporary.
        std::string name = (fs::temp_directory_path() / "corvane-cli-XXXXXX").string();
        dir_ = ::mkdtemp(name.data());
    }
    void TearDown() override { fs::remove_all(dir_); }

    /// Runs the driver with `args` in the test's folder, both outputs captured,
    /// under a time limit so that a hang fails rather than blocks the suite.
    Outcome run(const std::string& args) const {
        // Relative paths in args resolve against dir_ because of the cd, and each call overwrites
        // the previous out.txt and err.txt.
        const std::string command = "cd " + dir_.string() + " && timeout 60 " + std::string(CORVANE_CLI) + " " +
                                    args + " > out.txt 2> err.txt";
        Outcome o;
        const int raw = std::system(command.c_str());
        // A shell that did not exit normally is recorded as -1, which no expected status equals,
        // so that case fails the test.
        o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        o.out = slurp(dir_ / "out.txt");
        o.err = slurp(dir_ / "err.txt");
        return o;
    }

    fs::path dir_;
};

TEST_F(CommandLine, HelpGoesToStandardOutputWithStatusZero) {
    // Each literal is copied into a std::string so that run receives the argument it expects.
    for (const std::string args : {"--help", "-h", "content --help", "content -h", "new-world --help",
                                   "new-world -h", "run --help", "run -h", "run --days 3 -h",
                                   "serve --help", "serve --lan -h"}) {
        SCOPED_TRACE(args);
        const Outcome o = run(args);
        EXPECT_EQ(o.status, 0);
        EXPECT_TRUE(o.out.starts_with("usage: corvane")) << o.out;
        EXPECT_EQ(o.err, "");
    }
    // The subcommand's own usage.
    EXPECT_TRUE(run("run --help").out.starts_with("usage: corvane run ["));
}

TEST_F(CommandLine, NoOrAnUnknownCommandIsAUsageFault) {
    const Outcome none = run("");
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.out, "");
    EXPECT_TRUE(none.err.starts_with("usage: corvane COMMAND")) << none.err;

    const Outcome unknown = run("frobnicate");
    EXPECT_EQ(unknown.status, 2);
    EXPECT_TRUE(unknown.err.starts_with("corvane: unknown command frobnicate\nusage: corvane COMMAND")) << unknown.err;
}

TEST_F(CommandLine, ErrorsAboutAFileNameIt) {
    // The FIFO also serves the last case: a path that passes through fifo.json as if it were a
    // folder fails with Not a directory.
    fs::create_directory(dir_ / "saves");
    ::mkfifo((dir_ / "saves" / "fifo.json").c_str(), 0600);
    std::ofstream(dir_ / "saves" / "bad.json") << "{\"version\":17}";
    struct Case {
        std::string args;
        std::string err;
    };
    const std::vector<Case> cases{
        {"run --load saves/x.json", "corvane run: saves/x.json: No such file or directory\n"},
        {"run --load saves", "corvane run: saves: not a regular file\n"},
        {"run --load saves/fifo.json", "corvane run: saves/fifo.json: not a regular file\n"},
        {"run --load /dev/zero", "corvane run: /dev/zero: not a regular file\n"},
        {"run --load saves/bad.json",
         "corvane run: saves/bad.json: corrupt save: missing field `params` at line 1 column 14\n"},
        {"run --days 0 --save saves/fifo.json/x.json", "corvane run: saves/fifo.json/x.json: Not a directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const Outcome o = run(c.args);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, c.err);
    }
}

TEST_F(CommandLine, ASaveBeyondTheBoundIsRefusedByItsSize) {
    const fs::path big = dir_ / "big.json";
    std::ofstream(big).close();
    // 256 << 20 is 268435456, so the file is 268435457 bytes, one byte past 256 MiB.
    fs::resize_file(big, (std::uint64_t{256} << 20) + 1);  // sparse: no disk is used
    const Outcome o = run("run --load big.json");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "corvane run: big.json: File too large\n");
}

TEST_F(CommandLine, ACorruptWorldIsRefusedBeforeTheFirstHour) {
    // A one-day run first writes a valid save, so the only fault in it is the edited field.
    ASSERT_EQ(run("run --days 1 --save game.json").status, 0);
    std::string text = slurp(dir_ / "game.json");
    const std::string key = "\"next_army\":";
    const std::size_t at = text.find(key) + key.size();
    // Replaces the value between the key and the next comma, so "next_army":5, becomes
    // "next_army":4294967295, which is above the stated limit of 2147483648.
    text.replace(at, text.find(',', at) - at, "4294967295");
    std::ofstream(dir_ / "game.json", std::ios::binary) << text;
    const Outcome o = run("run --load game.json --days 1");
    EXPECT_EQ(o.status, 1);
    // An empty standard output shows the load was refused before anything was printed.
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err,
              "corvane run: game.json: corrupt save: next_army 4294967295 leaves no room for new ids (it must stay "
              "below 2147483648)\n");
}

}  // namespace
