/*
 * Computes label geometry for a country's name and assigns leader portraits. largest_region
 * flood-fills the country's owned provinces and keeps the region with the most cells.
 * country_label then takes that region's cell-weighted centre, its principal axis from weighted
 * second moments, its extents in the rotated frame and a weighted quadratic fit for the baseline.
 * font_size sizes the name from the resulting length and thickness, and country_labels collects
 * one Dictionary per living country that qualifies. leader_portraits works on its own: it seeds a
 * shuffle from the joined country names, so identical name lists always get identical portraits.
 */
#include "ext/labels.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <utility>

#include "core/hash.hpp"
#include "sim/base/rng.hpp"
#include "sim/world/geo.hpp"
#include "sim/world/world.hpp"

namespace corvane::ext::labels {

namespace {

// Limit on the label angle in radians, about 60 degrees either way.
constexpr double max_angle = 1.05;

// One province of the labelled territory, in map pixels and in the label frame.
struct Sample {
    // Province centre in map pixels.
    double x = 0.0;
    double y = 0.0;
    double w = 0.0;  // cells
    // Offset along the principal axis from the label origin.
    double u = 0.0;
    // Offset across the principal axis.
    double v = 0.0;
    double r = 0.0;  // half the side of a square of w cells
};

// Determinant of a 3 x 3 matrix, expanded along its first row.
double det3(const double m[3][3]) {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// The largest connected territory of the country, in breadth-first order: among
// regions of equal size the first found (the one holding the lowest id) stays.
std::vector<ProvinceId> largest_region(const Geography& geo, const WorldState& world, CountryId country,
                                       std::uint64_t& size) {
    const std::size_t n = geo.provinces.size();
    std::vector<std::uint8_t> marked(n, 0);
    for (std::size_t k = 0; k < n; ++k) {
        // Marks each province the country owns, indexed by province id.
        marked[k] = world.province(ProvinceId{static_cast<std::uint32_t>(k)}).owner == country ? 1 : 0;
    }
    std::vector<std::uint8_t> visited(n, 0);
    std::vector<ProvinceId> best;
    std::vector<ProvinceId> region;
    size = 0;
    // Each owned province not yet visited seeds one breadth-first search, and the visited flags
    // keep any province from joining two regions.
    for (std::size_t k = 0; k < n; ++k) {
        if (!marked[k] || visited[k]) continue;
        region.clear();
        region.push_back(ProvinceId{static_cast<std::uint32_t>(k)});
        visited[k] = 1;
        std::uint64_t cells = 0;
        // `region` is the queue: the provinces before `head` have been expanded.
        for (std::size_t head = 0; head < region.size(); ++head) {
            const ProvinceGeo& p = geo.province(region[head]);
            cells += p.cells;
            for (const ProvinceId nb : p.neighbours) {
                // at() checks the neighbour id against the province count.
                if (marked.at(nb.index()) && !visited[nb.index()]) {
                    visited[nb.index()] = 1;
                    region.push_back(nb);
                }
            }
        }
        // Strictly greater keeps the earlier region when cell counts are equal. The swap hands the
        // region over without copying, and the old best becomes scratch space that is cleared at
        // the next seed.
        if (cells > size) {
            size = cells;
            std::swap(best, region);
        }
    }
    return best;
}

}  // namespace

std::size_t characters(std::string_view text) {
    // Every byte that is not a continuation byte (10xxxxxx) starts a scalar value.
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0u) != 0x80u; }));
}

double font_size(std::size_t characters, double length, double thickness) {
    // Empty text counts as one character, so the division never sees zero.
    const double n = static_cast<double>(std::max<std::size_t>(characters, 1));
    // Example: 10 characters on length 200 and thickness 40 give min(160 / 11, 18), about 14.5.
    const double size = std::min(0.8 * length / (1.1 * n), 0.45 * thickness);
    return std::clamp(size, 6.0, 90.0);
}

