// The one way into the world from outside the hour: every command runs its
// check column, then its handler.

#include <variant>

#include "sim/game/handlers.hpp"
#include "sim/game/simulation.hpp"

namespace corvane {

namespace handlers {

// Bounds before liveness: an id past the list is refused with no_such_country before any record is
// read.
Applied check_country(const WorldState& world, CountryId country) {
    if (country.index() >= world.countries.size()) return Err{no_such_country};
    if (!world.countries[country.index()].alive) return Err{country_gone};
    return Ok{};
}

namespace {

/// The other party of a command checked on both sides: the exporter of a trade
/// deal, the target of every other such command.
template <class C>
CountryId other_party(const C& c) {
    // Chosen at compile time: a command type with an exporter member uses it, and any other type
    // must have a target member or this does not compile.
    if constexpr (requires { c.exporter; }) {
        return c.exporter;
    } else {
        return c.target;
    }
}

template <class C>
Applied run_check(const Simulation& sim, const C& c) {
    // The column is known at compile time, so only the branch for this command type is
    // instantiated and only its member accesses need to exist.
    constexpr Check check = check_of<C>;
    if constexpr (check == Check::Yes) {
        return check_country(sim.state, c.country);
    } else if constexpr (check == Check::Both) {
        // The acting country is checked first, so its refusal wins when both parties fail.
        if (Applied acting = check_country(sim.state, c.country); !acting) return acting;
        return check_country(sim.state, other_party(c));
    } else if constexpr (check == Check::Existence) {
        if (c.country.index() >= sim.state.countries.size()) return Err{no_such_country};
        return Ok{};
    } else if constexpr (check == Check::Army) {
        // Without an army there is nothing to check; with one, own_army also checks that the
        // acting country exists and is alive.
        if (c.army) return sim.own_army(c.country, *c.army);
        return Ok{};
    } else {
        return Ok{};
    }
}

}  // namespace

}  // namespace handlers

Result<Ok, std::string_view> Simulation::apply(const Command& command, TickReport& report) {
    return std::visit(
        [&](const auto& c) -> handlers::Applied {
            // A refused check returns before the handler runs, so a handler never sees a command
            // its column rejects.
            if (handlers::Applied checked = handlers::run_check(*this, c); !checked) return checked;
            return handlers::apply(*this, c, report);
        },
        command);
}

Result<Ok, std::string_view> Simulation::own_army(CountryId country, ArmyId army) const {
    if (const handlers::Applied acting = handlers::check_country(state, country); !acting) return acting;
    const Army* found = state.army(army);
    if (found == nullptr) return Err{handlers::no_such_army};
    if (found->owner != country) return Err{handlers::foreign_army};
    return Ok{};
}

// A country is alive exactly when it owns at least one province, so this can also set a dead
// country alive again. Ids past the list are ignored.
void Simulation::refresh_alive(CountryId country) {
    if (country.index() >= state.countries.size()) return;
    bool owns = false;
    for (const ProvinceState& p : state.provinces) {
        if (p.owner == country) {
            owns = true;
            break;
        }
    }
    state.countries[country.index()].alive = owns;
}

}  // namespace corvane
