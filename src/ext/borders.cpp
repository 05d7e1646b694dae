/*
 * Finds the borders between provinces in the province raster and turns them into script-facing
 * data. `extract` scans each pixel against its right and lower neighbour and groups the unit edges
 * between different ids by unordered province pair. It then sorts the groups by pair and, per
 * pair, chains the edges into lattice polylines, drops straight-run inner points, reduces them
 * with Ramer-Douglas-Peucker and rounds them with Chaikin passes. `lines` and `mesh` convert these
 * borders to engine containers centred on the map, and `mesh` emits a "pairs" list in border order
 * that `kinds` later classifies against geography and world state. The `Geography` overloads rerun
 * `extract` on every call.
 */
#include "ext/borders.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>

#include "sim/world/world.hpp"

namespace corvane::ext::borders {

namespace {

// The Ramer-Douglas-Peucker tolerance `extract` passes to `simplify`, in lattice units, where one
// pixel step is 1.
constexpr float tolerance_px = 1.0f;
// Each pass turns an open line of n points into 2n points and a closed one into 2n - 1, so a
// 3-point open line grows to 6, 12, then 24 points.
constexpr int smoothing_passes = 3;
// Mesh segments shorter than this are left out.
constexpr float min_segment = 0.0001f;

// Sort key of a lattice point: by x, then y.
std::uint64_t key_of(Point p) { return (std::uint64_t{p.x} << 32) | p.y; }
// Key of an unordered province pair: by the smaller id, then the larger.
std::uint64_t pair_key(std::uint32_t p, std::uint32_t q) {
    // For the pair (7, 3) the key is (3 << 32) | 7, so sorting keys orders borders by (smaller,
    // larger) id, and `extract` reads a from the high half and b from the low half.
    return p < q ? (std::uint64_t{p} << 32) | q : (std::uint64_t{q} << 32) | p;
}

// The segments of every touching pair, in raster order, grouped by hashing.
struct PairSegments {
    std::uint64_t key = 0;
    // Segments in the order `extract` met them: rows top to bottom, and per pixel its right edge
    // before its bottom edge.
    std::vector<Segment> segments;
};

// `index_` maps a pair key to its slot in `groups_`, and `groups_` holds the groups in first-seen
// order until `take_sorted` sorts them.
class Grouper {
public:
    void add(std::uint32_t p, std::uint32_t q, Segment s) {
        const std::uint64_t key = pair_key(p, q);
        // A new key is given the current size as its slot, and `fresh` then appends the group that
        // slot names, keeping the slot and the vector in step.
        const auto [it, fresh] = index_.try_emplace(key, groups_.size());
        if (fresh) groups_.push_back(PairSegments{key, {}});
        groups_[it->second].segments.push_back(s);
    }
    // The groups sorted by pair: the border order.
    std::vector<PairSegments> take_sorted() {
        // Keys are unique per group, so this order does not depend on the hash map's iteration
        // order.
        std::sort(groups_.begin(), groups_.end(),
                  [](const PairSegments& l, const PairSegments& r) { return l.key < r.key; });
        // `index_` still names slots of the moved-out vector afterwards, so a grouper serves one
        // take only.
        return std::move(groups_);
    }

private:
    std::unordered_map<std::uint64_t, std::size_t> index_;
    std::vector<PairSegments> groups_;
};

// Distance from p to the segment s..e: to its nearest point, or to s when the
// segment has no length.
float distance_to_segment(Vec2 p, Vec2 s, Vec2 e) {
    const float dx = e.x - s.x;
    const float dy = e.y - s.y;
    const float len2 = dx * dx + dy * dy;
    float qx = s.x;
    float qy = s.y;
    if (len2 > 0.0f) {
        // `u` is the projection of p onto the line through s and e, clamped so the nearest point
        // stays on the segment. For s = (0,0), e = (4,0), p = (6,3): u = 24 / 16 = 1.5 becomes 1,
        // q = (4,0) and the distance is sqrt(13), about 3.6.
        float u = ((p.x - s.x) * dx + (p.y - s.y) * dy) / len2;
        u = std::clamp(u, 0.0f, 1.0f);
        qx = s.x + u * dx;
        qy = s.y + u * dy;
    }
    const float ex = p.x - qx;
    const float ey = p.y - qy;
    return std::sqrt(ex * ex + ey * ey);
}

// Ramer-Douglas-Peucker on an open line, with an explicit stack of spans.
Polyline reduce_open(std::span<const Vec2> pts, float tolerance) {
    // Needs at least one point, since both `keep[0]` and `keep[n - 1]` are set.
    const std::size_t n = pts.size();
    std::vector<std::uint8_t> keep(n, 0);
    keep[0] = 1;
    keep[n - 1] = 1;
    std::vector<std::pair<std::size_t, std::size_t>> stack{{0, n - 1}};
    while (!stack.empty()) {
        const auto [s, e] = stack.back();
        // A span of two adjacent points has no inner point to test and is simply popped.
        if (e > s + 1) {
            std::size_t far = s + 1;
            float best = -1.0f;
            for (std::size_t i = s + 1; i < e; ++i) {
                const float d = distance_to_segment(pts[i], pts[s], pts[e]);
                if (d > best) {  // the first point wins ties
                    best = d;
                    far = i;
                }
            }
            // Strictly greater, so a point exactly at the tolerance is dropped. The top span
            // shrinks to (s, far) and (far, e) is pushed above it, so the right part is finished
            // first.
            if (best > tolerance) {
                keep[far] = 1;
                stack.back().second = far;
                stack.emplace_back(far, e);
                continue;
            }
        }
        stack.pop_back();
    }
    Polyline out;
    for (std::size_t i = 0; i < n; ++i) {
        if (keep[i]) out.push_back(pts[i]);
    }
    return out;
}

Vec2 centred(Vec2 p, float half_w, float half_h) { return Vec2{p.x - half_w, p.y - half_h}; }

}  // namespace

std::vector<std::vector<Point>> chain(std::span<const Segment> segments) {
    // Every lattice point with the segments touching it, in segment order: the
    // (point, segment) entries sorted, so each point owns one run of entries.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> entries;
    // Each segment enters twice, once per end point, so a point's run of entries has as many
    // entries as segments meeting there.
    entries.reserve(segments.size() * 2);
    for (std::size_t i = 0; i < segments.size(); ++i) {
        entries.emplace_back(key_of(segments[i].first), static_cast<std::uint32_t>(i));
        entries.emplace_back(key_of(segments[i].second), static_cast<std::uint32_t>(i));
    }
    // Sorting the pairs orders entries by point key, then by segment index, so a point's segments
    // are taken in segment order.
    std::sort(entries.begin(), entries.end());
    std::vector<std::uint64_t> points;  // ascending keys
    std::vector<std::size_t> begin;     // first entry of each point, plus the end
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i == 0 || entries[i].first != entries[i - 1].first) {
            points.push_back(entries[i].first);
            begin.push_back(i);
        }
    }
    // The sentinel lets `begin[pi + 1]` end the run of the last point too.
    begin.push_back(entries.size());
    // Entries before a point's cursor are walked; the first unwalked one is at or after it.
    std::vector<std::size_t> cursor(begin.begin(), begin.end() - 1);
    std::vector<std::uint8_t> walked(segments.size(), 0);
    const auto find = [&](Point p) {
        // Every point a walk reaches is an end of some segment, so the lower bound lands on its
        // exact key.
        return static_cast<std::size_t>(std::lower_bound(points.begin(), points.end(), key_of(p)) - points.begin());
    };

    std::vector<std::vector<Point>> out;
    // One walk from `start`; false when it appended no point.
    const auto walk = [&](Point start) {
        std::vector<Point> line{start};
        Point at = start;
        std::size_t pi = find(at);
        for (;;) {
            // The cursor is a reference, so entries skipped as walked stay skipped for all later
            // walks through this point.
            std::size_t& c = cursor[pi];
            while (c < begin[pi + 1] && walked[entries[c].second]) ++c;
            if (c == begin[pi + 1]) break;
            const Segment& s = segments[entries[c].second];
            walked[entries[c].second] = 1;
            // Steps to the segment's other end. For the segment (3,5)-(3,6) reached at (3,5), the
            // next point is (3,6).
            at = s.first == at ? s.second : s.first;
            line.push_back(at);
            pi = find(at);
        }
        // A start with no unwalked segment gives a one-point line, which is discarded and stops
        // the caller's loop.
        if (line.size() < 2) return false;
        out.push_back(std::move(line));
        return true;
    };

    for (std::size_t pi = 0; pi < points.size(); ++pi) {
        // Only points where an odd number of segments meet start walks in this first loop.
        if ((begin[pi + 1] - begin[pi]) % 2 == 0) continue;
        const Point start{static_cast<std::uint32_t>(points[pi] >> 32), static_cast<std::uint32_t>(points[pi])};
        // Repeats from the same start until no unwalked segment touches it; a point of degree 3
        // can start more than one walk.
        while (walk(start)) {
        }
    }
    for (std::size_t i = 0; i < segments.size(); ++i) {
        // Whatever the odd-point walks left is walked from the first point of each still unwalked
        // segment, in segment order.
        if (!walked[i]) walk(segments[i].first);
    }
    return out;
}

