// A long game at war: the save of every month loads (the loading check refuses
// nothing the game itself wrote) and the loaded game plays on with exactly the
// checksums of the game that was never saved.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "core/json.hpp"
#include "sim/content/content.hpp"
#include "sim/game/simulation.hpp"
#include "sim/war/war.hpp"

namespace corvane {
namespace {

/// Ten years by default; CORVANE_LONG_GAME_DAYS sets another length (the
/// sanitizer build plays two years).
std::uint64_t days() {
    if (const char* text = std::getenv("CORVANE_LONG_GAME_DAYS")) return std::strtoull(text, nullptr, 10);
#if defined(__SANITIZE_ADDRESS__)
    return 730;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return 730;
#endif
#endif
    return 3650;
}

TEST(LongGame, EveryMonthlySaveLoadsAndPlaysOnAlike) {
    // The game of `corvane run --war`: the default map, border wars before the first hour.
    Simulation played = Simulation::make(MapGenParams::defaults());
    war::border_wars(played.geo, played.state);
    std::optional<Simulation> loaded;
    std::uint64_t months = 0;
    const std::uint64_t hours = days() * 24;
    for (std::uint64_t h = 0; h < hours; ++h) {
        const TickReport report = played.tick();
        if (loaded) loaded->tick();
        if (!report.new_day) continue;
        if (loaded) {
            ASSERT_EQ(loaded->checksum(), played.checksum()) << "day " << h / 24 + 1;
        }
        if (!report.new_month) continue;
        // The save of this month goes through its text, as a file would.
        Result<SaveGame, json::Error> read = json::from_string<SaveGame>(json::to_string(played.to_save()));
        ASSERT_TRUE(read) << read.error().display();
        Result<Simulation, SaveError> restored = Simulation::from_save(std::move(read).value(), played.content);
        ASSERT_TRUE(restored) << "month " << months << ": " << restored.error().display();
        ASSERT_EQ(restored->checksum(), played.checksum());
        loaded.emplace(std::move(restored).value());
        ++months;
    }
    EXPECT_GE(months, days() / 31);
    EXPECT_FALSE(played.state.wars.empty() && months == 0);
}

}  // namespace
}  // namespace corvane
