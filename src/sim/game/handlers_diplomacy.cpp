// Diplomatic commands: war, peace, pacts, alliances and guarantees. Offers to a
// computer-run country are answered within the command and never stored; offers
// to a human-led one wait in the world for 720 hours. The relation rules
// themselves are the diplomacy area's.

#include <algorithm>
#include <limits>

#include "sim/diplomacy/diplomacy.hpp"
#include "sim/game/handlers.hpp"
#include "sim/game/simulation.hpp"
#include "sim/world/event.hpp"

namespace corvane::handlers {

namespace {

constexpr std::string_view war_on_yourself = "cannot declare war on yourself";
constexpr std::string_view already_at_war = "already at war";
constexpr std::string_view war_on_ally = "cannot declare war on an ally";
constexpr std::string_view truce_holds = "a truce holds";
constexpr std::string_view pact_holds = "a non-aggression pact holds";
constexpr std::string_view no_such_offer = "no such offer";
constexpr std::string_view no_such_pact = "no such pact";
constexpr std::string_view alliances_fixed = "alliances are fixed in this game";
constexpr std::string_view no_alliance = "no alliance to leave";
constexpr std::string_view no_such_guarantee = "no such guarantee";

/// The hour an offer made now lapses.
GameDate offer_end(const WorldState& world) {
    // Saturates at the largest hour instead of wrapping, so an offer made near the end of the date
    // range still lapses no earlier than the current hour.
    std::int64_t at;
    if (__builtin_add_overflow(world.date.hours, diplomacy::offer_hours, &at))
        at = std::numeric_limits<std::int64_t>::max();
    return GameDate{at};
}

/// Replaces the proposer's earlier offer to the same addressee: the old one is
/// removed, the new one goes to the end of the list.
template <class Offer>
void replace_offer(std::vector<Offer>& list, Offer offer) {
    // As long as offers enter only through here, there is at most one offer per proposer and
    // addressee; a renewed offer gets a fresh end and moves to the back.
    std::erase_if(list, [&](const Offer& o) { return o.from == offer.from && o.to == offer.to; });
    list.push_back(std::move(offer));
}

/// Takes the first offer from `from` to `to` out of the list; none when there is none.
template <class Offer>
std::optional<Offer> take_offer(std::vector<Offer>& list, CountryId from, CountryId to) {
    const auto it = std::find_if(list.begin(), list.end(), [&](const Offer& o) { return o.from == from && o.to == to; });
    if (it == list.end()) return std::nullopt;
    // Copied out before erase, which invalidates the iterator.
    Offer offer = *it;
    list.erase(it);
    return offer;
}

// Decides whether an offer is answered inside the command (ai set) or stored for a human answer.
bool computer_run(const WorldState& world, CountryId country) { return world.country(country).ai; }

}  // namespace

Applied apply(Simulation& sim, const cmd::DeclareWar& c, TickReport& report) {
    WorldState& world = sim.state;
    // Every refusal comes before the first change, so a refused declaration leaves the world as it
    // was; this order sets which sentence is returned when several apply.
    if (c.country == c.target) return Err{war_on_yourself};
    if (world.at_war(c.country, c.target)) return Err{already_at_war};
    if (world.allied(c.country, c.target)) return Err{war_on_ally};
    if (diplomacy::truce(world, c.country, c.target)) return Err{truce_holds};
    if (diplomacy::pact(world, c.country, c.target)) return Err{pact_holds};

    // The defending side is the target with its allies, then each guarantor of the target against
    // the attacker that is not yet listed, so no country appears twice.
    std::vector<CountryId> defenders = world.allies_and(c.target);
    for (const CountryId guarantor : diplomacy::guarantors_against(world, c.target, c.country)) {
        if (std::find(defenders.begin(), defenders.end(), guarantor) == defenders.end()) defenders.push_back(guarantor);
    }
    const std::vector<CountryId> attackers = world.allies_and(c.country);
    // Every member of one side against every member of the other, one war record
    // each; pairs already at war or in one alliance are left as they are.
    for (const CountryId a : attackers) {
        for (const CountryId d : defenders) {
            // a == d covers a country that stands on both sides, such as a guarantor that is also
            // among the attacker's allies.
            if (a == d || world.at_war(a, d) || world.allied(a, d)) continue;
            world.wars.push_back(War{a, d, world.date});
            report.events.push_back(ev::WarDeclared{a, d});
        }
    }
    return Ok{};
}

Applied apply(Simulation& sim, const cmd::OfferPeace& c, TickReport& report) {
    WorldState& world = sim.state;
    // Checked before anything changes, so a refusal leaves no offer and no event.
    if (diplomacy::Check ok = diplomacy::check_offer(world, c.country, c.target); !ok) return ok;
    // A human-led target gets a stored offer, which replaces any earlier one from this proposer.
    if (!computer_run(world, c.target)) {
        replace_offer(world.peace_offers, PeaceOffer{c.country, c.target, c.terms, offer_end(world)});
        report.events.push_back(ev::PeaceOffered{c.country, c.target, c.terms});
        return Ok{};
    }
    // A computer-run target decides now; an accepted peace changes borders, which the report
    // flags.
    if (diplomacy::ai_accepts(world, c.target, c.country, c.terms)) {
        report.events.push_back(diplomacy::make_peace(sim.geo, world, c.country, c.target, c.terms));
        report.borders_changed = true;
    } else {
        report.events.push_back(ev::PeaceRefused{c.country, c.target});
    }
    return Ok{};
}

Applied apply(Simulation& sim, const cmd::AnswerPeace& c, TickReport& report) {
    WorldState& world = sim.state;
    // The offer is used up by any answer, also one the check below refuses.
    const std::optional<PeaceOffer> offer = take_offer(world.peace_offers, c.from, c.country);
    if (!offer) return Err{no_such_offer};
    // A refusal needs no relation check and succeeds whenever the offer exists.
    if (!c.accept) {
        report.events.push_back(ev::PeaceRefused{offer->from, c.country});
        return Ok{};
    }
    // The check is run against the world at answer time, not as it was when the offer was made.
    if (diplomacy::Check ok = diplomacy::check_offer(world, offer->from, c.country); !ok) return ok;
    report.events.push_back(diplomacy::make_peace(sim.geo, world, offer->from, c.country, offer->terms));
    report.borders_changed = true;
    return Ok{};
}

Applied apply(Simulation& sim, const cmd::ProposePact& c, TickReport& report) {
    WorldState& world = sim.state;
    // The same relation check guards proposals, answers and guarantees.
    if (diplomacy::Check ok = diplomacy::check_relation(world, c.country, c.target); !ok) return ok;
    if (!computer_run(world, c.target)) {
        replace_offer(world.pact_offers, PactOffer{c.country, c.target, offer_end(world)});
        report.events.push_back(ev::PactProposed{c.country, c.target});
    } else if (diplomacy::ai_accepts_pact(world, c.target, c.country)) {
        report.events.push_back(diplomacy::sign_pact(world, c.country, c.target));
    } else {
        report.events.push_back(ev::PactRefused{c.country, c.target});
    }
    return Ok{};
}

Applied apply(Simulation& sim, const cmd::AnswerPact& c, TickReport& report) {
    WorldState& world = sim.state;
    // As with peace, any answer removes the stored offer before the check that may still refuse
    // it.
    const std::optional<PactOffer> offer = take_offer(world.pact_offers, c.from, c.country);
    if (!offer) return Err{no_such_offer};
    if (!c.accept) {
        report.events.push_back(ev::PactRefused{offer->from, c.country});
        return Ok{};
    }
    if (diplomacy::Check ok = diplomacy::check_relation(world, offer->from, c.country); !ok) return ok;
    report.events.push_back(diplomacy::sign_pact(world, offer->from, c.country));
    return Ok{};
}

Applied apply(Simulation& sim, const cmd::CancelPact& c, TickReport&) {
    WorldState& world = sim.state;
    // Matches the pact with the parties in either order; only the first match is shortened, and no
    // event is sent.
    for (Pact& p : world.pacts) {
        if ((p.a == c.country && p.b == c.target) || (p.a == c.target && p.b == c.country)) {
            // At most 30 more days; a pact that ends sooner, or has ended, keeps its end.
            p.until = std::min(p.until, offer_end(world));
            return Ok{};
        }
    }
    return Err{no_such_pact};
}

Applied apply(Simulation& sim, const cmd::ProposeAlliance& c, TickReport& report) {
    WorldState& world = sim.state;
    if (diplomacy::Check ok = diplomacy::check_alliance(world, c.country, c.target); !ok) return ok;
    if (!computer_run(world, c.target)) {
        // Alliance offers use the pact offer record but are kept in their own list.
        replace_offer(world.alliance_offers, PactOffer{c.country, c.target, offer_end(world)});
        report.events.push_back(ev::AllianceProposed{c.country, c.target});
    } else if (diplomacy::ai_accepts_alliance(world, c.target, c.country)) {
        report.events.push_back(diplomacy::join_alliance(world, c.country, c.target));
    } else {
        report.events.push_back(ev::AllianceRefused{c.country, c.target});
    }
    return Ok{};
}

Applied apply(Simulation& sim, const cmd::AnswerAlliance& c, TickReport& report) {
    WorldState& world = sim.state;
    const std::optional<PactOffer> offer = take_offer(world.alliance_offers, c.from, c.country);
    if (!offer) return Err{no_such_offer};
    if (!c.accept) {
        report.events.push_back(ev::AllianceRefused{offer->from, c.country});
        return Ok{};
    }
    if (diplomacy::Check ok = diplomacy::check_alliance(world, offer->from, c.country); !ok) return ok;
    report.events.push_back(diplomacy::join_alliance(world, offer->from, c.country));
    return Ok{};
}

Applied apply(Simulation& sim, const cmd::LeaveAlliance& c, TickReport& report) {
    WorldState& world = sim.state;
    if (!world.alliances_open) return Err{alliances_fixed};
    // Fewer than two members means the country already stands alone, with nothing to leave.
    if (diplomacy::members(world, c.country) < 2) return Err{no_alliance};
    // An alliance of its own, numbered as a coalition game numbers every country;
    // when another country already carries that number, the id + 3000 instead.
    const std::uint16_t own = static_cast<std::uint16_t>(c.country.value + 1000);
    bool taken = false;
    for (const Country& other : world.countries) {
        if (other.id != c.country && other.alliance == own) taken = true;
    }
    world.country(c.country).alliance = taken ? static_cast<std::uint16_t>(c.country.value + 3000) : own;
    report.events.push_back(ev::AllianceLeft{c.country});
    return Ok{};
}

Applied apply(Simulation& sim, const cmd::SetGuarantee& c, TickReport& report) {
    WorldState& world = sim.state;
    // Matches this guarantor's guarantee of this target; erase_if with it removes every such
    // record.
    const auto given = [&](const Guarantee& g) { return g.guarantor == c.country && g.target == c.target; };
    const bool exists = std::any_of(world.guarantees.begin(), world.guarantees.end(), given);
    // Withdrawing needs no relation check, so an existing guarantee can always be dropped.
    if (exists && !c.on) {
        std::erase_if(world.guarantees, given);
        report.events.push_back(ev::Guaranteed{c.country, c.target, false});
        return Ok{};
    }
    if (!exists && !c.on) return Err{no_such_guarantee};
    // Granting runs the relation check even when the guarantee exists; a repeated grant then
    // succeeds with no new record and no event.
    if (diplomacy::Check ok = diplomacy::check_relation(world, c.country, c.target); !ok) return ok;
    if (exists) return Ok{};
    world.guarantees.push_back(Guarantee{c.country, c.target});
    report.events.push_back(ev::Guaranteed{c.country, c.target, true});
    return Ok{};
}

}  // namespace corvane::handlers