Polyline straighten(std::span<const Point> line) {
    Polyline out;
    const std::size_t n = line.size();
    for (std::size_t k = 0; k < n; ++k) {
        if (k > 0 && k + 1 < n) {
            const Point a = line[k - 1], p = line[k], b = line[k + 1];
            // Drops a middle point when it and both neighbours share an x or a y; the first and
            // last points always stay. For (0,0), (1,0), (2,0), (2,1) the result is (0,0), (2,0),
            // (2,1).
            if ((a.x == p.x && p.x == b.x) || (a.y == p.y && p.y == b.y)) continue;
        }
        out.push_back(Vec2{static_cast<float>(line[k].x), static_cast<float>(line[k].y)});
    }
    return out;
}

Polyline simplify(std::span<const Vec2> line, float tolerance) {
    const std::size_t n = line.size();
    if (n <= 2) return Polyline(line.begin(), line.end());
    // In a closed line both ends coincide, so every distance would be measured to a single point;
    // the line is cut into two open halves instead.
    if (line.front() == line.back()) {
        // Split a closed line at the point farthest from its start (the later one on ties).
        std::size_t split = 1;
        float best = -1.0f;
        for (std::size_t i = 1; i + 1 < n; ++i) {
            const float dx = line[i].x - line[0].x;
            const float dy = line[i].y - line[0].y;
            const float d2 = dx * dx + dy * dy;
            // Uses `>=`, so the later point wins ties.
            if (d2 >= best) {
                best = d2;
                split = i;
            }
        }
        Polyline out = simplify(line.subspan(0, split + 1), tolerance);
        // The first half ends at `split` and the second begins there, so one copy is removed. Both
        // halves keep their end points, so the result still starts and ends at `line[0]`.
        out.pop_back();
        const Polyline rest = simplify(line.subspan(split), tolerance);
        out.insert(out.end(), rest.begin(), rest.end());
        return out;
    }
    return reduce_open(line, tolerance);
}

