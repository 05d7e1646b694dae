// The daily deliveries of trade deals and the computer-run countries' trade:
// hand-built cases on the four-country theatre, and both steps checked against
// the plain deal-by-deal and seller-by-seller rules on random worlds.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/arith.hpp"
#include "core/json.hpp"
#include "sim/diplomacy/diplomacy.hpp"
#include "sim/economy/economy.hpp"
#include "sim/economy/trade.hpp"
#include "sim/game/simulation.hpp"
#include "sim/trade_fixture.hpp"
#include "sim/world/command.hpp"

namespace corvane {
namespace {

using testing::TradeFixture;
constexpr CountryId A = TradeFixture::A;
constexpr CountryId B = TradeFixture::B;
constexpr CountryId C = TradeFixture::C;
constexpr CountryId N = TradeFixture::N;
constexpr ResourceId steel = TradeFixture::steel;
constexpr ResourceId oil = TradeFixture::oil;

Economy& economy_of(WorldState& w, CountryId c) { return w.countries[c.index()].economy; }

/// Runs the daily step; the balances of all countries must add up to 0 after it.
void settle(const TradeFixture& fx, WorldState& w) {
    trade::daily(fx.geo(), *fx.content, w);
    std::int64_t sum = 0;
    for (const Country& c : w.countries) sum += c.economy.trade_factories;
    EXPECT_EQ(sum, 0);
}

/// Puts the fleet of `owner` on a blockade of `zone`, on station.
void blockade(WorldState& w, CountryId owner, ProvinceId zone) {
    testing::add_fleet(w, owner, zone, TradeFixture::ships(2)).mission = Mission{MissionKind::Blockade, zone};
}

// ---------------------------------------------------------------------------
// Daily deliveries

TEST(TradeDaily, DeliversTheLeastOfAmountSpareAndStockAndPaysPerDeal) {
    struct Case {
        std::uint64_t units_per_factory;
        std::uint64_t amount, stock, income, demand;
        std::uint64_t delivered;
        std::int32_t factories;
    };
    const Case cases[] = {
        // An empty stockpile delivers nothing and costs nothing.
        {8, 50, 0, 100, 0, 0, 0},
        {8, 50, 1000, 30, 0, 30, 4},  // the spare limits
        {8, 50, 1000, 30, 40, 0, 0},  // demand above income leaves no spare
        {8, 50, 20, 100, 0, 20, 3},   // the stock limits
        {8, 80, 1000, 100, 0, 80, 10},
        {8, 1, 1000, 100, 0, 1, 1},   // one unit, one factory
        {8, 9, 1000, 100, 0, 9, 2},
        {0, 9, 1000, 100, 0, 9, 9},   // a rule of 0 divides by 1
    };
    for (const Case& k : cases) {
        const TradeFixture fx(k.units_per_factory);
        WorldState w = fx.world();
        TradeFixture::holds(w, B, steel, k.stock, k.income, k.demand);
        TradeFixture::holds(w, A, steel, 7, 0, 0);
        w.trades = {TradeDeal{A, B, steel, k.amount, 99}};
        settle(fx, w);
        const std::string label = std::to_string(k.amount) + " of " + std::to_string(k.stock);
        ASSERT_EQ(w.trades.size(), 1u) << label;
        EXPECT_EQ(w.trades[0].delivered, k.delivered) << label;
        EXPECT_EQ(economy_of(w, B).stockpile[0], k.stock - k.delivered) << label;
        EXPECT_EQ(economy_of(w, A).stockpile[0], 7 + k.delivered) << label;
        EXPECT_EQ(economy_of(w, A).trade_factories, -k.factories) << label;
        EXPECT_EQ(economy_of(w, B).trade_factories, k.factories) << label;
        // Income and demand are the economy step's; trade leaves them alone.
        EXPECT_EQ(economy_of(w, B).income[0], k.income) << label;
    }
}

TEST(TradeDaily, DealsOfOneExporterShareItsSpareInListOrder) {
    const TradeFixture fx;
    WorldState w = fx.world();
    TradeFixture::holds(w, B, steel, 1000, 100, 0);
    TradeFixture::holds(w, B, oil, 1000, 10, 0);
    w.trades = {TradeDeal{A, B, steel, 60, 0}, TradeDeal{C, B, oil, 10, 0}, TradeDeal{C, B, steel, 60, 0}};
    settle(fx, w);
    EXPECT_EQ(w.trades[0].delivered, 60u);
    EXPECT_EQ(w.trades[1].delivered, 10u);  // another resource draws on its own spare
    EXPECT_EQ(w.trades[2].delivered, 40u);
    EXPECT_EQ(economy_of(w, A).trade_factories, -8);
    EXPECT_EQ(economy_of(w, C).trade_factories, -2 - 5);
    EXPECT_EQ(economy_of(w, B).trade_factories, 8 + 2 + 5);

    // The older deal comes first whatever its importer.
    std::swap(w.trades[0], w.trades[2]);
    settle(fx, w);
    EXPECT_EQ(w.trades[0].delivered, 60u);
    EXPECT_EQ(w.trades[2].delivered, 40u);
    EXPECT_EQ(w.trades[0].importer, C);
}

TEST(TradeDaily, AFullBlockadeStopsTradeExceptAcrossALandBorder) {
    // N, at war with A, blockades the west sea: all of A's coast.
    const TradeFixture fx;
    for (const bool mission : {true, false}) {
        WorldState w = fx.world();
        testing::declare_war(w, N, A);
        testing::add_fleet(w, N, fx.west, TradeFixture::ships(2));
        if (mission) w.fleets.back().mission = Mission{MissionKind::Blockade, fx.west};
        for (const CountryId c : {A, B, C}) TradeFixture::holds(w, c, steel, 1000, 100, 0);
        TradeFixture::holds(w, A, oil, 1000, 100, 0);
        w.trades = {
            TradeDeal{A, C, steel, 30, 0},  // no border: cut by A's share
            TradeDeal{C, A, oil, 30, 0},    // the exporter's share cuts too
            TradeDeal{A, B, steel, 30, 0},  // B borders A
        };
        settle(fx, w);
        const std::uint64_t through = mission ? 0 : 30;
        EXPECT_EQ(w.trades[0].delivered, through) << mission;
        EXPECT_EQ(w.trades[1].delivered, through) << mission;
        EXPECT_EQ(w.trades[2].delivered, 30u) << mission;
        // What is cut off stays in the exporter's stockpile and costs nothing.
        EXPECT_EQ(economy_of(w, C).stockpile[steel.index()], 1000 - through) << mission;
        EXPECT_EQ(economy_of(w, A).stockpile[oil.index()], 1000 - through) << mission;
        EXPECT_EQ(economy_of(w, C).trade_factories, 0) << mission;
        EXPECT_EQ(economy_of(w, A).trade_factories, -4) << mission;
    }
}

TEST(TradeDaily, AQuarterBlockadedCoastCutsAQuarterAndTheCutUsesNoSpare) {
    // A also holds b_port (middle sea) and c_desert (east sea), four coastal
    // provinces in all; N blockades the east sea, next to c_desert alone.
    const TradeFixture fx;
    WorldState w = fx.world();
    w.provinces[fx.b_port.index()].controller = A;
    w.provinces[fx.c_desert.index()].controller = A;
    testing::declare_war(w, N, A);
    blockade(w, N, fx.east);
    TradeFixture::holds(w, C, steel, 1000, 100, 0);
    w.trades = {TradeDeal{A, C, steel, 80, 0}, TradeDeal{B, C, steel, 50, 0}};
    settle(fx, w);
    EXPECT_EQ(w.trades[0].delivered, 60u);
    EXPECT_EQ(economy_of(w, A).trade_factories, -8);
    // 60 of C's spare of 100 went; the 20 cut off stay with C for B.
    EXPECT_EQ(w.trades[1].delivered, 40u);
    EXPECT_EQ(economy_of(w, C).stockpile[0], 900u);
    EXPECT_EQ(economy_of(w, C).trade_factories, 8 + 5);
}

TEST(TradeDaily, FallenAndWarringPartiesLoseTheirDealsForGood) {
    const TradeFixture fx;
    WorldState w = fx.world();
    for (const CountryId c : {A, B, C, N}) TradeFixture::holds(w, c, oil, 1000, 100, 0);
    w.trades = {TradeDeal{A, C, oil, 5, 0}, TradeDeal{A, B, oil, 6, 0}, TradeDeal{C, N, oil, 7, 0},
                TradeDeal{B, A, oil, 8, 0}, TradeDeal{N, B, oil, 9, 0}};
    testing::declare_war(w, C, A);
    w.countries[N.index()].alive = false;
    economy_of(w, N).trade_factories = 7;
    // An alliance ends no deal.
    testing::ally(w, {A, B});
    settle(fx, w);
    const std::vector<TradeDeal> kept{TradeDeal{A, B, oil, 6, 6}, TradeDeal{B, A, oil, 8, 8}};
    EXPECT_EQ(w.trades, kept);
    EXPECT_EQ(economy_of(w, N).trade_factories, 0);

    // Peace and N's return bring nothing back.
    w.wars.clear();
    w.countries[N.index()].alive = true;
    settle(fx, w);
    EXPECT_EQ(w.trades, kept);
}

TEST(TradeDaily, AWorldWithoutDealsReadsAsNoDeals) {
    const TradeFixture fx;
    const std::string text = json::to_string(fx.world());
    const std::string empty = R"("trades":[],)";
    const std::size_t at = text.find(empty);
    ASSERT_NE(at, std::string::npos);

    std::string without = text;
    without.erase(at, empty.size());
    auto read = json::from_string<WorldState>(without);
    ASSERT_TRUE(read.ok()) << read.error().display();
    EXPECT_TRUE(read->trades.empty());
    EXPECT_EQ(json::to_string(*read), text);

    std::string undelivered = text;
    undelivered.replace(at, empty.size(), R"("trades":[{"importer":0,"exporter":1,"resource":0,"amount":5}],)");
    auto one = json::from_string<WorldState>(undelivered);
    ASSERT_TRUE(one.ok()) << one.error().display();
    EXPECT_EQ(one->trades, (std::vector<TradeDeal>{TradeDeal{A, B, steel, 5, 0}}));
}

// ---------------------------------------------------------------------------
// Computer trade

/// The first hour of a day in `year` whose day number leaves `weekday` mod 7.
GameDate day_of_week(std::int32_t year, std::int64_t weekday) {
    GameDate d = GameDate::make(year, 1, 1, 0);
    while (floor_mod<std::int64_t>(d.day_number(), 7) != weekday) d.hours += 24;
    return d;
}

std::vector<Command> trade_orders(const TradeFixture& fx, const WorldState& w) {
    return trade::ai(fx.geo(), *fx.content, w);
}

Command buy(CountryId importer, CountryId exporter, ResourceId resource, std::uint64_t amount) {
    return cmd::SetTrade{importer, exporter, resource, amount};
}

/// A world on A's trading day: A (budget 5) lacks `gap` steel; B and C have no
/// spare until a test gives them some.
WorldState short_of_steel(const TradeFixture& fx, std::uint64_t gap) {
    WorldState w = fx.world();
    w.date = day_of_week(1936, 0);
    TradeFixture::holds(w, A, steel, 0, 0, gap);
    return w;
}

TEST(TradeAi, EachCountryTradesOnItsDayOfTheWeekBeforeAndAfter1970) {
    const TradeFixture fx;
    WorldState w = fx.world();
    // A, B and C lack steel; N has plenty to spare and no need.
    for (const CountryId c : {A, B, C}) TradeFixture::holds(w, c, steel, 0, 0, 40);
    TradeFixture::holds(w, N, steel, 0, 500, 0);
    struct Case {
        GameDate date;
        std::optional<CountryId> buyer;
    };
    const Case cases[] = {
        {GameDate::make(1970, 1, 1, 0), A},  // day 0
        {GameDate::make(1970, 1, 2, 0), B},
        {GameDate::make(1970, 1, 4, 0), std::nullopt},  // N's day: no need
        {GameDate::make(1969, 12, 31, 0), std::nullopt},  // day -1: remainder 6
        {GameDate::make(1969, 12, 26, 0), B},  // day -6
        {GameDate::make(1969, 12, 25, 0), A},  // day -7
        {GameDate::make(1936, 1, 1, 0), std::nullopt},  // day -12419: remainder 6
        {GameDate::make(1936, 1, 2, 0), A},
        {GameDate::make(1936, 1, 4, 0), C},
    };
    for (const Case& k : cases) {
        w.date = k.date;
        const std::vector<Command> orders = trade_orders(fx, w);
        if (!k.buyer) {
            EXPECT_TRUE(orders.empty()) << k.date.hours;
            continue;
        }
        EXPECT_EQ(orders, (std::vector<Command>{buy(*k.buyer, N, steel, 40)})) << k.date.hours;
    }
}

TEST(TradeAi, OnlyComputerRunEconomiesTrade) {
    const TradeFixture fx;
    struct Case {
        bool ai;
        HumanControl human;
        bool trades;
    };
    const Case cases[] = {
        {true, HumanControl{}, true},
        {false, HumanControl{}, false},
        {true, HumanControl{true, false, false}, false},
        {true, HumanControl{false, true, true}, true},
    };
    for (const Case& k : cases) {
        WorldState w = short_of_steel(fx, 8);
        TradeFixture::holds(w, B, steel, 0, 50, 0);
        w.countries[A.index()].ai = k.ai;
        w.countries[A.index()].human = k.human;
        EXPECT_EQ(trade_orders(fx, w).size(), k.trades ? 1u : 0u) << json::to_string(k.human) << k.ai;
    }
}

TEST(TradeAi, BuysWholeFactoriesWithinTheBudget) {
    // A lacks 5 steel beside the 20 it already buys from B and 100 oil; C has 100
    // oil to spare. A's budget is half its 10 free factories plus its trade
    // balance when negative.
    const TradeFixture fx;
    struct Case {
        std::uint64_t b_income;  // B's steel: 20 go to A already
        std::int32_t balance;
        std::vector<Command> want;
    };
    const Case cases[] = {
        // Offer 20, budget 3: min(8, 16, 24) = 8; the budget drops to 2, which
        // buys 16 oil.
        {40, -2, {buy(A, B, steel, 28), buy(A, C, oil, 16)}},
        // Earnings do not raise the budget: 5, then 4 after the steel.
        {40, 5, {buy(A, B, steel, 28), buy(A, C, oil, 32)}},
        // An offer of 7 is less than a factory's worth: no steel, all 3 for oil.
        {27, -2, {buy(A, C, oil, 24)}},
        // A budget spent on imports buys nothing.
        {40, -5, {}},
        {40, -9, {}},
    };
    for (const Case& k : cases) {
        WorldState w = short_of_steel(fx, 25);
        TradeFixture::holds(w, A, oil, 0, 0, 100);
        TradeFixture::holds(w, B, steel, 0, k.b_income, 0);
        TradeFixture::holds(w, C, oil, 0, 100, 0);
        w.trades = {TradeDeal{A, B, steel, 20, 20}};
        economy_of(w, A).trade_factories = k.balance;
        EXPECT_EQ(trade_orders(fx, w), k.want) << k.b_income << " " << k.balance;
    }
}

TEST(TradeAi, ConsumerGoodsAndOccupationShrinkTheBudget) {
    const TradeFixture fx;
    WorldState w = short_of_steel(fx, 100);
    TradeFixture::holds(w, B, steel, 0, 100, 0);
    // 10 civilian factories with a share of 250: 3 make consumer goods, budget 3.
    w.countries[A.index()].home.consumer_share = 250;
    EXPECT_EQ(trade_orders(fx, w), (std::vector<Command>{buy(A, B, steel, 24)}));
    // A state whose seat is occupied is not held: its factories do not count.
    w.states[1].civilian_factories = 50;
    w.provinces[fx.a_port.index()].controller = B;
    EXPECT_EQ(trade_orders(fx, w), (std::vector<Command>{buy(A, B, steel, 24)}));
    w.provinces[fx.a_port.index()].controller = A;
    EXPECT_EQ(trade_orders(fx, w), (std::vector<Command>{buy(A, B, steel, 96)}));
}

TEST(TradeAi, AClearSurplusEndsTheSmallestImport) {
    struct Case {
        std::uint64_t units_per_factory;
        std::uint64_t demand;
        std::int32_t balance;
        std::uint64_t from_b, from_c;  // amounts bought from B and C
        std::vector<Command> want;
    };
    const Case cases[] = {
        // Income 0, imports 20: a surplus of exactly twice the rule ends nothing.
        {8, 4, 0, 10, 10, {}},
        // One more ends the smallest import, equal ones the lower exporter's.
        {8, 3, 0, 10, 10, {buy(A, B, steel, 0)}},
        {8, 3, 0, 12, 8, {buy(A, C, steel, 0)}},
        // A spent budget still lets imports end.
        {8, 0, -20, 12, 8, {buy(A, C, steel, 0)}},
        // A rule of 0: any surplus ends an import.
        {0, 19, 0, 10, 10, {buy(A, B, steel, 0)}},
        {0, 20, 0, 10, 10, {}},
    };
    for (const Case& k : cases) {
        const TradeFixture rules(k.units_per_factory);
        WorldState w = short_of_steel(rules, k.demand);
        economy_of(w, A).trade_factories = k.balance;
        w.trades = {TradeDeal{A, C, steel, k.from_c, 0}, TradeDeal{A, B, steel, k.from_b, 0},
                    TradeDeal{B, C, steel, 1, 0}};
        EXPECT_EQ(trade_orders(rules, w), k.want) << k.demand << " " << k.from_b << " " << k.from_c;
    }
}

TEST(TradeAi, TheLargestOfferWinsAmongLivingNonEnemies) {
    const TradeFixture fx;
    struct Case {
        std::uint64_t b_spare, c_spare;
        bool b_dead, b_enemy, b_human;
        std::optional<CountryId> seller;
    };
    const Case cases[] = {
        {40, 40, false, false, false, B},  // equal offers: the lower id
        {40, 41, false, false, false, C},
        {100, 40, true, false, false, C},
        {100, 40, false, true, false, C},
        {100, 0, false, true, false, std::nullopt},
        {100, 40, false, false, true, B},  // no consent is asked of a human seller
    };
    for (const Case& k : cases) {
        WorldState w = short_of_steel(fx, 16);
        TradeFixture::holds(w, B, steel, 0, k.b_spare, 0);
        TradeFixture::holds(w, C, steel, 0, k.c_spare, 0);
        w.countries[B.index()].alive = !k.b_dead;
        if (k.b_enemy) testing::declare_war(w, B, A);
        if (k.b_human) w.countries[B.index()].human = HumanControl{true, true, true};
        std::vector<Command> want;
        if (k.seller) want.push_back(buy(A, *k.seller, steel, 16));
        EXPECT_EQ(trade_orders(fx, w), want) << k.b_spare << " " << k.c_spare;
    }
}

TEST(TradeAi, ARuleOfZeroTradesSingleUnits) {
    const TradeFixture fx(0);
    WorldState w = short_of_steel(fx, 5);
    TradeFixture::holds(w, B, steel, 0, 7, 0);
    economy_of(w, A).trade_factories = -2;  // budget 3
    EXPECT_EQ(trade_orders(fx, w), (std::vector<Command>{buy(A, B, steel, 3)}));
}

TEST(TradeAi, AnOrderLeftWithoutSpareByAnEarlierBuyerIsRejected) {
    // Country 7 (on the isle) trades on A's day; both lack 16 steel and B alone
    // has 16 to spare.
    const TradeFixture fx;
    WorldState w = short_of_steel(fx, 16);
    for (std::uint16_t id = 4; id < 8; ++id) {
        w.countries.push_back(testing::plain_country(*fx.content, id, fx.isle));
        w.countries.back().alive = false;
    }
    const CountryId late{7};
    w.countries[late.index()].alive = true;
    w.provinces[fx.isle.index()].owner = late;
    w.provinces[fx.isle.index()].controller = late;
    w.states[4].civilian_factories = 10;
    TradeFixture::holds(w, late, steel, 0, 0, 16);
    TradeFixture::holds(w, B, steel, 0, 16, 0);

    Simulation sim(fx.geo(), std::move(w), {}, fx.content);
    const std::vector<Command> orders = trade::ai(sim.geo, *sim.content, sim.state);
    ASSERT_EQ(orders, (std::vector<Command>{buy(A, B, steel, 16), buy(late, B, steel, 16)}));
    for (const Command& c : orders) sim.submit(c);
    const TickReport report = sim.apply_pending();
    ASSERT_EQ(report.rejected.size(), 1u);
    EXPECT_EQ(report.rejected[0].command, orders[1]);
    EXPECT_EQ(report.rejected[0].reason, "they do not have that much to spare");
    EXPECT_EQ(sim.state.trades, (std::vector<TradeDeal>{TradeDeal{A, B, steel, 16, 0}}));
}

// ---------------------------------------------------------------------------
// Both steps against the plain rules on random worlds

/// The daily step as the rule states it: neighbours, blockades and offers asked
/// for deal by deal.
void plain_daily(const Geography& geo, const content::Content& content, WorldState& w) {
    std::vector<TradeDeal> kept;
    for (const TradeDeal& d : w.trades) {
        if (w.country(d.importer).alive && w.country(d.exporter).alive && !w.at_war(d.importer, d.exporter))
            kept.push_back(d);
    }
    for (Country& c : w.countries) c.economy.trade_factories = 0;
    const std::size_t resources = content.resources.size();
    std::vector<std::vector<std::uint64_t>> spare(w.countries.size(), std::vector<std::uint64_t>(resources));
    std::vector<std::uint32_t> share(w.countries.size(), 0);
    const bool missions = std::any_of(w.fleets.begin(), w.fleets.end(), [](const Fleet& f) { return f.mission; });
    for (std::size_t c = 0; c < w.countries.size(); ++c) {
        const Economy& e = w.countries[c].economy;
        for (std::size_t r = 0; r < resources; ++r) spare[c][r] = e.income[r] > e.demand[r] ? e.income[r] - e.demand[r] : 0;
        if (missions) share[c] = navy::blockade(geo, w, CountryId{static_cast<std::uint16_t>(c)});
    }
    const std::uint64_t units = std::max<std::uint64_t>(1, content.rules.trade_units_per_factory);
    for (TradeDeal& d : kept) {
        Economy& from = w.countries[d.exporter.index()].economy;
        Economy& to = w.countries[d.importer.index()].economy;
        std::uint64_t& left = spare[d.exporter.index()][d.resource.index()];
        std::uint64_t delivered = std::min({d.amount, left, from.stockpile[d.resource.index()]});
        const std::uint32_t u = std::max(share[d.exporter.index()], share[d.importer.index()]);
        const std::vector<CountryId> next = diplomacy::neighbours(geo, w, d.importer);
        if (u > 0 && std::find(next.begin(), next.end(), d.exporter) == next.end())
            delivered = (1000 - u) * delivered / 1000;
        left -= delivered;
        from.stockpile[d.resource.index()] -= delivered;
        to.stockpile[d.resource.index()] += delivered;
        d.delivered = delivered;
        const auto f = static_cast<std::int32_t>((delivered + units - 1) / units);
        to.trade_factories -= f;
        from.trade_factories += f;
    }
    w.trades = std::move(kept);
}

/// The computer trade as the rule states it, asking `trade::for_sale` of every
/// seller.
std::vector<Command> plain_ai(const Geography& geo, const content::Content& content, const WorldState& w) {
    std::vector<Command> out;
    const std::int64_t weekday = floor_mod<std::int64_t>(w.date.day_number(), 7);
    const std::int64_t raw = static_cast<std::int64_t>(content.rules.trade_units_per_factory);
    const std::int64_t units = std::max<std::int64_t>(1, raw);
    for (std::size_t i = 0; i < w.countries.size(); ++i) {
        const Country& c = w.countries[i];
        const CountryId id{static_cast<std::uint16_t>(i)};
        if (!c.alive || !c.ai || c.human.economy || static_cast<std::int64_t>(i % 7) != weekday) continue;
        const Industry ind = economy::country_industry(w, id, economy::held_states(geo, w, id));
        std::int64_t budget = std::max<std::int64_t>(0, std::int64_t{ind.civilian} - ind.consumer) / 2 +
                              std::min<std::int64_t>(0, ind.trade);
        for (std::size_t r = 0; r < content.resources.size(); ++r) {
            const ResourceId res{static_cast<std::uint16_t>(r)};
            const std::int64_t can_buy = budget > 0 ? budget * units : 0;
            std::int64_t imports = 0;
            for (const TradeDeal& d : w.trades)
                if (d.importer == id && d.resource == res) imports += static_cast<std::int64_t>(d.amount);
            const std::int64_t gap = static_cast<std::int64_t>(c.economy.demand[r]) -
                                     (static_cast<std::int64_t>(c.economy.income[r]) + imports);
            if (gap <= 0) {
                if (imports > 0 && -gap > 2 * raw) {
                    const TradeDeal* least = nullptr;
                    for (const TradeDeal& d : w.trades) {
                        if (d.importer != id || d.resource != res) continue;
                        if (!least || d.amount < least->amount ||
                            (d.amount == least->amount && d.exporter < least->exporter))
                            least = &d;
                    }
                    out.push_back(cmd::SetTrade{id, least->exporter, res, 0});
                }
                continue;
            }
            std::vector<std::pair<std::uint64_t, std::size_t>> sellers;
            for (std::size_t s = 0; s < w.countries.size(); ++s) {
                const CountryId sid{static_cast<std::uint16_t>(s)};
                if (s == i || !w.countries[s].alive || w.at_war(id, sid)) continue;
                const std::uint64_t p = trade::for_sale(w, sid, res);
                if (p > 0) sellers.emplace_back(p, s);
            }
            if (sellers.empty()) continue;
            std::stable_sort(sellers.begin(), sellers.end(),
                             [](const auto& x, const auto& y) { return x.first > y.first; });
            const auto [offer, seller] = sellers.front();
            const CountryId exporter{static_cast<std::uint16_t>(seller)};
            std::uint64_t agreed = 0;
            for (const TradeDeal& d : w.trades) {
                if (d.importer == id && d.exporter == exporter && d.resource == res) {
                    agreed = d.amount;
                    break;
                }
            }
            const std::int64_t q = std::min({(gap + units - 1) / units * units,
                                             static_cast<std::int64_t>(offer) / units * units, can_buy});
            if (q == 0) continue;
            out.push_back(cmd::SetTrade{id, exporter, res, agreed + static_cast<std::uint64_t>(q)});
            budget -= q / units;
        }
    }
    return out;
}

/// A random world on the theatre: owners, occupations, the fallen, wars, fleets
/// on missions, economies and deals.
WorldState random_world(const TradeFixture& fx, Rng& rng) {
    WorldState w = fx.world();
    const auto country = [&] { return CountryId{static_cast<std::uint16_t>(rng.below(4))}; };
    for (std::size_t p = 0; p < w.provinces.size(); ++p) {
        if (fx.geo().provinces[p].sea) continue;
        if (rng.below(4) == 0) w.provinces[p].owner = country();
        w.provinces[p].controller = rng.below(4) == 0 ? std::optional<CountryId>{country()} : w.provinces[p].owner;
    }
    for (Country& c : w.countries) {
        c.alive = rng.below(6) != 0;
        c.ai = rng.below(5) != 0;
        c.human.economy = rng.below(5) == 0;
        c.home.consumer_share = rng.below(600);
        c.economy.trade_factories = static_cast<std::int32_t>(rng.below(21)) - 10;
        for (std::size_t r = 0; r < c.economy.stockpile.size(); ++r) {
            c.economy.stockpile[r] = rng.below(4) == 0 ? 0 : rng.below(300);
            c.economy.income[r] = rng.below(200);
            c.economy.demand[r] = rng.below(200);
        }
    }
    for (StateData& s : w.states) s.civilian_factories = rng.below(25);
    for (int i = 0, n = static_cast<int>(rng.below(3)); i < n; ++i) {
        const CountryId a = country(), b = country();
        if (a != b) testing::declare_war(w, a, b);
    }
    const ProvinceId zones[] = {fx.west, fx.middle, fx.east};
    for (int i = 0, n = static_cast<int>(rng.below(4)); i < n; ++i) {
        const CountryId owner = country();
        const ProvinceId at = zones[rng.below(3)];
        Fleet& f = testing::add_fleet(w, owner, at, TradeFixture::ships(rng.below(3)));
        if (rng.below(3) != 0)
            f.mission = Mission{rng.below(4) == 0 ? MissionKind::Patrol : MissionKind::Blockade,
                                rng.below(4) == 0 ? zones[rng.below(3)] : f.location};
    }
    for (int i = 0, n = static_cast<int>(rng.below(12)); i < n; ++i) {
        const CountryId importer = country(), exporter = country();
        const ResourceId resource{static_cast<std::uint16_t>(rng.below(3))};
        if (importer == exporter) continue;
        const bool known = std::any_of(w.trades.begin(), w.trades.end(), [&](const TradeDeal& d) {
            return d.importer == importer && d.exporter == exporter && d.resource == resource;
        });
        if (!known) w.trades.push_back(TradeDeal{importer, exporter, resource, 1 + rng.below(120), 0});
    }
    w.date.hours += 24 * static_cast<std::int64_t>(rng.below(7));
    return w;
}

TEST(TradeSteps, MatchThePlainRulesOnRandomWorlds) {
    Rng rng{2024};
    int blockaded = 0;
    int orders = 0;
    for (const std::uint64_t units : {8u, 0u, 3u}) {
        const TradeFixture fx(units);
        for (int round = 0; round < 400; ++round) {
            const WorldState start = random_world(fx, rng);
            EXPECT_EQ(trade_orders(fx, start), plain_ai(fx.geo(), *fx.content, start)) << round;
            orders += static_cast<int>(trade_orders(fx, start).size());

            WorldState fast = start;
            WorldState plain = start;
            settle(fx, fast);
            plain_daily(fx.geo(), *fx.content, plain);
            EXPECT_EQ(json::to_string(fast), json::to_string(plain)) << units << " " << round;
            for (std::uint16_t c = 0; c < 4; ++c) blockaded += navy::blockade(fx.geo(), start, CountryId{c}) > 0;
        }
    }
    // The random worlds do reach blockades and orders.
    EXPECT_GT(blockaded, 50);
    EXPECT_GT(orders, 100);
}

}  // namespace
}  // namespace corvane
