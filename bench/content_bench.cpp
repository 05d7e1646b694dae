// Loading content packs: the built-in base pack, and packs from outside built
// to cost time or memory (a large add-on, amount tables at and far beyond their
// bound, the longest text of the densest values accepted). Each hostile case
// reports the process's peak memory; run one case per process to read it.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <array>
#include <string>
#include <vector>

#include "sim/content/base.hpp"
#include "sim/content/content.hpp"
#include "sim/content/pack.hpp"
#include "sim/content/resolve.hpp"
#include "sim/content/toml.hpp"

namespace {

using corvane::content::Content;
using corvane::content::PackSource;

void BM_LoadBasePack(benchmark::State& state) {
    const std::array<PackSource, 1> sources{corvane::content::base_source()};
    std::size_t bytes = 0;
    for (const auto& [name, text] : sources[0].files) bytes += text.size();
    for (auto _ : state) {
        auto content = Content::load(sources);
        if (!content) state.SkipWithError("the base pack does not load");
        benchmark::DoNotOptimize(content);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_LoadBasePack)->Unit(benchmark::kMicrosecond);

/// An add-on requiring the base pack, with the given files.
PackSource add_on(std::string id, std::vector<std::pair<std::string, std::string>> files) {
    PackSource pack;
    pack.files["pack.toml"] = "id = \"" + id + "\"\nname = \"A\"\nversion = \"1\"\nrequires = [\"base\"]\n";
    for (auto& [name, text] : files) pack.files[name] = std::move(text);
    return pack;
}

/// `count` records "{prefix}{i}" under `key`, each with `extra` fields.
std::string records(std::string_view key, std::string_view prefix, std::size_t count, std::string_view extra) {
    std::string text = std::string(key) + " = [\n";
    for (std::size_t i = 0; i < count; ++i) {
        text += "{ id = \"" + std::string(prefix) + std::to_string(i) + "\"" + std::string(extra) + " },\n";
    }
    return text + "]\n";
}

/// Loads the sources once per iteration; `accepted` is whether the load must succeed.
void load(benchmark::State& state, const std::vector<PackSource>& sources, bool accepted) {
    std::size_t bytes = 0;
    for (const PackSource& s : sources) {
        for (const auto& [name, text] : s.files) bytes += text.size();
    }
    for (auto _ : state) {
        auto content = Content::load(sources);
        if (content.ok() != accepted) {
            state.SkipWithError(content.ok() ? "loaded" : content.error().display().c_str());
            break;
        }
        benchmark::DoNotOptimize(content);
    }
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.counters["text_MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
}

// 60,000 new resources merged by id into the base pack's list, then resolved.
void BM_LoadLargeAddOn(benchmark::State& state) {
    const std::vector<PackSource> sources{
        corvane::content::base_source(),
        add_on("large", {{"resources.toml", records("resource", "extra", 60'000, ", name = \"R\"")}})};
    load(state, sources, true);
}
BENCHMARK(BM_LoadLargeAddOn)->Unit(benchmark::kMillisecond)->Iterations(1);

// Resources x equipment lines: 2,048 x 4,000 fills the amount tables to just
// below their bound and loads; 12,000 x 12,000 (1.2 MB) and 30,000 x 30,000
// (2.8 MB) are refused before any table is built.
void BM_LoadDenseBound(benchmark::State& state) {
    const auto n_resources = static_cast<std::size_t>(state.range(0));
    const auto n_equipment = static_cast<std::size_t>(state.range(1));
    const std::vector<PackSource> sources{
        corvane::content::base_source(),
        add_on("dense", {{"resources.toml", records("resource", "extra", n_resources, ", name = \"R\"")},
                         {"equipment.toml", records("equipment", "extra", n_equipment,
                                                    ", name = \"E\", unit = \"u\", cost = 1")}})};
    load(state, sources, n_resources * n_equipment < corvane::content::max_table_amounts);
}
BENCHMARK(BM_LoadDenseBound)
    ->Args({2'048, 4'000})
    ->Args({12'000, 12'000})
    ->Args({30'000, 30'000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// 64 MiB of text at the densest values accepted: one value per 24 bytes, in a
// file of the largest size and a second add-on's file of 16 MiB.
void BM_LoadDensestText(benchmark::State& state) {
    const auto text = [](std::size_t bytes) {
        std::string t = "ignored = [";
        while (t.size() + 32 < bytes) t += "{}                     ,";
        return t + "]\n";
    };
    const std::vector<PackSource> sources{corvane::content::base_source(),
                                          add_on("first", {{"news.toml", text(corvane::content::toml::max_document_bytes)}}),
                                          add_on("second", {{"news.toml", text(std::size_t{16} << 20)}})};
    load(state, sources, true);
}
BENCHMARK(BM_LoadDensestText)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
