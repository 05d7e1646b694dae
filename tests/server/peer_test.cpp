// Player connections against a running server loop on 127.0.0.1: what reaches
// the lobby, what is counted, and which connections end and when.

#include <zlib.h>

#include <map>
#include <string>
#include <vector>

#include "server_fixture_asio.hpp"
#include "sim/content/pack.hpp"

namespace corvane::serve::testing {
namespace {

/// The three answers to a greeting, in order.
void expect_greeted(Client& client) {
    const std::optional<Down> first = client.receive();
    const std::optional<Down> second = client.receive();
    const std::optional<Down> third = client.receive();
    ASSERT_TRUE(first && second && third);
    const auto* greeting = std::get_if<down::Hello>(&*first);
    ASSERT_NE(greeting, nullptr);
    EXPECT_EQ(greeting->server, "Test server");
    EXPECT_TRUE(std::holds_alternative<down::Library>(*second));
    EXPECT_TRUE(std::holds_alternative<down::Rooms>(*third));
}

/// A compressed frame whose text inflates to `bytes` spaces.
std::vector<std::uint8_t> inflate_bomb(std::size_t bytes) {
    const std::string text(bytes, ' ');
    std::vector<std::uint8_t> frame(1 + compressBound(static_cast<uLong>(text.size())));
    uLongf written = static_cast<uLongf>(frame.size() - 1);
    compress2(frame.data() + 1, &written, reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()),
              9);
    frame[0] = 0x00;
    frame.resize(1 + written);
    return frame;
}

TEST(Connection, PlainHttpRequestCountsOnlyAsAConnection) {
    Running server;
    EXPECT_TRUE(closed_after(server.port, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 5s));
    ASSERT_TRUE(server.eventually([](const ServerLoop& l) { return l.totals().connections_total == 1; }));
    EXPECT_EQ(server.totals(), (Totals{.connections_total = 1}));
    EXPECT_EQ(server.lobby_connections(), 0u);
    EXPECT_TRUE(server.query([](const ServerLoop& l) { return l.outboxes().empty(); }));
}

TEST(Connection, TextAndBinaryMessagesAreHandledAlike) {
    Running server;
    const std::vector<std::uint8_t> greeting = net::protocol::encode(hello("ada"));
    Client text(server.port);
    Client binary(server.port);
    ASSERT_TRUE(text.open() && binary.open());
    ASSERT_TRUE(text.send_bytes(greeting, true));
    expect_greeted(text);
    ASSERT_TRUE(binary.send_bytes(greeting, false));
    expect_greeted(binary);
    const Totals totals = server.totals();
    EXPECT_EQ(totals.messages_in_total, 2u);
    EXPECT_EQ(totals.bytes_in_total, 2 * greeting.size());
    EXPECT_EQ(totals.bad_messages_total, 0u);
    EXPECT_EQ(totals.messages_out_total, 6u);
}

TEST(Connection, PingsReachNobody) {
    Running server;
    Client client(server.port);
    ASSERT_TRUE(client.open());
    ASSERT_TRUE(client.ping());
    ASSERT_TRUE(client.ping());
    client.send(hello("ada"));
    expect_greeted(client);
    const Totals totals = server.totals();
    EXPECT_EQ(totals.messages_in_total, 1u);
    EXPECT_EQ(totals.bad_messages_total, 0u);
}

TEST(Connection, GarbageEndsTheConnectionAsADisconnection) {
    Running server;
    Client client(server.port);
    ASSERT_TRUE(client.open());
    client.send(hello("ada"));
    expect_greeted(client);
    ASSERT_EQ(server.lobby_connections(), 1u);

    const std::string garbage = "{\"NoSuchMessage\":1}";
    ASSERT_TRUE(client.send_bytes(std::vector<std::uint8_t>(garbage.begin(), garbage.end())));
    const std::optional<error_code> end = client.ended();
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(*end, websocket::error::closed) << end->message();  // the server's close message
    EXPECT_EQ(server.totals().bad_messages_total, 1u);
    EXPECT_TRUE(server.lobby_emptied());
}

TEST(Connection, OversizedMessageAndInflateBombEndOnlyTheirOwnConnection) {
    Running server;
    Client steady(server.port);
    Client oversized(server.port);
    Client bomb(server.port);
    ASSERT_TRUE(steady.open() && oversized.open() && bomb.open());
    steady.send(hello("ada"));
    expect_greeted(steady);

    // Refused by the WebSocket layer while it arrives: never reaches the loop.
    (void)oversized.send_bytes(std::vector<std::uint8_t>(2 * 1024 * 1024, '{'));
    EXPECT_TRUE(oversized.ended().has_value());
    // Small on the wire, but its text passes the inflate bound: a bad message.
    const std::vector<std::uint8_t> frame = inflate_bomb(8 * 1024 * 1024);
    ASSERT_LT(frame.size(), 64u * 1024u);
    ASSERT_TRUE(bomb.send_bytes(frame));
    EXPECT_TRUE(bomb.ended().has_value());

    steady.send(up::ListRooms{});
    const std::optional<Down> rooms = steady.receive();
    ASSERT_TRUE(rooms.has_value());
    EXPECT_TRUE(std::holds_alternative<down::Rooms>(*rooms));
    const Totals totals = server.totals();
    EXPECT_EQ(totals.bad_messages_total, 1u);
    EXPECT_EQ(totals.messages_in_total, 2u);
    EXPECT_EQ(server.lobby_connections(), 1u);
}

TEST(Connection, ReaderPausedByWaitingMessagesReadsOnOnceTheyAreTaken) {
    Limits limits;
    limits.reader_waiting = 2;
    Running server(limits);
    Client client(server.port);
    ASSERT_TRUE(client.open());
    client.send(hello("ada"));
    expect_greeted(client);
    constexpr int requests = 200;
    for (int i = 0; i < requests; ++i) client.send(up::ListRooms{});
    int answered = 0;
    while (answered < requests && client.wait_for<down::Rooms>(10s)) ++answered;
    EXPECT_EQ(answered, requests);
    EXPECT_EQ(server.totals().messages_in_total, 1u + requests);
}

TEST(Connection, AReadingPlayersBacklogIsBackToZeroOnceItsFramesAreWritten) {
    Running server;
    Client client(server.port);
    ASSERT_TRUE(client.open());
    client.send(hello("ada"));
    expect_greeted(client);
    // Far more answers than the writer finds queued at once: they are written
    // over many bursts, and each frame written gives its place back.
    constexpr int requests = 500;
    for (int i = 0; i < requests; ++i) client.send(up::ListRooms{});
    int answered = 0;
    while (answered < requests && client.wait_for<down::Rooms>(10s)) ++answered;
    ASSERT_EQ(answered, requests);
    EXPECT_EQ(server.totals().messages_out_total, 3u + requests);
    EXPECT_TRUE(server.eventually([](const ServerLoop& l) {
        const auto outbox = l.outboxes().find(1);
        return outbox != l.outboxes().end() && outbox->second.backlog->load() == 0;
    }));
}

TEST(Connection, HandshakeHasATimeLimit) {
    Limits limits;
    limits.handshake_time = 200ms;
    Running server(limits);
    const Clock::time_point start = Clock::now();
    EXPECT_TRUE(closed_after(server.port, "", 5s));
    EXPECT_GE(Clock::now() - start, 150ms);
    // A request head that never ends is cut off the same way.
    EXPECT_TRUE(closed_after(server.port, "GET / HTTP/1.1\r\nUpgrade: websocket\r\n", 5s));
    EXPECT_EQ(server.totals(), (Totals{.connections_total = 2}));
}

TEST(Connection, SilentPlayersArePingedThenClosed) {
    Limits limits;
    limits.ping_after = 100ms;
    limits.silence_close = 400ms;
    Running server(limits);
    Client silent(server.port, /*reading=*/false);
    Client answering(server.port);
    ASSERT_TRUE(silent.open() && answering.open());
    silent.send(hello("silent"));
    answering.send(hello("answering"));
    expect_greeted(answering);

    // The reading client answers every ping; the other one leaves the lobby.
    EXPECT_FALSE(answering.receive(1500ms).has_value());
    EXPECT_FALSE(answering.ended(0ms).has_value());
    EXPECT_EQ(server.lobby_connections(), 1u);
    EXPECT_TRUE(silent.ended(5s).has_value());
}

/// A library with one pack "bulk" holding a file of `bytes` letters that
/// compress poorly, so that every joiner of its rooms is sent that much.
net::Library bulky_library(std::size_t bytes) {
    std::string text(bytes, 'a');
    std::uint32_t state = 12345;
    for (char& c : text) {
        state = state * 1664525u + 1013904223u;
        c = static_cast<char>('a' + (state >> 24) % 26);
    }
    std::map<std::string, std::string> files{
        {"pack.toml", "id = \"bulk\"\nname = \"Bulk\"\nversion = \"1.0\"\nrequires = []\n"},
        {"bulk.txt", std::move(text)}};
    auto library = net::Library::with_packs({content::PackSource{std::move(files)}});
    EXPECT_TRUE(library.ok()) << (library.ok() ? "" : library.error());
    return std::move(library).value();
}

TEST(Connection, PlayerThatRejoinsAndNeverReadsIsDropped) {
    Limits limits;
    limits.slow_bytes = 1024 * 1024;
    limits.close_wait = 200ms;
    Running server(limits, bulky_library(1024 * 1024));
    Client reader(server.port, /*reading=*/false, /*receive_buffer=*/4096);
    ASSERT_TRUE(reader.open());
    reader.send(hello("hoarder"));
    reader.send(up::CreateRoom{.name = "Hoard", .settings = net::RoomSettings{.packs = {"bulk"}}});
    ASSERT_TRUE(server.eventually([](const ServerLoop& l) {
        return !l.lobby().rooms.empty() && l.lobby().rooms.begin()->second.members.size() == 1;
    }));
    const std::uint32_t room = server.query([](const ServerLoop& l) { return l.lobby().rooms.begin()->first; });
    // A second member keeps the room open while the first one leaves.
    Client keeper(server.port);
    ASSERT_TRUE(keeper.open());
    keeper.send(hello("keeper"));
    keeper.send(up::JoinRoom{.room = room});
    ASSERT_TRUE(keeper.wait_for<down::Members>().has_value());

    // Every join queues the room's whole world for the player again.
    const auto dropped = [](const ServerLoop& l) { return l.totals().dropped_slow_total > 0; };
    for (int i = 0; i < 20 && !server.query(dropped); ++i) {
        reader.send(up::LeaveRoom{});
        reader.send(up::JoinRoom{.room = room});
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(server.eventually(dropped));
    // The hoarder (the first connection) is gone with its queue; the keeper stays.
    EXPECT_TRUE(server.query([](const ServerLoop& l) {
        return !l.outboxes().contains(1) && !l.lobby().conns.contains(1) && l.outboxes().contains(2);
    }));
    EXPECT_TRUE(reader.ended(5s).has_value());
}

}  // namespace
}  // namespace corvane::serve::testing
