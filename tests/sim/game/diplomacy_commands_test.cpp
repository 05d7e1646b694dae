// The diplomatic commands: war, peace, pacts, alliances and guarantees, with
// their refusals, events and the order of the lists they keep.

#include <gtest/gtest.h>

#include <memory>

#include "sim/content/content.hpp"
#include "sim/diplomacy/diplomacy.hpp"
#include "sim/diplomacy_fixture.hpp"
#include "sim/game/simulation.hpp"

namespace corvane {
namespace {

using testing::DiploWorld;
using testing::sea;
// Shorthand for the country ids used throughout; id(9) lies beyond the six countries of six() and
// so names none.
constexpr auto id = DiploWorld::id;

/// A simulation of a hand-built world; handlers read no content.
struct Game {
    Simulation sim;
    // One report is shared by every run, so events pile up across commands: tests read back() for
    // the latest one, or assign TickReport{} first when they compare the whole list.
    TickReport report;

    // Passes an empty third argument and a default-built content, so what these tests see comes
    // from the hand-built world alone.
    explicit Game(DiploWorld d)
        : sim(std::move(d.geo), std::move(d.w), {}, std::make_shared<const content::Content>()) {}

    WorldState& w() { return sim.state; }
    Country& country(int c) { return sim.state.countries[static_cast<std::size_t>(c)]; }
    // Maps success to an empty view and a refusal to its sentence, so every check can compare with
    // "" or with the expected text.
    std::string_view run(const Command& c) {
        const Result<Ok, std::string_view> r = sim.apply(c, report);
        return r ? std::string_view{} : r.error();
    }
    std::int64_t now() const { return sim.state.date.hours; }
};

/// Six human-led countries, each owning one province of a row, and a sea.
DiploWorld six() {
    // Province i belongs to country i and province 6 is sea; each pair joins a province to the
    // next, so countries touch only their neighbours along the row.
    DiploWorld d({0, 1, 2, 3, 4, 5, sea}, 6, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}});
    return d;
}

TEST(DiplomacyCommands, DeclareWarDrawsInAlliancesAndGuarantors) {
    // A=0 allied with B=1; C=2 allied with D=3; E=4 guarantees C.
    Game g(six());
    g.country(0).alliance = 1;
    g.country(1).alliance = 1;
    g.country(2).alliance = 2;
    g.country(3).alliance = 2;
    g.w().guarantees = {Guarantee{id(4), id(2)}};
    ASSERT_EQ(g.run(cmd::DeclareWar{id(0), id(2)}), "");
    // Attacker side first: 0 and then its ally 1, each against 2, then 2's ally 3, then 4, the
    // guarantor of 2; the events follow the wars one for one, all dated now.
    const std::pair<int, int> pairs[] = {{0, 2}, {0, 3}, {0, 4}, {1, 2}, {1, 3}, {1, 4}};
    ASSERT_EQ(g.w().wars.size(), 6u);
    ASSERT_EQ(g.report.events.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(g.w().wars[i], (War{id(pairs[i].first), id(pairs[i].second), g.w().date}));
        EXPECT_EQ(g.report.events[i], Event{(ev::WarDeclared{id(pairs[i].first), id(pairs[i].second)})});
    }
}

TEST(DiplomacyCommands, DeclareWarSkipsPairsAlreadyAtWarAndHeldBackGuarantors) {
    Game g(six());
    g.country(0).alliance = 1;
    g.country(1).alliance = 1;
    g.country(5).alliance = 1;
    g.w().wars = {War{id(2), id(1), GameDate{0}}};
    // 5 is in the attacker's alliance, 3 bound to 0 by a pact, 4 free.
    g.w().guarantees = {Guarantee{id(5), id(2)}, Guarantee{id(3), id(2)}, Guarantee{id(4), id(2)}};
    // The pact runs until one hour past now, so it still holds when the war is declared.
    g.w().pacts = {Pact{id(3), id(0), GameDate{g.now() + 1}}};
    ASSERT_EQ(g.run(cmd::DeclareWar{id(0), id(2)}), "");
    // The old war stays first and the new ones follow, attackers 0, 1, 5 each against 2 and 4: 1
    // and 2 are already at war so that pair is skipped, 5 fights for its alliance instead of its
    // guarantee, and 3, bound to 0 by the pact, joins neither side.
    EXPECT_EQ(g.w().wars, (std::vector<War>{War{id(2), id(1), GameDate{0}}, War{id(0), id(2), g.w().date},
                                            War{id(0), id(4), g.w().date}, War{id(1), id(4), g.w().date},
                                            War{id(5), id(2), g.w().date}, War{id(5), id(4), g.w().date}}));
    // Five new wars and one event each; the skipped pair adds none.
    EXPECT_EQ(g.report.events.size(), 5u);
}

