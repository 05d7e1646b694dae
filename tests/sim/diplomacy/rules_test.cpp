// Diplomatic rules: the checks, the queries, peace, pacts, alliances and the
// answers of computer-run countries.

#include <gtest/gtest.h>

#include <limits>
#include <string_view>

#include "sim/diplomacy/diplomacy.hpp"
#include "sim/diplomacy_fixture.hpp"
#include "sim/world/event.hpp"

namespace corvane {
namespace {

using testing::DiploWorld;
using testing::nobody;
using testing::sea;
constexpr auto id = DiploWorld::id;
constexpr auto at = DiploWorld::at;

std::string_view sentence(const diplomacy::Check& check) { return check ? std::string_view{} : check.error(); }

/// Four countries in a row: 0 owns 0-1, 1 owns 2-3, 2 owns 4-5, 3 owns 6; sea 7
/// lies off 3 and 4.
DiploWorld row() {
    return DiploWorld({0, 0, 1, 1, 2, 2, 3, sea}, 4, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {3, 7}, {4, 7}});
}

TEST(DiplomacyRules, ChecksInOrder) {
    DiploWorld d = row();
    d.war(0, 1);
    d.country(0).alliance = 1;
    d.country(1).alliance = 2;
    d.country(2).alliance = 2;

    EXPECT_EQ(sentence(diplomacy::check_offer(d.w, id(0), id(2))), "not at war");
    EXPECT_EQ(sentence(diplomacy::check_offer(d.w, id(1), id(0))), "");
    EXPECT_EQ(sentence(diplomacy::check_relation(d.w, id(0), id(0))), "not with yourself");
    EXPECT_EQ(sentence(diplomacy::check_relation(d.w, id(1), id(0))), "already at war");
    EXPECT_EQ(sentence(diplomacy::check_relation(d.w, id(0), id(2))), "");
    EXPECT_EQ(sentence(diplomacy::check_relation(d.w, id(0), id(3))), "");

    d.w.teams_locked = true;
    EXPECT_EQ(sentence(diplomacy::check_offer(d.w, id(0), id(1))), "team wars are fought to the end");
    EXPECT_EQ(sentence(diplomacy::check_relation(d.w, id(0), id(2))), "no pacts between teams");
    EXPECT_EQ(sentence(diplomacy::check_relation(d.w, id(0), id(3))), "");
    // Being at war is told before the teams.
    EXPECT_EQ(sentence(diplomacy::check_relation(d.w, id(0), id(1))), "already at war");
    d.w.teams_locked = false;

    EXPECT_EQ(sentence(diplomacy::check_alliance(d.w, id(0), id(0))), "alliances are fixed in this game");
    d.w.alliances_open = true;
    EXPECT_EQ(sentence(diplomacy::check_alliance(d.w, id(0), id(0))), "already allies");
    EXPECT_EQ(sentence(diplomacy::check_alliance(d.w, id(1), id(2))), "already allies");
    // 2 is 1's ally, and 0 is at war with 1.
    EXPECT_EQ(sentence(diplomacy::check_alliance(d.w, id(2), id(0))), "cannot ally with an enemy");
    EXPECT_EQ(sentence(diplomacy::check_alliance(d.w, id(0), id(1))), "cannot ally with an enemy");
    // Four living countries: an alliance of two is full.
    EXPECT_EQ(sentence(diplomacy::check_alliance(d.w, id(1), id(3))), "the alliance is full");
    EXPECT_EQ(sentence(diplomacy::check_alliance(d.w, id(3), id(2))), "");
}

TEST(DiplomacyRules, AllianceLimitFollowsTheLivingCountries) {
    for (const auto& [living, limit] : {std::pair{7, 2u}, std::pair{9, 3u}}) {
        SCOPED_TRACE(living);
        std::vector<int> owners;
        for (int c = 0; c < 10; ++c) owners.push_back(c);
        DiploWorld d(owners, 10, {});
        for (int c = living; c < 10; ++c) d.country(c).alive = false;
        d.w.alliances_open = true;
        for (int c = 0; c < 10; ++c) d.country(c).alliance = static_cast<std::uint16_t>(1000 + c);
        // Members join country 0 while there is room.
        std::uint32_t joined = 1;
        for (int c = 1; c < living; ++c) {
            if (!diplomacy::check_alliance(d.w, id(0), id(c))) break;
            diplomacy::join_alliance(d.w, id(0), id(c));
            ++joined;
        }
        EXPECT_EQ(joined, limit);
        EXPECT_EQ(diplomacy::members(d.w, id(0)), limit);
        EXPECT_EQ(sentence(diplomacy::check_alliance(d.w, id(0), id(living - 1))), "the alliance is full");
    }
}

TEST(DiplomacyRules, TrucesAndPactsHoldUntilTheirHour) {
    DiploWorld d = row();
    const GameDate now = d.w.date;
    d.w.truces.push_back(Truce{id(0), id(1), GameDate{now.hours + 1}});
    d.w.pacts.push_back(Pact{id(2), id(1), now});
    d.w.pacts.push_back(Pact{id(3), id(2), GameDate{now.hours + 5}});
    EXPECT_TRUE(diplomacy::truce(d.w, id(1), id(0)));
    EXPECT_FALSE(diplomacy::truce(d.w, id(0), id(2)));
    EXPECT_FALSE(diplomacy::pact(d.w, id(1), id(2))) << "a pact ending now binds no more";
    EXPECT_TRUE(diplomacy::pact(d.w, id(2), id(3)));
    d.w.date.hours += 1;
    EXPECT_FALSE(diplomacy::truce(d.w, id(0), id(1)));
}

TEST(DiplomacyRules, WarScore) {
    DiploWorld d = row();
    // 0 takes 1's second province: half of 1's people.
    d.province(3).controller = id(0);
    EXPECT_EQ(diplomacy::war_score(d.w, id(0), id(1)), 500);
    EXPECT_EQ(diplomacy::war_score(d.w, id(1), id(0)), -500);
    // Then 1's capital: everything and the capital bonus, clamped.
    d.province(2).controller = id(0);
    EXPECT_EQ(diplomacy::war_score(d.w, id(0), id(1)), 1000);
    // Only the capital: half the people and 250.
    d.province(3).controller = id(1);
    EXPECT_EQ(diplomacy::war_score(d.w, id(0), id(1)), 750);
    // Each holds the other's capital: the bonuses cancel.
    d.province(0).controller = id(1);
    EXPECT_EQ(diplomacy::war_score(d.w, id(0), id(1)), 0);
    EXPECT_EQ(diplomacy::war_score(d.w, id(1), id(0)), 0);
    // A landless side counts one person: 3 owns nothing and holds 2's province 5.
    d.province(6).owner = std::nullopt;
    d.province(6).controller = std::nullopt;
    d.country(3).capital = at(0);
    d.province(5).controller = id(3);
    EXPECT_EQ(diplomacy::war_score(d.w, id(3), id(2)), 500);
    EXPECT_EQ(diplomacy::war_score(d.w, id(2), id(3)), -500);
}

TEST(DiplomacyRules, WarScoreNeverWraps) {
    DiploWorld d = row();
    // 0's two provinces hold 2^63 people each: their sum and its per-mille product
    // pass 64 bits.
    constexpr std::uint64_t half = std::uint64_t{1} << 63;
    d.province(0).population = half;
    d.province(1).population = half;
    d.province(1).controller = id(1);
    d.province(2).population = std::numeric_limits<std::uint64_t>::max();
    d.province(3).population = std::numeric_limits<std::uint64_t>::max();
    d.province(3).controller = id(0);
    EXPECT_EQ(diplomacy::war_score(d.w, id(0), id(1)), 0);
    EXPECT_EQ(diplomacy::war_score(d.w, id(1), id(0)), 0);
    d.province(3).controller = id(1);
    EXPECT_EQ(diplomacy::war_score(d.w, id(1), id(0)), 500);
}

TEST(DiplomacyRules, Neighbours) {
    DiploWorld d = row();
    EXPECT_EQ(diplomacy::neighbours(d.geo, d.w, id(1)), (std::vector<CountryId>{id(0), id(2)}));
    EXPECT_EQ(diplomacy::neighbours(d.geo, d.w, id(2)), (std::vector<CountryId>{id(1), id(3)}));
    // Occupation changes nothing; a dead owner next door is no neighbour.
    d.province(4).controller = id(1);
    d.country(3).alive = false;
    EXPECT_EQ(diplomacy::neighbours(d.geo, d.w, id(2)), (std::vector<CountryId>{id(1)}));
    // Across the sea there is no neighbour; a country without land has none.
    d.province(6).owner = std::nullopt;
    EXPECT_TRUE(diplomacy::neighbours(d.geo, d.w, id(3)).empty());
    // Ascending whatever the province order: 1 borders 2 before 0.
    DiploWorld e({2, 1, 0}, 3, {{0, 1}, {1, 2}});
    EXPECT_EQ(diplomacy::neighbours(e.geo, e.w, id(1)), (std::vector<CountryId>{id(0), id(2)}));
}

TEST(DiplomacyRules, GuarantorsAgainst) {
    DiploWorld d = row();
    d.w.guarantees = {Guarantee{id(3), id(2)}, Guarantee{id(1), id(2)}, Guarantee{id(0), id(2)},
                      Guarantee{id(3), id(2)}, Guarantee{id(1), id(3)}};
    EXPECT_EQ(diplomacy::guarantors_against(d.w, id(2), id(0)), (std::vector<CountryId>{id(1), id(3)}));
    // Allied with the attacker, or bound to it by a pact now: left out.
    d.country(0).alliance = 7;
    d.country(1).alliance = 7;
    d.w.pacts.push_back(Pact{id(0), id(3), GameDate{d.w.date.hours + 1}});
    EXPECT_TRUE(diplomacy::guarantors_against(d.w, id(2), id(0)).empty());
    // A lapsed pact no longer holds the guarantor back; a dead one never joins.
    d.w.pacts.back().until = d.w.date;
    EXPECT_EQ(diplomacy::guarantors_against(d.w, id(2), id(0)), (std::vector<CountryId>{id(3)}));
    d.country(3).alive = false;
    EXPECT_TRUE(diplomacy::guarantors_against(d.w, id(2), id(0)).empty());
}

TEST(DiplomacyRules, PactsAndAlliancesReplaceAndDrop) {
    DiploWorld d = row();
    const std::int64_t now = d.w.date.hours;
    d.w.pacts = {Pact{id(1), id(0), GameDate{now + 5}}, Pact{id(2), id(3), GameDate{now + 6}}};
    d.w.pact_offers = {PactOffer{id(0), id(1), GameDate{now + 1}}, PactOffer{id(2), id(1), GameDate{now + 2}},
                       PactOffer{id(1), id(0), GameDate{now + 3}}};
    EXPECT_EQ(diplomacy::sign_pact(d.w, id(0), id(1)), (ev::PactSigned{id(0), id(1)}));
    EXPECT_EQ(d.w.pacts, (std::vector<Pact>{Pact{id(2), id(3), GameDate{now + 6}},
                                            Pact{id(0), id(1), GameDate{now + 17520}}}));
    EXPECT_EQ(d.w.pact_offers, (std::vector<PactOffer>{PactOffer{id(2), id(1), GameDate{now + 2}}}));

    d.country(0).alliance = 4;
    d.country(1).alliance = 9;
    d.country(2).alliance = 9;
    d.w.alliance_offers = {PactOffer{id(1), id(0), GameDate{now}}, PactOffer{id(3), id(0), GameDate{now}},
                           PactOffer{id(0), id(1), GameDate{now}}};
    EXPECT_EQ(diplomacy::join_alliance(d.w, id(0), id(1)), (ev::AllianceJoined{id(1), id(0)}));
    EXPECT_EQ(d.country(1).alliance, 4);
    EXPECT_EQ(d.country(2).alliance, 9) << "former allies keep their number";
    EXPECT_EQ(d.w.alliance_offers, (std::vector<PactOffer>{PactOffer{id(3), id(0), GameDate{now}}}));
    // Joining a country without an alliance takes none.
    diplomacy::join_alliance(d.w, id(3), id(2));
    EXPECT_EQ(d.country(2).alliance, std::nullopt);
}

TEST(DiplomacyRules, KeepHeldPeaceLeavesThirdCountriesAlone) {
    DiploWorld d = row();
    d.war(0, 1);
    d.war(2, 0);
    d.war(1, 0);
    d.province(3).controller = id(0);  // 1's land held by 0
    d.province(1).controller = id(1);  // 0's land held by 1
    d.province(0).controller = id(2);  // 0's land held by a third country
    d.w.truces.push_back(Truce{id(1), id(0), GameDate{0}});
    d.w.peace_offers = {PeaceOffer{id(1), id(0), PeaceTerms::White, d.w.date},
                        PeaceOffer{id(2), id(0), PeaceTerms::White, d.w.date}};
    const ev::PeaceMade made = diplomacy::make_peace(d.geo, d.w, id(0), id(1), PeaceTerms::KeepHeld);
    EXPECT_EQ(made, (ev::PeaceMade{id(0), id(1), PeaceTerms::KeepHeld}));
    EXPECT_EQ(d.province(3).owner, id(0));
    EXPECT_EQ(d.province(1).owner, id(1));
    EXPECT_EQ(d.province(0).owner, id(0));
    EXPECT_EQ(d.province(0).controller, id(2));
    EXPECT_EQ(d.w.wars, (std::vector<War>{War{id(2), id(0), d.w.date}}));
    EXPECT_EQ(d.w.truces, (std::vector<Truce>{Truce{id(0), id(1), GameDate{d.w.date.hours + 8760}}}));
    EXPECT_EQ(d.w.peace_offers.size(), 1u);
    EXPECT_EQ(d.w.peace_offers[0].from, id(2));
}

TEST(DiplomacyRules, WhitePeaceSendsForcesHome) {
    // 0 owns 0, 1 and 4; 1 owns 2 and 3 (a port off sea 5, and sea 6 beyond).
    DiploWorld d({0, 0, 1, 1, 0, sea, sea}, 2, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {3, 6}, {3, 5}, {4, 5}});
    d.war(0, 1);
    d.province(2).controller = id(0);
    Division& near_one = d.division(0, 2);
    near_one.movement = Movement{{at(3)}, 500};
    d.division(0, 3);  // 3 lies 10 from province 4 and 20 from 1: goes to 4.
    d.division(0, 1);  // at home: stays
    d.division(1, 1);  // 1's division in 0's land goes home to 2
    Fleet f;
    f.id = FleetId{0};
    f.owner = id(0);
    f.location = at(3);
    f.ships = {2};
    f.movement = Movement{{at(5)}, 10};
    d.w.fleets.push_back(f);
    f.id = FleetId{1};
    f.location = at(6);
    d.w.fleets.push_back(f);  // at sea: never moves

