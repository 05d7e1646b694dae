/*
 * Tests how the lobby turns its rooms into records and reopens them. SavedRoom has a fixed text
 * form. Server::saved_rooms picks the rooms worth keeping and builds records from them without
 * touching the live rooms. Server::restore_room reopens a record or refuses it, leaving the lobby
 * unchanged on refusal. The tests drive a Server through the Lobby fixture (greeting connections,
 * opening and joining rooms, advancing its clock with tick), and many restores go through
 * through_text so a record takes the same trip as one read at start-up.
 */
#include "net/lobby/persist.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "net/library_fixture.hpp"
#include "net/lobby/lobby_fixture.hpp"

namespace corvane::net::lobby {
namespace {

using testing::Lobby;
using testing::line;
using testing::lines;
using testing::settings;
using testing::small_world;

// Largest 32-bit id; the cases show that a record at this id cannot raise next_room_id past it.
constexpr std::uint32_t last_id = std::numeric_limits<std::uint32_t>::max();

/// A record of a room on the small base world, nobody in it.
SavedRoom record(std::uint32_t id) {
    // Not started, not matched, with no absent players and no chat; the array-form test writes
    // these as false, false, {}, [].
    SavedRoom saved;
    saved.id = id;
    saved.name = "Room " + std::to_string(id);
    saved.settings = settings();
    saved.owner_name = "Ann";
    saved.save = small_world().to_save();
    return saved;
}

/// A room as the lobby holds it, with no member and no owner connection.
Room bare_room(bool started, std::map<std::string, CountryId> absent = {}) {
    // empty_since 0.0 marks the room empty from time zero; members and owner keep their defaults.
    Room room{.empty_since = 0.0, .settings = settings(), .host = Host(small_world())};
    room.started = started;
    room.absent = std::move(absent);
    return room;
}

/// What the lobby would write for every room it keeps: the whole text.
std::string saved_text(const Server& server) { return json::to_string(server.saved_rooms()); }

/// The record read back from its text, as the server does at start-up.
SavedRoom through_text(const SavedRoom& saved) {
    // On a failed read, the test is marked failed and a default record is returned instead of
    // touching the error.
    Result<SavedRoom, json::Error> read = json::from_string<SavedRoom>(json::to_string(saved));
    EXPECT_TRUE(read.ok());
    return read.ok() ? std::move(read).value() : SavedRoom{};
}

// Keeps the record order, so tests can check that rooms come out in ascending id.
std::vector<std::uint32_t> ids_of(const std::vector<SavedRoom>& saved) {
    std::vector<std::uint32_t> ids;
    for (const SavedRoom& s : saved) ids.push_back(s.id);
    return ids;
}

// ---------------------------------------------------------------------------
// The record and its text

TEST(SavedRoomText, KeysInOrderAbsentTokensInByteOrderChatAsPairs) {
    // absent is written sorted by bytes: B (0x42) before a (0x61) before the key starting with
    // 0xC3, so uppercase comes before lowercase and non-ASCII comes last. Chat lines are
    // two-element arrays, and save is nested as its own text. Version 17 is the one restore
    // accepts.
    SavedRoom saved;
    saved.id = 3;
    saved.name = "Ann's game";
    saved.settings = settings(MapSize::Small, 7, {"A"}, GameMode::Teams);
    saved.started = true;
    saved.owner_name = "Ann";
    saved.absent = {{"\xc3\xa9t\xc3\xa9", CountryId{3}}, {"a", CountryId{1}}, {"B", CountryId{2}}};
    saved.chat = {{"Ann", "hi"}};
    saved.save.version = 17;
    const std::string save_text = json::to_string(saved.save);
    const std::string text = json::to_string(saved);
    EXPECT_EQ(text, R"({"id":3,"name":"Ann's game","settings":{"size":"Small","seed":7,"packs":["A"],"mode":"Teams"},)"
                    R"("started":true,"matched":false,"owner_name":"Ann","absent":{"B":2,"a":1,")"
                    "\xc3\xa9t\xc3\xa9"
                    R"(":3},"chat":[["Ann","hi"]],"save":)" +
                        save_text + "}");

    Result<SavedRoom, json::Error> read = json::from_string<SavedRoom>(text);
    ASSERT_TRUE(read.ok()) << read.error().display();
    EXPECT_EQ(read.value(), saved);
}

