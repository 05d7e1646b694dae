// The computer player in the default game, its commands applied by the game
// hour through the same handlers a human's go through: the weekly research
// allocation country by country, ninety days of consumer shares and
// construction queues within their limits with no command of the economy or
// research turn refused, and a whole year in which wars are declared on the
// first of a month, battles are fought, provinces change hands and
// technologies are researched, the same way twice.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/json.hpp"
#include "sim/content/content.hpp"
#include "sim/game/simulation.hpp"
#include "sim/gen/mapgen.hpp"
#include "sim/world/event.hpp"

namespace corvane {
namespace {

using Allocation = std::vector<std::uint16_t>;

/// The base content's six fields in peace: 3, 1, 1, 1, 1, 2 of 9, the
/// remainder to the first field.
const Allocation peace{334, 111, 111, 111, 111, 222};
/// A new country's even split, the remainder to the first field.
const Allocation start{170, 166, 166, 166, 166, 166};

/// Whether a refused command is one the economy or research turn sends.
bool economy_or_research(const Command& c) {
    return std::holds_alternative<cmd::SetConsumerShare>(c) || std::holds_alternative<cmd::SetProduction>(c) ||
           std::holds_alternative<cmd::QueueConstruction>(c) ||
           std::holds_alternative<cmd::SetResearchAllocation>(c) || std::holds_alternative<cmd::AssignScientist>(c) ||
           std::holds_alternative<cmd::SetLineModel>(c);
}

/// Plays hours until the next day has begun, failing on any refused command of
/// the economy or research turn.
void play_day(Simulation& sim) {
    for (;;) {
        const TickReport report = sim.tick();
        for (const Rejection& r : report.rejected) {
            if (economy_or_research(r.command)) ADD_FAILURE() << json::to_string(r.command) << ": " << r.reason;
        }
        if (report.new_day) return;
    }
}

TEST(AiInGame, EachCountrySetsItsAllocationOnItsWeeklyDay) {
    Simulation sim = Simulation::make(MapGenParams::defaults());
    ASSERT_GE(sim.state.countries.size(), 2u);
    ASSERT_TRUE(sim.state.countries[0].ai);
    ASSERT_TRUE(sim.state.countries[1].ai);
    EXPECT_EQ(sim.state.countries[0].research.allocation, start);

    // 1936-01-02 is day -12418, the weekly day of country 0 (and 7, 14, 21),
    // not of country 1.
    for (int hour = 0; hour < 24; ++hour) sim.tick();
    EXPECT_EQ(sim.state.countries[0].research.allocation, peace);
    EXPECT_EQ(sim.state.countries[1].research.allocation, start);

    // After a week every country has taken its turn.
    for (int day = 1; day < 7; ++day) play_day(sim);
    ASSERT_TRUE(sim.state.wars.empty());
    for (const Country& c : sim.state.countries) {
        if (!c.alive || !c.ai) continue;
        EXPECT_EQ(c.research.allocation, peace) << c.tag;
    }
}

TEST(AiInGame, NinetyDaysWithinTheLimits) {
    Simulation sim = Simulation::make(MapGenParams::defaults());
    const content::Rules& rules = sim.content->rules;
    for (int day = 0; day < 90; ++day) {
        play_day(sim);
        for (const Country& c : sim.state.countries) {
            if (!c.alive || !c.ai) continue;
            const std::uint32_t share = c.home.consumer_share;
            EXPECT_EQ(share % 50, 0u) << c.tag << " day " << day;
            EXPECT_GE(share, rules.min_consumer_share) << c.tag << " day " << day;
            EXPECT_LE(share, rules.max_consumer_share) << c.tag << " day " << day;
            EXPECT_LE(c.economy.construction.size(), 2u) << c.tag << " day " << day;
        }
    }
}

TEST(AiInGame, AYearOfWar) {
    Simulation sim = Simulation::make(MapGenParams::defaults());
    for (const Country& c : sim.state.countries) ASSERT_TRUE(c.ai && c.human == HumanControl{}) << c.tag;
    const GameDate first_war = GameDate::make(1936, 4, 1, 0);

    std::uint64_t wars = 0;
    std::uint64_t battle_hours = 0;
    std::uint64_t control_changes = 0;
    std::uint64_t technologies = 0;
    std::vector<std::uint64_t> checksums;  // of the first 120 days
    std::vector<std::optional<CountryId>> yesterday;
    for (const ProvinceState& p : sim.state.provinces) yesterday.push_back(p.controller);
    for (int day = 0; day < 365;) {
        const TickReport report = sim.tick();
        battle_hours += sim.state.battles.size();
        for (const Event& e : report.events) {
            if (std::holds_alternative<ev::WarDeclared>(e)) {
                ++wars;
                // The computer starts wars on the first of a month, from April 1936.
                EXPECT_EQ(sim.state.date.hour(), 0u);
                EXPECT_EQ(sim.state.date.ymd().day, 1u);
                EXPECT_GE(sim.state.date, first_war);
            }
            technologies += std::holds_alternative<ev::TechResearched>(e) ? 1 : 0;
        }
        if (!report.new_day) continue;
        ++day;
        for (std::size_t p = 0; p < yesterday.size(); ++p) {
            if (sim.state.provinces[p].controller != yesterday[p]) ++control_changes;
            yesterday[p] = sim.state.provinces[p].controller;
        }
        if (day <= 120) checksums.push_back(sim.checksum());
    }
    EXPECT_GT(wars, 0u);
    EXPECT_GT(battle_hours, 0u);
    EXPECT_GT(control_changes, 0u);
    EXPECT_GT(technologies, 0u);

    // The same game again, day by day.
    Simulation again = Simulation::make(MapGenParams::defaults());
    for (std::size_t day = 0; day < checksums.size();) {
        if (!again.tick().new_day) continue;
        ASSERT_EQ(again.checksum(), checksums[day]) << "day " << day + 1;
        ++day;
    }
}

}  // namespace
}  // namespace corvane
