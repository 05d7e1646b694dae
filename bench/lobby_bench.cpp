// The lobby's dispatcher in a room of the "Small" map: a player joining (the
// room's content, a welcome holding the whole world, the summary and member
// list to every member) and leaving again among 8 members, and one chat line
// to 64 members. Each request is paid from a full allowance, so that only the
// lobby's work is measured.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <utility>

#include "net/library.hpp"
#include "net/lobby/server.hpp"
#include "net/rules.hpp"

namespace corvane::net::lobby {
namespace {

constexpr std::int64_t full = limits::request_allowance * Conn::allowance_unit;

/// A lobby with one "Small" room that `members` greeted players are in; the
/// first of them (connection 1) owns it.
Server lobby_with_room(std::uint64_t members) {
    Server server = Server::make("Bench", Library::base_only(), 0);
    for (std::uint64_t conn = 1; conn <= members + 1; ++conn) {
        server.connect(conn);
        const std::string name = "Player" + std::to_string(conn);
        (void)server.receive(conn, up::Hello{PROTOCOL_VERSION, "1", name, name + "-0000-1111-2222",
                                             Library::base_fingerprint(), protocol::rules_value()});
    }
    RoomSettings settings;
    settings.size = MapSize::Small;
    settings.seed = 7;
    (void)server.receive(1, up::CreateRoom{"Bench", settings});
    for (RoomJob& job : server.take_jobs()) {
        Simulation world = job.world();
        (void)server.room_ready(std::move(job), std::move(world));
    }
    for (std::uint64_t conn = 2; conn <= members; ++conn) (void)server.receive(conn, up::JoinRoom{1});
    return server;
}

void lobby_join_leave(benchmark::State& state) {
    // Seven members; the eighth comes and goes.
    Server server = lobby_with_room(7);
    const std::uint64_t guest = 8;
    std::size_t messages = 0;
    for (auto _ : state) {
        server.conns.at(guest).allowance = full;
        Messages joined = server.receive(guest, up::JoinRoom{1});
        Messages left = server.receive(guest, up::LeaveRoom{});
        messages += joined.size() + left.size();
        benchmark::DoNotOptimize(joined.data());
        benchmark::DoNotOptimize(left.data());
    }
    state.counters["messages"] = static_cast<double>(messages) / static_cast<double>(state.iterations());
}
BENCHMARK(lobby_join_leave)->Unit(benchmark::kMicrosecond);

void lobby_chat_64(benchmark::State& state) {
    Server server = lobby_with_room(64);
    const std::string text = "Attack at dawn, the northern front holds; send the reserves east.";
    for (auto _ : state) {
        server.conns.at(1).allowance = full;
        Messages out = server.receive(1, up::Chat{text});
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(lobby_chat_64)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvane::net::lobby
