#include "sim/economy/trade.hpp"

#include <limits>

#include "core/arith.hpp"
#include "sim/content/content.hpp"
#include "sim/game/command_record.hpp"
#include "sim/world/world.hpp"

namespace corvane::trade {

std::uint32_t cost(const content::Content& content, std::uint64_t amount) {
    const std::uint64_t units = content.rules.trade_units_per_factory == 0 ? 1 : content.rules.trade_units_per_factory;
    const std::uint64_t factories = amount / units + (amount % units != 0);
    constexpr std::uint32_t most = std::numeric_limits<std::uint32_t>::max();
    return factories > most ? most : static_cast<std::uint32_t>(factories);
}

std::uint64_t for_sale(const WorldState& world, CountryId country, ResourceId resource) {
    const Economy& economy = world.country(country).economy;
    const std::uint64_t spare =
        sat_sub(economy.income.at(resource.index()), economy.demand.at(resource.index()));
    std::uint64_t agreed = 0;
    for (const TradeDeal& deal : world.trades) {
        if (deal.exporter == country && deal.resource == resource) agreed = sat_add(agreed, deal.amount);
    }
    return sat_sub(spare, agreed);
}

// Stand-ins until trade is built: deals deliver nothing and the computer-run
// countries make no deals.
void daily(const Geography&, const content::Content&, WorldState&) {}

std::vector<Command> ai(const Geography&, const content::Content&, const WorldState&) { return {}; }

}  // namespace corvane::trade
