// The west-east team split of the team game modes: the key of a capital's x,
// the order by key and id, the halves, and the alliance commands it goes
// through.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "sim/content/content.hpp"
#include "sim/diplomacy/victory.hpp"
#include "sim/diplomacy_fixture.hpp"
#include "sim/game/simulation.hpp"
#include "sim/game/teams.hpp"

namespace corvane {
namespace {

using testing::DiploWorld;

TEST(TeamSplit, WestEastKey) {
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
    const struct {
        float x;
        std::int64_t key;
    } cases[] = {
        {0.0f, 0},
        {12.5f, 12500},
        // x times 1000 in single precision gives exactly 2.5, 2000.5, -1.5 and
        // -2.5: halves go away from zero.
        {0.0025f, 3},
        {2.0005f, 2001},
        {-0.0015f, -2},
        {-0.0025f, -3},
        // 1000.39997 is below the half.
        {1.0004f, 1000},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::infinity(), max},
        {-std::numeric_limits<float>::infinity(), min},
        {1e30f, max},
        {-1e30f, min},
    };
    for (const auto& c : cases) EXPECT_EQ(victory::west_east_key(c.x), c.key) << c.x;
}

/// One province per country, each the country's capital, centred at the given
/// x; no country has an alliance number.
Simulation world_of(const std::vector<float>& xs) {
    std::vector<int> owners;
    for (std::size_t i = 0; i < xs.size(); ++i) owners.push_back(static_cast<int>(i));
    DiploWorld d(owners, static_cast<std::uint16_t>(xs.size()), {});
    for (std::size_t i = 0; i < xs.size(); ++i) d.geo.provinces[i].centre = Vec2{xs[i], 7.0f};
    return Simulation(std::move(d.geo), std::move(d.w), {}, std::make_shared<content::Content>());
}

std::vector<std::optional<std::uint16_t>> alliances(const Simulation& sim) {
    std::vector<std::optional<std::uint16_t>> out;
    for (const Country& c : sim.state.countries) out.push_back(c.alliance);
    return out;
}

TEST(TeamSplit, WestHalfAgainstEastHalf) {
    const struct {
        std::vector<float> xs;
        std::vector<std::optional<std::uint16_t>> want;
    } cases[] = {
        // West to east: 3, 1, 4, 0, 2; the odd one out goes east.
        {{40.0f, 10.0f, 50.0f, -5.0f, 30.0f}, {2, 1, 2, 1, 2}},
        // 1 and 3 share the rounded key 1000 and go by id, so 1 is west.
        {{5.0f, 1.0004f, 9.0f, 1.0f}, {2, 1, 2, 1}},
        {{3.0f, 1.0f}, {2, 1}},
        // A single country ends in alliance 2.
        {{3.0f}, {2}},
    };
    for (const auto& c : cases) {
        Simulation sim = world_of(c.xs);
        victory::split_teams(sim);
        EXPECT_EQ(alliances(sim), c.want);
        EXPECT_TRUE(sim.state.teams_locked);
        EXPECT_TRUE(sim.pending.empty());
    }
}

TEST(TeamSplit, GoesThroughTheAllianceCommand) {
    // The commands queued before the split are applied with it, first; a country
    // the alliance command refuses (here a fallen one) keeps its number but still
    // counts for the halves.
    Simulation sim = world_of({1.0f, 2.0f, 3.0f, 4.0f});
    sim.state.countries[1].alive = false;
    sim.state.countries[1].alliance = 9;
    sim.submit(cmd::SetAlliance{CountryId{3}, 5});
    sim.submit(cmd::SetAlliance{CountryId{0}, 5});
    victory::split_teams(sim);
    EXPECT_EQ(alliances(sim), (std::vector<std::optional<std::uint16_t>>{1, 9, 2, 2}));
}

}  // namespace
}  // namespace corvane
