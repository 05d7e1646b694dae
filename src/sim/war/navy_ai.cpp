// The naval computer player: each day, every computer-run country whose
// military no human directs forms its warships in stock into a fleet at its
// home port, merges fleets lying together, and gives each ready standing fleet
// one task. It reads the world only and returns commands, which the hour applies
// through the same rules as a player's.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "sim/content/content.hpp"
#include "sim/war/navy.hpp"
#include "sim/war/navy_search.hpp"
#include "sim/world/command.hpp"
#include "sim/world/world.hpp"

namespace corvane::navy {

namespace {

/// Escorts, hunts and blockades look this many sea hops from the fleet.
constexpr std::uint32_t kReach = 8;
/// Ships in stock that make a new fleet.
constexpr std::uint64_t kFleetSize = 3;

using Key = std::pair<std::uint32_t, std::uint32_t>;

/// Working arrays of one day's run, reused day after day on one thread.
struct AiScratch {
    /// Per country: its home port (coastal land it controls itself nearest its
    /// capital) and that port's squared distance.
    std::vector<std::optional<std::pair<std::uint64_t, ProvinceId>>> home;
    /// Division indices by owner, in list order.
    std::vector<std::uint32_t> by_owner_first;
    std::vector<std::uint32_t> by_owner;
    WarTable wars;
    HopSearch hops;
    /// The country's standing fleets as (location, id), and those merged away.
    std::vector<std::pair<ProvinceId, FleetId>> standing;
    std::vector<FleetId> merged;
    /// The sea points of the country's divisions.
    std::vector<std::uint32_t> sea_points;
    /// The fleets of the country's enemies: (location, power).
    std::vector<std::pair<std::uint32_t, std::uint64_t>> enemy_fleets;
    /// Per province, a stamp: a fleet of an enemy of the country stands there.
    std::vector<std::uint32_t> enemy_at;
    std::uint32_t stamp = 0;
};

AiScratch& ai_scratch() {
    thread_local AiScratch s;
    return s;
}

/// Every country's home port in one pass over the provinces.
void find_home_ports(const Geography& geo, const WorldState& world, AiScratch& s) {
    const std::size_t n = std::min(geo.provinces.size(), world.provinces.size());
    s.home.assign(world.countries.size(), std::nullopt);
    for (std::uint32_t p = 0; p < n; ++p) {
        const ProvinceGeo& g = geo.provinces[p];
        const std::optional<CountryId>& c = world.provinces[p].controller;
        if (g.sea || !g.coastal || !c || c->index() >= world.countries.size()) continue;
        const ProvinceId capital = world.countries[c->index()].capital;
        if (capital.index() >= geo.provinces.size()) continue;
        const std::pair<std::uint64_t, ProvinceId> key{geo.dist2(capital, ProvinceId{p}), ProvinceId{p}};
        auto& best = s.home[c->index()];
        if (!best || key < *best) best = key;
    }
}

/// Division indices grouped by owner, in list order (a counting sort).
void group_divisions(const WorldState& world, AiScratch& s) {
    const std::size_t nc = world.countries.size();
    s.by_owner_first.assign(nc + 2, 0);
    for (const Division& d : world.divisions) {
        if (d.owner.index() < nc) ++s.by_owner_first[d.owner.index() + 2];
    }
    for (std::size_t c = 2; c < s.by_owner_first.size(); ++c) s.by_owner_first[c] += s.by_owner_first[c - 1];
    s.by_owner.resize(s.by_owner_first[nc + 1]);
    for (std::uint32_t i = 0; i < world.divisions.size(); ++i) {
        const std::size_t c = world.divisions[i].owner.index();
        if (c < nc) s.by_owner[s.by_owner_first[c + 1]++] = i;
    }
}

/// The sea point of a division: where it stands when that is a sea zone, else
/// the first sea zone on its way; none for a division on land without one.
std::optional<std::uint32_t> sea_point(const Geography& geo, const Division& d) {
    const std::size_t n = geo.provinces.size();
    if (d.location.index() < n && geo.provinces[d.location.index()].sea) return d.location.value;
    if (!military::walking(d.movement)) return std::nullopt;
    for (const ProvinceId p : d.movement->path) {
        if (p.index() < n && geo.provinces[p.index()].sea) return p.value;
    }
    return std::nullopt;
}

/// Whether the zone borders land a country at war with `country` controls.
bool enemy_coast_of(const Geography& geo, const WorldState& world, const WarTable& wars, CountryId country,
                    std::uint32_t zone) {
    for (const ProvinceId q : geo.provinces[zone].neighbours) {
        if (q.index() >= world.provinces.size() || geo.provinces[q.index()].sea) continue;
        const std::optional<CountryId>& c = world.provinces[q.index()].controller;
        if (c && wars.at_war(world, *c, country)) return true;
    }
    return false;
}

/// The (hops, id) of the nearest of `points` within reach of the last search.
template <class Points, class Place>
std::optional<Key> nearest(const HopSearch& hops, const Points& points, Place&& place) {
    std::optional<Key> best;
    for (const auto& x : points) {
        const std::uint32_t p = place(x);
        const std::uint32_t h = hops.of(p);
        if (h > kReach) continue;
        const Key key{h, p};
        if (!best || key < *best) best = key;
    }
    return best;
}

/// The country's orders for the day, appended to `out`.
void country_orders(const Geography& geo, const content::Content& content, const WorldState& world, CountryId country,
                    ProvinceId home, AiScratch& s, std::vector<Command>& out) {
    const std::size_t n = geo.provinces.size();

    // Every warship in stock forms one fleet at the home port once there are three.
    const std::vector<std::uint64_t>& stock = world.countries[country.index()].economy.equipment;
    std::vector<std::uint32_t> ships(content.ships.size(), 0);
    std::uint64_t in_stock = 0;
    for (std::size_t i = 0; i < ships.size(); ++i) {
        const std::size_t e = content.ships[i].equipment.index();
        ships[i] = e < stock.size() ? static_cast<std::uint32_t>(stock[e]) : 0;
        in_stock += ships[i];
    }
    if (in_stock >= kFleetSize) out.push_back(cmd::CreateFleet{country, home, std::move(ships)});

    const bool at_war = std::any_of(world.wars.begin(), world.wars.end(),
                                    [&](const War& w) { return w.attacker == country || w.defender == country; });
    std::optional<ProvinceId> station;
    if (!at_war) {
        station = home;
    } else {
        for (const ProvinceId q : geo.provinces[home.index()].neighbours) {
            if (q.index() < n && geo.provinces[q.index()].sea && (!station || q < *station)) station = q;
        }
    }

    // Standing fleets lying together merge into the lowest id there, one pair
    // step a day: a pair whose first fleet went today waits for tomorrow.
    s.standing.clear();
    s.merged.clear();
    for (const Fleet& f : world.fleets) {
        if (f.owner == country && !military::walking(f.movement)) s.standing.emplace_back(f.location, f.id);
    }
    std::sort(s.standing.begin(), s.standing.end());
    std::size_t first_here = 0;
    for (std::size_t k = 1; k < s.standing.size(); ++k) {
        const auto& [a_at, a] = s.standing[k - 1];
        const auto& [b_at, b] = s.standing[k];
        if (a_at != b_at) {
            first_here = k;
            continue;
        }
        if (std::find(s.merged.begin(), s.merged.end(), a) != s.merged.end()) continue;
        out.push_back(cmd::MergeFleet{country, b, s.standing[first_here].second});
        s.merged.push_back(b);
    }

    // What the tasks of a country at war look at, gathered once.
    if (at_war) {
        s.sea_points.clear();
        const std::size_t c = country.index();
        if (c + 1 < s.by_owner_first.size()) {
            for (std::uint32_t k = s.by_owner_first[c]; k < s.by_owner_first[c + 1]; ++k) {
                if (const std::optional<std::uint32_t> p = sea_point(geo, world.divisions[s.by_owner[k]]))
                    s.sea_points.push_back(*p);
            }
        }
        s.enemy_fleets.clear();
        if (s.enemy_at.size() < n) s.enemy_at.resize(n, 0);
        if (++s.stamp == 0) {
            std::fill(s.enemy_at.begin(), s.enemy_at.end(), 0);
            s.stamp = 1;
        }
        for (const Fleet& f : world.fleets) {
            if (!s.wars.at_war(world, f.owner, country)) continue;
            s.enemy_fleets.emplace_back(f.location.value, f.power(content));
            if (f.location.index() < n) s.enemy_at[f.location.index()] = s.stamp;
        }
    }

    for (const Fleet& f : world.fleets) {
        if (f.owner != country || military::walking(f.movement) || f.organization < kReady) continue;
        if (std::find(s.merged.begin(), s.merged.end(), f.id) != s.merged.end()) continue;
        if (!at_war) {
            if (f.location != home) out.push_back(cmd::MoveFleet{country, f.id, home});
            continue;
        }
        if (f.location.index() >= n) continue;
        s.hops.run(geo.provinces, n, f.location.value, kReach);
        const auto go = [&](const Key& to) {
            if (to.second != f.location.value) out.push_back(cmd::MoveFleet{country, f.id, ProvinceId{to.second}});
        };

        // Escort the country's troops at sea or about to sail.
        if (const std::optional<Key> to = nearest(s.hops, s.sea_points, [](std::uint32_t p) { return p; })) {
            go(*to);
            continue;
        }
        // Hunt enemy fleets below 10/13 of this one's power.
        const std::uint64_t power = f.power(content);
        std::optional<Key> prey;
        for (const auto& [at, enemy_power] : s.enemy_fleets) {
            const std::uint32_t h = s.hops.of(at);
            if (h > kReach || !weaker_prey(enemy_power, power)) continue;
            if (!prey || Key{h, at} < *prey) prey = Key{h, at};
        }
        if (prey) {
            go(*prey);
            continue;
        }
        // Hold a blockade whose coast is still the enemy's.
        if (f.mission && f.mission->kind == MissionKind::Blockade && f.mission->area.index() < n &&
            enemy_coast_of(geo, world, s.wars, country, f.mission->area.value))
            continue;
        // Start a blockade of the nearest enemy coast no enemy fleet watches.
        std::optional<Key> coast;
        for (const std::uint32_t p : s.hops.reached) {
            const Key key{s.hops.of(p), p};
            if (coast && key >= *coast) continue;
            if (!geo.provinces[p].sea || s.enemy_at[p] == s.stamp) continue;
            if (enemy_coast_of(geo, world, s.wars, country, p)) coast = key;
        }
        if (coast) {
            out.push_back(cmd::SetFleetMission{country, f.id, Mission{MissionKind::Blockade, ProvinceId{coast->second}}});
            continue;
        }
        // Else back to the home station.
        if (station && f.location != *station) out.push_back(cmd::MoveFleet{country, f.id, *station});
    }
}

}  // namespace

std::vector<Command> ai(const Geography& geo, const content::Content& content, const WorldState& world) {
    std::vector<Command> out;
    AiScratch& s = ai_scratch();
    bool prepared = false;
    for (std::size_t c = 0; c < world.countries.size(); ++c) {
        const Country& country = world.countries[c];
        if (!country.alive || !country.ai || country.human.military) continue;
        if (!prepared) {
            find_home_ports(geo, world, s);
            group_divisions(world, s);
            s.wars.build(world);
            prepared = true;
        }
        // Without a port of its own the country gives no naval orders at all.
        if (!s.home[c]) continue;
        country_orders(geo, content, world, CountryId{static_cast<std::uint16_t>(c)}, s.home[c]->second, s, out);
    }
    return out;
}

}  // namespace corvane::navy
