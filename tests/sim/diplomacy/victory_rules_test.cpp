// Victory: the scores, the daily check with its outcome and the three set-ups.

#include <gtest/gtest.h>

#include <limits>

#include "sim/diplomacy/victory.hpp"
#include "sim/diplomacy_fixture.hpp"
#include "sim/world/event.hpp"

namespace corvane {
namespace {

using testing::DiploWorld;
using testing::nobody;
using testing::sea;
constexpr auto id = DiploWorld::id;
constexpr auto at = DiploWorld::at;

/// One state per listed seat, holding just that province.
void seats(DiploWorld& d, std::initializer_list<int> seeds) {
    for (const int p : seeds) {
        StateGeo s;
        s.id = StateId{static_cast<std::uint32_t>(d.geo.states.size())};
        s.seed = at(p);
        s.provinces = {at(p)};
        d.geo.states.push_back(s);
    }
}

/// Three countries, one province each, with alliance numbers 1, 2 and 1, and
/// objectives worth 7, 3 and 0 points on their provinces.
DiploWorld three() {
    DiploWorld d({0, 1, 2}, 3, {{0, 1}, {1, 2}});
    d.country(0).alliance = 1;
    d.country(1).alliance = 2;
    d.country(2).alliance = 1;
    d.w.victory = Victory{{Objective{at(0), 6}, Objective{at(1), 3}, Objective{at(2), 1}},
                          GameDate{d.w.date.hours + 24}, std::nullopt, 700};
    return d;
}

std::vector<Event> game_over(Outcome outcome) { return {ev::GameOver{outcome}}; }

TEST(VictoryDaily, ThresholdStandingAndDeadline) {
    {
        // 7 of 10 points win at 700; alliance 1 holds 6 + 1.
        DiploWorld d = three();
        EXPECT_EQ(d.w.victory->scores(d.w), (std::vector<AllianceScore>{{1, 7}, {2, 3}}));
        EXPECT_EQ(victory::daily(d.w), game_over(victory::Won{1}));
        EXPECT_EQ(d.w.victory->outcome, Outcome{victory::Won{1}});
        // Decided once: nothing changes it and no second event comes.
        d.province(0).controller = id(1);
        d.province(2).controller = id(1);
        EXPECT_TRUE(victory::daily(d.w).empty());
        EXPECT_EQ(d.w.victory->outcome, Outcome{victory::Won{1}});
    }
    {
        // 6 of 10 do not; before the deadline nothing happens.
        DiploWorld d = three();
        d.province(2).controller = id(1);
        EXPECT_EQ(d.w.victory->scores(d.w), (std::vector<AllianceScore>{{1, 6}, {2, 4}}));
        EXPECT_TRUE(victory::daily(d.w).empty());
        EXPECT_EQ(d.w.victory->outcome, std::nullopt);
        // At the deadline the single leader wins below the threshold.
        d.w.date = d.w.victory->deadline;
        EXPECT_EQ(victory::daily(d.w), game_over(victory::Won{1}));
    }
    {
        // A tie at the deadline is a draw.
        DiploWorld d = three();
        d.w.victory->objectives = {Objective{at(0), 2}, Objective{at(1), 2}};
        d.w.date = GameDate{d.w.date.hours + 100};
        EXPECT_EQ(victory::daily(d.w), game_over(victory::Draw{}));
    }
    {
        // The last alliance with a living member wins, even with no points; a dead
        // country's number still has a score.
        DiploWorld d = three();
        d.country(1).alive = false;
        d.w.victory->objectives.clear();
        EXPECT_EQ(d.w.victory->scores(d.w), (std::vector<AllianceScore>{{1, 0}, {2, 0}}));
        EXPECT_EQ(victory::daily(d.w), game_over(victory::Won{1}));
    }
    {
        // No alliance numbers at all: nothing before the deadline, a draw at it.
        DiploWorld d = three();
        for (Country& c : d.w.countries) c.alliance = std::nullopt;
        EXPECT_TRUE(d.w.victory->scores(d.w).empty());
        EXPECT_TRUE(victory::daily(d.w).empty());
        d.w.date = d.w.victory->deadline;
        EXPECT_EQ(victory::daily(d.w), game_over(victory::Draw{}));
    }
    {
        // No victory rules: never an event.
        DiploWorld d = three();
        d.w.victory.reset();
        d.w.date.hours += 1000000;
        EXPECT_TRUE(victory::daily(d.w).empty());
    }
}

TEST(VictoryDaily, PointsAreSummedWide) {
    // Two objectives of 2^32 - 1 points: the total passes 32 bits. Alliance 2
    // holds one of them plus 1: exactly half is not 700 per mille.
    DiploWorld d = three();
    constexpr std::uint32_t big = std::numeric_limits<std::uint32_t>::max();
    d.w.victory->objectives = {Objective{at(0), big}, Objective{at(1), big}, Objective{at(2), 1}};
    d.province(2).controller = id(1);
    EXPECT_EQ(d.w.victory->scores(d.w), (std::vector<AllianceScore>{{1, big}, {2, std::uint64_t{big} + 1}}));
    EXPECT_TRUE(victory::daily(d.w).empty());
    d.province(0).controller = id(1);
    EXPECT_EQ(victory::daily(d.w), game_over(victory::Won{2}));
}

/// 0 owns 0-1, 1 owns 2-3, 2 owns 4-5, 3 (dead) owns 6; sea 7. Seats 0, 1, 3, 5, 6.
DiploWorld front_world() {
    DiploWorld d({0, 0, 1, 1, 2, 2, 3, sea}, 4, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}});
    seats(d, {0, 1, 3, 5, 6});
    d.country(0).alliance = 1;
    d.country(1).alliance = 2;
    d.country(3).alliance = 1;
    d.country(3).alive = false;
    return d;
}

