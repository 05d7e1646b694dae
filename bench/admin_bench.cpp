// The work of the server thread for the figures and the administration pages:
// recording a history point of a busy server (32 rooms of 25 countries), and
// writing the history documents of a full day (8640 server samples) and of a
// room with twelve hours of samples (4320). Counters: the document's size and
// the writing speed.

#include <benchmark/benchmark.h>

#include <string>

#include "server/admin.hpp"
#include "server/metrics.hpp"

namespace corvane {
namespace {

constexpr std::uint64_t start = 1'700'000'000;

std::string numbered(std::string_view prefix, std::uint32_t n) {
    std::string text(prefix);
    text += std::to_string(n);
    return text;
}

net::lobby::RoomStats busy_room(std::uint32_t id) {
    net::lobby::RoomStats room;
    room.id = id;
    room.name = numbered("Oda ", id);
    room.owner = "kurucu";
    room.seed = 0x9E3779B97F4A7C15u * (id + 1);
    room.started = true;
    room.date = {1937, 6, 21};
    room.speed = 3;
    for (std::uint32_t m = 0; m < 8; ++m) room.members.emplace_back(numbered("oyuncu ", m), numbered("C", m));
    room.hours = 12'345;
    for (std::uint32_t c = 0; c < 25; ++c) {
        const std::string tag = numbered("C", c);
        room.countries.push_back({tag, std::string("Ülke ").append(tag), "#a0b0c0", c < 8 ? "oyuncu" : "", 500 - 7 * c, 40, 100, 60, 2});
    }
    for (std::uint32_t w = 0; w < 12; ++w) room.wars.emplace_back(numbered("C", w), numbered("C", w + 12), 37 * w);
    room.divisions = 1500;
    room.battles = 40;
    return room;
}

serve::Metrics busy_server() {
    serve::Metrics m;
    m.server = "Yük sunucusu";
    m.protocol = 11;
    m.version = "0.1.0-alpha.11";
    m.connections = 300;
    m.online = 256;
    m.loop_ms_avg = 3.1415;
    m.loop_ms_max = 11.5;
    for (std::uint32_t id = 1; id <= 32; ++id) m.rooms.push_back(busy_room(id));
    return m;
}

/// Advances the totals as ten seconds of traffic would.
void grow(serve::Metrics& m, std::uint64_t i) {
    m.uptime_seconds = 10 * i;
    m.bytes_in_total += 40'000 + i % 977;
    m.bytes_out_total += 900'000 + i % 4099;
    m.messages_in_total += 1'200;
    m.messages_out_total += 9'000;
    m.loop_ms_avg = 2.0 + static_cast<double>(i % 100) / 37.0;
    for (auto& room : m.rooms) room.hours += 30;
}

/// A history as after a full day: every series at its cap.
serve::History full_day(serve::Metrics& m) {
    serve::History h;
    for (std::uint64_t i = 0; i < serve::History::global_cap; ++i) {
        grow(m, i);
        h.record(m, start + 10 * i);
    }
    return h;
}

void BM_HistoryRecord(benchmark::State& state) {
    serve::Metrics m = busy_server();
    serve::History h = full_day(m);
    std::uint64_t i = serve::History::global_cap;
    for (auto _ : state) {
        grow(m, i);
        h.record(m, start + 10 * i);
        ++i;
        benchmark::DoNotOptimize(h.global.back());
    }
}
BENCHMARK(BM_HistoryRecord)->Unit(benchmark::kMicrosecond);

void BM_HistoryDocument(benchmark::State& state) {
    serve::Metrics m = busy_server();
    serve::SharedHistory history(full_day(m));
    serve::SharedMetrics metrics(m);
    std::size_t size = 0;
    for (auto _ : state) {
        // The whole request: the metrics copy, the document under the history lock.
        const admin::Response r = admin::respond("GET /admin/history.json HTTP/1.1\r\n\r\n", metrics, history);
        size = r.body().size();
        benchmark::DoNotOptimize(r.body().data());
    }
    state.counters["bytes"] = static_cast<double>(size);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_HistoryDocument)->Unit(benchmark::kMillisecond);

void BM_RoomDocument(benchmark::State& state) {
    serve::Metrics m = busy_server();
    serve::SharedHistory history(full_day(m));
    serve::SharedMetrics metrics(m);
    std::size_t size = 0;
    for (auto _ : state) {
        const admin::Response r = admin::respond("GET /admin/room/17.json HTTP/1.1\r\n\r\n", metrics, history);
        size = r.body().size();
        benchmark::DoNotOptimize(r.body().data());
    }
    state.counters["bytes"] = static_cast<double>(size);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_RoomDocument)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane
