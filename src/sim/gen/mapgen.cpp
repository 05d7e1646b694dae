// The map generator.
//
// Cell phase: the land mask with per-cell elevation and moisture (from a content
// map's image or from noise), the sea level, the removal of small islands and
// lakes, the province seeds and the growth of provinces over the grid.
// Province phase: province records with terrain and names, landmasses, states,
// and the elevation image.
//
// Every float operation is one IEEE operation of the written width, in the
// written order (the build forbids contraction into fused multiply-adds), and
// every random draw comes from one Rng in a fixed order:
//   1. noise seeds (one draw on a content map, three on a generated map);
//   2. two next_f32 per land seed grid point, kept or not;
//   3. two next_f32 per sea seed grid point;
//   4. the seed of the cost noise;
//   5. one place name per province, in id order;
//   6. one below() per landmass (its first state seed), in landmass order;
//   7. one place name per state, in id order.

#include "sim/gen/mapgen.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <queue>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "core/floats.hpp"
#include "sim/base/names.hpp"
#include "sim/content/content.hpp"
#include "sim/gen/noise.hpp"
#include "sim/world/geo.hpp"

namespace corvane {

namespace mapgen {

namespace {

constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();

/// An empty per-cell array with room for n values. The memory is reserved and, where the
/// system offers it, marked for large pages before it is first touched: a map's
/// arrays span tens of megabytes, and faulting them in page by page costs more
/// than the work done on them.
template <class T>
std::vector<T> reserved_cell_array(std::size_t n) {
    std::vector<T> v;
    v.reserve(n);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t large = std::uintptr_t{1} << 21;
    const auto begin = reinterpret_cast<std::uintptr_t>(v.data());
    const std::uintptr_t end = begin + n * sizeof(T);
    const std::uintptr_t first = (begin + large - 1) & ~(large - 1);
    const std::uintptr_t last = end & ~(large - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
    return v;
}

/// A per-cell array of n copies of `fill`, its memory prepared as above.
template <class T>
std::vector<T> cell_array(std::size_t n, T fill) {
    std::vector<T> v = reserved_cell_array<T>(n);
    v.assign(n, fill);
    return v;
}

/// Cost factor of entering a province during state growth, by terrain.
constexpr std::uint64_t TERRAIN_STEP[terrain_count] = {10, 10, 15, 18, 35, 13, 22, 16};

/// What the cell phase hands to the province phase.
struct Cells {
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    std::vector<float> e;              // elevation
    std::vector<float> moisture;       // 0..1
    std::vector<std::uint8_t> land;    // the mask, 0 or 1
    float sea_level = 0.0f;
    float top_level = 0.0f;            // the elevation at the top of the land scale
    std::optional<std::pair<float, float>> latitudes;  // (north, south) of a content map
};

/// Column or row sampling position on a content map plane: the two neighbouring
/// samples and the blend weight towards the second.
struct Sample {
    std::uint32_t lo;
    std::uint32_t hi;
    float t;
};

Sample sample_at(std::uint32_t i, std::uint32_t data_size, std::uint32_t grid_size) {
    float f = (static_cast<float>(i) + 0.5f) * static_cast<float>(data_size) / static_cast<float>(grid_size) +
              (-0.5f);
    if (0.0f > f) f = 0.0f;
    const float last = static_cast<float>(data_size - 1);
    if (f > last) f = last;
    // Planes past 2^24 samples a row could round the last index up; keep it inside.
    const std::uint32_t lo = std::min(sat_cast<std::uint32_t>(f), data_size - 1);
    const std::uint32_t hi = std::min(lo + 1, data_size - 1);
    return Sample{lo, hi, f - static_cast<float>(lo)};
}

float bilinear(std::span<const std::uint8_t> plane, std::uint32_t dw, const Sample& sx, const Sample& sy) {
    const std::size_t row0 = static_cast<std::size_t>(sy.lo) * dw;
    const std::size_t row1 = static_cast<std::size_t>(sy.hi) * dw;
    const float a = plane[row0 + sx.lo];
    const float b = plane[row0 + sx.hi];
    const float c = plane[row1 + sx.lo];
    const float d = plane[row1 + sx.hi];
    const float top = (b - a) * sx.t + a;
    const float bottom = (d - c) * sx.t + c;
    return (bottom - top) * sy.t + top;
}

/// Land mask, elevation and moisture sampled from a content map's image.
void content_cells(Cells& cells, const MapImage& image, Rng& rng) {
    const std::uint32_t w = cells.w;
    const std::uint32_t h = cells.h;
    const std::uint32_t nseed = rng.next_u32();
    std::vector<Sample> columns(w);
    std::vector<float> xs(w);
    for (std::uint32_t x = 0; x < w; ++x) {
        columns[x] = sample_at(x, image.data_width, w);
        xs[x] = static_cast<float>(x) / 12.0f;
    }
    noise::GridSampler relief(xs, nseed, 3);
    std::vector<float> noise_row(w);
    std::size_t i = 0;
    for (std::uint32_t y = 0; y < h; ++y) {
        const Sample sy = sample_at(y, image.data_height, h);
        relief.row(static_cast<float>(y) / 12.0f, noise_row);
        for (std::uint32_t x = 0; x < w; ++x, ++i) {
            const Sample& sx = columns[x];
            const float v = bilinear(image.height, image.data_width, sx, sy);
            const bool land = v >= 127.5f;
            const float n = noise_row[x];
            float e;
            if (land) {
                e = (n + (-0.5f)) * 0.04f + ((v + (-127.5f)) / 255.0f + 0.502f);
                if (!(e > 0.501f)) e = 0.501f;
            } else {
                e = (n + (-0.5f)) * 0.02f + v / 255.0f;
                if (!(e < 0.499f)) e = 0.499f;
            }
            cells.land[i] = land;
            cells.e[i] = e;
            cells.moisture[i] = bilinear(image.moisture, image.data_width, sx, sy) / 255.0f;
        }
    }
    remove_small_components(cells.land, w, h, true, 20);
    remove_small_components(cells.land, w, h, false, 400);
    // The image decides the class, so elevations follow the class after the removal.
    for (std::size_t c = 0; c < cells.e.size(); ++c) {
        if (!cells.land[c] && cells.e[c] > 0.5f) cells.e[c] = 0.499f;
        if (cells.land[c] && cells.e[c] <= 0.5f) cells.e[c] = 0.501f;
    }
    cells.sea_level = 0.5f;
    cells.top_level = 1.0f;
    cells.latitudes = std::pair{image.north, image.south};
}

/// Land mask, elevation and moisture from noise, with the sea level chosen so
/// that about the wanted share of the map is land.
void generated_cells(Cells& cells, float land_ratio, Rng& rng) {
    const std::uint32_t w = cells.w;
    const std::uint32_t h = cells.h;
    const std::uint32_t s1 = rng.next_u32();
    const std::uint32_t s2 = rng.next_u32();
    const std::uint32_t s3 = rng.next_u32();
    const float k = static_cast<float>(w) / 1600.0f;
    const float wx = static_cast<float>(w) * 0.1f;
    const float hy = static_cast<float>(h) * 0.12f;
    std::vector<float> xa(w), xb(w), xm(w), falloff_x(w);
    for (std::uint32_t x = 0; x < w; ++x) {
        const float px = static_cast<float>(x) / k;
        xa[x] = px / 380.0f;
        xb[x] = px / 70.0f;
        xm[x] = px / 220.0f;
        falloff_x[x] = static_cast<float>(std::min(x, w - 1 - x)) / wx;
    }
    // A: continents; B: detail; moisture on its own seed.
    noise::GridSampler noise_a(xa, s1, 3);
    noise::GridSampler noise_b(xb, s2, 4);
    noise::GridSampler noise_m(xm, s3, 4);
    std::vector<float> row_a(w), row_b(w);
    for (std::uint32_t y = 0; y < h; ++y) {
        const float py = static_cast<float>(y) / k;
        const std::size_t at = static_cast<std::size_t>(y) * w;
        noise_a.row(py / 380.0f, row_a);
        noise_b.row(py / 70.0f, row_b);
        noise_m.row(py / 220.0f, std::span<float>(cells.moisture).subspan(at, w));
        const float ey = static_cast<float>(std::min(y, h - 1 - y)) / hy;
        for (std::uint32_t x = 0; x < w; ++x) {
            // Falloff towards the edges so the map is ringed by sea.
            float t = falloff_x[x];
            if (ey < t) t = ey;
            if (1.0f < t) t = 1.0f;
            const float f = (3.0f - (t + t)) * (t * t);
            cells.e[at + x] = (row_b[x] * 0.28f + row_a[x] * 0.72f) + (1.0f - f) * (-0.35f);
        }
    }

    // Sea level: a quantile of every seventh elevation in the IEEE total order.
    const std::size_t total = cells.e.size();
    std::vector<float> sample;
    sample.reserve(total / 7 + 1);
    for (std::size_t c = 0; c < total; c += 7) sample.push_back(cells.e[c]);
    const std::size_t m = sample.size();
    float r = land_ratio;
    if (!(r >= 0.05f)) r = 0.05f;
    if (!(r <= 0.95f)) r = 0.95f;
    const std::size_t at =
        std::min<std::size_t>(sat_cast<std::uint32_t>((1.0f - r) * static_cast<float>(m - 1)), m - 1);
    const auto less = [](float a, float b) { return total_less(a, b); };
    // Only two order statistics are needed: the quantile and the largest value.
    std::nth_element(sample.begin(), sample.begin() + static_cast<std::ptrdiff_t>(at), sample.end(), less);
    cells.sea_level = sample[at];
    cells.top_level = *std::max_element(sample.begin() + static_cast<std::ptrdiff_t>(at), sample.end(), less);

    for (std::size_t c = 0; c < total; ++c) cells.land[c] = cells.e[c] > cells.sea_level;
    remove_small_components(cells.land, w, h, true, 80);
    remove_small_components(cells.land, w, h, false, 400);
}

/// Seeds of one class on a jittered grid whose spacing aims at `wanted` provinces.
void place_seeds(std::vector<std::uint32_t>& seeds, const Cells& cells, std::uint64_t count, std::uint32_t wanted,
                 bool land, Rng& rng) {
    float spacing = std::sqrt(static_cast<float>(count) / static_cast<float>(std::max<std::uint32_t>(wanted, 1)));
    if (spacing < 4.0f) spacing = 4.0f;
    const std::uint32_t cols = sat_cast<std::uint32_t>(std::ceil(static_cast<float>(cells.w) / spacing));
    const std::uint32_t rows = sat_cast<std::uint32_t>(std::ceil(static_cast<float>(cells.h) / spacing));
    if (cols == 0 || rows == 0) return;
    for (std::uint32_t j = 0; j < rows; ++j) {
        for (std::uint32_t i = 0; i < cols; ++i) {
            const float rx = rng.next_f32();
            const float ry = rng.next_f32();
            const float px = (rx * 0.7f + (static_cast<float>(i) + 0.15f)) * spacing;
            const float py = (ry * 0.7f + (static_cast<float>(j) + 0.15f)) * spacing;
            const std::uint32_t cx = sat_cast<std::uint32_t>(px);
            const std::uint32_t cy = sat_cast<std::uint32_t>(py);
            if (cx >= cells.w || cy >= cells.h) continue;
            const std::uint32_t cell = cy * cells.w + cx;
            if ((cells.land[cell] != 0) == land) seeds.push_back(cell);
        }
    }
}

/// While a cell grows, its word packs the province (low 24 bits; a map has at
/// most 2^24 cells, so province ids fit), the step cost of the cell (6..18, 5
/// bits), its class, whether it lies on the map's edge, and a flag that stays set
/// until the cell is claimed; the flag set and the province bits all set mean no
/// entry reached the cell yet. A claimed cell's word is its province alone.
constexpr std::uint32_t province_bits = 0x00FF'FFFFu;
constexpr std::uint32_t cost_shift = 24;
constexpr std::uint32_t land_bit = 0x2000'0000u;
constexpr std::uint32_t edge_bit = 0x4000'0000u;
constexpr std::uint32_t tentative = 0x8000'0000u;

/// The growth state of a cell: its word and its best distance so far, side by
/// side so that looking at a neighbour touches one place in memory.
struct GrowthCell {
    std::uint32_t word;
    std::uint32_t distance;
};

/// Uninitialised memory for the growth state of every cell, for one call. Where
/// the system offers it the memory is mapped on its own, aligned to and marked
/// for large pages: filled in order and then visited all over, it costs one page
/// fault per 2 MiB instead of one per 4 KiB, and few cache translation misses.
class GrowthCells {
public:
    explicit GrowthCells(std::size_t n) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
        constexpr std::size_t large = std::size_t{1} << 21;
        const std::size_t bytes = (n * sizeof(GrowthCell) + large - 1) & ~(large - 1);
        void* p = mmap(nullptr, bytes + large, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p != MAP_FAILED) {
            mapped_ = p;
            mapped_bytes_ = bytes + large;
            const auto aligned = (reinterpret_cast<std::uintptr_t>(p) + large - 1) & ~std::uintptr_t{large - 1};
            madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
            cells_ = reinterpret_cast<GrowthCell*>(aligned);
            return;
        }
#endif
        owned_.reset(new GrowthCell[n]);
        cells_ = owned_.get();
    }
    ~GrowthCells() {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
        if (mapped_ != nullptr) munmap(mapped_, mapped_bytes_);
#endif
    }
    GrowthCells(const GrowthCells&) = delete;
    GrowthCells& operator=(const GrowthCells&) = delete;

    GrowthCell* data() { return cells_; }

private:
    GrowthCell* cells_ = nullptr;
    std::unique_ptr<GrowthCell[]> owned_;
    void* mapped_ = nullptr;
    std::size_t mapped_bytes_ = 0;
};

/// Sorts cell indices below 2^(8 * passes) in ascending order: least significant
/// byte first, `spare` as the second buffer; small lists by insertion.
void sort_cells(std::vector<std::uint32_t>& cells, std::vector<std::uint32_t>& spare, unsigned passes) {
    const std::size_t n = cells.size();
    if (n < 48) {
        for (std::size_t i = 1; i < n; ++i) {
            const std::uint32_t v = cells[i];
            std::size_t j = i;
            for (; j > 0 && cells[j - 1] > v; --j) cells[j] = cells[j - 1];
            cells[j] = v;
        }
        return;
    }
    spare.resize(n);
    std::uint32_t counts[4][256] = {};
    for (const std::uint32_t v : cells) {
        ++counts[0][v & 0xFF];
        ++counts[1][(v >> 8) & 0xFF];
        ++counts[2][(v >> 16) & 0xFF];
        ++counts[3][v >> 24];
    }
    std::uint32_t* from = cells.data();
    std::uint32_t* to = spare.data();
    for (unsigned pass = 0; pass < passes; ++pass) {
        std::uint32_t* count = counts[pass];
        if (count[(from[0] >> (8 * pass)) & 0xFF] == n) continue;  // one value of this byte: already in order
        std::uint32_t sum = 0;
        for (std::uint32_t& c : std::span(count, 256)) {
            const std::uint32_t here = c;
            c = sum;
            sum += here;
        }
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t v = from[i];
            to[count[(v >> (8 * pass)) & 0xFF]++] = v;
        }
        std::swap(from, to);
    }
    if (from != cells.data()) std::copy(from, from + n, cells.data());
}

/// The queue of growth entries (cost, cell), popped in lexicographic order.
///
/// A bucket queue over a ring of costs: a step costs at most 14 x 18 = 252, so
/// every live entry lies within 256 of the cost being popped, and every push
/// lands in a later bucket than the one being popped (a step costs at least 60).
/// A bucket is therefore complete when its turn comes; sorted by cell, it pops
/// exactly as a binary heap of (cost, cell) would. The province travels beside
/// the entry: every push to a cell strictly lowers its distance, so the entry
/// that claims a cell is the latest one pushed to it, whose province the cell holds.
class GrowthQueue {
public:
    static constexpr std::uint32_t ring = 256;

