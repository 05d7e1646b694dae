/*
 * Checks that every lobby message, client-to-server (Up) and server-to-client (Down), writes to
 * one exact JSON text and reads back equal. It also checks that malformed texts fail with an exact
 * error naming line and column, and that looser forms still read as a given message. Golden cases
 * go through expect_golden, lenient ones through expect_reads_as, and error cases through the
 * shared expect_reads helper. Builders for rooms, members, roles and settings are shared, so one
 * room text serves several variants. A last test sends messages through protocol frames, plain or
 * compressed, and feeds one direction's frame to the other direction's reader.
 */
#include "net/lobby/messages.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "net/limits.hpp"
#include "net/protocol.hpp"
#include "sim/json_cases.hpp"

namespace corvane::net::lobby {
namespace {

using testing::ReadCase;

// Largest 64-bit value. The seed, content and checksum fields use it to show that all twenty
// digits, 18446744073709551615, are written and read without rounding.
constexpr std::uint64_t u64_max = std::numeric_limits<std::uint64_t>::max();
// The first integer a double cannot hold: a reader going through floating point would change it.
constexpr std::uint64_t beyond_double = (std::uint64_t{1} << 53) + 1;

/// A message and its exact text: writing the message gives the text, and
/// reading the text gives the message back.
template <class T>
struct Golden {
    T value;
    std::string text;
};

// Checks both directions for each case. The written text must match byte for byte, which fixes key
// order, escaping and number form, and reading that text must give back an equal value.
template <class T>
void expect_golden(const std::vector<Golden<T>>& cases) {
    for (const Golden<T>& c : cases) {
        EXPECT_EQ(json::to_string(c.value), c.text);
        auto back = json::from_string<T>(c.text);
        // On a failed read, ASSERT returns from this helper and skips the remaining cases, so
        // *back is never taken from an error.
        ASSERT_TRUE(back.ok()) << c.text << ": " << back.error().display();
        // Compared as a bool, so a mismatch prints only the text, not the two values.
        EXPECT_TRUE(*back == c.value) << c.text;
    }
}

/// A text that reads, and the message it must read as.
template <class T>
struct ReadsAs {
    std::string_view text;
    T value;
};

// Checks only reading. The text need not be what writing gives (array forms, extra spaces, omitted
// optional keys), so a mismatch prints how the read value would be written.
template <class T>
void expect_reads_as(const std::vector<ReadsAs<T>>& cases) {
    for (const ReadsAs<T>& c : cases) {
        auto r = json::from_string<T>(c.text);
        ASSERT_TRUE(r.ok()) << c.text << ": " << r.error().display();
        EXPECT_TRUE(*r == c.value) << c.text << " read as " << json::to_string(*r);
    }
}

// Sets leader and research; industry and staff keep their defaults, which the golden texts show as
// false.
Roles leader_of(std::vector<ArmyId> armies) {
    Roles roles;
    roles.leader = true;
    roles.research = true;
    roles.armies = std::move(armies);
    return roles;
}

RoomSettings settings(MapSize size, std::uint64_t seed, std::vector<std::string> packs, GameMode mode) {
    RoomSettings s;
    s.size = size;
    s.seed = seed;
    s.packs = std::move(packs);
    s.mode = mode;
    return s;
}

/// A room at the base content's start date, with no start scheduled.
RoomInfo first_day_room() {
    // Fields not set here keep their defaults: started and matched false, starts_in null and over
    // false, as first_day_room_text shows. The seed is the largest 64-bit value, to check a
    // full-width number inside a nested object.
    RoomInfo room;
    room.id = 7;
    room.name = "Ann's game";
    room.owner = "Ann";
    room.players = 2;
    room.spectators = 1;
    room.seed = u64_max;
    room.size = MapSize::World;
    room.packs = {"earth"};
    room.mode = GameMode::Front;
    room.date = {1936, 1, 1};
    room.paused = true;
    return room;
}

/// A matched room whose start time has come but whose game has not started yet.
RoomInfo matched_room() {
    RoomInfo room;
    // Only a few fields are set; the golden text shows the rest as an empty owner, zero counts,
    // Small size, no packs and Free mode. The id is the largest 32-bit value and the year is
    // negative. starts_in 0 is written as 0, which is distinct from null.
    room.id = 4294967295;
    room.name = "Match 3";
    room.seed = 12;
    room.date = {-12, 12, 31};
    room.matched = true;
    room.starts_in = 0;
    room.over = true;
    return room;
}

// Exact text of first_day_room(), reused by the Rooms and Room cases. Every key is written,
// including false flags and a null starts_in.
constexpr std::string_view first_day_room_text =
    R"({"id":7,"name":"Ann's game","owner":"Ann","players":2,"spectators":1,"seed":18446744073709551615,)"
    R"("size":"World","packs":["earth"],"mode":"Front","date":[1936,1,1],"paused":true,"started":false,)"
    R"("matched":false,"starts_in":null,"over":false})";

Member spectator() {
    // No country, not owner and default roles, written as country null, owner false and all-false
    // roles with an empty army list.
    Member m;
    m.player = 3;
    m.name = "Bo";
    return m;
}

Member country_leader() {
    // Country 65535 and army 4294967295 are the largest 16- and 32-bit values; the reading rules
    // reject 65536 for a country.
    Member m;
    m.player = 1;
    m.name = "Ann";
    m.country = CountryId{65535};
    m.owner = true;
    m.roles = leader_of({ArmyId{2}, ArmyId{4294967295}});
    return m;
}

TEST(LobbyMessages, EveryUpVariantIsWrittenAndReadBack) {
    // One case per Up variant, in the order the unknown-variant error lists them. Variants without
    // fields (ListRooms, LeaveRoom, FindMatch, CancelMatch, Resync) are written as a bare string,
    // the others as an object with one key. The cases also cover an empty name, a null country,
    // escaped quotes and control characters with a non-ASCII character left unescaped, and a
    // negative checksum tick.
    expect_golden<Up>({
        {up::Hello{11, "0.1.0-alpha.11", "Ann \"the\" Bold", "tok3n", u64_max, beyond_double},
         R"({"Hello":{"protocol":11,"version":"0.1.0-alpha.11","name":"Ann \"the\" Bold","token":"tok3n",)"
         R"("content":18446744073709551615,"rules":9007199254740993}})"},
        {up::ListRooms{}, R"("ListRooms")"},
        {up::CreateRoom{"", settings(MapSize::Medium, u64_max, {"earth", "navy"}, GameMode::Coop)},
         R"({"CreateRoom":{"name":"","settings":{"size":"Medium","seed":18446744073709551615,)"
         R"("packs":["earth","navy"],"mode":"Coop"}}})"},
        {up::ConfigureRoom{settings(MapSize::World, 0, {}, GameMode::Free)},
         R"({"ConfigureRoom":{"settings":{"size":"World","seed":0,"packs":[],"mode":"Free"}}})"},
        {up::JoinRoom{4294967295}, R"({"JoinRoom":{"room":4294967295}})"},
        {up::LeaveRoom{}, R"("LeaveRoom")"},
        {up::PickCountry{}, R"({"PickCountry":{"country":null}})"},
        {up::PickCountry{CountryId{65535}}, R"({"PickCountry":{"country":65535}})"},
        {up::SetRoles{2, leader_of({ArmyId{9}})},
         R"({"SetRoles":{"player":2,"roles":{"leader":true,"industry":false,"research":true,"staff":false,)"
         R"("armies":[9]}}})"},
        {up::Chat{"gg\n\u00e9\t"}, "{\"Chat\":{\"text\":\"gg\\n\u00e9\\t\"}}"},
        {up::Game{client_msg::Command{cmd::SetAi{CountryId{3}, true}}},
         R"({"Game":{"Command":{"SetAi":{"country":3,"enabled":true}}}})"},
        {up::Game{client_msg::Checksum{-1, u64_max}},
         R"({"Game":{"Checksum":{"tick":-1,"value":18446744073709551615}}})"},
        {up::Game{client_msg::Resync{}}, R"({"Game":"Resync"})"},
        {up::Game{client_msg::Time{4, true}}, R"({"Game":{"Time":{"speed":4,"paused":true}}})"},
        {up::FindMatch{}, R"("FindMatch")"},
        {up::CancelMatch{}, R"("CancelMatch")"},
        {up::CrashReport{"0.1.0-alpha.11", "panic at\nline 2"},
         R"({"CrashReport":{"version":"0.1.0-alpha.11","report":"panic at\nline 2"}})"},
    });
}

TEST(LobbyMessages, EveryDownVariantIsWrittenAndReadBack) {
    // Fields in order: id, name, version, paid and the list of maps, as the golden text spells
    // them out.
    LibraryPack earth{"earth", "Earth", "1.2", true, {"world"}};
    LibraryPack navy{"navy", "Navy", "0.1", false, {}};
    // One case per Down variant. RoomContent files are built with pack.toml first yet written with
    // maps.toml first, so each pack's files come out in key order. Queue writes null when there is
    // no queue and a null opens_in when it has no time. Refused carries the refused command back
    // in full, and text such as a closing script tag is written as is.
    expect_golden<Down>({
        {down::Hello{11, "Corvane LAN"}, R"({"Hello":{"protocol":11,"server":"Corvane LAN"}})"},
        {down::Library{}, R"({"Library":[]})"},
        {down::Library{{earth, navy}},
         R"({"Library":[{"id":"earth","name":"Earth","version":"1.2","paid":true,"maps":["world"]},)"
         R"({"id":"navy","name":"Navy","version":"0.1","paid":false,"maps":[]}]})"},
        {down::Rooms{}, R"({"Rooms":[]})"},
        {down::Rooms{{first_day_room(), matched_room()}},
         R"({"Rooms":[)" + std::string(first_day_room_text) +
             R"(,{"id":4294967295,"name":"Match 3","owner":"","players":0,"spectators":0,"seed":12,)"
             R"("size":"Small","packs":[],"mode":"Free","date":[-12,12,31],"paused":false,)"
             R"("started":false,"matched":true,"starts_in":0,"over":true}]})"},
        {down::Room{first_day_room()}, R"({"Room":)" + std::string(first_day_room_text) + "}"},
        {down::RoomContent{{}, 42}, R"({"RoomContent":{"packs":[],"fingerprint":42}})"},
        {down::RoomContent{{{{"pack.toml", "id = \"earth\"\n"}, {"maps.toml", "x"}}, {{"pack.toml", "id = \"navy\""}}},
                           u64_max},
         R"({"RoomContent":{"packs":[{"maps.toml":"x","pack.toml":"id = \"earth\"\n"},{"pack.toml":"id = \"navy\""}],)"
         R"("fingerprint":18446744073709551615}})"},
        {down::Members{}, R"({"Members":[]})"},
        {down::Members{{country_leader(), spectator()}},
         R"({"Members":[{"player":1,"name":"Ann","country":65535,"owner":true,"roles":{"leader":true,)"
         R"("industry":false,"research":true,"staff":false,"armies":[2,4294967295]}},)"
         R"({"player":3,"name":"Bo","country":null,"owner":false,"roles":{"leader":false,"industry":false,)"
         R"("research":false,"staff":false,"armies":[]}}]})"},
        {down::Chat{"Ann", "hello </script>"}, R"({"Chat":{"from":"Ann","text":"hello </script>"}})"},
        {down::Error{"no such room"}, R"({"Error":{"message":"no such room"}})"},
        {down::Left{}, R"("Left")"},
        {down::Queue{}, R"({"Queue":null})"},
        {down::Queue{QueueInfo{1, std::nullopt}}, R"({"Queue":{"waiting":1,"opens_in":null}})"},
        {down::Queue{QueueInfo{2, 4294967295}}, R"({"Queue":{"waiting":2,"opens_in":4294967295}})"},
        {down::Game{server_msg::Time{0, false}}, R"({"Game":{"Time":{"speed":0,"paused":false}}})"},
        {down::Game{server_msg::Country{}}, R"({"Game":{"Country":{"country":null}}})"},
        {down::Game{server_msg::Refused{cmd::SetAi{CountryId{1}, false}, "not your country"}},
         R"({"Game":{"Refused":{"command":{"SetAi":{"country":1,"enabled":false}},"reason":"not your country"}}})"},
        {down::Thanks{}, R"("Thanks")"},
    });
}

