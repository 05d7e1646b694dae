// The demonstration drivers of the game class (module lib): each stages a
// ready-made situation in the local game in one call. Unlike the command
// methods they act on the game object's own simulation directly, applying
// their commands at once, running the ticks the demonstration needs and, for
// a border battle and an occupation, setting units and control in place. They
// never touch the frame clock, so the next frame carries on from the new hour.
//
// None of them runs while an online session is open: the client's world must
// stay the host's world, hour for hour.

#include "ext/demos.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "ext/frame.hpp"
#include "ext/game.hpp"
#include "ext/narrow.hpp"
#include "sim/diplomacy/diplomacy.hpp"
#include "sim/game/orders.hpp"
#include "sim/war/army.hpp"

namespace corvane::ext {

using narrow::low;

namespace demos {

std::optional<BorderPair> border_pair(const Geography& geo, const WorldState& world, CountryId country,
                                      bool land_only) {
    const std::size_t n = std::min(geo.provinces.size(), world.provinces.size());
    for (std::size_t p = 0; p < n; ++p) {
        if (world.provinces[p].owner != country) continue;
        for (const ProvinceId next : geo.provinces[p].neighbours) {
            if (next.index() >= n) continue;
            const std::optional<CountryId> owner = world.provinces[next.index()].owner;
            if (!owner || *owner == country) continue;
            if (land_only && geo.provinces[next.index()].sea) continue;
            return BorderPair{geo.provinces[p].id, next, *owner};
        }
    }
    return std::nullopt;
}

}  // namespace demos

namespace {

/// The hours a border battle runs before the call returns.
constexpr std::uint32_t battle_ticks = 8;
/// The hours of the short war: twelve game days.
constexpr std::uint32_t war_ticks = 288;

/// Appends the report's events in the interface's form, in order.
void append_events(Array& out, const TickReport& report) {
    for (const Event& e : report.events) out.push_back(event_dict(e));
}

}  // namespace

std::int64_t CorvaneGame::demo_battle(std::int64_t country_arg) {
    if (online) return -1;
    const CountryId country = low<CountryId>(country_arg);
    const std::optional<demos::BorderPair> border = demos::border_pair(sim->geo, sim->state, country, true);
    if (!border) return -1;
    sim->submit(cmd::DeclareWar{country, border->enemy});
    sim->apply_pending();

    // The country's first two ready divisions face the enemy's first ready one
    // across the border.
    std::vector<Division>& divisions = sim->state.divisions;
    std::vector<std::size_t> ours;
    std::optional<std::size_t> theirs;
    for (std::size_t i = 0; i < divisions.size(); ++i) {
        const Division& d = divisions[i];
        if (d.training != 0) continue;
        if (d.owner == country && ours.size() < 2) ours.push_back(i);
        if (d.owner == border->enemy && !theirs) theirs = i;
    }
    for (const std::size_t i : ours) {
        divisions[i].location = border->province;
        divisions[i].movement.reset();
    }
    if (theirs) {
        divisions[*theirs].location = border->neighbour;
        divisions[*theirs].movement.reset();
    }
    for (const std::size_t i : ours) sim->submit(cmd::MoveDivision{country, divisions[i].id, border->neighbour});
    sim->apply_pending();
    for (std::uint32_t h = 0; h < battle_ticks; ++h) sim->tick();
    return static_cast<std::int64_t>(border->neighbour.value);
}

std::int64_t CorvaneGame::demo_peace(std::int64_t country_arg) {
    if (online) return -1;
    const CountryId country = low<CountryId>(country_arg);
    const std::optional<demos::BorderPair> border = demos::border_pair(sim->geo, sim->state, country, false);
    if (!border) return -1;
    sim->submit(cmd::DeclareWar{border->enemy, country});
    sim->apply_pending();
    // A truce, a pact or a shared alliance refuses the war; occupying the
    // province then would leave it held by a country at peace with its owner.
    if (!sim->state.at_war(border->enemy, country)) return -1;

    // The enemy holds the border province, and the country waits for a human
    // answer to the offer instead of the computer's.
    sim->state.province(border->province).controller = border->enemy;
    sim->state.country(country).ai = false;
    sim->submit(cmd::OfferPeace{border->enemy, country, PeaceTerms::KeepHeld});
    sim->apply_pending();
    return static_cast<std::int64_t>(border->enemy.value);
}

Array CorvaneGame::demo_war(std::int64_t player) {
    Array out;
    if (online || player < 0) return out;
    const CountryId country = low<CountryId>(player);
    const std::optional<demos::BorderPair> border = demos::border_pair(sim->geo, sim->state, country, false);
    if (!border) return out;
    sim->submit(cmd::DeclareWar{country, border->enemy});
    append_events(out, sim->apply_pending());

    // Every ready division marches on the enemy's capital.
    const ProvinceId capital = sim->state.country(border->enemy).capital;
    std::vector<Command> moves;
    for (const Division& d : sim->state.divisions) {
        if (d.owner == country && d.training == 0) moves.emplace_back(cmd::MoveDivision{country, d.id, capital});
    }
    submit_all(std::move(moves));
    sim->apply_pending();

    for (std::uint32_t h = 0; h < war_ticks; ++h) append_events(out, sim->tick());
    return out;
}

Array CorvaneGame::demo_orders(std::int64_t player, std::int64_t days) {
    Array out;
    if (online || player < 0) return out;
    const CountryId country = low<CountryId>(player);
    const std::optional<demos::BorderPair> border = demos::border_pair(sim->geo, sim->state, country, false);
    if (!border) return out;
    const ProvinceId capital = sim->state.country(border->enemy).capital;
    std::vector<std::pair<std::uint32_t, ArmyId>> armies;
    for (const Army& a : sim->state.armies) {
        if (a.owner == country) armies.emplace_back(a.number, a.id);
    }
    std::sort(armies.begin(), armies.end());

    sim->submit(cmd::DeclareWar{country, border->enemy});
    append_events(out, sim->apply_pending());

    // The first army advances on the enemy's capital, the second holds the
    // front proposed for it.
    if (!armies.empty()) sim->submit(cmd::SetArmyOrder{country, armies[0].second, orders::Advance{capital}});
    if (armies.size() >= 2) {
        const ArmyId second = armies[1].second;
        const PackedInt64Array front = suggest_front(player, static_cast<std::int64_t>(second.value));
        if (!front.empty()) {
            orders::Hold hold;
            hold.provinces.reserve(front.size());
            for (const std::int64_t p : front) hold.provinces.push_back(low<ProvinceId>(p));
            sim->submit(cmd::SetArmyOrder{country, second, std::move(hold)});
        }
    }
    sim->apply_pending();

    const std::uint32_t ticks = demos::order_ticks(days);
    for (std::uint32_t h = 0; h < ticks; ++h) append_events(out, sim->tick());
    return out;
}

}  // namespace corvane::ext