    /// `cells` bounds the cell indices pushed (it sets the passes of the sort).
    explicit GrowthQueue(std::size_t cells) {
        while (passes_ < 4 && (cells - 1) >> (8 * passes_) != 0) ++passes_;
    }

    void push(std::uint32_t cost, std::uint32_t cell) {
        buckets_[cost % ring].push_back(cell);
        ++live_;
    }
    bool empty() const { return live_ == 0; }

    /// Restarts the cost scale; only while empty (a leftover region's seed has cost 0).
    void restart() { cost_ = 0; }

    /// Calls visit(cost, entries, i) for every entry in order, including entries
    /// pushed by visit, until the queue is empty; entries[i] is the entry's cell
    /// and the entries after it are the rest of its bucket, in order.
    template <class Visit>
    void drain(Visit visit) {
        while (live_ > 0) {
            std::vector<std::uint32_t>& bucket = buckets_[cost_ % ring];
            if (!bucket.empty()) {
                std::swap(bucket, current_);
                bucket.clear();
                live_ -= current_.size();
                sort_cells(current_, spare_, passes_);
                const std::span<const std::uint32_t> entries(current_);
                for (std::size_t i = 0; i < entries.size(); ++i) visit(cost_, entries, i);
            }
            ++cost_;
        }
    }

private:
    std::vector<std::uint32_t> buckets_[ring];
    std::vector<std::uint32_t> current_;
    std::vector<std::uint32_t> spare_;
    std::size_t live_ = 0;
    std::uint32_t cost_ = 0;
    unsigned passes_ = 1;
};

}  // namespace

std::vector<ProvinceId> grow_provinces(std::span<const std::uint8_t> land, std::uint32_t w, std::uint32_t h,
                                       std::vector<std::uint32_t>& seeds, Rng& rng) {
    const std::size_t total = static_cast<std::size_t>(w) * h;
    if (land.size() < total) return {};
    const std::uint32_t cseed = rng.next_u32();
    const float k = static_cast<float>(w) / 1600.0f;
    std::vector<float> xs(w);
    for (std::uint32_t x = 0; x < w; ++x) xs[x] = (static_cast<float>(x) / k) / 9.0f;
    noise::GridSampler cost_noise(xs, cseed, 2);
    std::vector<float> noise_row(w);
    GrowthCells cell_memory(total);
    GrowthCell* const cells = cell_memory.data();
    std::size_t i = 0;
    for (std::uint32_t y = 0; y < h; ++y) {
        cost_noise.row((static_cast<float>(y) / k) / 9.0f, noise_row);
        const bool edge_row = y == 0 || y + 1 == h;
        for (std::uint32_t x = 0; x < w; ++x, ++i) {
            const std::uint32_t cost = 6 + sat_cast<std::uint32_t>(noise_row[x] * 12.0f);
            const bool edge = edge_row || x == 0 || x + 1 == w;
            cells[i] = GrowthCell{
                tentative | (land[i] ? land_bit : 0) | (edge ? edge_bit : 0) | (cost << cost_shift) | province_bits, none};
        }
    }

    GrowthQueue queue(total);
    for (std::uint32_t p = 0; p < seeds.size(); ++p) {
        std::uint32_t& word = cells[seeds[p]].word;
        // Seeds never share a cell; should they, the lower province keeps it.
        if ((word & province_bits) == province_bits) word = (word & ~province_bits) | p;
        cells[seeds[p]].distance = 0;
        queue.push(0, seeds[p]);
    }

    // The eight steps in a fixed order: the four sides (weight 10), then the four
    // corners (weight 14).
    struct Step {
        std::int32_t dx, dy;
        std::uint32_t weight;
    };
    static constexpr Step steps[8] = {{-1, 0, 10}, {1, 0, 10}, {0, -1, 10}, {0, 1, 10},
                                      {-1, -1, 14}, {1, -1, 14}, {-1, 1, 14}, {1, 1, 14}};
    // Offers cell v a path of step cost `weight` from a cell of class `cls` and
    // province p claimed at cost c.
    const auto relax = [&queue, cells](std::uint32_t v, std::uint32_t weight, std::uint32_t c, std::uint32_t cls,
                                       std::uint32_t p) __attribute__((always_inline)) {
        GrowthCell& cv = cells[v];
        const std::uint32_t wv = cv.word;
        if (!(wv & tentative) || (wv & land_bit) != cls) return;
        const std::uint32_t nd = weight * ((wv >> cost_shift) & 0x1Fu) + c;
        if (nd < cv.distance) {
            cv.distance = nd;
            cv.word = (wv & ~province_bits) | p;
            queue.push(nd, v);
        }
    };
    // How far ahead in a bucket the neighbourhoods are fetched into the cache.
    constexpr std::size_t ahead = 8;
    const auto visit = [&](std::uint32_t c, std::span<const std::uint32_t> entries, std::size_t at) {
        if (at + ahead < entries.size()) {
            const std::uint32_t next = entries[at + ahead];
            __builtin_prefetch(cells + next);
            if (next >= w) __builtin_prefetch(cells + (next - w));
            if (next + w < total) __builtin_prefetch(cells + (next + w));
        }
        const std::uint32_t u = entries[at];
        std::uint32_t& wu = cells[u].word;
        // An entry is stale when its cell was claimed by an entry of lower cost:
        // every push lowers the cell's distance, so only the latest entry of a cell
        // can claim it. (A bucket never holds a cell twice: two entries of one
        // cell differ in cost by less than the ring.)
        if (!(wu & tentative)) return;
        const std::uint32_t p = wu & province_bits;
        const std::uint32_t cls = wu & land_bit;
        if (!(wu & edge_bit)) {
            // Inside the map every neighbour exists: the steps unrolled, no bounds.
            wu = p;
            relax(u - 1, 10, c, cls, p);
            relax(u + 1, 10, c, cls, p);
            relax(u - w, 10, c, cls, p);
            relax(u + w, 10, c, cls, p);
            relax(u - w - 1, 14, c, cls, p);
            relax(u - w + 1, 14, c, cls, p);
            relax(u + w - 1, 14, c, cls, p);
            relax(u + w + 1, 14, c, cls, p);
            return;
        }
        wu = p;
        const std::uint32_t uy = u / w;
        const std::uint32_t ux = u - uy * w;
        for (const Step& s : steps) {
            const std::uint32_t vx = ux + static_cast<std::uint32_t>(s.dx);
            const std::uint32_t vy = uy + static_cast<std::uint32_t>(s.dy);
            if (vx >= w || vy >= h) continue;  // -1 wraps to a value >= w
            relax(vy * w + vx, s.weight, c, cls, p);
        }
    };

    std::size_t cursor = 0;
    for (;;) {
        queue.drain(visit);
        // A region no seed reached becomes one province of its own.
        while (cursor < total && !(cells[cursor].word & tentative)) ++cursor;
        if (cursor == total) break;
        const auto id = static_cast<std::uint32_t>(seeds.size());
        seeds.push_back(static_cast<std::uint32_t>(cursor));
        cells[cursor].distance = 0;
        cells[cursor].word = (cells[cursor].word & ~province_bits) | id;
        queue.restart();
        queue.push(0, static_cast<std::uint32_t>(cursor));
    }

    std::vector<ProvinceId> owner = reserved_cell_array<ProvinceId>(total);
    for (std::size_t c = 0; c < total; ++c) owner.push_back(ProvinceId{cells[c].word});
    return owner;
}

namespace {

/// Running sums of one province over its cells.
struct Acc {
    double sum_x = 0.0;
    double sum_y = 0.0;
    double sum_e = 0.0;
    double sum_moisture = 0.0;
    std::uint32_t min_x = none;
    std::uint32_t min_y = none;
    std::uint32_t max_x = 0;
    std::uint32_t max_y = 0;
    std::uint32_t count = 0;
    bool land = false;
};

}  // namespace

Terrain land_terrain(const TerrainInputs& in) {
    float temp;
    if (in.latitudes) {
        const auto [north, south] = *in.latitudes;
        const float u = std::fabs(in.lat * (south - north) + north);
        temp = u / (-72.0f) + 1.0f;  // 0 at 72 degrees and beyond, 1 at the equator
        if (0.0f > temp) temp = 0.0f;
        if (1.0f < temp) temp = 1.0f;
    } else {
        temp = in.lat;  // cold at the top row, warm at the bottom
    }
    float d = in.top_level - in.sea_level;
    if (!(d > 0.000001f)) d = 0.000001f;
    float r = (in.mean_elevation - in.sea_level) / d;
    if (0.0f > r) r = 0.0f;
    if (1.0f < r) r = 1.0f;
    if (r > 0.52f) return Terrain::Mountains;
    if (r > 0.34f) return Terrain::Hills;
    const bool content = in.latitudes.has_value();
    const float q = content ? r * r : r;
    const float v = (temp * 0.85f + 0.15f) + q * (-0.35f);
    if (0.21f > v) return Terrain::Tundra;
    const float mm = in.mean_moisture;
    if (mm < 0.46f && v > 0.55f) return Terrain::Desert;
    if (content && mm > 0.47f && 0.4f > v) return Terrain::Forest;
    if (mm > 0.6f && 0.1f > r) return Terrain::Marsh;
    if (mm > 0.52f) return Terrain::Forest;
    return Terrain::Plains;
}

namespace {

/// Province records: accumulation, adjacency, centres, bounds, terrain, names,
/// coastal flags.
std::vector<ProvinceGeo> build_provinces(const Cells& cells, const std::vector<ProvinceId>& owner,
                                         std::size_t count, NameGen& names, Rng& rng) {
    const std::uint32_t w = cells.w;
    const std::uint32_t h = cells.h;
    std::vector<Acc> acc(count);
    // Adjacency pairs (low id << 32 | high id). Runs of equal pairs along a border
    // are dropped at once; the sort removes the rest.
    std::vector<std::uint64_t> pairs;
    pairs.reserve(count * 8);
    std::uint64_t last_right = std::numeric_limits<std::uint64_t>::max();
    std::size_t i = 0;
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x, ++i) {
            const std::uint32_t p = owner[i].value;
            Acc& a = acc[p];
            a.count += 1;
            a.sum_x += static_cast<double>(x);
            a.sum_y += static_cast<double>(y);
            a.sum_e += static_cast<double>(cells.e[i]);
            a.sum_moisture += static_cast<double>(cells.moisture[i]);
            a.land = cells.land[i] != 0;
            a.min_x = std::min(a.min_x, x);
            a.min_y = std::min(a.min_y, y);
            a.max_x = std::max(a.max_x, x);
            a.max_y = std::max(a.max_y, y);
            if (x + 1 < w) {
                const std::uint32_t q = owner[i + 1].value;
                if (q != p) {
                    const std::uint64_t pair = (std::uint64_t{std::min(p, q)} << 32) | std::max(p, q);
                    if (pair != last_right) pairs.push_back(pair);
                    last_right = pair;
                }
            }
            if (y + 1 < h) {
                const std::uint32_t q = owner[i + w].value;
                if (q != p) pairs.push_back((std::uint64_t{std::min(p, q)} << 32) | std::max(p, q));
            }
        }
    }
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());

    std::vector<ProvinceGeo> provinces(count);
    {
        std::vector<std::uint32_t> degree(count, 0);
        for (const std::uint64_t pair : pairs) {
            ++degree[pair >> 32];
            ++degree[static_cast<std::uint32_t>(pair)];
        }
        for (std::size_t p = 0; p < count; ++p) provinces[p].neighbours.reserve(degree[p]);
    }
    for (const std::uint64_t pair : pairs) {
        const auto a = static_cast<std::uint32_t>(pair >> 32);
        const auto b = static_cast<std::uint32_t>(pair);
        provinces[a].neighbours.push_back(ProvinceId{b});
        provinces[b].neighbours.push_back(ProvinceId{a});
    }

    for (std::size_t p = 0; p < count; ++p) {
        const Acc& a = acc[p];
        ProvinceGeo& g = provinces[p];
        const double n = static_cast<double>(a.count);
        const float cy = static_cast<float>(a.sum_y / n);
        const float cx = static_cast<float>(a.sum_x / n);
        g.terrain = a.land ? land_terrain(TerrainInputs{cy / static_cast<float>(h), static_cast<float>(a.sum_e / n),
                                                        static_cast<float>(a.sum_moisture / n), cells.sea_level,
                                                        cells.top_level, cells.latitudes})
                           : Terrain::Ocean;
        std::sort(g.neighbours.begin(), g.neighbours.end());
        g.name = names.place(rng);
        g.centre = Vec2{cx, cy};
        g.bounds = CellBounds{a.min_x, a.min_y, a.max_x, a.max_y};
        g.id = ProvinceId{static_cast<std::uint32_t>(p)};
        g.cells = a.count;
        g.sea = !a.land;
    }
    for (ProvinceGeo& g : provinces) {
        if (g.sea) continue;
        g.coastal = std::any_of(g.neighbours.begin(), g.neighbours.end(),
                                [&](ProvinceId q) { return provinces[q.index()].sea; });
    }
    return provinces;
}

