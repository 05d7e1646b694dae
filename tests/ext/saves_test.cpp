// Saving and loading through the game class: a round trip keeps the date and
// the world, every save error's text reaches the script, the object stays
// usable after each failure, and loading is refused while online.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ext/game_fixture.hpp"
#include "sim/content/base.hpp"

namespace corvane::ext {
namespace {

using engine::Array;
using engine::Dictionary;
using engine::PackedInt32Array;
using engine::Variant;

namespace fs = std::filesystem;

using NoSession = fixture::StubSession;

// Each suite run works in one folder under the test temp directory, named with the process id so
// that parallel test processes do not share files.
class Saves : public fixture::EngineTest {
protected:
    // The base setup runs first; the folder is wiped before it is created, so leftovers from an
    // earlier run with the same process id cannot satisfy a test.
    static void SetUpTestSuite() {
        EngineTest::SetUpTestSuite();
        dir_ = fs::path(::testing::TempDir()) / ("corvane_ext_saves_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    // Teardown runs in the reverse order of setup: the folder goes first, then the base class.
    static void TearDownTestSuite() {
        fs::remove_all(dir_);
        EngineTest::TearDownTestSuite();
    }

    // Names may hold subfolders, as "nested/folder/round.json" does; only the top folder exists,
    // so save_game has to create the rest itself.
    static std::string path(std::string_view name) { return (dir_ / name).string(); }

    // Reads the whole file as raw bytes; if the file cannot be opened, the stream yields nothing
    // and the result is an empty string.
    static std::string read_file(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static void write_file(const std::string& file, const std::string& text) {
        std::ofstream(file, std::ios::binary) << text;
    }
    /// A copy of the save `from` with `what` replaced by `with`, at `to`.
    static std::string edited(const std::string& from, std::string_view what, std::string_view with,
                              std::string_view to) {
        std::string text = read_file(from);
        const size_t at = text.find(what);
        EXPECT_NE(at, std::string::npos) << what;
        if (at != std::string::npos) text.replace(at, what.size(), with);
        write_file(path(to), text);
        return path(to);
    }

    // Shared by every test in the suite; it is set once in SetUpTestSuite.
    static inline fs::path dir_;
};

TEST_F(Saves, ASavedGameLoadsBackWhole) {
    const Variant g = make_game();
    CorvaneGame& game = this->game(g);
    call(g, "set_player", {3, -1});  // a queued command travels with the save
    // The checksum and the pending commands are taken after the command is queued, so the
    // comparisons after the load cover it.
    const std::uint64_t checksum = game.sim->checksum();
    const std::vector<Command> pending = game.sim->pending;

    const std::string file = path("nested/folder/round.json");
    EXPECT_EQ(call(g, "save_game", {file}), Variant(""));
    call(g, "new_game", {4});
    // The new world must differ, or a matching checksum after the load would prove nothing.
    ASSERT_NE(game.sim->checksum(), checksum);
    game.local_content = content::Content::base();

    EXPECT_EQ(call(g, "load_game", {file}), Variant(""));
    EXPECT_EQ(call(g, "date"), Variant(PackedInt32Array{1936, 1, 1, 0}));
    EXPECT_EQ(game.sim->checksum(), checksum);
    EXPECT_EQ(game.sim->pending, pending);
    EXPECT_EQ(game.sim->geo.params, MapGenParams::defaults());
    EXPECT_EQ(game.local_content, nullptr);
}

TEST_F(Saves, AnAnnexedCountryKeepsItsForcesAndItsWarsAndItsSaveLoads) {
    // Annexing a country's last province ends it and leaves its divisions and
    // wars where they are, so the game itself saves countries that are not
    // alive and still fight; loading must take them back.
    const Variant g = make_game();
    CorvaneGame& game = this->game(g);
    call(g, "declare_war", {0, 1});
    // The loop goes by index because annex takes a province index; every province owned by country
    // 0 passes to country 2.
    for (std::size_t p = 0; p < game.sim->state.provinces.size(); ++p) {
        if (game.sim->state.provinces[p].owner == CountryId{0}) call(g, "annex", {static_cast<std::int64_t>(p), 2});
    }
    (void)call(g, "advance", {0.0, true, 0, 9});
    const WorldState& world = game.sim->state;
    ASSERT_FALSE(world.countries[0].alive);
    ASSERT_TRUE(std::any_of(world.divisions.begin(), world.divisions.end(),
                            [](const Division& d) { return d.owner == CountryId{0}; }));
    ASSERT_TRUE(std::any_of(world.wars.begin(), world.wars.end(),
                            [](const War& w) { return w.attacker == CountryId{0} || w.defender == CountryId{0}; }));
    // Taken after the advance, so it covers the dead country's divisions and wars.
    const std::uint64_t checksum = game.sim->checksum();

    const std::string file = path("annexed.json");
    ASSERT_EQ(call(g, "save_game", {file}), Variant(""));
    call(g, "new_game", {4});
    EXPECT_EQ(call(g, "load_game", {file}), Variant(""));
    EXPECT_EQ(game.sim->checksum(), checksum);
}

TEST_F(Saves, EveryErrorReachesTheScriptAndChangesNothing) {
    const Variant g = shared();
    CorvaneGame& game = this->game(g);
    const std::string good = path("good.json");
    ASSERT_EQ(call(g, "save_game", {good}), Variant(""));
    // A truncated save that starts like a valid one, so parsing fails rather than the version
    // check.
    write_file(path("garbage.json"), "{\"version\":17,");

    struct Case {
        std::string method;
        std::string file;
        std::string expected;  // the whole text, or its start when `prefix`
        bool prefix = false;
    };
    // The edited copies are made from `good` while this list is built, which is why `good` is
    // saved above first.
    const std::vector<Case> cases = {
        {"save_game", dir_.string(), "I/O error: ", true},  // the path is a folder
        {"save_game", path("good.json/inside.json"), "I/O error: ", true},  // a parent is a file
        {"load_game", path("missing.json"), "I/O error: ", true},
        {"load_game", path("garbage.json"), "corrupt save: ", true},
        {"load_game", edited(good, "{\"version\":17,", "{\"version\":16,", "v16.json"),
         "unsupported save version 16 (expected 17)"},
        {"load_game", edited(good, "\"land_provinces\":1100,", "\"land_provinces\":1000,", "other_map.json"),
         "save does not match the current map generator"},
    };
    // A failure must neither replace the simulation object, checked by pointer, nor change its
    // state, checked by checksum.
    const Simulation* running = game.sim.get();
    const std::uint64_t checksum = running->checksum();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method + " " + c.file);
        const Variant result = call(g, c.method, {c.file});
        const std::string* text = result.get_if<std::string>();
        ASSERT_NE(text, nullptr);
        // The rest of an I/O or parse message depends on the system, so only its start is fixed
        // and something must follow it.
        if (c.prefix) {
            EXPECT_EQ(text->substr(0, c.expected.size()), c.expected) << *text;
            EXPECT_GT(text->size(), c.expected.size());
        } else {
            EXPECT_EQ(*text, c.expected);
        }
        EXPECT_EQ(game.sim.get(), running);
        EXPECT_EQ(game.sim->checksum(), checksum);
        EXPECT_EQ(call(g, "date"), Variant(PackedInt32Array{1936, 1, 1, 0})) << "still usable";
    }
    // Fourteen bytes is exactly the length of the version header.
    EXPECT_EQ(read_file(good).substr(0, 14), "{\"version\":17,") << "a failed save leaves other files alone";
}

TEST_F(Saves, ASaveOfOtherContentIsRefusedByFingerprint) {
    const std::string file = path("base.json");
    ASSERT_EQ(call(shared(), "save_game", {file}), Variant(""));

    // The same pack id and version with other rules: another fingerprint.
    content::PackSource pack = content::base_source();
    std::string& rules = pack.files["pack.toml"];
    // 19 is the length of "max_battalions = 20", so only the number changes.
    rules.replace(rules.find("max_battalions = 20"), 19, "max_battalions = 21");
    Dictionary files;
    for (const auto& [name, text] : pack.files) files.set(name, text);
    const Variant g = make_game();
    ASSERT_EQ(call(g, "load_content", {Array{files}, 1}), Variant(""));
    const Simulation* running = game(g).sim.get();
    // Both sides name the same pack and version, because only the fingerprint differs.
    EXPECT_EQ(call(g, "load_game", {file}),
              Variant("save was made with content [base 0.1.0] but [base 0.1.0] is loaded"));
    EXPECT_EQ(game(g).sim.get(), running);

    // The set-aside offline content decides while present.
    game(g).local_content = content::Content::base();
    // With the set-aside base content present, the load succeeds and the simulation takes that
    // very object, compared by pointer.
    EXPECT_EQ(call(g, "load_game", {file}), Variant(""));
    EXPECT_EQ(game(g).sim->content, content::Content::base());
}

TEST_F(Saves, AFailedLoadContentLeavesTheGameToSave) {
    const Variant g = make_game();
    const std::uint64_t checksum = game(g).sim->checksum();
    // A pack dictionary without pack.toml is refused with this text.
    EXPECT_EQ(call(g, "load_content", {Array{Dictionary{{"resources.toml", ""}}}, 1}),
              Variant("a content pack has no pack.toml"));
    const std::string file = path("after_failure.json");
    // The game can still save; reloading after new_game gives back the checksum from before the
    // failed content load, so that failure left the world alone.
    EXPECT_EQ(call(g, "save_game", {file}), Variant(""));
    call(g, "new_game", {2});
    EXPECT_EQ(call(g, "load_game", {file}), Variant(""));
    EXPECT_EQ(game(g).sim->checksum(), checksum);
}

TEST_F(Saves, LoadingIsRefusedWhileOnlineWithoutOpeningTheFile) {
    const Variant& g = shared();
    CorvaneGame& game = this->game(g);
    const std::string file = path("online.json");
    // Any online session, even a stub, is enough to block loading.
    game.online = std::make_unique<NoSession>();
    // Saving works online and saves the world as the player sees it.
    EXPECT_EQ(call(g, "save_game", {file}), Variant(""));
    const Simulation* running = game.sim.get();
    EXPECT_EQ(call(g, "load_game", {file}), Variant("leave the online game first"));
    // A file that does not exist gets the same refusal, so the online check comes before any file
    // access.
    EXPECT_EQ(call(g, "load_game", {path("no such file.json")}), Variant("leave the online game first"));
    EXPECT_EQ(game.sim.get(), running);
    // Once the session is gone, the same file loads.
    game.online.reset();
    EXPECT_EQ(call(g, "load_game", {file}), Variant(""));
}

}  // namespace
}  // namespace corvane::ext
