// The content library: the content load a game server's thread pays for every
// room it opens (the base pack alone), and the load a player pays when the
// pack files of a room arrive (one pack with a map over the base pack).

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "net/library.hpp"
#include "net/library_fixture.hpp"

namespace {

using corvane::net::Library;

void library_room_base(benchmark::State& state) {
    const Library library = Library::base_only();
    for (auto _ : state) {
        auto room = library.room({});
        if (!room) state.SkipWithError("the base content does not load");
        benchmark::DoNotOptimize(room);
    }
}
BENCHMARK(library_room_base)->Unit(benchmark::kMillisecond);

void library_load_room_content(benchmark::State& state) {
    auto library = Library::with_packs({corvane::net::fixture::pack_b()});
    if (!library) {
        state.SkipWithError("the pack is refused");
        return;
    }
    auto room = library->room(std::vector<std::string>{"B"});
    if (!room) {
        state.SkipWithError("the room does not load");
        return;
    }
    for (auto _ : state) {
        auto content = corvane::net::library::load_room_content(room->files);
        if (!content || (*content)->fingerprint != room->content->fingerprint) {
            state.SkipWithError("the player's content differs");
        }
        benchmark::DoNotOptimize(content);
    }
}
BENCHMARK(library_load_room_content)->Unit(benchmark::kMillisecond);

}  // namespace
