#pragma once
// The default new game (the "Medium" room of seed 1936), built once per test
// program and copied into a fresh host by every test, and readers of what a
// host returns.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "net/host.hpp"
#include "sim/game/simulation.hpp"
#include "sim/gen/mapgen.hpp"

namespace corvane::net::testing {

inline const Simulation& default_game() {
    static const Simulation game = Simulation::make(MapGenParams::defaults());
    return game;
}

inline Host default_host() { return Host(default_game()); }

/// The message of an `Outgoing::All`, or a failure.
inline const ServerMsg& to_all(const Outgoing& out) {
    const auto* all = std::get_if<outgoing::All>(&out);
    EXPECT_NE(all, nullptr) << "a message for one player where one for all was expected";
    static const ServerMsg none;
    return all ? all->msg : none;
}

/// The turns among the messages, in order.
inline std::vector<server_msg::Turn> turns_of(const std::vector<Outgoing>& out) {
    std::vector<server_msg::Turn> turns;
    for (const Outgoing& o : out) {
        const auto* all = std::get_if<outgoing::All>(&o);
        if (const auto* turn = all ? std::get_if<server_msg::Turn>(&all->msg) : nullptr) turns.push_back(*turn);
    }
    return turns;
}

/// The one refusal a host answers an order with; none when it answered nothing.
inline std::optional<std::string> refusal_in(const std::vector<Outgoing>& out, std::uint32_t player) {
    if (out.empty()) return std::nullopt;
    EXPECT_EQ(out.size(), 1u);
    const auto* to = std::get_if<outgoing::To>(&out[0]);
    if (!to) {
        ADD_FAILURE() << "an answer for all to an order";
        return "?";
    }
    EXPECT_EQ(to->player, player);
    const auto* refused = std::get_if<server_msg::Refused>(&to->msg);
    if (!refused) {
        ADD_FAILURE() << "an answer to an order that is no refusal";
        return "?";
    }
    return refused->reason;
}

/// The players a snapshot was sent to, in order.
inline std::vector<std::uint32_t> snapshots_to(const std::vector<Outgoing>& out) {
    std::vector<std::uint32_t> players;
    for (const Outgoing& o : out) {
        const auto* to = std::get_if<outgoing::To>(&o);
        if (to && std::holds_alternative<server_msg::Snapshot>(to->msg)) players.push_back(to->player);
    }
    return players;
}

/// Rights with the one right given.
inline Roles only(bool Roles::*right) {
    Roles roles;
    roles.*right = true;
    return roles;
}

/// Rights to the given armies alone.
inline Roles armies(std::vector<ArmyId> ids) {
    Roles roles;
    roles.armies = std::move(ids);
    return roles;
}

/// A seated player of the country with exactly the given rights, its first
/// control commands left in the host's queue.
inline std::uint32_t seat(Host& host, std::optional<CountryId> country, Roles roles = {}) {
    const auto joined = host.join(country);
    EXPECT_TRUE(joined.ok());
    const std::uint32_t id = joined.ok() ? joined->first : 0;
    if (country) {
        EXPECT_TRUE(host.set_roles(id, std::move(roles)).ok());
    }
    return id;
}

}  // namespace corvane::net::testing
