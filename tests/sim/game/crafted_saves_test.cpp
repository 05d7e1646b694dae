// Saves crafted from a real one by editing one field: each is refused before the
// first hour with "corrupt save: " and its fault, and loading leaves the file as
// it was. Files that are no save at all are refused without being read whole.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "sim/base/limits.hpp"
#include "sim/content/content.hpp"
#include "sim/game/simulation.hpp"
#include "sim/war/war.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// A short game at war, written to a file of a fresh folder; `craft` edits the
/// JSON of that save into a second file and loads it the way every front end does.
class CraftedSave : public testing::Test {
protected:
    static void SetUpTestSuite() {
        Simulation sim = Simulation::make(MapGenParams{808, 120, 80, 0.45f, 30, 6, 4, std::nullopt});
        war::border_wars(sim.geo, sim.state);
        for (int hour = 0; hour < 24 * 3; ++hour) sim.tick();
        good_ = new std::string(json::to_string(sim.to_save()));
    }
    static void TearDownTestSuite() {
        delete good_;
        good_ = nullptr;
    }
    void SetUp() override {
        std::string name = (fs::temp_directory_path() / "corvane-crafted-XXXXXX").string();
        dir_ = ::mkdtemp(name.data());
    }
    void TearDown() override { fs::remove_all(dir_); }

    /// The save of the short game, read back as a record.
    static SaveGame good() { return json::from_string<SaveGame>(*good_).value(); }

    /// Writes the good save with one edit and loads it: "" when it loads, the
    /// refusal's text otherwise. The file must come out of loading untouched.
    std::string craft(const std::function<void(WorldState&)>& edit) {
        SaveGame save = good();
        edit(save.state);
        const fs::path path = dir_ / "crafted.json";
        std::ofstream(path, std::ios::binary) << json::to_string(save);
        const std::string before = slurp(path);
        const std::string why = load(path);
        EXPECT_EQ(slurp(path), before);
        return why;
    }

    static std::string load(const fs::path& path) {
        Result<SaveGame, SaveError> save = SaveGame::read(path);
        if (!save) return save.error().display();
        Result<Simulation, SaveError> sim = Simulation::from_save(std::move(save).value(), content::Content::base());
        return sim ? std::string() : sim.error().display();
    }

    static std::string* good_;
    fs::path dir_;
};

std::string* CraftedSave::good_ = nullptr;

/// The first land province of the map, the first sea province, and two countries
/// at war.
struct Landmarks {
    std::size_t land = 0;
    std::size_t sea = 0;
    War war;
};

Landmarks landmarks(const SaveGame& save) {
    const Geography geo = mapgen::generate(save.params, *content::Content::base());
    Landmarks m;
    while (geo.provinces[m.land].sea) ++m.land;
    while (!geo.provinces[m.sea].sea) ++m.sea;
    m.war = save.state.wars.at(0);
    return m;
}

TEST_F(CraftedSave, TheGoodSaveLoads) { EXPECT_EQ(craft([](WorldState&) {}), ""); }

