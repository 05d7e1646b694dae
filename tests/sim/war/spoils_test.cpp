// Research taken by force, on the small research world: diffusion at a
// capitulation, captured scientists and reverse engineering of captured
// equipment.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "sim/research_fixture.hpp"
#include "sim/war/spoils.hpp"
#include "sim/world/world.hpp"

namespace corvane {
namespace {

using namespace research_world;

TEST(ResearchTransfer, BaseRulesChangeNothing) {
    Fixture f;
    f.research(bel).done[land_a.index()] = true;
    f.research(bel).scientists.push_back(Scientist{0, "Ilsa Varn", 0, 3, 0, land});
    const WorldState before = f.world;
    research::diffuse(f.content, f.world, arn, bel);
    EXPECT_EQ(research::capture_scientists(f.content, f.world, arn, bel), 0u);
    f.content.equipment_tech.assign(f.content.equipment.size(), std::nullopt);
    f.content.technologies[land_a.index()].model = std::pair{EquipmentId{0}, std::uint8_t{2}};
    const std::vector<std::uint64_t> captured(f.content.equipment.size(), 100);
    research::reverse_engineer(f.content, f.world, arn, bel, captured);
    EXPECT_EQ(f.world, before);
}

TEST(ResearchTransfer, Diffusion) {
    Fixture f;
    f.content.rules.diffusion_permille = 1000;
    Research& from = f.research(bel);
    from.done[land_a.index()] = true;
    from.done[land_b.index()] = true;
    from.done[sea_b.index()] = true;
    from.done[air_a.index()] = true;
    Research& to = f.research();
    to.target[land_b.index()] = 66'000;  // drawn with a spread: kept
    to.progress[land_b.index()] = 10'000;
    to.excluded[sea_b.index()] = true;
    to.done[air_a.index()] = true;
    f.content.technologies[land_b.index()].year = 1937;  // 75,000 this year
    research::diffuse(f.content, f.world, arn, arn);  // itself: nothing
    EXPECT_EQ(to.progress[land_a.index()], 0u);

    research::diffuse(f.content, f.world, arn, bel);
    EXPECT_EQ(to.target[land_a.index()], 40'000u);
    EXPECT_EQ(to.progress[land_a.index()], 39'999u);  // one research day away
    EXPECT_EQ(to.target[land_b.index()], 66'000u);
    EXPECT_EQ(to.progress[land_b.index()], 65'999u);  // capped at its own target
    EXPECT_EQ(to.target[sea_b.index()], 0u);          // excluded: nothing
    EXPECT_EQ(to.progress[sea_b.index()], 0u);
    EXPECT_EQ(to.progress[air_a.index()], 0u);  // done already
    EXPECT_FALSE(to.done[land_a.index()]);

    // A share below the whole cost; the receiver completes by working a day.
    Fixture g;
    g.content.rules.diffusion_permille = 250;
    g.research(bel).done[land_b.index()] = true;
    g.research().target[land_b.index()] = 66'000;
    research::diffuse(g.content, g.world, arn, bel);
    EXPECT_EQ(g.research().progress[land_b.index()], 15'000u);
    // A cost of 0 leaves target and progress at 0.
    g.content.technologies[air_a.index()].cost = 0;
    g.research(bel).done[air_a.index()] = true;
    research::diffuse(g.content, g.world, arn, bel);
    EXPECT_EQ(g.research().target[air_a.index()], 0u);
    EXPECT_EQ(g.research().progress[air_a.index()], 0u);
    EXPECT_EQ(g.research().progress[land_b.index()], 30'000u);
}

TEST(ResearchTransfer, CapturedScientists) {
    Fixture f;
    f.content.rules.scientist_capture_permille = 1000;
    for (std::uint16_t i = 0; i < 4; ++i) f.hire(static_cast<std::uint8_t>(1 + i), i % 3, i % 3, bel);
    f.research(bel).scientists[1].experience = 1234;
    f.hire(1, land, land);
    f.research().next_scientist = 7;

    // No room: all are lost and nothing is drawn.
    {
        Fixture g = f;
        const Rng before = g.world.rng;
        EXPECT_EQ(research::capture_scientists(g.content, g.world, arn, bel), 0u);
        EXPECT_TRUE(g.research(bel).scientists.empty());
        EXPECT_EQ(g.research().scientists.size(), 1u);
        EXPECT_EQ(g.world.rng, before);
    }
    // Room for two: the first two join with new ids, idle, the rest are lost.
    f.content.rules.max_scientists = 3;
    EXPECT_EQ(research::capture_scientists(f.content, f.world, arn, arn), 0u);
    Rng expected = f.world.rng;
    expected.below(1000);
    expected.below(1000);
    EXPECT_EQ(research::capture_scientists(f.content, f.world, arn, bel), 2u);
    EXPECT_EQ(f.world.rng, expected);
    EXPECT_TRUE(f.research(bel).scientists.empty());
    const std::vector<Scientist> want = {
        Scientist{0, "Ilsa Varn", 0, 1, 0, land},
        Scientist{7, "Ilsa Varn", 0, 1, 0, std::nullopt},
        Scientist{8, "Ilsa Varn", 1, 2, 1234, std::nullopt},
    };
    EXPECT_EQ(f.research().scientists, want);
    EXPECT_EQ(f.research().next_scientist, 9u);

    // A failed draw loses the scientist.
    Fixture g;
    g.content.rules.scientist_capture_permille = 1;
    g.content.rules.max_scientists = 10;
    for (int i = 0; i < 6; ++i) g.hire(1, land, std::nullopt, bel);
    Rng probe = g.world.rng;
    std::uint32_t joining = 0;
    for (int i = 0; i < 6; ++i) joining += probe.below(1000) < 1 ? 1 : 0;
    EXPECT_EQ(research::capture_scientists(g.content, g.world, arn, bel), joining);
    EXPECT_EQ(g.world.rng, probe);
}

TEST(ResearchTransfer, ReverseEngineering) {
    Fixture f;
    f.content.rules.reverse_engineering_permille = 500;
    // Generations 2, 3 and 4 of equipment 1.
    f.content.technologies[land_a.index()].model = std::pair{EquipmentId{1}, std::uint8_t{3}};
    f.content.technologies[land_b.index()].model = std::pair{EquipmentId{1}, std::uint8_t{2}};
    f.content.technologies[sea_b.index()].model = std::pair{EquipmentId{1}, std::uint8_t{4}};
    f.content.technologies[air_b.index()].model = std::pair{EquipmentId{1}, std::uint8_t{2}};  // higher id: unused
    f.research(bel).done[sea_b.index()] = true;

    // Two generations behind: only the next one, whatever the count.
    std::vector<std::uint64_t> captured = {0, 1, 0, 0, 0};
    research::reverse_engineer(f.content, f.world, arn, bel, captured);
    EXPECT_EQ(f.research().target[land_b.index()], 60'000u);
    EXPECT_EQ(f.research().progress[land_b.index()], 30'000u);
    EXPECT_EQ(f.research().progress[land_a.index()], 0u);
    EXPECT_EQ(f.research().progress[air_b.index()], 0u);
    research::reverse_engineer(f.content, f.world, arn, bel, captured);
    research::reverse_engineer(f.content, f.world, arn, bel, captured);
    EXPECT_EQ(f.research().progress[land_b.index()], 59'999u);

    // No captured unit of it, the same model, a newer one, or itself: nothing.
    const WorldState before = f.world;
    research::reverse_engineer(f.content, f.world, arn, bel, std::vector<std::uint64_t>{9, 0, 9});
    research::reverse_engineer(f.content, f.world, bel, arn, captured);
    research::reverse_engineer(f.content, f.world, arn, arn, captured);
    research::reverse_engineer(f.content, f.world, arn, bel, {});
    EXPECT_EQ(f.world, before);

    // The next model excluded: nothing.
    f.research().excluded[land_b.index()] = true;
    f.research().progress[land_b.index()] = 0;
    research::reverse_engineer(f.content, f.world, arn, bel, captured);
    EXPECT_EQ(f.research().progress[land_b.index()], 0u);
    // Once the captor builds generation 2, generation 3 is next.
    f.research().excluded[land_b.index()] = false;
    f.research().done[land_b.index()] = true;
    research::reverse_engineer(f.content, f.world, arn, bel, captured);
    EXPECT_EQ(f.research().progress[land_a.index()], 20'000u);
}

}  // namespace
}  // namespace corvane