Polyline smooth(std::span<const Vec2> line) {
    Polyline cur(line.begin(), line.end());
    if (cur.size() <= 2) return cur;
    // Decided once before the passes, since each pass keeps a closed line closed.
    const bool closed = cur.front() == cur.back();
    Polyline next;
    for (int pass = 0; pass < smoothing_passes; ++pass) {
        next.clear();
        next.reserve(cur.size() * 2);
        if (!closed) next.push_back(cur.front());
        for (std::size_t i = 0; i + 1 < cur.size(); ++i) {
            const Vec2 p = cur[i];
            const Vec2 q = cur[i + 1];
            // The quarter points of each segment: (0,0)-(4,0) gives (1,0) and (3,0).
            next.push_back(Vec2{0.75f * p.x + 0.25f * q.x, 0.75f * p.y + 0.25f * q.y});
            next.push_back(Vec2{0.25f * p.x + 0.75f * q.x, 0.25f * p.y + 0.75f * q.y});
        }
        // A closed line repeats its new first point; an open one keeps its original last point, as
        // it kept its first.
        next.push_back(closed ? next.front() : cur.back());
        std::swap(cur, next);
    }
    return cur;
}

std::vector<Border> extract(const Geography& geo) {
    const std::uint32_t w = geo.width;
    const std::uint32_t h = geo.height;
    Grouper grouper;
    for (std::uint32_t y = 0; y < h; ++y) {
        // Computed in `size_t` so y * w does not wrap in 32 bits on large maps.
        const std::size_t row = static_cast<std::size_t>(y) * w;
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::uint32_t p = geo.cells[row + x].value;
            if (x + 1 < w) {
                const std::uint32_t q = geo.cells[row + x + 1].value;
                // Pixel (x, y) differing from its right neighbour adds the vertical edge at x + 1.
                // For pixel (2,5) that is (3,5)-(3,6). Comparing only right and lower neighbours
                // reports each differing pair of pixels once.
                if (q != p) grouper.add(p, q, Segment{{x + 1, y}, {x + 1, y + 1}});
            }
            if (y + 1 < h) {
                const std::uint32_t q = geo.cells[row + w + x].value;
                if (q != p) grouper.add(p, q, Segment{{x, y + 1}, {x + 1, y + 1}});
            }
        }
    }

    std::vector<Border> out;
    for (const PairSegments& pair : grouper.take_sorted()) {
        Border border;
        // The high half of the key holds the smaller id.
        border.a = ProvinceId{static_cast<std::uint32_t>(pair.key >> 32)};
        border.b = ProvinceId{static_cast<std::uint32_t>(pair.key)};
        for (const std::vector<Point>& line : chain(pair.segments)) {
            const Polyline straight = straighten(line);
            const Polyline simple = simplify(straight, tolerance_px);
            border.lines.push_back(smooth(simple));
        }
        out.push_back(std::move(border));
    }
    return out;
}

