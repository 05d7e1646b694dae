#pragma once
// Geography: the static map of one game. A raster of cells, each belonging to
// one province; the province and state records with terrain, adjacency and
// centres; and an elevation image for display.
//
// Only the map generator builds a Geography, and nothing changes it afterwards.
// It is never saved: a save keeps the MapGenParams, and every peer regenerates
// the same map from them, so every field here must be identical on every machine.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "sim/base/ids.hpp"
#include "sim/base/terrain.hpp"
#include "sim/world/map_params.hpp"

namespace corvane {

/// A point in cell units (a cell's coordinate is its column and row number).
struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;
    bool operator==(const Vec2&) const = default;
};

/// Bounding box of a province's cells, both ends inclusive.
struct CellBounds {
    std::uint32_t min_x = 0;
    std::uint32_t min_y = 0;
    std::uint32_t max_x = 0;
    std::uint32_t max_y = 0;
    bool operator==(const CellBounds&) const = default;
};

/// The static record of one province.
struct ProvinceGeo {
    std::string name;
    std::vector<ProvinceId> neighbours;    // 4-adjacent provinces, ascending, no duplicates
    std::optional<std::uint32_t> landmass;  // none for sea
    std::optional<StateId> state;           // none for sea
    Vec2 centre;                            // mean of the cell coordinates
    CellBounds bounds;
    ProvinceId id;
    std::uint32_t cells = 0;  // number of cells
    bool sea = false;
    bool coastal = false;  // land with at least one sea neighbour
    Terrain terrain = Terrain::Ocean;

    bool operator==(const ProvinceGeo&) const = default;
};

/// The static record of one state, a group of land provinces of one landmass.
struct StateGeo {
    std::string name;
    std::vector<ProvinceId> provinces;  // ascending
    std::vector<StateId> neighbours;    // ascending, no duplicates, never itself
    Vec2 centre;                        // provinces' centres weighted by their cell counts
    StateId id;
    ProvinceId seed;  // the province the state grew from; capital of a country founded here
    std::uint32_t landmass = 0;

    bool operator==(const StateGeo&) const = default;
};

/// What route finding reads of the map on every step, laid out flat and derived
/// once from the province records by `Geography::build_routes`: integer centres,
/// and every province's neighbours with the distance to each, so that a search
/// never recomputes a distance from the float centres.
struct RouteGraph {
    /// What a search asks of a province itself.
    struct Place {
        /// Its state; `no_state` for none.
        std::uint32_t state = 0;
        Terrain terrain = Terrain::Ocean;
        bool sea = false;
        bool operator==(const Place&) const = default;
    };
    /// One neighbour of a province.
    struct Edge {
        ProvinceId to;
        /// `Geography::distance` between the province and this neighbour.
        std::uint64_t length = 0;
        bool operator==(const Edge&) const = default;
    };
    static constexpr std::uint32_t no_state = 0xFFFFFFFFu;

    /// Province centres in milli-pixels, rounded as `Geography::distance` rounds them.
    std::vector<std::int64_t> x;
    std::vector<std::int64_t> y;
    std::vector<Place> place;
    /// The neighbours of province p are edges first[p] to first[p + 1] - 1, in the
    /// order of its neighbour list; n + 1 entries.
    std::vector<std::uint32_t> first;
    std::vector<Edge> edges;

    bool operator==(const RouteGraph&) const = default;

    /// Whether the graph was built for a map of n provinces.
    bool covers(std::size_t n) const { return first.size() == n + 1 && x.size() == n && place.size() == n; }
};

/// Squared distance of two points given in milli-pixels; saturates, so that far
/// stays far on maps of millions of cells.
std::uint64_t dist2_milli(std::int64_t ax, std::int64_t ay, std::int64_t bx, std::int64_t by);

struct Geography {
    std::vector<ProvinceId> cells;        // province of cell (x, y) at y * width + x
    std::vector<std::uint8_t> elevation;  // 0..127 water (127 at sea level), 128..255 land
    std::vector<ProvinceGeo> provinces;   // index = ProvinceId
    std::vector<StateGeo> states;         // index = StateId
    MapGenParams params;                  // the parameters the map was generated from
    RouteGraph routes;                    // derived from `provinces` by build_routes
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t landmasses = 0;

    bool operator==(const Geography&) const = default;

    /// The province with this id; the id must belong to this map.
    const ProvinceGeo& province(ProvinceId id) const {
        check(id.value < provinces.size());
        return provinces[id.index()];
    }

    /// The state with this id; the id must belong to this map.
    const StateGeo& state(StateId id) const {
        check(id.value < states.size());
        return states[id.index()];
    }

    /// The province of cell (x, y); the caller ensures x < width and y < height.
    ProvinceId province_at(std::uint32_t x, std::uint32_t y) const {
        check(x < width && y < height);
        return cells[static_cast<std::size_t>(y) * width + x];
    }

    /// The land provinces in ascending id order, filtered on the fly.
    class LandProvinces;
    LandProvinces land_provinces() const;

    /// Squared distance of two province centres in milli-cells, exact in integers.
    std::uint64_t dist2(ProvinceId a, ProvinceId b) const;
    /// Distance of two province centres in milli-cells, rounded down, exact in integers.
    std::uint64_t distance(ProvinceId a, ProvinceId b) const;

    /// The route graph of the provinces as they are now.
    RouteGraph route_graph() const;
    /// Stores `route_graph()` in `routes`. Whoever builds a map (the generator,
    /// hand-built test maps) calls it once the provinces are complete.
    void build_routes() { routes = route_graph(); }

private:
    /// Ids reach the map only after the caller checked them; a bad one is a bug of
    /// the caller, and stopping beats reading past the end of a list.
    static void check(bool ok) {
        if (!ok) out_of_range();
    }
    [[noreturn]] static void out_of_range();
};

class Geography::LandProvinces {
public:
    class iterator {
    public:
        using value_type = ProvinceGeo;
        using difference_type = std::ptrdiff_t;
        using reference = const ProvinceGeo&;
        using pointer = const ProvinceGeo*;
        using iterator_category = std::forward_iterator_tag;

        iterator() = default;
        iterator(const ProvinceGeo* at, const ProvinceGeo* end) : at_(at), end_(end) { skip(); }
        reference operator*() const { return *at_; }
        pointer operator->() const { return at_; }
        iterator& operator++() {
            ++at_;
            skip();
            return *this;
        }
        iterator operator++(int) {
            iterator old = *this;
            ++*this;
            return old;
        }
        bool operator==(const iterator& o) const { return at_ == o.at_; }

    private:
        void skip() {
            while (at_ != end_ && at_->sea) ++at_;
        }
        const ProvinceGeo* at_ = nullptr;
        const ProvinceGeo* end_ = nullptr;
    };

    LandProvinces(const ProvinceGeo* begin, const ProvinceGeo* end) : begin_(begin), end_(end) {}
    iterator begin() const { return iterator(begin_, end_); }
    iterator end() const { return iterator(end_, end_); }

private:
    const ProvinceGeo* begin_;
    const ProvinceGeo* end_;
};

inline Geography::LandProvinces Geography::land_provinces() const {
    const ProvinceGeo* b = provinces.data();
    return LandProvinces(b, b + provinces.size());
}

/// The largest r with r * r <= n, exact.
std::uint64_t isqrt(std::uint64_t n);

}  // namespace corvane
