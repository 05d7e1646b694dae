/*
 * Tests the lobby server's handling of rooms: the world each game mode builds, requests to create
 * a room and the order in which they are refused, cleaned room names and pack lists, room ids,
 * joining, leaving and coming back, rebuilds, matched games, routing of host output, connection
 * records, rounding of time left, and a long random run. Each test drives its own Lobby fixture,
 * which greets connections, opens rooms and runs queued builds. A room is made in steps:
 * create_room or queue_rebuild only queues a RoomJob, take_jobs hands the job out while the
 * server's building count keeps it counted, and room_ready (called by the fixture's build) turns
 * the finished world into a room or drops it. The checks read the server's own records (conns,
 * rooms, jobs, building, next_room_id) as well as the messages it returns.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "net/library_fixture.hpp"
#include "net/lobby/lobby_fixture.hpp"
#include "sim/diplomacy/victory.hpp"
#include "sim/base/rng.hpp"

namespace corvane::net::lobby {
namespace {

using testing::append;
using testing::Lobby;
using testing::line;
using testing::lines;
using testing::settings;
using testing::small_world;
using testing::spectator;

// Used both to test room ids wrapping past the top of the 32-bit range and to test whole_seconds
// clamping large values.
constexpr std::uint32_t u32_max = std::numeric_limits<std::uint32_t>::max();

/// The countries of a world from west to east, as the team split orders them.
std::vector<CountryId> west_to_east(const Simulation& world) {
    // Each pair is (west-east key, id), so the sort orders countries by key and falls back to the
    // id when two keys are equal.
    std::vector<std::pair<std::int64_t, CountryId>> order;
    for (const Country& c : world.state.countries) {
        // The key comes from the x coordinate of the centre of the country's capital province, put
        // through the same victory::west_east_key the team split uses.
        order.emplace_back(victory::west_east_key(world.geo.provinces.at(c.capital.index()).centre.x), c.id);
    }
    std::sort(order.begin(), order.end());
    std::vector<CountryId> ids;
    for (const auto& [key, id] : order) ids.push_back(id);
    return ids;
}

/// The summary a freshly built room of the tests' settings shows.
RoomInfo fresh_room(std::uint32_t id, std::string name, std::string owner, std::uint32_t spectators) {
    // These literal values must stay in step with testing::settings(): seed 7, a small map, free
    // mode, 1 January 1936 and a paused clock, with no players yet.
    RoomInfo info;
    info.id = id;
    info.name = std::move(name);
    info.owner = std::move(owner);
    info.players = 0;
    info.spectators = spectators;
    info.seed = 7;
    info.size = MapSize::Small;
    info.mode = GameMode::Free;
    info.date = {1936, 1, 1};
    info.paused = true;
    return info;
}

// ---------------------------------------------------------------------------
// Building a room's world

TEST(RoomWorld, EachModeGetsItsTeamsAndVictoryRules) {
    // teams means two alliances split west against east, coalition means each country gets its own
    // alliance, and days is the length of the victory deadline, with nullopt meaning no victory
    // rules at all.
    struct Case {
        GameMode mode;
        bool teams;
        bool coalition;
        std::optional<std::int64_t> days;
    };
    const std::vector<Case> cases = {
        {GameMode::Free, false, false, std::nullopt},     {GameMode::Coop, false, false, std::nullopt},
        {GameMode::Teams, true, false, std::nullopt},     {GameMode::Operation, true, false, 5},
        {GameMode::Front, true, false, 1095},             {GameMode::Coalition, false, true, 1095},
    };
    // Every mode must keep the start date of the plain small world; only alliances and victory
    // rules differ.
    const std::int64_t start = small_world().state.date.hours;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(game_mode_names[static_cast<std::size_t>(c.mode)]));
        const Simulation world = testing::job_for(c.mode, 7, 5).world();
        EXPECT_EQ(world.state.teams_locked, c.teams);
        EXPECT_EQ(world.state.date.hours, start);
        const std::vector<CountryId> order = west_to_east(world);
        // With an odd count the east gets the extra country: seven countries give west = 3, so the
        // three western-most join alliance 1 and the other four join alliance 2.
        const std::size_t west = order.size() / 2;
        for (std::size_t i = 0; i < order.size(); ++i) {
            const Country& country = world.state.countries.at(order[i].index());
            if (c.teams) {
                EXPECT_EQ(country.alliance, std::optional<std::uint16_t>(i < west ? 1 : 2)) << i;
            } else if (c.coalition) {
                // In a coalition game each country's alliance number is its id plus 1000, so
                // country 3 is alone in alliance 1003.
                EXPECT_EQ(country.alliance, std::optional<std::uint16_t>(country.id.value + 1000));
            } else {
                EXPECT_EQ(country.alliance, std::nullopt);
            }
        }
        ASSERT_EQ(world.state.victory.has_value(), c.days.has_value());
        if (c.days) {
            // The deadline is counted in hours, so Front's 1095 days give start + 26,280 hours.
            EXPECT_EQ(world.state.victory->deadline.hours, start + *c.days * 24);
            EXPECT_FALSE(world.state.victory->outcome.has_value());
            EXPECT_FALSE(world.state.victory->objectives.empty());
        }
        EXPECT_TRUE(world.pending.empty());
    }
}

// ---------------------------------------------------------------------------
// Creating rooms

TEST(CreateRoom, RefusalsComeInOrderAndChangeNothing) {
    // A refusal of nullopt means the request is accepted and a job is queued.
    struct Case {
        std::string what;
        std::function<void(Lobby&)> setup;
        RoomSettings asked;
        std::optional<std::string_view> refusal;
    };
    // Conn 1 ("Ann") asks; the library offers packs A and B (B has the map "world") unless said.
    const auto fill = [](Lobby& l, int rooms) {
        for (int i = 0; i < rooms; ++i) {
            l.greet(100 + i, "Owner");
            l.open_room(100 + i);
        }
    };
    // The cases pin down the order of checks. Being in a room, having a job pending or waiting in
    // the queue is refused first, even when the packs are unknown. The room limit comes next: 31
    // open rooms plus one new-room job, whether waiting or already taken for building, make 32 and
    // are full, while 31 rooms alone are accepted. Only then come the world-map check and the
    // check for unknown packs.
    const std::vector<Case> cases = {
        {"in a room", [](Lobby& l) { l.open_room(1); }, settings(), Server::leave_first},
        {"a room job pending", [](Lobby& l) { (void)l.server.create_room(1, "x", settings()); }, settings(),
         Server::leave_first},
        {"queued", [](Lobby& l) { l.server.conns.at(1).queued_since = 0.0; }, settings(), Server::leave_first},
        {"queued, and unknown packs", [](Lobby& l) { l.server.conns.at(1).queued_since = 0.0; },
         settings(MapSize::Small, 7, {"Z"}), Server::leave_first},
        {"31 rooms and one job waiting",
         [&](Lobby& l) {
             fill(l, 31);
             l.greet(2, "Bob");
             (void)l.server.create_room(2, "x", settings());
         },
         settings(), Server::server_full},
        {"31 rooms and one job being built",
         [&](Lobby& l) {
             fill(l, 31);
             l.greet(2, "Bob");
             (void)l.server.create_room(2, "x", settings());
             // A job taken for building no longer sits in jobs but still counts against the limit.
             EXPECT_EQ(l.server.take_jobs().size(), 1u);
         },
         settings(), Server::server_full},
        {"31 rooms", [&](Lobby& l) { fill(l, 31); }, settings(), std::nullopt},
        {"31 rooms, a world dropped after being built",
         [&](Lobby& l) {
             fill(l, 31);
             l.greet(2, "Bob");
             (void)l.server.create_room(2, "x", settings());
             // Bob is gone before his world comes back, so the build makes no room and the slot it
             // held is free again.
             l.server.conns.erase(2);
             EXPECT_TRUE(l.build().empty());
         },
         settings(), std::nullopt},
        {"World size, no pack has the map",
         [](Lobby& l) { l.server.library = Library::base_only(); }, settings(MapSize::World), Server::no_world_map},
        {"unknown pack", [](Lobby&) {}, settings(MapSize::Small, 7, {"A", "Z"}), Server::no_such_pack},
        {"full, and unknown pack", [&](Lobby& l) { fill(l, 32); }, settings(MapSize::Small, 7, {"Z"}),
         Server::server_full},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Lobby l;
        l.server.library = *Library::with_packs({fixture::pack_a(), fixture::pack_b()});
        l.greet(1, "Ann");
        c.setup(l);
        // Snapshots taken before the request so that a refusal can be shown to leave the
        // connection and the job queue untouched.
        const Conn before = l.server.conns.at(1);
        const std::size_t jobs = l.server.jobs.size();
        const std::size_t rooms = l.server.rooms.size();
        const Messages out = l.server.create_room(1, "Ann's room", c.asked);
        // Creating a room never adds a room at once; an accepted request only queues a job.
        EXPECT_EQ(l.server.rooms.size(), rooms);
        if (c.refusal) {
            EXPECT_EQ(lines(out), lines(error(1, *c.refusal)));
            EXPECT_EQ(l.server.conns.at(1), before);
            EXPECT_EQ(l.server.jobs.size(), jobs);
        } else {
            EXPECT_TRUE(out.empty());
            EXPECT_TRUE(l.server.conns.at(1).pending_job);
            ASSERT_EQ(l.server.jobs.size(), jobs + 1);
            const RoomJob& job = l.server.jobs.back();
            EXPECT_EQ(job.name, "Ann's room");
            EXPECT_EQ(job.settings, c.asked);
            EXPECT_EQ(job.conn, 1u);
            EXPECT_TRUE(job.players.empty());
            EXPECT_FALSE(job.target.has_value());
            // The job takes the server's default operation length, which
            // Records.ConnectionsAndGreetings shows is 270.
            EXPECT_EQ(job.operation_days, 270);
            EXPECT_EQ(job.content->fingerprint, testing::base_content()->fingerprint);
        }
    }
}

TEST(CreateRoom, NamesAreCleanedOrNamedAfterTheAsker) {
    const std::string sixty(60, 'x');
    // Names made only of whitespace (including the ideographic space U+3000) or only of control
    // characters fall back to the asker's name plus "'s game". Control characters are removed,
    // surrounding whitespace is trimmed, and anything longer than 48 characters is cut to 48.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {" \t\u3000 ", "Ann's game"},
        {"\x01\x02\x7f", "Ann's game"},
        {sixty, std::string(48, 'x')},
        {"Red\x07 Army\x1b", "Red Army"},
        {"  Blue  ", "Blue"},
    };
    for (const auto& [asked, named] : cases) {
        Lobby l;
        l.greet(1, "Ann");
        (void)l.server.create_room(1, asked, settings());
        ASSERT_EQ(l.server.jobs.size(), 1u) << asked;
        EXPECT_EQ(l.server.jobs[0].name, named) << asked;
    }
    // A connection without a name gives an empty name before "'s game".
    Lobby l;
    // connect without a greeting leaves the connection with no name.
    l.server.connect(1);
    (void)l.server.create_room(1, " ", settings());
    ASSERT_EQ(l.server.jobs.size(), 1u);
    EXPECT_EQ(l.server.jobs[0].name, "'s game");
}

TEST(CreateRoom, PackListsLoseRepeatsAndWorldRoomsGainTheMapPack) {
    // The server's name, its pack library and its rng seed, as Records.ConnectionsAndGreetings
    // shows for make.
    Server server = Server::make("s", *Library::with_packs({fixture::pack_a(), fixture::pack_b()}), 0);
    struct Case {
        RoomSettings asked;
        std::vector<std::string> packs;
    };
    // Repeats are dropped and the first occurrence keeps its place. A World-size room gets the map
    // pack B added at the end when it is missing, and keeps B where it stands when it was asked
    // for.
    const std::vector<Case> cases = {
        {settings(MapSize::Small, 1, {"A", "base", "A", "base", "B"}), {"A", "base", "B"}},
        {settings(MapSize::World, 1, {}), {"B"}},
        {settings(MapSize::World, 1, {"B"}), {"B"}},
        {settings(MapSize::World, 1, {"B", "A", "B"}), {"B", "A"}},
        {settings(MapSize::World, 1, {"A", "A"}), {"A", "B"}},
    };
    for (const Case& c : cases) {
        const auto got = server.with_map_pack(c.asked);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->packs, c.packs);
        EXPECT_EQ(got->size, c.asked.size);
        EXPECT_EQ(got->seed, c.asked.seed);
    }
    // The base-only library has no pack with the world map, so a World-size request gets no
    // settings; a Huge map needs no map pack and is still cleaned of repeats.
    server.library = Library::base_only();
    EXPECT_FALSE(server.with_map_pack(settings(MapSize::World)).has_value());
    EXPECT_EQ(server.with_map_pack(settings(MapSize::Huge, 1, {"base", "base"}))->packs,
              std::vector<std::string>{"base"});

    // A million repeats of one id leave one in the room's settings.
    Lobby l;
    l.greet(1, "Ann");
    (void)l.server.create_room(1, "r", settings(MapSize::Small, 1, std::vector<std::string>(1'000'000, "base")));
    ASSERT_EQ(l.server.jobs.size(), 1u);
    EXPECT_EQ(l.server.jobs[0].settings.packs, std::vector<std::string>{"base"});
}

TEST(CreateRoom, TheCreatorJoinsItsNewRoomAsOwner) {
    Lobby l;
    l.greet(1, "Ann");
    // The request itself returns no messages; the creator joins only once the world has been
    // built.
    EXPECT_TRUE(l.server.create_room(1, "", settings()).empty());
    EXPECT_TRUE(l.server.conns.at(1).pending_job);
    const Messages out = l.build();
    // The creator first gets the room's content and its Welcome, then the room summary and the
    // member list. It has no country yet, so it counts as a spectator: 0 players and 1 spectator.
    // The empty name asked for becomes "Ann's game".
    const std::vector<std::string> expected = {
        R"(1 {"RoomContent":{"packs":[],"fingerprint":<base>}})",
        R"(1 {"Game":{"Welcome":{"player":1,"country":null,"speed":1,"paused":true}}})",
        R"(1 {"Room":{"id":1,"name":"Ann's game","owner":"Ann","players":0,"spectators":1,"seed":7,"size":"Small",)"
        R"("packs":[],"mode":"Free","date":[1936,1,1],"paused":true,"started":false,"matched":false,)"
        R"("starts_in":null,"over":false}})",
        R"(1 {"Members":[{"player":1,"name":"Ann","country":null,"owner":true,)"
        R"("roles":{"leader":false,"industry":false,"research":false,"staff":false,"armies":[]}}]})",
    };
    EXPECT_EQ(lines(out), expected);
    const Conn& ann = l.server.conns.at(1);
    EXPECT_FALSE(ann.pending_job);
    EXPECT_EQ(ann.room, (std::pair<std::uint32_t, std::uint32_t>{1, 1}));
    const Room& room = l.room(1);
    EXPECT_EQ(room.owner, 1u);
    EXPECT_TRUE(room.host.paused);
    EXPECT_EQ(room.host.speed, 1);
    EXPECT_FALSE(room.started);
    EXPECT_FALSE(room.empty_since.has_value());
    // Once the room exists nothing is left being built, and the next id has moved past the id just
    // given.
    EXPECT_EQ(l.server.building, 0u);
    EXPECT_EQ(l.server.next_room_id, 2u);
}

TEST(CreateRoom, AWorldNobodyWaitsForIsDropped) {
    // The asker went away, or entered a room meanwhile.
    Lobby l;
    l.greet(1, "Ann");
    l.greet(2, "Bob");
    // Ann asks for a room, then joins Bob's room before her world is built; the finished world
    // then has nobody waiting for it.
    const std::uint32_t bobs = l.open_room(2);
    (void)l.server.create_room(1, "", settings());
    l.join(1, bobs);
    EXPECT_TRUE(l.build().empty());
    EXPECT_FALSE(l.server.conns.at(1).pending_job);
    EXPECT_EQ(l.server.rooms.size(), 1u);

    (void)l.server.leave_room_as(1, true);
    (void)l.server.create_room(1, "", settings());
    l.server.conns.erase(1);
    EXPECT_TRUE(l.build().empty());
    EXPECT_EQ(l.server.rooms.size(), 1u);
    EXPECT_EQ(l.server.building, 0u);
}

TEST(CreateRoom, NewRoomsTakeTheFirstFreeIdUpward) {
    Lobby l;
    for (std::uint64_t c = 1; c <= 4; ++c) l.greet(c, "P" + std::to_string(c));
    // Room ids are handed out upward from next_room_id and wrap from u32_max round to 1, skipping
    // 0.
    l.server.next_room_id = u32_max - 1;
    EXPECT_EQ(l.open_room(1), u32_max - 1);
    EXPECT_EQ(l.open_room(2), u32_max);
    EXPECT_EQ(l.server.next_room_id, 1u);
    EXPECT_EQ(l.open_room(3), 1u);
    // As after rooms were reopened from files: the next id names open rooms.
    l.server.next_room_id = u32_max - 1;
    EXPECT_EQ(l.open_room(4), 2u);
    EXPECT_EQ(l.server.next_room_id, 3u);
    // Id 0 is never given.
    l.greet(5, "P5");
    // Starting from 0, the search skips 0 itself and the taken ids 1 and 2, and gives 3.
    l.server.next_room_id = 0;
    EXPECT_EQ(l.open_room(5), 3u);
}

// ---------------------------------------------------------------------------
// Joining and leaving

TEST(JoinRoom, AJoinerGetsTheContentTheWelcomeAndTheKeptChatOldestFirst) {
    Lobby l;
    l.greet(1, "Ann");
    l.greet(2, "Bob");
    const std::uint32_t id = l.open_room(1);
    // Chat is kept oldest first, and a joiner gets it in that order right after its Welcome.
    l.room(id).chat = {{"Ann", "one"}, {"Ann", "two"}, {"Cy", "three"}};
    const Messages out = l.server.join_room(2, id);
    const RoomInfo info = fresh_room(id, "Room", "Ann", 2);
    const std::vector<Member> members = {spectator(1, "Ann", true), spectator(2, "Bob")};
    // Only the joiner gets its content, Welcome and chat; the new summary and member list then go
    // to every member in player order.
    const std::vector<std::string> expected = {
        R"(2 {"RoomContent":{"packs":[],"fingerprint":<base>}})",
        R"(2 {"Game":{"Welcome":{"player":2,"country":null,"speed":1,"paused":true}}})",
        R"(2 {"Chat":{"from":"Ann","text":"one"}})",
        R"(2 {"Chat":{"from":"Ann","text":"two"}})",
        R"(2 {"Chat":{"from":"Cy","text":"three"}})",
        line(1, down::Room{info}),
        line(2, down::Room{info}),
        line(1, down::Members{members}),
        line(2, down::Members{members}),
    };
    EXPECT_EQ(lines(out), expected);
    EXPECT_EQ(l.server.conns.at(2).room, (std::pair<std::uint32_t, std::uint32_t>{id, 2}));
}

TEST(JoinRoom, RefusalsChangeNothing) {
    Lobby l;
    // Sixty-six connections are greeted, but only 64 fit into one room; connections 65 and 66 are
    // left over for the refusals.
    for (std::uint64_t c = 1; c <= 66; ++c) l.greet(c, "P" + std::to_string(c));
    const std::uint32_t id = l.open_room(1);
    for (std::uint64_t c = 2; c <= 64; ++c) l.join(c, id);
    ASSERT_EQ(l.room(id).members.size(), 64u);
    // Kept to show that a refused join uses up no player id.
    const std::uint32_t next_player = l.room(id).host.next_player;

    EXPECT_EQ(lines(l.server.join_room(65, id)), lines(error(65, "The game is full")));
    // An id that names no room, such as 77, is answered as a game that is over.
    EXPECT_EQ(lines(l.server.join_room(65, 77)), lines(error(65, "That game is over")));
    EXPECT_EQ(lines(l.server.join_room(2, id)), lines(error(2, "Leave your room first")));
    // A queued player would be matched from inside the room.
    (void)l.server.leave_room_as(64, true);
    l.server.conns.at(66).queued_since = 3.0;
    EXPECT_EQ(lines(l.server.join_room(66, id)), lines(error(66, "Leave your room first")));
    EXPECT_FALSE(l.server.conns.at(66).room.has_value());
    EXPECT_EQ(l.room(id).members.size(), 63u);
    EXPECT_EQ(l.room(id).host.next_player, next_player);
}

TEST(JoinRoom, ADroppedPlayerGetsItsCountryBackAfterTheWelcome) {
    Lobby l;
    l.greet(1, "Ann");
    l.greet(2, "Bob", "bobsecrettoken00");
    const std::uint32_t id = l.open_room(1);
    const std::uint32_t bob = l.join(2, id);
    ASSERT_TRUE(l.room(id).host.set_country(bob, CountryId{3}).ok());
    // A dropped player who held a country is kept in absent, under its token, with that country,
    // and the other members get the shorter member list.
    EXPECT_EQ(lines(l.server.leave_room_as(2, false)),
              std::vector<std::string>{line(1, down::Members{{spectator(1, "Ann", true)}})});
    EXPECT_EQ(l.room(id).absent, (std::map<std::string, CountryId>{{"bobsecrettoken00", CountryId{3}}}));
    EXPECT_FALSE(l.server.conns.at(2).room.has_value());

    // A new connection with the same name and token takes the country back: after the Welcome it
    // gets a Country and a Roles message with leader set, and it counts as a player again.
    l.greet(3, "Bob", "bobsecrettoken00");
    const Messages out = l.server.join_room(3, id);
    Roles leader;
    leader.leader = true;
    RoomInfo info = fresh_room(id, "Room", "Ann", 1);
    info.players = 1;
    const std::vector<Member> members = {
        spectator(1, "Ann", true),
        Member{.player = 3, .name = "Bob", .country = CountryId{3}, .owner = false, .roles = leader}};
    const std::vector<std::string> expected = {
        R"(3 {"RoomContent":{"packs":[],"fingerprint":<base>}})",
        R"(3 {"Game":{"Welcome":{"player":3,"country":null,"speed":1,"paused":true}}})",
        R"(3 {"Game":{"Country":{"country":3}}})",
        R"(3 {"Game":{"Roles":{"roles":{"leader":true,"industry":false,"research":false,"staff":false,"armies":[]}}}})",
        line(1, down::Room{info}),
        line(3, down::Room{info}),
        line(1, down::Members{members}),
        line(3, down::Members{members}),
    };
    EXPECT_EQ(lines(out), expected);
    EXPECT_TRUE(l.room(id).absent.empty());

    // Leaving by oneself keeps nothing.
    EXPECT_FALSE(l.server.leave_room_as(3, true).empty());
    EXPECT_TRUE(l.room(id).absent.empty());
}

// Player 3 leaves voluntarily and player 4 drops as a spectator, then owner 1 leaves, so ownership
// passes to the lowest player id still present, which is 2.
TEST(LeaveRoom, OwnershipPassesToTheLowestPlayerId) {
    Lobby l;
    for (std::uint64_t c = 1; c <= 5; ++c) l.greet(c, "P" + std::to_string(c));
    const std::uint32_t id = l.open_room(1);
    for (std::uint64_t c = 2; c <= 5; ++c) l.join(c, id);
    (void)l.server.leave_room_as(3, true);
    (void)l.server.leave_room_as(4, false);
    const Messages out = l.server.leave_room_as(1, true);
    const std::vector<Member> members = {spectator(2, "P2", true), spectator(5, "P5")};
    EXPECT_EQ(lines(out), (std::vector<std::string>{line(2, down::Members{members}), line(5, down::Members{members})}));
    EXPECT_EQ(l.room(id).owner, 2u);
    EXPECT_EQ(l.room(id).owner_name, "P2");
    // A spectator who dropped is not kept.
    EXPECT_TRUE(l.room(id).absent.empty());

    // A connection in no room, or unknown, gets nothing.
    EXPECT_TRUE(l.server.leave_room_as(1, true).empty());
    EXPECT_TRUE(l.server.leave_room_as(99, true).empty());
}

TEST(LeaveRoom, TheLastMemberEndsTheRoomUnlessAPlayerMayComeBack) {
    {
        SCOPED_TRACE("voluntary, even started");
        Lobby l;
        l.greet(1, "Ann");
        const std::uint32_t id = l.open_room(1);
        // A voluntary last leave ends the room even when the leaver holds a country and the game
        // has started.
        ASSERT_TRUE(l.room(id).host.set_country(1, CountryId{2}).ok());
        l.room(id).started = true;
        EXPECT_TRUE(l.server.leave_room_as(1, true).empty());
        EXPECT_FALSE(l.server.rooms.contains(id));
    }
    {
        SCOPED_TRACE("dropped, a spectator");
        Lobby l;
        l.greet(1, "Ann");
        const std::uint32_t id = l.open_room(1);
        EXPECT_TRUE(l.server.leave_room_as(1, false).empty());
        EXPECT_FALSE(l.server.rooms.contains(id));
    }
    {
        SCOPED_TRACE("dropped with a country");
        Lobby l;
        l.greet(1, "Ann");
        const std::uint32_t id = l.open_room(1);
        Room& room = l.room(id);
        ASSERT_TRUE(room.host.set_country(1, CountryId{2}).ok());
        (void)room.host.set_time(4, false);
        l.server.now = 12.5;
        // The last member drops while holding a country: the room stays, empty and paused, marked
        // empty since the current time of 12.5, with one absent claim.
        EXPECT_TRUE(l.server.leave_room_as(1, false).empty());
        ASSERT_TRUE(l.server.rooms.contains(id));
        EXPECT_TRUE(room.members.empty());
        EXPECT_TRUE(room.host.players.empty());
        EXPECT_TRUE(room.host.paused);
        EXPECT_EQ(room.host.speed, 4);
        EXPECT_EQ(room.empty_since, 12.5);
        EXPECT_EQ(room.absent.size(), 1u);

        // The first to join again owns the room.
        l.greet(2, "Bob");
        l.join(2, id);
        EXPECT_EQ(room.owner, 2u);
        EXPECT_EQ(room.owner_name, "Bob");
        EXPECT_FALSE(room.empty_since.has_value());
    }
}

TEST(JoinRoom, ARecordOfAVanishedRoomCountsAsNoRoom) {
    Lobby l;
    l.greet(1, "Ann");
    l.greet(2, "Bob");
    const std::uint32_t id = l.open_room(1);
    // The connection claims a place in room 99, which does not exist. Leaving treats this as being
    // in no room and clears the claim, and joining ignores the stale claim.
    l.server.conns.at(2).room = {{99, 4}};
    EXPECT_TRUE(l.server.leave_room_as(2, false).empty());
    EXPECT_FALSE(l.server.conns.at(2).room.has_value());
    l.server.conns.at(2).room = {{99, 4}};
    l.join(2, id);
    EXPECT_EQ(l.server.conns.at(2).room, (std::pair<std::uint32_t, std::uint32_t>{id, 2}));
    // Updates and routing for a room that does not exist produce no messages.
    EXPECT_TRUE(l.server.room_update(99).empty());
    EXPECT_TRUE(l.server.members_update(99).empty());
    EXPECT_TRUE(l.server.route(99, {outgoing::All{server_msg::Time{1, false}}}).empty());
}

// ---------------------------------------------------------------------------
// Rebuilding

TEST(Rebuild, MembersGetNewSpectatorSeatsAndTheRoomKeepsItsOwnerAndChat) {
    Lobby l;
    for (std::uint64_t c = 1; c <= 4; ++c) l.greet(c, "P" + std::to_string(c));
    const std::uint32_t id = l.open_room(1);
    l.join(2, id);
    const std::uint32_t p3 = l.join(3, id);
    const std::uint32_t p4 = l.join(4, id);
    (void)l.server.leave_room_as(2, true);
    Room& room = l.room(id);
    ASSERT_TRUE(room.host.set_country(p3, CountryId{4}).ok());
    ASSERT_TRUE(room.host.set_country(p4, CountryId{5}).ok());
    (void)l.server.leave_room_as(4, false);
    room.chat = {{"P1", "hi"}};
    ASSERT_EQ(room.absent.size(), 1u);

    // Seed 99, so the rebuilt world can be told from the old one by its seed.
    RoomJob job = testing::job_for(GameMode::Free, 99);
    job.conn = 1;
    l.server.queue_rebuild(id, std::move(job));
    EXPECT_TRUE(room.rebuilding);
    const Messages out = l.build();

    // After the rebuild the remaining members P1 and P3 get spectator seats 1 and 2 in player
    // order; P3 loses country 4, and the room keeps its owner and its chat.
    RoomInfo info = fresh_room(id, "Room", "P1", 2);
    info.seed = 99;
    const std::vector<Member> members = {spectator(1, "P1", true), spectator(2, "P3")};
    const std::vector<std::string> expected = {
        R"(1 {"RoomContent":{"packs":[],"fingerprint":<base>}})",
        R"(1 {"Game":{"Welcome":{"player":1,"country":null,"speed":1,"paused":true}}})",
        R"(3 {"RoomContent":{"packs":[],"fingerprint":<base>}})",
        R"(3 {"Game":{"Welcome":{"player":2,"country":null,"speed":1,"paused":true}}})",
        line(1, down::Room{info}),
        line(3, down::Room{info}),
        line(1, down::Members{members}),
        line(3, down::Members{members}),
    };
    EXPECT_EQ(lines(out), expected);
    EXPECT_TRUE(room.absent.empty());
    EXPECT_EQ(room.owner, 1u);
    EXPECT_EQ(room.chat.size(), 1u);
    EXPECT_FALSE(room.rebuilding);
    EXPECT_EQ(l.server.conns.at(1).room, (std::pair<std::uint32_t, std::uint32_t>{id, 1}));
    EXPECT_EQ(l.server.conns.at(3).room, (std::pair<std::uint32_t, std::uint32_t>{id, 2}));
}

TEST(Rebuild, QuickRebuildsBuildOneWorldAtATimeAndTheLastSettingsWin) {
    Lobby l;
    l.greet(1, "Ann");
    const std::uint32_t id = l.open_room(1);
    const std::size_t before = l.built;
    // Three rebuilds asked for in a row leave a single job in the queue; the latest settings, seed
    // 13, wait in next_rebuild.
    for (std::uint64_t seed : {11, 12, 13}) l.server.queue_rebuild(id, testing::job_for(GameMode::Free, seed));
    EXPECT_EQ(l.server.jobs.size(), 1u);
    ASSERT_TRUE(l.room(id).next_rebuild.has_value());
    EXPECT_EQ(l.room(id).next_rebuild->settings.seed, 13u);

    // The seed-11 world comes back stale, so no room changes and a job with seed 13 is queued in
    // its place; two worlds are built in all.
    EXPECT_TRUE(l.build().empty());  // the first world is stale: the last settings are built instead
    ASSERT_EQ(l.server.jobs.size(), 1u);
    EXPECT_EQ(l.server.jobs[0].settings.seed, 13u);
    EXPECT_FALSE(l.build().empty());
    EXPECT_EQ(l.built - before, 2u);
    EXPECT_EQ(l.room(id).settings.seed, 13u);
    EXPECT_FALSE(l.room(id).rebuilding);
    EXPECT_FALSE(l.room(id).next_rebuild.has_value());
    EXPECT_EQ(l.server.building, 0u);

    // Once the room has started, a rebuild that comes back is dropped.
    l.server.queue_rebuild(id, testing::job_for(GameMode::Free, 14));
    l.room(id).started = true;
    EXPECT_TRUE(l.build().empty());
    EXPECT_EQ(l.room(id).settings.seed, 13u);
    EXPECT_FALSE(l.room(id).rebuilding);

    // And one whose room is gone.
    l.room(id).started = false;
    l.server.queue_rebuild(id, testing::job_for(GameMode::Free, 15));
    (void)l.server.leave_room_as(1, true);
    EXPECT_TRUE(l.build().empty());
    EXPECT_TRUE(l.server.rooms.empty());
}

// ---------------------------------------------------------------------------
// Matched games

/// A lobby whose connections 10, 11, 12 wait for a matched world.
Lobby matched_lobby() {
    Lobby l;
    for (std::uint64_t c : {10, 11, 12}) {
        l.greet(c, "M" + std::to_string(c));
        // Marked as waiting for a job, as connections taken by the matchmaker are.
        l.server.conns.at(c).pending_job = true;
    }
    return l;
}

RoomJob match_job() {
    RoomJob job = testing::job_for(GameMode::Operation);
    job.name = "Operation 1";
    // The three connections to seat in the matched room, in order.
    job.players = {10, 11, 12};
    job.conn = 10;
    return job;
}

/// The living countries of an alliance, most provinces first, ties by id.
std::vector<CountryId> by_size(const Simulation& world, std::uint16_t alliance) {
    // Counts the provinces each country owns; provinces with no owner count for nobody.
    std::map<CountryId, int> owned;
    for (const ProvinceState& p : world.state.provinces) {
        if (p.owner) ++owned[*p.owner];
    }
    std::vector<CountryId> team;
    for (const Country& c : world.state.countries) {
        if (c.alive && c.alliance == alliance) team.push_back(c.id);
    }
    // A stable sort keeps the order of state.countries among countries that own the same number of
    // provinces.
    std::stable_sort(team.begin(), team.end(), [&](CountryId a, CountryId b) { return owned[a] > owned[b]; });
    return team;
}

TEST(Match, PlayersAlternateBetweenTheTeamsLargestCountriesFirst) {
    Lobby l = matched_lobby();
    // With the time at 100 the start is 30 seconds later, at 130.
    l.server.now = 100.0;
    const Simulation& world = testing::operation_world();
    const std::vector<CountryId> west = by_size(world, 1);
    const std::vector<CountryId> east = by_size(world, 2);
    ASSERT_GE(west.size(), 2u);
    ASSERT_GE(east.size(), 1u);
    const Messages out = l.server.room_ready(match_job(), world);

    ASSERT_EQ(l.server.rooms.size(), 1u);
    const auto& [id, room] = *l.server.rooms.begin();
    EXPECT_TRUE(room.matched);
    EXPECT_EQ(room.starts_at, 130.0);
    EXPECT_EQ(room.owner, 10u);
    EXPECT_EQ(room.owner_name, "");
    EXPECT_EQ(room.name, "Operation 1");
    // Players alternate between the teams, each taking its team's largest country still free: 10
    // gets the west's largest, 11 the east's largest, and 12 the west's second.
    const std::map<std::uint64_t, CountryId> expected = {{10, west[0]}, {11, east[0]}, {12, west[1]}};
    for (const auto& [conn, country] : expected) {
        const Conn& c = l.server.conns.at(conn);
        EXPECT_FALSE(c.pending_job);
        ASSERT_TRUE(c.room.has_value());
        EXPECT_EQ(room.host.players.at(c.room->second).country, country) << conn;
    }
    // Every join's messages, each player's country and rights, then the member list to all three.
    ASSERT_GE(out.size(), 3u);
    std::vector<std::uint64_t> last;
    for (std::size_t i = out.size() - 3; i < out.size(); ++i) {
        last.push_back(out[i].first);
        const auto* members = std::get_if<down::Members>(&out[i].second);
        ASSERT_NE(members, nullptr);
        ASSERT_EQ(members->value.size(), 3u);
        for (const Member& m : members->value) EXPECT_FALSE(m.owner);
    }
    EXPECT_EQ(last, (std::vector<std::uint64_t>{10, 11, 12}));
    const RoomInfo info = l.server.room_info(id, room);
    EXPECT_TRUE(info.matched);
    EXPECT_EQ(info.owner, "");
    // starts_in is the whole seconds left, 130 - 100 = 30.
    EXPECT_EQ(info.starts_in, 30u);
    EXPECT_EQ(info.players, 3u);
}

TEST(Match, PlayersGoneMeanwhileAreLeftOut) {
    Lobby l = matched_lobby();
    const Simulation& world = testing::operation_world();
    // Connection 11 is gone, so 12 takes its turn and gets the east's largest country; no slot is
    // left empty for the missing player.
    l.server.conns.erase(11);
    (void)l.server.room_ready(match_job(), world);
    ASSERT_EQ(l.server.rooms.size(), 1u);
    const Room& room = l.server.rooms.begin()->second;
    EXPECT_EQ(room.members.size(), 2u);
    EXPECT_EQ(room.host.players.at(l.server.conns.at(10).room->second).country, by_size(world, 1)[0]);
    EXPECT_EQ(room.host.players.at(l.server.conns.at(12).room->second).country, by_size(world, 2)[0]);

    // Nobody left waiting: no room, no message.
    Lobby k = matched_lobby();
    k.server.conns.erase(10);
    k.server.conns.at(11).pending_job = false;
    k.greet(1, "Ann");
    const std::uint32_t ann = k.open_room(1);
    k.join(12, ann);
    EXPECT_TRUE(k.server.room_ready(match_job(), world).empty());
    EXPECT_EQ(k.server.rooms.size(), 1u);
    EXPECT_FALSE(k.server.conns.at(12).pending_job);
}

// ---------------------------------------------------------------------------
// Routing and records

TEST(Route, HostOutputGoesToTheMembersInPlayerOrder) {
    Lobby l;
    // Connections 10 to 50 get players 1 to 5. Players 3 and 4 then leave, so players 1, 2 and 5
    // remain, at connections 10, 20 and 50.
    for (std::uint64_t c = 1; c <= 5; ++c) l.greet(10 * c, "P" + std::to_string(c));
    const std::uint32_t id = l.open_room(10);
    for (std::uint64_t c = 2; c <= 5; ++c) l.join(10 * c, id);
    (void)l.server.leave_room_as(30, true);
    (void)l.server.leave_room_as(40, true);

    const server_msg::Time time{2, false};
    EXPECT_EQ(lines(l.server.route(id, {outgoing::All{time}})),
              (std::vector<std::string>{line(10, down::Game{time}), line(20, down::Game{time}),
                                        line(50, down::Game{time})}));
    // Player 3 has left, so output addressed to it goes nowhere.
    EXPECT_TRUE(l.server.route(id, {outgoing::To{3, time}}).empty());
    const server_msg::Turn turn{5, true, {}};
    // Messages keep the order in which they are routed: the snapshot for player 2 goes to
    // connection 20 before the turn reaches everyone.
    const Messages out =
        l.server.route(id, {outgoing::To{2, server_msg::Snapshot{Snapshot::of(small_world())}}, outgoing::All{turn}});
    EXPECT_EQ(lines(out), (std::vector<std::string>{R"(20 {"Game":"Snapshot"})", line(10, down::Game{turn}),
                                                    line(20, down::Game{turn}), line(50, down::Game{turn})}));
}

TEST(Records, ConnectionsAndGreetings) {
    Server server = Server::make("Name", Library::base_only(), 42);
    EXPECT_EQ(server.name, "Name");
    EXPECT_EQ(server.rng, 42u);
    EXPECT_EQ(server.now, 0.0);
    EXPECT_EQ(server.operation_days, 270);
    EXPECT_EQ(server.next_room_id, 1u);
    // A new server starts with room ids at 1, its match counter at 0 and no connections.
    EXPECT_EQ(server.next_match, 0u);
    EXPECT_EQ(server.online(), 0u);
    server.connect(5);
    server.connect(6);
    // Unnamed connections are not counted as online; once connection 5 has a name it is counted.
    EXPECT_EQ(server.online(), 0u);
    server.conns.at(5).name = "Ann";
    server.conns.at(5).pending_job = true;
    EXPECT_EQ(server.online(), 1u);
    // Connecting an id that already exists replaces its record with a fresh one, name included.
    server.connect(5);  // a fresh record
    EXPECT_EQ(server.conns.at(5), Conn{});
    EXPECT_EQ(server.online(), 0u);
    EXPECT_EQ(lines(error(9, "No")), std::vector<std::string>{R"(9 {"Error":{"message":"No"}})"});
}

TEST(Records, WholeSecondsRoundUpWithinRange) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    // Negative times, minus infinity and NaN give 0. Any other time rounds up to whole seconds,
    // except that less than half a microsecond above a whole second counts as that second, so
    // 29.0000004 gives 29 but 29.000001 gives 30. Results are capped at u32_max, and due is true
    // exactly when the result is 0.
    const std::vector<std::pair<double, std::uint32_t>> cases = {
        {-3.0, 0},
        {-inf, 0},
        {0.0, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {0.0000004, 0},  // less than half a microsecond: the time has come
        {0.0000006, 1},
        {0.1, 1},
        {29.0001, 30},
        {29.000001, 30},
        {29.0000004, 29},
        {30.0, 30},
        {30.000000000000004, 30},  // (2.2 + 30) - 2.2
        {4294967294.0, 4294967294u},
        {4294967294.5, u32_max},
        {4294967296.0, u32_max},
        {1e300, u32_max},
        {inf, u32_max},
    };
    for (const auto& [left, seconds] : cases) {
        SCOPED_TRACE(left);
        EXPECT_EQ(whole_seconds(left), seconds);
        EXPECT_EQ(due(left), seconds == 0);
    }
    // micros_left stops at minus 10^18 for minus infinity, and 29.9999996 s, which is 29,999,999.6
    // microseconds, becomes exactly 30,000,000.
    EXPECT_EQ(micros_left(-inf), -1'000'000'000'000'000'000);
    EXPECT_EQ(micros_left(29.9999996), 30'000'000);

    // Thirty seconds ahead of any lobby time, as the lobby computes it, are 30
    // whole seconds; the floating-point difference alone is 30.000000000000004
    // for some of these times, 2.2 the first of them.
    double now = 0.0;
    // The time grows by repeated additions of 0.05, as a clock does, and is checked beside two
    // times computed directly, so rounding errors of both kinds are covered over 100,000 steps.
    for (int step = 0; step < 100'000; ++step) {
        now += 0.05;
        for (const double t : {now, step * 0.05 + 0.3, step * 0.731}) {
            if (whole_seconds((t + 30.0) - t) != 30u) FAIL() << "30 s ahead of " << t;
            if (whole_seconds((t + 30.0) - (t + 0.05)) != 30u) FAIL() << "29.95 s ahead of " << t;
            if (whole_seconds((t + 30.0) - (t + 1.0)) != 29u) FAIL() << "29 s ahead of " << t;
        }
    }
}

// ---------------------------------------------------------------------------
// A long random run

/// The lobby's records agree with each other.
void expect_consistent(const Server& server, const std::vector<RoomJob>& held) {
    // For each room, its member map and the host's player map must hold the same player ids in the
    // same order, and each member's connection must point back to that room and seat.
    for (const auto& [id, room] : server.rooms) {
        std::vector<std::uint32_t> members, players;
        for (const auto& [p, c] : room.members) members.push_back(p);
        for (const auto& [p, player] : room.host.players) players.push_back(p);
        EXPECT_EQ(members, players) << "room " << id;
        for (const auto& [p, c] : room.members) {
            const auto conn = server.conns.find(c);
            ASSERT_NE(conn, server.conns.end());
            EXPECT_EQ(conn->second.room, (std::pair<std::uint32_t, std::uint32_t>{id, p}));
        }
        // A room with no members must record when it became empty.
        if (room.members.empty()) {
            EXPECT_TRUE(room.empty_since.has_value()) << "room " << id;
        }
    }
    // The reverse check: every connection that claims a seat must be in that room's member map,
    // under its own id.
    for (const auto& [c, conn] : server.conns) {
        if (!conn.room) continue;
        const auto room = server.rooms.find(conn.room->first);
        ASSERT_NE(room, server.rooms.end());
        const auto member = room->second.members.find(conn.room->second);
        ASSERT_NE(member, room->second.members.end());
        EXPECT_EQ(member->second, c);
    }
    // Jobs the run has taken but not yet returned are exactly the ones counted as being built.
    EXPECT_EQ(server.building, held.size());
    // Rebuilds make no room; the rooms and the worlds of new rooms stay within the limit.
    const auto new_rooms = [](const std::vector<RoomJob>& jobs) {
        // Jobs without a target make new rooms; rebuilds name their room as target and are not
        // counted against the limit.
        return std::count_if(jobs.begin(), jobs.end(), [](const RoomJob& job) { return !job.target; });
    };
    EXPECT_LE(server.rooms.size() + static_cast<std::size_t>(new_rooms(server.jobs) + new_rooms(held)), limits::rooms);
}

TEST(RandomRun, RecordsStayConsistentAfterEveryStep) {
    Lobby l;
    // A fixed seed makes every run take the same steps, so a failure can be repeated.
    Rng rng{2024};
    std::vector<RoomJob> held;
    std::uint64_t next_conn = 1;
    std::size_t most_rooms = 0;
    // Picks among every id handed out so far, so closed connections and ids never greeted also
    // come up and must be handled.
    const auto any_conn = [&]() -> std::uint64_t { return 1 + rng.below(static_cast<std::uint32_t>(next_conn)); };
    const auto any_room = [&]() -> std::uint32_t {
        // When there are no rooms, and one time in eight otherwise, the id is any number below 50,
        // which often names no room.
        if (l.server.rooms.empty() || rng.below(8) == 0) return rng.below(50);
        auto it = l.server.rooms.begin();
        std::advance(it, rng.below(static_cast<std::uint32_t>(l.server.rooms.size())));
        return it->first;
    };
    for (int step = 0; step < 3000; ++step) {
        l.server.now += 1.0;
        switch (rng.below(9)) {
            case 0:
                // Few tokens, so that players come back to the countries others left.
                l.greet(next_conn, "P" + std::to_string(next_conn), "token" + std::to_string(rng.below(6)));
                ++next_conn;
                break;
            case 1: (void)l.server.create_room(any_conn(), "r", settings()); break;
            case 2: (void)l.server.join_room(any_conn(), any_room()); break;
            case 3: (void)l.server.leave_room_as(any_conn(), rng.below(2) == 0); break;
            case 4: {
                // A connection closes: it leaves its room first.
                const std::uint64_t c = any_conn();
                (void)l.server.leave_room_as(c, false);
                l.server.conns.erase(c);
                break;
            }
            case 5:
                // Takes every waiting job, as builders would, and holds it until step 6 returns
                // it.
                for (RoomJob& job : l.server.take_jobs()) held.push_back(std::move(job));
                break;
            case 6:
                if (!held.empty()) {
                    // Held jobs come back in random order, each with the small world whatever its
                    // settings, so stale and late results are exercised.
                    const std::size_t i = rng.below(static_cast<std::uint32_t>(held.size()));
                    RoomJob job = std::move(held[i]);
                    held.erase(held.begin() + static_cast<std::ptrdiff_t>(i));
                    (void)l.server.room_ready(std::move(job), small_world());
                }
                break;
            case 7: {
                // A member picks a country.
                const auto conn = l.server.conns.find(any_conn());
                if (conn != l.server.conns.end() && conn->second.room) {
                    const auto [room, player] = *conn->second.room;
                    (void)l.room(room).host.set_country(player, CountryId{static_cast<std::uint16_t>(rng.below(10))});
                }
                break;
            }
            case 8:
                // A rebuild is queued only for a room that exists.
                if (const std::uint32_t room = any_room(); l.server.rooms.contains(room)) {
                    l.server.queue_rebuild(room, testing::job_for(GameMode::Free, rng.below(100)));
                }
                break;
        }
        most_rooms = std::max(most_rooms, l.server.rooms.size());
        expect_consistent(l.server, held);
        // Stops at the first failing step and reports it, since later steps would only repeat the
        // same failure.
        if (::testing::Test::HasFailure()) {
            ADD_FAILURE() << "at step " << step;
            return;
        }
    }
    // Checks that the run reached at least four rooms at once.
    EXPECT_GE(most_rooms, 4u);
}

}  // namespace
}  // namespace corvane::net::lobby
