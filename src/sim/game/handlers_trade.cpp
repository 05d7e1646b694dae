// The trade command: one standing deal per importer, exporter and resource,
// created, changed or ended. It runs after the checks on both countries, tests
// everything before its first change and raises no event.

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/arith.hpp"
#include "sim/content/content.hpp"
#include "sim/economy/economy.hpp"
#include "sim/economy/trade.hpp"
#include "sim/game/handlers.hpp"
#include "sim/game/simulation.hpp"
#include "sim/world/world.hpp"

namespace corvane::handlers {

namespace {

constexpr std::string_view with_yourself = "cannot trade with yourself";
constexpr std::string_view no_such_resource = "no such resource";
constexpr std::string_view with_an_enemy = "no trade with an enemy";
constexpr std::string_view not_enough_spare = "they do not have that much to spare";
constexpr std::string_view cannot_pay = "not enough civilian factories to pay";

}  // namespace

Applied apply(Simulation& sim, const cmd::SetTrade& c, TickReport&) {
    const content::Content& content = *sim.content;
    WorldState& world = sim.state;
    if (c.country == c.exporter) return Err{with_yourself};
    if (c.resource.index() >= content.resources.size()) return Err{no_such_resource};

    std::vector<TradeDeal>& deals = world.trades;
    const auto deal = std::find_if(deals.begin(), deals.end(), [&](const TradeDeal& d) {
        return d.importer == c.country && d.exporter == c.exporter && d.resource == c.resource;
    });

    // Ending a deal, or one that does not exist, needs no test, not even peace.
    if (c.amount == 0) {
        if (deal != deals.end()) deals.erase(deal);
        return Ok{};
    }
    const std::uint64_t old = deal != deals.end() ? deal->amount : 0;

    if (world.at_war(c.country, c.exporter)) return Err{with_an_enemy};
    // The deal's own amount is counted back into what the exporter can offer.
    if (c.amount > sat_add(trade::for_sale(world, c.exporter, c.resource), old)) return Err{not_enough_spare};

    // Only the increase must be payable from the free civilian factories.
    const Industry industry =
        economy::country_industry(world, c.country, economy::held_states(sim.geo, world, c.country));
    const std::int64_t free =
        std::max<std::int64_t>(0, std::int64_t{industry.civilian} - industry.consumer + industry.trade);
    const std::int64_t increase = std::int64_t{trade::cost(content, c.amount)} - trade::cost(content, old);
    if (increase > free) return Err{cannot_pay};

    if (deal != deals.end()) {
        deal->amount = c.amount;
    } else {
        deals.push_back(TradeDeal{c.country, c.exporter, c.resource, c.amount, 0});
    }
    return Ok{};
}

}  // namespace corvane::handlers
