// Farthest-point sampling, used to spread state seeds over a landmass and
// capitals over the states.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <queue>
#include <vector>

#include "core/floats.hpp"
#include "sim/gen/mapgen.hpp"

namespace corvane::mapgen {
namespace {

/// Squared distance exactly as the sampling defines it: float differences,
/// float squares, one float sum.
float square(float x, float y, float ax, float ay) {
    const float dx = x - ax;
    const float dy = y - ay;
    return dx * dx + dy * dy;
}

/// Coordinates up to this size keep every squared distance finite.
constexpr float coordinate_limit = 1.0e15f;

}  // namespace

std::vector<std::uint32_t> spread_order_scan(std::span<const float> xs, std::span<const float> ys,
                                             std::uint32_t first, std::size_t want) {
    const std::size_t n = xs.size();
    std::vector<std::uint32_t> picks;
    if (n == 0 || want == 0) return picks;
    picks.reserve(want);
    picks.push_back(first);
    std::vector<float> dist(n);
    for (std::size_t i = 0; i < n; ++i) dist[i] = square(xs[i], ys[i], xs[first], ys[first]);
    while (picks.size() < want) {
        std::size_t best = 0;
        std::int32_t best_key = total_key(dist[0]);
        for (std::size_t i = 1; i < n; ++i) {
            const std::int32_t key = total_key(dist[i]);
            if (key > best_key) {
                best = i;
                best_key = key;
            }
        }
        picks.push_back(static_cast<std::uint32_t>(best));
        for (std::size_t i = 0; i < n; ++i) {
            const float d = square(xs[i], ys[i], xs[best], ys[best]);
            // The smaller of the two; a NaN never replaces a number.
            if (d != d) continue;
            if (dist[i] != dist[i] || d < dist[i]) dist[i] = d;
        }
    }
    return picks;
}

std::vector<std::uint32_t> spread_order(std::span<const float> xs, std::span<const float> ys, std::uint32_t first,
                                        std::size_t want) {
    const std::size_t n = xs.size();
    const auto moderate = [](float v) { return std::isfinite(v) && std::fabs(v) <= coordinate_limit; };
    if (!std::all_of(xs.begin(), xs.end(), moderate) || !std::all_of(ys.begin(), ys.end(), moderate)) {
        return spread_order_scan(xs, ys, first, want);
    }
    std::vector<std::uint32_t> picks;
    if (n == 0 || want == 0) return picks;
    picks.reserve(want);
    picks.push_back(first);

    // With finite coordinates every distance is a number, never a NaN, so the
    // update is simply "the smaller of the two".
    std::vector<float> dist(n);
    for (std::size_t i = 0; i < n; ++i) dist[i] = square(xs[i], ys[i], xs[first], ys[first]);

    // The farthest point: a heap of (distance key, inverted index), largest
    // first, so equal distances give the lowest index. A distance only ever
    // shrinks; an entry whose key is no longer its point's is stale and skipped.
    const auto entry = [&](std::size_t i) {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(total_key(dist[i]))) << 32) |
               (0xFFFFFFFFU - static_cast<std::uint32_t>(i));
    };
    std::vector<std::uint64_t> initial(n);
    for (std::size_t i = 0; i < n; ++i) initial[i] = entry(i);
    std::priority_queue<std::uint64_t> farthest(std::less<std::uint64_t>{}, std::move(initial));

    // A grid of about two points per cell, each cell with the bounding box of
    // its own points, which decides whether the cell can hold a point near
    // enough to come closer.
    float min_x = xs[0], max_x = xs[0], min_y = ys[0], max_y = ys[0];
    for (std::size_t i = 1; i < n; ++i) {
        min_x = std::min(min_x, xs[i]);
        max_x = std::max(max_x, xs[i]);
        min_y = std::min(min_y, ys[i]);
        max_y = std::max(max_y, ys[i]);
    }
    const double span_x = static_cast<double>(max_x) - min_x;
    const double span_y = static_cast<double>(max_y) - min_y;
    const double wanted_cells = std::max<double>(1.0, static_cast<double>(n) / 2.0);
    double side = std::sqrt(std::max(span_x * span_y, 1e-12) / wanted_cells);
    if (!(side > 0.0)) side = 1.0;
    std::size_t gx = 0;
    std::size_t gy = 0;
    for (;;) {
        gx = static_cast<std::size_t>(span_x / side) + 1;
        gy = static_cast<std::size_t>(span_y / side) + 1;
        if (static_cast<double>(gx) * static_cast<double>(gy) <= 4.0 * static_cast<double>(n) + 16.0) break;
        side *= 1.5;
    }
    const auto column = [&](double x) {
        const double c = std::floor((x - min_x) / side);
        return static_cast<std::size_t>(std::clamp(c, 0.0, static_cast<double>(gx - 1)));
    };
    const auto row = [&](double y) {
        const double r = std::floor((y - min_y) / side);
        return static_cast<std::size_t>(std::clamp(r, 0.0, static_cast<double>(gy - 1)));
    };
    std::vector<std::uint32_t> start(gx * gy + 1, 0);
    std::vector<std::uint32_t> cell_of(n);
    for (std::size_t i = 0; i < n; ++i) {
        cell_of[i] = static_cast<std::uint32_t>(row(ys[i]) * gx + column(xs[i]));
        ++start[cell_of[i] + 1];
    }
    for (std::size_t c = 0; c < gx * gy; ++c) start[c + 1] += start[c];
    std::vector<std::uint32_t> members(n);
    struct Box {
        float min_x, max_x, min_y, max_y;
    };
    std::vector<Box> boxes(gx * gy, Box{0.0f, 0.0f, 0.0f, 0.0f});
    {
        std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t c = cell_of[i];
            Box& b = boxes[c];
            if (fill[c] == start[c]) b = Box{xs[i], xs[i], ys[i], ys[i]};
            b.min_x = std::min(b.min_x, xs[i]);
            b.max_x = std::max(b.max_x, xs[i]);
            b.min_y = std::min(b.min_y, ys[i]);
            b.max_y = std::max(b.max_y, ys[i]);
            members[fill[c]++] = static_cast<std::uint32_t>(i);
        }
    }

    while (picks.size() < want) {
        while (farthest.top() != entry(0xFFFFFFFFU - static_cast<std::uint32_t>(farthest.top()))) farthest.pop();
        const std::uint32_t best = 0xFFFFFFFFU - static_cast<std::uint32_t>(farthest.top());
        picks.push_back(best);
        const float reach = dist[best];  // no point is farther from the picks
        if (reach == 0.0f) continue;     // nothing can come closer than 0
        const float ax = xs[best];
        const float ay = ys[best];
        // A point comes closer only when its new distance is below its old one,
        // which is at most `reach`. Float rounding moves a squared distance by a
        // few parts in 10^7, so cells whose exact distance exceeds reach by a
        // part in 10^4 can hold no such point.
        const double limit = static_cast<double>(reach) * 1.0001 + 1e-30;
        const double radius = std::sqrt(limit);
        const std::size_t c0 = column(ax - radius) > 0 ? column(ax - radius) - 1 : 0;
        const std::size_t c1 = std::min(gx - 1, column(ax + radius) + 1);
        const std::size_t r0 = row(ay - radius) > 0 ? row(ay - radius) - 1 : 0;
        const std::size_t r1 = std::min(gy - 1, row(ay + radius) + 1);
        for (std::size_t r = r0; r <= r1; ++r) {
            for (std::size_t c = c0; c <= c1; ++c) {
                const std::size_t cell = r * gx + c;
                if (start[cell] == start[cell + 1]) continue;
                const Box& b = boxes[cell];
                const double dx = std::max({0.0, static_cast<double>(b.min_x) - ax, ax - static_cast<double>(b.max_x)});
                const double dy = std::max({0.0, static_cast<double>(b.min_y) - ay, ay - static_cast<double>(b.max_y)});
                if (dx * dx + dy * dy > limit) continue;
                for (std::uint32_t m = start[cell]; m < start[cell + 1]; ++m) {
                    const std::uint32_t i = members[m];
                    const float d = square(xs[i], ys[i], ax, ay);
                    if (d < dist[i]) {
                        dist[i] = d;
                        farthest.push(entry(i));
                    }
                }
            }
        }
    }
    return picks;
}

}  // namespace corvane::mapgen