std::optional<Label> country_label(const Geography& geo, const WorldState& world, CountryId country) {
    std::uint64_t size = 0;
    const std::vector<ProvinceId> region = largest_region(geo, world, country, size);
    // Passing this check means the region has at least 300 cells, so sw below is positive and the
    // centre divisions are defined.
    if (size < min_label_cells) return std::nullopt;

    std::vector<Sample> samples;
    samples.reserve(region.size());
    double sw = 0.0;
    double swx = 0.0;
    double swy = 0.0;
    for (const ProvinceId id : region) {
        const ProvinceGeo& p = geo.province(id);
        Sample s;
        s.x = static_cast<double>(p.centre.x);
        s.y = static_cast<double>(p.centre.y);
        s.w = static_cast<double>(p.cells);
        sw += s.w;
        swx += s.w * s.x;
        swy += s.w * s.y;
        samples.push_back(s);
    }
    Label label;
    label.text = world.country(country).name;
    label.cx = swx / sw;
    label.cy = swy / sw;

    // Principal axis of the territory.
    double sxx = 0.0;
    double syy = 0.0;
    double sxy = 0.0;
    for (const Sample& s : samples) {
        const double dx = s.x - label.cx;
        const double dy = s.y - label.cy;
        sxx += s.w * dx * dx;
        syy += s.w * dy * dy;
        sxy += s.w * dx * dy;
    }
    // Half the atan2 of 2Sxy and Sxx - Syy is the direction of the scatter's major axis. Centres
    // along y = x give Sxx = Syy and Sxy > 0, so the angle is pi/4.
    label.angle = std::clamp(0.5 * std::atan2(2.0 * sxy, sxx - syy), -max_angle, max_angle);
    const double cos_t = std::cos(label.angle);
    const double sin_t = std::sin(label.angle);

    // Extents in the label frame.
    double umin = 0.0, umax = 0.0, vmin = 0.0, vmax = 0.0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        Sample& s = samples[i];
        const double dx = s.x - label.cx;
        const double dy = s.y - label.cy;
        // Rotates by minus the angle, so u runs along the axis and v across it.
        s.u = dx * cos_t + dy * sin_t;
        s.v = dy * cos_t - dx * sin_t;
        // Each province counts as a square of its cells, so 16 cells reach 2 pixels either side of
        // the centre.
        s.r = std::sqrt(s.w) / 2.0;
        // The first sample seeds the extents, so they need no infinite starting values.
        if (i == 0) {
            umin = s.u - s.r;
            umax = s.u + s.r;
            vmin = s.v - s.r;
            vmax = s.v + s.r;
        } else {
            umin = std::min(umin, s.u - s.r);
            umax = std::max(umax, s.u + s.r);
            vmin = std::min(vmin, s.v - s.r);
            vmax = std::max(vmax, s.v + s.r);
        }
    }
    const double len = umax - umin;
    const double thick = vmax - vmin;
    label.length = len;
    label.thickness = thick;

    // Weighted least squares of v = a u^2 + b u + c by Cramer's rule.
    double a = 0.0, b = 0.0, c = 0.0;
    // With fewer than four provinces the baseline stays straight through the origin (a = b = c =
    // 0).
    if (samples.size() >= 4) {
        double sk[5] = {0, 0, 0, 0, 0};  // sum of w u^k
        double rk[3] = {0, 0, 0};        // sum of w u^k v
        for (const Sample& s : samples) {
            double p = s.w;
            for (int k = 0; k < 5; ++k) {
                sk[k] += p;
                if (k < 3) rk[k] += p * s.v;
                p *= s.u;
            }
        }
        // Normal equations of the weighted fit, with the unknowns ordered a, b, c.
        const double m[3][3] = {{sk[4], sk[3], sk[2]}, {sk[3], sk[2], sk[1]}, {sk[2], sk[1], sk[0]}};
        const double rhs[3] = {rk[2], rk[1], rk[0]};
        const double d = det3(m);
        // A near-singular system, such as every centre at the same u, keeps the straight baseline.
        if (std::fabs(d) >= 1e-9) {
            double coef[3];
            for (int col = 0; col < 3; ++col) {
                double mc[3][3];
                for (int row = 0; row < 3; ++row) {
                    // Cramer's rule: replacing column col with the right-hand side gives
                    // coefficient col.
                    for (int j = 0; j < 3; ++j) mc[row][j] = j == col ? rhs[row] : m[row][j];
                }
                coef[col] = det3(mc) / d;
            }
            a = coef[0];
            b = coef[1];
            c = coef[2];
        }
    }
    // The baseline stays inside the territory and bends by at most a third of
    // its thickness over the stretch used.
    c = std::clamp(c, -thick / 4.0, thick / 4.0);
    b = std::clamp(b, -0.4, 0.4);
    const double reach = 0.4 * len;
    const double bend = std::fabs(a) * (reach * reach);
    // Example: thickness 30 and length 100 give reach 40. With a = 0.01 the bend is 16, more than
    // 10, so a becomes 0.01 * 10 / 16 = 0.00625 and bends exactly 10.
    if (bend > thick / 3.0) a = a * (thick / 3.0) / bend;
    label.a = a;
    label.b = b;
    label.c = c;

    const double mid = (umin + umax) / 2.0;
    // The drawn stretch is the middle 80% of the territory's length.
    label.u_from = mid - 0.4 * len;
    label.u_to = mid + 0.4 * len;
    label.font_size = font_size(characters(label.text), len, thick);
    return label;
}

