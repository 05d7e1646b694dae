// Throughput of the JSON writer and reader on a few megabytes of records.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/json.hpp"
#include "sim/world/date.hpp"
#include "sim/world/ids.hpp"
#include "sim/world/rng.hpp"

namespace corvane {
namespace {

struct Unit {
    DivisionId id;
    CountryId owner;
    std::string name;
    std::uint32_t strength = 0;
    std::int64_t balance = 0;
    std::optional<ArmyId> army;
    std::vector<ProvinceId> path;
    GameDate since;
    bool operator==(const Unit&) const = default;
    static constexpr std::string_view expecting = "struct Unit";
    template <class V>
    void reflect(V& v) {
        v("id", id);
        v("owner", owner);
        v("name", name);
        v("strength", strength);
        v("balance", balance);
        v("army", army);
        v("path", path);
        v("since", since);
    }
};

std::vector<Unit> make_units(std::size_t n) {
    Rng rng{42};
    std::vector<Unit> units(n);
    for (std::size_t i = 0; i < n; ++i) {
        Unit& u = units[i];
        u.id = DivisionId{static_cast<std::uint32_t>(i)};
        u.owner = CountryId{static_cast<std::uint16_t>(rng.below(22))};
        u.name = "Division " + std::to_string(i) + (i % 7 == 0 ? " \"Guard\"" : "");
        u.strength = rng.next_u32();
        u.balance = static_cast<std::int64_t>(rng.next_u64());
        if (rng.below(2) != 0) u.army = ArmyId{rng.below(500)};
        for (std::uint32_t k = rng.below(12); k > 0; --k) u.path.push_back(ProvinceId{rng.below(1240)});
        u.since = GameDate{-298056 + static_cast<std::int64_t>(rng.below(100000))};
    }
    return units;
}

const std::vector<Unit>& units() {
    static const std::vector<Unit> u = make_units(30000);
    return u;
}

void BM_JsonWrite(benchmark::State& state) {
    std::string out;
    for (auto _ : state) {
        out.clear();
        json::append(out, units());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}
BENCHMARK(BM_JsonWrite)->Unit(benchmark::kMillisecond);

void BM_JsonRead(benchmark::State& state) {
    const std::string text = json::to_string(units());
    for (auto _ : state) {
        auto r = json::from_string<std::vector<Unit>>(text);
        if (!r.ok()) state.SkipWithError(r.error().display().c_str());
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JsonRead)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane
