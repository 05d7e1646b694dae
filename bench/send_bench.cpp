// Delivery of the lobby's answers: one message broadcast to the 8 members of a
// room through `serve::send`, encoded once per member as the server does, for
// a small game message sent plain and for a large one sent compressed (about
// 100 KB on the wire). The writers are stand-ins that take every frame at once.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "net/library.hpp"
#include "net/lobby/server.hpp"
#include "net/protocol.hpp"
#include "server/peer.hpp"

namespace corvane::serve {
namespace {

constexpr std::uint64_t members = 8;

/// A text of `n` letters that compresses about as well as a world's JSON.
std::string letters(std::size_t n) {
    std::string text(n, 'a');
    std::uint32_t state = 2024;
    for (char& c : text) {
        state = state * 1664525u + 1013904223u;
        c = static_cast<char>('a' + (state >> 24) % 26);
    }
    return text;
}

net::lobby::Down small_message() {
    return net::lobby::down::Game{net::server_msg::Turn{
        -298033, true, {{1, cmd::MoveDivision{CountryId{3}, DivisionId{117}, ProvinceId{412}}}}}};
}

/// About 100 KB once compressed.
net::lobby::Down large_message() {
    return net::lobby::down::Chat{.from = "host", .text = letters(163'000)};
}

void broadcast(benchmark::State& state, const net::lobby::Down& message) {
    net::lobby::Server lobby = net::lobby::Server::make("Bench", net::Library::base_only(), 0);
    Outboxes outboxes;
    std::map<std::uint64_t, std::shared_ptr<FrameChannel>> channels;
    for (std::uint64_t id = 1; id <= members; ++id) {
        auto channel = std::make_shared<FrameChannel>();
        channels[id] = channel;
        outboxes.insert_or_assign(id, Outbox::make(channel));
        lobby.connect(id);
    }
    Totals totals;
    for (auto _ : state) {
        net::lobby::Messages messages;
        messages.reserve(members);
        for (std::uint64_t id = 1; id <= members; ++id) messages.emplace_back(id, message);
        send(outboxes, lobby, std::move(messages), totals);
        // The writers take the frames.
        for (auto& [id, channel] : channels) {
            while (channel->pop()) outboxes.at(id).backlog->fetch_sub(1);
        }
    }
    if (outboxes.size() != members || totals.dropped_slow_total != 0) state.SkipWithError("a member was dropped");
    state.SetItemsProcessed(static_cast<std::int64_t>(totals.messages_out_total));
    state.SetBytesProcessed(static_cast<std::int64_t>(totals.bytes_out_total));
    state.counters["frame_bytes"] = static_cast<double>(totals.bytes_out_total / totals.messages_out_total);
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(totals.messages_out_total), benchmark::Counter::kIsRate);
}

void send_broadcast_small(benchmark::State& state) { broadcast(state, small_message()); }
BENCHMARK(send_broadcast_small)->Unit(benchmark::kMicrosecond);

void send_broadcast_large(benchmark::State& state) { broadcast(state, large_message()); }
BENCHMARK(send_broadcast_large)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane::serve