/// Landmasses, then states grown over each landmass from spread-out seeds.
/// Returns the number of landmasses.
std::uint32_t build_states(std::vector<ProvinceGeo>& provinces, std::vector<StateGeo>& states, NameGen& names,
                           Rng& rng) {
    const std::size_t count = provinces.size();

    // Landmasses: land provinces connected through neighbours, numbered in the
    // order of their lowest province id.
    std::uint32_t landmasses = 0;
    std::vector<std::uint32_t> stack;
    for (std::size_t p = 0; p < count; ++p) {
        if (provinces[p].sea || provinces[p].landmass) continue;
        const std::uint32_t number = landmasses++;
        provinces[p].landmass = number;
        stack.push_back(static_cast<std::uint32_t>(p));
        while (!stack.empty()) {
            const std::uint32_t at = stack.back();
            stack.pop_back();
            for (const ProvinceId q : provinces[at].neighbours) {
                ProvinceGeo& n = provinces[q.index()];
                if (n.sea || n.landmass) continue;
                n.landmass = number;
                stack.push_back(q.value);
            }
        }
    }

    // Land provinces grouped by landmass, each group in ascending id order.
    std::vector<std::uint32_t> start(landmasses + 1, 0);
    for (const ProvinceGeo& p : provinces)
        if (p.landmass) ++start[*p.landmass + 1];
    for (std::uint32_t l = 0; l < landmasses; ++l) start[l + 1] += start[l];
    std::vector<ProvinceId> members(start[landmasses]);
    {
        std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
        for (const ProvinceGeo& p : provinces)
            if (p.landmass) members[fill[*p.landmass]++] = p.id;
    }

    struct Entry {
        std::uint64_t cost;
        std::uint32_t province;
        std::uint32_t state;
        bool operator>(const Entry& o) const {
            if (cost != o.cost) return cost > o.cost;
            if (province != o.province) return province > o.province;
            return state > o.state;
        }
    };
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> heap;
    std::vector<std::uint32_t> state_of(count, none);
    std::vector<std::uint64_t> distance(count, std::numeric_limits<std::uint64_t>::max());
    std::vector<ProvinceId> seeds;
    std::vector<std::uint32_t> seed_landmass;

    for (std::uint32_t l = 0; l < landmasses; ++l) {
        const std::span<const ProvinceId> land(members.data() + start[l], start[l + 1] - start[l]);
        const std::size_t n = land.size();
        const std::size_t want = std::min<std::size_t>(std::max<std::size_t>(1, (n + 6) / 7), n);
        const std::vector<ProvinceId> picks =
            spread_picks(land, want, rng, [&](ProvinceId p) { return provinces[p.index()].centre; });
        for (const ProvinceId p : land) distance[p.index()] = std::numeric_limits<std::uint64_t>::max();
        for (const ProvinceId pick : picks) {
            const auto s = static_cast<std::uint32_t>(seeds.size());
            seeds.push_back(pick);
            seed_landmass.push_back(l);
            distance[pick.index()] = 0;
            heap.push(Entry{0, pick.value, s});
        }
        while (!heap.empty()) {
            const Entry e = heap.top();
            heap.pop();
            if (state_of[e.province] != none) continue;
            state_of[e.province] = e.state;
            const Vec2 pc = provinces[e.province].centre;
            for (const ProvinceId qid : provinces[e.province].neighbours) {
                const ProvinceGeo& q = provinces[qid.index()];
                if (q.sea || state_of[qid.index()] != none) continue;
                const float dx = pc.x - q.centre.x;
                const float dy = pc.y - q.centre.y;
                const std::uint64_t g = sat_cast<std::uint64_t>(std::sqrt(dx * dx + dy * dy));
                std::uint64_t step = g * TERRAIN_STEP[static_cast<std::size_t>(q.terrain)];
                if (step == 0) step = 1;  // every step costs something
                const std::uint64_t nd = e.cost + step;
                if (nd < distance[qid.index()]) {
                    distance[qid.index()] = nd;
                    heap.push(Entry{nd, qid.value, e.state});
                }
            }
        }
    }

    states.resize(seeds.size());
    for (std::size_t s = 0; s < seeds.size(); ++s) {
        StateGeo& st = states[s];
        st.name = names.place(rng);
        st.id = StateId{static_cast<std::uint32_t>(s)};
        st.seed = seeds[s];
        st.landmass = seed_landmass[s];
    }
    for (std::size_t p = 0; p < count; ++p) {
        if (state_of[p] == none) continue;
        provinces[p].state = StateId{state_of[p]};
        states[state_of[p]].provinces.push_back(ProvinceId{static_cast<std::uint32_t>(p)});
    }
    for (StateGeo& st : states) {
        double sum_w = 0.0;
        double sum_x = 0.0;
        double sum_y = 0.0;
        for (const ProvinceId pid : st.provinces) {
            const ProvinceGeo& p = provinces[pid.index()];
            const double w = static_cast<double>(p.cells);
            sum_w = sum_w + w;
            sum_x = sum_x + w * static_cast<double>(p.centre.x);
            sum_y = sum_y + w * static_cast<double>(p.centre.y);
            for (const ProvinceId q : p.neighbours) {
                const std::optional<StateId> t = provinces[q.index()].state;
                if (t && *t != st.id) st.neighbours.push_back(*t);
            }
        }
        st.centre = Vec2{static_cast<float>(sum_x / sum_w), static_cast<float>(sum_y / sum_w)};
        std::sort(st.neighbours.begin(), st.neighbours.end());
        st.neighbours.erase(std::unique(st.neighbours.begin(), st.neighbours.end()), st.neighbours.end());
    }
    return landmasses;
}

}  // namespace

