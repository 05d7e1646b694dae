// The `corvane content` driver with pack folders that are not what they seem:
// every fault is one line on standard error and exit status 1, and nothing
// waits for input.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;
    std::string err;
};

/// Runs the driver with `args`, standard error captured, a time limit so that a
/// hang fails rather than blocks the suite.
Outcome run(const std::string& args, const fs::path& dir) {
    const fs::path err = dir / "stderr.txt";
    const std::string command =
        "timeout 20 " + std::string(CORVANE_CLI) + " " + args + " > /dev/null 2> " + err.string();
    Outcome out;
    const int raw = std::system(command.c_str());
    out.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream in(err);
    out.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return out;
}

void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

class ContentCli : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("corvane_content_cli_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "mod");
        write(dir_ / "mod" / "pack.toml", "id = \"mod\"\nname = \"Mod\"\nversion = \"1\"\nrequires = [\"x\"]\n");
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(ContentCli, UnreadablePackFilesAreErrorsNamingThem) {
    const fs::path mod = dir_ / "mod";
    struct Case {
        std::string name;
        void (*make)(const fs::path&);
        std::string expected;  // the end of the one line on standard error
    };
    const std::vector<Case> cases{
        {"a folder where a file is expected", [](const fs::path& m) { fs::create_directory(m / "terrain.toml"); },
         "/mod/terrain.toml: not a regular file\n"},
        {"a FIFO under a pack-file name", [](const fs::path& m) { ::mkfifo((m / "news.toml").c_str(), 0600); },
         "/mod/news.toml: not a regular file\n"},
        {"a dangling link", [](const fs::path& m) { fs::create_symlink(m / "nowhere", m / "eras.toml"); },
         "/mod/eras.toml: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.make(mod);
        const Outcome r = run("content " + mod.string(), dir_);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.err.starts_with("corvane content: ")) << r.err;
        EXPECT_TRUE(r.err.ends_with(c.expected)) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        fs::remove(mod / "terrain.toml");
        fs::remove(mod / "news.toml");
        fs::remove(mod / "eras.toml");
    }
    // Files of other names are never opened, whatever they are.
    ::mkfifo((mod / "notes.txt").c_str(), 0600);
    const Outcome r = run("content " + mod.string(), dir_);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "pack 'mod' requires 'x', which is not installed\n");
}

TEST_F(ContentCli, LoadErrorsAreTheLoadersOwnText) {
    // A value that fails inside a key: the message, then the key's path on a line of its own.
    write(dir_ / "mod" / "pack.toml", "id = \"mod\"\nname = \"Mod\"\nversion = 1\n");
    const Outcome r = run("content " + (dir_ / "mod").string(), dir_);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "pack.toml: invalid type: integer `1`, expected a string\nin `version`\n");
}

TEST_F(ContentCli, OptionsAndArgumentsOfEverySubcommand) {
    struct Case {
        std::string args;
        int status;
        std::string first_line;
    };
    const std::vector<Case> cases{
        {"content --json", 2, "corvane content: unknown option --json"},
        {"new-world --seed=5", 2, "corvane new-world: unknown option --seed=5"},
        {"new-world --seed=5 --width", 2, "corvane new-world: unknown option --seed=5"},
        {"new-world stray", 2, "corvane new-world: unexpected argument stray"},
        {"new-world --seed", 2, "corvane new-world: --seed needs a value"},
        {"new-world --seed x", 2, "corvane new-world: x is not a valid value for --seed"},
        {"run --days=3", 2, "corvane run: unknown option --days=3"},
        {"run stray", 2, "corvane run: unexpected argument stray"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const Outcome r = run(c.args, dir_);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.first_line);
    }
}

}  // namespace
