// Lockstep play on the default new game, each iteration the game's first day
// from the same starting world (copied outside the timed part):
//
// - sim_day: 24 game hours and one checksum, what every party of a game does
//   per game day; the yardstick of the others.
// - client_replay_day: a client replaying the day's 24 queued turns, the
//   checkpoint's checksum included; `per_sim_day` is its time over sim_day's.
// - lockstep_day_4_seats: a host and 4 spectator seats through frames of 1/60 s
//   at the fastest speed for one game day, every message framed and read back;
//   `per_sim_day` over sim_day's.
// - client_load_snapshot: a snapshot's frame read and its world restored
//   (mostly the map generated again).
//
// The times are measured around the timed part alone (manual time), so that the
// copies between iterations cost nothing; the ratios compare means of one run.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "net/client.hpp"
#include "net/game_msg.hpp"
#include "net/host.hpp"
#include "net/lockstep_game.hpp"
#include "net/protocol.hpp"
#include "sim/game/simulation.hpp"
#include "sim/gen/mapgen.hpp"

namespace corvane::net {
namespace {

using Clock = std::chrono::steady_clock;

const Simulation& default_game() {
    static const Simulation game = Simulation::make(MapGenParams::defaults());
    return game;
}

/// The mean seconds of one sim_day in this run; none before it ran.
std::optional<double> sim_day_seconds;

/// Seconds since `start`, given to the benchmark as the iteration's time.
double lap(benchmark::State& state, Clock::time_point start) {
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    return seconds;
}

void report_ratio(benchmark::State& state, double total) {
    if (sim_day_seconds && state.iterations() > 0) {
        state.counters["per_sim_day"] = total / static_cast<double>(state.iterations()) / *sim_day_seconds;
    }
}

void sim_day(benchmark::State& state) {
    double total = 0.0;
    for (auto _ : state) {
        Simulation sim = default_game();
        const Clock::time_point start = Clock::now();
        for (int hour = 0; hour < 24; ++hour) benchmark::DoNotOptimize(sim.tick());
        benchmark::DoNotOptimize(sim.checksum());
        total += lap(state, start);
    }
    sim_day_seconds = total / static_cast<double>(state.iterations());
}
BENCHMARK(sim_day)->UseManualTime()->Unit(benchmark::kMillisecond);

void client_replay_day(benchmark::State& state) {
    const std::int64_t first = default_game().state.date.hours;
    double total = 0.0;
    std::size_t checksums = 0;
    for (auto _ : state) {
        Simulation sim = default_game();
        Client client;
        client.content = sim.content;
        for (std::int64_t h = 0; h < 24; ++h) client.turns.push_back(QueuedTurn{first + h, true, {}});
        const Clock::time_point start = Clock::now();
        auto reports = client.update(sim, 480);
        benchmark::DoNotOptimize(reports);
        total += lap(state, start);
        checksums += client.outbox.size();
    }
    state.counters["checksums"] = static_cast<double>(checksums) / static_cast<double>(state.iterations());
    report_ratio(state, total);
}
BENCHMARK(client_replay_day)->UseManualTime()->Unit(benchmark::kMillisecond);

void lockstep_day_4_seats(benchmark::State& state) {
    static const testing::LockstepGame prepared = [] {
        testing::LockstepGame game(default_game());
        game.record = false;
        for (int i = 0; i < 4; ++i) game.join(std::nullopt);
        (void)game.host.set_time(4, false);
        return game;
    }();
    const std::int64_t day_end = prepared.host.sim.state.date.hours + 24;
    double total = 0.0;
    std::size_t frames = 0;
    for (auto _ : state) {
        testing::LockstepGame game = prepared;
        const Clock::time_point start = Clock::now();
        while (game.host.sim.state.date.hours < day_end) {
            game.step(1.0 / 60.0);
            ++frames;
        }
        total += lap(state, start);
        if (game.host.sim.state.date.hours != day_end || !game.all_agree()) {
            state.SkipWithError("the seats did not play the host's day");
            return;
        }
    }
    state.counters["frames"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
    report_ratio(state, total);
}
BENCHMARK(lockstep_day_4_seats)->UseManualTime()->Unit(benchmark::kMillisecond);

void client_load_snapshot(benchmark::State& state) {
    const std::vector<std::uint8_t> frame =
        protocol::encode(ServerMsg{server_msg::Snapshot{Snapshot::of(default_game())}});
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        auto msg = protocol::decode<ServerMsg>(frame, limits::down_inflate);
        if (!msg) {
            state.SkipWithError("the snapshot's frame did not read");
            return;
        }
        auto* snapshot = std::get_if<server_msg::Snapshot>(&msg.value());
        auto sim = Simulation::from_save(std::move(snapshot->value.save), default_game().content);
        benchmark::DoNotOptimize(sim);
        (void)lap(state, start);
    }
    state.counters["frame_bytes"] = static_cast<double>(frame.size());
}
BENCHMARK(client_load_snapshot)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane::net
