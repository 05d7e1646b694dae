// Saving a running game to a file and restoring it: the checks of restoring,
// damaged and hostile saves, and writing files safely.

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "sim/content/content.hpp"
#include "sim/game/simulation.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

/// A small generated game on the base content.
const MapGenParams small_map{808, 120, 80, 0.45f, 30, 6, 3, std::nullopt};

const Simulation& small_game() {
    static const Simulation sim = Simulation::make(small_map);
    return sim;
}

/// A fresh, empty folder for one test, removed afterwards.
class TempDir {
public:
    // mkdtemp replaces the trailing XXXXXX of the buffer in place with unique characters and
    // creates that folder, returning a pointer into `name`; `path_` takes its own copy of the
    // text.
    TempDir() {
        std::string name = (fs::temp_directory_path() / "corvane-save-XXXXXX").string();
        path_ = ::mkdtemp(name.data());
    }
    ~TempDir() {
        // The error_code overload keeps the destructor from throwing when removal fails.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }
    /// The names of the entries of a folder, sorted.
    static std::vector<std::string> entries(const fs::path& folder) {
        std::vector<std::string> names;
        // A directory_iterator yields entries in no set order, so the names are sorted before they
        // are compared with the expected lists.
        for (const fs::directory_entry& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    fs::path path_;
};

/// The display text of a restore, or "" when it succeeds.
std::string restore_text(SaveGame save, std::shared_ptr<const content::Content> content = content::Content::base()) {
    // Collapsing the result to its message lets each check compare one string; an empty string
    // stands for a restore that succeeded.
    const Result<Simulation, SaveError> r = Simulation::from_save(std::move(save), std::move(content));
    return r ? std::string() : r.error().display();
}

std::shared_ptr<const content::Content> with_fingerprint(std::uint64_t fingerprint) {
    // The copy keeps the base pack list and changes only the fingerprint, so a refusal can come
    // from the fingerprint alone.
    auto other = std::make_shared<content::Content>(*content::Content::base());
    other->fingerprint = fingerprint;
    return other;
}

TEST(FromSave, ChecksInOrderVersionContentMapAndWorld) {
    const SaveGame good = small_game().to_save();
    const std::shared_ptr<const content::Content> base = content::Content::base();
    const std::string base_packs = base->packs[0].id + " " + base->packs[0].version;
    ASSERT_EQ(restore_text(good), "");

    // Versions 16 and 18 are paired with a wrong fingerprint and still report the version, showing
    // the version is checked before the content.
    for (const std::uint32_t version : {16u, 18u}) {
        SaveGame s = good;
        s.version = version;
        EXPECT_EQ(restore_text(s, with_fingerprint(base->fingerprint + 1)),
                  "unsupported save version " + std::to_string(version) + " (expected 17)");
    }
    // The same pack list, another fingerprint: the fingerprint decides.
    EXPECT_EQ(restore_text(good, with_fingerprint(base->fingerprint ^ 1)),
              "save was made with content [" + base_packs + "] but [" + base_packs + "] is loaded");

    // One province fewer gives the map message, not a corrupt-save message, so the map is compared
    // before the world's own checks run.
    SaveGame short_world = good;
    short_world.state.provinces.pop_back();
    EXPECT_EQ(restore_text(short_world), "save does not match the current map generator");

    // Parameters the generator refuses are refused before anything is generated.
    SaveGame huge = good;
    // 5000 by 4000 is a size the generator refuses; restoring must report the map mismatch rather
    // than try to generate it.
    huge.params.width = 5000;
    huge.params.height = 4000;
    EXPECT_EQ(restore_text(huge), "save does not match the current map generator");
    SaveGame other_map = good;
    // Five more land provinces make the generator build a different map from the same seed, so the
    // saved state no longer matches.
    other_map.params.land_provinces += 5;
    EXPECT_EQ(restore_text(other_map), "save does not match the current map generator");
}

TEST(FromSave, DamagedWorldsAreRefusedNamingTheFault) {
    const SaveGame good = small_game().to_save();
    const std::size_t states = good.state.states.size();
    const std::size_t countries = good.state.countries.size();
    ASSERT_FALSE(good.state.armies.empty());

    // `apply` is a plain function pointer; each captureless lambda in the table converts to it.
    struct Damage {
        const char* what;
        void (*apply)(WorldState&);
        std::string want;
    };
    // The expected counts come from the good save itself, so the messages follow whatever sizes
    // the small map has.
    const Damage cases[] = {
        {"short states", [](WorldState& w) { w.states.pop_back(); },
         "states has " + std::to_string(states - 1) + " entries, expected " + std::to_string(states)},
        {"short stockpile", [](WorldState& w) { w.countries[1].economy.stockpile.pop_back(); },
         "country 1 stockpile has " + std::to_string(good.state.countries[1].economy.stockpile.size() - 1) +
             " entries, expected " + std::to_string(good.state.countries[1].economy.stockpile.size())},
        {"owner out of range", [](WorldState& w) { w.provinces[2].owner = CountryId{999}; },
         "province 2 owner names country 999, beyond the " + std::to_string(countries) + " countries"},
        {"army without its commander",
         [](WorldState& w) {
             // An id of four million lies far beyond any commander the small game creates.
             w.armies[0].commander = CommanderId{4'000'000};
         },
         "army " + std::to_string(good.state.armies[0].id.value) +
             " is led by commander 4000000, who does not exist"},
    };
    // Each case damages a fresh copy of the good save, so the faults never add up, and
    // SCOPED_TRACE names the failing case.
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.what);
        SaveGame s = good;
        d.apply(s.state);
        EXPECT_EQ(restore_text(s), "corrupt save: " + d.want);
    }
}

TEST(FromSave, ADivisionOfAPrunedArmyLoadsAndPlays) {
    // The armies of a fallen country are pruned while its divisions may still
    // name them, so a missing army is a state the game itself reaches.
    SaveGame s = small_game().to_save();
    ASSERT_FALSE(s.state.divisions.empty());
    // Restoring must accept a division naming an army that does not exist, and the 48 hours that
    // follow must play without failing.
    s.state.divisions[0].army = ArmyId{4'000'000};
    Result<Simulation, SaveError> r = Simulation::from_save(std::move(s), content::Content::base());
    ASSERT_TRUE(r) << r.error().display();
    for (int hour = 0; hour < 48; ++hour) r->tick();
}

TEST(SaveFile, WriteReadRestoreKeepsTheChecksumAndTheQueue) {
    TempDir dir;
    // A copy of the shared game is ticked, so the static game stays at its first hour for the
    // other tests.
    Simulation sim = small_game();
    for (int hour = 0; hour < 30; ++hour) sim.tick();
    sim.submit(cmd::SetAi{CountryId{1}, false});
    const fs::path file = dir.path() / "slot.json";
    ASSERT_TRUE(sim.to_save().write(file));
    // Only slot.json is left in the folder, so writing leaves no temporary file behind.
    EXPECT_EQ(TempDir::entries(dir.path()), std::vector<std::string>{"slot.json"});

    Result<SaveGame, SaveError> read = SaveGame::read(file);
    ASSERT_TRUE(read) << read.error().display();
    EXPECT_EQ(*read, sim.to_save());
    Result<Simulation, SaveError> restored = Simulation::from_save(std::move(read).value(), content::Content::base());
    ASSERT_TRUE(restored) << restored.error().display();
    EXPECT_EQ(restored->checksum(), sim.checksum());
    ASSERT_EQ(restored->pending.size(), 1u);
    restored->tick();
    EXPECT_FALSE(restored->state.countries[1].ai);
}

TEST(SaveFile, ARestoredGameGoesOnAsTheUninterruptedOne) {
    TempDir dir;
    Simulation going = small_game();
    // 5 × 24 + 7 = 127 hours saves the game seven hours into a day rather than on a day boundary.
    for (int hour = 0; hour < 5 * 24 + 7; ++hour) going.tick();
    ASSERT_TRUE(going.to_save().write(dir.path() / "mid.json"));
    Result<SaveGame, SaveError> read = SaveGame::read(dir.path() / "mid.json");
    ASSERT_TRUE(read);
    Result<Simulation, SaveError> restored = Simulation::from_save(std::move(read).value(), content::Content::base());
    ASSERT_TRUE(restored);
    // `day` advances only when a new day starts; the tick reports are compared every hour and the
    // checksums once a day, over 30 days.
    for (int day = 1; day <= 30;) {
        const TickReport a = going.tick();
        const TickReport b = restored->tick();
        ASSERT_EQ(a, b);
        if (a.new_day) {
            ASSERT_EQ(going.checksum(), restored->checksum()) << "day " << day;
            ++day;
        }
    }
}

TEST(SaveFile, MissingFoldersAreCreatedAndABareNameCreatesNone) {
    TempDir dir;
    const SaveGame save = small_game().to_save();
    // None of a, b or c exists yet; writing must create all three folders.
    const fs::path deep = dir.path() / "a" / "b" / "c" / "save.json";
    ASSERT_TRUE(save.write(deep));
    EXPECT_TRUE(fs::is_regular_file(deep));

    const fs::path here = fs::current_path();
    // The working directory moves into `a` so the bare name has no parent part. It is restored
    // before the ASSERT, because a failing ASSERT returns at once and would leave it changed.
    fs::current_path(dir.path() / "a");
    const Result<Ok, SaveError> bare = save.write("bare.json");
    fs::current_path(here);
    ASSERT_TRUE(bare);
    EXPECT_EQ(TempDir::entries(dir.path() / "a"), (std::vector<std::string>{"b", "bare.json"}));
}

TEST(SaveFile, AFailedWriteChangesNothingAndLeavesNoTemporaryFile) {
    TempDir dir;
    const SaveGame save = small_game().to_save();

    // The target is a folder.
    fs::create_directory(dir.path() / "taken");
    // The file inside lets the test show that the failed write left the folder and its contents
    // alone.
    std::ofstream(dir.path() / "taken" / "inside.txt") << "kept";
    const Result<Ok, SaveError> onto_folder = save.write(dir.path() / "taken");
    ASSERT_FALSE(onto_folder);
    // rfind with start position 0 can match only at the beginning, so this checks the message
    // begins with the prefix.
    EXPECT_EQ(onto_folder.error().display().rfind("I/O error: ", 0), 0u) << onto_folder.error().display();
    EXPECT_TRUE(fs::is_directory(dir.path() / "taken"));
    EXPECT_EQ(TempDir::entries(dir.path() / "taken"), std::vector<std::string>{"inside.txt"});

    // A parent folder is a file.
    std::ofstream(dir.path() / "plain") << "a file";
    const Result<Ok, SaveError> under_file = save.write(dir.path() / "plain" / "save.json");
    ASSERT_FALSE(under_file);
    EXPECT_EQ(under_file.error().display().rfind("I/O error: ", 0), 0u);
    // Only the two entries made by the test remain, so the failed write left no temporary file.
    EXPECT_EQ(TempDir::entries(dir.path()), (std::vector<std::string>{"plain", "taken"}));
    std::ifstream in(dir.path() / "plain");
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "a file");

