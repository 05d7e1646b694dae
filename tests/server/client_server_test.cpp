// A player's connection thread against the real game server, both in this
// process, over 127.0.0.1.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "net/library.hpp"
#include "net/limits.hpp"
#include "net/lobby/messages.hpp"
#include "net/rules.hpp"
#include "server/connection.hpp"
#include "server/server.hpp"

namespace corvane::serve {
namespace {

using namespace std::chrono_literals;
namespace up = net::lobby::up;
namespace down = net::lobby::down;

/// Polls `link` until `count` events arrived or five seconds passed.
std::vector<connection::Event> events_of(Connection& link, std::size_t count) {
    std::vector<connection::Event> events;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // Moves in every event each poll returns, so the result may hold more than `count`; after five
    // seconds it returns whatever arrived.
    while (events.size() < count && std::chrono::steady_clock::now() < deadline) {
        for (connection::Event& event : link.poll()) events.push_back(std::move(event));
        // A 2 ms pause between polls keeps the loop from spinning.
        std::this_thread::sleep_for(2ms);
    }
    return events;
}

TEST(ClientAndServer, AGreetingIsAnsweredWithHelloLibraryAndRooms) {
    ServerConfig config;
    config.name = "Loopback";
    auto spawned = spawn(config, net::Library::base_only());
    ASSERT_TRUE(spawned.ok()) << spawned.error();
    // The handle owns the running server; its port builds the link's address below.
    ServerHandle server = std::move(spawned).value();

    std::vector<connection::Event> events;
    {
        Connection link = Connection::open("ws://127.0.0.1:" + std::to_string(server.addr.port) + "/");
        // The greeting is built from net constants and the base library, the same content the
        // server was spawned with.
        link.send(up::Hello{.protocol = net::PROTOCOL_VERSION,
                            .version = "test",
                            .name = "Ann",
                            .token = "abcdefghijklmnopqrstuvwx",
                            .content = net::Library::base_fingerprint(),
                            .rules = net::protocol::rules_value()});
        // Expects four events: Connected, then the server's Hello, Library and Rooms.
        events = events_of(link, 4);
    }
    // The dropped link's thread ends by itself; wait for it as the extension's unloading does.
    join_connection_threads();

    ASSERT_EQ(events.size(), 4u);
    EXPECT_TRUE(std::holds_alternative<connection::Connected>(events[0]));
    const auto* hello = std::get_if<connection::Message>(&events[1]);
    const auto* library = std::get_if<connection::Message>(&events[2]);
    const auto* rooms = std::get_if<connection::Message>(&events[3]);
    ASSERT_TRUE(hello && library && rooms);
    const auto* greeting = std::get_if<down::Hello>(&hello->value);
    ASSERT_NE(greeting, nullptr);
    EXPECT_EQ(greeting->protocol, net::PROTOCOL_VERSION);
    EXPECT_EQ(greeting->server, "Loopback");
    EXPECT_TRUE(std::holds_alternative<down::Library>(library->value));
    ASSERT_TRUE(std::holds_alternative<down::Rooms>(rooms->value));
    // The room list is empty because no game exists on this fresh server.
    EXPECT_TRUE(std::get<down::Rooms>(rooms->value).value.empty());
}

}  // namespace
}  // namespace corvane::serve