TEST(LobbyMessages, UpReadingRules) {
    // Shared first case: a Hello whose fields stop after content.
    constexpr std::string_view hello_without_rules =
        R"({"Hello":{"protocol":11,"version":"v","name":"n","token":"t","content":1}})";
    // Each case pairs a text with the exact error display it must fail with, and the column is
    // where the reader stopped. In the first case the inner closing brace sits at column 73, so
    // the missing rules key is reported there. The cases show that an object holds exactly one
    // variant, fieldless variants take only null, and a variant name in the wrong case is unknown.
    // Each integer is checked against its width (65536 for a country, 4294967296 for a room), and
    // a number past the 64-bit range is read as floating point and then refused rather than
    // wrapped.
    const std::vector<ReadCase> cases = {
        {hello_without_rules, "missing field `rules` at line 1 column 73"},
        {R"({"Hello":{"protocol":11,"version":"v","name":"n","token":"t","content":1,"rules":2,"rules":2}})",
         "duplicate field `rules` at line 1 column 90"},
        {R"("Hello")", "invalid type: unit variant, expected struct variant at line 1 column 7"},
        {R"("Chat")", "invalid type: unit variant, expected struct variant at line 1 column 6"},
        {R"("Game")", "invalid type: unit variant, expected newtype variant at line 1 column 6"},
        {R"("listrooms")",
         "unknown variant `listrooms`, expected one of `Hello`, `ListRooms`, `CreateRoom`, `ConfigureRoom`, "
         "`JoinRoom`, `LeaveRoom`, `PickCountry`, `SetRoles`, `Chat`, `Game`, `FindMatch`, `CancelMatch`, "
         "`CrashReport` at line 1 column 11"},
        {R"({"ListRooms":null,"LeaveRoom":null})", "expected value at line 1 column 17"},
        {R"({"JoinRoom":{"room":1},"x":0})", "expected value at line 1 column 22"},
        {R"({"LeaveRoom":1})", "invalid type: integer `1`, expected unit at line 1 column 14"},
        {R"({"LeaveRoom":{}})", "invalid type: map, expected unit at line 1 column 13"},
        {R"({})", "expected value at line 1 column 2"},
        {R"({"Chat":{"text":"a","text":"b"}})", "duplicate field `text` at line 1 column 26"},
        {R"({"Chat":{"text":null}})", "invalid type: null, expected a string at line 1 column 20"},
        {R"({"PickCountry":{"country":65536}})",
         "invalid value: integer `65536`, expected u16 at line 1 column 31"},
        {R"({"PickCountry":{"country":-1}})", "invalid value: integer `-1`, expected u16 at line 1 column 28"},
        {R"({"JoinRoom":{"room":-1}})", "invalid value: integer `-1`, expected u32 at line 1 column 22"},
        {R"({"JoinRoom":{"room":1.5}})", "invalid type: floating point `1.5`, expected u32 at line 1 column 23"},
        {R"({"JoinRoom":{"room":4294967296}})",
         "invalid value: integer `4294967296`, expected u32 at line 1 column 30"},
        {R"({"JoinRoom":[]})", "invalid length 0, expected struct variant Up::JoinRoom with 1 element at line 1 column 14"},
        {R"({"JoinRoom":[1,2]})", "trailing characters at line 1 column 16"},
        {R"({"JoinRoom":7})", "invalid type: integer `7`, expected struct variant Up::JoinRoom at line 1 column 13"},
        {R"({"SetRoles":{"player":1}})", "missing field `roles` at line 1 column 24"},
        {R"({"Hello":{"protocol":11,"version":"v","name":"n","token":"t","content":-1,"rules":2}})",
         "invalid value: integer `-1`, expected u64 at line 1 column 73"},
        {R"({"Hello":{"protocol":11,"version":"v","name":"n","token":"t","content":18446744073709551616,"rules":2}})",
         "invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 91"},
        {R"({"CreateRoom":{"name":"r","settings":{"size":"Small","seed":1}}})",
         "missing field `packs` at line 1 column 62"},
        {R"({"Game":"Checksum"})", "invalid type: unit variant, expected struct variant at line 1 column 18"},
    };
    testing::expect_reads<Up>(cases);

    // Forms that must still read. PickCountry with an empty object, null or a one-element array
    // means no country, while 0 is a real country. Keys may come in any order, and an unknown key
    // is skipped whole even when a string in it holds a brace. The array form lists fields in
    // written order and still keeps 2^53 + 1 exact. CreateRoom without mode reads as Free,
    // although a missing packs key is an error above.
    expect_reads_as<Up>({
        {R"({"PickCountry":{}})", up::PickCountry{}},
        {R"({"PickCountry":{"country":null}})", up::PickCountry{}},
        {R"({"PickCountry":[null]})", up::PickCountry{}},
        {R"({"PickCountry":{"country":0}})", up::PickCountry{CountryId{0}}},
        {R"({"Hello":{"rules":2,"future":{"a":[1,"}"]},"content":1,"token":"t","name":"n","version":"v","protocol":11}})",
         up::Hello{11, "v", "n", "t", 1, 2}},
        {R"({"Hello":[11,"v","n","t",1,9007199254740993]})", up::Hello{11, "v", "n", "t", 1, beyond_double}},
        {R"("LeaveRoom")", up::LeaveRoom{}},
        {R"({"LeaveRoom":null})", up::LeaveRoom{}},
        {R"( { "CancelMatch" : null } )", up::CancelMatch{}},
        {R"({"JoinRoom":[1]})", up::JoinRoom{1}},
        {R"({"Game":{"Resync":null}})", up::Game{client_msg::Resync{}}},
        {R"({"CreateRoom":{"name":"r","settings":{"size":"Huge","seed":5,"packs":[]}}})",
         up::CreateRoom{"r", settings(MapSize::Huge, 5, {}, GameMode::Free)}},
    });
}