    // An earlier save is replaced whole by a later one.
    const fs::path file = dir.path() / "slot.json";
    ASSERT_TRUE(save.write(file));
    SaveGame later = save;
    // Moving the date on by 24 hours makes the later save differ from the first, so reading it
    // back shows which of the two is on disk.
    later.state.date.hours += 24;
    ASSERT_TRUE(later.write(file));
    EXPECT_EQ(*SaveGame::read(file), later);
    EXPECT_EQ(TempDir::entries(dir.path()), (std::vector<std::string>{"plain", "slot.json", "taken"}));
}

TEST(SaveFile, ReadingFailures) {
    TempDir dir;
    const Result<SaveGame, SaveError> missing = SaveGame::read(dir.path() / "none.json");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().display(), "I/O error: No such file or directory");
    const Result<SaveGame, SaveError> folder = SaveGame::read(dir.path());
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().display(), "I/O error: not a regular file");

    const std::string good = json::to_string(small_game().to_save());
    const auto read_text = [&dir](const std::string& text) {
        std::ofstream(dir.path() / "t.json", std::ios::binary) << text;
        const Result<SaveGame, SaveError> r = SaveGame::read(dir.path() / "t.json");
        return r ? std::string() : r.error().display();
    };
    EXPECT_EQ(read_text(good), "");
    // Trailing whitespace after the object is accepted.
    EXPECT_EQ(read_text(good + " \n"), "");
    // The JSON text is one line, so the stray brace stands at column good.size() + 1, counting
    // from 1.
    EXPECT_EQ(read_text(good + "{}"), "corrupt save: trailing characters at line 1 column " +
                                          std::to_string(good.size() + 1));
    // No state: the reader's missing-field message.
    const std::size_t state = good.find(",\"state\":");
    const std::size_t pending = good.find(",\"pending\":");
    const std::string stateless = good.substr(0, state) + good.substr(pending);
    // The missing field is reported at the last column, the closing brace of the stateless text.
    EXPECT_EQ(read_text(stateless), "corrupt save: missing field `state` at line 1 column " +
                                        std::to_string(stateless.size()));
    // No pending: an empty queue.
    SaveGame queued = small_game().to_save();
    queued.pending = {cmd::CreateArmy{CountryId{0}}};
    const std::string with_queue = json::to_string(queued);
    // Everything from the pending field on is dropped and the object is closed again; this relies
    // on `pending` being the last field.
    const std::string without = with_queue.substr(0, with_queue.find(",\"pending\":")) + "}";
    ASSERT_EQ(read_text(without), "");
    // This reads the file that read_text just wrote, the one without `pending`.
    EXPECT_TRUE(SaveGame::read(dir.path() / "t.json")->pending.empty());
}

