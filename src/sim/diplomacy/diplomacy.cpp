/*
 * Answers the diplomatic questions of the game and carries out its diplomatic steps on the shared
 * WorldState. Checks return either Ok or one of the fixed refusal sentences, and never change the
 * world. Queries read the war, truce, pact, guarantee, province and division records. Operations
 * rewrite those records and return an event, and they assume their check has already passed. The
 * computer-run answers and daily build on war_score and military_power; daily drops lapsed
 * records, then returns its orders as commands instead of applying them.
 */
#include "sim/diplomacy/diplomacy.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include "core/arith.hpp"
#include "sim/war/war.hpp"
#include "sim/world/command.hpp"
#include "sim/world/event.hpp"
#include "sim/world/geo.hpp"
#include "sim/world/world.hpp"

namespace corvane::diplomacy {

namespace {

// The refusals are string_views of literals with static storage, so a Check can hand them out
// without owning them.
constexpr std::string_view not_at_war = "not at war";
constexpr std::string_view team_war = "team wars are fought to the end";
constexpr std::string_view not_with_yourself = "not with yourself";
constexpr std::string_view already_at_war = "already at war";
constexpr std::string_view no_team_pacts = "no pacts between teams";
constexpr std::string_view alliances_fixed = "alliances are fixed in this game";
constexpr std::string_view already_allies = "already allies";
constexpr std::string_view ally_enemy = "cannot ally with an enemy";
constexpr std::string_view alliance_full = "the alliance is full";

/// Both countries carry an alliance number, whatever the numbers.
bool both_in_alliances(const WorldState& world, CountryId a, CountryId b) {
    // Only the presence of a number is tested, so two different alliances still count here.
    return world.country(a).alliance.has_value() && world.country(b).alliance.has_value();
}

/// Teams are locked and both countries are on a team: they neither talk nor make peace.
bool teams_apart(const WorldState& world, CountryId a, CountryId b) {
    // Used by check_offer, check_relation and daily, so locked teams block peace offers, pacts and
    // guarantees alike.
    return world.teams_locked && both_in_alliances(world, a, b);
}

// Matches a two-sided record (fields a and b) in either order, so a truce or pact stored as (b, a)
// still binds (a, b).
template <class Record>
bool binds(const Record& r, CountryId a, CountryId b) {
    return (r.a == a && r.b == b) || (r.a == b && r.b == a);
}

// The same either-order match for offers, which store from and to instead of a and b.
template <class Offer>
bool between(const Offer& o, CountryId a, CountryId b) {
    return (o.from == a && o.to == b) || (o.from == b && o.to == a);
}

/// A record of the pair that still holds now.
template <class Record>
bool holds(const std::vector<Record>& list, const WorldState& world, CountryId a, CountryId b) {
    for (const Record& r : list) {
        // The now < until test ignores records that have lapsed but not yet been removed by daily,
        // which drops them once until <= now, so both agree that a record ends exactly at its
        // until hour.
        if (binds(r, a, b) && world.date < r.until) return true;
    }
    return false;
}

template <class Offer>
bool offered(const std::vector<Offer>& list, CountryId from, CountryId to) {
    for (const Offer& o : list) {
        // Direction matters here: an offer from `to` to `from` does not count.
        if (o.from == from && o.to == to) return true;
    }
    return false;
}

/// The hour `hours` after now; the far end of time stays there.
GameDate later(GameDate now, std::int64_t hours) {
    std::int64_t at;
    // On overflow the sum saturates, so a deadline past the end of time becomes the largest hour
    // instead of wrapping into the past.
    if (__builtin_add_overflow(now.hours, hours, &at)) at = std::numeric_limits<std::int64_t>::max();
    return GameDate{at};
}

/// The living owner of a province other than the country, if any.
std::optional<CountryId> foreign_living_owner(const WorldState& world, ProvinceId p, CountryId country) {
    const std::optional<CountryId>& owner = world.province(p).owner;
    if (!owner || *owner == country) return std::nullopt;
    // An owner id beyond the country list, or a dead owner, is treated like no owner at all.
    if (owner->index() >= world.countries.size() || !world.countries[owner->index()].alive) return std::nullopt;
    return owner;
}

}  // namespace

// ---------------------------------------------------------------------------
// Checks

Check check_offer(const WorldState& world, CountryId a, CountryId b) {
    // The war test comes first, so two countries at peace get "not at war" even when they are on
    // locked teams.
    if (!world.at_war(a, b)) return Err{not_at_war};
    if (teams_apart(world, a, b)) return Err{team_war};
    return Ok{};
}

Check check_relation(const WorldState& world, CountryId a, CountryId b) {
    // The self test precedes the war test, so a country asking about itself always gets "not with
    // yourself".
    if (a == b) return Err{not_with_yourself};
    if (world.at_war(a, b)) return Err{already_at_war};
    if (teams_apart(world, a, b)) return Err{no_team_pacts};
    return Ok{};
}

Check check_alliance(const WorldState& world, CountryId a, CountryId b) {
    if (!world.alliances_open) return Err{alliances_fixed};
    // The same country counts as "already allies" even when it has no alliance number.
    if (a == b) return Err{already_allies};
    // Two countries without numbers are not allies here, because both numbers must be present
    // before they are compared.
    if (both_in_alliances(world, a, b) && world.country(a).alliance == world.country(b).alliance)
        return Err{already_allies};
    // Every country the world reports as a's side is tested for a war with b, and the size of that
    // side is then the alliance's head count for the cap below.
    const std::vector<CountryId> side = world.allies_and(a);
    for (const CountryId member : side) {
        if (world.at_war(b, member)) return Err{ally_enemy};
    }
    std::uint64_t living = 0;
    for (const Country& c : world.countries) living += c.alive ? 1 : 0;
    // The cap counts all living countries, allied or not: with 10 alive it is max(2, 3) = 3, so a
    // side of 3 is full; with 4 alive it is max(2, 1) = 2.
    if (side.size() >= std::max<std::uint64_t>(2, living / 3)) return Err{alliance_full};
    return Ok{};
}

// ---------------------------------------------------------------------------
// Queries

bool truce(const WorldState& world, CountryId a, CountryId b) { return holds(world.truces, world, a, b); }

bool pact(const WorldState& world, CountryId a, CountryId b) { return holds(world.pacts, world, a, b); }

std::uint32_t members(const WorldState& world, CountryId country) {
    // Starts at 1 for the country itself; dead allies are not counted.
    std::uint32_t n = 1;
    for (const Country& other : world.countries) {
        if (other.id != country && other.alive && world.allied(country, other.id)) ++n;
    }
    return n;
}

std::vector<CountryId> neighbours(const Geography& geo, const WorldState& world, CountryId country) {
    std::vector<CountryId> out;
    // Walks only the provinces both tables have, so a shorter table bounds the loop.
    const std::size_t n = std::min(geo.provinces.size(), world.provinces.size());
    for (std::size_t i = 0; i < n; ++i) {
        const ProvinceGeo& p = geo.provinces[i];
        // Sea provinces and land the country does not own are skipped; occupied land it merely
        // controls gives no neighbours.
        if (p.sea || world.provinces[i].owner != country) continue;
        for (const ProvinceId next : p.neighbours) {
            const std::optional<CountryId> owner = foreign_living_owner(world, next, country);
            // The linear find keeps each owner once; the sort afterwards gives ascending order.
            if (owner && std::find(out.begin(), out.end(), *owner) == out.end()) out.push_back(*owner);
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Example: b owns 2000 people and a controls 500 of them, giving 250; a owns 1000 and b controls
// 100, giving 100; the score is 150, and 400 if a also holds b's capital.
std::int64_t war_score(const WorldState& world, CountryId a, CountryId b) {
    // Sums and the per-mille products are kept in 128 bits, so that no population
    // can wrap them; an occupied share never exceeds the owner's whole.
    unsigned __int128 pa = 0;
    unsigned __int128 ba = 0;
    unsigned __int128 pb = 0;
    unsigned __int128 ab = 0;
    for (const ProvinceState& p : world.provinces) {
        if (!p.owner) continue;
        if (*p.owner == a) {
            pa += p.population;
            if (p.controller == b) ba += p.population;
        } else if (*p.owner == b) {
            pb += p.population;
            if (p.controller == a) ab += p.population;
        }
    }
    const unsigned __int128 one = 1;
    // max(pb, 1) avoids a division by zero when b owns no population; then ab is 0 and so is the
    // share.
    const auto taken = static_cast<std::int64_t>(ab * 1000 / std::max(pb, one));
    const auto lost = static_cast<std::int64_t>(ba * 1000 / std::max(pa, one));
    std::int64_t score = taken - lost;
    // Both capital adjustments can apply at once and cancel each other.
    if (world.province(world.country(b).capital).controller == a) score += 250;
    if (world.province(world.country(a).capital).controller == b) score -= 250;
    return std::clamp<std::int64_t>(score, -1000, 1000);
}

std::vector<CountryId> guarantors_against(const WorldState& world, CountryId target, CountryId attacker) {
    std::vector<CountryId> out;
    for (const Guarantee& g : world.guarantees) {
        // A guarantee by the attacker itself never counts, nor does one of another target.
        if (g.target != target || g.guarantor == attacker) continue;
        if (!world.country(g.guarantor).alive) continue;
        if (world.allied(g.guarantor, attacker) || pact(world, g.guarantor, attacker)) continue;
        out.push_back(g.guarantor);
    }
    std::sort(out.begin(), out.end());
    // The sort and unique drop repeated guarantees by the same guarantor.
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::uint64_t military_power(const WorldState& world, CountryId country) {
    std::uint64_t power = 0;
    for (const Division& d : world.divisions) {
        // Divisions still in training add nothing; sat_add keeps the sum at its maximum instead of
        // wrapping.
        if (d.owner == country && d.training == 0) power = sat_add(power, division_power(d));
    }
    return power;
}

std::vector<std::uint64_t> military_powers(const WorldState& world) {
    std::vector<std::uint64_t> powers(world.countries.size(), 0);
    for (const Division& d : world.divisions) {
        // Owners beyond the country list are skipped so the index stays in range; for the other
        // divisions the result matches military_power.
        if (d.training != 0 || d.owner.index() >= powers.size()) continue;
        std::uint64_t& power = powers[d.owner.index()];
        power = sat_add(power, division_power(d));
    }
    return powers;
}

// ---------------------------------------------------------------------------
// Operations

ev::AllianceJoined join_alliance(WorldState& world, CountryId member, CountryId joiner) {
    // The number is copied as it stands, so a member without one leaves the joiner without one
    // too.
    world.country(joiner).alliance = world.country(member).alliance;
    std::erase_if(world.alliance_offers, [&](const PactOffer& o) { return between(o, member, joiner); });
    return ev::AllianceJoined{joiner, member};
}

ev::PactSigned sign_pact(WorldState& world, CountryId a, CountryId b) {
    // The old pact of the pair is removed first, so each pair holds at most one pact and the new
    // one simply restarts the 17520-hour term.
    std::erase_if(world.pacts, [&](const Pact& p) { return binds(p, a, b); });
    world.pacts.push_back(Pact{a, b, later(world.date, pact_hours)});
    std::erase_if(world.pact_offers, [&](const PactOffer& o) { return between(o, a, b); });
    return ev::PactSigned{a, b};
}

ev::PeaceMade make_peace(const Geography& geo, WorldState& world, CountryId a, CountryId b, PeaceTerms terms) {
    for (ProvinceState& p : world.provinces) {
        if (!p.owner || !p.controller) continue;
        // Only provinces split between exactly these two change; land either side holds from a
        // third country is left as it is.
        const bool split = (*p.owner == a && *p.controller == b) || (*p.owner == b && *p.controller == a);
        if (!split) continue;
        if (terms == PeaceTerms::KeepHeld) {
            p.owner = p.controller;
        } else {
            p.controller = p.owner;
        }
    }
    // Every war between the two, in either role, ends, not only the first one found.
    std::erase_if(world.wars, [&](const War& w) {
        return (w.attacker == a && w.defender == b) || (w.attacker == b && w.defender == a);
    });
    std::erase_if(world.truces, [&](const Truce& t) { return binds(t, a, b); });
    world.truces.push_back(Truce{a, b, later(world.date, truce_hours)});
    std::erase_if(world.peace_offers, [&](const PeaceOffer& o) { return between(o, a, b); });
    // This runs after the province changes, so with KeepHeld the occupier now owns the land its
    // divisions stand on and they stay, while divisions in land still owned by the other side go
    // home.
    go_home(geo, world, a, b);
    go_home(geo, world, b, a);
    return ev::PeaceMade{a, b, terms};
}

void go_home(const Geography& geo, WorldState& world, CountryId country, CountryId other) {
    // The home provinces are read once, before any division moves.
    const std::vector<ProvinceId> home = world.owned_by(country);
    if (home.empty()) return;
    for (Division& d : world.divisions) {
        // Only divisions standing in the other country's provinces move; those elsewhere, even in
        // third countries, stay.
        if (d.owner != country || world.province(d.location).owner != other) continue;
        // Nearest by squared centre distance; the ascending walk keeps the lower
        // id on a tie.
        ProvinceId best = home.front();
        std::uint64_t best_d2 = geo.dist2(d.location, best);
        for (const ProvinceId p : home) {
            const std::uint64_t d2 = geo.dist2(d.location, p);
            if (d2 < best_d2) {
                best = p;
                best_d2 = d2;
            }
        }
        d.location = best;
        // Clearing the movement stops the division from resuming its old march after being moved.
        d.movement.reset();
    }
    for (Fleet& f : world.fleets) {
        // Fleets at sea are left alone; only a fleet in a land province of the other country is
        // moved.
        if (f.owner != country || geo.province(f.location).sea || world.province(f.location).owner != other)
            continue;
        // Neighbours are ascending: the first sea zone is the lowest numbered.
        for (const ProvinceId next : geo.province(f.location).neighbours) {
            if (geo.province(next).sea) {
                f.location = next;
                f.movement.reset();
                break;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Answers of computer-run countries

bool ai_accepts(const WorldState& world, CountryId ai, CountryId proposer, PeaceTerms terms) {
    // The score is taken from the computer-run country's side.
    const std::int64_t score = war_score(world, ai, proposer);
    std::int64_t age = 0;
    for (const War& w : world.wars) {
        if ((w.attacker == ai && w.defender == proposer) || (w.attacker == proposer && w.defender == ai)) {
            // Age in whole days; it stays 0 if no war between the two is found.
            age = (world.date.hours - w.since.hours) / 24;
            break;
        }
    }
    // Example: at -160 after 400 days KeepHeld is accepted, and at -160 after 100 days it is
    // refused.
    if (terms == PeaceTerms::KeepHeld) return score >= 150 || score <= -300 || (score <= -150 && age >= 365);
    // Example: at 50 after 100 days a White peace is accepted; at 50 after 60 days, or at 150
    // after any time, it is refused.
    return score <= -200 || (score <= 100 && age >= 90);
}

bool ai_accepts_pact(const WorldState& world, CountryId ai, CountryId proposer) {
    for (const War& w : world.wars) {
        // Any war at all makes the country accept, not only a war with the proposer.
        if (w.attacker == ai || w.defender == ai) return true;
    }
    const unsigned __int128 theirs = military_power(world, proposer);
    const unsigned __int128 ours = military_power(world, ai);
    // The 128-bit products cannot wrap. Example: with ours at 1000, theirs of 700 gives 7000 >=
    // 7000 and is accepted, while 699 is refused.
    return 10 * theirs >= 7 * ours;
}

bool ai_accepts_alliance(const WorldState& world, CountryId ai, CountryId proposer) {
    for (const CountryId enemy : world.enemies_of(proposer)) {
        // Accepts when a country at war with the proposer is also at war with the computer-run
        // country.
        if (world.at_war(enemy, ai)) return true;
    }
    return military_power(world, proposer) >= military_power(world, ai);
}

// ---------------------------------------------------------------------------
// The daily step

std::vector<Command> daily(const Geography& geo, WorldState& world) {
    const GameDate now = world.date;
    // Uses until <= now, the complement of the now < until test in holds.
    const auto lapsed = [now](const auto& record) { return record.until <= now; };
    std::erase_if(world.peace_offers, lapsed);
    std::erase_if(world.pact_offers, lapsed);
    std::erase_if(world.alliance_offers, lapsed);
    std::erase_if(world.truces, lapsed);
    std::erase_if(world.pacts, lapsed);
    // Guarantees end as soon as either party is dead.
    std::erase_if(world.guarantees, [&](const Guarantee& g) {
        return !world.country(g.guarantor).alive || !world.country(g.target).alive;
    });

    std::vector<Command> out;
    const std::int64_t day = now.day_number();

    // Pacts with much stronger neighbours, guarantees for much weaker ones: each
    // computer-run country every 30 days, staggered by id. Powers are counted
    // once, on the first day some country acts.
    std::vector<std::uint64_t> powers;
    for (const Country& c : world.countries) {
        // Dead and human countries are skipped, and so is any country in an alliance while
        // alliances are fixed.
        if (!c.alive || !c.ai || (!world.alliances_open && c.alliance)) continue;
        // floor_mod keeps the remainder non-negative, so each country acts on one day in 30,
        // offset by its id: id 7 acts when day + 7 is a multiple of 30.
        if (floor_mod<std::int64_t>(day + c.id.value, 30) != 0) continue;
        // The powers are counted only once, on the first acting country's turn, and stay valid
        // because the commands are only returned, not applied here.
        if (powers.empty()) powers = military_powers(world);
        const unsigned __int128 own = powers[c.id.index()];
        std::uint32_t given = 0;
        // Counts the guarantees this country already gives, capped below at two by the test
        // further down.
        for (const Guarantee& g : world.guarantees) given += g.guarantor == c.id ? 1 : 0;
        for (const CountryId n : neighbours(geo, world, c.id)) {
            if (world.at_war(c.id, n) || teams_apart(world, c.id, n)) continue;
            const unsigned __int128 theirs = powers[n.index()];
            // 128-bit values keep the doubling and tripling from wrapping. Example: with own 100,
            // a neighbour of 201 gets a pact proposal and one of 33 (99 < 100) a guarantee;
            // between them nothing happens.
            if (theirs > 2 * own) {
                // No proposal when a pact already holds or this country has already offered one.
                if (!pact(world, c.id, n) && !offered(world.pact_offers, c.id, n))
                    out.emplace_back(cmd::ProposePact{c.id, n});
            } else if (3 * theirs < own) {
                const bool exists = std::any_of(world.guarantees.begin(), world.guarantees.end(), [&](const Guarantee& g) {
                    return g.guarantor == c.id && g.target == n;
                });
                if (given < 2 && !exists) out.emplace_back(cmd::SetGuarantee{c.id, n, true});
            }
        }
    }

    // Peace offers at every 30 days of a war's age from the 30th day on: a side
    // losing badly offers to keep what each holds, one winning clearly after 180
    // days the same, and after a year an even war draws a white peace.
    for (const War& w : world.wars) {
        // Both sides of each war are considered, attacker first.
        for (const auto& [x, y] : std::array{std::pair{w.attacker, w.defender}, std::pair{w.defender, w.attacker}}) {
            const Country& side = world.country(x);
            if (!side.alive || !side.ai || teams_apart(world, x, y) || offered(world.peace_offers, x, y)) continue;
            const std::int64_t age = now.hours - w.since.hours;
            // Age is in hours: the first chance is at 720 hours, day 30, then day 60, 90 and so
            // on; at 744 hours, day 31, nothing is offered.
            if (age < offer_hours || (age / 24) % 30 != 0) continue;
            const std::int64_t score = war_score(world, x, y);
            std::optional<PeaceTerms> terms;
            // 4320 hours are 180 days and 8760 hours a year, so after a year a score of 80 brings
            // a White offer, while at -350 a KeepHeld offer comes at any age.
            if (score <= -350 || (score >= 400 && age >= 4320)) {
                terms = PeaceTerms::KeepHeld;
            } else if (age >= 8760 && score >= -100 && score <= 100) {
                terms = PeaceTerms::White;
            }
            if (terms) out.emplace_back(cmd::OfferPeace{x, y, *terms});
        }
    }
    return out;
}

}  // namespace corvane::diplomacy