TEST(LobbyMessages, DownReadingRules) {
    // A room summary and a member row without their optional keys.
    constexpr std::string_view room_without_starts_in =
        R"({"Room":{"id":7,"name":"Ann's game","owner":"Ann","players":2,"spectators":1,"seed":18446744073709551615,)"
        R"("size":"World","packs":["earth"],"mode":"Front","date":[1936,1,1],"paused":true,"started":false,)"
        R"("matched":false,"over":false,"since":[1,2]}})";
    // Down errors follow the same rules. A missing over key is refused, dates must be three
    // non-negative numbers, size names are case-sensitive, a member row needs roles, and game
    // speed stops at 255. The array form of a queue entry needs both elements, even though the
    // object form may leave opens_in out.
    const std::vector<ReadCase> cases = {
        {R"("Hello")", "invalid type: unit variant, expected struct variant at line 1 column 7"},
        {R"("Queue")", "invalid type: unit variant, expected newtype variant at line 1 column 7"},
        {R"("hello")",
         "unknown variant `hello`, expected one of `Hello`, `Library`, `Rooms`, `Room`, `RoomContent`, "
         "`Members`, `Chat`, `Error`, `Left`, `Queue`, `Game`, `Thanks` at line 1 column 7"},
        {R"({"Left":1})", "invalid type: integer `1`, expected unit at line 1 column 9"},
        {R"({"Thanks":"Thanks"})", "invalid type: string \"Thanks\", expected unit at line 1 column 18"},
        {R"({"Left":null,"Thanks":null})", "expected value at line 1 column 12"},
        {R"({"Room":{"id":7,"name":"r","owner":"","players":0,"spectators":0,"seed":1,"size":"Small",)"
         R"("packs":[],"mode":"Free","date":[1936,1,1],"paused":false,"started":false,"matched":false,)"
         R"("starts_in":null}})",
         "missing field `over` at line 1 column 196"},
        {R"({"Room":{"id":7,"id":7}})", "duplicate field `id` at line 1 column 20"},
        {R"({"Room":{"date":[1936,1]}})", "invalid length 2, expected a tuple of size 3 at line 1 column 24"},
        {R"({"Room":{"date":[1936,-1,1]}})", "invalid value: integer `-1`, expected u32 at line 1 column 24"},
        {R"({"Room":{"seed":-1}})", "invalid value: integer `-1`, expected u64 at line 1 column 18"},
        {R"({"Room":{"size":"small"}})",
         "unknown variant `small`, expected one of `Small`, `Medium`, `Large`, `Huge`, `World` at line 1 column 23"},
        {R"({"Room":"r"})", "invalid type: string \"r\", expected struct RoomInfo at line 1 column 11"},
        {R"({"Members":[{"player":1,"name":"Ann","country":2,"owner":true}]})",
         "missing field `roles` at line 1 column 62"},
        {R"({"Members":[{"player":1,"name":"Ann","country":65536}]})",
         "invalid value: integer `65536`, expected u16 at line 1 column 52"},
        {R"({"Members":[7]})", "invalid type: integer `7`, expected struct Member at line 1 column 13"},
        {R"({"Queue":[2]})", "invalid length 1, expected struct QueueInfo with 2 elements at line 1 column 12"},
        {R"({"Queue":{"waiting":0.5}})", "invalid type: floating point `0.5`, expected u32 at line 1 column 23"},
        {R"({"Queue":{"waiting":1,"opens_in":1,"waiting":1}})", "duplicate field `waiting` at line 1 column 44"},
        {R"({"RoomContent":{"packs":[],"fingerprint":-5}})",
         "invalid value: integer `-5`, expected u64 at line 1 column 43"},
        {R"({"RoomContent":{"packs":[]}})", "missing field `fingerprint` at line 1 column 27"},
        {R"({"RoomContent":{"packs":[{"pack.toml":1}],"fingerprint":1}})",
         "invalid type: integer `1`, expected a string at line 1 column 39"},
        {R"({"Hello":{"protocol":11}})", "missing field `server` at line 1 column 24"},
        {R"({"Hello":5})", "invalid type: integer `5`, expected struct variant Down::Hello at line 1 column 10"},
        {R"({"Error":{}})", "missing field `message` at line 1 column 11"},
        {R"({"Chat":{"from":"a"}})", "missing field `text` at line 1 column 20"},
        {R"({"Game":{"Time":{"speed":256,"paused":false}}})",
         "invalid value: integer `256`, expected u8 at line 1 column 28"},
    };
    testing::expect_reads<Down>(cases);

    // Reads as first_day_room(): the missing starts_in becomes null, and the unknown since key in
    // the text is skipped.
    RoomInfo without_start = first_day_room();
    Member bo_spectator = spectator();
    // The member texts give leader and research roles with no armies, and leave country out or
    // null.
    bo_spectator.roles = leader_of({});
    // The array form nests too: a member row and its roles are both arrays in field order. An
    // omitted opens_in reads as null, omitted maps read as an empty list, and Error accepts a
    // one-element array.
    expect_reads_as<Down>({
        {R"("Left")", down::Left{}},
        {R"({"Left":null})", down::Left{}},
        {R"({"Thanks":null})", down::Thanks{}},
        {room_without_starts_in, down::Room{without_start}},
        {R"({"Members":[{"player":3,"name":"Bo","owner":false,"roles":{"leader":true,"industry":false,)"
         R"("research":true,"staff":false,"armies":[]}}]})",
         down::Members{{bo_spectator}}},
        {R"({"Members":[[3,"Bo",null,false,[true,false,true,false,[]]]]})", down::Members{{bo_spectator}}},
        {R"({"Queue":[2,null]})", down::Queue{QueueInfo{2, std::nullopt}}},
        {R"({"Queue":{"waiting":1}})", down::Queue{QueueInfo{1, std::nullopt}}},
        {R"({"Queue":{"opens_in":3,"waiting":2}})", down::Queue{QueueInfo{2, 3}}},
        {R"({"RoomContent":[[],18446744073709551615]})", down::RoomContent{{}, u64_max}},
        {R"({"Error":["room is full"]})", down::Error{"room is full"}},
        {R"({"Library":[{"id":"a","name":"A","version":"1","paid":false}]})",
         down::Library{{LibraryPack{"a", "A", "1", false, {}}}}},
    });
}

