#pragma once
// Machinery the land and sea route searches share: the relation of every country
// to the searching one, the seas enemy fleets hold as a flag per province, and one
// reusable search workspace per thread.
//
// Searches run thousands of times a game day. Instead of asking the war list and
// the alliances once per neighbour, and allocating arrays per call, a search reads
// a byte per country and a stamp per province, both filled once per call, and
// reuses the arrays of earlier searches on the same thread.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "sim/base/ids.hpp"
#include "sim/world/geo.hpp"

namespace corvane {

struct WorldState;

namespace routes {

/// Relation bits of a country to the searching country. A country may carry more
/// than one (a damaged save may hold an ally at war); each rule asks its own bits.
inline constexpr std::uint8_t self = 1;
inline constexpr std::uint8_t ally = 2;
inline constexpr std::uint8_t enemy = 4;
/// The country itself or an ally.
inline constexpr std::uint8_t friendly = self | ally;

/// Fills `out` with one relation byte per country of the world (index =
/// CountryId): `self` for the country, `ally` for the other members of its
/// alliance, `enemy` for the other side of each of its wars. A country id outside
/// the world relates to no one.
void relations(const WorldState& world, CountryId country, std::vector<std::uint8_t>& out);

/// The relation bits of a province's controller; 0 without controller.
inline std::uint8_t relation_of(const std::vector<std::uint8_t>& relation, const std::optional<CountryId>& c) {
    return c && c->index() < relation.size() ? relation[c->index()] : 0;
}

/// The largest r with r * r <= v, exact: the double root corrected by whole steps.
inline std::uint64_t root(std::uint64_t v) {
    // The double nearest v has a correctly rounded root, at most one away from the
    // exact floor; whole steps settle it, so every machine gets the same answer.
    // Below 2^63 the conversions go through the signed type, which the machine
    // converts in one instruction each way.
    const double d = v < (std::uint64_t{1} << 63) ? static_cast<double>(static_cast<std::int64_t>(v))
                                                   : static_cast<double>(v);
    // The root of any 64-bit value is below 2^32 + 1, well within the signed range.
    std::uint64_t r = static_cast<std::uint64_t>(static_cast<std::int64_t>(std::sqrt(d)));
    if (r >= 0xFFFFFFFFu) {
        using Wide = unsigned __int128;
        while (Wide{r} * r > v) --r;
        return r;
    }
    // Below 2^32 - 1 the squares fit 64 bits.
    while (r * r > v) --r;
    while ((r + 1) * (r + 1) <= v) ++r;
    return r;
}

/// Min-heap of (key, province), smallest key first, then lowest id; four-ary:
/// half as deep as a binary one, its children side by side.
///
/// An entry is packed as key x 2^32 + province so that one comparison orders by
/// key and then by id. Route keys nearly always fit 32 bits, and then entries
/// are 64-bit words; the first key that does not fit moves the heap to 128-bit
/// entries for the rest of the search. The packed values are the same numbers
/// in both widths, so the order of pops never depends on the width.
class Heap {
public:
    bool empty() const { return wide_ ? wide.empty() : narrow.empty(); }

    /// Empties the heap for a new search; its storage is kept.
    void clear() {
        narrow.clear();
        wide.clear();
        wide_ = false;
    }

    void push(std::uint64_t key, std::uint32_t p) {
        if (!wide_) {
            if (key <= 0xFFFFFFFFu) {
                sift_up(narrow, (key << 32) | p);
                return;
            }
            // Same values, same order: the narrow heap is a valid wide one.
            wide.assign(narrow.begin(), narrow.end());
            narrow.clear();
            wide_ = true;
        }
        sift_up(wide, (static_cast<unsigned __int128>(key) << 32) | p);
    }

    std::pair<std::uint64_t, std::uint32_t> pop() {
        if (!wide_) {
            const std::uint64_t top = take_min(narrow);
            return {top >> 32, static_cast<std::uint32_t>(top)};
        }
        const unsigned __int128 top = take_min(wide);
        return {static_cast<std::uint64_t>(top >> 32), static_cast<std::uint32_t>(top)};
    }

private:
    template <class T>
    static void sift_up(std::vector<T>& heap, T entry) {
        std::size_t at = heap.size();
        heap.push_back(entry);
        while (at > 0) {
            const std::size_t up = (at - 1) / 4;
            if (heap[up] <= entry) break;
            heap[at] = heap[up];
            at = up;
        }
        heap[at] = entry;
    }

