// The supply step of one game day.
//
// Each living country's network is a shortest-path search from its hubs over the
// land it controls, with landings across open sea at a flat cost; a division
// draws the supply of the province it stands on, cut down by the capacity of the
// state, the country's fuel and its commander. The working arrays live from call
// to call on the calling thread and are sized by the map once: a country's search
// starts a new generation instead of clearing them, so a warm day allocates
// nothing but its events.

#include "sim/economy/logistics.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <vector>

#include "core/arith.hpp"
#include "sim/content/content.hpp"
#include "sim/economy/economy.hpp"
#include "sim/war/routes.hpp"
#include "sim/war/war.hpp"
#include "sim/world/event.hpp"
#include "sim/world/geo.hpp"
#include "sim/world/world.hpp"

namespace corvane::logistics {

namespace {

using u128 = unsigned __int128;
constexpr std::uint64_t u64_max = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint16_t most_days = std::numeric_limits<std::uint16_t>::max();
/// A terrain the content has no figures for.
constexpr std::uint64_t no_movement = u64_max;

std::uint64_t to_u64(u128 v) { return v > u64_max ? u64_max : static_cast<std::uint64_t>(v); }

/// The working arrays of the step, kept from call to call.
struct Scratch {
    /// Route costs (node cost, stamped), the min-queue, closed seas and relations.
    routes::Workspace search;
    /// Per province, stamped with the search's generation: connected to the root,
    /// and (for sea zones) reached by the country's ships.
    std::vector<std::uint32_t> connected;
    std::vector<std::uint32_t> sailed;
    /// The connected provinces in the order the breadth-first search found them.
    std::vector<std::uint32_t> land;
    /// The sea zones reached, in the order found.
    std::vector<std::uint32_t> zones;
    std::vector<ProvinceId> hubs;
    /// The day's tables: the sea zones next to each sea zone (those of zone z are
    /// sea_links[sea_first[z]] onward, up to sea_first[z + 1]), and the land each
    /// country controls (country c's is held[held_first[c]] onward, ascending).
    std::vector<std::uint32_t> sea_first;
    std::vector<std::uint32_t> sea_links;
    std::vector<std::uint32_t> held_first;
    std::vector<std::uint32_t> held;
    std::vector<std::uint32_t> cursor;
    /// Per state: 13 - infrastructure, the land step's factor.
    std::vector<std::uint64_t> factor;
    /// Daily supply need of ready divisions, row = state, column = owner.
    std::vector<std::uint64_t> demand;
    /// Per country: fuel need, fuel share, newly cut-off divisions and where the
    /// first of them stands.
    std::vector<std::uint64_t> fuel_need;
    std::vector<std::uint64_t> fuel_share;
    std::vector<std::uint32_t> cut_count;
    std::vector<ProvinceId> cut_first;

    /// Starts the search of one country over n provinces.
    void begin(std::size_t n) {
        if (connected.size() < n) {
            connected.resize(n, 0);
            sailed.resize(n, 0);
        }
        search.begin(n);
        // The workspace starts its generations over after 2^32 searches; older
        // stamps here must not match the new ones.
        if (search.stamp == 1) {
            std::fill(connected.begin(), connected.end(), 0);
            std::fill(sailed.begin(), sailed.end(), 0);
        }
    }
};

/// The figures of a country's network.
struct Reach {
    /// Route cost within which supply is full.
    std::uint64_t range = 0;
    /// Route cost of a landing across open sea: half the range.
    std::uint64_t sea_leg = 0;
    /// Route cost beyond the range over which supply fades to nothing, at least 1.
    std::uint64_t falloff = 1;

