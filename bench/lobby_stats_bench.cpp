// The statistics of every room of a busy lobby, as the server loop asks for
// them once a second: 32 rooms, each a copy of the default new game played a
// month (outside the timed part), with 8 members each (seven players of
// different countries, one spectator). One iteration is the statistics of all
// 32 rooms; the comparison is one Power::of per living country of every room.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "net/lobby/stats.hpp"
#include "sim/economy/economy.hpp"
#include "sim/game/simulation.hpp"
#include "sim/gen/mapgen.hpp"

namespace corvane::net::lobby {
namespace {

constexpr std::size_t room_count = 32;
constexpr std::size_t members_per_room = 8;

struct BenchRoom {
    Simulation sim;
    RoomSettings settings;
    std::string name;
    std::vector<MemberFacts> members;
};

struct Lobby {
    std::vector<std::string> names;  // the players' names, viewed by the members
    std::vector<BenchRoom> rooms;
};

const Lobby& lobby() {
    static const Lobby l = [] {
        Simulation game = Simulation::make(MapGenParams::defaults());
        for (int hour = 0; hour < 30 * 24; ++hour) game.tick();
        Lobby out;
        for (std::size_t i = 0; i < room_count * members_per_room; ++i) out.names.push_back("Player " + std::to_string(i));
        const std::size_t countries = game.state.countries.size();
        for (std::size_t r = 0; r < room_count; ++r) {
            BenchRoom room{game, RoomSettings{MapSize::Medium, r, {"base-extras"}, GameMode::Free},
                           "Room " + std::to_string(r), {}};
            for (std::size_t m = 0; m < members_per_room; ++m) {
                MemberFacts member{out.names[r * members_per_room + m], std::nullopt};
                if (m + 1 < members_per_room) member.country = CountryId{static_cast<std::uint16_t>((r + m) % countries)};
                room.members.push_back(member);
            }
            out.rooms.push_back(std::move(room));
        }
        return out;
    }();
    return l;
}

void lobby_room_stats(benchmark::State& state) {
    const Lobby& l = lobby();
    for (auto _ : state) {
        std::vector<RoomStats> stats;
        stats.reserve(l.rooms.size());
        for (std::size_t r = 0; r < l.rooms.size(); ++r) {
            const BenchRoom& room = l.rooms[r];
            const RoomFacts facts{.id = static_cast<std::uint32_t>(r + 1),
                                  .name = room.name,
                                  .owner_name = room.members.front().name.value_or(""),
                                  .settings = room.settings,
                                  .started = true,
                                  .paused = false,
                                  .speed = 2,
                                  .now = 3600.0,
                                  .members = room.members};
            stats.push_back(room_stats_of(facts, room.sim.geo, room.sim.state));
        }
        benchmark::DoNotOptimize(stats.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(lobby_room_stats)->Unit(benchmark::kMillisecond);

void lobby_power_of_each_country(benchmark::State& state) {
    const Lobby& l = lobby();
    for (auto _ : state) {
        for (const BenchRoom& room : l.rooms) {
            for (const Country& c : room.sim.state.countries) {
                if (c.alive) benchmark::DoNotOptimize(Power::of(room.sim.geo, room.sim.state, c.id));
            }
        }
    }
}
BENCHMARK(lobby_power_of_each_country)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane::net::lobby