TEST(SavedRoomText, ReadsTheArrayFormSkipsUnknownKeysAndNeedsEveryKey) {
    // record(4) holds no chat, no absent players and no set flags, matching the false, false, {},
    // [] in the array text.
    const SavedRoom saved = record(4);
    const std::string save = json::to_string(saved.save);
    const std::string settings_text = json::to_string(saved.settings);

    // The array form lists the fields in written order: id, name, settings, started, matched,
    // owner_name, absent, chat, save.
    const auto array = json::from_string<SavedRoom>(R"([4,"Room 4",)" + settings_text +
                                                    R"(,false,false,"Ann",{},[],)" + save + "]");
    ASSERT_TRUE(array.ok()) << array.error().display();
    EXPECT_EQ(array.value(), saved);

    // An unknown key is skipped even when it comes before id and its value holds nested arrays and
    // objects.
    const auto extra = json::from_string<SavedRoom>(R"({"later":[1,{"x":2}],"id":4,"name":"Room 4","settings":)" +
                                                    settings_text +
                                                    R"(,"started":false,"matched":false,"owner_name":"Ann",)"
                                                    R"("absent":{},"chat":[],"save":)" +
                                                    save + "}");
    ASSERT_TRUE(extra.ok()) << extra.error().display();
    EXPECT_EQ(extra.value(), saved);

    const auto no_chat = json::from_string<SavedRoom>(R"({"id":4,"name":"Room 4","settings":)" + settings_text +
                                                      R"(,"started":false,"matched":false,"owner_name":"Ann",)"
                                                      R"("absent":{},"save":)" +
                                                      save + "}");
    // chat has no default, so a record without it is refused.
    ASSERT_FALSE(no_chat.ok());
    EXPECT_EQ(no_chat.error().message, "missing field `chat`");

    // A chat line is exactly a sender and a text.
    const auto long_line = json::from_string<SavedRoom>(R"({"id":4,"name":"Room 4","settings":)" + settings_text +
                                                        R"(,"started":false,"matched":false,"owner_name":"Ann",)"
                                                        R"("absent":{},"chat":[["Ann","hi","x"]],"save":)" +
                                                        save + "}");
    EXPECT_FALSE(long_line.ok());
    const auto bad_country = json::from_string<SavedRoom>(R"({"id":4,"name":"Room 4","settings":)" + settings_text +
                                                          R"(,"started":false,"matched":false,"owner_name":"Ann",)"
                                                          R"("absent":{"t":70000},"chat":[],"save":)" +
                                                          save + "}");
    // 70000 is above the 16-bit range of a country id, so the record is refused.
    EXPECT_FALSE(bad_country.ok());
}

// ---------------------------------------------------------------------------
// Which rooms are kept and what their records hold

