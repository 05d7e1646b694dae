// Throughput of the JSON writer and reader, and of the world checksum, measured
// side by side with other contenders on the same data in the same run.
//
// The world benchmarks take the default new game's starting world and a mid-game
// world (see world_fixture.hpp beside this file). Each iteration runs every
// contender once, in turn, so that a machine busy with other work slows all of
// them alike; the figures come from each contender's fastest pass. Counters:
// MB/s per contender and the ratio of the project's speed to the other's (above
// 1 means the project's code is faster).
//
// With RapidJSON installed the writer is compared with its Writer<StringBuffer>
// writing the same bytes, and the reader with its Document::Parse (which only
// builds a tree, while the project's reader builds and checks the typed world).
// The checksum is always compared with a plain byte-serial FNV-1a over the text.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "core/hash.hpp"
#include "core/json.hpp"
#include "sim/base/date.hpp"
#include "sim/base/ids.hpp"
#include "sim/base/rng.hpp"
#include "world_fixture.hpp"

#ifdef CORVANE_BENCH_RAPIDJSON
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#endif

namespace corvane {
namespace {

// ---------------------------------------------------------------------------
// Records of a few megabytes: plain throughput of the codecs

struct Unit {
    // Each Unit is one record of the throughput benchmarks; the members mix ids, a string,
    // integers of both signs, an optional, a list and a date.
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

// The fixed seed 42 yields the same records in every run. Names for i divisible by 7 (0, 7, 14, …)
// carry embedded quotes, so the writer's escaping path runs. About half the units get an army, and
// each path holds as many province ids as rng.below(12) returns (none when it returns 0).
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
    // Built once on first call and shared by both record benchmarks, so the reader parses exactly
    // what the writer produces.
    static const std::vector<Unit> u = make_units(30000);
    return u;
}

void BM_JsonWrite(benchmark::State& state) {
    std::string out;
    for (auto _ : state) {
        // clear() empties the string without releasing its storage, so passes after the first
        // append into capacity already reserved.
        out.clear();
        json::append(out, units());
        benchmark::DoNotOptimize(out.data());
    }
    // Every pass writes the same bytes, so the total is the last output's size times the iteration
    // count.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}
BENCHMARK(BM_JsonWrite)->Unit(benchmark::kMillisecond);

void BM_JsonRead(benchmark::State& state) {
    // Serialised once before the loop; only parsing is timed.
    const std::string text = json::to_string(units());
    for (auto _ : state) {
        auto r = json::from_string<std::vector<Unit>>(text);
        if (!r.ok()) state.SkipWithError(r.error().display().c_str());
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JsonRead)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// Contenders taking turns

/// The fastest pass of one contender.
class Best {
public:
    template <class F>
    void time(F&& f) {
        const auto start = std::chrono::steady_clock::now();
        f();
        const auto stop = std::chrono::steady_clock::now();
        seconds_ = std::min(seconds_, std::chrono::duration<double>(stop - start).count());
    }
    // Bytes over the best seconds, in millions: 30,000,000 bytes in 0.05 s gives 600 MB/s.
    double mb_per_s(std::size_t bytes) const { return static_cast<double>(bytes) / seconds_ / 1e6; }
    double seconds() const { return seconds_; }

private:
    // Starts huge so the first timed pass always replaces it.
    double seconds_ = 1e300;
};

void report(benchmark::State& state, std::size_t bytes, const char* ours_name, const Best& ours,
            const char* theirs_name, const Best& theirs) {
    state.counters[ours_name] = ours.mb_per_s(bytes);
    state.counters[theirs_name] = theirs.mb_per_s(bytes);
    // Their best time over ours: their 0.02 s against our 0.01 s gives 2, meaning the project's
    // code ran twice as fast.
    state.counters["ratio"] = theirs.seconds() / ours.seconds();
    state.counters["bytes"] = static_cast<double>(bytes);
}

/// The same FNV-1a 64 as the checksum, one byte after the other over a finished text.
[[gnu::noinline]] std::uint64_t plain_fnv1a64_padded(std::string_view bytes) {
    std::uint64_t hash = fnv_offset;
    for (const char c : bytes) {
        // The unsigned char cast stops bytes above 0x7F from sign-extending into the upper bits of
        // the hash.
        hash ^= static_cast<unsigned char>(c);
        hash *= fnv_prime;
    }
    // Multiplies once more per byte missing up to a multiple of 8, the same as hashing zero bytes,
    // since xor with 0 changes nothing. For 13 bytes the loop runs at n = 13, 14 and 15, ending on
    // 16.
    for (std::size_t n = bytes.size(); n % 8 != 0; ++n) hash *= fnv_prime;
    return hash;
}

using WorldOf = const WorldState& (*)();

// The JSON text is made once. Each iteration times the project's checksum over the live world
// (reusing buffer) and the plain hash over the finished text, one after the other.
void checksum_vs_hash(benchmark::State& state, WorldOf world) {
    const std::string text = json::to_string(world());
    std::string buffer;
    Best ours;
    Best hash;
    for (auto _ : state) {
        std::uint64_t a = 0;
        std::uint64_t b = 0;
        ours.time([&] { a = checksum(world(), buffer); });
        hash.time([&] { b = plain_fnv1a64_padded(text); });
        // Equal results show the checksum equals this padded FNV-1a of the world's JSON text; any
        // difference stops the benchmark.
        if (a != b) state.SkipWithError("the checksum differs from the hash of the text");
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
    }
    report(state, text.size(), "checksum_MB/s", ours, "hash_MB/s", hash);
}
BENCHMARK_CAPTURE(checksum_vs_hash, new_game, bench::new_game)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_CAPTURE(checksum_vs_hash, mid_game, bench::mid_game)->Unit(benchmark::kMillisecond)->MinTime(1.0);

#ifdef CORVANE_BENCH_RAPIDJSON

// Walks a value the way the project's codecs do and writes it with RapidJSON, so
// that both writers produce the same bytes from the same records.
template <class W, class T>
void rj_write(W& w, const T& value);

template <class W>
struct RjFieldWriter {
    W& w;
    // Options after the member select omissions. With skip_none, an empty member writes no key;
    // with skip_default, a member equal to a default-constructed M writes no key.
    template <class M, class... O>
    void operator()(std::string_view key, const M& member, const O&...) {
        if constexpr (json::has_skip_none<O...>) {
            if (!member) return;
        }
        if constexpr (json::has_skip_default<O...>) {
            if (member == M{}) return;
        }
        w.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
        rj_write(w, member);
    }
};

// Type traits that let rj_write pick a RapidJSON form for each kind of value at compile time.
template <class T>
struct is_vector_or_array : std::false_type {};
template <class T>
struct is_vector_or_array<std::vector<T>> : std::true_type {};
template <class T, std::size_t N>
struct is_vector_or_array<std::array<T, N>> : std::true_type {};
template <class T>
struct is_tuple_like : std::false_type {};
template <class... T>
struct is_tuple_like<std::tuple<T...>> : std::true_type {};
template <class A, class B>
struct is_tuple_like<std::pair<A, B>> : std::true_type {};
template <class T>
struct is_id : std::false_type {};
template <class Tag, class Rep>
struct is_id<Id<Tag, Rep>> : std::true_type {};
template <class T>
struct is_variant : std::false_type {};
template <class... A>
struct is_variant<std::variant<A...>> : std::true_type {};
template <class T>
struct is_text_map : std::false_type {};
template <class V>
struct is_text_map<std::map<std::string, V>> : std::true_type {};

template <class W>
void rj_string(W& w, std::string_view s) {
    w.String(s.data(), static_cast<rapidjson::SizeType>(s.size()));
}

template <class W, class T>
void rj_write(W& w, const T& value) {
    // bool is tested before the integral branch because bool is itself an integral type and would
    // otherwise be written as a number.
    if constexpr (std::is_same_v<T, bool>) {
        w.Bool(value);
    } else if constexpr (std::is_integral_v<T>) {
        // Signed integers widen to Int64 and unsigned ones to Uint64, so every width is written as
        // a plain number.
        if constexpr (std::is_signed_v<T>) w.Int64(value);
        else w.Uint64(value);
    } else if constexpr (std::is_floating_point_v<T>) {
        w.Double(value);
    } else if constexpr (std::is_same_v<T, std::string>) {
        rj_string(w, value);
    } else if constexpr (is_id<T>::value) {
        // An Id of any tag or representation is written as its bare value.
        w.Uint64(value.value);
    } else if constexpr (json::is_optional<T>::value) {
        if (value) rj_write(w, *value);
        else w.Null();
    } else if constexpr (is_vector_or_array<T>::value) {
        w.StartArray();
        // For std::vector<bool> the loop yields proxy objects; the cast turns each into a bool, so
        // the bool branch is picked.
        for (const auto& item : value) rj_write(w, static_cast<const typename T::value_type&>(item));
        w.EndArray();
    } else if constexpr (is_tuple_like<T>::value) {
        w.StartArray();
        // The fold expression writes the tuple's elements in order into one JSON array.
        std::apply([&w](const auto&... item) { (rj_write(w, item), ...); }, value);
        w.EndArray();
    } else if constexpr (is_text_map<T>::value) {
        w.StartObject();
        for (const auto& [k, v] : value) {
            w.Key(k.data(), static_cast<rapidjson::SizeType>(k.size()));
            rj_write(w, v);
        }
        w.EndObject();
    } else if constexpr (json::Record<T>) {
        w.StartObject();
        RjFieldWriter<W> fw{w};
        // reflect is not const; the const_cast lets it run over a const record, and RjFieldWriter
        // only reads the members it is handed.
        const_cast<T&>(value).reflect(fw);
        w.EndObject();
    } else if constexpr (json::UnitEnum<T>) {
        // Writes an enumerator as the name found at the index equal to its underlying value.
        rj_string(w, enum_names(value)[static_cast<std::size_t>(value)]);
    } else if constexpr (is_variant<T>::value) {
        // Record and newtype alternatives become a one-key object keyed by the alternative's
        // variant_name. Any other alternative is written as that name as a string.
        std::visit(
            [&w](const auto& alt) {
                using Alt = std::decay_t<decltype(alt)>;
                if constexpr (json::Record<Alt>) {
                    w.StartObject();
                    w.Key(Alt::variant_name.data(), static_cast<rapidjson::SizeType>(Alt::variant_name.size()));
                    rj_write(w, alt);
                    w.EndObject();
                } else if constexpr (json::NewtypeAlternative<Alt>) {
                    w.StartObject();
                    w.Key(Alt::variant_name.data(), static_cast<rapidjson::SizeType>(Alt::variant_name.size()));
                    rj_write(w, alt.value);
                    w.EndObject();
                } else {
                    rj_string(w, Alt::variant_name);
                }
            },
            value);
    } else {
        // The condition depends on T, so the assertion fires only for a type that reaches this
        // branch.
        static_assert(sizeof(T) == 0, "no RapidJSON form for this type");
    }
}

void writer_vs_rapidjson(benchmark::State& state, WorldOf world) {
    std::string ours_out;
    rapidjson::StringBuffer theirs_out;
    Best ours;
    Best theirs;
    for (auto _ : state) {
        ours.time([&] {
            ours_out.clear();
            json::append(ours_out, world());
        });
        theirs.time([&] {
            theirs_out.Clear();
            // A new Writer is built on the cleared buffer in every pass, so its setup is timed
            // along with the writing.
            rapidjson::Writer<rapidjson::StringBuffer> w(theirs_out);
            rj_write(w, world());
        });
        benchmark::DoNotOptimize(ours_out.data());
        benchmark::DoNotOptimize(theirs_out.GetString());
    }
    // Checked once after the loop, on the last pass's output; unequal bytes would make the speeds
    // incomparable.
    if (std::string_view(theirs_out.GetString(), theirs_out.GetSize()) != ours_out) {
        state.SkipWithError("RapidJSON wrote other bytes");
    }
    // The byte count is the project's output size, which the check above ties to RapidJSON's.
    report(state, ours_out.size(), "writer_MB/s", ours, "rapidjson_MB/s", theirs);
}
BENCHMARK_CAPTURE(writer_vs_rapidjson, new_game, bench::new_game)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_CAPTURE(writer_vs_rapidjson, mid_game, bench::mid_game)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void reader_vs_rapidjson(benchmark::State& state, WorldOf world) {
    const std::string text = json::to_string(world());
    Best ours;
    Best theirs;
    for (auto _ : state) {
        ours.time([&] {
            // The project's reader produces a typed, checked WorldState, not just a tree.
            auto r = json::from_string<WorldState>(text);
            if (!r.ok()) state.SkipWithError(r.error().display().c_str());
            benchmark::DoNotOptimize(r);
        });
        theirs.time([&] {
            // A new Document in every pass, so building its tree from nothing is counted each
            // time.
            rapidjson::Document d;
            d.Parse(text.data(), text.size());
            if (d.HasParseError()) state.SkipWithError("RapidJSON refused the text");
            benchmark::DoNotOptimize(d);
        });
    }
    report(state, text.size(), "reader_MB/s", ours, "rapidjson_MB/s", theirs);
}
BENCHMARK_CAPTURE(reader_vs_rapidjson, new_game, bench::new_game)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_CAPTURE(reader_vs_rapidjson, mid_game, bench::mid_game)->Unit(benchmark::kMillisecond)->MinTime(1.0);

#endif

}  // namespace
}  // namespace corvane
