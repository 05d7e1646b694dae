/*
 * Splits the countries into two alliances by where their capitals lie from west to east. It builds
 * a sort key per country, sorts the keys, queues one `SetAlliance` per country, applies the whole
 * queue and then locks teams.
 */
#include "sim/game/teams.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "sim/game/simulation.hpp"
#include "sim/world/command.hpp"
#include "sim/world/geo.hpp"
#include "sim/world/world.hpp"

namespace corvane::victory {

void split_teams(Simulation& sim) {
    std::vector<std::pair<std::int64_t, CountryId>> order;
    order.reserve(sim.state.countries.size());
    for (const Country& c : sim.state.countries) {
        // `at` throws `std::out_of_range` if a capital's index lies past the provinces.
        order.emplace_back(west_east_key(sim.geo.provinces.at(c.capital.index()).centre.x), c.id);
    }
    std::sort(order.begin(), order.end());
    // Five countries give `west` = 2, so two go to alliance 1 and three to alliance 2.
    const std::size_t west = order.size() / 2;
    for (std::size_t i = 0; i < order.size(); ++i) {
        sim.submit(cmd::SetAlliance{order[i].second, static_cast<std::uint16_t>(i < west ? 1 : 2)});
    }
    // The report, refusals included, is discarded.
    sim.apply_pending();
    // The lock is set only after the alliance commands have been applied.
    sim.state.teams_locked = true;
}

}  // namespace corvane::victory
