// The session methods of the game class, driven through the engine as a script
// drives them: a new object's game, loading packs, new games on generated and
// predefined maps, the set-aside offline content, the player's country and fog
// of war online and offline, and re-creation after a library reload.

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ext/game_fixture.hpp"
#include "sim/content/base.hpp"

namespace corvane::ext {
namespace {

using engine::Array;
using engine::Dictionary;
using engine::PackedInt32Array;
using engine::Variant;
using engine::Vector2i;

/// A predefined map: 8 x 4 samples, land in the five western columns.
constexpr std::string_view kIsleMap =
    "[[map]]\nid = \"isle\"\nname = \"Isle\"\nwidth = 160\nheight = 80\nland_provinces = 30\n"
    "sea_provinces = 6\ncountries = 4\nnorth = 50.0\nsouth = 30.0\ndata_width = 8\ndata_height = 4\n"
    "data = \"eNo7cQIINDQ0TuCgKwgAAFt8IIE=\"\n";

/// The base pack as a script hands it over: file name to text.
Dictionary base_pack() {
    Dictionary files;
    // Each file of the base source becomes one entry keyed by its file name, so the dictionary is
    // the same pack a script would build by hand.
    for (const auto& [name, text] : content::base_source().files) files.set(name, text);
    return files;
}

/// The base pack with the predefined map "isle".
Dictionary isle_pack() {
    // Setting maps.toml replaces the base pack's map list with kIsleMap, so local_maps lists
    // "isle" alone and new_game_on_map can find it.
    Dictionary files = base_pack();
    files.set("maps.toml", kIsleMap);
    return files;
}

// Builds the same content as isle_pack, but directly through Content::load, so a test can plant it
// as the set-aside content without calling load_content.
std::shared_ptr<const content::Content> isle_content() {
    content::PackSource pack = content::base_source();
    pack.files["maps.toml"] = std::string(kIsleMap);
    auto loaded = content::Content::load(std::vector{pack});
    EXPECT_TRUE(loaded.ok()) << loaded.error().display();
    return std::make_shared<const content::Content>(std::move(loaded).value());
}

// The parameters a generated new game should carry: every default except the seed. Tests compare
// them whole against the running game's params.
MapGenParams defaults_with_seed(std::uint64_t seed) {
    MapGenParams p = MapGenParams::defaults();
    p.seed = seed;
    return p;
}

/// An online session that records the countries it was asked to pick.
class FakeSession : public fixture::StubSession {
public:
    // `client` is what has_client reports. Each pick_country call is appended to `picks` in call
    // order, with nullopt kept as its own entry.
    explicit FakeSession(bool client) : client_(client) {}
    bool has_client() const override { return client_; }
    void pick_country(std::optional<CountryId> country) override { picks.push_back(country); }

