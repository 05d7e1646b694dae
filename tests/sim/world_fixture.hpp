/*
 * Builds by hand a small fixed geography and a world state consistent with it, so tests start from
 * known values rather than generated content. chain_map supplies the static map. fixture_template
 * and fixture_country give every country the same economy, research and single division template.
 * fixture_world then fills provinces, states, countries, units and commanders whose ids line up
 * with that map. The world's per-province vectors are sized to the map's eight provinces, so the
 * two builders must change together.
 */
#pragma once
// A small hand-built map and a consistent world on it, for the world, vision,
// command and save tests.
//
// The map is a chain of six land provinces and two sea zones:
//
//     0 - 1 - 2 - 3 - 4 - 5 ~ 6 ~ 7        (6 and 7 are sea)
//
// with states {0, 1, 2} and {3, 4, 5}. Countries: 0 "ARN" holds 0 and 1, 1 "BEL"
// holds 2 and 3, 2 "COR" holds 4 and 5, 3 "DUN" holds nothing (dead). ARN has one
// division in province 1 inside army 0, led by commander 0, and a free commander
// 1; BEL has a division in 3; COR a fleet in sea zone 6.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sim/world/geo.hpp"
#include "sim/world/world.hpp"

namespace corvane::testing {

// The content sizes the fixture's per-kind vectors follow. The two resources match the two-entry
// stockpile, the two equipment kinds match the two-entry equipment vectors, and the three
// technologies match the three-entry research vectors.
inline constexpr ContentCounts fixture_content{
    .resources = 2, .equipment = 2, .battalions = 2, .constructions = 1, .fields = 2, .technologies = 3, .ships = 1};

inline Geography chain_map() {
    Geography g;
    // Province ids equal their vector indices, so ProvinceId{i} addresses g.provinces[i].
    // Provinces 6 and 7 become sea by the i >= 6 test below.
    const std::uint32_t n = 8;
    for (std::uint32_t i = 0; i < n; ++i) {
        ProvinceGeo p;
        p.id = ProvinceId{i};
        p.name = "P" + std::to_string(i);
        // Each province neighbours only its predecessor and successor, so 0 and 7 each have a
        // single neighbour and every other province has two.
        if (i > 0) p.neighbours.push_back(ProvinceId{i - 1});
        if (i + 1 < n) p.neighbours.push_back(ProvinceId{i + 1});
        p.sea = i >= 6;
        p.terrain = p.sea ? Terrain::Ocean : Terrain::Plains;
        if (!p.sea) {
            // Integer division groups land provinces in threes: 0, 1 and 2 go to state 0, and 3, 4
            // and 5 to state 1. Sea zones keep the default state and landmass.
            p.state = StateId{i / 3};
            p.landmass = 0;
        }
        // Only province 5 is coastal, being the one land province next to sea zone 6.
        p.coastal = i == 5;
        p.cells = 1;
        g.provinces.push_back(p);
    }
    for (std::uint32_t s = 0; s < 2; ++s) {
        StateGeo st;
        st.id = StateId{s};
        st.name = "S" + std::to_string(s);
        // State s lists provinces 3s to 3s+2 and seeds on the first, which matches the i / 3 rule
        // used for the provinces.
        st.provinces = {ProvinceId{3 * s}, ProvinceId{3 * s + 1}, ProvinceId{3 * s + 2}};
        st.seed = ProvinceId{3 * s};
        g.states.push_back(st);
    }
    // A one-row grid of eight cells where cell i belongs to province i, matching the single cell
    // each province claims.
    g.width = n;
    g.height = 1;
    for (std::uint32_t i = 0; i < n; ++i) g.cells.push_back(ProvinceId{i});
    return g;
}

inline Template fixture_template(std::string name) {
    Template t;
    t.name = std::move(name);
    // Two battalion kinds and two equipment entries, sized by fixture_content.
    t.battalions = {3, 1};
    t.stats.manpower = 4000;
    t.stats.equipment = {300, 20};
    t.stats.speed = 4000;
    t.stats.attack = 30;
    t.stats.defense = 40;
    t.stats.width = 8;
    t.stats.supply = 5;
    return t;
}

inline Country fixture_country(std::uint16_t id, std::string tag, std::string name) {
    Country c;
    c.id = CountryId{id};
    c.tag = std::move(tag);
    c.name = std::move(name);
    // The first colour component steps by 40 per id (0, 40, 80 and 120 for the four countries), so
    // each country's colour differs.
    c.color = {static_cast<std::uint8_t>(40 * id), 94, 62};
    // Gives capitals 0, 2, 4 and 6. Since 6 is a sea zone, fixture_world moves the fourth
    // country's capital back to 0.
    c.capital = ProvinceId{2u * id};
    c.alive = true;
    c.ai = true;
    Economy& e = c.economy;
    e.stockpile = {100, 50};
    e.income = {0, 0};
    e.demand = {0, 0};
    e.equipment = {1000, 10};
    // The first production line has two factories; the second is default-constructed.
    e.lines = {ProductionLine{.factories = 2, .efficiency = 300}, ProductionLine{}};
    e.short_ = {false, false};
    e.level = {1000000, 1000000};
    e.quality = {1000, 1000};
    c.military.manpower = 50000;
    c.military.templates = {fixture_template("Infantry")};
    Research& r = c.research;
    r.allocation = {500, 500};
    // The first research slot works on tech 1 and the second is idle. Tech 0 is already marked
    // done below.
    r.project = {TechId{1}, std::nullopt};
    r.progress = {0, 0, 0};
    r.target = {0, 0, 0};
    r.done = {true, false, false};
    r.excluded = {false, false, false};
    c.home.consumer_share = 300;
    return c;
}

inline WorldState fixture_world() {
    WorldState w;
    w.date = GameDate::make(1936, 1, 1, 0);
    // A fixed seed makes every run draw the same random sequence.
    w.rng = Rng{0xC2D0DBA97F4A7C14ULL};
    for (std::uint32_t i = 0; i < 8; ++i) {
        ProvinceState p;
        if (i < 6) {
            // i / 2 gives owners 0, 0, 1, 1, 2, 2, matching the province split in the header
            // comment. Sea provinces stay unowned, and each land province gets a distinct
            // population.
            p.owner = CountryId{static_cast<std::uint16_t>(i / 2)};
            p.controller = p.owner;
            p.population = 100000 + i;
        }
        w.provinces.push_back(p);
        // Supply is pushed for all eight provinces, sea included, so it stays indexable by
        // province id.
        w.supply.push_back(1000);
    }
    for (std::uint32_t s = 0; s < 2; ++s) {
        StateData d;
        d.infrastructure = 3;
        d.civilian_factories = 4;
        d.military_factories = 2;
        d.deposits = {5, 0};
        w.states.push_back(d);
        // One rail entry per state, indexed like w.states.
        w.rail.push_back(RailEntry{CountryId{static_cast<std::uint16_t>(s)}, 12});
    }
    w.countries = {fixture_country(0, "ARN", "Arnland"), fixture_country(1, "BEL", "Belmark"),
                   fixture_country(2, "COR", "Corvia"), fixture_country(3, "DUN", "Dunmoor")};
    // The fourth country is built like the others, then marked dead and given land province 0 as
    // capital instead of sea zone 6.
    w.countries[3].alive = false;
    w.countries[3].capital = ProvinceId{0};

    w.spawn_division(CountryId{0}, 0, ProvinceId{1}, 0);
    w.spawn_division(CountryId{1}, 0, ProvinceId{3}, 24);
    // Assumes the first spawned division, the one in province 1, sits at index 0.
    w.divisions[0].army = ArmyId{0};

    w.armies.push_back(Army{ArmyId{0}, CountryId{0}, 1, CommanderId{0}, std::nullopt, false});
    // The id counters start past the ids handed out by hand, so later allocations do not collide
    // with army 0 or commanders 0 and 1.
    w.next_army = 1;
    // Commander 0 leads army 0, matching the army's commander field; commander 1 is left without
    // an army.
    w.commanders.push_back(Commander{CommanderId{0}, CountryId{0}, "Varo Tesk", 55, {3, 1, 2, 5}, 0, ArmyId{0}});
    w.commanders.push_back(Commander{CommanderId{1}, CountryId{0}, "Ilsa Mor", 20, {1, 1, 1, 1}, 0, std::nullopt});
    w.next_commander = 2;

    // The third country's single fleet holds one ship entry with zero wear in sea zone 6.
    Fleet f;
    f.id = FleetId{0};
    f.owner = CountryId{2};
    f.number = 1;
    f.location = ProvinceId{6};
    f.ships = {4};
    f.wear = {0};
    w.fleets.push_back(f);
    w.next_fleet = 1;
    return w;
}

}  // namespace corvane::testing