void remove_small_components(std::span<std::uint8_t> mask, std::uint32_t width, std::uint32_t height, bool value,
                             std::uint32_t min) {
    const std::size_t total = static_cast<std::size_t>(width) * height;
    if (mask.size() < total) return;
    const std::uint8_t want = value ? 1 : 0;
    const std::uint8_t other = value ? 0 : 1;
    // Bit 1 of a mask entry marks a visited cell during the call.
    constexpr std::uint8_t visited = 2;
    // One list serves as the work queue and as the component: which cells belong
    // to a component does not depend on the order they are found in.
    std::vector<std::uint32_t> component;
    component.reserve(total);  // pages are touched only as far as the largest component reaches
    for (std::size_t start = 0; start < total; ++start) {
        if (mask[start] != want) continue;  // other class, or visited
        component.clear();
        mask[start] |= visited;
        component.push_back(static_cast<std::uint32_t>(start));
        for (std::size_t next = 0; next < component.size(); ++next) {
            const std::uint32_t c = component[next];
            const std::uint32_t x = c % width;
            auto visit = [&](std::uint32_t n) {
                if (mask[n] == want) {
                    mask[n] |= visited;
                    component.push_back(n);
                }
            };
            if (x > 0) visit(c - 1);
            if (x + 1 < width) visit(c + 1);
            if (c >= width) visit(c - width);
            if (c + width < total) visit(c + width);
        }
        if (component.size() < min)
            for (const std::uint32_t c : component) mask[c] = other | visited;
    }
    for (std::size_t c = 0; c < total; ++c) mask[c] &= 1;
}