TEST(SaveFile, AFingerprintBeyondDoublePrecisionSurvives) {
    TempDir dir;
    SaveGame save = small_game().to_save();
    // 2^53 + 1 is the smallest integer a double cannot hold, so a reader that goes through double
    // would change it; the maximum and zero cover both ends of the range.
    for (const std::uint64_t fingerprint :
         {(std::uint64_t{1} << 53) + 1, std::numeric_limits<std::uint64_t>::max(), std::uint64_t{0}}) {
        save.content.fingerprint = fingerprint;
        ASSERT_TRUE(save.write(dir.path() / "f.json"));
        EXPECT_EQ(SaveGame::read(dir.path() / "f.json")->content.fingerprint, fingerprint);
    }
}

TEST(SavedContent, OfTheBaseContent) {
    const std::shared_ptr<const content::Content> base = content::Content::base();
    // The saved content keeps the id and version of each pack and the fingerprint, and nothing
    // else is compared here.
    const SavedContent saved = SavedContent::of(*base);
    ASSERT_EQ(saved.packs.size(), base->packs.size());
    EXPECT_EQ(saved.packs[0], (PackVersion{base->packs[0].id, base->packs[0].version}));
    EXPECT_EQ(saved.fingerprint, base->fingerprint);
}

}  // namespace
}  // namespace corvane
