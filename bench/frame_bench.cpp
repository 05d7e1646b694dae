// Message frames of the game protocol: the welcome a player receives on entering
// a room of the default new game (its whole world, sent compressed), encoded and
// decoded, and a small turn sent plain, there and back.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/json.hpp"
#include "net/game_msg.hpp"
#include "net/protocol.hpp"
#include "sim/game/simulation.hpp"

namespace corvane::net {
namespace {

/// The welcome of a player joining the default new game with the first country.
const ServerMsg& welcome() {
    static const ServerMsg message = [] {
        const Simulation sim = Simulation::make(MapGenParams::defaults());
        return ServerMsg{server_msg::Welcome{PROTOCOL_VERSION, 1, CountryId{0}, 2, false, Snapshot::of(sim)}};
    }();
    return message;
}

void sizes(benchmark::State& state, const std::vector<std::uint8_t>& frame) {
    state.counters["json_bytes"] = static_cast<double>(json::to_string(welcome()).size());
    state.counters["frame_bytes"] = static_cast<double>(frame.size());
}

void frame_encode_welcome(benchmark::State& state) {
    const ServerMsg& message = welcome();
    std::vector<std::uint8_t> frame;
    for (auto _ : state) {
        frame = protocol::encode(message);
        benchmark::DoNotOptimize(frame.data());
    }
    sizes(state, frame);
}
BENCHMARK(frame_encode_welcome)->Unit(benchmark::kMillisecond);

void frame_decode_welcome(benchmark::State& state) {
    const std::vector<std::uint8_t> frame = protocol::encode(welcome());
    for (auto _ : state) {
        auto message = protocol::decode<ServerMsg>(frame);
        if (!message.ok()) state.SkipWithError("the welcome does not decode");
        benchmark::DoNotOptimize(message);
    }
    sizes(state, frame);
}
BENCHMARK(frame_decode_welcome)->Unit(benchmark::kMillisecond);

void frame_turn_roundtrip(benchmark::State& state) {
    const ServerMsg turn = server_msg::Turn{
        -298033,
        true,
        {{1, cmd::MoveDivision{CountryId{3}, DivisionId{117}, ProvinceId{412}}},
         {2, cmd::DeclareWar{CountryId{5}, CountryId{8}}},
         {0, cmd::SetAi{CountryId{3}, false}}}};
    for (auto _ : state) {
        const std::vector<std::uint8_t> frame = protocol::encode(turn);
        auto back = protocol::decode<ServerMsg>(frame);
        benchmark::DoNotOptimize(back);
    }
}
BENCHMARK(frame_turn_roundtrip)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvane::net