std::vector<std::uint8_t> encode_elevation(std::span<const float> elevation, std::span<const std::uint8_t> land,
                                           float sea_level, float top_level) {
    float min_e = std::numeric_limits<float>::max();
    for (const float e : elevation)
        if (e < min_e) min_e = e;
    float d_land = top_level - sea_level;
    if (!(d_land > 0.000001f)) d_land = 0.000001f;
    float d_water = sea_level - min_e;
    if (!(d_water > 0.000001f)) d_water = 0.000001f;
    std::vector<std::uint8_t> out = cell_array(elevation.size(), std::uint8_t{0});
    for (std::size_t i = 0; i < elevation.size(); ++i) {
        const float e = elevation[i];
        if (i < land.size() && land[i]) {
            float r = (e - sea_level) / d_land;
            if (0.0f > r) r = 0.0f;
            if (1.0f < r) r = 1.0f;
            out[i] = static_cast<std::uint8_t>(128 + sat_cast<std::uint8_t>(r * 127.0f));
        } else {
            float r = (sea_level - e) / d_water;
            if (0.0f > r) r = 0.0f;
            if (1.0f < r) r = 1.0f;
            out[i] = static_cast<std::uint8_t>(127 - sat_cast<std::uint8_t>(r * 127.0f));
        }
    }
    return out;
}

