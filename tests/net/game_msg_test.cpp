// The game messages of a room: their exact JSON texts, the reading rules, the
// checkpoint ticks and the snapshot of a running game.

#include "net/game_msg.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "sim/content/content.hpp"
#include "sim/game/simulation.hpp"
#include "sim/json_cases.hpp"

namespace corvane::net {
namespace {

using testing::expect_round_trip;

/// A small generated game on the base content.
const MapGenParams small_map{808, 120, 80, 0.45f, 30, 6, 3, std::nullopt};

// Each text must read and then be written back byte for byte. Between them the cases cover a
// negative tick, the largest tick, and a checksum value of both 0 and 2^64 - 1.
TEST(GameMsgJson, ClientMessagesWriteTheirExactTexts) {
    static constexpr std::string_view texts[] = {
        R"({"Command":{"SetAi":{"country":3,"enabled":false}}})",
        R"({"Checksum":{"tick":-298033,"value":18446744073709551615}})",
        R"({"Checksum":{"tick":9223372036854775807,"value":0}})",
        R"("Resync")",
        R"({"Time":{"speed":4,"paused":true}})",
    };
    for (std::string_view text : texts) expect_round_trip<ClientMsg>(text);

    // Built in code rather than read, so only the writer is tested. The largest u64 must come out
    // as the full integer 18446744073709551615, not as a float or a negative number.
    const ClientMsg max{client_msg::Checksum{-298033, std::numeric_limits<std::uint64_t>::max()}};
    EXPECT_EQ(json::to_string(max), texts[1]);
    // A unit variant such as Resync is written as a bare string, not as an object.
    EXPECT_EQ(json::to_string(ClientMsg{client_msg::Resync{}}), "\"Resync\"");
}

// These texts pin down a signed tick, a command tagged with its sender as a two-element array, a
// null country for a spectator, and the field order of the rights.
TEST(GameMsgJson, ServerMessagesWriteTheirExactTexts) {
    static constexpr std::string_view texts[] = {
        R"({"Turn":{"tick":-298056,"advance":false,"commands":[[0,{"SetAi":{"country":3,"enabled":false}}]]}})",
        R"({"Turn":{"tick":12,"advance":true,"commands":[]}})",
        R"({"Turn":{"tick":-1,"advance":true,"commands":[[2,{"DeclareWar":{"country":1,"target":2}}],[0,{"SetAi":{"country":0,"enabled":true}}]]}})",
        R"({"Time":{"speed":0,"paused":false}})",
        R"({"Country":{"country":7}})",
        R"({"Country":{"country":null}})",
        R"({"Roles":{"roles":{"leader":false,"industry":true,"research":false,"staff":true,"armies":[4,9]}}})",
        R"({"Roles":{"roles":{"leader":false,"industry":false,"research":false,"staff":false,"armies":[]}}})",
        R"({"Refused":{"command":{"DeclareWar":{"country":1,"target":2}},"reason":"already at war"}})",
    };
    for (std::string_view text : texts) expect_round_trip<ServerMsg>(text);

    // The default rights hold nothing.
    EXPECT_EQ(json::to_string(ServerMsg{server_msg::Roles{}}), texts[7]);
}

/// A text and what reading it gives: the text written back, or the reader's message.
struct ReadCase {
    // The input handed to the reader.
    std::string_view text;
    // The exact text expected when the read succeeds and is written back. It is compared only when
    // `error` is empty.
    std::string_view written;
    // The exact reader message expected. An empty value means the read must succeed.
    std::string_view error;
};

// Reads each text as T and checks the outcome against the case. Because ASSERT returns from this
// function, the first case whose success or failure is wrong skips every later case.
template <class T>
void expect_reads(std::span<const ReadCase> cases) {
    for (const ReadCase& c : cases) {
        auto r = json::from_string<T>(c.text);
        // The empty error alone chooses the success branch.
        if (c.error.empty()) {
            ASSERT_TRUE(r.ok()) << c.text << ": " << r.error().display();
            EXPECT_EQ(json::to_string(*r), c.written) << c.text;
        } else {
            ASSERT_FALSE(r.ok()) << c.text << " read, expected: " << c.error;
            EXPECT_EQ(r.error().message, c.error) << c.text;
        }
    }
}

// A unit variant also reads from `{"Resync":null}`, and the name is case sensitive. Unknown fields
// are skipped, fields may come in any order, and a struct also reads from an array in field order,
// so `[2,true]` gives speed 2, paused. Each of these is written back in the canonical form. Only
// the u8 range limits speed, so 9 is accepted. The text 2^64 is parsed as a float, which is why
// its error names floating point. An object with two variant keys fails after the first.
TEST(GameMsgJson, ClientMessagesReadByTheRules) {
    static constexpr ReadCase cases[] = {
        {R"({"Resync":null})", R"("Resync")", ""},
        {R"( { "Resync" : null } )", R"("Resync")", ""},
        {R"("Checksum")", "", "invalid type: unit variant, expected struct variant"},
        {R"("Command")", "", "invalid type: unit variant, expected newtype variant"},
        {R"("resync")", "", "unknown variant `resync`, expected one of `Command`, `Checksum`, `Resync`, `Time`"},
        {R"({"Resync":{}})", "", "invalid type: map, expected unit"},
        {R"({"Time":{"speed":9,"paused":false}})", R"({"Time":{"speed":9,"paused":false}})", ""},
        {R"({"Time":{"speed":256,"paused":false}})", "", "invalid value: integer `256`, expected u8"},
        {R"({"Time":{"speed":-1,"paused":false}})", "", "invalid value: integer `-1`, expected u8"},
        {R"({"Time":{"speed":1,"extra":[1,{"a":2}],"paused":true}})", R"({"Time":{"speed":1,"paused":true}})", ""},
        {R"({"Time":{"paused":true,"speed":3}})", R"({"Time":{"speed":3,"paused":true}})", ""},
        {R"({"Time":[2,true]})", R"({"Time":{"speed":2,"paused":true}})", ""},
        {R"({"Checksum":{"tick":1,"value":-1}})", "", "invalid value: integer `-1`, expected u64"},
        {R"({"Checksum":{"tick":1,"value":1.5}})", "", "invalid type: floating point `1.5`, expected u64"},
        {R"({"Checksum":{"tick":1,"value":18446744073709551616}})", "",
         "invalid type: floating point `1.8446744073709552e19`, expected u64"},
        {R"({"Checksum":{"tick":1,"tick":2,"value":3}})", "", "duplicate field `tick`"},
        {R"({"Checksum":{"tick":1}})", "", "missing field `value`"},
        {R"({"Command":{"SetAi":{"country":3,"enabled":false}},"Resync":null})", "",
         "expected value"},
    };
    // Each case stops the run on a wrong outcome; see expect_reads.
    expect_reads<ClientMsg>(cases);
}

// A missing optional `country` reads as null, but `armies` has no default and must be present.
// Resync is not a server variant, and a country id must fit in a u16, so 65536 fails.
TEST(GameMsgJson, ServerMessagesReadByTheRules) {
    static constexpr ReadCase cases[] = {
        {R"({"Country":{}})", R"({"Country":{"country":null}})", ""},
        {R"({"Turn":{"tick":0,"commands":[]}})", "", "missing field `advance`"},
        {R"({"Turn":{"tick":0,"advance":true,"x":{"y":[]},"commands":[]}})", R"({"Turn":{"tick":0,"advance":true,"commands":[]}})", ""},
        {R"({"Turn":{"tick":0,"advance":true,"advance":false,"commands":[]}})", "", "duplicate field `advance`"},
        {R"({"Turn":{"tick":0,"advance":true,"commands":[[0]]}})", "", "invalid length 1, expected a tuple of size 2"},
        {R"({"Turn":{"tick":0,"advance":true,"commands":[[-1,{"SetAi":{"country":0,"enabled":true}}]]}})", "",
         "invalid value: integer `-1`, expected u32"},
        {R"({"Roles":{"roles":{"leader":true,"industry":false,"research":false,"staff":false}}})", "",
         "missing field `armies`"},
        {R"({"Roles":{"roles":{"leader":true,"industry":false,"research":false,"staff":false,"armies":[],"chat":true}}})",
         R"({"Roles":{"roles":{"leader":true,"industry":false,"research":false,"staff":false,"armies":[]}}})", ""},
        {R"({"Refused":{"command":"SetAi","reason":"no"}})", "", "invalid type: unit variant, expected struct variant"},
        {R"({"Country":{"country":65536}})", "", "invalid value: integer `65536`, expected u16"},
        {R"("Resync")", "",
         "unknown variant `Resync`, expected one of `Welcome`, `Turn`, `Snapshot`, `Time`, `Country`, `Roles`, `Refused`"},
        {R"("Turn")", "", "invalid type: unit variant, expected struct variant"},
    };
    expect_reads<ServerMsg>(cases);
}

// A checkpoint is a tick whose floor remainder by 24 is 23, so negative ticks count from below.
// For example, -298033 = -24 × 12419 + 23 is a checkpoint, while -298032 = -24 × 12418 is not. The
// int64 minimum has remainder 16, so adding 7 reaches 23.
TEST(GameMsg, CheckpointsAreTheLastHourOfEachDay) {
    // This compiles only because is_checkpoint can run in a constant expression.
    static_assert(is_checkpoint(23) && is_checkpoint(-298033) && !is_checkpoint(-298032));
    struct Case {
        std::int64_t tick;
        bool checkpoint;
    };
    static constexpr Case cases[] = {
        {23, true},       {47, true},       {-1, true},       {-25, true},
        {-298033, true},  {0, false},       {22, false},      {24, false},
        {-24, false},     {-23, false},     {-298032, false}, {-298034, false},
        {std::numeric_limits<std::int64_t>::max(), false},  // 2^63 - 1 is 7 past a multiple of 24
        {std::numeric_limits<std::int64_t>::min(), false},
        {std::numeric_limits<std::int64_t>::min() + 7, true},
    };
    for (const Case& c : cases) EXPECT_EQ(is_checkpoint(c.tick), c.checkpoint) << c.tick;
}

TEST(GameMsg, SnapshotOfARunningGame) {
    Simulation sim = Simulation::make(small_map);
    // Five ticks move the snapshot's tick away from the starting date.
    for (int hour = 0; hour < 5; ++hour) sim.tick();
    sim.submit(cmd::SetAi{CountryId{0}, false});
    sim.submit(cmd::DeclareWar{CountryId{1}, CountryId{2}});
    // Serialized before Snapshot::of, so any change that call makes to the world would show up in
    // the comparison at the end.
    const std::string world_before = json::to_string(sim.state);

    const Snapshot snapshot = Snapshot::of(sim);
    // The two submitted commands are not carried into the save, even though the game still holds
    // them.
    EXPECT_TRUE(snapshot.save.pending.empty());
    EXPECT_EQ(snapshot.tick, sim.state.date.hours);
    EXPECT_EQ(snapshot.save.state, sim.state);
    // The game itself keeps its queue and its world.
    EXPECT_EQ(sim.pending.size(), 2U);
    EXPECT_EQ(json::to_string(sim.state), world_before);

    // Restoring with the base content must give the same checksum, which shows the save carries
    // everything the checksum covers. The restored game starts with an empty queue.
    Result<Simulation, SaveError> restored = Simulation::from_save(snapshot.save, content::Content::base());
    ASSERT_TRUE(restored.ok()) << restored.error().display();
    EXPECT_EQ(restored->checksum(), sim.checksum());
    EXPECT_EQ(restored->state.date.hours, snapshot.tick);
    EXPECT_TRUE(restored->pending.empty());
}

TEST(GameMsgJson, WelcomeAndSnapshotCarryTheWholeSave) {
    const Snapshot snapshot = Snapshot::of(Simulation::make(small_map));
    const ServerMsg welcome = server_msg::Welcome{PROTOCOL_VERSION, 3, std::nullopt, 1, false, snapshot};
    const std::string text = json::to_string(welcome);
    // The protocol (11) and the save version (17) are fixed in this text, so a change to either
    // makes the test fail.
    const std::string head = R"({"Welcome":{"protocol":11,"player":3,"country":null,"speed":1,"paused":false,"snapshot":{"tick":)" +
                             std::to_string(snapshot.tick) + R"(,"save":{"version":17,)";
    EXPECT_EQ(text.substr(0, head.size()), head);
    // The four closing braces close the save, the snapshot, the Welcome body and the outer object.
    EXPECT_TRUE(text.ends_with(R"("pending":[]}}}})"));
    expect_round_trip<ServerMsg>(text);

    // A welcome without `country` is a spectator's: it reads as null and is written back with it.
    std::string spectator = text;
    // Erases the `country` field entirely, so the text reads as if the field had never been
    // written.
    spectator.erase(spectator.find(R"("country":null,)"), std::string_view(R"("country":null,)").size());
    auto read = json::from_string<ServerMsg>(spectator);
    ASSERT_TRUE(read.ok()) << read.error().display();
    // The message read without `country` equals the one built with nullopt.
    EXPECT_EQ(*read, welcome);

    const ServerMsg resend = server_msg::Snapshot{snapshot};
    const std::string resent = json::to_string(resend);
    // A resent snapshot has the same shape as in Welcome, but without the player, country or time
    // fields.
    EXPECT_TRUE(resent.starts_with(R"({"Snapshot":{"tick":)" + std::to_string(snapshot.tick) + R"(,"save":{)"));
    expect_round_trip<ServerMsg>(resent);
}

}  // namespace
}  // namespace corvane::net
