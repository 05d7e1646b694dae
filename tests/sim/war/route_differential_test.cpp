// The fast route searches and sea-control queries against their literal
// definitions (route_reference.hpp) on random small maps and worlds: every
// country, every pair of provinces.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "sim/base/rng.hpp"
#include "sim/content/content.hpp"
#include "sim/scenario_fixture.hpp"
#include "sim/war/military.hpp"
#include "sim/war/navy.hpp"
#include "sim/war/route_reference.hpp"
#include "sim/world/world.hpp"

namespace corvane {
namespace {

// Countries are numbered 0 to 3; owners, war pairs, alliances and fleet owners are all drawn from
// this range, and the test checks every one of them.
constexpr std::uint32_t kCountries = 4;

/// A grid of W x H provinces, a third of them sea, with jittered centres, most
/// grid links and a few diagonals; land in random terrains and states (some
/// without a state), controlled by random countries or nobody; random wars,
/// alliances and fleets, armed and empty, at sea and in port.
struct Theatre {
    testing::MapBuilder map;
    WorldState world;

    // The steps run in order: provinces, then links, then states and coastal flags, then
    // build_routes, and only then the world built on that geography. Owners, wars and fleets come
    // last because they need the world.
    Theatre(const content::Content& content, std::uint64_t seed, std::uint32_t w, std::uint32_t h) {
        Rng rng{seed};
        // Returns true when rng.below(100) falls under percent, for example chance(85) for most
        // grid links.
        const auto chance = [&rng](std::uint32_t percent) { return rng.below(100) < percent; };
        std::vector<ProvinceId> ids;
        for (std::uint32_t y = 0; y < h; ++y) {
            for (std::uint32_t x = 0; x < w; ++x) {
                const Terrain t = chance(33) ? Terrain::Ocean : static_cast<Terrain>(1 + rng.below(7));
                // Centres sit at spacing 10 plus a jitter of below(40)/8. For example, x=2 with a
                // draw of 20 gives 20+2.5=22.5.
                const float cx = static_cast<float>(x * 10) + static_cast<float>(rng.below(40)) / 8.0f;
                const float cy = static_cast<float>(y * 10) + static_cast<float>(rng.below(40)) / 8.0f;
                ids.push_back(map.province(t, {cx, cy}));
            }
        }
        // The ids were pushed row by row, so with w=3, at(1,2) is ids[7].
        const auto at = [&](std::uint32_t x, std::uint32_t y) { return ids[y * w + x]; };
        for (std::uint32_t y = 0; y < h; ++y) {
            for (std::uint32_t x = 0; x < w; ++x) {
                // Each right or down link is made with chance 85 and each down-right diagonal with
                // chance 15, so some maps split into parts with no route between them.
                if (x + 1 < w && chance(85)) map.connect(at(x, y), at(x + 1, y));
                if (y + 1 < h && chance(85)) map.connect(at(x, y), at(x, y + 1));
                if (x + 1 < w && y + 1 < h && chance(15)) map.connect(at(x, y), at(x + 1, y + 1));
            }
        }
        Geography& g = map.g;
        const std::uint32_t states = 3;
        // The three states are made before any province joins one, so StateId values drawn below 3
        // have an entry in g.states.
        for (std::uint32_t s = 0; s < states; ++s) map.state({}, 0);
        for (ProvinceGeo& p : g.provinces) {
            if (p.sea) continue;
            // The coastal flag is derived from the links just made, since is_port in the reference
            // reads it.
            p.coastal = std::any_of(p.neighbours.begin(), p.neighbours.end(),
                                    [&g](ProvinceId q) { return g.provinces[q.index()].sea; });
            // About 15 percent of land gets no state, which exercises the flat factor 12 in the
            // reference land step cost.
            if (chance(85)) {
                p.state = StateId{rng.below(states)};
                g.states[p.state->index()].provinces.push_back(p.id);
            }
        }
        // This runs only after links and states are final.
        g.build_routes();

        std::vector<Country> countries;
        for (std::uint16_t c = 0; c < kCountries; ++c) countries.push_back(testing::plain_country(content, c, ids[0]));
        world = testing::world_on(g, content, std::move(countries), {});
        for (std::size_t i = 0; i < g.provinces.size(); ++i) {
            // Sea provinces and about 10 percent of land are left with no owner and no controller,
            // and the reference can_enter refuses such land.
            if (g.provinces[i].sea || chance(10)) continue;
            world.provinces[i].owner = CountryId{static_cast<std::uint16_t>(rng.below(kCountries))};
            world.provinces[i].controller = world.provinces[i].owner;
        }
        // Infrastructure up to 14: from 13 on a land step costs nothing.
        for (StateData& s : world.states) s.infrastructure = static_cast<std::uint8_t>(rng.below(15));
        for (Country& c : world.countries) {
            // Half the countries join alliance 0 or 1 and the rest keep what plain_country gave
            // them.
            if (chance(50)) c.alliance = static_cast<std::uint16_t>(rng.below(2));
        }
        for (std::uint16_t a = 0; a < kCountries; ++a) {
            for (std::uint16_t b = a + 1; b < kCountries; ++b) {
                // Each of the six unordered pairs of countries goes to war with chance 45.
                if (chance(45)) world.wars.push_back(War{CountryId{a}, CountryId{b}, world.date});
            }
        }
        // The draw can be zero, which leaves the world with no fleets and so no closed seas.
        const std::uint32_t fleets = rng.below(6);
        for (std::uint32_t i = 0; i < fleets; ++i) {
            // The location can be land or sea, so some fleets sit in port and never close a sea.
            const ProvinceId where{rng.below(static_cast<std::uint32_t>(g.provinces.size()))};
            std::vector<std::uint32_t> ships(content.ships.size(), 0);
            // With chance 75 one ship type gets 1 to 3 ships; otherwise every count stays zero and
            // the fleet is unarmed.
            if (chance(75)) ships[rng.below(static_cast<std::uint32_t>(ships.size()))] = 1 + rng.below(3);
            navy::spawn(world, CountryId{static_cast<std::uint16_t>(rng.below(kCountries))}, where, ships);
        }
    }
};

TEST(RouteDifferential, RealSearchesEqualTheLiteralRules) {
    const auto content = content::Content::base();
    std::uint64_t land_routes = 0;
    std::uint64_t sea_routes = 0;
    for (std::uint64_t seed = 1; seed <= 120; ++seed) {
        // Widths run from 3 to 6 by seed modulo 4 with a height of 4, so seed 5 gives a 4 by 4 map
        // of 16 provinces.
        const Theatre t(*content, seed, 3 + static_cast<std::uint32_t>(seed % 4), 4);
        const Geography& g = t.map.g;
        const WorldState& w = t.world;
        const std::uint32_t n = static_cast<std::uint32_t>(g.provinces.size());
        for (std::uint16_t c = 0; c < kCountries; ++c) {
            const CountryId country{c};
            SCOPED_TRACE(::testing::Message() << "seed " << seed << " country " << c);
            const std::vector<ProvinceId> closed = navy::closed_seas(g, w, country);
            // Vectors are compared whole, so the fast version must also return the zones sorted
            // with no repeats.
            ASSERT_EQ(closed, reference::closed_seas(g, w, country));
            std::vector<ProvinceId> controlled;
            for (std::uint32_t z = 0; z < n; ++z) {
                const ProvinceId zone{z};
                ASSERT_EQ(navy::enemy_controls(w, country, zone), reference::enemy_controls(w, country, zone));
                // Zones are collected in ascending index order, matching the sorted closed-sea
                // list.
                if (g.provinces[z].sea && navy::enemy_controls(w, country, zone)) controlled.push_back(zone);
            }
            // The closed seas must be exactly the sea zones that enemy fleets control.
            ASSERT_EQ(closed, controlled);
            for (std::uint32_t from = 0; from < n; ++from) {
                // Every ordered pair is tried, including from equal to to and land or sea starts,
                // where both searches must agree on returning no route.
                for (std::uint32_t to = 0; to < n; ++to) {
                    const ProvinceId a{from};
                    const ProvinceId b{to};
                    const auto land = military::find_path(g, *content, w, country, a, b);
                    ASSERT_EQ(land, reference::find_path(g, *content, w, country, a, b)) << from << " -> " << to;
                    const auto sea = navy::find_path(g, w, country, a, b);
                    ASSERT_EQ(sea, reference::sea_path(g, w, country, a, b)) << from << " -> " << to;
                    // These counts show the comparisons were not all between two empty results.
                    land_routes += land.has_value();
                    sea_routes += sea.has_value();
                }
            }
        }
    }
    // The worlds are varied enough to have routes of both kinds.
    EXPECT_GT(land_routes, 1000u);
    EXPECT_GT(sea_routes, 1000u);
}

}  // namespace
}  // namespace corvane
