#pragma once
// The theatre of the warfare tests (war_fixture.hpp) set up for trade, on the
// base content with `trade_units_per_factory` at 8 unless a test picks another.
//
// Land borders: A borders B; B borders A, C and N; C borders B and N. A and C
// share no border, and neither do A and N. Coasts: A's two coastal provinces lie
// on the west sea, B's (b_port, isle) and N's on the middle sea, C's on the east
// sea.
//
// Every country starts with nothing in stock, no income and no demand, and 10
// civilian factories in its first state (A's state 0, B's 2, C's 5, N's 7);
// consumer shares are 0, so each can spend all 10.

#include <cstdint>
#include <memory>

#include "sim/content/content.hpp"
#include "sim/war_fixture.hpp"
#include "sim/world/world.hpp"

namespace corvane::testing {

struct TradeFixture : WarFixture {
    static constexpr ResourceId steel{0};
    static constexpr ResourceId oil{1};

    explicit TradeFixture(std::uint64_t units_per_factory = 8) {
        auto c = std::make_shared<content::Content>(*content);
        c->rules.trade_units_per_factory = units_per_factory;
        content = std::move(c);
    }

    WorldState world() const {
        WorldState w = WarFixture::world();
        for (const std::uint32_t s : {0u, 2u, 5u, 7u}) w.states[s].civilian_factories = 10;
        return w;
    }

    /// Sets a country's stock, income and demand of one resource.
    static void holds(WorldState& w, CountryId country, ResourceId resource, std::uint64_t stock,
                      std::uint64_t income, std::uint64_t demand) {
        Economy& e = w.countries[country.index()].economy;
        e.stockpile[resource.index()] = stock;
        e.income[resource.index()] = income;
        e.demand[resource.index()] = demand;
    }
};

}  // namespace corvane::testing
