// Trade deals (JSON form, the cost of an amount, what is left for sale) and the
// JSON form of the home front.

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

#include "sim/content/content.hpp"
#include "sim/economy/home.hpp"
#include "sim/economy/trade.hpp"
#include "sim/json_cases.hpp"
#include "sim/world/world.hpp"

namespace corvane {
namespace {

using testing::ReadCase;

TEST(TradeDeal, FormsAndErrors) {
    // A full object with every field must survive a read followed by a write unchanged.
    testing::expect_round_trip<TradeDeal>(R"({"importer":1,"exporter":4,"resource":2,"amount":80,"delivered":60})");
    const TradeDeal fresh = testing::read_ok<TradeDeal>(R"({"importer":1,"exporter":4,"resource":2,"amount":80})");
    EXPECT_EQ(fresh.delivered, 0u);
    // The array form may also leave off the last element: four values read the same as the object
    // without "delivered", so a missing delivered count becomes 0 in both forms.
    EXPECT_EQ(testing::read_ok<TradeDeal>("[1,4,2,80]"), fresh);
    // Each case pairs input text with the exact error message, including the line and column where
    // reading stopped.
    const ReadCase cases[] = {
        {R"({"importer":1,"exporter":4,"resource":2})", "missing field `amount` at line 1 column 40"},
        {R"({"importer":1,"exporter":4,"amount":8})", "missing field `resource` at line 1 column 38"},
        {R"({"importer":1,"importer":1})", "duplicate field `importer` at line 1 column 24"},
        {"[1,4,2]", "invalid length 3, expected struct TradeDeal with 5 elements at line 1 column 7"},
        {R"("deal")", "invalid type: string \"deal\", expected struct TradeDeal at line 1 column 6"},
    };
    testing::expect_reads<TradeDeal>(cases);
}

// The cost in factories is the amount divided by the units-per-factory rule, rounded up. For
// example, 9 units at 8 per factory need 2 factories.
TEST(TradeDeal, Cost) {
    struct Case {
        std::uint64_t units_per_factory;
        std::uint64_t amount;
        std::uint32_t factories;
    };
    // The last two rows check that a huge amount gives the largest 32-bit count instead of
    // wrapping around.
    const Case cases[] = {
        {8, 0, 0}, {8, 1, 1}, {8, 8, 1}, {8, 9, 2}, {8, 80, 10},
        // A rule of 0 counts as 1.
        {0, 9, 9},
        {1, std::numeric_limits<std::uint64_t>::max(), std::numeric_limits<std::uint32_t>::max()},
        {8, std::numeric_limits<std::uint64_t>::max(), std::numeric_limits<std::uint32_t>::max()},
    };
    for (const Case& k : cases) {
        content::Content c;
        c.rules.trade_units_per_factory = k.units_per_factory;
        // The streamed values label any failing row with its rule and amount.
        EXPECT_EQ(trade::cost(c, k.amount), k.factories) << k.units_per_factory << " " << k.amount;
    }
}

TEST(TradeDeal, ForSale) {
    WorldState w;
    w.countries.resize(3);
    for (std::uint16_t i = 0; i < 3; ++i) {
        w.countries[i].id = CountryId{i};
        // Each country has income {100, 40} and demand {30, 50}, indexed by resource: steel first,
        // oil second.
        w.countries[i].economy.income = {100, 40};
        w.countries[i].economy.demand = {30, 50};
    }
    const CountryId a{0};
    const ResourceId steel{0};
    const ResourceId oil{1};
    // A spare of 70 steel; demand above income leaves no oil.
    EXPECT_EQ(trade::for_sale(w, a, steel), 70u);
    EXPECT_EQ(trade::for_sale(w, a, oil), 0u);

    // Agreed amounts count whatever was delivered; other exporters, other
    // resources and imports do not.
    w.trades = {
        TradeDeal{CountryId{1}, a, steel, 20, 0},
        TradeDeal{CountryId{2}, a, steel, 30, 30},
        TradeDeal{CountryId{2}, CountryId{1}, steel, 25, 25},
        TradeDeal{a, CountryId{1}, steel, 10, 10},
        TradeDeal{CountryId{1}, a, oil, 5, 0},
    };
    // Only deals where `a` exports steel count: 20 + 30 = 50 agreed, so 70 - 50 = 20 is left. A
    // deal's delivered amount plays no part.
    EXPECT_EQ(trade::for_sale(w, a, steel), 20u);
    // Country 1 exports 25 steel to country 2 and 10 to `a`, so 70 - 35 = 35 is left. Its import
    // from `a` does not count.
    EXPECT_EQ(trade::for_sale(w, CountryId{1}, steel), 35u);
    w.trades[0].amount = 40;
    // Agreed amounts of 40 + 30 = 70 use up the whole spare.
    EXPECT_EQ(trade::for_sale(w, a, steel), 0u);
    w.trades[0].amount = std::numeric_limits<std::uint64_t>::max();
    // Agreements larger than the spare give 0, not a wrapped-around value.
    EXPECT_EQ(trade::for_sale(w, a, steel), 0u);

    // An unknown country id or resource id throws instead of reading past the end.
    EXPECT_THROW((void)trade::for_sale(w, CountryId{3}, steel), std::out_of_range);
    EXPECT_THROW((void)trade::for_sale(w, a, ResourceId{2}), std::out_of_range);
}

TEST(HomeFront, FormsAndErrors) {
    constexpr std::string_view text =
        R"({"consumer_share":300,"need":12000,"expected_per_million":450,"satisfaction":1000,"morale":300,"level":2,"penalty":{"factory_output":-250,"construction":-200,"research":-133,"supply_range":0,"attack":0,"defense":0,"org_recovery":-33,"manpower":-400}})";
    testing::expect_round_trip<HomeFront>(text);
    const HomeFront partial = testing::read_ok<HomeFront>(
        R"({"consumer_share":300,"need":0,"expected_per_million":450,"satisfaction":1000,"morale":1000,"level":0,"penalty":{"manpower":-4}})");
    // Inside "penalty", fields that are left out become 0, even though "penalty" itself is
    // required.
    EXPECT_EQ(partial.penalty, (content::Modifiers{0, 0, 0, 0, 0, 0, 0, -4}));
    const ReadCase cases[] = {
        {R"({"consumer_share":300,"need":0,"expected_per_million":450,"satisfaction":1000,"morale":1000,"level":0})",
         "missing field `penalty` at line 1 column 102"},
        {R"({"consumer_share":300,"need":0,"expected_per_million":450,"satisfaction":1000,"level":0,"penalty":{}})",
         "missing field `morale` at line 1 column 101"},
        {R"({"consumer_share":300,"need":0,"expected_per_million":450,"satisfaction":1000,"morale":1000,"level":3,"level":0})",
         "duplicate field `level` at line 1 column 109"},
        {R"({"consumer_share":300,"need":0,"expected_per_million":450,"satisfaction":1000,"morale":1000,"level":256})",
         "invalid value: integer `256`, expected u8 at line 1 column 103"},
        {"[]", "invalid length 0, expected struct HomeFront with 7 elements at line 1 column 2"},
        {"1000", "invalid type: integer `1000`, expected struct HomeFront at line 1 column 4"},
    };
    testing::expect_reads<HomeFront>(cases);
}

}  // namespace
}  // namespace corvane
