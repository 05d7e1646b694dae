#pragma once
// A small hand-built world for research: two countries on four provinces in three
// states, and a content of three research fields with six technologies.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/base/rng.hpp"
#include "sim/content/content.hpp"
#include "sim/economy/research.hpp"
#include "sim/scenario_fixture.hpp"
#include "sim/world/event.hpp"

namespace corvane::research_world {

inline const CountryId arn{0};
/// The completion event of a technology.
inline Event researched(CountryId country, TechId tech, bool breakthrough) {
    return ev::TechResearched{country, tech, breakthrough};
}

inline const CountryId bel{1};

// Technologies of the fixture content: field, cost in points.
inline const TechId land_a{0};  // land, 40
inline const TechId land_b{1};  // land, 60
inline const TechId sea_a{2};   // sea, 50, requires land_a
inline const TechId sea_b{3};   // sea, 80
inline const TechId air_a{4};   // air, 30
inline const TechId air_b{5};   // air, 30

constexpr std::uint16_t land = 0;
constexpr std::uint16_t sea = 1;
constexpr std::uint16_t air = 2;

/// A recruiting day of country 0 in 1936: a multiple of 180 days from 1970-01-01.
constexpr std::int64_t recruit_day = -68 * 180;

inline content::TechDef tech(std::uint64_t field, std::uint64_t cost) {
    content::TechDef t;
    t.id = "t" + std::to_string(cost);
    t.field = field;
    t.year = 1936;
    t.cost = cost;
    return t;
}

/// ARN holds states 0 (two provinces, 2 institutes) and 1 (1 institute), BEL
/// state 2. Base rules: 1000 a day for every country, 600 per institute, no
/// spread, no specialisation, no scientists. The date is 1 January 1936.
struct Fixture {
    content::Content content = testing::tiny_content();
    Geography geo;
    WorldState world;

    Fixture() {
        content.fields = {content::FieldDef{"land", "Land", "", 1, 1}, content::FieldDef{"sea", "Sea", "", 1, 1},
                          content::FieldDef{"air", "Air", "", 1, 1}};
        content.technologies = {tech(land, 40), tech(land, 60), tech(sea, 50),
                                tech(sea, 80),  tech(air, 30),  tech(air, 30)};
        content.technologies[sea_a.index()].requires_ = {land_a};
        content::Rules& r = content.rules;
        r.research_base = 1000;
        r.research_per_institute = 600;
        r.research_ahead_permille = 250;
        r.scientist_experience_per_level = 600;

        testing::MapBuilder m;
        std::vector<ProvinceId> p;
        for (int i = 0; i < 4; ++i) p.push_back(m.province(Terrain::Plains, Vec2{float(i), 0.0f}));
        m.state({p[0], p[1]}, 0);
        m.state({p[2]}, 0);
        m.state({p[3]}, 0);
        geo = m.g;
        world = testing::world_on(geo, content,
                                  {testing::plain_country(content, 0, p[0]), testing::plain_country(content, 1, p[3])},
                                  {arn, arn, bel});
        world.date = GameDate::make(1936, 1, 1, 0);
        world.rng = Rng{0x5EED};
        world.states[0].research_institutes = 2;
        world.states[1].research_institutes = 1;
        for (Country& c : world.countries) c.research.allocation = {500, 500, 0};
    }

    Research& research(CountryId c = arn) { return world.countries[c.index()].research; }
    std::vector<Event> day() { return research::daily(geo, content, world); }
    void days(int n) {
        for (int i = 0; i < n; ++i) day();
    }
    std::uint64_t points(std::uint16_t field, CountryId c = arn) {
        return research::field_points(geo, content, world, c, field);
    }
    Scientist& hire(std::uint8_t skill, std::uint16_t specialty, std::optional<std::uint16_t> field,
                    CountryId c = arn) {
        Research& r = research(c);
        r.scientists.push_back(Scientist{r.next_scientist++, "Ilsa Varn", specialty, skill, 0, field});
        return r.scientists.back();
    }
    void set_day(std::int64_t day) { world.date.hours = day * 24; }
};

}  // namespace corvane::research_world