TEST(DiplomacyCommands, RefusalsChangeNothing) {
    // Built anew for each case: 4 is computer-run, 0 and 1 allied, 3 dead, 0 at war with 2, the
    // truce of 5 with 0 and the pact of 0 with 4 running one hour past now, 0 guaranteeing 5, and
    // 2's peace offer to 0 standing.
    const auto setup = [] {
        DiploWorld d = six();
        d.country(4).ai = true;
        d.country(0).alliance = 1;
        d.country(1).alliance = 1;
        d.country(3).alive = false;
        d.war(0, 2);
        d.w.truces = {Truce{id(5), id(0), GameDate{d.w.date.hours + 1}}};
        d.w.pacts = {Pact{id(0), id(4), GameDate{d.w.date.hours + 1}}};
        d.w.guarantees = {Guarantee{id(0), id(5)}};
        d.w.peace_offers = {PeaceOffer{id(2), id(0), PeaceTerms::White, GameDate{d.w.date.hours + 9}}};
        return d;
    };
    struct Case {
        Command command;
        std::string_view sentence;
    };
    // The pact is listed as 0 with 4 yet refuses 4's war on 0; 5 is guaranteed by 0, not by 1, so
    // 1 has no guarantee to drop; a guarantee between 0 and 2 is refused whichever of them gives
    // it.
    const Case cases[] = {
        {cmd::DeclareWar{id(9), id(2)}, "no such country"},
        {cmd::DeclareWar{id(3), id(2)}, "country no longer exists"},
        {cmd::DeclareWar{id(0), id(3)}, "country no longer exists"},
        {cmd::DeclareWar{id(0), id(0)}, "cannot declare war on yourself"},
        {cmd::DeclareWar{id(2), id(0)}, "already at war"},
        {cmd::DeclareWar{id(1), id(0)}, "cannot declare war on an ally"},
        {cmd::DeclareWar{id(0), id(5)}, "a truce holds"},
        {cmd::DeclareWar{id(4), id(0)}, "a non-aggression pact holds"},
        {cmd::OfferPeace{id(0), id(1), PeaceTerms::White}, "not at war"},
        {cmd::ProposePact{id(0), id(0)}, "not with yourself"},
        {cmd::ProposePact{id(0), id(2)}, "already at war"},
        {cmd::CancelPact{id(1), id(4)}, "no such pact"},
        {cmd::ProposeAlliance{id(4), id(5)}, "alliances are fixed in this game"},
        {cmd::LeaveAlliance{id(0)}, "alliances are fixed in this game"},
        {cmd::SetGuarantee{id(1), id(5), false}, "no such guarantee"},
        {cmd::SetGuarantee{id(0), id(2), true}, "already at war"},
        {cmd::SetGuarantee{id(2), id(0), true}, "already at war"},
        {cmd::AnswerPeace{id(0), id(1), true}, "no such offer"},
        {cmd::AnswerPact{id(0), id(9), true}, "no such offer"},
        {cmd::AnswerAlliance{id(0), id(1), false}, "no such offer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sentence);
        Game g(setup());
        const std::uint64_t before = g.sim.checksum();
        // Sent twice: a refusal leaves nothing behind that could change the second answer.
        EXPECT_EQ(g.run(c.command), c.sentence);
        EXPECT_EQ(g.run(c.command), c.sentence);
        // Same checksum and an empty report: no refused command touches the world or tells an
        // event.
        EXPECT_EQ(g.sim.checksum(), before);
        EXPECT_EQ(g.report, TickReport{});
    }
    {
        Game g(setup());
        // With alliances open the alliance commands reach their own checks instead of the
        // fixed-alliance refusal; 2 is refused as 0's enemy in the war of the setup.
        g.w().alliances_open = true;
        EXPECT_EQ(g.run(cmd::LeaveAlliance{id(4)}), "no alliance to leave");
        EXPECT_EQ(g.run(cmd::ProposeAlliance{id(2), id(0)}), "cannot ally with an enemy");
        // With teams locked, countries of different alliance numbers count as teams: 0 (alliance
        // 1) may not offer peace to 2 (now 2), nor sign a pact with 5 (now 3).
        g.w().teams_locked = true;
        g.country(2).alliance = 2;
        EXPECT_EQ(g.run(cmd::OfferPeace{id(0), id(2), PeaceTerms::White}), "team wars are fought to the end");
        g.country(5).alliance = 3;
        EXPECT_EQ(g.run(cmd::ProposePact{id(0), id(5)}), "no pacts between teams");
    }
    {
        // A pact or truce ending now holds nothing back.
        Game g(setup());
        // An end equal to the date no longer binds, while the setup's end one hour later still
        // refused both wars.
        g.w().pacts[0].until = g.w().date;
        g.w().truces[0].until = g.w().date;
        EXPECT_EQ(g.run(cmd::DeclareWar{id(4), id(0)}), "");
        EXPECT_EQ(g.run(cmd::DeclareWar{id(0), id(5)}), "");
    }
}

TEST(DiplomacyCommands, OffersReplaceAndAppend) {
    Game g(six());
    g.w().wars = {War{id(0), id(1), GameDate{0}}, War{id(2), id(0), GameDate{0}}};
    // Offers run 720 hours from when they are made; taken before the clock moves so the first
    // three keep this expiry.
    const GameDate first{g.now() + 720};
    ASSERT_EQ(g.run(cmd::OfferPeace{id(0), id(1), PeaceTerms::White}), "");
    ASSERT_EQ(g.run(cmd::OfferPeace{id(1), id(0), PeaceTerms::White}), "");
    ASSERT_EQ(g.run(cmd::OfferPeace{id(0), id(2), PeaceTerms::White}), "");
    // Moving the clock shows that a repeated offer gets a fresh expiry instead of keeping the old
    // one.
    g.w().date.hours += 5;
    ASSERT_EQ(g.run(cmd::OfferPeace{id(0), id(1), PeaceTerms::KeepHeld}), "");
    // 0's second offer to 1 removed its first and went to the end with the new terms and date; 1's
    // offer to 0 stays, since each direction is a separate offer.
    EXPECT_EQ(g.w().peace_offers, (std::vector<PeaceOffer>{PeaceOffer{id(1), id(0), PeaceTerms::White, first},
                                                           PeaceOffer{id(0), id(2), PeaceTerms::White, first},
                                                           PeaceOffer{id(0), id(1), PeaceTerms::KeepHeld,
                                                                      GameDate{g.now() + 720}}}));
    EXPECT_EQ(g.report.events.back(), Event{(ev::PeaceOffered{id(0), id(1), PeaceTerms::KeepHeld})});

    // 5 proposes to 3, 4 and 3 again: the repeat drops the first offer to 3 and appends, while 3's
    // own proposal to 5 is a separate entry.
    for (const int to : {3, 4, 3}) ASSERT_EQ(g.run(cmd::ProposePact{id(5), id(to)}), "");
    ASSERT_EQ(g.run(cmd::ProposePact{id(3), id(5)}), "");
    EXPECT_EQ(g.w().pact_offers, (std::vector<PactOffer>{PactOffer{id(5), id(4), GameDate{g.now() + 720}},
                                                         PactOffer{id(5), id(3), GameDate{g.now() + 720}},
                                                         PactOffer{id(3), id(5), GameDate{g.now() + 720}}}));
    EXPECT_EQ(g.report.events.back(), Event{(ev::PactProposed{id(3), id(5)})});

    g.w().alliances_open = true;
    // Distinct numbers, so no two countries are allied yet; alliance offers are kept as PactOffer
    // entries and follow the same replace-and-append rule.
    for (int c = 0; c < 6; ++c) g.country(c).alliance = static_cast<std::uint16_t>(1000 + c);
    for (const int to : {4, 5, 4}) ASSERT_EQ(g.run(cmd::ProposeAlliance{id(3), id(to)}), "");
    EXPECT_EQ(g.w().alliance_offers, (std::vector<PactOffer>{PactOffer{id(3), id(5), GameDate{g.now() + 720}},
                                                             PactOffer{id(3), id(4), GameDate{g.now() + 720}}}));

    // Only the drop and re-add of 5 decide the final order: once removed, 5's guarantee comes back
    // behind 4's.
    for (const auto& [to, on] : {std::pair{5, true}, {4, true}, {5, true}, {5, false}, {5, true}}) {
        ASSERT_EQ(g.run(cmd::SetGuarantee{id(3), id(to), on}), "");
    }
    EXPECT_EQ(g.w().guarantees, (std::vector<Guarantee>{Guarantee{id(3), id(4)}, Guarantee{id(3), id(5)}}));

    // Accepting the pact offer 5 → 3: the offers between them, both ways, go.
    ASSERT_EQ(g.run(cmd::AnswerPact{id(3), id(5), true}), "");
    EXPECT_EQ(g.w().pact_offers, (std::vector<PactOffer>{PactOffer{id(5), id(4), GameDate{g.now() + 720}}}));
    // The pact is listed offerer first and runs 17520 hours, 730 days, from now.
    EXPECT_EQ(g.w().pacts, (std::vector<Pact>{Pact{id(5), id(3), GameDate{g.now() + 17520}}}));
    EXPECT_EQ(g.report.events.back(), Event{(ev::PactSigned{id(5), id(3)})});
}

TEST(DiplomacyCommands, AnswersUseUpTheOffer) {
    Game g(six());
    g.w().wars = {War{id(0), id(1), GameDate{0}}};
    ASSERT_EQ(g.run(cmd::OfferPeace{id(0), id(1), PeaceTerms::White}), "");
    ASSERT_EQ(g.run(cmd::OfferPeace{id(1), id(0), PeaceTerms::White}), "");
    g.w().wars.clear();
    // After the war ended: refused, but the offer is gone.
    EXPECT_EQ(g.run(cmd::AnswerPeace{id(1), id(0), true}), "not at war");
    EXPECT_EQ(g.run(cmd::AnswerPeace{id(1), id(0), true}), "no such offer");
    // A refusal needs no war.
    EXPECT_EQ(g.run(cmd::AnswerPeace{id(0), id(1), false}), "");
    EXPECT_EQ(g.report.events.back(), Event{(ev::PeaceRefused{id(1), id(0)})});
    // Both offers are gone: 0's answered above and 1's refused here.
    EXPECT_TRUE(g.w().peace_offers.empty());

    // An accepted peace: truce, borders changed, the land back.
    g.w().wars = {War{id(0), id(1), GameDate{0}}};
    // 0 occupies 1's only province, so the white peace has land to hand back to its owner.
    g.w().provinces[1].controller = id(0);
    ASSERT_EQ(g.run(cmd::OfferPeace{id(0), id(1), PeaceTerms::White}), "");
    // Cleared so the peace's events can be compared as the whole list.
    g.report = TickReport{};
    ASSERT_EQ(g.run(cmd::AnswerPeace{id(1), id(0), true}), "");
    EXPECT_TRUE(g.report.borders_changed);
    EXPECT_EQ(g.report.events, (std::vector<Event>{ev::PeaceMade{id(0), id(1), PeaceTerms::White}}));
    EXPECT_EQ(g.w().provinces[1].controller, id(1));
    EXPECT_TRUE(diplomacy::truce(g.w(), id(1), id(0)));

    // Alliances: accepted by the addressee, who takes the offerer's number.
    g.w().alliances_open = true;
    g.country(2).alliance = 7;
    ASSERT_EQ(g.run(cmd::ProposeAlliance{id(2), id(3)}), "");
    ASSERT_EQ(g.run(cmd::AnswerAlliance{id(3), id(2), true}), "");
    EXPECT_EQ(g.country(3).alliance, 7);
    EXPECT_EQ(g.report.events.back(), Event{(ev::AllianceJoined{id(3), id(2)})});
    // Declined: refused event, nothing joined.
    ASSERT_EQ(g.run(cmd::ProposeAlliance{id(4), id(2)}), "");
    ASSERT_EQ(g.run(cmd::AnswerAlliance{id(2), id(4), false}), "");
    EXPECT_EQ(g.report.events.back(), Event{(ev::AllianceRefused{id(4), id(2)})});
    EXPECT_EQ(g.country(2).alliance, 7);
    // Both alliance offers are used up, the accepted one and the declined one.
    EXPECT_TRUE(g.w().alliance_offers.empty());
}

TEST(DiplomacyCommands, CancelPact) {
    Game g(six());
    const std::int64_t now = g.now();
    g.w().pacts = {Pact{id(0), id(1), GameDate{now + 240}}, Pact{id(2), id(1), GameDate{now + 2000}},
                   Pact{id(3), id(4), GameDate{now - 10}}, Pact{id(1), id(2), GameDate{now + 5000}}};
    // Cancelling shortens a pact to end at most 720 hours from now: 0–1, ending in 240 hours,
    // keeps its end.
    ASSERT_EQ(g.run(cmd::CancelPact{id(1), id(0)}), "");
    // The pair matches in either order, and here only the first matching entry changes: 2–1 drops
    // from now+2000 to now+720 while 1–2 keeps now+5000.
    ASSERT_EQ(g.run(cmd::CancelPact{id(1), id(2)}), "");
    // A pact already past its end is still found and keeps its past date.
    ASSERT_EQ(g.run(cmd::CancelPact{id(4), id(3)}), "");
    EXPECT_EQ(g.w().pacts, (std::vector<Pact>{Pact{id(0), id(1), GameDate{now + 240}},
                                              Pact{id(2), id(1), GameDate{now + 720}},
                                              Pact{id(3), id(4), GameDate{now - 10}},
                                              Pact{id(1), id(2), GameDate{now + 5000}}}));
    // Cancelling tells no event.
    EXPECT_TRUE(g.report.events.empty());
}

TEST(DiplomacyCommands, LeaveAllianceAndGuarantees) {
    Game g(six());
    g.w().alliances_open = true;
    g.country(3).alliance = 1003;
    g.country(5).alliance = 1003;
    g.country(1).alliance = 1001;
    ASSERT_EQ(g.run(cmd::LeaveAlliance{id(3)}), "");
    // Leaving gives 3 a number no other country holds (3003); 5 is then alone in 1003 and so has
    // no alliance to leave.
    EXPECT_EQ(g.country(3).alliance, 3003);
    EXPECT_EQ(g.report.events.back(), Event{ev::AllianceLeft{id(3)}});
    EXPECT_EQ(g.run(cmd::LeaveAlliance{id(5)}), "no alliance to leave");
    g.country(2).alliance = 1001;
    ASSERT_EQ(g.run(cmd::LeaveAlliance{id(2)}), "");
    // 2 leaves 1's alliance for 1002, a number no one held.
    EXPECT_EQ(g.country(2).alliance, 1002);

    ASSERT_EQ(g.run(cmd::SetGuarantee{id(0), id(1), true}), "");
    EXPECT_EQ(g.report.events.back(), Event{(ev::Guaranteed{id(0), id(1), true})});
    const std::size_t events = g.report.events.size();
    // Guaranteeing again keeps the single entry and adds no event.
    ASSERT_EQ(g.run(cmd::SetGuarantee{id(0), id(1), true}), "");
    EXPECT_EQ(g.report.events.size(), events) << "a guarantee kept tells nothing";
    EXPECT_EQ(g.w().guarantees.size(), 1u);
    ASSERT_EQ(g.run(cmd::SetGuarantee{id(0), id(1), false}), "");
    EXPECT_EQ(g.report.events.back(), Event{(ev::Guaranteed{id(0), id(1), false})});
    // With the guarantee gone, removing it again is refused.
    EXPECT_EQ(g.run(cmd::SetGuarantee{id(0), id(1), false}), "no such guarantee");
}

TEST(DiplomacyCommands, ComputerRunAddresseesAnswerAtOnce) {
    DiploWorld d = six();
    for (Country& c : d.w.countries) c.ai = true;
    d.war(0, 1, 10 * 24);
    d.division(0, 0, 1);
    d.division(2, 2, 1);
    d.division(3, 3, 5);
    Game g(std::move(d));
    // An even young war: a white peace is refused; nothing is stored, and the
    // proposer may ask again at once.
    ASSERT_EQ(g.run(cmd::OfferPeace{id(0), id(1), PeaceTerms::White}), "");
    ASSERT_EQ(g.run(cmd::OfferPeace{id(0), id(1), PeaceTerms::White}), "");
    EXPECT_EQ(g.report.events, (std::vector<Event>{ev::PeaceRefused{id(0), id(1)}, ev::PeaceRefused{id(0), id(1)}}));
    EXPECT_TRUE(g.w().peace_offers.empty());
    EXPECT_FALSE(g.report.borders_changed);
    // 1 holds nothing of 0's and 0 nothing of 1's; 0 loses its whole land to 1:
    // score -1000 for 0, so 0 accepts 1's white peace, borders changed.
    g.w().provinces[0].controller = id(1);
    g.w().countries[0].ai = true;
    ASSERT_EQ(g.run(cmd::OfferPeace{id(1), id(0), PeaceTerms::White}), "");
    EXPECT_EQ(g.report.events.back(), Event{(ev::PeaceMade{id(1), id(0), PeaceTerms::White})});
    EXPECT_TRUE(g.report.borders_changed);
    EXPECT_TRUE(g.w().wars.empty());
    // Control of province 0 goes back to 0 as the white peace takes effect.
    EXPECT_EQ(g.w().provinces[0].controller, id(0));

    // Pacts: 3 is five times as strong as 2 and at peace: it refuses; 2 accepts 3.
    ASSERT_EQ(g.run(cmd::ProposePact{id(2), id(3)}), "");
    EXPECT_EQ(g.report.events.back(), Event{(ev::PactRefused{id(2), id(3)})});
    ASSERT_EQ(g.run(cmd::ProposePact{id(3), id(2)}), "");
    EXPECT_EQ(g.report.events.back(), Event{(ev::PactSigned{id(3), id(2)})});
    // No pact offer stays behind from either the refused or the signed proposal.
    EXPECT_TRUE(g.w().pact_offers.empty());

    // Alliances: the stronger proposer is taken in; the target joins its number.
    g.w().alliances_open = true;
    g.country(3).alliance = 1003;
    ASSERT_EQ(g.run(cmd::ProposeAlliance{id(2), id(3)}), "");
    EXPECT_EQ(g.report.events.back(), Event{(ev::AllianceRefused{id(2), id(3)})});
    ASSERT_EQ(g.run(cmd::ProposeAlliance{id(3), id(2)}), "");
    EXPECT_EQ(g.report.events.back(), Event{(ev::AllianceJoined{id(2), id(3)})});
    // 2 takes 3's number 1003, the proposer's, as in the human case above.
    EXPECT_EQ(g.country(2).alliance, 1003);
    EXPECT_TRUE(g.w().alliance_offers.empty());
}

TEST(DiplomacyCommands, TwoPeaceOffersInOneWarTheSecondRefused) {
    // Both sides computer-run, a war of 180 days in which 1 holds half of 0's
    // people: 0 offers to keep what each holds, and so does the winning 1.
    DiploWorld d({0, 0, 1, 1, sea}, 2, {{0, 1}, {1, 2}, {2, 3}, {3, 4}});
    for (Country& c : d.w.countries) c.ai = true;
    d.w.date = GameDate::make(1937, 3, 1, 0);
    d.war(0, 1, 180 * 24);
    d.province(1).controller = id(1);
    Game g(std::move(d));
    // daily returns both offers before either is applied, so both come from the same state.
    const std::vector<Command> offers = diplomacy::daily(g.sim.geo, g.w());
    ASSERT_EQ(offers, (std::vector<Command>{cmd::OfferPeace{id(0), id(1), PeaceTerms::KeepHeld},
                                            cmd::OfferPeace{id(1), id(0), PeaceTerms::KeepHeld}}));
    // 1 is computer-run and takes the offer at once, ending the war.
    EXPECT_EQ(g.run(offers[0]), "");
    // Keeping what is held gives province 1 to its controller 1.
    EXPECT_EQ(g.w().provinces[1].owner, id(1));
    // The second offer, computed while the war still stood, now finds no war.
    EXPECT_EQ(g.run(offers[1]), "not at war");
}

}  // namespace
}  // namespace corvane
