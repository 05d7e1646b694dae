// The trade command: deals made, changed and ended, and its refusals in their
// order, each leaving the world as it was.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "sim/game/simulation.hpp"
#include "sim/trade_fixture.hpp"

namespace corvane {
namespace {

using testing::TradeFixture;
constexpr CountryId A = TradeFixture::A;
constexpr CountryId B = TradeFixture::B;
constexpr CountryId C = TradeFixture::C;
constexpr ResourceId steel = TradeFixture::steel;
constexpr ResourceId oil = TradeFixture::oil;

/// A buys 80 steel a day from B (60 came yesterday); B makes 100 steel, C 50
/// oil. A has 10 civilian factories and a balance of -7 (3 free).
Simulation fixture() {
    const TradeFixture fx;
    WorldState w = fx.world();
    TradeFixture::holds(w, B, steel, 500, 100, 0);
    TradeFixture::holds(w, C, oil, 500, 50, 0);
    w.trades = {TradeDeal{A, B, steel, 80, 60}};
    w.countries[A.index()].economy.trade_factories = -7;
    return Simulation(fx.geo(), std::move(w), {}, fx.content);
}

/// The sentence a command is refused with ("" when applied). A refusal leaves
/// the world's text as it was and is given again the same way.
std::string_view outcome(Simulation& sim, const Command& command) {
    const std::string before = json::to_string(sim.state);
    TickReport report;
    const Result<Ok, std::string_view> r = sim.apply(command, report);
    EXPECT_EQ(report, TickReport{}) << json::to_string(command);
    if (r) return {};
    EXPECT_EQ(json::to_string(sim.state), before) << json::to_string(command);
    TickReport again;
    const Result<Ok, std::string_view> second = sim.apply(command, again);
    EXPECT_FALSE(second.ok()) << json::to_string(command);
    if (!second.ok()) {
        EXPECT_EQ(second.error(), r.error());
    }
    return r.error();
}

Command trade(CountryId importer, CountryId exporter, ResourceId resource, std::uint64_t amount) {
    return cmd::SetTrade{importer, exporter, resource, amount};
}

TEST(SetTrade, RefusalsInTheirOrder) {
    const auto resources = static_cast<std::uint16_t>(TradeFixture().content->resources.size());
    struct Case {
        const char* what;
        void (*change)(WorldState&);
        Command command;
        std::string_view want;
    };
    const Case cases[] = {
        {"with itself", nullptr, trade(A, A, ResourceId{resources}, 5), "cannot trade with yourself"},
        {"resource out of range", nullptr, trade(A, C, ResourceId{resources}, 5), "no such resource"},
        // The war test comes before the spare and the payment.
        {"at war", [](WorldState& w) { testing::declare_war(w, C, A); }, trade(A, C, steel, 500), "no trade with an enemy"},
        {"C has no steel", nullptr, trade(A, C, steel, 1), "they do not have that much to spare"},
        {"beyond B's spare", nullptr, trade(C, B, steel, 21), "they do not have that much to spare"},
        {"within B's spare", nullptr, trade(C, B, steel, 20), ""},
        // 80 to 100 costs 13 - 10 = 3 factories; with 2 free it cannot be paid.
        {"2 free", [](WorldState& w) { w.countries[0].economy.trade_factories = -8; }, trade(A, B, steel, 100),
         "not enough civilian factories to pay"},
        {"3 free", nullptr, trade(A, B, steel, 100), ""},
        // B's spare plus the 80 must reach the new amount.
        {"spare 19", [](WorldState& w) { w.countries[1].economy.income[0] = 99; }, trade(A, B, steel, 100),
         "they do not have that much to spare"},
        // Lowering a deal is always payable.
        {"lower, none free", [](WorldState& w) { w.countries[0].economy.trade_factories = -40; },
         trade(A, B, steel, 79), ""},
        // Consumer goods bind factories: a share of 100 binds 1 of A's 10.
        {"consumer goods", [](WorldState& w) { w.countries[0].home.consumer_share = 100; }, trade(A, B, steel, 100),
         "not enough civilian factories to pay"},
        // C's 50 oil: 7 factories from 10 free.
        {"a new deal", [](WorldState& w) { w.countries[0].economy.trade_factories = 0; }, trade(A, C, oil, 50), ""},
        {"a new deal too dear", nullptr, trade(A, C, oil, 50), "not enough civilian factories to pay"},
    };
    for (const Case& k : cases) {
        Simulation sim = fixture();
        if (k.change) k.change(sim.state);
        EXPECT_EQ(outcome(sim, k.command), k.want) << k.what;
    }
}

TEST(SetTrade, AmountZeroEndsADealWithoutFurtherTests) {
    Simulation sim = fixture();
    sim.state.trades.push_back(TradeDeal{C, B, oil, 10, 4});
    sim.state.trades.push_back(TradeDeal{A, C, oil, 5, 5});
    testing::declare_war(sim.state, A, B);
    testing::declare_war(sim.state, A, C);
    const std::string before = json::to_string(sim.state);

    // No deal to end: success, nothing changes, even at war.
    EXPECT_EQ(outcome(sim, trade(A, B, oil, 0)), "");
    EXPECT_EQ(outcome(sim, trade(A, C, steel, 0)), "");
    EXPECT_EQ(json::to_string(sim.state), before);

    // The deal goes, the others keep their order; the war is not asked.
    EXPECT_EQ(outcome(sim, trade(A, B, steel, 0)), "");
    EXPECT_EQ(sim.state.trades, (std::vector<TradeDeal>{TradeDeal{C, B, oil, 10, 4}, TradeDeal{A, C, oil, 5, 5}}));
}

TEST(SetTrade, AChangedDealKeepsItsPlaceAndDeliveriesANewOneComesLast) {
    Simulation sim = fixture();
    sim.state.trades.push_back(TradeDeal{C, B, steel, 10, 10});
    EXPECT_EQ(outcome(sim, trade(A, B, steel, 90)), "");
    EXPECT_EQ(outcome(sim, trade(B, C, oil, 8)), "");
    EXPECT_EQ(sim.state.trades, (std::vector<TradeDeal>{TradeDeal{A, B, steel, 90, 60}, TradeDeal{C, B, steel, 10, 10},
                                                        TradeDeal{B, C, oil, 8, 0}}));
}

}  // namespace
}  // namespace corvane
