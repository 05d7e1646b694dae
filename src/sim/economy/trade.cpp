#include "sim/economy/trade.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <optional>

#include "core/arith.hpp"
#include "sim/content/content.hpp"
#include "sim/economy/economy.hpp"
#include "sim/war/navy.hpp"
#include "sim/world/command.hpp"
#include "sim/world/geo.hpp"
#include "sim/world/world.hpp"

namespace corvane::trade {

namespace {

/// The rules' units of a resource one civilian factory pays for, 0 counting as 1.
std::uint64_t units_per_factory(const content::Content& content) {
    return std::max<std::uint64_t>(1, content.rules.trade_units_per_factory);
}

/// The spare of one resource: income less demand, 0 when demand reaches income
/// or a list has no entry for the resource.
std::uint64_t spare_of(const Economy& economy, std::size_t resource) {
    if (resource >= economy.income.size() || resource >= economy.demand.size()) return 0;
    return sat_sub(economy.income[resource], economy.demand[resource]);
}

/// A trade balance moved by a change, kept within the signed 32-bit range.
std::int32_t moved_balance(std::int32_t balance, std::int64_t change) {
    constexpr std::int64_t low = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t high = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{balance} + change, low, high));
}

/// The key of an ordered pair of countries in the table of land borders.
constexpr std::uint32_t pair_key(std::size_t a, std::size_t b) {
    return static_cast<std::uint32_t>(a) << 16 | static_cast<std::uint32_t>(b);
}

/// Working tables of the daily step, reused from call to call on one thread.
struct DayTables {
    /// The remaining spare, per country and resource (country x resources + resource).
    std::vector<std::uint64_t> spare;
    /// The blockaded share of each country's coast, per mille.
    std::vector<std::uint32_t> blockade;
    /// Whether the country imports in some kept deal.
    std::vector<std::uint8_t> importer;
    /// (importer, living owner of land next to the importer's land), sorted.
    std::vector<std::uint32_t> borders;
};

/// Every pair (importer, neighbour) where the neighbour is among the importer's
/// land neighbours: the living owners, other than the importer, of provinces next
/// to a land province the importer owns. One pass over the provinces gives, for
/// every importer at once, the sets the diplomatic query gives one by one.
void find_borders(DayTables& t, const Geography& geo, const WorldState& world) {
    t.borders.clear();
    const std::size_t countries = world.countries.size();
    const std::size_t n = std::min(geo.provinces.size(), world.provinces.size());
    for (std::size_t i = 0; i < n; ++i) {
        const ProvinceGeo& p = geo.provinces[i];
        const std::optional<CountryId>& owner = world.provinces[i].owner;
        if (p.sea || !owner || owner->index() >= countries || !t.importer[owner->index()]) continue;
        for (const ProvinceId next : p.neighbours) {
            if (next.index() >= world.provinces.size()) continue;
            const std::optional<CountryId>& other = world.provinces[next.index()].owner;
            if (!other || *other == *owner || other->index() >= countries) continue;
            if (!world.countries[other->index()].alive) continue;
            t.borders.push_back(pair_key(owner->index(), other->index()));
        }
    }
    std::sort(t.borders.begin(), t.borders.end());
    t.borders.erase(std::unique(t.borders.begin(), t.borders.end()), t.borders.end());
}

/// Working tables of the computer trade step, reused from call to call on one thread.
struct AiTables {
    /// Agreed exports, per country and resource (country x resources + resource).
    std::vector<std::uint64_t> exports;
    /// Whether the country is at war with the buyer being looked at.
    std::vector<std::uint8_t> enemy;
    /// The buyer's agreed imports per resource.
    std::vector<std::uint64_t> imports;
    /// Per resource, the position in the deal list of the buyer's smallest import.
    std::vector<std::size_t> smallest;
};

/// Whether the country trades on this day of the week.
bool takes_part(const Country& country, std::size_t id, std::int64_t weekday) {
    return country.alive && country.ai && !country.human.economy && static_cast<std::int64_t>(id % 7) == weekday;
}

}  // namespace

