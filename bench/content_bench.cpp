// Loading the built-in base pack: parsing its TOML texts, merging and
// resolving them and computing the fingerprint.

#include <benchmark/benchmark.h>

#include <array>

#include "sim/content/base.hpp"
#include "sim/content/content.hpp"
#include "sim/content/pack.hpp"

namespace {

void BM_LoadBasePack(benchmark::State& state) {
    const std::array<corvane::content::PackSource, 1> sources{corvane::content::base_source()};
    std::size_t bytes = 0;
    for (const auto& [name, text] : sources[0].files) bytes += text.size();
    for (auto _ : state) {
        auto content = corvane::content::Content::load(sources);
        if (!content) state.SkipWithError("the base pack does not load");
        benchmark::DoNotOptimize(content);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_LoadBasePack)->Unit(benchmark::kMicrosecond);

}  // namespace