    /// Supply per mille at route cost c.
    std::uint16_t value(std::uint64_t c) const {
        if (c <= range) return 1000;
        const u128 fade = u128{c - range} * 1000 / falloff;
        return fade <= 1000 ? static_cast<std::uint16_t>(1000 - fade) : 0;
    }
};

Reach reach_of(const content::Rules& rules, const Country& country) {
    // The range modifier scales the base range, the product taken wide.
    const u128 scaled = u128{economy::national_factor(country, &content::Modifiers::supply_range)} * rules.supply_range;
    return Reach{to_u64(scaled / 1000), to_u64(scaled / 2000), std::max<std::uint64_t>(rules.supply_falloff, 1)};
}

/// Step 1: every state's seat, who controls it and since how many days.
void update_rail(const Geography& geo, WorldState& world) {
    world.rail.resize(geo.states.size(), RailEntry{std::nullopt, 0});
    for (std::size_t s = 0; s < geo.states.size(); ++s) {
        const std::optional<CountryId>& now = world.province(geo.states[s].seed).controller;
        RailEntry& entry = world.rail[s];
        if (entry.first == now) {
            if (entry.second < most_days) ++entry.second;
        } else {
            entry = RailEntry{now, 0};
        }
    }
}

/// The day's tables of the scratch: sea links, and each country's land by controller.
void build_tables(const RouteGraph& g, const WorldState& world, Scratch& s) {
    const std::size_t n = g.place.size();
    s.sea_first.assign(n + 1, 0);
    s.sea_links.clear();
    for (std::uint32_t p = 0; p < n; ++p) {
        s.sea_first[p] = static_cast<std::uint32_t>(s.sea_links.size());
        if (!g.place[p].sea) continue;
        for (std::uint32_t e = g.first[p]; e < g.first[p + 1]; ++e) {
            if (g.place[g.edges[e].to.value].sea) s.sea_links.push_back(g.edges[e].to.value);
        }
    }
    s.sea_first[n] = static_cast<std::uint32_t>(s.sea_links.size());

    // Counted by controller, then placed: each country's land in ascending order.
    const std::size_t countries = world.countries.size();
    s.held_first.assign(countries + 2, 0);
    const auto controller_of = [&](std::uint32_t p) -> std::size_t {
        const std::optional<CountryId>& c = world.provinces[p].controller;
        return g.place[p].sea || !c || c->index() >= countries ? countries : c->index();
    };
    for (std::uint32_t p = 0; p < n; ++p) ++s.held_first[controller_of(p) + 1];
    for (std::size_t c = 0; c + 1 < s.held_first.size(); ++c) s.held_first[c + 1] += s.held_first[c];
    s.held.resize(n);
    s.cursor.assign(s.held_first.begin(), s.held_first.end() - 1);
    for (std::uint32_t p = 0; p < n; ++p) s.held[s.cursor[controller_of(p)]++] = p;
}

/// Step 2 for one living country: writes the supply of every province its network
/// reaches; the others keep the 0 they start the day with.
void supply_country(const Geography& geo, const content::Content& content, WorldState& world, const RouteGraph& g,
                    const std::array<std::uint64_t, 8>& movement, Scratch& s, CountryId country) {
    const std::size_t n = geo.provinces.size();
    const std::optional<CountryId> self{country};
    const auto controls = [&](std::uint32_t p) { return world.provinces[p].controller == self; };
    const auto infrastructure = [&](ProvinceId p) -> std::uint8_t {
        const std::optional<StateId>& state = geo.provinces[p.index()].state;
        if (!state || state->index() >= world.states.size()) return 0;
        return world.states[state->index()].infrastructure;
    };

    country_supply(geo, content, world, country, s.hubs);
    const Country& record = world.countries[country.index()];
    std::optional<std::uint32_t> root;
    const std::uint32_t capital = record.capital.value;
    if (capital < n && !g.place[capital].sea && controls(capital)) {
        root = capital;
    } else {
        // The hub of the best-equipped state; among equals the lowest province.
        for (const ProvinceId hub : s.hubs) {
            if (!root) {
                root = hub.value;
                continue;
            }
            const std::uint8_t a = infrastructure(hub);
            const std::uint8_t b = infrastructure(ProvinceId{*root});
            if (a > b || (a == b && hub.value < *root)) root = hub.value;
        }
    }
    if (!root) return;

    s.begin(n);
    routes::Workspace& ws = s.search;
    const std::uint32_t stamp = ws.stamp;

    // The land linked to the root by the country's own provinces.
    s.land.clear();
    s.connected[*root] = stamp;
    s.land.push_back(*root);
    for (std::size_t head = 0; head < s.land.size(); ++head) {
        const std::uint32_t p = s.land[head];
        for (std::uint32_t e = g.first[p]; e < g.first[p + 1]; ++e) {
            const std::uint32_t q = g.edges[e].to.value;
            if (g.place[q].sea || s.connected[q] == stamp || !controls(q)) continue;
            s.connected[q] = stamp;
            s.land.push_back(q);
        }
    }

    const auto relax = [&](std::uint32_t p, std::uint64_t cost) {
        if (cost >= ws.cost_of(p)) return;
        ws.node[p].seen = stamp;
        ws.node[p].cost = cost;
        ws.push(cost, p);
    };

    // Hubs linked to the root are the sources.
    for (const ProvinceId hub : s.hubs) {
        if (s.connected[hub.index()] == stamp) relax(hub.value, 0);
    }

    // The open sea the country's ports reach, and the land it can supply from there.
    const Reach reach = reach_of(content.rules, record);
    routes::relations(world, country, ws.relation);
    ws.mark_closed_seas(geo, world);
    s.zones.clear();
    const auto sail = [&](std::uint32_t q) {
        if (s.sailed[q] == stamp || ws.is_closed(q)) return;
        s.sailed[q] = stamp;
        s.zones.push_back(q);
    };
    for (const std::uint32_t p : s.land) {
        if (!geo.provinces[p].coastal) continue;
        for (std::uint32_t e = g.first[p]; e < g.first[p + 1]; ++e) {
            if (g.place[g.edges[e].to.value].sea) sail(g.edges[e].to.value);
        }
    }
    for (std::size_t head = 0; head < s.zones.size(); ++head) {
        const std::uint32_t z = s.zones[head];
        for (std::uint32_t l = s.sea_first[z]; l < s.sea_first[z + 1]; ++l) sail(s.sea_links[l]);
    }
    if (!s.zones.empty()) {
        // Landings: the country's land beyond its connected part that borders a
        // zone its ships reach.
        const std::size_t c = country.index();
        for (std::uint32_t i = s.held_first[c]; i < s.held_first[c + 1]; ++i) {
            const std::uint32_t p = s.held[i];
            if (s.connected[p] == stamp) continue;
            for (std::uint32_t e = g.first[p]; e < g.first[p + 1]; ++e) {
                const std::uint32_t z = g.edges[e].to.value;
                if (g.place[z].sea && s.sailed[z] == stamp) {
                    relax(p, reach.sea_leg);
                    break;
                }
            }
        }
    }

    // The cheapest routes over the country's land; each province is settled once,
    // when its best cost leaves the queue.
    while (!ws.heap.empty()) {
        const auto [cost, p] = ws.pop();
        if (cost > ws.node[p].cost) continue;
        world.supply[p] = reach.value(cost);
        for (std::uint32_t e = g.first[p]; e < g.first[p + 1]; ++e) {
            const std::uint32_t q = g.edges[e].to.value;
            const RouteGraph::Place& there = g.place[q];
            if (there.sea || !controls(q)) continue;
            const std::size_t terrain = static_cast<std::size_t>(there.terrain);
            if (terrain >= movement.size() || movement[terrain] == no_movement) {
                throw std::out_of_range("terrain without figures");
            }
            const std::uint64_t move = movement[terrain];
            std::uint64_t factor = 12;
            if (there.state != RouteGraph::no_state) {
                if (there.state >= s.factor.size()) throw std::out_of_range("state outside the world");
                factor = s.factor[there.state];
            }
            const std::uint64_t step = sat_mul(sat_mul(g.edges[e].length, move) / 10, factor) / 10;
            relax(q, sat_add(cost, step));
        }
    }
}

/// Steps 3 to 6: demand, fuel, the supply of every ready division, encirclements.
void supply_divisions(const Geography& geo, const content::Content& content, WorldState& world, Scratch& s,
                      std::vector<Event>& events) {
    const content::Rules& rules = content.rules;
    const std::size_t countries = world.countries.size();
    const auto owner_of = [&](const Division& d) {
        if (d.owner.index() >= countries) throw std::out_of_range("division owner outside the world");
        return d.owner.index();
    };

    s.demand.assign(world.states.size() * countries, 0);
    s.fuel_need.assign(countries, 0);
    for (const Division& d : world.divisions) {
        if (d.training != 0) continue;
        const std::size_t owner = owner_of(d);
        if (const std::optional<StateId>& state = geo.province(d.location).state) {
            if (state->index() >= world.states.size()) throw std::out_of_range("state outside the world");
            std::uint64_t& need = s.demand[state->index() * countries + owner];
            need = sat_add(need, d.template_.stats.supply);
        }
        s.fuel_need[owner] = sat_add(s.fuel_need[owner], d.template_.stats.fuel);
    }

    // Fuel is burned in proportion to what is in stock, moving or not.
    s.fuel_share.assign(countries, 1000);
    if (content.fuel) {
        const std::size_t fuel = content.fuel->index();
        for (std::size_t c = 0; c < countries; ++c) {
            const std::uint64_t need = s.fuel_need[c];
            if (need == 0) continue;
            std::vector<std::uint64_t>& stockpile = world.countries[c].economy.stockpile;
            const std::uint64_t stock = fuel < stockpile.size() ? stockpile[fuel] : 0;
            const auto share = static_cast<std::uint64_t>(std::min<u128>(1000, u128{stock} * 1000 / need));
            s.fuel_share[c] = share;
            if (fuel < stockpile.size()) stockpile[fuel] = sat_sub(stock, to_u64(u128{need} * share / 1000));
        }
    }

    s.cut_count.assign(countries, 0);
    s.cut_first.assign(countries, ProvinceId{});
    for (Division& d : world.divisions) {
        if (d.training != 0) continue;
        const std::size_t owner = owner_of(d);
        const ProvinceGeo& at = geo.province(d.location);
        const std::optional<CountryId>& controller = world.province(d.location).controller;
        const std::uint16_t here = world.supply[d.location.index()];

        // Supply is drawn from the own network, or from an ally's on its land.
        std::uint64_t base = 0;
        if (controller) {
            const std::optional<std::uint16_t>& mine = world.countries[owner].alliance;
            const std::optional<std::uint16_t>& theirs = world.country(*controller).alliance;
            if (*controller == d.owner || (mine && theirs && *mine == *theirs)) base = here;
        }
        if (at.state) {
            const std::uint64_t demand = s.demand[at.state->index() * countries + owner];
            if (demand > 0) {
                const u128 carried =
                    u128{world.states[at.state->index()].infrastructure} * rules.supply_per_infrastructure * 1000;
                const auto capacity = static_cast<std::uint64_t>(std::min<u128>(1000, carried / demand));
                base = capacity * base / 1000;
            }
        }
        if (d.template_.stats.fuel > 0) base = std::min(base, s.fuel_share[owner]);
        d.supply = static_cast<std::uint32_t>(std::min<std::uint64_t>(1000, base * d.bonus.logistics / 1000));

        // Cut off: standing on its own land where its network does not reach.
        if (controller == std::optional<CountryId>{d.owner} && here == 0) {
            if (!d.cut_off) {
                if (s.cut_count[owner]++ == 0) s.cut_first[owner] = d.location;
            }
            d.cut_off = true;
        } else {
            d.cut_off = false;
        }

        if (d.supply < rules.attrition_below) {
            const std::uint32_t loss = std::max<std::uint32_t>(1, (rules.attrition_below - d.supply) / 30);
            d.strength = sat_sub(d.strength, loss);
        }
    }

    // A single division cut off is a straggler, two or more an encirclement.
    for (std::size_t c = 0; c < countries; ++c) {
        if (s.cut_count[c] < 2) continue;
        events.push_back(ev::Encircled{CountryId{static_cast<std::uint16_t>(c)}, s.cut_count[c], s.cut_first[c]});
    }
}

}  // namespace

void country_supply(const Geography& geo, const content::Content& content, const WorldState& world,
                    CountryId country, std::vector<ProvinceId>& hubs) {
    hubs.clear();
    const std::optional<CountryId> self{country};
    const std::uint16_t repair = content.rules.rail_repair_days;
    for (std::size_t s = 0; s < geo.states.size(); ++s) {
        const ProvinceId seat = geo.states[s].seed;
        if (geo.province(seat).sea) continue;
        const ProvinceState& held = world.province(seat);
        if (held.controller != self) continue;
        const bool rebuilt = s < world.rail.size() && world.rail[s].first == self && world.rail[s].second >= repair;
        if (held.owner == self || rebuilt) hubs.push_back(seat);
    }
}

std::vector<Event> daily(const Geography& geo, const content::Content& content, WorldState& world) {
    thread_local Scratch s;
    const std::size_t n = geo.provinces.size();
    if (world.provinces.size() < n) throw std::out_of_range("world smaller than the map");

    update_rail(geo, world);

    // Figures every country's search reads.
    const RouteGraph& g = s.search.graph(geo);
    std::array<std::uint64_t, 8> movement;
    for (std::size_t t = 0; t < movement.size(); ++t) {
        movement[t] = t < content.terrain.size() ? content.terrain[t].movement : no_movement;
    }
    s.factor.clear();
    for (const StateData& state : world.states) s.factor.push_back(sat_sub<std::uint64_t>(13, state.infrastructure));

    build_tables(g, world, s);

    world.supply.assign(n, 0);
    for (std::size_t c = 0; c < world.countries.size(); ++c) {
        if (!world.countries[c].alive) continue;
        supply_country(geo, content, world, g, movement, s, CountryId{static_cast<std::uint16_t>(c)});
    }

    std::vector<Event> events;
    supply_divisions(geo, content, world, s, events);
    war::remove_destroyed(world.divisions, events);
    return events;
}

}  // namespace corvane::logistics