    diplomacy::make_peace(d.geo, d.w, id(1), id(0), PeaceTerms::White);
    EXPECT_EQ(d.province(2).controller, id(1));
    EXPECT_EQ(d.w.divisions[0].location, at(1));
    EXPECT_EQ(d.w.divisions[0].movement, std::nullopt);
    EXPECT_EQ(d.w.divisions[1].location, at(4));
    EXPECT_EQ(d.w.divisions[2].location, at(1));
    EXPECT_EQ(d.w.divisions[3].location, at(2));
    EXPECT_EQ(d.w.fleets[0].location, at(5)) << "the lowest sea zone next to the port";
    EXPECT_EQ(d.w.fleets[0].movement, std::nullopt);
    EXPECT_EQ(d.w.fleets[1].location, at(6));
    EXPECT_TRUE(d.w.fleets[1].movement.has_value());
    EXPECT_TRUE(d.w.wars.empty());
}

TEST(DiplomacyRules, GoHomeTiesAndEdges) {
    // Province 2 (1's) lies exactly between 0's provinces 1 and 3: the lower id wins.
    DiploWorld d({nobody, 0, 1, 0, 1}, 2, {{1, 2}, {2, 3}, {3, 4}});
    d.division(0, 2);
    d.division(0, 4);
    diplomacy::go_home(d.geo, d.w, id(0), id(1));
    EXPECT_EQ(d.w.divisions[0].location, at(1));
    EXPECT_EQ(d.w.divisions[1].location, at(3));
    // A country without land moves nothing; a port without a sea neighbour keeps its fleet.
    d.division(1, 1);
    for (ProvinceState& p : d.w.provinces) {
        if (p.owner == id(1)) p.owner = std::nullopt;
    }
    diplomacy::go_home(d.geo, d.w, id(1), id(0));
    EXPECT_EQ(d.w.divisions[2].location, at(1));
    Fleet f;
    f.owner = id(1);
    f.location = at(3);
    d.w.fleets.push_back(f);
    d.province(4).owner = id(1);
    diplomacy::go_home(d.geo, d.w, id(1), id(0));
    EXPECT_EQ(d.w.fleets[0].location, at(3));
}