TEST(SavedRooms, KeepsRoomsThatStartedHaveMembersOrAbsentPlayers) {
    struct Case {
        std::string what;
        bool started;
        std::map<std::string, CountryId> absent;
        bool kept;
    };
    // A room is kept when its game started or someone is expected back in absent; an unstarted
    // room with neither is dropped.
    const std::vector<Case> cases = {
        {"never started, nobody in it or expected back", false, {}, false},
        {"started, empty", true, {}, true},
        {"never started, only absent players", false, {{"tok", CountryId{2}}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Lobby l;
        // Placed straight in the rooms map under id 9, with no member and no owner connection.
        l.server.rooms.emplace(9, bare_room(c.started, c.absent));
        const std::vector<SavedRoom> saved = l.server.saved_rooms();
        ASSERT_EQ(saved.size(), c.kept ? 1u : 0u);
        if (c.kept) {
            EXPECT_EQ(saved[0].started, c.started);
            EXPECT_EQ(saved[0].absent, c.absent);
        }
    }

    // A room with a member is kept, and the rooms come in ascending id.
    Lobby l;
    l.greet(1, "Ann");
    const std::uint32_t id = l.open_room(1);
    l.server.rooms.emplace(id + 7, bare_room(true));
    l.server.rooms.emplace(id + 3, bare_room(false));
    // The opened room has a member, so it is kept even though unstarted. The unstarted bare room
    // at id + 3 is dropped, and the rest come out by id although id + 7 went in first.
    EXPECT_EQ(ids_of(l.server.saved_rooms()), (std::vector<std::uint32_t>{id, id + 7}));
}

TEST(SavedRooms, MembersPlayingACountryAreRecordedUnderTheirToken) {
    Lobby l;
    l.greet(1, "Ann", "ann-token-000000");
    l.greet(2, "Bob", "bob-token-000000");
    l.greet(3, "Cy", "cy-token-0000000");
    l.greet(4, "Di", "di-token-0000000");
    const std::uint32_t id = l.open_room(1);  // Ann stays a spectator
    Room& room = l.room(id);
    const std::uint32_t bob = l.join(2, id);
    const std::uint32_t cy = l.join(3, id);
    const std::uint32_t di = l.join(4, id);
    ASSERT_TRUE(room.host.set_country(bob, CountryId{3}).ok());
    ASSERT_TRUE(room.host.set_country(cy, CountryId{5}).ok());
    ASSERT_TRUE(room.host.set_country(di, CountryId{6}).ok());
    // Bob had dropped once with another country; Di's connection is gone
    // from the lobby already.
    room.absent = {{"bob-token-000000", CountryId{1}}, {"old-token-000000", CountryId{7}}};
    // With the fourth connection gone there is no token to record for it, so that member is left
    // out of the record while still being a member of the room.
    l.server.conns.erase(4);

    const std::vector<SavedRoom> saved = l.server.saved_rooms();
    ASSERT_EQ(saved.size(), 1u);
    // The second member's live country 3 replaces the stale 1 under its token, the third member is
    // added, and the old token is kept. The owner, having no country, is not recorded.
    EXPECT_EQ(saved[0].absent, (std::map<std::string, CountryId>{{"bob-token-000000", CountryId{3}},
                                                                 {"cy-token-0000000", CountryId{5}},
                                                                 {"old-token-000000", CountryId{7}}}));
    // Nothing in the lobby changed.
    EXPECT_EQ(room.absent, (std::map<std::string, CountryId>{{"bob-token-000000", CountryId{1}},
                                                             {"old-token-000000", CountryId{7}}}));
    EXPECT_EQ(room.members.size(), 4u);
}

TEST(SavedRooms, RecordsCopyTheRoomAndKeepNoWaitingOrders) {
    Lobby l;
    l.greet(1, "Ann");
    const std::uint32_t id = l.open_room(1, "Ann's game");
    Room& room = l.room(id);
    // Two chat lines; then the room is started, set running at speed 1 and ticked 2 seconds so the
    // date moves past the start.
    room.chat = {{"Ann", "one"}, {"Bob", "two"}};
    (void)l.server.start(id);
    (void)room.host.set_time(1, false);
    (void)l.server.tick(2.0);
    // Orders accepted and not yet turned: the host's, and one queued in the world.
    room.host.server_command(cmd::SetAi{CountryId{1}, true});
    room.host.sim.submit(cmd::SetAi{CountryId{2}, true});
    // Checksum taken before saving, to show that saving applies none of the waiting orders.
    const std::uint64_t checksum = room.host.sim.checksum();

    const std::string before = saved_text(l.server);
    const std::vector<SavedRoom> saved = l.server.saved_rooms();
    // Saving a second time gives the same text.
    EXPECT_EQ(saved_text(l.server), before);
    ASSERT_EQ(saved.size(), 1u);
    const SavedRoom& s = saved[0];
    EXPECT_EQ(s.id, id);
    EXPECT_EQ(s.name, "Ann's game");
    EXPECT_EQ(s.settings, settings());
    EXPECT_TRUE(s.started);
    EXPECT_FALSE(s.matched);
    EXPECT_EQ(s.owner_name, "Ann");
    EXPECT_EQ(s.chat, (std::vector<std::pair<std::string, std::string>>{{"Ann", "one"}, {"Bob", "two"}}));
    // The record drops both waiting orders; its state is the world as of the last tick.
    EXPECT_TRUE(s.save.pending.empty());
    EXPECT_EQ(s.save.state, room.host.sim.state);
    // 17 is also the version restore_room expects, as its refusal text shows.
    EXPECT_EQ(s.save.version, 17u);
    EXPECT_GT(s.save.state.date.hours, small_world().state.date.hours);
    // The live room keeps its orders.
    EXPECT_EQ(room.host.pending.size(), 1u);
    EXPECT_EQ(room.host.sim.pending.size(), 1u);
    EXPECT_EQ(room.host.sim.checksum(), checksum);
}

// ---------------------------------------------------------------------------
// Reopening rooms

TEST(RestoreRoom, ARoomComesBackFromItsTextAndItsPlayersTakeTheirCountriesBack) {
    Lobby before;
    before.greet(1, "Ann", "ann-token-000000");
    before.greet(2, "Bob", "bob-token-000000");
    const std::uint32_t id = before.open_room(1, "Ann's game");
    Room& room = before.room(id);
    const std::uint32_t bob = before.join(2, id);
    ASSERT_TRUE(room.host.set_country(bob, CountryId{4}).ok());
    // The room is then started, run at speed 2 and ticked 1.5 seconds, so the date and checksum
    // differ from a fresh world.
    room.chat = {{"Ann", "hi"}};
    (void)before.server.start(id);
    (void)room.host.set_time(2, false);
    (void)before.server.tick(1.5);
    const std::uint64_t checksum = room.host.sim.checksum();
    const GameDate date = room.host.sim.state.date;

    std::vector<SavedRoom> saved = before.server.saved_rooms();
    ASSERT_EQ(saved.size(), 1u);
    // The new lobby's clock reaches 12.5 before the restore, and that value becomes the room's
    // empty_since.
    Lobby after;
    (void)after.server.tick(12.5);
    ASSERT_TRUE(after.server.restore_room(through_text(saved[0])).ok());

    ASSERT_TRUE(after.server.rooms.contains(id));
    Room& back = after.room(id);
    EXPECT_EQ(back.name, "Ann's game");
    EXPECT_EQ(back.settings, settings());
    EXPECT_TRUE(back.started);
    EXPECT_FALSE(back.matched);
    EXPECT_EQ(back.owner_name, "Ann");
    // The largest 64-bit value stands for no owner connection.
    EXPECT_EQ(back.owner, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(back.host.sim.state.date, date);
    EXPECT_EQ(back.host.sim.checksum(), checksum);
    // The host comes back paused at speed 1, not the speed 2 it ran at, with no players and player
    // ids starting again at 1.
    EXPECT_TRUE(back.host.paused);
    EXPECT_EQ(back.host.speed, 1u);
    EXPECT_TRUE(back.host.players.empty());
    EXPECT_EQ(back.host.next_player, 1u);
    EXPECT_TRUE(back.members.empty());
    EXPECT_EQ(back.empty_since, 12.5);
    EXPECT_EQ(back.starts_at, std::nullopt);
    // The country the second member held live when saved now waits under its token.
    EXPECT_EQ(back.absent, (std::map<std::string, CountryId>{{"bob-token-000000", CountryId{4}}}));
    EXPECT_EQ(back.chat.size(), 1u);
    // next_room_id moves one past the restored id.
    EXPECT_EQ(after.server.next_room_id, id + 1);
    EXPECT_EQ(after.server.room_info(id, back).date, before.server.room_info(id, room).date);

    // Bob greets with his token and joins (as the greeting does for a token a
    // room remembers): he plays his country again and owns the room now.
    after.greet(7, "Bob", "bob-token-000000");
    // Each line is a connection id and then the JSON. The first two lines are not checked; the
    // third replays the chat and the fourth gives back country 4.
    const std::vector<std::string> out = lines(after.server.join_room(7, id));
    ASSERT_GE(out.size(), 4u);
    EXPECT_EQ(out[2], R"(7 {"Chat":{"from":"Ann","text":"hi"}})");
    EXPECT_EQ(out[3], R"(7 {"Game":{"Country":{"country":4}}})");
    // With no owner connection, the first to join takes ownership; the room stops being empty and
    // the token's absent entry is used up.
    EXPECT_EQ(back.owner, 7u);
    EXPECT_EQ(back.owner_name, "Bob");
    EXPECT_EQ(back.empty_since, std::nullopt);
    EXPECT_TRUE(back.absent.empty());
    // The connection's room entry holds the player id in the host as its second member.
    EXPECT_EQ(back.host.players.at(after.server.conns.at(7).room->second).country, CountryId{4});
    // A started room that is not matched stays paused for its owner to run.
    EXPECT_TRUE(back.host.paused);
}

TEST(RestoreRoom, TheNextRoomIdRisesPastRestoredRoomsWhileItFits) {
    struct Case {
        std::string what;
        std::uint32_t next_before;
        std::vector<std::uint32_t> restored;
        std::uint32_t next_after;
        std::vector<std::uint32_t> new_rooms;
    };
    // From 1, restoring 5 then 2 gives 6 in either order, and restoring 2 under a next id of 10
    // leaves 10. A record at the last id leaves the next id where it was, since no higher id fits.
    // From last_id - 1, new rooms take last_id - 1, then skip the taken last_id and wrap to 1.
    const std::vector<Case> cases = {
        {"5 then 2", 1, {5, 2}, 6, {6}},
        {"2 then 5", 1, {2, 5}, 6, {6}},
        {"below the next id", 10, {2}, 10, {10}},
        {"the last id, from 1", 1, {last_id}, 1, {1, 2}},
        {"the last id, next to it", last_id - 1, {last_id}, last_id - 1, {last_id - 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Lobby l;
        l.server.next_room_id = c.next_before;
        for (const std::uint32_t id : c.restored) ASSERT_TRUE(l.server.restore_room(record(id)).ok());
        EXPECT_EQ(l.server.next_room_id, c.next_after);
        std::vector<std::uint32_t> opened;
        for (std::size_t i = 0; i < c.new_rooms.size(); ++i) {
            // Each new room needs its own greeted connection to open it.
            l.greet(100 + i, "P");
            opened.push_back(l.open_room(100 + i));
        }
        EXPECT_EQ(opened, c.new_rooms);
        // No restored room was replaced by a new one.
        EXPECT_EQ(l.server.rooms.size(), c.restored.size() + c.new_rooms.size());
    }
}

TEST(RestoreRoom, RefusalsLeaveTheLobbyAsItWas) {
    // A library with packs B and F, so that a requested pack can be missing or the loaded content
    // can differ from a save's.
    Lobby l{.server = Server::make("Test server",
                                   Library::with_packs({fixture::pack_b(), fixture::pack_f()}).value(), 0)};
    // A kept restored room at id 3, so that an id clash with a restored room can be tried.
    SavedRoom open = record(3);
    open.started = true;
    open.absent = {{"ann-token-000000", CountryId{2}}};
    ASSERT_TRUE(l.server.restore_room(std::move(open)).ok());
    l.greet(1, "Ann");
    const std::uint32_t live = l.open_room(1);

    // The base content's single pack as "id version", the form in which the refusal lists packs.
    const SavedContent base = SavedContent::of(*testing::base_content());
    ASSERT_EQ(base.packs.size(), 1u);
    const std::string base_pack = base.packs[0].first + " " + base.packs[0].second;

    struct Case {
        std::string what;
        SavedRoom saved;
        std::string refusal;
    };
    std::vector<Case> cases;
    // Id 3 clashes with the restored room, and live clashes with the opened one.
    cases.push_back({"open id", record(3), "room 3 exists"});
    cases.push_back({"open id of a live room", record(live), "room " + std::to_string(live) + " exists"});
    {
        SavedRoom s = record(5);
        s.settings.packs = {"F", "gone"};
        // F is loaded but gone is not, and the refusal names gone.
        cases.push_back({"pack no longer offered", std::move(s), "unknown pack gone"});
    }
    {
        SavedRoom s = record(5);
        s.save.version = 16;
        // A save one version behind the 17 that restore expects.
        cases.push_back({"old save", std::move(s), "unsupported save version 16 (expected 17)"});
    }
    {
        SavedRoom s = record(5);
        s.settings.packs = {"F"};
        // The save came from the base world alone while the settings add F, so the loaded content
        // differs; the refusal lists both sides.
        cases.push_back({"other content", std::move(s),
                         "save was made with content [" + base_pack + "] but [B 1.0, " + base_pack +
                             ", F 1.0] is loaded"});
    }
    {
        SavedRoom s = record(5);
        // One province fewer than the map generator makes for these settings.
        s.save.state.provinces.pop_back();
        cases.push_back({"world of another map", std::move(s), "save does not match the current map generator"});
    }

    const std::string before = saved_text(l.server);
    ASSERT_EQ(ids_of(l.server.saved_rooms()), (std::vector<std::uint32_t>{3, live}));
    const std::uint32_t next = l.server.next_room_id;
    // Each refusal must leave the kept text, the next id and both rooms as they were.
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        Result<Ok, std::string> result = l.server.restore_room(std::move(c.saved));
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), c.refusal);
        EXPECT_EQ(saved_text(l.server), before);
        EXPECT_EQ(l.server.next_room_id, next);
        EXPECT_EQ(l.server.rooms.size(), 2u);
    }
}

TEST(RestoreRoom, AllChatLinesComeBackInOrder) {
    SavedRoom saved = record(2);
    // 25 lines from senders cycling P0, P1, P2.
    for (int i = 0; i < 25; ++i) saved.chat.emplace_back("P" + std::to_string(i % 3), "line " + std::to_string(i));
    Lobby l;
    ASSERT_TRUE(l.server.restore_room(through_text(saved)).ok());
    const Room& room = l.room(2);
    using Lines = std::vector<std::pair<std::string, std::string>>;
    // room.chat is converted to a vector of pairs to compare with the record.
    EXPECT_EQ(Lines(room.chat.begin(), room.chat.end()), saved.chat);

    l.greet(1, "Ann");
    const Messages out = l.server.join_room(1, 2);
    std::vector<std::string> chat;
    // Keeps only the Chat messages of the join output, in the order sent.
    for (const auto& [conn, msg] : out) {
        if (std::holds_alternative<down::Chat>(msg)) chat.push_back(line(conn, msg));
    }
    ASSERT_EQ(chat.size(), 25u);
    for (std::size_t i = 0; i < 25; ++i) {
        EXPECT_EQ(chat[i], line(1, down::Chat{saved.chat[i].first, saved.chat[i].second}));
    }
    // Saving the room gives the same 25 lines again.
    EXPECT_EQ(l.server.saved_rooms().at(0).chat, saved.chat);

    // A new line drops only the oldest: the room keeps the 25 it came back with.
    l.server.receive(1, up::Chat{"new"});
    // Expected after the new line: the 24 newest restored lines plus the new one, 25 in all.
    Lines expected(saved.chat.begin() + 1, saved.chat.end());
    expected.emplace_back("Ann", "new");
    EXPECT_EQ(Lines(room.chat.begin(), room.chat.end()), expected);
}

TEST(RestoreRoom, ACountryOutsideTheWorldLeavesThePlayerASpectator) {
    SavedRoom saved = record(2);
    // 60000 fits a 16-bit country id, so the record reads, yet the small world has no such
    // country.
    saved.absent = {{"far-token-000000", CountryId{60000}}};
    // A 5000-character name is kept whole.
    saved.name = std::string(5000, 'n');
    Lobby l;
    ASSERT_TRUE(l.server.restore_room(through_text(saved)).ok());
    EXPECT_EQ(l.room(2).name.size(), 5000u);

    l.greet(1, "Far", "far-token-000000");
    const std::vector<std::string> out = lines(l.server.join_room(1, 2));
    // No line may hand out a country.
    for (const std::string& sent : out) EXPECT_EQ(sent.find(R"("Country")"), std::string::npos) << sent;
    const Room& room = l.room(2);
    // The absent entry is used up even though no country came back; the player joins as a
    // spectator and owns the room.
    EXPECT_TRUE(room.absent.empty());
    ASSERT_EQ(room.host.players.size(), 1u);
    EXPECT_EQ(room.host.players.begin()->second.country, std::nullopt);
    EXPECT_EQ(room.owner, 1u);
}

TEST(RestoreRoom, AnEmptyRestoredRoomExpiresLikeAnyEmptyRoom) {
    struct Case {
        bool started;
        double expiry;
    };
    // An unstarted empty room lasts 300 seconds and a started one 604800, which is a week.
    for (const Case c : {Case{false, 300.0}, Case{true, 604800.0}}) {
        SCOPED_TRACE(c.started);
        SavedRoom saved = record(2);
        saved.started = c.started;
        Lobby l;
        (void)l.server.tick(40.0);
        // The clock is at 40 at restore, so expiry counts from there: at 40 + expiry - 0.5 the
        // room is still present, and at 40 + expiry it is gone.
        ASSERT_TRUE(l.server.restore_room(std::move(saved)).ok());
        (void)l.server.tick(c.expiry - 0.5);
        EXPECT_TRUE(l.server.rooms.contains(2));
        (void)l.server.tick(0.5);
        EXPECT_FALSE(l.server.rooms.contains(2));
        // A room that expired is no longer saved.
        EXPECT_TRUE(l.server.saved_rooms().empty());
    }
}

TEST(RestoreRoom, AMatchedRoomThatHadNotStartedStartsThirtySecondsLater) {
    SavedRoom saved = record(2);
    saved.name = "Operation 4";
    saved.settings = settings(MapSize::Small, 7, {}, GameMode::Operation);
    saved.matched = true;
    saved.owner_name = "";
    saved.absent = {{"ann-token-000000", CountryId{2}}, {"bob-token-000000", CountryId{3}}};
    Lobby l;
    (void)l.server.tick(5.0);
    // Restored with the clock at 5, so the start is set for 5 + 30 = 35.
    ASSERT_TRUE(l.server.restore_room(through_text(saved)).ok());
    Room& room = l.room(2);
    EXPECT_EQ(room.starts_at, 35.0);
    EXPECT_EQ(l.server.room_info(2, room).starts_in, 30u);
    EXPECT_FALSE(room.started);

    (void)l.server.tick(10.0);
    // After ten more seconds, the start is 20 seconds away.
    EXPECT_EQ(l.server.room_info(2, room).starts_in, 20u);
    l.greet(1, "Ann", "ann-token-000000");
    l.greet(2, "Bob", "bob-token-000000");
    (void)l.server.join_room(1, 2);
    (void)l.server.join_room(2, 2);
    // Joining does not unpause a room that is waiting for its start time.
    EXPECT_TRUE(room.host.paused);

    (void)l.server.tick(19.5);
    // At 34.5 the room is still waiting; the tick to 35 starts it.
    EXPECT_FALSE(room.started);
    const Messages out = l.server.tick(0.5);
    EXPECT_TRUE(room.started);
    EXPECT_FALSE(room.host.paused);
    EXPECT_EQ(room.host.speed, 1u);
    const RoomInfo info = l.server.room_info(2, room);
    EXPECT_TRUE(info.started);
    EXPECT_EQ(info.starts_in, std::nullopt);
    const server_msg::Time running{1, false};
    const std::vector<std::string> sent = lines(out);
    ASSERT_GE(sent.size(), 4u);
    // The start first sends each member the running time and then the new room info, in connection
    // order.
    EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + 4),
              (std::vector<std::string>{line(1, down::Game{running}), line(2, down::Game{running}),
                                        line(1, down::Room{info}), line(2, down::Room{info})}));
    // The players came back to their countries; a matched room shows no owner.
    EXPECT_EQ(info.players, 2u);
    EXPECT_EQ(info.owner, "");

    // A matched room whose game had started gets no new start time.
    SavedRoom playing = record(3);
    // A matched record whose game had started gets no start time.
    playing.matched = true;
    playing.started = true;
    ASSERT_TRUE(l.server.restore_room(std::move(playing)).ok());
    EXPECT_EQ(l.room(3).starts_at, std::nullopt);
}

}  // namespace
}  // namespace corvane::net::lobby