engine::Array lines(std::span<const Border> borders, std::uint32_t width, std::uint32_t height) {
    const float half_w = static_cast<float>(width) * 0.5f;
    const float half_h = static_cast<float>(height) * 0.5f;
    engine::Array out;
    for (const Border& border : borders) {
        engine::Array polylines;
        for (const Polyline& line : border.lines) {
            engine::PackedVector2Array points;
            points.reserve(line.size());
            for (const Vec2 p : line) {
                const Vec2 c = centred(p, half_w, half_h);
                points.push_back(engine::Vector2{c.x, c.y});
            }
            polylines.push_back(std::move(points));
        }
        engine::Dictionary d;
        // The ids are stored as the unsigned values of the province ids.
        d.set("a", border.a.value);
        d.set("b", border.b.value);
        d.set("lines", std::move(polylines));
        out.push_back(std::move(d));
    }
    return out;
}

engine::Array lines(const Geography& geo) { return lines(extract(geo), geo.width, geo.height); }

engine::Dictionary mesh(std::span<const Border> all, std::uint32_t width, std::uint32_t height) {
    const float half_w = static_cast<float>(width) * 0.5f;
    const float half_h = static_cast<float>(height) * 0.5f;
    engine::PackedVector3Array vertices;
    engine::PackedVector3Array normals;
    engine::PackedVector2Array uv;
    engine::PackedVector2Array uv2;
    engine::PackedInt32Array indices;
    engine::PackedInt32Array pairs;
    // Room for every segment up front: the arrays are large, and growing them
    // step by step would copy and touch their memory several times over.
    std::size_t segments = 0;
    for (const Border& border : all) {
        // A line of L points has L - 1 segments; an empty line adds none. Skipped short segments
        // make these counts upper bounds.
        for (const Polyline& line : border.lines) segments += line.empty() ? 0 : line.size() - 1;
    }
    vertices.reserve(4 * segments);
    normals.reserve(4 * segments);
    uv.reserve(4 * segments);
    uv2.reserve(4 * segments);
    indices.reserve(6 * segments);
    pairs.reserve(2 * all.size());
    for (std::size_t k = 0; k < all.size(); ++k) {
        const Border& border = all[k];
        pairs.push_back(static_cast<std::int32_t>(border.a.value));
        pairs.push_back(static_cast<std::int32_t>(border.b.value));
        // The border's position in `all`, stored as `uv.y` of each of its vertices and matching
        // the k-th pair in "pairs".
        const float index = static_cast<float>(k);
        const engine::Vector2 ab{static_cast<float>(border.a.value), static_cast<float>(border.b.value)};
        for (const Polyline& line : border.lines) {
            for (std::size_t i = 0; i + 1 < line.size(); ++i) {
                const Vec2 p = centred(line[i], half_w, half_h);
                const Vec2 q = centred(line[i + 1], half_w, half_h);
                const float dx = q.x - p.x;
                const float dy = q.y - p.y;
                const float len = std::sqrt(dx * dx + dy * dy);
                // Also keeps `len` away from zero before the division below.
                if (len < min_segment) continue;
                // The unit direction of the segment in the xz plane, stored as the normal of all
                // four vertices.
                const engine::Vector3 normal{dx / len, 0.0f, dy / len};
                const std::int32_t i0 = static_cast<std::int32_t>(vertices.size());
                vertices.insert(vertices.end(), {{p.x, 0.0f, p.y}, {p.x, 0.0f, p.y}, {q.x, 0.0f, q.y}, {q.x, 0.0f, q.y}});
                normals.insert(normals.end(), 4, normal);
                // The `uv.x` signs tell the two sides apart, and the magnitudes 1 and 2 tell the
                // start from the end.
                uv.insert(uv.end(), {{-1.0f, index}, {1.0f, index}, {-2.0f, index}, {2.0f, index}});
                uv2.insert(uv2.end(), 4, ab);
                // The triangles are (i0, i0+1, i0+2) and (i0+1, i0+3, i0+2), covering the
                // zero-width quad.
                indices.insert(indices.end(), {i0, i0 + 1, i0 + 2, i0 + 1, i0 + 3, i0 + 2});
            }
        }
    }
    engine::Dictionary out;
    out.set("vertices", std::move(vertices));
    out.set("normals", std::move(normals));
    out.set("uv", std::move(uv));
    out.set("uv2", std::move(uv2));
    out.set("indices", std::move(indices));
    out.set("pairs", std::move(pairs));
    return out;
}