    std::vector<std::optional<CountryId>> picks;

private:
    bool client_;
};

class Session : public fixture::EngineTest {};

TEST_F(Session, ANewObjectHoldsTheDefaultGame) {
    const Variant& g = shared();
    // A new object runs the default generated map, 1600 by 800, with fog on and the date at 1
    // January 1936 with its last field 0.
    EXPECT_EQ(call(g, "map_size"), Variant(Vector2i{1600, 800}));
    EXPECT_EQ(call(g, "fog"), Variant(true));
    EXPECT_EQ(call(g, "date"), Variant(PackedInt32Array{1936, 1, 1, 0}));
    const CorvaneGame& game = this->game(g);
    // The script's country count is the simulation's country list size, not a separate counter.
    EXPECT_EQ(call(g, "country_count"), Variant(game.sim->state.countries.size()));
    EXPECT_EQ(game.sim->geo.params, MapGenParams::defaults());
    EXPECT_EQ(game.sim->content, content::Content::base());
    EXPECT_EQ(game.online, nullptr);
    EXPECT_TRUE(game.packs.empty());
    EXPECT_EQ(game.local_content, nullptr);
    EXPECT_EQ(game.clock, 0.0);
}

TEST_F(Session, LoadContentPassesEachDictionaryAsOnePack) {
    const Variant g = make_game();
    // Content is planted as set aside so the end of the test can show that a successful load
    // clears it.
    game(g).local_content = content::Content::base();
    Dictionary pack = base_pack();
    pack.set("notes.txt", 7);  // any value: its text form is the file's text
    pack.set("7", "first");
    pack.set(7, "second");  // the same file name as "7": the later entry wins
    // "not a pack" is no Dictionary and is skipped, leaving one pack. The seed -1 is taken as
    // unsigned, so it becomes the largest 64-bit value, as the params check below expects.
    EXPECT_EQ(call(g, "load_content", {Array{pack, "not a pack"}, -1}), Variant(""));

    const CorvaneGame& game = this->game(g);
    ASSERT_EQ(game.packs.size(), 1u);
    EXPECT_EQ(game.packs[0].files.at("notes.txt"), "7");
    EXPECT_EQ(game.packs[0].files.at("7"), "second");
    EXPECT_EQ(game.packs[0].files.at("pack.toml"), content::base_source().files.at("pack.toml"));
    EXPECT_EQ(game.sim->geo.params, defaults_with_seed(std::numeric_limits<std::uint64_t>::max()));
    // The two extra files, notes.txt and "7", leave the fingerprint equal to the base's, although
    // the content object is a new one.
    EXPECT_NE(game.sim->content, content::Content::base()) << "the game runs on the content just loaded";
    EXPECT_EQ(game.sim->content->fingerprint, content::Content::base()->fingerprint);
    EXPECT_EQ(game.local_content, nullptr);
    // The loaded pack carries no predefined map here, so the new game stays on the generated
    // default size.
    EXPECT_EQ(call(g, "map_size"), Variant(Vector2i{1600, 800}));
}

TEST_F(Session, AFailingLoadContentChangesNothing) {
    const Variant g = make_game();
    CorvaneGame& game = this->game(g);
    game.local_content = isle_content();
    const auto set_aside = game.local_content;
    const Simulation* running = game.sim.get();
    // The expected text comes from Content::load itself, so the test follows its wording rather
    // than fixing it here.
    const std::string no_packs = content::Content::load({}).error().display();

    Dictionary broken = base_pack();
    // The same broken file is loaded directly on the next lines, and that error text is what
    // load_content must return.
    broken.set("resources.toml", "[[resource]]\nid = 5\n");
    content::PackSource broken_source = content::base_source();
    broken_source.files["resources.toml"] = "[[resource]]\nid = 5\n";
    const std::string broken_text = content::Content::load(std::vector{broken_source}).error().display();

    const std::vector<std::pair<Array, std::string>> cases = {
        {Array{}, no_packs},
        {Array{"pack.toml", 3}, no_packs},  // no Dictionary, so no pack
        {Array{Dictionary{{"resources.toml", ""}}}, "a content pack has no pack.toml"},
        {Array{broken}, broken_text},
    };
    // Every failure must leave the same Simulation object running, no packs recorded, and the
    // set-aside content unchanged.
    for (const auto& [packs, expected] : cases) {
        SCOPED_TRACE(expected);
        EXPECT_EQ(call(g, "load_content", {packs, 1}), Variant(expected));
        EXPECT_EQ(game.sim.get(), running);
        EXPECT_TRUE(game.packs.empty());
        EXPECT_EQ(game.local_content, set_aside);
    }
}

TEST_F(Session, NewGamesOnPredefinedAndGeneratedMaps) {
    const Variant g = make_game();
    EXPECT_EQ(call(g, "load_content", {Array{isle_pack()}, 0}), Variant(""));
    // local_maps gives one Dictionary per map, holding only its id and name.
    EXPECT_EQ(call(g, "local_maps"), Variant(Array{Dictionary{{"id", "isle"}, {"name", "Isle"}}}));

    // The map's width and height from kIsleMap, 160 by 80, become the map size. The map id and
    // seed are kept in the params.
    call(g, "new_game_on_map", {"isle", 7});
    EXPECT_EQ(call(g, "map_size"), Variant(Vector2i{160, 80}));
    EXPECT_EQ(game(g).sim->geo.params.map, std::optional<std::string>("isle"));
    EXPECT_EQ(game(g).sim->geo.params.seed, 7u);

    // A map id that no map has gives a generated map, silently.
    call(g, "new_game_on_map", {"Isle", 5});
    // "Isle" is the map's name, not its id, so the lookup finds nothing and the params fall back
    // to the defaults with the map unset.
    EXPECT_EQ(call(g, "map_size"), Variant(Vector2i{1600, 800}));
    EXPECT_EQ(game(g).sim->geo.params, defaults_with_seed(5));
}

TEST_F(Session, NewGameTakesTheContentSetAsideWhileOnline) {
    const Variant g = make_game();
    CorvaneGame& game = this->game(g);
    const auto offline = isle_content();
    game.local_content = offline;  // as joining an online world leaves it
    const Variant isle_list = Variant(Array{Dictionary{{"id", "isle"}, {"name", "Isle"}}});
    // With content set aside, local_maps lists that content's maps, not the running game's.
    EXPECT_EQ(call(g, "local_maps"), isle_list) << "the set-aside content's maps";

    // new_game starts on the set-aside content and clears it. The map is generated from the
    // defaults with seed 3.
    call(g, "new_game", {3});
    EXPECT_EQ(game.sim->content, offline);
    EXPECT_EQ(game.local_content, nullptr);
    EXPECT_EQ(game.sim->geo.params, defaults_with_seed(3));
    EXPECT_EQ(call(g, "local_maps"), isle_list) << "now the running game's maps";
}

TEST_F(Session, SetPlayerOfflineQueuesComputerControl) {
    const Variant& g = shared();
    // A reference, so queued_by sees commands that set_player appends after this line.
    const std::vector<Command>& pending = game(g).sim->pending;
    // Returns only the commands added by this one call, found by slicing from the size recorded
    // before it.
    const auto queued_by = [&](std::int64_t new_country, std::int64_t old_country) {
        const size_t before = pending.size();
        call(g, "set_player", {new_country, old_country});
        return std::vector<Command>(pending.begin() + static_cast<std::ptrdiff_t>(before), pending.end());
    };
    // The old country is handed to the computer before the new one is taken from it.
    EXPECT_EQ(queued_by(3, 5), (std::vector<Command>{cmd::SetAi{CountryId{5}, true}, cmd::SetAi{CountryId{3}, false}}));
    EXPECT_EQ(queued_by(-1, -1), std::vector<Command>{});
    // A new country of -1 means giving up a country: only the old one goes to computer control.
    EXPECT_EQ(queued_by(-1, 2), (std::vector<Command>{cmd::SetAi{CountryId{2}, true}}));
    // A country is the low 16 bits of the script's int.
    EXPECT_EQ(queued_by(65536 + 4, -1), (std::vector<Command>{cmd::SetAi{CountryId{4}, false}}));
}

TEST_F(Session, OnlineThePlayerIsPickedInTheLobbyAndFogStaysOn) {
    const Variant& g = shared();
    CorvaneGame& game = this->game(g);
    // Ownership passes to game.online. The raw pointer stays usable for reading picks until online
    // is reset below.
    auto* session = new FakeSession(false);
    game.online.reset(session);
    const size_t queued = game.sim->pending.size();

    call(g, "set_fog", {false});
    EXPECT_EQ(call(g, "fog"), Variant(true)) << "fog of war cannot be switched off online";
    // Online, only the new country reaches the session, and -1 becomes nullopt. The old country
    // argument plays no part.
    call(g, "set_player", {3, 5});
    call(g, "set_player", {-1, 3});
    EXPECT_EQ(session->picks, (std::vector<std::optional<CountryId>>{CountryId{3}, std::nullopt}));
    EXPECT_EQ(game.sim->pending.size(), queued) << "no command is queued online";

    game.online.reset();  // the session ends
    // The set_fog(false) made while online was still stored: with the session gone, fog reads
    // false.
    EXPECT_EQ(call(g, "fog"), Variant(false));
    call(g, "set_fog", {true});
    EXPECT_EQ(call(g, "fog"), Variant(true));
}

TEST_F(Session, ReCreationAfterAReloadStartsANewDefaultGame) {
    const Variant g = make_game();
    // Packs, map, fog, set-aside content and session are all moved away from the defaults, so the
    // checks below show recreate resets each one.
    call(g, "load_content", {Array{isle_pack()}, 0});
    call(g, "new_game_on_map", {"isle", 9});
    call(g, "set_fog", {false});
    game(g).local_content = content::Content::base();
    game(g).online = std::make_unique<FakeSession>(true);

    driver().recreate(g.as_object());
    const CorvaneGame& game = this->game(g);
    EXPECT_EQ(call(g, "map_size"), Variant(Vector2i{1600, 800}));
    EXPECT_EQ(call(g, "fog"), Variant(true));
    EXPECT_EQ(game.sim->geo.params, MapGenParams::defaults());
    EXPECT_EQ(game.sim->content, content::Content::base());
    // Equal checksums with the shared default object show the recreated world matches a fresh
    // default game, not just its parameters.
    EXPECT_EQ(game.sim->checksum(), this->game(shared()).sim->checksum());
    EXPECT_TRUE(game.packs.empty());
    EXPECT_EQ(game.local_content, nullptr);
    EXPECT_EQ(game.online, nullptr);
}

}  // namespace
}  // namespace corvane::ext
