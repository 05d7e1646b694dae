// Room settings: their JSON form, the JSON form of a pack description, and the
// map parameters of each map size.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "net/library.hpp"
#include "net/library_fixture.hpp"
#include "net/room_settings.hpp"
#include "sim/json_cases.hpp"

namespace corvane::net {
namespace {

using corvane::testing::ReadCase;

MapGenParams generated(std::uint64_t seed, std::uint32_t width, std::uint32_t height, std::uint32_t land,
                       std::uint32_t sea, std::uint32_t countries) {
    return MapGenParams{seed, width, height, 0.42f, land, sea, countries, std::nullopt};
}

// Each size is resolved against the base content, which has no map named "world". World therefore
// falls back to exactly Huge's figures, and both cases carry the same seed through unchanged.
TEST(MapSizeParams, GeneratedSizes) {
    const content::Content& base = *content::Content::base();
    constexpr std::uint64_t seed = 77;
    struct Case {
        MapSize size;
        MapGenParams params;
    };
    const Case cases[] = {
        {MapSize::Small, generated(seed, 1000, 500, 420, 60, 10)},
        {MapSize::Medium, generated(seed, 1600, 800, 1100, 140, 22)},
        {MapSize::Large, generated(seed, 2200, 1100, 2000, 240, 34)},
        {MapSize::Huge, generated(seed, 2800, 1400, 3200, 360, 48)},
        // No map "world" in the content: the largest generated size.
        {MapSize::World, generated(seed, 2800, 1400, 3200, 360, 48)},
    };
    for (const Case& c : cases) {
        // The message streamed after the check names the failing case by the size's JSON text, for
        // example "Small".
        EXPECT_EQ(params_with(c.size, seed, base), c.params) << json::to_string(c.size);
    }
    // The default new game is a Medium room of seed 1936.
    EXPECT_EQ(params_with(MapSize::Medium, 1936, base), MapGenParams::defaults());
}

TEST(MapSizeParams, TheWorldMap) {
    using namespace fixture;
    // Packs B and C are loaded together so that a room of pack C alone still holds B's "world"
    // map, as the next comment describes.
    auto library = Library::with_packs({pack_b(), pack_c()});
    ASSERT_TRUE(library.ok()) << library.error();
    // C's content holds "world" (from B) and then "isle".
    auto room = library->room(std::vector<std::string>{"C"});
    ASSERT_TRUE(room.ok()) << room.error();
    // The largest 64-bit seed shows that the seed reaches the parameters whole, with no narrowing.
    const std::uint64_t seed = std::numeric_limits<std::uint64_t>::max();
    // With a "world" map present, World takes that map's own figures (160 by 80, 0.3) and names it
    // in the last field, instead of using any generated size.
    const MapGenParams expected{seed, 160, 80, 0.3f, 30, 6, 4, std::string("world")};
    EXPECT_EQ(params_with(MapSize::World, seed, *room->content), expected);
    // The other sizes ignore the map.
    EXPECT_EQ(params_with(MapSize::Small, seed, *room->content), generated(seed, 1000, 500, 420, 60, 10));
    // A content with only another map plays the largest generated size.
    const content::PackSource isle = pack({{"pack.toml", manifest("I", "Isle")}, {"maps.toml", sample_map("isle")}});
    auto isle_only = Library::with_packs({isle});
    ASSERT_TRUE(isle_only.ok()) << isle_only.error();
    auto isle_room = isle_only->room(std::vector<std::string>{"I"});
    ASSERT_TRUE(isle_room.ok()) << isle_room.error();
    EXPECT_EQ(params_with(MapSize::World, 5, *isle_room->content), generated(5, 2800, 1400, 3200, 360, 48));
}

TEST(RoomSettingsJson, ReadsAndWrites) {
    // The input has no "mode" key and reads as Free. The writer always emits mode, so the written
    // text at the next line is longer than the text that was read.
    const RoomSettings read = corvane::testing::read_ok<RoomSettings>(
        R"({"size":"Small","seed":18446744073709551615,"packs":["A"]})");
    EXPECT_EQ(read, (RoomSettings{MapSize::Small, std::numeric_limits<std::uint64_t>::max(), {"A"}, GameMode::Free}));
    EXPECT_EQ(json::to_string(read), R"({"size":"Small","seed":18446744073709551615,"packs":["A"],"mode":"Free"})");

    // Every text holds all four fields in the order the writer emits them, as shown at the line
    // above, with each map size and each game mode appearing at least once.
    for (const char* text : {
             R"({"size":"Small","seed":0,"packs":[],"mode":"Free"})",
             R"({"size":"Medium","seed":1936,"packs":["B","A"],"mode":"Coop"})",
             R"({"size":"Large","seed":1,"packs":[],"mode":"Teams"})",
             R"({"size":"Huge","seed":2,"packs":[],"mode":"Operation"})",
             R"({"size":"World","seed":3,"packs":["B"],"mode":"Front"})",
             R"({"size":"World","seed":4,"packs":[],"mode":"Coalition"})",
         }) {
        corvane::testing::expect_round_trip<RoomSettings>(text);
    }
    // The array form and the object form of a unit variant read too.
    EXPECT_EQ(corvane::testing::read_ok<RoomSettings>(R"(["Huge",9,["F"],{"Teams":null}])"),
              (RoomSettings{MapSize::Huge, 9, {"F"}, GameMode::Teams}));
    // A three-element array reads with mode as Free. A two-element array is refused (see
    // Refusals), so only the last field may be left out of the array form.
    EXPECT_EQ(corvane::testing::read_ok<RoomSettings>(R"(["Huge",9,[]])").mode, GameMode::Free);
}

TEST(RoomSettingsJson, Refusals) {
    // Columns count from 1 and point at the last character read before the error. In
    // `{"size":"Small","seed":1,"seed":2,"packs":[]}` the second "seed" key spans columns 26 to
    // 31, hence column 31. In the missing-packs case, column 25 is the closing brace.
    const ReadCase cases[] = {
        {R"({"size":"Small","seed":1})", "missing field `packs` at line 1 column 25"},
        {R"({"size":"small","seed":1,"packs":[]})",
         "unknown variant `small`, expected one of `Small`, `Medium`, `Large`, `Huge`, `World` at line 1 column 15"},
        {R"({"size":0,"seed":1,"packs":[]})",
         "invalid type: integer `0`, expected variant identifier at line 1 column 9"},
        {R"({"size":"Small","seed":1,"packs":[],"mode":"free"})",
         "unknown variant `free`, expected one of `Free`, `Coop`, `Teams`, `Operation`, `Front`, `Coalition` "
         "at line 1 column 49"},
        {R"({"size":"Small","seed":1,"packs":[],"mode":1})",
         "invalid type: integer `1`, expected variant identifier at line 1 column 44"},
        {R"({"size":"Small","seed":1,"seed":2,"packs":[]})", "duplicate field `seed` at line 1 column 31"},
        {R"({"size":"Small","seed":-1,"packs":[]})", "invalid value: integer `-1`, expected u64 at line 1 column 25"},
        {R"({"size":"Small","seed":1,"packs":"A"})",
         "invalid type: string \"A\", expected a sequence at line 1 column 36"},
        {R"(["Small",1])",
         "invalid length 2, expected struct RoomSettings with 4 elements at line 1 column 11"},
        {R"("Small")", "invalid type: string \"Small\", expected struct RoomSettings at line 1 column 7"},
    };
    corvane::testing::expect_reads<RoomSettings>(cases);
}

TEST(LibraryPackJson, ReadsAndWrites) {
    corvane::testing::expect_round_trip<LibraryPack>(
        R"({"id":"B","name":"Bee","version":"1.0","paid":false,"maps":["world"]})");
    corvane::testing::expect_round_trip<LibraryPack>(R"({"id":"C","name":"Sea","version":"2","paid":true,"maps":[]})");
    // "maps" may be left out of the object form and reads as an empty list, while "paid" may not
    // (see the first refusal).
    EXPECT_EQ(corvane::testing::read_ok<LibraryPack>(R"({"id":"F","name":"Eff","version":"1.0","paid":false})"),
              (LibraryPack{"F", "Eff", "1.0", false, {}}));
    const ReadCase cases[] = {
        {R"({"id":"F","name":"Eff","version":"1.0","maps":[]})", "missing field `paid` at line 1 column 49"},
        {R"({"id":"F","name":"Eff","version":"1.0","paid":false,"id":"G"})",
         "duplicate field `id` at line 1 column 56"},
        {R"(["F","Eff","1.0"])",
         "invalid length 3, expected struct LibraryPack with 5 elements at line 1 column 17"},
        {R"(7)", "invalid type: integer `7`, expected struct LibraryPack at line 1 column 1"},
    };
    corvane::testing::expect_reads<LibraryPack>(cases);
}

}  // namespace
}  // namespace corvane::net