TEST(LobbyMessages, TravelAsFrames) {
    // A small message goes as its plain text; the server reads it within a player's bound.
    const Up hello = up::Hello{11, "0.1.0-alpha.11", "Ann", "tok3n", u64_max, beyond_double};
    // A frame of a small message is just its text, with no byte added in front.
    const std::vector<std::uint8_t> up_frame = protocol::encode(hello);
    EXPECT_EQ(std::string(up_frame.begin(), up_frame.end()), json::to_string(hello));
    // up_inflate is the bound a client frame is read under, as the server would read it.
    auto up_back = protocol::decode<Up>(up_frame, limits::up_inflate);
    ASSERT_TRUE(up_back.ok()) << up_back.error().display();
    EXPECT_TRUE(*up_back == hello);

    // Room content above the plain-frame size goes compressed and comes back whole.
    const Down content = down::RoomContent{{{{"pack.toml", std::string(6000, 'p')}}}, u64_max};
    // 6000 repeated bytes put the text over the plain-frame size, so encode compresses it. The
    // test checks the first byte is 0x00, a byte no JSON text begins with.
    const std::vector<std::uint8_t> down_frame = protocol::encode(content);
    ASSERT_FALSE(down_frame.empty());
    EXPECT_EQ(down_frame.front(), 0x00);
    // Read with decode's default bound.
    auto down_back = protocol::decode<Down>(down_frame);
    ASSERT_TRUE(down_back.ok()) << down_back.error().display();
    EXPECT_TRUE(*down_back == content);

    // A frame of the other direction is no message of this one.
    auto crossed = protocol::decode<Up>(protocol::encode(Down{down::Left{}}), limits::up_inflate);
    // The frame decodes as text and fails only at the variant, with the same error reading gives:
    // column 6 is just past the six characters of "Left".
    ASSERT_FALSE(crossed.ok());
    EXPECT_EQ(crossed.error().display(),
              "unknown variant `Left`, expected one of `Hello`, `ListRooms`, `CreateRoom`, `ConfigureRoom`, "
              "`JoinRoom`, `LeaveRoom`, `PickCountry`, `SetRoles`, `Chat`, `Game`, `FindMatch`, `CancelMatch`, "
              "`CrashReport` at line 1 column 6");
}

}  // namespace
}  // namespace corvane::net::lobby
