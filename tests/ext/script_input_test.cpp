// What a script passes that the game must not take as it comes: names longer
// than any record may hold, and paths that name no file, a FIFO, a folder or a
// device. Each is refused with the method's usual failure, naming the path, and
// changes nothing.

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "ext/game_fixture.hpp"
#include "sim/base/limits.hpp"
#include "sim/game/simulation.hpp"

namespace corvane::ext {
namespace {

namespace fs = std::filesystem;
using engine::Dictionary;
using engine::PackedInt32Array;
using engine::PackedStringArray;
using engine::Variant;

class ScriptInput : public fixture::EngineTest {
protected:
    void SetUp() override {
        dir_ = fs::path(::testing::TempDir()) / ("corvane_ext_input_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        fs::remove_all(dir_);
        fixture::EngineTest::TearDown();
    }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    /// The names in the test's folder.
    std::set<std::string> listing() const {
        std::set<std::string> out;
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir_)) {
            out.insert(e.path().lexically_relative(dir_).string());
        }
        return out;
    }

    fs::path dir_;
};

TEST_F(ScriptInput, ATemplateNameOverTheBoundIsRefusedAtTheBoundKept) {
    const Variant g = make_game();
    const std::size_t before = game(g).sim->state.country(CountryId{0}).military.templates.size();
    const std::string at_bound(limits::name_bytes, 'x');
    call(g, "add_template", {0, at_bound + "y", PackedInt32Array{2}});
    call(g, "add_template", {0, at_bound + std::string(1 << 20, 'z'), PackedInt32Array{2}});
    call(g, "add_template", {0, at_bound, PackedInt32Array{2}});
    // The queue holds no more than one byte over the bound.
    for (const Command& c : game(g).sim->pending) {
        EXPECT_LE(std::get<cmd::SetTemplate>(c).name.size(), limits::name_bytes + 1);
    }
    const Variant frame = call(g, "advance", {0.0, true, 0, 0});
    EXPECT_EQ(frame.get_if<Dictionary>()->get("rejected", Variant()),
              Variant(PackedStringArray{"template name is too long", "template name is too long"}));
    const auto& templates = game(g).sim->state.country(CountryId{0}).military.templates;
    ASSERT_EQ(templates.size(), before + 1);
    EXPECT_EQ(templates.back().name, at_bound);
}

TEST_F(ScriptInput, PathsThatNameNoRegularFileAreRefusedAndNothingIsWritten) {
    const Variant g = make_game();
    const std::string good = path("good.json");
    ASSERT_EQ(call(g, "save_game", {good}), Variant(""));
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    fs::create_directories(path("folder"));
    // A file one byte over the bound, sparse: it takes no room on the disk.
    std::ofstream(path("huge.json")).close();
    fs::resize_file(path("huge.json"), limits::save_bytes + 1);
    const std::set<std::string> files = listing();
    const Variant date = call(g, "date");

    const std::string nul_slot = path("slot") + std::string("\0.bak", 5);
    const std::string nul_good = good + std::string("\0.x", 3);
    const std::string not_regular = ": not a regular file";
    struct Row {
        const char* method;
        std::string path;
        std::string answer;
    };
    const std::vector<Row> rows = {
        {"save_game", "", "I/O error: the path is empty"},
        {"load_game", "", "I/O error: the path is empty"},
        {"save_game", nul_slot, "I/O error: " + path("slot") + "\\0.bak: the path holds a NUL character"},
        {"load_game", nul_good, "I/O error: " + good + "\\0.x: the path holds a NUL character"},
        {"save_game", path("fifo"), "I/O error: " + path("fifo") + not_regular},
        {"load_game", path("fifo"), "I/O error: " + path("fifo") + not_regular},
        {"save_game", path("folder"), "I/O error: " + path("folder") + not_regular},
        {"load_game", path("folder"), "I/O error: " + path("folder") + not_regular},
        {"load_game", "/dev/zero", "I/O error: /dev/zero" + not_regular},
        {"load_game", path("huge.json"),
         "I/O error: " + path("huge.json") + ": File too large"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.method) + " " + r.path);
        EXPECT_EQ(call(g, r.method, {Variant(r.path)}), Variant(r.answer));
        EXPECT_EQ(call(g, "date"), date);
        EXPECT_EQ(listing(), files);
    }
    struct stat info {};
    ASSERT_EQ(::stat(path("fifo").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));

    // The regular file is still read and replaced as before.
    EXPECT_EQ(call(g, "load_game", {good}), Variant(""));
    EXPECT_EQ(call(g, "save_game", {good}), Variant(""));
    EXPECT_EQ(listing(), files);
}

}  // namespace
}  // namespace corvane::ext