TEST(DiplomacyRules, ComputerAnswersToPeace) {
    DiploWorld d = row();
    d.war(1, 0, 100 * 24);
    // Score 80 for the computer country 0: 8 % of 1's people held, nothing lost.
    d.province(2).population = 80;
    d.province(3).population = 920;
    d.province(2).controller = id(0);
    d.country(1).capital = at(3);
    ASSERT_EQ(diplomacy::war_score(d.w, id(0), id(1)), 80);
    EXPECT_TRUE(diplomacy::ai_accepts(d.w, id(0), id(1), PeaceTerms::White));
    EXPECT_FALSE(diplomacy::ai_accepts(d.w, id(0), id(1), PeaceTerms::KeepHeld));
    // Score 150: a KeepHeld peace at any age.
    d.province(2).population = 150;
    d.province(3).population = 850;
    d.w.wars[0].since = d.w.date;
    ASSERT_EQ(diplomacy::war_score(d.w, id(0), id(1)), 150);
    EXPECT_TRUE(diplomacy::ai_accepts(d.w, id(0), id(1), PeaceTerms::KeepHeld));
    EXPECT_FALSE(diplomacy::ai_accepts(d.w, id(0), id(1), PeaceTerms::White));

    struct Case {
        std::int64_t score;
        std::int64_t days;
        bool keep_held;
        bool white;
    };
    const Case cases[] = {
        {-300, 0, true, true},  {-299, 0, false, true},   {-200, 0, false, true},  {-199, 0, false, false},
        {-150, 365, true, true}, {-150, 364, false, true}, {-149, 400, false, true}, {100, 90, false, true},
        {100, 89, false, false}, {101, 400, false, false}, {149, 0, false, false},  {1000, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.score);
        SCOPED_TRACE(c.days);
        // The computer country 0 loses (or wins) that share of its own (or 1's) people.
        DiploWorld e = row();
        e.war(0, 1, c.days * 24 + 23);
        if (c.score < 0) {
            e.province(0).population = static_cast<std::uint64_t>(1000 + c.score);
            e.province(1).population = static_cast<std::uint64_t>(-c.score);
            e.province(1).controller = id(1);
        } else {
            e.province(2).population = static_cast<std::uint64_t>(c.score);
            e.province(3).population = static_cast<std::uint64_t>(1000 - c.score);
            e.province(2).controller = id(0);
            e.country(1).capital = at(3);
        }
        ASSERT_EQ(diplomacy::war_score(e.w, id(0), id(1)), c.score);
        EXPECT_EQ(diplomacy::ai_accepts(e.w, id(0), id(1), PeaceTerms::KeepHeld), c.keep_held);
        EXPECT_EQ(diplomacy::ai_accepts(e.w, id(0), id(1), PeaceTerms::White), c.white);
    }
}

