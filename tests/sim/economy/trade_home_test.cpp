// JSON forms of trade deals and the home front.

#include <gtest/gtest.h>

#include "sim/economy/home.hpp"
#include "sim/json_cases.hpp"
#include "sim/economy/trade.hpp"

namespace corvane {
namespace {

using testing::ReadCase;

TEST(TradeDeal, FormsAndErrors) {
    testing::expect_round_trip<TradeDeal>(R"({"importer":1,"exporter":4,"resource":2,"amount":80,"delivered":60})");
    const TradeDeal fresh = testing::read_ok<TradeDeal>(R"({"importer":1,"exporter":4,"resource":2,"amount":80})");
    EXPECT_EQ(fresh.delivered, 0u);
    EXPECT_EQ(testing::read_ok<TradeDeal>("[1,4,2,80]"), fresh);
    const ReadCase cases[] = {
        {R"({"importer":1,"exporter":4,"resource":2})", "missing field `amount` at line 1 column 40"},
        {R"({"importer":1,"exporter":4,"amount":8})", "missing field `resource` at line 1 column 38"},
        {R"({"importer":1,"importer":1})", "duplicate field `importer` at line 1 column 24"},
        {"[1,4,2]", "invalid length 3, expected struct TradeDeal with 5 elements at line 1 column 7"},
        {R"("deal")", "invalid type: string \"deal\", expected struct TradeDeal at line 1 column 6"},
    };
    testing::expect_reads<TradeDeal>(cases);
}

TEST(HomeFront, FormsAndErrors) {
    constexpr std::string_view text =
        R"({"consumer_share":300,"need":12000,"expected_per_million":450,"satisfaction":1000,"morale":300,"level":2,"penalty":{"factory_output":-250,"construction":-200,"research":-133,"supply_range":0,"attack":0,"defense":0,"org_recovery":-33,"manpower":-400}})";
    testing::expect_round_trip<HomeFront>(text);
    const HomeFront partial = testing::read_ok<HomeFront>(
        R"({"consumer_share":300,"need":0,"expected_per_million":450,"satisfaction":1000,"morale":1000,"level":0,"penalty":{"manpower":-4}})");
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