Geography generate(const MapGenParams& params, const MapImage* image) {
    Geography geo;
    geo.params = params;
    // An empty grid has nothing to generate, and one beyond 2^24 cells would
    // overflow the 32-bit cell and province numbers.
    if (params.width == 0 || params.height == 0 ||
        std::uint64_t{params.width} * params.height > MapGenParams::max_cells) {
        geo.build_routes();
        return geo;
    }

    Cells cells;
    cells.w = params.width;
    cells.h = params.height;
    const std::size_t total = static_cast<std::size_t>(cells.w) * cells.h;
    cells.e = cell_array(total, 0.0f);
    cells.moisture = cell_array(total, 0.0f);
    cells.land = cell_array(total, std::uint8_t{0});

    Rng rng{params.seed ^ 0x9E3779B97F4A7C15ULL};
    // An image whose planes do not hold its stated size cannot be sampled; it is
    // treated like a map that does not decode.
    const bool usable = image != nullptr && image->data_width > 0 && image->data_height > 0 &&
                        image->height.size() == std::uint64_t{image->data_width} * image->data_height &&
                        image->moisture.size() == image->height.size();
    if (usable) {
        content_cells(cells, *image, rng);
    } else {
        generated_cells(cells, params.land_ratio, rng);
    }

    // Province seeds: land first, then sea, on jittered grids.
    std::uint64_t land_cells = 0;
    for (const std::uint8_t l : cells.land) land_cells += l;
    const std::uint64_t l_count = std::max<std::uint64_t>(land_cells, 1);
    const std::uint64_t s_count = std::max<std::uint64_t>(total > l_count ? total - l_count : 0, 1);
    std::vector<std::uint32_t> seeds;
    place_seeds(seeds, cells, l_count, params.land_provinces, true, rng);
    place_seeds(seeds, cells, s_count, params.sea_provinces, false, rng);

    std::vector<ProvinceId> owner = grow_provinces(cells.land, cells.w, cells.h, seeds, rng);

    NameGen names;
    geo.provinces = build_provinces(cells, owner, seeds.size(), names, rng);
    geo.landmasses = build_states(geo.provinces, geo.states, names, rng);
    geo.elevation = encode_elevation(cells.e, cells.land, cells.sea_level, cells.top_level);
    geo.cells = std::move(owner);
    geo.width = cells.w;
    geo.height = cells.h;
    geo.build_routes();
    return geo;
}

Geography generate(const MapGenParams& params, std::span<const content::MapDef> maps) {
    if (params.map) {
        for (const content::MapDef& def : maps) {
            if (def.id != *params.map) continue;
            // Only the first map with the id counts; its decoding error is not shown.
            auto planes = def.fields();
            if (!planes) break;
            const MapImage image{planes->first, planes->second, def.data_width, def.data_height, def.north, def.south};
            return generate(params, &image);
        }
    }
    return generate(params, nullptr);
}

Geography generate(const MapGenParams& params, const content::Content& content) {
    return generate(params, std::span<const content::MapDef>(content.maps));
}

}  // namespace mapgen

}  // namespace corvane
