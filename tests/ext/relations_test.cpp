// The relation queries of the game class, called by name through the engine on
// a game object running the small theatre of war with hand-made diplomatic
// records: truces and pacts by days left, offers addressed to a country, a
// relation seen from either side, wars, alliances and the two checks that
// answer with the rule's own sentence.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "ext/game_fixture.hpp"
#include "sim/economy/economy.hpp"
#include "sim/game/simulation.hpp"
#include "sim/war_fixture.hpp"

namespace corvane::ext {
namespace {

using engine::Array;
using engine::Dictionary;
using engine::PackedInt64Array;
using engine::Variant;
using testing::WarFixture;

constexpr CountryId A = WarFixture::A;
constexpr CountryId B = WarFixture::B;
constexpr CountryId C = WarFixture::C;
constexpr CountryId N = WarFixture::N;

class Relations : public fixture::EngineTest {
protected:
    static const WarFixture& theatre() {
        static const WarFixture fixture;
        return fixture;
    }

    /// A game object running the theatre's world, changed by `edit` first.
    template <class Edit>
    static Variant theatre_game(Edit edit) {
        WorldState world = theatre().world();
        edit(world);
        Variant g = make_game();
        game(g).sim =
            std::make_unique<Simulation>(theatre().geo(), std::move(world), std::vector<Command>{}, theatre().content);
        return g;
    }

    /// The hour `hours` from the theatre's start.
    static GameDate in(std::int64_t hours) { return GameDate{theatre().world().date.hours + hours}; }