TEST(DiplomacyRules, MilitaryPower) {
    DiploWorld d = row();
    d.division(0, 0);
    const std::uint64_t one = diplomacy::military_power(d.w, id(0));
    d.division(0, 1, 2);
    d.division(0, 1, 5, 24);  // still training: does not count
    d.division(2, 4, 3);
    EXPECT_GT(one, 0u);
    EXPECT_EQ(diplomacy::military_power(d.w, id(0)), 3 * one);
    EXPECT_EQ(diplomacy::military_power(d.w, id(1)), 0u);
    EXPECT_EQ(diplomacy::military_powers(d.w), (std::vector<std::uint64_t>{3 * one, 0, 3 * one, 0}));
    for (std::uint16_t c = 0; c < 4; ++c) {
        EXPECT_EQ(diplomacy::military_powers(d.w)[c], diplomacy::military_power(d.w, CountryId{c}));
    }
}

TEST(DiplomacyRules, ComputerAnswersToPactsAndAlliances) {
    DiploWorld d = row();
    // No divisions at all: both powers 0, yes.
    EXPECT_TRUE(diplomacy::ai_accepts_pact(d.w, id(0), id(1)));
    EXPECT_TRUE(diplomacy::ai_accepts_alliance(d.w, id(0), id(1)));
    d.division(0, 0, 10);
    d.division(1, 2, 7);
    EXPECT_TRUE(diplomacy::ai_accepts_pact(d.w, id(0), id(1))) << "seven tenths is enough";
    EXPECT_FALSE(diplomacy::ai_accepts_alliance(d.w, id(0), id(1)));
    d.w.divisions[1].template_.stats.attack -= 1;
    EXPECT_FALSE(diplomacy::ai_accepts_pact(d.w, id(0), id(1)));
    // At war with anyone: every pact is welcome.
    d.war(3, 0);
    EXPECT_TRUE(diplomacy::ai_accepts_pact(d.w, id(0), id(1)));
    // A proposer fighting the computer country's enemy is welcome in its alliance.
    EXPECT_FALSE(diplomacy::ai_accepts_alliance(d.w, id(0), id(1)));
    d.war(1, 3);
    EXPECT_TRUE(diplomacy::ai_accepts_alliance(d.w, id(0), id(1)));
}

}  // namespace
}  // namespace corvane
