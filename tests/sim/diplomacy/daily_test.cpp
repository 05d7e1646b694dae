// The daily diplomacy step: expiry, the computer-run countries' pacts and
// guarantees every 30 days, and their peace offers in long wars.

#include <gtest/gtest.h>

#include <set>

#include "core/arith.hpp"
#include "sim/diplomacy/diplomacy.hpp"
#include "sim/diplomacy_fixture.hpp"
#include "sim/world/command.hpp"

namespace corvane {
namespace {

using testing::DiploWorld;
using testing::sea;
constexpr auto id = DiploWorld::id;

/// Four computer-run countries in a row: 0 owns 0-1, 1 owns 2-3, 2 owns 4-5, 3 owns 6.
DiploWorld row() {
    DiploWorld d({0, 0, 1, 1, 2, 2, 3, sea}, 4, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {3, 7}, {4, 7}});
    for (Country& c : d.w.countries) c.ai = true;
    return d;
}

/// The first day from 1936-01-01 on which day + id is divisible by 30.
void to_day_of(DiploWorld& d, int country) {
    while (floor_mod<std::int64_t>(d.w.date.day_number() + country, 30) != 0) d.w.date.hours += 24;
}

TEST(DiplomacyDaily, ExpiryComesFirstAndKeepsOrder) {
    DiploWorld d = row();
    const GameDate now = d.w.date;
    const GameDate next{now.hours + 1};
    d.w.peace_offers = {PeaceOffer{id(0), id(1), PeaceTerms::White, next}, PeaceOffer{id(1), id(0), PeaceTerms::White, now},
                        PeaceOffer{id(2), id(3), PeaceTerms::KeepHeld, next}};
    d.w.pact_offers = {PactOffer{id(0), id(1), now}, PactOffer{id(2), id(1), next}};
    d.w.alliance_offers = {PactOffer{id(3), id(1), next}, PactOffer{id(3), id(2), GameDate{now.hours - 5}}};
    d.w.truces = {Truce{id(0), id(3), now}, Truce{id(0), id(2), next}, Truce{id(1), id(3), now}};
    d.w.pacts = {Pact{id(1), id(2), next}, Pact{id(0), id(2), now}};
    d.w.guarantees = {Guarantee{id(0), id(1)}, Guarantee{id(3), id(2)}, Guarantee{id(1), id(3)}, Guarantee{id(2), id(0)}};
    d.country(3).alive = false;

    // Country 3 would act today were it alive; a pact that lapses today no longer
    // keeps 1 from proposing one to its much stronger neighbour 2.
    d.division(2, 4, 3);
    d.division(1, 2, 1);
    to_day_of(d, 1);
    d.w.pacts = {Pact{id(1), id(2), d.w.date}, Pact{id(0), id(2), GameDate{d.w.date.hours + 1}}};
    const std::vector<Command> out = diplomacy::daily(d.geo, d.w);

    EXPECT_EQ(d.w.peace_offers, (std::vector<PeaceOffer>{}));
    EXPECT_TRUE(d.w.pact_offers.empty());
    EXPECT_TRUE(d.w.alliance_offers.empty());
    EXPECT_TRUE(d.w.truces.empty());
    EXPECT_EQ(d.w.pacts, (std::vector<Pact>{Pact{id(0), id(2), GameDate{d.w.date.hours + 1}}}));
    EXPECT_EQ(d.w.guarantees, (std::vector<Guarantee>{Guarantee{id(0), id(1)}, Guarantee{id(2), id(0)}}));
    // 1 also guarantees its powerless neighbour 0 first, in neighbour order.
    EXPECT_EQ(out, (std::vector<Command>{cmd::SetGuarantee{id(1), id(0), true}, cmd::ProposePact{id(1), id(2)}}));
}

TEST(DiplomacyDaily, ExpiryAtTheHourKeepsTheRest) {
    DiploWorld d = row();
    const GameDate now = d.w.date;
    const GameDate next{now.hours + 1};
    d.w.peace_offers = {PeaceOffer{id(0), id(1), PeaceTerms::White, next}, PeaceOffer{id(1), id(0), PeaceTerms::White, now},
                        PeaceOffer{id(2), id(3), PeaceTerms::KeepHeld, next}};
    d.w.pact_offers = {PactOffer{id(0), id(1), now}, PactOffer{id(2), id(1), next}};
    d.w.truces = {Truce{id(0), id(3), now}, Truce{id(0), id(2), next}, Truce{id(1), id(3), now}};
    (void)diplomacy::daily(d.geo, d.w);
    EXPECT_EQ(d.w.peace_offers, (std::vector<PeaceOffer>{PeaceOffer{id(0), id(1), PeaceTerms::White, next},
                                                          PeaceOffer{id(2), id(3), PeaceTerms::KeepHeld, next}}));
    EXPECT_EQ(d.w.pact_offers, (std::vector<PactOffer>{PactOffer{id(2), id(1), next}}));
    EXPECT_EQ(d.w.truces, (std::vector<Truce>{Truce{id(0), id(2), next}}));
}

TEST(DiplomacyDaily, EachCountryActsEveryThirtyDaysStaggeredById) {
    // 30 countries in a chain; even ones weak, odd ones four times as strong, so
    // that each has something to say when its day comes.
    std::vector<int> owners;
    std::vector<std::pair<int, int>> links;
    for (int c = 0; c < 30; ++c) {
        owners.push_back(c);
        if (c > 0) links.emplace_back(c - 1, c);
    }
    DiploWorld d(owners, 30, links);
    for (int c = 0; c < 30; ++c) {
        d.country(c).ai = true;
        d.division(c, c, c % 2 == 0 ? 1 : 4);
    }
    ASSERT_EQ(d.w.date.day_number(), -12419);
    std::vector<std::pair<std::int64_t, std::set<int>>> actors;
    for (int day = 0; day < 31; ++day) {
        std::set<int> acting;
        for (const Command& c : diplomacy::daily(d.geo, d.w)) {
            std::visit([&](const auto& k) { acting.insert(k.country.value); }, c);
        }
        if (!acting.empty()) actors.emplace_back(d.w.date.day_number(), acting);
        d.w.date.hours += 24;
    }
    ASSERT_GE(actors.size(), 3u);
    EXPECT_EQ(actors[0], (std::pair<std::int64_t, std::set<int>>{-12419, {29}}));  // 1936-01-01
    ASSERT_EQ(actors.size(), 31u) << "one country a day";
    EXPECT_EQ(actors[28], (std::pair<std::int64_t, std::set<int>>{-12391, {1}}));  // 1936-01-29
    EXPECT_EQ(actors[29], (std::pair<std::int64_t, std::set<int>>{-12390, {0}}));  // 1936-01-30
    EXPECT_EQ(actors[30], (std::pair<std::int64_t, std::set<int>>{-12389, {29}}));
    EXPECT_EQ(GameDate{-12391 * 24}, GameDate::make(1936, 1, 29, 0));
    EXPECT_EQ(GameDate{-12390 * 24}, GameDate::make(1936, 1, 30, 0));

    // Country 1 (strong) guarantees both weak neighbours; country 0 asks 1 for a pact.
    d.w.date = GameDate::make(1936, 1, 29, 0);
    EXPECT_EQ(diplomacy::daily(d.geo, d.w),
              (std::vector<Command>{cmd::SetGuarantee{id(1), id(0), true}, cmd::SetGuarantee{id(1), id(2), true}}));
    d.w.date = GameDate::make(1936, 1, 30, 0);
    EXPECT_EQ(diplomacy::daily(d.geo, d.w), (std::vector<Command>{cmd::ProposePact{id(0), id(1)}}));
}

TEST(DiplomacyDaily, PowerThresholds) {
    struct Case {
        std::uint64_t own;
        std::uint64_t theirs;
        bool pact;
        bool guarantee;
    };
    const Case cases[] = {
        {1, 2, false, false},  // exactly twice: no pact
        {2, 5, true, false},   {3, 1, false, false},  // exactly a third: no guarantee
        {4, 1, false, true},   {0, 0, false, false},  {0, 1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.own);
        SCOPED_TRACE(c.theirs);
        DiploWorld d = row();
        // Neighbour 0 as strong as 1: neither pact nor guarantee.
        if (c.own > 0) {
            d.division(0, 0, c.own);
            d.division(1, 2, c.own);
        }
        if (c.theirs > 0) d.division(2, 4, c.theirs);
        to_day_of(d, 1);
        std::vector<Command> expected;
        if (c.pact) expected.push_back(cmd::ProposePact{id(1), id(2)});
        if (c.guarantee) expected.push_back(cmd::SetGuarantee{id(1), id(2), true});
        EXPECT_EQ(diplomacy::daily(d.geo, d.w), expected);
    }
}

TEST(DiplomacyDaily, WhoTakesPartAndWhatHoldsThemBack) {
    // Country 1 is strong; 0 and 2 are weak, so 1 would guarantee both.
    const auto setup = [] {
        DiploWorld d = row();
        d.division(1, 2, 10);
        d.division(0, 0, 1);
        d.division(2, 4, 1);
        to_day_of(d, 1);
        return d;
    };
    const std::vector<Command> both{cmd::SetGuarantee{id(1), id(0), true}, cmd::SetGuarantee{id(1), id(2), true}};
    {
        DiploWorld d = setup();
        d.w.guarantees = {Guarantee{id(1), id(3)}};
        EXPECT_EQ(diplomacy::daily(d.geo, d.w), both) << "one guarantee given: two more on one day";
    }
    {
        DiploWorld d = setup();
        d.w.guarantees = {Guarantee{id(1), id(3)}, Guarantee{id(1), id(3)}};
        EXPECT_TRUE(diplomacy::daily(d.geo, d.w).empty()) << "two given: no more";
    }
    {
        DiploWorld d = setup();
        d.w.guarantees = {Guarantee{id(1), id(2)}};
        EXPECT_EQ(diplomacy::daily(d.geo, d.w), (std::vector<Command>{cmd::SetGuarantee{id(1), id(0), true}}));
    }
    {
        DiploWorld d = setup();
        d.war(2, 1);
        EXPECT_EQ(diplomacy::daily(d.geo, d.w), (std::vector<Command>{cmd::SetGuarantee{id(1), id(0), true}}));
    }
    {
        DiploWorld d = setup();
        d.country(1).ai = false;
        EXPECT_TRUE(diplomacy::daily(d.geo, d.w).empty()) << "human-led";
    }
    {
        // An alliance number keeps a country out while alliances are closed, not when open.
        DiploWorld d = setup();
        d.country(1).alliance = 1001;
        EXPECT_TRUE(diplomacy::daily(d.geo, d.w).empty());
        d.w.alliances_open = true;
        EXPECT_EQ(diplomacy::daily(d.geo, d.w), both);
        // Locked teams: no guarantee to a country of a team.
        d.w.teams_locked = true;
        d.country(2).alliance = 2;
        EXPECT_EQ(diplomacy::daily(d.geo, d.w), (std::vector<Command>{cmd::SetGuarantee{id(1), id(0), true}}));
    }
    {
        // Pacts: not while one binds or one is already offered.
        DiploWorld d = row();
        d.division(0, 0, 1);
        d.division(1, 2, 3);
        to_day_of(d, 0);
        EXPECT_EQ(diplomacy::daily(d.geo, d.w), (std::vector<Command>{cmd::ProposePact{id(0), id(1)}}));
        d.w.pact_offers = {PactOffer{id(1), id(0), GameDate{d.w.date.hours + 24}}};
        EXPECT_EQ(diplomacy::daily(d.geo, d.w), (std::vector<Command>{cmd::ProposePact{id(0), id(1)}}));
        d.w.pact_offers = {PactOffer{id(0), id(1), GameDate{d.w.date.hours + 24}}};
        EXPECT_TRUE(diplomacy::daily(d.geo, d.w).empty());
        d.w.pact_offers.clear();
        d.w.pacts = {Pact{id(1), id(0), GameDate{d.w.date.hours + 24}}};
        EXPECT_TRUE(diplomacy::daily(d.geo, d.w).empty());
    }
}

TEST(DiplomacyDaily, PeaceOffersInLongWars) {
    // No divisions: nobody proposes pacts or guarantees. In the war 0 against 1,
    // 1 holds half of 0's people: 0 scores -500, 1 scores 500.
    const auto setup = [](std::int64_t age) {
        DiploWorld d = row();
        d.w.date = GameDate::make(1937, 3, 1, 0);
        d.war(0, 1, age);
        d.province(1).controller = id(1);
        return d;
    };
    const Command loser = cmd::OfferPeace{id(0), id(1), PeaceTerms::KeepHeld};
    const Command winner = cmd::OfferPeace{id(1), id(0), PeaceTerms::KeepHeld};
    struct Case {
        std::int64_t age;
        std::vector<Command> expected;
    };
    const Case cases[] = {
        {720, {loser}},        {719, {}},          {721, {loser}},  {744, {}},  {60 * 24, {loser}},
        {150 * 24, {loser}},   {180 * 24, {loser, winner}},         {179 * 24, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.age);
        DiploWorld d = setup(c.age);
        EXPECT_EQ(diplomacy::daily(d.geo, d.w), c.expected);
    }
    {
        // A waiting offer, a human side or a dead one: no offer from that side.
        DiploWorld d = setup(180 * 24);
        d.w.peace_offers = {PeaceOffer{id(0), id(1), PeaceTerms::White, GameDate{d.w.date.hours + 1}}};
        EXPECT_EQ(diplomacy::daily(d.geo, d.w), (std::vector<Command>{winner}));
        d.w.peace_offers.clear();
        d.country(1).ai = false;
        EXPECT_EQ(diplomacy::daily(d.geo, d.w), (std::vector<Command>{loser}));
        d.country(0).alive = false;
        EXPECT_TRUE(diplomacy::daily(d.geo, d.w).empty());
    }
    {
        // Teams fight to the end.
        DiploWorld d = setup(720);
        d.w.teams_locked = true;
        d.country(0).alliance = 1;
        d.country(1).alliance = 2;
        EXPECT_TRUE(diplomacy::daily(d.geo, d.w).empty());
    }
    {
        // After a year an even war draws white offers from both sides, attacker
        // first; a war just short of even draws nothing.
        DiploWorld d = setup(390 * 24);
        EXPECT_EQ(diplomacy::daily(d.geo, d.w), (std::vector<Command>{loser, winner}));
        d.province(1).controller = id(0);
        d.province(3).controller = id(0);
        d.province(3).population = 100;
        d.province(2).population = 900;
        EXPECT_EQ(diplomacy::daily(d.geo, d.w), (std::vector<Command>{cmd::OfferPeace{id(0), id(1), PeaceTerms::White},
                                                                      cmd::OfferPeace{id(1), id(0), PeaceTerms::White}}));
        d.province(3).population = 101;
        d.province(2).population = 899;
        EXPECT_TRUE(diplomacy::daily(d.geo, d.w).empty());
        d.w.wars[0].since.hours += 24 * 30;  // 360 days: not yet a year
        d.province(3).population = 100;
        d.province(2).population = 900;
        EXPECT_TRUE(diplomacy::daily(d.geo, d.w).empty());
    }
}

}  // namespace
}  // namespace corvane
