// Entering an online room on a player's machine: the work the engine's main
// thread does, in one frame, when the room's messages arrive. The room's
// content is built from the base pack and the received pack files (none: a
// room on the base content), then the host's welcome is joined, which restores
// the room's world from its snapshot (mostly generating the map again).
//
// - room_content: the content build alone.
// - room_entry/0 and room_entry/1: the content build and the join, for a
//   "Small" and a "Medium" room's new world.
//
// The welcome is copied outside the timed part (manual time).

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "net/client.hpp"
#include "net/game_msg.hpp"
#include "net/library.hpp"
#include "net/room_settings.hpp"
#include "sim/content/content.hpp"
#include "sim/game/simulation.hpp"

namespace corvane::net {
namespace {

using Clock = std::chrono::steady_clock;

/// The packs a room on the base content sends: none.
const std::vector<std::map<std::string, std::string>> no_packs;

/// The welcome a host sends a newcomer to a new room of this size.
const ServerMsg& welcome_of(MapSize size) {
    static std::map<MapSize, ServerMsg> made;
    auto found = made.find(size);
    if (found == made.end()) {
        const std::shared_ptr<const content::Content> base = content::Content::base();
        const Simulation world = Simulation::with_content(params_with(size, 1936, *base), base);
        found = made.emplace(size, server_msg::Welcome{PROTOCOL_VERSION, 1, std::nullopt, 1, true,
                                                       Snapshot::of(world)})
                    .first;
    }
    return found->second;
}

void room_content(benchmark::State& state) {
    for (auto _ : state) {
        auto content = library::load_room_content(no_packs);
        if (!content) state.SkipWithError("the base content does not load");
        benchmark::DoNotOptimize(content);
    }
}
BENCHMARK(room_content)->Unit(benchmark::kMillisecond);

void room_entry(benchmark::State& state) {
    const MapSize size = static_cast<MapSize>(state.range(0));
    const ServerMsg& welcome = welcome_of(size);
    for (auto _ : state) {
        ServerMsg message = welcome;
        const Clock::time_point start = Clock::now();
        auto content = library::load_room_content(no_packs);
        if (!content) {
            state.SkipWithError("the base content does not load");
            return;
        }
        auto joined = Client::join(std::move(message), std::move(content).value());
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (!joined) {
            state.SkipWithError("the welcome was not joined");
            return;
        }
        benchmark::DoNotOptimize(joined);
    }
    state.SetLabel(size == MapSize::Small ? "Small" : "Medium");
}
BENCHMARK(room_entry)
    ->Arg(static_cast<int>(MapSize::Small))
    ->Arg(static_cast<int>(MapSize::Medium))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane::net