    static std::string text(const Variant& v) { return engine::to_text(v); }
};

TEST_F(Relations, TrucesAndPactsCountWholeDaysLeftFromEitherSide) {
    const Variant g = theatre_game([](WorldState& w) {
        w.truces = {Truce{A, B, in(47)}, Truce{C, A, in(30 * 24)}, Truce{A, C, in(100 * 24 + 5)}, Truce{A, N, in(0)},
                    Truce{B, N, in(-30)}};
        w.pacts = {Pact{B, C, in(23)}, Pact{C, B, in(24)}};
    });
    const std::vector<std::tuple<int, int, int>> truces = {
        {0, 1, 1},   {1, 0, 1},    // 47 hours: one whole day
        {0, 2, 100}, {2, 0, 100},  // two truces listed: the longer
        {0, 3, 0},                 // ends now
        {1, 3, 0},                 // ended, still listed
        {2, 3, 0},                 // none
    };
    for (const auto& [a, b, days] : truces) {
        EXPECT_EQ(call(g, "truce_days", {a, b}), Variant(days)) << a << " " << b;
    }
    EXPECT_EQ(
        text(call(g, "relation_info", {1, 2})),
        text(Dictionary{
            {"pact_days", 1}, {"pact_offered", false}, {"guaranteed", false}, {"guarantors", PackedInt64Array{}}}));
}

TEST_F(Relations, OffersAddressedToTheCountryInListOrder) {
    const Variant g = theatre_game([](WorldState& w) {
        w.alliance_offers = {PactOffer{B, A, in(720)}, PactOffer{A, C, in(700)}, PactOffer{N, A, in(10)}};
        w.pact_offers = {PactOffer{C, A, in(49)}, PactOffer{A, B, in(720)}};
        w.peace_offers = {PeaceOffer{B, A, PeaceTerms::White, in(480)}, PeaceOffer{A, B, PeaceTerms::White, in(5)},
                          PeaceOffer{C, A, PeaceTerms::KeepHeld, in(-1)}};
    });
    EXPECT_EQ(text(call(g, "alliance_offers", {0})),
              R"([{ "from": 1, "days_left": 30 }, { "from": 3, "days_left": 0 }])");
    EXPECT_EQ(text(call(g, "alliance_offers", {2})), R"([{ "from": 0, "days_left": 29 }])");
    EXPECT_EQ(text(call(g, "pact_offers", {0})), R"([{ "from": 2, "days_left": 2 }])");
    EXPECT_EQ(text(call(g, "peace_offers", {0})),
              R"([{ "from": 1, "white": true, "days_left": 20 }, { "from": 2, "white": false, "days_left": 0 }])");
    // Offers a country made itself, or none at all.
    EXPECT_EQ(call(g, "pact_offers", {3}), Variant(Array{}));
    EXPECT_EQ(call(g, "peace_offers", {2}), Variant(Array{}));
    EXPECT_EQ(call(g, "alliance_offers", {-1}), Variant(Array{}));
}

TEST_F(Relations, ARelationFromEachSide) {
    const Variant g = theatre_game([](WorldState& w) {
        w.pacts = {Pact{B, A, in(10 * 24)}};
        w.pact_offers = {PactOffer{A, B, in(720)}};
        w.guarantees = {Guarantee{C, B}, Guarantee{A, B}, Guarantee{B, N}};
    });
    EXPECT_EQ(
        text(call(g, "relation_info", {0, 1})),
        text(Dictionary{
            {"pact_days", 10}, {"pact_offered", true}, {"guaranteed", true}, {"guarantors", PackedInt64Array{2, 0}}}));
    EXPECT_EQ(
        text(call(g, "relation_info", {1, 0})),
        text(Dictionary{
            {"pact_days", 10}, {"pact_offered", false}, {"guaranteed", false}, {"guarantors", PackedInt64Array{}}}));
}

TEST_F(Relations, WarsAlliancesAndScores) {
    const Variant g = theatre_game([](WorldState& w) {
        testing::declare_war(w, A, B);
        testing::ally(w, {A, C}, 1);
        w.alliances_open = true;
    });
    EXPECT_EQ(call(g, "at_war", {0, 1}), Variant(true));
    EXPECT_EQ(call(g, "at_war", {1, 0}), Variant(true));
    EXPECT_EQ(call(g, "at_war", {65536, 1}), Variant(true));  // the low 16 bits name A
    EXPECT_EQ(call(g, "at_war", {-1, 1}), Variant(false));
    EXPECT_EQ(call(g, "at_war", {0, -65535}), Variant(false));  // negative before narrowing
    EXPECT_EQ(call(g, "at_war", {2, 1}), Variant(false));

    EXPECT_EQ(call(g, "alliance_members", {2}), Variant(PackedInt64Array{2, 0}));
    EXPECT_EQ(call(g, "alliance_members", {3}), Variant(PackedInt64Array{3}));

    EXPECT_EQ(call(g, "alliance_blocked", {3, 0}), Variant(""));
    EXPECT_EQ(call(g, "alliance_blocked", {0, 3}), Variant("the alliance is full"));  // 2 of 4 countries
    EXPECT_EQ(call(g, "alliance_blocked", {0, 2}), Variant("already allies"));
    EXPECT_EQ(call(g, "alliance_blocked", {2, 1}), Variant("cannot ally with an enemy"));

    EXPECT_EQ(call(g, "war_score", {0, 1}), Variant(0));
    game(g).sim->state.province(theatre().b_cap).controller = A;
    EXPECT_EQ(call(g, "war_score", {0, 1}), Variant(250));  // B's capital, nobody's population
    EXPECT_EQ(call(g, "war_score", {1, 0}), Variant(-250));
    EXPECT_EQ(driver().take_errors(), std::vector<std::string>{});

    // Queries that read a country that does not exist end the call; the object
    // keeps answering.
    const std::vector<std::pair<std::string, std::vector<Variant>>> failing = {
        {"war_score", {9, 0}},         {"war_score", {0, -1}},         {"alliance_members", {4}},
        {"alliance_blocked", {0, 70}}, {"alliance_blocked", {70, 70}},
    };
    for (const auto& [method, args] : failing) {
        const auto r = driver().call(g, method, args);
        EXPECT_EQ(r.error.kind, engine::CallErrorKind::BodyFailed) << method;
        EXPECT_EQ(driver().take_errors().size(), 1u) << method;
    }
    EXPECT_EQ(call(g, "war_score", {1, 0}), Variant(-250));
}

TEST_F(Relations, ClosedAlliancesBlockEveryPair) {
    const Variant g = theatre_game([](WorldState&) {});
    EXPECT_EQ(call(g, "alliances_open"), Variant(false));
    for (const auto& [a, b] : std::vector<std::pair<int, int>>{{0, 3}, {0, 0}, {-1, 500}}) {
        EXPECT_EQ(call(g, "alliance_blocked", {a, b}), Variant("alliances are fixed in this game"));
    }
}

TEST_F(Relations, CanBuildAnswersWithTheConstructionRule) {
    const Variant g = theatre_game([](WorldState& w) { w.provinces[theatre().b_port.index()].controller = A; });
    const WarFixture& t = theatre();
    const auto state_of = [&](ProvinceId p) {
        return static_cast<std::int64_t>(t.geo().provinces[p.index()].state->value);
    };
    const std::int64_t a_home = state_of(t.a_cap);
    const std::int64_t b_coast = state_of(t.b_port);
    const std::int64_t kinds = static_cast<std::int64_t>(t.content->constructions.size());

    EXPECT_EQ(call(g, "can_build", {0, -1, 0}), Variant(std::string(economy::no_such_state)));
    EXPECT_EQ(call(g, "can_build", {0, a_home, kinds}), Variant(std::string(economy::no_such_construction)));
    EXPECT_EQ(call(g, "can_build", {1, b_coast, 0}), Variant(std::string(economy::occupied)));
    EXPECT_EQ(call(g, "can_build", {0, b_coast, 0}), Variant(std::string(economy::not_owned)));
    // A negative kind is kind 0, whatever the answer for it.
    for (const std::int64_t state : {a_home, b_coast, std::int64_t{-1}}) {
        EXPECT_EQ(call(g, "can_build", {0, state, -1}), call(g, "can_build", {0, state, 0}));
    }
    // A civilian factory (kind 0) in A's own state with free slots.
    EXPECT_EQ(call(g, "can_build", {0, a_home, 0}), Variant(""));
    EXPECT_EQ(call(g, "can_build", {65536, a_home, -7}), Variant(""));
}

}  // namespace
}  // namespace corvane::ext