TEST_F(CraftedSave, EachBrokenInvariantIsRefusedWithItsFault) {
    const SaveGame save = good();
    const Landmarks m = landmarks(save);
    const WorldState& w = save.state;
    ASSERT_FALSE(w.divisions.empty());
    ASSERT_GE(w.countries.size(), 3u);
    const auto n = [](auto v) { return std::to_string(v); };
    const std::string a = n(m.war.attacker.value);
    const std::string d = n(m.war.defender.value);
    const std::string lo = n(std::min(m.war.attacker.value, m.war.defender.value));
    const std::string hi = n(std::max(m.war.attacker.value, m.war.defender.value));

    struct Case {
        std::string what;
        std::function<void(WorldState&)> edit;
        std::string fault;
    };
    const std::vector<Case> cases{
        {"a date a few hours before the end of the hour count",
         [](WorldState& x) { x.date.hours = std::numeric_limits<std::int64_t>::max() - 5; },
         "the world's date at hour 9223372036854775802 lies beyond the years a game can be played in"},
        {"next_division at the 32-bit end", [](WorldState& x) { x.next_division = 4294967295u; },
         "next_division 4294967295 leaves no room for new ids (it must stay below 2147483648)"},
        {"next_commander at the 32-bit end", [](WorldState& x) { x.next_commander = 4294967295u; },
         "next_commander 4294967295 leaves no room for new ids (it must stay below 2147483648)"},
        {"a war of a country with itself", [](WorldState& x) { x.wars[0].defender = x.wars[0].attacker; },
         "war of country " + a + " with itself"},
        {"a war listed twice", [](WorldState& x) { x.wars.push_back(x.wars[0]); },
         "war between countries " + lo + " and " + hi + " is listed twice"},
        {"a sea province owned", [&](WorldState& x) { x.provinces[m.sea].owner = x.provinces[m.sea].controller = CountryId{0}; },
         "province " + n(m.sea) + " is at sea and has an owner or a controller"},
        {"a capital at sea", [&](WorldState& x) { x.countries[1].capital = ProvinceId{static_cast<std::uint32_t>(m.sea)}; },
         "country 1 capital " + n(m.sea) + " is at sea"},
        {"a land province with an owner and no controller", [&](WorldState& x) { x.provinces[m.land].controller.reset(); },
         "province " + n(m.land) + " has an owner and no controller"},
        {"a pact of a country with itself", [](WorldState& x) { x.pacts.push_back(Pact{CountryId{2}, CountryId{2}, x.date}); },
         "pact of country 2 with itself"},
        {"two countries with one tag", [](WorldState& x) { x.countries[2].tag = x.countries[0].tag; },
         "tag \"" + w.countries[0].tag + "\" is given to two countries"},
        {"the two sides of a war in one alliance",
         [](WorldState& x) {
             x.countries[x.wars[0].attacker.index()].alliance = 9;
             x.countries[x.wars[0].defender.index()].alliance = 9;
         },
         "war between countries " + a + " and " + d + " sets allies against each other"},
        {"training without end", [](WorldState& x) { x.divisions[0].training = 4294967295u; },
         "division " + n(w.divisions[0].id.value) + " has 4294967295 hours of training left, beyond the " +
             n(content::Content::base()->rules.training_hours) + " of the content"},
        {"a war begun in the future", [](WorldState& x) { x.wars[0].since.hours = x.date.hours + 24; },
         "war begins at hour " + n(w.date.hours + 24) + ", after the world's date " + n(w.date.hours)},
        {"a 64 MiB country name", [](WorldState& x) { x.countries[1].name.assign(std::size_t{64} << 20, 'n'); },
         "country 1 name is 67108864 bytes long, beyond the 256 a name may hold"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(craft(c.edit), "corrupt save: " + c.fault);
    }
}

TEST_F(CraftedSave, FactoriesWithoutEndCostOnlyTheirLines) {
    // The computer player's production plan hands every free factory out; with
    // the largest count in a state it still plans in a moment and plays on.
    SaveGame save = good();
    for (StateData& s : save.state.states) s.military_factories = 4294967295u;
    Result<Simulation, SaveError> sim = Simulation::from_save(std::move(save), content::Content::base());
    ASSERT_TRUE(sim) << sim.error().display();
    for (int hour = 0; hour < 24 * 8; ++hour) sim->tick();
}

TEST_F(CraftedSave, FilesThatAreNoSaveAreRefusedWithoutReadingThem) {
    // A FIFO would block a plain open, and /dev/zero never ends.
    const fs::path fifo = dir_ / "fifo.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(load(fifo), "I/O error: not a regular file");
    EXPECT_EQ(load("/dev/zero"), "I/O error: not a regular file");
    // A (sparse) file beyond the bound is refused by its size.
    const fs::path big = dir_ / "big.json";
    std::ofstream(big).close();
    fs::resize_file(big, limits::save_bytes + 1);
    EXPECT_EQ(load(big), "I/O error: File too large");
    // At the bound it is read, and refused as text.
    fs::resize_file(big, 16);
    EXPECT_NE(load(big).find("corrupt save: "), std::string::npos);
}

}  // namespace
}  // namespace corvane
