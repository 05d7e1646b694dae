#pragma once
// Working arrays the naval step and the naval computer player share: a bounded
// breadth-first search through sea zones, fleets and divisions bucketed by
// province, and the at-war relation as a table. Each is filled once per call and
// reused across calls on one thread, so the hourly and daily loops allocate
// nothing once the arrays have grown to the map.

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "sim/base/ids.hpp"
#include "sim/world/geo.hpp"
#include "sim/world/world.hpp"

namespace corvane::navy {

inline constexpr std::uint32_t kUnreached = std::numeric_limits<std::uint32_t>::max();

/// Organization a fleet needs to start on its mission, and before the computer
/// player gives it a task.
inline constexpr std::uint32_t kReady = 600;

/// Sea hops from one start, as `navy::sea_hops` counts them, without a list of n
/// entries per search: a province's hops are valid while its stamp is the
/// current one.
struct HopSearch {
    /// The provinces reached, in the order the search found them (start first).
    std::vector<std::uint32_t> reached;

    /// Searches from `start` over the first n provinces: hops 0 at `start`; a
    /// province with `max` hops or more is not expanded; every sea neighbour not
    /// yet reached gets one hop more. Land other than `start` is never reached.
    void run(std::span<const ProvinceGeo> provinces, std::size_t n, std::uint32_t start, std::uint32_t max) {
        if (hop_.size() < n) {
            hop_.resize(n, 0);
            seen_.resize(n, 0);
        }
        if (++stamp_ == 0) {
            std::fill(seen_.begin(), seen_.end(), 0);
            stamp_ = 1;
        }
        reached.clear();
        hop_[start] = 0;
        seen_[start] = stamp_;
        reached.push_back(start);
        for (std::size_t head = 0; head < reached.size(); ++head) {
            const std::uint32_t p = reached[head];
            if (hop_[p] >= max) continue;
            for (const ProvinceId q : provinces[p].neighbours) {
                if (q.index() >= n || !provinces[q.index()].sea || seen_[q.index()] == stamp_) continue;
                hop_[q.index()] = hop_[p] + 1;
                seen_[q.index()] = stamp_;
                reached.push_back(q.value);
            }
        }
    }

    /// Hops of a province in the last search; `kUnreached` when it was not reached.
    std::uint32_t of(std::uint32_t p) const {
        return p < seen_.size() && seen_[p] == stamp_ ? hop_[p] : kUnreached;
    }

private:
    std::vector<std::uint32_t> hop_;
    std::vector<std::uint32_t> seen_;
    std::uint32_t stamp_ = 0;
};

/// Indices of records grouped by the province they stand in, in list order
/// within a province (a counting sort).
struct Buckets {
    /// The records in province p are `items[first[p]]` to `items[first[p + 1] - 1]`.
    std::vector<std::uint32_t> first;
    std::vector<std::uint32_t> items;

    /// Buckets the records of `list` whose `location` lies below n.
    template <class T>
    void build(const std::vector<T>& list, std::size_t n) {
        first.assign(n + 2, 0);
        for (const T& x : list) {
            if (x.location.index() < n) ++first[x.location.index() + 2];
        }
        for (std::size_t p = 2; p < first.size(); ++p) first[p] += first[p - 1];
        items.resize(first[n + 1]);
        for (std::uint32_t i = 0; i < list.size(); ++i) {
            const std::size_t at = list[i].location.index();
            if (at < n) items[first[at + 1]++] = i;
        }
        first.pop_back();
    }

    std::span<const std::uint32_t> at(std::uint32_t p) const {
        if (p + 1 >= first.size()) return {};
        return std::span<const std::uint32_t>(items).subspan(first[p], first[p + 1] - first[p]);
    }
};

/// The at-war relation of the world's wars as a table for worlds of up to 1024
/// countries; larger ones ask the war list.
struct WarTable {
    void build(const WorldState& world) {
        countries_ = world.countries.size() <= 1024 ? world.countries.size() : 0;
        war_.assign(countries_ * countries_, 0);
        for (const War& w : world.wars) {
            const std::size_t a = w.attacker.index();
            const std::size_t b = w.defender.index();
            if (a < countries_ && b < countries_) {
                war_[a * countries_ + b] = 1;
                war_[b * countries_ + a] = 1;
            }
        }
    }

    bool at_war(const WorldState& world, CountryId a, CountryId b) const {
        if (a.index() < countries_ && b.index() < countries_) return war_[a.index() * countries_ + b.index()] != 0;
        return world.at_war(a, b);
    }

private:
    std::size_t countries_ = 0;
    std::vector<std::uint8_t> war_;
};

/// Whether a fleet of `power` is below 10/13 of `hunter`: the ratio patrols and
/// the computer player hunt by, compared exactly.
inline bool weaker_prey(std::uint64_t power, std::uint64_t hunter) {
    return static_cast<unsigned __int128>(power) * 13 < static_cast<unsigned __int128>(hunter) * 10;
}

}  // namespace corvane::navy