    /// Removes and returns the smallest entry of a non-empty heap.
    template <class T>
    static T take_min(std::vector<T>& heap) {
        const T top = heap.front();
        const T last = heap.back();
        heap.pop_back();
        const std::size_t n = heap.size();
        if (n == 0) return top;
        // Sift the last entry down from the root along the smallest children.
        std::size_t at = 0;
        for (;;) {
            const std::size_t child = 4 * at + 1;
            if (child >= n) break;
            std::size_t best = child;
            T smallest = heap[child];
            if (child + 4 <= n) {
                // A full family: the smallest of four in two rounds of pairs,
                // chosen by masks rather than branches, which the ever-changing
                // outcomes of these comparisons would keep mispredicting.
                const T* f = heap.data() + child;
                const bool right = f[1] < f[0];
                const T low = pick(right, f[1], f[0]);
                const bool right2 = f[3] < f[2];
                const T high = pick(right2, f[3], f[2]);
                const bool second = high < low;
                smallest = pick(second, high, low);
                best = child + (second ? 2 + static_cast<std::size_t>(right2) : static_cast<std::size_t>(right));
            } else {
                for (std::size_t c = child + 1; c < n; ++c) {
                    if (heap[c] < smallest) {
                        best = c;
                        smallest = heap[c];
                    }
                }
            }
            if (last <= smallest) break;
            heap[at] = smallest;
            at = best;
        }
        heap[at] = last;
        return top;
    }

    /// `yes` when `take` is set, else `no`, without a branch.
    template <class T>
    static T pick(bool take, T yes, T no) {
        const T mask = T{0} - static_cast<T>(take);
        return no ^ ((no ^ yes) & mask);
    }

    std::vector<std::uint64_t> narrow;
    std::vector<unsigned __int128> wide;
    bool wide_ = false;
};

/// Arrays of one search, sized by the province count and reused across calls on
/// one thread. A per-province entry is valid only while its stamp equals the
/// current search's stamp, so a new search starts without clearing anything.
struct Workspace {
    /// What a search knows of one province, kept together so that one cache line
    /// answers a neighbour test.
    struct Node {
        /// Best known route cost.
        std::uint64_t cost;
        /// Estimate of the rest of the way (land search).
        std::uint64_t guess;
        std::uint32_t pred;
        /// The other fields hold this search's values.
        std::uint32_t seen;
    };
    std::vector<Node> node;
    /// The sea is held by enemy fleets in this search.
    std::vector<std::uint32_t> closed;
    Heap heap;
    std::vector<std::uint8_t> relation;
    /// Per state: the land step's infrastructure factor (land search).
    std::vector<std::uint8_t> factor;
    /// The route graph of a map built without one.
    RouteGraph local;
    std::uint32_t stamp = 0;

    /// Starts a search over n provinces.
    void begin(std::size_t n);

    bool known(std::uint32_t p) const { return node[p].seen == stamp; }
    std::uint64_t cost_of(std::uint32_t p) const { return known(p) ? node[p].cost : UINT64_MAX; }
    bool is_closed(std::uint32_t p) const { return closed[p] == stamp; }

    /// Marks the seas enemy fleets hold against the searching country (whose
    /// relations are in `relation`): zones with an armed fleet of an enemy and none
    /// of the country or an ally.
    void mark_closed_seas(const Geography& geo, const WorldState& world);

    /// The map's route graph, or one built here for a map that has none.
    const RouteGraph& graph(const Geography& geo);

    /// Heap operations on (key, province), smallest key first, then lowest id. The
    /// heap is four-ary: half as deep as a binary one, its children side by side.
    void push(std::uint64_t key, std::uint32_t p);
    std::pair<std::uint64_t, std::uint32_t> pop();

    /// The route to `to` by the predecessors of this search, `from` left out.
    std::vector<ProvinceId> path(std::uint32_t from, std::uint32_t to) const;
};

/// The calling thread's workspace. A search never calls another search, so one
/// per thread suffices; nothing is shared between threads.
Workspace& workspace();

// The heap operations run for every step of every search: inline.
inline void Workspace::push(std::uint64_t key, std::uint32_t p) { heap.push(key, p); }

inline std::pair<std::uint64_t, std::uint32_t> Workspace::pop() { return heap.pop(); }

}  // namespace routes

}  // namespace corvane
