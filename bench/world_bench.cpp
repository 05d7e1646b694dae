// Writing, checksumming and reading back worlds of the default game's size: the
// starting world of the default new game and a mid-game world (world_fixture.hpp).

#include <benchmark/benchmark.h>

#include <string>

#include "core/json.hpp"
#include "world_fixture.hpp"

namespace corvane {
namespace {

using bench::mid_game;
using bench::new_game;

using WorldOf = const WorldState& (*)();

// Each iteration clears and refills the same string, so its storage is reused rather than built
// anew each time. Every iteration writes the same world, so the last output size times the
// iteration count gives the bytes written for the throughput figure; the "bytes" counter reports
// one world's size.
void world_write(benchmark::State& state, WorldOf world) {
    std::string out;
    for (auto _ : state) {
        out.clear();
        json::append(out, world());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
    state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK_CAPTURE(world_write, new_game, new_game)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(world_write, mid_game, mid_game)->Unit(benchmark::kMicrosecond);

// The world is serialized once, outside the loop, only to learn its JSON size, so throughput here
// is comparable with the write and read benchmarks. XOR-ing each result into `hash` keeps every
// checksum call in use, and `buffer` is handed back each time for reuse.
void world_checksum(benchmark::State& state, WorldOf world) {
    const std::size_t bytes = json::to_string(world()).size();
    std::string buffer;
    std::uint64_t hash = 0;
    for (auto _ : state) {
        hash ^= checksum(world(), buffer);
        benchmark::DoNotOptimize(hash);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK_CAPTURE(world_checksum, new_game, new_game)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(world_checksum, mid_game, mid_game)->Unit(benchmark::kMicrosecond);

// The text is made once before timing, so each iteration measures only parsing. A failed parse
// stops the benchmark with the error's display text as the reason.
void world_read(benchmark::State& state, WorldOf world) {
    const std::string text = json::to_string(world());
    for (auto _ : state) {
        auto r = json::from_string<WorldState>(text);
        if (!r.ok()) state.SkipWithError(r.error().display().c_str());
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK_CAPTURE(world_read, new_game, new_game)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(world_read, mid_game, mid_game)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvane
