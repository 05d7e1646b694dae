// The content library: building it from packs, listing it, loading a room's
// packs with what they require, finding the pack of a map, and the player
// loading the same content from the files it receives.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/library.hpp"
#include "net/library_fixture.hpp"
#include "sim/content/base.hpp"

namespace corvane::net {
namespace {

using content::PackSource;
using namespace fixture;

using Files = std::vector<std::map<std::string, std::string>>;

Library library_of(std::vector<PackSource> sources) {
    auto library = Library::with_packs(std::move(sources));
    // On failure the error is reported and the base library is returned instead, so the test goes
    // on and fails on its own checks.
    EXPECT_TRUE(library.ok()) << (library.ok() ? "" : library.error());
    return library.ok() ? std::move(library).value() : Library::base_only();
}

/// The library of A, B, C and F.
Library full_library() { return library_of({pack_a(), pack_b(), pack_c(), pack_f()}); }

RoomContent room_of(const Library& library, const std::vector<std::string>& ids) {
    auto room = library.room(ids);
    // Same pattern: a refused room is reported and an empty RoomContent returned.
    EXPECT_TRUE(room.ok()) << (room.ok() ? "" : room.error());
    return room.ok() ? std::move(room).value() : RoomContent{};
}

// A built library reads as "(built)", so comparing it with an expected error fails with a readable
// value.
std::string error_of(const Result<Library, std::string>& r) { return r.ok() ? "(built)" : r.error(); }

/// The content of the base pack and the given packs, loaded directly.
std::uint64_t fingerprint_of(std::vector<PackSource> packs) {
    // The base pack goes in front of the given packs, as the library's own loading is checked
    // against.
    packs.insert(packs.begin(), content::base_source());
    auto loaded = content::Content::load(packs);
    EXPECT_TRUE(loaded.ok()) << (loaded.ok() ? "" : loaded.error().display());
    return loaded.ok() ? loaded->fingerprint : 0;
}

TEST(LibraryBuild, NoPacksIsTheBaseLibrary) {
    // Building from an empty list must give the same library as base_only: nothing listed, the
    // base source, and a room of no packs sends no files and holds the base content.
    for (const Library& library : {Library::base_only(), library_of({})}) {
        EXPECT_TRUE(library.list().empty());
        EXPECT_EQ(library.base(), content::base_source());
        const RoomContent room = room_of(library, {});
        EXPECT_TRUE(room.files.empty());
        ASSERT_NE(room.content, nullptr);
        EXPECT_EQ(room.content->fingerprint, content::Content::base()->fingerprint);
    }
    EXPECT_EQ(Library::base_fingerprint(), content::Content::base()->fingerprint);
}

TEST(LibraryBuild, APackCalledBaseIsDropped) {
    // Loading this one would fail: the library keeps its own base pack.
    const PackSource fake = pack({{"pack.toml", manifest("base", "Fake")}, {"resources.toml", "]["}});
    // The fake base pack has broken resources and would fail to load; it is dropped before
    // loading, so only B is listed and the room keeps the base fingerprint.
    const Library library = library_of({fake, pack_b()});
    ASSERT_EQ(library.list().size(), 1u);
    EXPECT_EQ(library.list()[0].id, "B");
    EXPECT_FALSE(library.packs().contains("base"));
    EXPECT_EQ(library.base(), content::base_source());
    EXPECT_EQ(room_of(library, {}).content->fingerprint, Library::base_fingerprint());
}

TEST(LibraryBuild, TheLastPackOfAnIdWins) {
    const PackSource first = pack({{"pack.toml", manifest("D", "First")}});
    const PackSource second = pack({{"pack.toml", manifest("D", "Second")}, {"maps.toml", sample_map("d")}});
    const Library library = library_of({first, pack_b(), second});
    const std::vector<LibraryPack> list = library.list();
    ASSERT_EQ(list.size(), 2u);
    // The list is by ascending id, so D follows B; the second D, with its map d, replaced the
    // first.
    EXPECT_EQ(list[1], (LibraryPack{"D", "Second", "1.0", false, {"d"}}));
    // D requires nothing, so its room sends the second D's files alone.
    EXPECT_EQ(room_of(library, {"D"}).files, Files{second.files});
}

TEST(LibraryBuild, EveryPackNeedsAReadableManifest) {
    // A pack without pack.toml, one whose manifest does not parse, and one whose manifest has no
    // id.
    const std::vector<PackSource> unreadable{
        pack({{"maps.toml", sample_map("world")}}),
        pack({{"pack.toml", "id = "}}),
        pack({{"pack.toml", "name = \"no id\"\nversion = \"1\""}}),
    };
    for (const PackSource& bad : unreadable) {
        // Wherever it stands, even after a pack that would fail to load.
        for (std::size_t position = 0; position <= 3; ++position) {
            std::vector<PackSource> sources{pack_e(), pack_a(), pack_b()};
            sources.insert(sources.begin() + static_cast<std::ptrdiff_t>(position), bad);
            EXPECT_EQ(error_of(Library::with_packs(sources)), "a pack has no readable pack.toml") << position;
        }
    }
}

TEST(LibraryBuild, EveryPackMustLoad) {
    // E requires X, which no library holds; A alone lacks the B it requires.
    EXPECT_EQ(error_of(Library::with_packs({pack_a(), pack_b(), pack_e()})), "pack E: unknown pack X");
    EXPECT_EQ(error_of(Library::with_packs({pack_a()})), "pack A: unknown pack B");
    // The loader's own sentence, unchanged.
    const PackSource broken = pack({{"pack.toml", manifest("G", "Gee")}, {"resources.toml", "]["}});
    auto direct = content::Content::load(std::vector{content::base_source(), broken});
    ASSERT_FALSE(direct.ok());
    // A pack that fails to load reports the loader's own sentence with only its id in front.
    EXPECT_EQ(error_of(Library::with_packs({broken, pack_b()})), "pack G: " + direct.error().display());
    // Ascending ids: the failure of the smaller id is the one reported.
    EXPECT_EQ(error_of(Library::with_packs({pack_e(), broken})), "pack E: unknown pack X");
}

TEST(LibraryBuild, ListsTheDescriptions) {
    const Library library = full_library();
    // C requires B, and its maps list B's world ahead of its own isle; A and F have no map file
    // and list none.
    EXPECT_EQ(json::to_string(library.list()),
              "[{\"id\":\"A\",\"name\":\"Ay\",\"version\":\"1.0\",\"paid\":false,\"maps\":[]},"
              "{\"id\":\"B\",\"name\":\"Bee\",\"version\":\"1.0\",\"paid\":false,\"maps\":[\"world\"]},"
              "{\"id\":\"C\",\"name\":\"Sea\",\"version\":\"1.0\",\"paid\":true,\"maps\":[\"world\",\"isle\"]},"
              "{\"id\":\"F\",\"name\":\"Eff\",\"version\":\"1.0\",\"paid\":false,\"maps\":[]}]");
}

TEST(LibraryRoom, ChoosesThePacksAndWhatTheyRequire) {
    const Library library = full_library();
    const Files a_b{pack_a().files, pack_b().files};
    const Files a_b_c{pack_a().files, pack_b().files, pack_c().files};
    const std::uint64_t abc = fingerprint_of({pack_a(), pack_b(), pack_c()});

    struct Case {
        std::vector<std::string> ids;
        Files files;
        std::uint64_t fingerprint;
    };
    // Order of the ids asked for does not matter, repeats and base are ignored, and required packs
    // are added; the files come by ascending id, and asking only for base sends no files.
    const std::vector<Case> cases{
        {{"A"}, a_b, fingerprint_of({pack_a(), pack_b()})},
        {{"B", "A"}, a_b, fingerprint_of({pack_a(), pack_b()})},
        {{"A", "B", "C"}, a_b_c, abc},
        {{"C", "A"}, a_b_c, abc},
        {{"C", "base", "A", "C", "A", "B"}, a_b_c, abc},
        {{"base", "base"}, {}, Library::base_fingerprint()},
        {{"F", "F"}, {pack_b().files, pack_f().files}, fingerprint_of({pack_f(), pack_b()})},
    };
    for (const Case& c : cases) {
        const RoomContent room = room_of(library, c.ids);
        EXPECT_EQ(room.files, c.files) << ::testing::PrintToString(c.ids);
        ASSERT_NE(room.content, nullptr);
        EXPECT_EQ(room.content->fingerprint, c.fingerprint) << ::testing::PrintToString(c.ids);
    }
    // Guards against every case passing with the base fingerprint alone.
    EXPECT_NE(abc, Library::base_fingerprint());
}

TEST(LibraryRoom, RefusesUnknownPacks) {
    const Library library = full_library();
    // An unknown id is refused with the same sentence wherever it stands in the list.
    for (const std::vector<std::string>& ids : std::vector<std::vector<std::string>>{{"Z"}, {"A", "Z"}, {"Z", "A"}}) {
        auto room = library.room(ids);
        ASSERT_FALSE(room.ok());
        EXPECT_EQ(room.error(), "unknown pack Z");
    }
    // Ids are exact.
    auto lower = library.room(std::vector<std::string>{"a"});
    ASSERT_FALSE(lower.ok());
    EXPECT_EQ(lower.error(), "unknown pack a");
}

TEST(LibraryRoom, ALongListFromAPlayer) {
    const Library library = full_library();
    // 150,000 ids: 50,000 base, 50,000 F, then 50,000 base; the room still holds B and F once
    // each.
    std::vector<std::string> ids(100'000, "base");
    ids.insert(ids.begin() + 50'000, 50'000, "F");
    const RoomContent room = room_of(library, ids);
    EXPECT_EQ(room.files, (Files{pack_b().files, pack_f().files}));
}

TEST(LibraryMaps, ThePackOfAMap) {
    const Library library = full_library();
    // B and C both offer world; the pack reported for it is B.
    EXPECT_EQ(library.map_pack("world"), "B");  // C offers it too
    EXPECT_EQ(library.map_pack("isle"), "C");
    // Map ids are matched exactly, so a capitalised id finds nothing.
    EXPECT_EQ(library.map_pack("World"), std::nullopt);
    EXPECT_EQ(Library::base_only().map_pack("world"), std::nullopt);
    // F has no map file of its own, so it offers none of B's maps.
    EXPECT_TRUE(library.packs().at("F").first.maps.empty());
}

TEST(LibraryPlayer, LoadsTheServersContent) {
    const Library library = full_library();
    for (const std::vector<std::string>& ids :
         std::vector<std::vector<std::string>>{{}, {"A"}, {"C"}, {"F", "C"}, {"A", "C", "F"}}) {
        const RoomContent room = room_of(library, ids);
        // The files a player receives load into the same content as the server's room, fingerprint
        // for fingerprint.
        auto loaded = library::load_room_content(room.files);
        ASSERT_TRUE(loaded.ok()) << loaded.error();
        EXPECT_EQ((*loaded)->fingerprint, room.content->fingerprint) << ::testing::PrintToString(ids);
    }

    RoomContent room = room_of(library, {"C"});
    // files[1] is C's, since the room's files run B then C; changing its map file must change the
    // fingerprint.
    room.files[1]["maps.toml"] = sample_map("isle2");
    auto changed = library::load_room_content(room.files);
    ASSERT_TRUE(changed.ok()) << changed.error();
    EXPECT_NE((*changed)->fingerprint, room.content->fingerprint);
}

TEST(LibraryPlayer, RefusedFilesGiveTheLoadersSentence) {
    // A without the B it requires is refused, with the loader's own sentence passed through
    // unchanged.
    const Files files{pack_a().files};  // without B
    auto direct = content::Content::load(std::vector{content::base_source(), pack_a()});
    ASSERT_FALSE(direct.ok());
    auto loaded = library::load_room_content(files);
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error(), direct.error().display());
}

}  // namespace
}  // namespace corvane::net
