// The lockstep host on the default new game: one 50 ms step of the lobby's
// clock at the fastest speed (12 turns, each turn's message framed once as the
// lobby sends it), a snapshot made and framed for one player on the default
// map and on the largest room map, and one order received from a player.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "net/game_msg.hpp"
#include "net/host.hpp"
#include "net/protocol.hpp"
#include "sim/game/simulation.hpp"
#include "sim/gen/mapgen.hpp"

namespace corvane::net {
namespace {

const Simulation& default_game() {
    static const Simulation game = Simulation::make(MapGenParams::defaults());
    return game;
}

/// The largest room map: 2800 × 1400 cells, 3200 land and 360 sea provinces, 48 countries.
const Simulation& huge_game() {
    static const Simulation game = Simulation::make(MapGenParams{1936, 2800, 1400, 0.42f, 3200, 360, 48, std::nullopt});
    return game;
}

const ServerMsg& message_of(const Outgoing& out) {
    return std::visit([](const auto& o) -> const ServerMsg& { return o.msg; }, out);
}

void host_step_speed4(benchmark::State& state) {
    Host host(default_game());
    (void)host.set_time(4, false);
    std::size_t turns = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::vector<Outgoing> out = host.advance(0.05);
        for (const Outgoing& o : out) {
            const std::vector<std::uint8_t> frame = protocol::encode(message_of(o));
            bytes += frame.size();
            benchmark::DoNotOptimize(frame.data());
        }
        turns += out.size();
    }
    state.counters["turns_per_step"] = static_cast<double>(turns) / static_cast<double>(state.iterations());
    state.counters["frame_bytes"] = static_cast<double>(bytes) / static_cast<double>(turns);
    state.counters["game_days"] = static_cast<double>(host.sim.state.date.hours - default_game().state.date.hours) / 24.0;
}
BENCHMARK(host_step_speed4)->Unit(benchmark::kMillisecond);

void host_snapshot(benchmark::State& state, const Simulation& game) {
    const Host host(game);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const ServerMsg message = server_msg::Snapshot{Snapshot::of(host.sim)};
        const std::vector<std::uint8_t> frame = protocol::encode(message);
        bytes = frame.size();
        benchmark::DoNotOptimize(frame.data());
    }
    state.counters["frame_bytes"] = static_cast<double>(bytes);
}
BENCHMARK_CAPTURE(host_snapshot, medium, default_game())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(host_snapshot, huge, huge_game())->Unit(benchmark::kMillisecond);

void host_receive_order(benchmark::State& state) {
    Host host(default_game());
    // A player holding one army, so that the host looks up the ordered
    // division's army: the slowest way an order passes.
    const ArmyId army{3};
    const CountryId country = host.sim.state.army(army)->owner;
    const std::uint32_t player = host.join(country)->first;
    Roles roles;
    roles.armies = {army};
    (void)host.set_roles(player, roles);
    (void)host.advance(0.0);
    std::optional<DivisionId> division;
    for (const Division& d : host.sim.state.divisions) {
        if (d.army == army) division = d.id;
    }
    if (!division) {
        state.SkipWithError("the army has no division");
        return;
    }
    const ClientMsg order = client_msg::Command{cmd::MoveDivision{country, *division, ProvinceId{0}}};

    for (auto _ : state) {
        std::vector<Outgoing> out = host.receive(player, order);
        benchmark::DoNotOptimize(out.data());
        if (host.pending.size() == 1000) {
            // The orders go out with a turn before the player's bound is reached.
            state.PauseTiming();
            (void)host.advance(0.0);
            state.ResumeTiming();
        }
    }
}
BENCHMARK(host_receive_order);

}  // namespace
}  // namespace corvane::net
