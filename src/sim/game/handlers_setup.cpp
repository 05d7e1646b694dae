// Set-up commands: who owns a province, which countries the computer runs, which
// areas a human directs, and alliance numbers. Game modes and the host set up a
// game with them; they bypass the diplomacy of a running game.

#include "sim/game/handlers.hpp"
#include "sim/game/simulation.hpp"

namespace corvane::handlers {

namespace {

constexpr std::string_view sea_not_owned = "sea provinces cannot be owned";
constexpr std::string_view enemy_alliance = "cannot ally with an enemy";

}  // namespace

Applied apply(Simulation& sim, const cmd::SetOwner& c, TickReport& report) {
    WorldState& world = sim.state;
    const std::size_t p = c.province.index();
    if (p >= sim.geo.provinces.size() || p >= world.provinces.size()) return Err{no_such_province};
    if (sim.geo.provinces[p].sea) return Err{sea_not_owned};
    if (c.country.index() >= world.countries.size()) return Err{no_such_country};

    ProvinceState& province = world.provinces[p];
    province.controller = c.country;
    const std::optional<CountryId> old = province.owner;
    province.owner = c.country;
    if (old == c.country) return Ok{};  // control given back; no border moved
    report.borders_changed = true;
    if (old) sim.refresh_alive(*old);
    // The new owner may have been dead: owning land brings it back.
    world.countries[c.country.index()].alive = true;
    return Ok{};
}

Applied apply(Simulation& sim, const cmd::SetAi& c, TickReport&) {
    sim.state.countries[c.country.index()].ai = c.enabled;
    return Ok{};
}

Applied apply(Simulation& sim, const cmd::SetHumanControl& c, TickReport&) {
    sim.state.countries[c.country.index()].human = c.control;
    return Ok{};
}

Applied apply(Simulation& sim, const cmd::SetAlliance& c, TickReport&) {
    WorldState& world = sim.state;
    if (c.alliance) {
        for (const CountryId enemy : world.enemies_of(c.country)) {
            if (enemy.index() < world.countries.size() && world.countries[enemy.index()].alliance == c.alliance)
                return Err{enemy_alliance};
        }
    }
    world.countries[c.country.index()].alliance = c.alliance;
    return Ok{};
}

}  // namespace corvane::handlers
