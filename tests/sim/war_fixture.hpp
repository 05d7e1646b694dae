#pragma once
// A small hand-built theatre of war on the base content, for the warfare tests.
//
//   x:     10         20         30         40         50         60
//   y=10  a_cap ---- a_forest - b_cap ---- b_hills -- c_mount -- c_cap
//           |          |          |          |          |          |
//   y=20  a_port --- a_hills -- b_port --- n_cap ---- c_desert - c_port
//             \      /            |        /              \      /
//   y=30       west ---------- middle ------------------- east
//                                 |
//   y=40                        isle
//
// Land in the two upper rows, sea zones west, middle and east in the third, and
// the island isle (its own landmass) below. The second row is the coast: every
// province in it borders a sea zone. Countries and their states:
//   A (0): {a_cap, a_forest}, {a_port, a_hills}; capital a_cap
//   B (1): {b_cap, b_hills}, {b_port}, {isle}; capital b_cap
//   C (2): {c_cap, c_mount}, {c_desert, c_port}; capital c_cap
//   N (3): {n_cap}, a neutral country between B and C on the coast
// Every state has infrastructure 2; nobody is at war or allied, and nobody has
// divisions or fleets until a test adds them.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

#include "sim/content/content.hpp"
#include "sim/war/navy.hpp"
#include "sim/war/war.hpp"
#include "sim/world/world.hpp"
#include "sim/scenario_fixture.hpp"

namespace corvane::testing {

struct WarFixture {
    static constexpr CountryId A{0};
    static constexpr CountryId B{1};
    static constexpr CountryId C{2};
    static constexpr CountryId N{3};

    std::shared_ptr<const content::Content> content = content::Content::base();
    MapBuilder map;

    ProvinceId a_cap, a_forest, b_cap, b_hills, c_mount, c_cap;
    ProvinceId a_port, a_hills, b_port, n_cap, c_desert, c_port;
    ProvinceId west, middle, east;
    ProvinceId isle;

    WarFixture() {
        using T = Terrain;
        MapBuilder& m = map;
        a_cap = m.province(T::Plains, {10, 10});
        a_forest = m.province(T::Forest, {20, 10});
        b_cap = m.province(T::Plains, {30, 10});
        b_hills = m.province(T::Hills, {40, 10});
        c_mount = m.province(T::Mountains, {50, 10});
        c_cap = m.province(T::Plains, {60, 10});
        a_port = m.province(T::Plains, {10, 20}, 1, true);
        a_hills = m.province(T::Hills, {20, 20}, 1, true);
        b_port = m.province(T::Plains, {30, 20}, 1, true);
        n_cap = m.province(T::Plains, {40, 20}, 1, true);
        c_desert = m.province(T::Desert, {50, 20}, 1, true);
        c_port = m.province(T::Plains, {60, 20}, 1, true);
        west = m.province(T::Ocean, {15, 30});
        middle = m.province(T::Ocean, {35, 30});
        east = m.province(T::Ocean, {55, 30});
        isle = m.province(T::Plains, {35, 40}, 1, true);

        const ProvinceId top[] = {a_cap, a_forest, b_cap, b_hills, c_mount, c_cap};
        const ProvinceId coast[] = {a_port, a_hills, b_port, n_cap, c_desert, c_port};
        for (int i = 0; i < 6; ++i) {
            if (i + 1 < 6) {
                m.connect(top[i], top[i + 1]);
                m.connect(coast[i], coast[i + 1]);
            }
            m.connect(top[i], coast[i]);
        }
        m.connect(west, a_port);
        m.connect(west, a_hills);
        m.connect(middle, b_port);
        m.connect(middle, n_cap);
        m.connect(middle, isle);
        m.connect(east, c_desert);
        m.connect(east, c_port);
        m.connect(west, middle);
        m.connect(middle, east);

        m.state({a_cap, a_forest}, 0);
        m.state({a_port, a_hills}, 0);
        m.state({b_cap, b_hills}, 0);
        m.state({b_port}, 0);
        m.state({isle}, 1);
        m.state({c_cap, c_mount}, 0);
        m.state({c_desert, c_port}, 0);
        m.state({n_cap}, 0);
    }

    const Geography& geo() const { return map.g; }

    /// The starting world: four countries on their land, at peace, no forces.
    WorldState world() const {
        const content::Content& c = *content;
        std::vector<Country> countries{plain_country(c, 0, a_cap), plain_country(c, 1, b_cap),
                                       plain_country(c, 2, c_cap), plain_country(c, 3, n_cap)};
        WorldState w = world_on(map.g, c, std::move(countries), {A, A, B, B, B, C, C, N});
        w.date = GameDate::make(1936, 1, 1, 0);
        return w;
    }

    /// Ships per base class: destroyers, cruisers, battleships, submarines.
    static std::vector<std::uint32_t> ships(std::uint32_t destroyers, std::uint32_t cruisers = 0,
                                            std::uint32_t battleships = 0, std::uint32_t submarines = 0) {
        return {destroyers, cruisers, battleships, submarines};
    }
};

/// Puts a and b at war, a attacking, from the world's date.
inline void declare_war(WorldState& w, CountryId a, CountryId b) { w.wars.push_back(War{a, b, w.date}); }

/// Makes the countries members of one alliance with this number.
inline void ally(WorldState& w, std::initializer_list<CountryId> members, std::uint16_t number = 1) {
    for (const CountryId c : members) w.countries[c.index()].alliance = number;
}

/// Adds a fleet of the owner at the location and returns a reference to it.
inline Fleet& add_fleet(WorldState& w, CountryId owner, ProvinceId location, std::vector<std::uint32_t> ships) {
    navy::spawn(w, owner, location, std::move(ships));
    return w.fleets.back();
}

}  // namespace corvane::testing