engine::Dictionary mesh(const Geography& geo) { return mesh(extract(geo), geo.width, geo.height); }

engine::PackedByteArray kinds(const Geography& geo, const WorldState& world, const engine::PackedInt32Array& pairs) {
    // Checked before any lookup, so an odd count yields no partial output.
    if (pairs.size() % 2 != 0) {
        throw std::invalid_argument("border pairs need two province ids each, got " + std::to_string(pairs.size()) +
                                    " ids");
    }
    engine::PackedByteArray out;
    out.reserve(pairs.size() / 2);
    for (std::size_t i = 0; i < pairs.size(); i += 2) {
        const ProvinceId p{static_cast<std::uint32_t>(pairs[i])};
        const ProvinceId q{static_cast<std::uint32_t>(pairs[i + 1])};
        const ProvinceGeo& gp = geo.province(p);
        const ProvinceGeo& gq = geo.province(q);
        const ProvinceState& sp = world.province(p);
        const ProvinceState& sq = world.province(q);
        // The sea checks come first, so a pair with any sea side is coast or sea regardless of
        // owner. Two land provinces with the same owner and the same state stay `kind_same_state`.
        Kind kind = kind_same_state;
        if (gp.sea && gq.sea) {
            kind = kind_sea;
        } else if (gp.sea || gq.sea) {
            kind = kind_coast;
        } else if (sp.owner != sq.owner) {
            kind = kind_other_owner;
        } else if (gp.state != gq.state) {
            kind = kind_other_state;
        }
        out.push_back(kind);
    }
    return out;
}

}  // namespace corvane::ext::borders