// length and thickness stay in the Label and are not handed over.
engine::Dictionary to_dictionary(const Label& label) {
    engine::Dictionary d;
    d.set("text", label.text);
    d.set("origin", engine::Vector2{static_cast<float>(label.cx), static_cast<float>(label.cy)});
    d.set("angle", label.angle);
    d.set("curve", engine::Vector3{static_cast<float>(label.a), static_cast<float>(label.b),
                                   static_cast<float>(label.c)});
    d.set("u_from", label.u_from);
    d.set("u_to", label.u_to);
    d.set("font_size", label.font_size);
    return d;
}

engine::Array country_labels(const Geography& geo, const WorldState& world) {
    engine::Array out;
    for (const Country& c : world.countries) {
        if (!c.alive) continue;
        // Countries whose largest region is under the threshold are skipped, so the array can be
        // shorter than the list of living countries.
        if (const std::optional<Label> label = country_label(geo, world, c.id)) out.push_back(to_dictionary(*label));
    }
    return out;
}

engine::PackedInt32Array leader_portraits(const WorldState& world, std::int64_t pool) {
    // Only the upper bound fails the call. Zero and negative pools fall back to one picture below.
    if (pool > max_portrait_pool) {
        throw std::invalid_argument("a portrait pool may hold at most " + std::to_string(max_portrait_pool) +
                                    " pictures, asked for " + std::to_string(pool));
    }
    std::string joined;
    for (std::size_t i = 0; i < world.countries.size(); ++i) {
        // The names are joined with '|' to form the seed text, so country order is part of the
        // seed too.
        if (i > 0) joined += '|';
        joined += world.countries[i].name;
    }
    const std::uint32_t count = pool < 1 ? 1u : static_cast<std::uint32_t>(pool);
    std::vector<std::int32_t> pictures(count);
    std::iota(pictures.begin(), pictures.end(), 0);
    // Seeds the generator with fnv1a64 of the joined names, xored with Rng::golden.
    Rng rng{fnv1a64(joined) ^ Rng::golden};
    // Shuffles from the top down: slot i swaps with a slot drawn by rng.below(i + 1). With a pool
    // of one the loop does not run.
    for (std::uint32_t i = count - 1; i >= 1; --i) std::swap(pictures[i], pictures[rng.below(i + 1)]);

    engine::PackedInt32Array out;
    out.reserve(world.countries.size());
    // Countries past the pool size wrap around. With a pool of 3 and 5 countries, countries 3 and
    // 4 reuse pictures[0] and pictures[1].
    for (std::size_t i = 0; i < world.countries.size(); ++i) out.push_back(pictures[i % count]);
    return out;
}

}  // namespace corvane::ext::labels