std::uint32_t cost(const content::Content& content, std::uint64_t amount) {
    const std::uint64_t units = units_per_factory(content);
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

// The day's deliveries, the first step of a new day. Deals of a fallen party or
// between countries at war end for good (the others keep their order); every
// country's `trade_factories` starts again from 0. Each deal in list order then
// delivers the least of its amount, the exporter's spare left today and its
// stockpile, cut by the larger blockade share of the two parties unless the
// exporter owns land next to the importer's; the importer pays the exporter the
// delivered amount's `cost`. Raises no event.
void daily(const Geography& geo, const content::Content& content, WorldState& world) {
    const std::size_t countries = world.countries.size();
    const std::size_t resources = content.resources.size();

    // Deals end for good when a party has fallen or the two are at war. A deal
    // naming a country or resource outside the lists (checked loading lets none
    // in) goes too, so that nothing below indexes past a list.
    std::erase_if(world.trades, [&](const TradeDeal& d) {
        if (d.importer.index() >= countries || d.exporter.index() >= countries || d.resource.index() >= resources)
            return true;
        return !world.countries[d.importer.index()].alive || !world.countries[d.exporter.index()].alive ||
               world.at_war(d.importer, d.exporter);
    });

    // The balance is recomputed from nothing every day, for the fallen too.
    for (Country& country : world.countries) country.economy.trade_factories = 0;
    if (world.trades.empty()) return;

    thread_local DayTables t;

    // Every spare is taken before any delivery: the day's deliveries draw on it.
    t.spare.assign(countries * resources, 0);
    for (std::size_t c = 0; c < countries; ++c) {
        for (std::size_t r = 0; r < resources; ++r) t.spare[c * resources + r] = spare_of(world.countries[c].economy, r);
    }

    // Blockades cut deliveries; without a fleet on a mission there is none, and
    // the coasts are not scanned.
    t.blockade.assign(countries, 0);
    const bool missions = std::any_of(world.fleets.begin(), world.fleets.end(),
                                      [](const Fleet& f) { return f.mission.has_value(); });
    bool blockaded = false;
    if (missions) {
        for (std::size_t c = 0; c < countries; ++c) {
            t.blockade[c] = navy::blockade(geo, world, CountryId{static_cast<std::uint16_t>(c)});
            blockaded = blockaded || t.blockade[c] > 0;
        }
    }
    // Countries sharing a land border trade past any blockade.
    if (blockaded) {
        t.importer.assign(countries, 0);
        for (const TradeDeal& d : world.trades) t.importer[d.importer.index()] = 1;
        find_borders(t, geo, world);
    }

    for (TradeDeal& deal : world.trades) {
        const std::size_t importer = deal.importer.index();
        const std::size_t exporter = deal.exporter.index();
        const std::size_t r = deal.resource.index();
        Economy& from = world.countries[exporter].economy;
        Economy& to = world.countries[importer].economy;
        std::uint64_t& spare = t.spare[exporter * resources + r];

        std::uint64_t delivered = std::min({deal.amount, spare, from.stockpile[r]});
        const std::uint32_t cut = std::min<std::uint32_t>(1000, std::max(t.blockade[exporter], t.blockade[importer]));
        if (cut > 0 && delivered > 0 &&
            !std::binary_search(t.borders.begin(), t.borders.end(), pair_key(importer, exporter))) {
            delivered = static_cast<std::uint64_t>(static_cast<unsigned __int128>(1000 - cut) * delivered / 1000);
        }

        // What a blockade cuts off stays with the exporter and uses no spare.
        spare -= delivered;
        from.stockpile[r] -= delivered;
        to.stockpile[r] = sat_add(to.stockpile[r], delivered);
        deal.delivered = delivered;

        // Each deal is paid on its own, rounded up.
        const std::int64_t factories = cost(content, delivered);
        to.trade_factories = moved_balance(to.trade_factories, -factories);
        from.trade_factories = moved_balance(from.trade_factories, factories);
    }
}

// The trade orders of the computer-run countries whose turn of the week it is
// (id mod 7 equal to the day number mod 7): per resource, end the smallest import
// of a clear surplus, or buy what is missing from the largest seller, in whole
// factories' worth within half the free civilian factories. Reads the world as it
// stands and changes nothing; the commands come grouped by country, then resource.
std::vector<Command> ai(const Geography& geo, const content::Content& content, const WorldState& world) {
    std::vector<Command> commands;
    const std::size_t countries = world.countries.size();
    const std::size_t resources = content.resources.size();
    const std::int64_t weekday = floor_mod<std::int64_t>(world.date.day_number(), 7);

    bool anyone = false;
    for (std::size_t c = 0; c < countries && !anyone; ++c) anyone = takes_part(world.countries[c], c, weekday);
    if (!anyone || resources == 0) return commands;

    const std::uint64_t raw = content.rules.trade_units_per_factory;
    const std::uint64_t units = units_per_factory(content);
    constexpr std::size_t none = std::numeric_limits<std::size_t>::max();

    thread_local AiTables t;

    // What every country has agreed to export, summed once: a seller's offer is
    // its spare less this.
    t.exports.assign(countries * resources, 0);
    for (const TradeDeal& d : world.trades) {
        if (d.exporter.index() >= countries || d.resource.index() >= resources) continue;
        std::uint64_t& sum = t.exports[d.exporter.index() * resources + d.resource.index()];
        sum = sat_add(sum, d.amount);
    }

    for (std::size_t c = 0; c < countries; ++c) {
        const Country& buyer = world.countries[c];
        if (!takes_part(buyer, c, weekday)) continue;
        const CountryId id{static_cast<std::uint16_t>(c)};

        // The budget in civilian factories: half of those not bound to consumer
        // goods, less what the country already pays for imports.
        const Industry industry = economy::country_industry(world, id, economy::held_states(geo, world, id));
        std::int64_t budget = (std::max<std::int64_t>(0, std::int64_t{industry.civilian} - industry.consumer)) / 2;
        budget += std::min<std::int64_t>(0, industry.trade);

        t.enemy.assign(countries, 0);
        for (const War& w : world.wars) {
            if (w.attacker == id && w.defender.index() < countries) t.enemy[w.defender.index()] = 1;
            if (w.defender == id && w.attacker.index() < countries) t.enemy[w.attacker.index()] = 1;
        }

        // The buyer's agreed imports, and per resource its smallest import (ties
        // to the lower exporter id).
        t.imports.assign(resources, 0);
        t.smallest.assign(resources, none);
        for (std::size_t k = 0; k < world.trades.size(); ++k) {
            const TradeDeal& d = world.trades[k];
            if (d.importer != id || d.resource.index() >= resources) continue;
            const std::size_t r = d.resource.index();
            t.imports[r] = sat_add(t.imports[r], d.amount);
            const std::size_t s = t.smallest[r];
            if (s == none || d.amount < world.trades[s].amount ||
                (d.amount == world.trades[s].amount && d.exporter < world.trades[s].exporter))
                t.smallest[r] = k;
        }

        for (std::size_t r = 0; r < resources; ++r) {
            const ResourceId resource{static_cast<std::uint16_t>(r)};
            const std::uint64_t affordable = budget > 0 ? sat_mul<std::uint64_t>(budget, units) : 0;
            const std::uint64_t income = r < buyer.economy.income.size() ? buyer.economy.income[r] : 0;
            const std::uint64_t demand = r < buyer.economy.demand.size() ? buyer.economy.demand[r] : 0;
            // In 128 bits: no sum of 64-bit figures wraps.
            const __int128 gap = static_cast<__int128>(demand) - income - t.imports[r];

            if (gap <= 0) {
                // A clear surplus ends the smallest import of the resource.
                if (t.imports[r] > 0 && -gap > static_cast<__int128>(raw) * 2) {
                    commands.push_back(cmd::SetTrade{id, world.trades[t.smallest[r]].exporter, resource, 0});
                }
                continue;
            }

            // The seller with the largest offer, ties to the lower id.
            std::size_t seller = none;
            std::uint64_t offer = 0;
            for (std::size_t s = 0; s < countries; ++s) {
                if (s == c || !world.countries[s].alive || t.enemy[s]) continue;
                const std::uint64_t p =
                    sat_sub(spare_of(world.countries[s].economy, r), t.exports[s * resources + r]);
                if (p > offer) {
                    seller = s;
                    offer = p;
                }
            }
            if (seller == none) continue;

            // Whole factories' worth: the gap rounded up, the offer rounded down.
            const auto wanted = static_cast<std::uint64_t>(gap);
            const std::uint64_t gap_up = sat_mul<std::uint64_t>(wanted / units + (wanted % units != 0), units);
            const std::uint64_t offer_down = offer / units * units;
            const std::uint64_t quantity = std::min({gap_up, offer_down, affordable});
            if (quantity == 0) continue;

            const CountryId exporter{static_cast<std::uint16_t>(seller)};
            std::uint64_t agreed = 0;
            for (const TradeDeal& d : world.trades) {
                if (d.importer == id && d.exporter == exporter && d.resource == resource) {
                    agreed = d.amount;
                    break;
                }
            }
            commands.push_back(cmd::SetTrade{id, exporter, resource, sat_add(agreed, quantity)});
            budget -= static_cast<std::int64_t>(quantity / units);
        }
    }
    return commands;
}

}  // namespace corvane::trade
