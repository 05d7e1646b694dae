// The rules value: the build-time script on small trees, and the value built
// into the library against the script run on this source tree.

#include "net/rules.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace corvane::net::protocol {
namespace {

namespace fs = std::filesystem;

class RulesScript : public testing::Test {
protected:
    // Each test gets its own folder under the temporary directory, named by process id and test
    // name, so concurrent runs and separate tests never share files.
    void SetUp() override {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() /
               ("corvane-rules-" + std::to_string(::getpid()) + "-" + info->name());
        // Clearing before creating removes anything a previous run with the same process id and
        // test name left behind.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    void put(const std::string& path, const std::string& bytes) {
        const fs::path file = dir_ / "tree" / path;
        fs::create_directories(file.parent_path());
        // Binary mode writes the bytes exactly as given, with no newline translation, since file
        // contents feed the value.
        std::ofstream(file, std::ios::binary) << bytes;
    }

    /// Runs the script on `root` and reads the value from the header it writes.
    std::uint64_t value_of(const fs::path& root) {
        const fs::path header = dir_ / "rules_value.hpp";
        // The old header is removed first, so a run that fails to write one cannot leave a stale
        // value to be read as fresh.
        fs::remove(header);
        const std::string command = std::string("\"") + CORVANE_CMAKE + "\" -DROOT=\"" + root.string() +
                                    "\" -DOUTPUT=\"" + header.string() + "\" -P \"" + CORVANE_SOURCE_DIR +
                                    "/cmake/rules_value.cmake\"";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        std::ifstream in(header);
        std::stringstream text;
        text << in.rdbuf();
        const std::string s = text.str();
        // The value is taken as the 16 hex digits after the first "= 0x" in the header. If that
        // marker is missing, the expectation fails and 0 is returned.
        const std::size_t at = s.find("= 0x");
        EXPECT_NE(at, std::string::npos) << s;
        if (at == std::string::npos) return 0;
        return std::stoull(s.substr(at + 4, 16), nullptr, 16);
    }

    std::uint64_t tree_value() { return value_of(dir_ / "tree"); }

    fs::path dir_;
};

TEST_F(RulesScript, GoldenValueOfASmallTree) {
    put("src/core/a.hpp", "a\n");
    put("src/sim/b.cpp", "b\n");
    EXPECT_EQ(tree_value(), 6176429193956689346u);
    // Running the script a second time on the unchanged tree must give the same result, so the
    // value does not vary between runs.
    EXPECT_EQ(tree_value(), 0x55b715a0b62405c2u);
}

// The expected value is the golden value of the two-file tree, so files under src/net, a folder
// whose name merely begins with "core", a file named simulation.hpp and top-level files all leave
// it unchanged.
TEST_F(RulesScript, OnlyTheRulesFoldersCount) {
    put("src/core/a.hpp", "a\n");
    put("src/sim/b.cpp", "b\n");
    put("src/net/c.cpp", "c\n");
    put("src/core_extra/d.hpp", "d\n");
    put("src/simulation.hpp", "e\n");
    put("README.md", "f\n");
    EXPECT_EQ(tree_value(), 6176429193956689346u);
}

TEST_F(RulesScript, ContentsPathsAndNewFilesChangeTheValue) {
    put("src/core/a.hpp", "a\n");
    put("src/sim/b.cpp", "b\n");
    const std::uint64_t base = tree_value();

    // Adding one space changes the value, and restoring the text restores it. The value therefore
    // depends only on the current contents.
    put("src/core/a.hpp", "a \n");
    EXPECT_NE(tree_value(), base);
    put("src/core/a.hpp", "a\n");
    EXPECT_EQ(tree_value(), base);

    // An empty file in a deeply nested folder still changes the value, so a file's presence counts
    // even when it has no bytes.
    put("src/sim/deep/x/c.hpp", "");
    const std::uint64_t more = tree_value();
    EXPECT_NE(more, base);
    fs::remove(dir_ / "tree/src/sim/deep/x/c.hpp");
    EXPECT_EQ(tree_value(), base);

    // The same contents under a new name change the value, so file paths are part of what is
    // folded in.
    fs::rename(dir_ / "tree/src/sim/b.cpp", dir_ / "tree/src/sim/b2.cpp");
    EXPECT_NE(tree_value(), base);
}

TEST_F(RulesScript, BuiltValueMatchesThisSourceTree) {
    // The value compiled into the library must equal a fresh script run over the real source
    // directory, so a stale built value fails here.
    EXPECT_EQ(rules_value(), value_of(CORVANE_SOURCE_DIR));
}

}  // namespace
}  // namespace corvane::net::protocol
