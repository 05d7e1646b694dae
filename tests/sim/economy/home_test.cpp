// The home front's day: morale following satisfaction, the penalty of the new
// morale, the level of unrest with its margin, and the events of a change.

#include "sim/economy/home.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <variant>
#include <vector>

#include "sim/content/content.hpp"
#include "sim/world/event.hpp"
#include "sim/world/world.hpp"
#include "sim/world_fixture.hpp"

namespace corvane {
namespace {

/// The rules' defaults: morale follows over 60 days, discontent below 700,
/// unrest below 400.
content::Content home_content(std::uint32_t follow_days = 60) {
    content::Content c;
    c.rules.morale_follow_days = follow_days;
    c.rules.discontent_below = 700;
    c.rules.unrest_below = 400;
    return c;
}

/// Two living countries and a dead one.
WorldState home_world() {
    WorldState w;
    w.countries = {testing::fixture_country(0, "ARN", "Arnland"), testing::fixture_country(1, "BEL", "Belmark"),
                   testing::fixture_country(2, "COR", "Corvia")};
    w.countries[2].alive = false;
    return w;
}

/// Morale and satisfaction set alike, so morale stays where it is for the day.
void settle(HomeFront& home, std::uint32_t morale, std::uint8_t level) {
    home.morale = morale;
    home.satisfaction = morale;
    home.level = level;
}

TEST(HomeFront, MoraleClosesAPartOfTheGapAndAtLeastOnePoint) {
    struct Case {
        std::uint32_t follow_days;
        std::uint32_t morale;
        std::uint32_t satisfaction;
        std::uint32_t next;
    };
    const Case cases[] = {
        {0, 500, 0, 0},          // 0 days act as 1: the target at once
        {1, 300, 900, 900},
        {60, 1000, 2000, 1000},  // the target never exceeds 1000
        {60, 999, 1000, 1000},   // a truncated step of 0 still moves one point
        {60, 1000, 999, 999},
        {60, 500, 0, 492},       // -500 / 60 truncates to -8
        {60, 0, 1000, 16},
        {60, 700, 700, 700},
        {60, 5000, 1000, 1000},  // a morale beyond the scale comes back within it
    };
    for (const Case& c : cases) {
        const content::Content content = home_content(c.follow_days);
        WorldState w = home_world();
        w.countries[0].home.morale = c.morale;
        w.countries[0].home.satisfaction = c.satisfaction;
        home::daily(content, w);
        EXPECT_EQ(w.countries[0].home.morale, c.next)
            << "F " << c.follow_days << ", morale " << c.morale << ", satisfaction " << c.satisfaction;
    }
}

TEST(HomeFront, PenaltyIsRebuiltFromTheNewMorale) {
    const content::Content content = home_content();
    WorldState w = home_world();
    HomeFront& home = w.countries[0].home;
    settle(home, 300, 2);
    home.penalty.supply_range = -77;  // yesterday's record leaves nothing behind
    home.penalty.attack = 12;
    home::daily(content, w);
    content::Modifiers expected;
    expected.factory_output = -250;
    expected.construction = -200;
    expected.research = -133;
    expected.org_recovery = -33;
    expected.manpower = -400;
    EXPECT_EQ(home.penalty, expected);

    // Above the discontent threshold there is no penalty at all.
    settle(home, 800, 0);
    home::daily(content, w);
    EXPECT_EQ(home.penalty, content::Modifiers{});
}

TEST(HomeFront, LevelMovesOneStepWithAMarginOfFifty) {
    struct Case {
        std::uint8_t level;
        std::uint32_t morale;
        std::uint8_t next;
    };
    const Case cases[] = {
        {0, 700, 0}, {0, 699, 1}, {0, 300, 1},  // one step a day, even far below unrest
        {1, 720, 1}, {1, 750, 1}, {1, 751, 0},  {1, 400, 1}, {1, 399, 2},
        {2, 450, 2}, {2, 451, 1}, {2, 1000, 1}, // back through discontent
    };
    const content::Content content = home_content();
    for (const Case& c : cases) {
        WorldState w = home_world();
        settle(w.countries[0].home, c.morale, c.level);
        const std::vector<Event> events = home::daily(content, w);
        EXPECT_EQ(w.countries[0].home.level, c.next) << "level " << int{c.level} << ", morale " << c.morale;
        if (c.next == c.level) {
            EXPECT_TRUE(events.empty());
        } else {
            EXPECT_EQ(events, (std::vector<Event>{ev::HomeFront{CountryId{0}, c.next}}));
        }
    }
}

TEST(HomeFront, UnrestRisesOneLevelADayWithAnEventEach) {
    const content::Content content = home_content();
    WorldState w = home_world();
    settle(w.countries[1].home, 350, 0);
    EXPECT_EQ(home::daily(content, w), (std::vector<Event>{ev::HomeFront{CountryId{1}, 1}}));
    EXPECT_EQ(home::daily(content, w), (std::vector<Event>{ev::HomeFront{CountryId{1}, 2}}));
    EXPECT_TRUE(home::daily(content, w).empty());
}

TEST(HomeFront, EventsComeInCountryOrderAndDeadCountriesKeepTheirRecord) {
    const content::Content content = home_content();
    WorldState w = home_world();
    settle(w.countries[0].home, 380, 1);
    settle(w.countries[1].home, 650, 0);
    settle(w.countries[2].home, 100, 0);
    w.countries[2].home.satisfaction = 900;
    const HomeFront dead = w.countries[2].home;
    EXPECT_EQ(home::daily(content, w),
              (std::vector<Event>{ev::HomeFront{CountryId{0}, 2}, ev::HomeFront{CountryId{1}, 1}}));
    EXPECT_EQ(w.countries[2].home, dead);
}

TEST(HomeFront, ThresholdsAtTheTopOfTheScaleKeepTheirMargin) {
    constexpr std::uint32_t top = std::numeric_limits<std::uint32_t>::max();
    constexpr std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
    // A threshold plus 50 stops at the largest value rather than wrapping round to
    // 49, which full morale would pass: neither country calms down.
    content::Content content = home_content();
    content.rules.discontent_below = top;
    WorldState w = home_world();
    w.countries.resize(1);
    settle(w.countries[0].home, 1000, 1);
    EXPECT_TRUE(home::daily(content, w).empty());
    EXPECT_EQ(w.countries[0].home.level, 1);

    content.rules.unrest_below = top;
    settle(w.countries[0].home, 1000, 2);
    EXPECT_TRUE(home::daily(content, w).empty());
    EXPECT_EQ(w.countries[0].home.level, 2);

    // A shortfall beyond the penalty's range stops at its smallest value instead of
    // wrapping to a bonus; the smaller shares keep their exact values.
    const content::Modifiers& p = w.countries[0].home.penalty;
    const std::int64_t d = std::int64_t{top} - 1000;
    EXPECT_EQ(p.manpower, lowest);
    EXPECT_EQ(p.factory_output, lowest);
    EXPECT_EQ(p.construction, -d / 2);
    EXPECT_EQ(p.research, -d / 3);
    EXPECT_EQ(p.org_recovery, -d / 3);
}

}  // namespace
}  // namespace corvane
