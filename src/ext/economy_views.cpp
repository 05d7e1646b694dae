/*
 * Builds the economy and trade panels for one country as new Dictionaries, reading map, content
 * and world without changing them. economy_info finds the held states once and uses them for the
 * industry figures and the deposit income. It derives the free civilian factories from that
 * industry and uses them both for the count of factories building and for construction_estimates.
 * construction_estimates hands those factories down the queue in order to give each project a day
 * count. trade_info lists the country's deals on both sides and names, for each resource, the
 * partner with the most to spare.
 */
#include "ext/economy_views.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>

#include "ext/game.hpp"
#include "ext/research.hpp"
#include "ext/views.hpp"
#include "sim/content/content.hpp"
#include "sim/economy/economy.hpp"
#include "sim/economy/research.hpp"
#include "sim/economy/trade.hpp"
#include "sim/war/navy.hpp"
#include "sim/world/geo.hpp"
#include "sim/world/world.hpp"

namespace corvane::ext::views {

using engine::Array;
using engine::Dictionary;

// Each project in queue order takes at most max_factories_per_project of what is still free. With
// 25 free, a bound of 10 and an output of 5, the projects get 10, 10 and 5 factories, so rates 50,
// 50 and 25. A project costing 120 with 20 done at rate 50 needs ceil(100 / 50) = 2 days.
std::vector<std::int64_t> construction_estimates(const content::Content& content,
                                                 std::span<const ConstructionProject> queue,
                                                 std::int64_t free_civilian) {
    const content::Rules& rules = content.rules;
    // A negative number of free factories counts as none.
    std::uint64_t free = free_civilian > 0 ? static_cast<std::uint64_t>(free_civilian) : 0;
    std::vector<std::int64_t> out;
    out.reserve(queue.size());
    for (const ConstructionProject& project : queue) {
        const std::uint64_t assigned = std::min(rules.max_factories_per_project, free);
        free -= assigned;
        // Factories times output a day, taken wide: the product of two 64-bit rules may pass 2^64.
        const unsigned __int128 rate = static_cast<unsigned __int128>(assigned) * rules.construction_output;
        // -1 marks a project that gets no factories, or that gets no output from them, so it has
        // no day count.
        if (rate == 0) {
            out.push_back(-1);
            continue;
        }
        const std::uint64_t cost = content.constructions.at(project.kind.index()).cost;
        // Progress at or past the cost leaves nothing to do, so the estimate is 0 days.
        const std::uint64_t remaining = cost > project.progress ? cost - project.progress : 0;
        // Rounds up: a remainder of 101 at rate 50 is 3 days. The 128-bit sum cannot overflow.
        const unsigned __int128 days = (remaining + rate - 1) / rate;
        out.push_back(static_cast<std::int64_t>(days));
    }
    return out;
}

namespace {

// The line index j doubles as the equipment id, so the lines follow the equipment order.
Dictionary line_entry(const content::Content& content, const Country& c, std::size_t j) {
    const Economy& e = c.economy;
    const ProductionLine& line = e.lines[j];
    const EquipmentId equipment{static_cast<std::uint16_t>(j)};
    Dictionary d;
    d.set("factories", line.factories);
    d.set("efficiency", line.efficiency);
    d.set("supply", line.supply);
    d.set("last_output", line.last_output);
    d.set("stock", e.equipment.at(j));
    d.set("model", line.model);
    d.set("best_model", c.research.best_model(content, equipment));
    d.set("researched", Research::has_equipment(c.research.done, content.equipment_tech, equipment));
    d.set("quality", e.quality.at(j));
    // The mean generation in thousandths: 1000 is generation 1.
    d.set("level", e.level.at(j) / 1000);
    return d;
}

// Puts each home-front value beside the rule bounds it is compared with.
Dictionary home_entry(const content::Rules& rules, const HomeFront& h) {
    Dictionary d;
    d.set("consumer_share", h.consumer_share);
    d.set("min_share", rules.min_consumer_share);
    d.set("max_share", rules.max_consumer_share);
    d.set("need", h.need);
    d.set("satisfaction", h.satisfaction);
    d.set("morale", h.morale);
    d.set("level", h.level);
    d.set("discontent_below", rules.discontent_below);
    d.set("unrest_below", rules.unrest_below);
    d.set("penalty", research::modifiers_dict(h.penalty));
    return d;
}

/// A deal as the trade panel lists it, with the partner on the other side.
Dictionary deal_entry(const content::Content& content, const TradeDeal& deal, CountryId partner) {
    Dictionary d;
    d.set("resource", deal.resource.value);
    d.set("country", partner.value);
    d.set("amount", deal.amount);
    d.set("delivered", deal.delivered);
    // The factory count trade::cost gives for the deal's amount.
    d.set("factories", trade::cost(content, deal.amount));
    return d;
}

}  // namespace

Dictionary economy_info(const Geography& geo, const content::Content& content, const WorldState& world,
                        std::int64_t id) {
    const CountryId country = narrow<CountryId>(id);
    require(country, world.countries.size(), "country");
    const Country& c = world.countries[country.index()];
    const Economy& e = c.economy;

    // These held states feed both the industry totals and the income sum below.
    const std::vector<StateId> held = economy::held_states(geo, world, country);
    const Industry industry = economy::country_industry(world, country, held);
    // The same free count bounds the building total and drives the estimates, so the two figures
    // agree.
    const std::int64_t free = industry.available_civilian();

    // What the deposits yield a day now, summed over the held states.
    std::vector<std::uint64_t> income(content.resources.size(), 0);
    for (const StateId s : held) {
        const std::vector<std::uint64_t> yield = economy::state_income(world.states[s.index()]);
        // Only resources known to both lists are added; extra entries on either side are ignored.
        const std::size_t n = std::min(yield.size(), income.size());
        for (std::size_t r = 0; r < n; ++r) income[r] += yield[r];
    }

    // Civilian factories at work on construction: up to the per-project bound
    // for every queued project, within the free ones (all 64-bit and non-negative).
    const unsigned __int128 wanted =
        static_cast<unsigned __int128>(content.rules.max_factories_per_project) * e.construction.size();
    // With a bound of 10, three queued projects and 25 free factories, 30 are wanted and 25 are
    // reported as building.
    const auto building =
        static_cast<std::int64_t>(std::min<unsigned __int128>(wanted, static_cast<std::uint64_t>(free)));

    Array lines;
    for (std::size_t j = 0; j < e.lines.size(); ++j) lines.push_back(line_entry(content, c, j));

    // One estimate per queued project, in queue order, so eta[i] belongs to construction[i].
    const std::vector<std::int64_t> eta = construction_estimates(content, e.construction, free);
    Array construction;
    for (std::size_t i = 0; i < e.construction.size(); ++i) {
        const ConstructionProject& project = e.construction[i];
        const std::uint64_t cost = content.constructions.at(project.kind.index()).cost;
        Dictionary d;
        d.set("kind", project.kind.value);
        d.set("state_name", geo.state(project.state).name);
        // A fraction of the cost: 30 done of 120 shows as 0.25.
        d.set("progress", static_cast<double>(project.progress) / static_cast<double>(cost));
        d.set("eta_days", eta[i]);
        construction.push_back(std::move(d));
    }

    Dictionary out;
    out.set("civilian", industry.civilian);
    out.set("military", industry.military);
    out.set("consumer_goods", industry.consumer);
    out.set("building", building);
    out.set("assigned", e.assigned_factories());
    out.set("income", packed_i64(income));
    out.set("demand", packed_i64(economy::line_demand(content, e)));
    out.set("stockpile", packed_i64(e.stockpile));
    out.set("lines", std::move(lines));
    out.set("home", home_entry(content.rules, c.home));
    out.set("construction", std::move(construction));
    return out;
}

Dictionary trade_info(const Geography& geo, const content::Content& content, const WorldState& world,
                      std::int64_t id) {
    const CountryId country = narrow<CountryId>(id);
    require(country, world.countries.size(), "country");

    Array bought;
    Array sold;
    // Each deal names the country on the other side as its partner.
    for (const TradeDeal& deal : world.trades) {
        if (deal.importer == country) bought.push_back(deal_entry(content, deal, deal.exporter));
        if (deal.exporter == country) sold.push_back(deal_entry(content, deal, deal.importer));
    }

    // Who may sell to the country at all: alive, someone else, not at war with it.
    std::vector<CountryId> partners;
    for (const Country& c : world.countries) {
        if (c.alive && c.id != country && !world.at_war(country, c.id)) partners.push_back(c.id);
    }
    Array sellers;
    for (std::size_t r = 0; r < content.resources.size(); ++r) {
        const ResourceId resource{static_cast<std::uint16_t>(r)};
        // -1 with 0 spare stays when no partner has any of the resource to sell.
        std::int64_t best = -1;
        std::uint64_t best_spare = 0;
        // Ascending ids and a strict comparison give ties to the lower id.
        for (const CountryId candidate : partners) {
            const std::uint64_t spare = trade::for_sale(world, candidate, resource);
            if (spare > best_spare) {
                best = candidate.value;
                best_spare = spare;
            }
        }
        sellers.push_back(Dictionary{{"country", best}, {"spare", best_spare}});
    }

    Dictionary out;
    // Whether the country is blockaded, as navy::blockade works it out from map and world.
    out.set("blockade", navy::blockade(geo, world, country));
    out.set("units_per_factory", content.rules.trade_units_per_factory);
    out.set("factories", world.countries[country.index()].economy.trade_factories);
    out.set("bought", std::move(bought));
    out.set("sold", std::move(sold));
    out.set("sellers", std::move(sellers));
    return out;
}

}  // namespace corvane::ext::views

namespace corvane::ext {

// ---------------------------------------------------------------- module lib: economy and trade views

Dictionary CorvaneGame::economy_info(std::int64_t id) const {
    // Hands the simulation's map, content and world to the view of the same name.
    return views::economy_info(sim->geo, *sim->content, sim->state, id);
}

// Hands the simulation's map, content and world to the view of the same name.
Dictionary CorvaneGame::trade_info(std::int64_t country) const {
    return views::trade_info(sim->geo, *sim->content, sim->state, country);
}

}  // namespace corvane::ext
