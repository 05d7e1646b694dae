// The relation queries of the game class (module lib): truces, offers,
// alliances, pacts, guarantees, wars and war scores as the diplomacy panels show
// them, and the two checks that tell the interface beforehand whether an
// alliance or a construction would be refused, with the rule's own sentence.
// They read the running world and change nothing.

#include <cstdint>
#include <vector>

#include "ext/game.hpp"
#include "ext/narrow.hpp"
#include "sim/diplomacy/diplomacy.hpp"
#include "sim/economy/economy.hpp"

namespace corvane::ext {

using narrow::at_least_zero;
using narrow::low;

namespace {

/// Whole days until the hour `until`, rounded down; 0 once it has passed or
/// when less than a day is left. The difference is taken without overflow.
std::int64_t days_left(GameDate now, GameDate until) {
    if (until.hours <= now.hours) return 0;
    const std::uint64_t hours = static_cast<std::uint64_t>(until.hours) - static_cast<std::uint64_t>(now.hours);
    return static_cast<std::int64_t>(hours / 24);
}

/// {"from", "days_left"} per offer of the list addressed to the country.
Array offers_to(const std::vector<PactOffer>& offers, CountryId country, GameDate now) {
    Array out;
    for (const PactOffer& o : offers) {
        if (o.to != country) continue;
        Dictionary d;
        d.set("from", o.from.value);
        d.set("days_left", days_left(now, o.until));
        out.push_back(std::move(d));
    }
    return out;
}

/// The largest days left among the records binding a and b in either order.
template <class Record>
std::int64_t longest_between(const std::vector<Record>& records, CountryId a, CountryId b, GameDate now) {
    std::int64_t best = 0;
    for (const Record& r : records) {
        if ((r.a == a && r.b == b) || (r.a == b && r.b == a)) best = std::max(best, days_left(now, r.until));
    }
    return best;
}

}  // namespace

std::int64_t CorvaneGame::truce_days(std::int64_t a, std::int64_t b) const {
    return longest_between(sim->state.truces, low<CountryId>(a), low<CountryId>(b), sim->state.date);
}

bool CorvaneGame::alliances_open() const { return sim->state.alliances_open; }

Array CorvaneGame::alliance_offers(std::int64_t country) const {
    return offers_to(sim->state.alliance_offers, low<CountryId>(country), sim->state.date);
}

Array CorvaneGame::pact_offers(std::int64_t country) const {
    return offers_to(sim->state.pact_offers, low<CountryId>(country), sim->state.date);
}

Array CorvaneGame::peace_offers(std::int64_t country) const {
    const CountryId to = low<CountryId>(country);
    Array out;
    for (const PeaceOffer& o : sim->state.peace_offers) {
        if (o.to != to) continue;
        Dictionary d;
        d.set("from", o.from.value);
        d.set("white", o.terms == PeaceTerms::White);
        d.set("days_left", days_left(sim->state.date, o.until));
        out.push_back(std::move(d));
    }
    return out;
}

PackedInt64Array CorvaneGame::alliance_members(std::int64_t country) const {
    const CountryId c = low<CountryId>(country);
    sim->state.country(c);  // a country that does not exist ends the call
    PackedInt64Array out;
    for (const CountryId member : sim->state.allies_and(c)) out.push_back(member.value);
    return out;
}

String CorvaneGame::alliance_blocked(std::int64_t a, std::int64_t b) const {
    const WorldState& world = sim->state;
    const CountryId from = low<CountryId>(a);
    const CountryId to = low<CountryId>(b);
    // While alliances are open the check reads both countries, which must exist;
    // while they are closed it answers for any pair.
    if (world.alliances_open) {
        world.country(from);
        world.country(to);
    }
    const auto check = diplomacy::check_alliance(world, from, to);
    return check.ok() ? String() : String(check.error());
}

Dictionary CorvaneGame::relation_info(std::int64_t a, std::int64_t b) const {
    const WorldState& world = sim->state;
    const CountryId from = low<CountryId>(a);
    const CountryId to = low<CountryId>(b);
    bool offered = false;
    for (const PactOffer& o : world.pact_offers) offered = offered || (o.from == from && o.to == to);
    bool guaranteed = false;
    PackedInt64Array guarantors;
    for (const Guarantee& g : world.guarantees) {
        guaranteed = guaranteed || (g.guarantor == from && g.target == to);
        if (g.target == to) guarantors.push_back(g.guarantor.value);
    }
    Dictionary out;
    out.set("pact_days", longest_between(world.pacts, from, to, world.date));
    out.set("pact_offered", offered);
    out.set("guaranteed", guaranteed);
    out.set("guarantors", std::move(guarantors));
    return out;
}

bool CorvaneGame::at_war(std::int64_t a, std::int64_t b) const {
    if (a < 0 || b < 0) return false;
    return sim->state.at_war(low<CountryId>(a), low<CountryId>(b));
}

std::int64_t CorvaneGame::war_score(std::int64_t a, std::int64_t b) const {
    const WorldState& world = sim->state;
    const CountryId from = low<CountryId>(a);
    const CountryId to = low<CountryId>(b);
    // Both countries must exist; the score reads their capitals.
    world.country(from);
    world.country(to);
    return diplomacy::war_score(world, from, to);
}

String CorvaneGame::can_build(std::int64_t country, std::int64_t state, std::int64_t kind) const {
    const auto check = economy::check_construction(sim->geo, *sim->content, sim->state, low<CountryId>(country),
                                                   low<StateId>(state), at_least_zero<ConstructionId>(kind));
    return check.ok() ? String() : String(check.error());
}

}  // namespace corvane::ext