TEST(VictorySetUps, Front) {
    DiploWorld d = front_world();
    d.w.victory = Victory{{Objective{at(5), 9}}, GameDate{0}, Outcome{victory::Draw{}}, 1};
    const GameDate deadline = victory::front(d.geo, d.w, 1095);
    EXPECT_EQ(deadline, GameDate{d.w.date.hours + 1095 * 24});
    // Capitals of the living numbered countries, then seats held by numbered
    // countries (the dead one's too); seat 0 is a capital and keeps 3.
    EXPECT_EQ(*d.w.victory, (Victory{{Objective{at(0), 3}, Objective{at(2), 3}, Objective{at(1), 1},
                                      Objective{at(3), 1}, Objective{at(6), 1}},
                                     deadline, std::nullopt, 700}));
    // A seat is counted for whoever controls it.
    d.province(5).controller = id(0);
    victory::front(d.geo, d.w, 1);
    EXPECT_EQ(d.w.victory->objectives.back(), (Objective{at(6), 1}));
    EXPECT_EQ(d.w.victory->objectives.size(), 6u);
}

TEST(VictorySetUps, Coalition) {
    DiploWorld d = front_world();
    const GameDate deadline = victory::coalition(d.geo, d.w, 10);
    for (std::uint16_t c = 0; c < 4; ++c) EXPECT_EQ(d.w.countries[c].alliance, 1000 + c);
    EXPECT_TRUE(d.w.alliances_open);
    EXPECT_EQ(*d.w.victory, (Victory{{Objective{at(0), 3}, Objective{at(2), 3}, Objective{at(4), 3},
                                      Objective{at(1), 1}, Objective{at(3), 1}, Objective{at(5), 1},
                                      Objective{at(6), 1}},
                                     deadline, std::nullopt, 600}));
}

TEST(VictorySetUps, OperationPicksTheSeatsNearestTheEnemy) {
    // Alliance 1 (country 0) holds 0-4 and the island 8; alliance 2 (country 1)
    // holds 5-6. Every land province is a seat.
    DiploWorld d({0, 0, 0, 0, 0, 1, 1, sea, 0}, 2, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 8}});
    seats(d, {0, 1, 2, 3, 4, 5, 6, 8});
    d.country(0).alliance = 1;
    d.country(1).alliance = 2;
    victory::operation(d.geo, d.w, 270);
    EXPECT_EQ(*d.w.victory, (Victory{{Objective{at(0), 3}, Objective{at(5), 3}, Objective{at(4), 1},
                                      Objective{at(3), 1}, Objective{at(2), 1}, Objective{at(6), 1}},
                                     GameDate{d.w.date.hours + 270 * 24}, std::nullopt, 1000}));

    // With only one reachable seat left, the island seat follows it.
    for (const int p : {1, 2, 3}) d.province(p).controller = std::nullopt;
    victory::operation(d.geo, d.w, 270);
    EXPECT_EQ(d.w.victory->objectives,
              (std::vector<Objective>{Objective{at(0), 3}, Objective{at(5), 3}, Objective{at(4), 1},
                                      Objective{at(8), 1}, Objective{at(6), 1}}));
}

TEST(VictorySetUps, OperationTiesGoToTheLowerProvince) {
    // Alliance 2 (country 1) in the middle at 2; alliance 1 seats at 1 and 3 are
    // both one hop away, 0 and 4 two.
    DiploWorld d({0, 0, 1, 0, 0}, 2, {{0, 1}, {1, 2}, {2, 3}, {3, 4}});
    seats(d, {1, 3, 4, 0});
    d.country(0).alliance = 1;
    d.country(0).capital = at(4);
    d.country(1).alliance = 2;
    victory::operation(d.geo, d.w, 1);
    EXPECT_EQ(d.w.victory->objectives, (std::vector<Objective>{Objective{at(4), 3}, Objective{at(2), 3},
                                                               Objective{at(1), 1}, Objective{at(3), 1},
                                                               Objective{at(0), 1}}));
}

TEST(VictorySetUps, DeadlineSaturates) {
    DiploWorld d = front_world();
    EXPECT_EQ(victory::front(d.geo, d.w, std::numeric_limits<std::uint64_t>::max()),
              GameDate{std::numeric_limits<std::int64_t>::max()});
    EXPECT_EQ(victory::days_later(GameDate{-24}, 1), GameDate{0});
    EXPECT_EQ(victory::days_later(GameDate{0}, std::uint64_t{1} << 62), GameDate{std::numeric_limits<std::int64_t>::max()});
}

}  // namespace
}  // namespace corvane
