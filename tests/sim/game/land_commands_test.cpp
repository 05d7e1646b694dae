// The land force, army and battle commands: each refusal in its order, the
// edge cases of each handler, and refusals that leave the world as it was (or,
// for the two list commands, keep the entries applied before the refused one).

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "sim/content/content.hpp"
#include "sim/game/simulation.hpp"
#include "sim/war/military.hpp"
#include "sim/war_fixture.hpp"

namespace corvane {
namespace {

using testing::WarFixture;

// The war fixture's three countries. The Land constructor puts A at war with B; C takes part in
// neither side's battles, so it is used for the "not your battle to lead" and "belongs to another
// country" cases.
constexpr CountryId A = WarFixture::A;
constexpr CountryId B = WarFixture::B;
constexpr CountryId C = WarFixture::C;
// An id past every country of the fixture. It draws "no such country" where the country is checked
// first. It draws "belongs to another country" or "not your battle to lead" where ownership of a
// record is checked without asking whether the country exists.
constexpr CountryId nowhere{40};

// Base battalion types: 0 infantry, 1 artillery, 2 motorized, 3 armor; base
// templates: 0 infantry (line), 1 motorized, 2 armored.

/// The war fixture as a simulation, A at war with B, on a copy of the base
/// content whose armor battalions need a technology nobody has done.
struct Land : WarFixture {
    // Built in the member initializer, after the WarFixture base, so gated_content can already
    // read the base's content and world. Every later change made through w() goes to this
    // simulation's state, not to the base's world.
    Simulation sim;
    // Filled in by the constructor with the technology that gated_content chose for battalion type
    // 3. It stays at 0 only until the body runs.
    TechId armor_tech{0};

    Land() : sim(geo(), world(), {}, gated_content()) {
        // Runs on the simulation's own state, so every Land test starts with A and B at war.
        testing::declare_war(w(), A, B);
        // Tests hold references to records they add.
        w().divisions.reserve(64);
        w().armies.reserve(8);
        w().commanders.reserve(8);
        const content::Content& c = *sim.content;
        // The dereference relies on gated_content having just set this entry, so the optional is
        // never empty here.
        armor_tech = *c.battalion_tech[3];
    }

    // Copies the base content and gates battalion type 3 behind the first technology that country
    // 0 has not done. For example, done = {true, true, false} gives tech = 2. If every entry is
    // done, tech equals done.size(), an index past every done flag.
    std::shared_ptr<const content::Content> gated_content() {
        auto c = std::make_shared<content::Content>(*content);
        // Read from the base's world(), not sim.state, because this runs while sim is still being
        // constructed.
        const std::vector<bool> done = world().countries[0].research.done;
        std::size_t tech = 0;
        while (tech < done.size() && done[tech]) ++tech;
        // Only the content copy is changed; the base's shared content keeps its own
        // battalion_tech.
        c->battalion_tech[3] = TechId{static_cast<std::uint16_t>(tech)};
        return c;
    }

    // The simulation's live state; world() from the base is a separate value.
    WorldState& w() { return sim.state; }
    Country& country(CountryId id) { return w().countries[id.index()]; }

    /// A trained infantry division of the owner at the location.
    Division& add(CountryId owner, ProvinceId at, std::uint32_t training = 0) {
        // Template 0 at the given location. A training of 0 gives a division that can move at
        // once; the tests pass a nonzero value when they want one still in training. The reference
        // returned assumes spawn_division appends.
        w().spawn_division(owner, 0, at, training);
        return w().divisions.back();
    }

    /// A new army of the owner, without a commander unless one is given.
    Army& army(CountryId owner, std::optional<CommanderId> commander = std::nullopt) {
        // Takes the next army id and advances the counter, so CreateArmy in a test continues the
        // same numbering. Only the army's side of the commander link is set; tests that want both
        // sides set the commander's army themselves.
        const ArmyId id{w().next_army++};
        w().armies.push_back(Army{id, owner, 1, commander, std::nullopt, false});
        return w().armies.back();
    }

    Commander& commander(CountryId owner, std::optional<ArmyId> army = std::nullopt) {
        // Like army(): the id comes from next_commander, and the army's commander field is left
        // for the test to set.
        const CommanderId id{w().next_commander++};
        w().commanders.push_back(Commander{id, owner, "Ada Brin", 50, {1, 1, 1, 1}, 0, army});
        return w().commanders.back();
    }
};

/// The sentence a command is refused with ("" when applied). Applied again, a
/// refused command gives the same sentence; a refusal of any command but the two
/// list commands leaves the world's text as it was, and a refusal of those
/// leaves it as the first refusal did.
std::string_view outcome(Simulation& sim, const Command& command) {
    // Captured before applying, so a refusal can be compared with the world as it was.
    const std::string before = json::to_string(sim.state);
    TickReport report;
    const Result<Ok, std::string_view> r = sim.apply(command, report);
    // Neither a success nor a refusal may put anything into the report.
    EXPECT_EQ(report, TickReport{}) << json::to_string(command);
    if (r) return {};
    // These two commands work through their entries in order, and a refused entry keeps the
    // changes of the entries before it. The unchanged-world check would wrongly fail for them, so
    // only the other commands get it.
    const bool partial = std::holds_alternative<cmd::AssignToArmy>(command) ||
                         std::holds_alternative<cmd::SetBattleOutcome>(command);
    // The refused command is applied a second time from this state. The earlier entries are
    // applied again to the same values, so the text must still read as it did after the first
    // refusal.
    const std::string after = json::to_string(sim.state);
    if (!partial) {
        EXPECT_EQ(after, before) << json::to_string(command);
    }
    TickReport again;
    const Result<Ok, std::string_view> second = sim.apply(command, again);
    // Success on a second try would mean the first refusal changed something the check depends on.
    if (second.ok()) {
        ADD_FAILURE() << "applied on the second try: " << json::to_string(command);
    } else {
        EXPECT_EQ(second.error(), r.error());
    }
    EXPECT_EQ(json::to_string(sim.state), after) << json::to_string(command);
    return r.error();
}

// One command and the sentence it must be refused with, or "" when it must be applied.
struct Case {
    Command command;
    std::string_view want;
};

// All cases share one Land, since none of these refusals may change the world.
TEST(SetTemplate, RefusalsInTheirOrder) {
    Land f;
    // An empty index appends a new template instead of replacing one.
    const std::optional<std::uint32_t> none;
    const Case cases[] = {
        {cmd::SetTemplate{nowhere, none, "X", {1, 0, 0, 0}}, "no such country"},
        {cmd::SetTemplate{A, none, "", {1, 0, 0}}, "template does not match the loaded content"},
        {cmd::SetTemplate{A, none, "", {1, 0, 0, 0, 0}}, "template does not match the loaded content"},
        {cmd::SetTemplate{A, none, "", {0, 0, 0, 0}}, "template needs 1 to 20 battalions"},
        // An 8-bit sum would wrap to 1.
        {cmd::SetTemplate{A, none, "X", {255, 2, 0, 0}}, "template needs 1 to 20 battalions"},
        {cmd::SetTemplate{A, none, "X", {20, 1, 0, 0}}, "template needs 1 to 20 battalions"},
        {cmd::SetTemplate{A, none, "", {1, 0, 0, 0}}, "template needs a name"},
        {cmd::SetTemplate{A, none, "   ", {1, 0, 0, 0}}, "template needs a name"},
        // Tab, line feed, no-break space, ideographic space, em space.
        {cmd::SetTemplate{A, none, "\t\n\xC2\xA0\xE3\x80\x80\xE2\x80\x83", {1, 0, 0, 0}}, "template needs a name"},
        {cmd::SetTemplate{A, 9, " ", {0, 0, 0, 1}}, "template needs a name"},
        {cmd::SetTemplate{A, 9, "Tanks", {0, 0, 0, 1}}, "not researched yet"},
        {cmd::SetTemplate{A, 3, "Guard", {1, 0, 0, 0}}, "no such template"},
    };
    // Order shown by the cases: country, then the battalion count against the four content types,
    // then a total of 1 to 20, then a non-blank name. The index-9 cases show the name is tested
    // before research and research before the index. {255, 2, 0, 0} totals 257, which a byte would
    // wrap to 1; {20, 1, 0, 0} totals 21.
    for (const Case& c : cases) EXPECT_EQ(outcome(f.sim, c.command), c.want) << json::to_string(c.command);
}

TEST(SetTemplate, AppendsOrReplacesAsCustomKeepingTheNameAsGiven) {
    Land f;
    std::vector<Template>& templates = f.country(A).military.templates;
    // Three base templates: infantry line, motorized, armored.
    ASSERT_EQ(templates.size(), 3u);
    f.add(A, f.a_cap);
    // A copy of the division's own template, kept to prove the later replacement of template 0
    // leaves it alone.
    const Template raised = f.w().divisions.back().template_;

    // Leading and trailing spaces are kept in the stored name; blankness only decides refusal.
    EXPECT_EQ(outcome(f.sim, cmd::SetTemplate{A, std::nullopt, " Guard ", {20, 0, 0, 0}}), "");
    ASSERT_EQ(templates.size(), 4u);
    // Appended at index 3 and equal to what Template::make builds with the Custom role.
    EXPECT_EQ(templates[3], Template::make(*f.sim.content, " Guard ", content::TemplateRole::Custom, {20, 0, 0, 0}));
    // A word with a no-break space inside is a name.
    EXPECT_EQ(outcome(f.sim, cmd::SetTemplate{A, std::nullopt, "\xC2\xA0" "A\xC2\xA0", {1, 0, 0, 0}}), "");

    // The line template at 0 becomes custom; the division raised from it keeps its copy.
    ASSERT_EQ(templates[0].role, content::TemplateRole::Line);
    // Replacing index 0 turns its Line role into Custom and adds no entry.
    EXPECT_EQ(outcome(f.sim, cmd::SetTemplate{A, 0, "Rifles", {4, 2, 0, 0}}), "");
    EXPECT_EQ(templates[0].role, content::TemplateRole::Custom);
    EXPECT_EQ(templates[0].name, "Rifles");
    EXPECT_EQ(templates[0].battalions, (std::vector<std::uint8_t>{4, 2, 0, 0}));
    // Five templates: the three base ones plus the two appended above; the replacement did not
    // grow the list.
    EXPECT_EQ(templates.size(), 5u);
    // The division compares equal to the copy taken before the replacement, so it does not follow
    // its source template.
    EXPECT_EQ(f.w().divisions.back().template_, raised);

    // Once the technology is done the gated battalion may be used.
    f.country(A).research.done[f.armor_tech.index()] = true;
    // The same {0, 0, 0, 1} was refused as "not researched yet" before this done flag was set.
    EXPECT_EQ(outcome(f.sim, cmd::SetTemplate{A, std::nullopt, "Tanks", {0, 0, 0, 1}}), "");
}

TEST(RecruitDivision, RefusalsInTheirOrder) {
    Land f;
    Country& a = f.country(A);
    // With no men and no equipment, both shortages apply at once, so the last case shows which
    // sentence wins.
    a.military.manpower = 0;
    a.economy.equipment.assign(a.economy.equipment.size(), 0);
    // Becomes index 3, using the gated armor battalion.
    a.military.templates.push_back(
        Template::make(*f.sim.content, "Tanks", content::TemplateRole::Custom, {0, 0, 0, 2}));
    // A province that stays A's but is controlled by B, so raising there is refused like in B's
    // own land.
    f.w().provinces[f.a_forest.index()].controller = B;  // occupied
    const Case cases[] = {
        {cmd::RecruitDivision{nowhere, 0, f.a_cap}, "no such country"},
        {cmd::RecruitDivision{A, 9, ProvinceId{99}}, "no such province"},
        {cmd::RecruitDivision{A, 9, f.west}, "divisions must be raised in own land provinces"},
        {cmd::RecruitDivision{A, 9, f.b_cap}, "divisions must be raised in own land provinces"},
        {cmd::RecruitDivision{A, 0, f.a_forest}, "divisions must be raised in own land provinces"},
        {cmd::RecruitDivision{A, 4, f.a_cap}, "no such template"},
        {cmd::RecruitDivision{A, 3, f.a_cap}, "not researched yet"},
        // Short of both men and equipment: the men are named.
        {cmd::RecruitDivision{A, 0, f.a_cap}, "not enough manpower"},
    };
    // The template-9 cases show the province is checked before the template; index 4 is past
    // templates 0 to 3.
    for (const Case& c : cases) EXPECT_EQ(outcome(f.sim, c.command), c.want) << json::to_string(c.command);

    // With men enough, the equipment check is the next to refuse.
    a.military.manpower = 1000000;
    EXPECT_EQ(outcome(f.sim, cmd::RecruitDivision{A, 0, f.a_cap}), "not enough equipment");
    const std::vector<std::uint64_t>& need = a.military.templates[0].stats.equipment;
    a.economy.equipment = need;
    std::size_t used = 0;
    while (need.at(used) == 0) ++used;
    a.economy.equipment[used] -= 1;
    // Exactly one unit short of a single type is enough to refuse.
    EXPECT_EQ(outcome(f.sim, cmd::RecruitDivision{A, 0, f.a_cap}), "not enough equipment");
}

TEST(RecruitDivision, TakesMenAndEquipmentAndRaisesADivisionInTraining) {
    Land f;
    Country& a = f.country(A);
    const Template& t = a.military.templates[0];
    // Five men more than the template needs, so exactly 5 must remain.
    a.military.manpower = t.stats.manpower + 5;
    std::vector<std::uint64_t> stock = t.stats.equipment;
    // Three units over the need in every type, so 3 of each must remain.
    for (std::uint64_t& units : stock) units += 3;
    a.economy.equipment = stock;
    // The new division must take id 17 from this counter, and number 5, one above the 4 already
    // raised.
    f.w().next_division = 17;
    a.military.raised = 4;

    EXPECT_EQ(outcome(f.sim, cmd::RecruitDivision{A, 0, f.a_hills}), "");
    EXPECT_EQ(a.military.manpower, 5u);
    EXPECT_EQ(a.economy.equipment, std::vector<std::uint64_t>(stock.size(), 3));
    ASSERT_EQ(f.w().divisions.size(), 1u);
    const Division& d = f.w().divisions[0];
    EXPECT_EQ(d.id, DivisionId{17});
    EXPECT_EQ(d.number, 5u);
    EXPECT_EQ(d.owner, A);
    EXPECT_EQ(d.location, f.a_hills);
    // Recruitment gives training 720, and the new division joins no army.
    EXPECT_EQ(d.training, 720u);
    EXPECT_EQ(d.template_, t);
    EXPECT_FALSE(d.army);
}

TEST(MoveDivision, RefusalsInTheirOrderThenTheRoute) {
    Land f;
    Division& mine = f.add(A, f.a_cap);
    // A training of 5 marks this division as still in training.
    f.add(A, f.a_hills, 5);  // in training
    f.add(B, f.b_cap);
    const Case cases[] = {
        {cmd::MoveDivision{A, DivisionId{9}, f.b_cap}, "no such division"},
        {cmd::MoveDivision{B, DivisionId{0}, f.b_cap}, "division belongs to another country"},
        {cmd::MoveDivision{nowhere, DivisionId{0}, f.b_cap}, "division belongs to another country"},
        {cmd::MoveDivision{A, DivisionId{1}, f.b_cap}, "division is still training"},
        // A target off the map is refused before any search.
        {cmd::MoveDivision{A, DivisionId{0}, ProvinceId{16}}, "no path to target"},
        {cmd::MoveDivision{A, DivisionId{0}, ProvinceId{4000000000u}}, "no path to target"},
        {cmd::MoveDivision{A, DivisionId{0}, f.a_cap}, "no path to target"},
        // Neutral land may not be entered.
        {cmd::MoveDivision{A, DivisionId{0}, f.n_cap}, "no path to target"},
    };
    // The "nowhere" case shows ownership is checked without testing whether the country exists.
    // Moving to the province the division stands in also counts as "no path to target".
    for (const Case& c : cases) EXPECT_EQ(outcome(f.sim, c.command), c.want) << json::to_string(c.command);

    Army& army = f.army(A);
    // An army order and an old movement, set up to show which of them the move replaces.
    army.order = orders::Hold{{f.a_cap}};
    mine.army = army.id;
    mine.movement = Movement{{f.a_forest}, 900};
    // The route starts from the division's location, a_cap, not from the next step of its old
    // movement.
    EXPECT_EQ(outcome(f.sim, cmd::MoveDivision{A, DivisionId{0}, f.b_hills}), "");
    // Pathing is repeated on the state after the move. That gives the same route, since only the
    // division's movement changed.
    const auto path = military::find_path(f.geo(), *f.sim.content, f.w(), A, f.a_cap, f.b_hills);
    ASSERT_TRUE(path);
    ASSERT_TRUE(mine.movement);
    EXPECT_EQ(mine.movement->path, *path);
    EXPECT_EQ(mine.movement->progress, 0u);
    EXPECT_EQ(mine.army, army.id);
    // The move keeps the division in its army and leaves the army's Hold order as it was.
    EXPECT_EQ(f.w().armies[0].order, ArmyOrder{orders::Hold{{f.a_cap}}});
}

TEST(StopDivision, StopsOwnDivisionsInTrainingOrNot) {
    Land f;
    Division& walking = f.add(A, f.a_cap);
    walking.movement = Movement{{f.a_forest}, 10};
    // A division in training with no movement; stopping it still succeeds.
    Division& training = f.add(A, f.a_cap, 100);
    f.add(B, f.b_cap).movement = Movement{{f.b_hills}, 0};
    EXPECT_EQ(outcome(f.sim, cmd::StopDivision{A, DivisionId{7}}), "no such division");
    EXPECT_EQ(outcome(f.sim, cmd::StopDivision{A, DivisionId{2}}), "division belongs to another country");
    EXPECT_EQ(outcome(f.sim, cmd::StopDivision{A, DivisionId{0}}), "");
    EXPECT_FALSE(walking.movement);
    EXPECT_EQ(outcome(f.sim, cmd::StopDivision{A, DivisionId{1}}), "");
    EXPECT_FALSE(training.movement);
    // B's division keeps moving; StopDivision touched only the named one.
    EXPECT_TRUE(f.w().divisions[2].movement);
}

TEST(Armies, CreateAndDisband) {
    Land f;
    Commander& busy = f.commander(A);
    Commander& free = f.commander(A);
    Army& first = f.army(A, busy.id);
    busy.army = first.id;
    first.number = 4;
    // Marks the country at index 3 dead; the CreateArmy case for WarFixture::N expects "country no
    // longer exists".
    f.w().countries[3].alive = false;

    EXPECT_EQ(outcome(f.sim, cmd::CreateArmy{nowhere}), "no such country");
    EXPECT_EQ(outcome(f.sim, cmd::CreateArmy{WarFixture::N}), "country no longer exists");
    // The new army takes id 1 from next_army and number 5, one above the 4 of A's existing army.
    // It gets the commander with no army, not the busy one, and links both ways.
    EXPECT_EQ(outcome(f.sim, cmd::CreateArmy{A}), "");
    ASSERT_EQ(f.w().armies.size(), 2u);
    const Army made = f.w().armies[1];
    EXPECT_EQ(made.id, ArmyId{1});
    EXPECT_EQ(made.number, 5u);
    EXPECT_EQ(made.commander, free.id);
    EXPECT_EQ(free.army, made.id);

    Division& member = f.add(A, f.a_cap);
    member.army = ArmyId{0};
    // A member of the army being disbanded, with a movement, to show disbanding clears membership
    // but not movement.
    member.movement = Movement{{f.a_forest}, 0};
    Division& other = f.add(A, f.a_cap);
    other.army = ArmyId{1};
    EXPECT_EQ(outcome(f.sim, cmd::DisbandArmy{A, ArmyId{9}}), "no such army");
    EXPECT_EQ(outcome(f.sim, cmd::DisbandArmy{B, ArmyId{0}}), "army belongs to another country");
    // Army 0 is removed from the list; army 1, now at index 0, stays. Its member is detached, the
    // other army's member is untouched, and its commander is left without an army but still A's.
    EXPECT_EQ(outcome(f.sim, cmd::DisbandArmy{A, ArmyId{0}}), "");
    ASSERT_EQ(f.w().armies.size(), 1u);
    EXPECT_EQ(f.w().armies[0].id, ArmyId{1});
    EXPECT_FALSE(f.w().divisions[0].army);
    EXPECT_TRUE(f.w().divisions[0].movement);
    EXPECT_EQ(f.w().divisions[1].army, ArmyId{1});
    EXPECT_FALSE(f.w().commanders[0].army);
    EXPECT_EQ(f.w().commanders[0].owner, A);
}

// Army 0 gets 22 members, and the tests show 24 is the limit. Divisions 22 to 24 are free A
// divisions, 25 is B's and 26 is in training.
TEST(AssignToArmy, CapacityThenEntryByEntry) {
    Land f;
    Army& target = f.army(A);
    f.army(B);
    for (int i = 0; i < 22; ++i) f.add(A, f.a_cap).army = target.id;  // 0..21
    f.add(A, f.a_cap);   // 22
    f.add(A, f.a_cap);   // 23
    f.add(A, f.a_cap);   // 24
    f.add(B, f.b_cap);   // 25
    f.add(A, f.a_cap, 50);  // 26, in training
    const auto ids = [](std::initializer_list<std::uint32_t> list) {
        std::vector<DivisionId> out;
        for (const std::uint32_t i : list) out.push_back(DivisionId{i});
        return out;
    };
    // The capacity test runs before any entry, counting listed ids that are not members. In {22,
    // 23, 25} three count, so 22 + 3 = 25 > 24. In the last case, members 0 to 3 and missing 99
    // count nothing, so the count is 22 + 2 = 24. The entries are then tried in order until 99 is
    // refused, with 22 and 23 never reached.
    const Case cases[] = {
        {cmd::AssignToArmy{nowhere, ArmyId{0}, {}}, "no such country"},
        {cmd::AssignToArmy{A, ArmyId{5}, {}}, "no such army"},
        {cmd::AssignToArmy{A, ArmyId{1}, {}}, "army belongs to another country"},
        // 22 + 3 > 24, however the entries fare afterwards.
        {cmd::AssignToArmy{A, ArmyId{0}, ids({22, 23, 25})}, "army is full"},
        // An id listed twice counts twice; members and missing ids count nothing.
        {cmd::AssignToArmy{A, ArmyId{0}, ids({22, 22, 23})}, "army is full"},
        {cmd::AssignToArmy{A, ArmyId{0}, ids({0, 1, 2, 3, 99, 22, 23})}, "no such division"},
    };
    for (const Case& c : cases) EXPECT_EQ(outcome(f.sim, c.command), c.want) << json::to_string(c.command);

    // A division in training may join. This brings the army to 24 members: the 22 plus 22 and 26.
    EXPECT_EQ(outcome(f.sim, cmd::AssignToArmy{A, ArmyId{0}, ids({22, 26})}), "");
    EXPECT_EQ(f.w().divisions[22].army, ArmyId{0});
    EXPECT_EQ(f.w().divisions[26].army, ArmyId{0});
    // 24 members now; one more is too many.
    EXPECT_EQ(outcome(f.sim, cmd::AssignToArmy{A, ArmyId{0}, ids({24})}), "army is full");
}

TEST(AssignToArmy, ARefusedEntryKeepsTheEarlierOnes) {
    Land f;
    f.army(A);
    f.add(A, f.a_cap);
    f.add(B, f.b_cap);
    // Division 0 is A's, 1 is B's and 2 is A's, so the refusal falls on the middle entry.
    f.add(A, f.a_cap);
    EXPECT_EQ(outcome(f.sim, cmd::AssignToArmy{A, ArmyId{0}, {DivisionId{0}, DivisionId{1}, DivisionId{2}}}),
              "division belongs to another country");
    EXPECT_EQ(f.w().divisions[0].army, ArmyId{0});
    EXPECT_FALSE(f.w().divisions[1].army);
    // Division 0 joined before the refusal; division 2, after it, was never reached.
    EXPECT_FALSE(f.w().divisions[2].army);

    // Detaching checks no country, and an empty list always succeeds.
    EXPECT_EQ(outcome(f.sim, cmd::AssignToArmy{nowhere, std::nullopt, {}}), "");
    EXPECT_EQ(outcome(f.sim, cmd::AssignToArmy{A, std::nullopt, {DivisionId{0}}}), "");
    EXPECT_FALSE(f.w().divisions[0].army);
}

TEST(AssignCommander, ArmyAndCommanderKeepNamingEachOther) {
    Land f;
    Commander& ca = f.commander(A);
    Commander& cb = f.commander(A);
    // A commander of B's, id 2, for the "serves another country" case.
    f.commander(B);
    Army& a = f.army(A, ca.id);
    ca.army = a.id;
    Army& b = f.army(A, cb.id);
    cb.army = b.id;
    const Case cases[] = {
        {cmd::AssignCommander{A, ArmyId{7}, cb.id}, "no such army"},
        {cmd::AssignCommander{B, a.id, std::nullopt}, "army belongs to another country"},
        {cmd::AssignCommander{A, a.id, CommanderId{9}}, "no such commander"},
        {cmd::AssignCommander{A, a.id, CommanderId{2}}, "commander serves another country"},
    };
    // Order shown by the cases: army, its owner, then the commander's existence, then the
    // commander's country.
    for (const Case& c : cases) EXPECT_EQ(outcome(f.sim, c.command), c.want) << json::to_string(c.command);

    // B's commander moves to A: B is left without one, A's old one without an army.
    EXPECT_EQ(outcome(f.sim, cmd::AssignCommander{A, a.id, cb.id}), "");
    EXPECT_EQ(a.commander, cb.id);
    EXPECT_EQ(cb.army, a.id);
    EXPECT_FALSE(b.commander);
    EXPECT_FALSE(ca.army);
    // Assigning the army's own commander again changes nothing.
    EXPECT_EQ(outcome(f.sim, cmd::AssignCommander{A, a.id, cb.id}), "");
    EXPECT_EQ(a.commander, cb.id);
    EXPECT_EQ(cb.army, a.id);
    // None leaves the army without a commander.
    EXPECT_EQ(outcome(f.sim, cmd::AssignCommander{A, a.id, std::nullopt}), "");
    EXPECT_FALSE(a.commander);
    EXPECT_FALSE(cb.army);
}

// The cases show a Hold line is refused when empty, or when any province is off the map or not
// land. An Advance must target land, and a Reserve must be in land A holds.
TEST(SetArmyOrderAndHuman, OrdersMustSuitTheMap) {
    Land f;
    Army& a = f.army(A);
    const ArmyId id = a.id;
    const Case cases[] = {
        {cmd::SetArmyOrder{A, ArmyId{3}, std::nullopt}, "no such army"},
        {cmd::SetArmyOrder{B, id, std::nullopt}, "army belongs to another country"},
        {cmd::SetArmyOrder{A, id, orders::Hold{}}, "a line needs land provinces"},
        {cmd::SetArmyOrder{A, id, orders::Hold{{f.a_cap, f.west}}}, "a line needs land provinces"},
        {cmd::SetArmyOrder{A, id, orders::Hold{{f.a_cap, ProvinceId{16}}}}, "a line needs land provinces"},
        {cmd::SetArmyOrder{A, id, orders::Advance{f.middle}}, "the objective must be on land"},
        {cmd::SetArmyOrder{A, id, orders::Advance{ProvinceId{99}}}, "the objective must be on land"},
        {cmd::SetArmyOrder{A, id, orders::Reserve{f.b_cap}}, "reserves gather in land you hold"},
        {cmd::SetArmyOrder{A, id, orders::Reserve{f.west}}, "reserves gather in land you hold"},
        {cmd::SetArmyOrder{A, id, orders::Reserve{ProvinceId{99}}}, "reserves gather in land you hold"},
        {cmd::SetArmyHuman{A, ArmyId{3}, true}, "no such army"},
        {cmd::SetArmyHuman{C, id, true}, "army belongs to another country"},
    };
    for (const Case& c : cases) EXPECT_EQ(outcome(f.sim, c.command), c.want) << json::to_string(c.command);

    // A line may run through anyone's land; an objective may be anywhere on land.
    const ArmyOrder line = orders::Hold{{f.b_cap, f.a_cap, f.n_cap}};
    EXPECT_EQ(outcome(f.sim, cmd::SetArmyOrder{A, id, line}), "");
    EXPECT_EQ(a.order, line);
    EXPECT_EQ(outcome(f.sim, cmd::SetArmyOrder{A, id, orders::Advance{f.c_cap}}), "");
    EXPECT_EQ(a.order, ArmyOrder{orders::Advance{f.c_cap}});
    EXPECT_EQ(outcome(f.sim, cmd::SetArmyOrder{A, id, orders::Reserve{f.a_hills}}), "");
    EXPECT_EQ(a.order, ArmyOrder{orders::Reserve{f.a_hills}});
    EXPECT_EQ(outcome(f.sim, cmd::SetArmyOrder{A, id, std::nullopt}), "");
    EXPECT_FALSE(a.order);
    EXPECT_EQ(outcome(f.sim, cmd::SetArmyHuman{A, id, true}), "");
    EXPECT_TRUE(a.human);
    EXPECT_EQ(outcome(f.sim, cmd::SetArmyHuman{A, id, false}), "");
    EXPECT_FALSE(a.human);
}

/// A's divisions 0 and 1 attack B's division 2 in b_cap; division 3 is A's and
/// stands aside; a second battle in b_hills lists no attackers.
struct Fight : Land {
    // Both attackers are moving into b_cap, so the tests can see whether a lost battle stops them.
    // Setting every division to 400 strength and organization makes each fall or cap visible.
    Fight() {
        add(A, a_forest).movement = Movement{{b_cap}, 100};
        add(A, b_port).movement = Movement{{b_cap}, 100};
        add(B, b_cap);
        add(A, a_cap);
        for (Division& d : w().divisions) {
            d.strength = 400;
            d.organization = 400;
        }
        // The b_hills battle has a defender but no attackers. B leading there is refused as "no
        // battle there", so a battle without attackers counts as none.
        w().battles = {Battle{b_cap, {DivisionId{0}, DivisionId{1}}, {DivisionId{2}}},
                       Battle{b_hills, {}, {DivisionId{2}}}};
    }
    Division& at(std::size_t i) { return w().divisions[i]; }
};

TEST(SetBattleOutcome, RefusalsInTheirOrder) {
    Fight f;
    // The battle lists a division that no longer exists.
    f.w().battles[0].defenders.push_back(DivisionId{8});
    using Entries = std::vector<DivisionOutcome>;
    const Case cases[] = {
        {cmd::SetBattleOutcome{A, f.a_cap, {}, true}, "no battle there"},
        {cmd::SetBattleOutcome{B, f.b_hills, {}, true}, "no battle there"},
        {cmd::SetBattleOutcome{C, f.b_cap, {}, true}, "not your battle to lead"},
        {cmd::SetBattleOutcome{nowhere, f.b_cap, {}, true}, "not your battle to lead"},
        {cmd::SetBattleOutcome{A, f.b_cap, Entries{{DivisionId{3}, 500, 500}}, true}, "that division is not in this battle"},
        {cmd::SetBattleOutcome{A, f.b_cap, Entries{{DivisionId{8}, 500, 500}}, true}, "no such division"},
    };
    for (const Case& c : cases) EXPECT_EQ(outcome(f.sim, c.command), c.want) << json::to_string(c.command);
}

TEST(SetBattleOutcome, ValuesOnlyFallAndTheLosersPay) {
    {
        Fight f;
        // Strength 0 leaves 1, 900 leaves 400; the defending country may lead too.
        const std::vector<DivisionOutcome> entries{{DivisionId{0}, 0, 900}, {DivisionId{1}, 900, 150}};
        EXPECT_EQ(outcome(f.sim, cmd::SetBattleOutcome{B, f.b_cap, entries, false}), "");
        EXPECT_EQ(f.at(0).strength, 1u);
        EXPECT_EQ(f.at(1).strength, 400u);
        // The beaten attackers stop and end at 99 organization at most.
        EXPECT_EQ(f.at(0).organization, 99u);
        EXPECT_EQ(f.at(1).organization, 99u);
        EXPECT_FALSE(f.at(0).movement);
        EXPECT_FALSE(f.at(1).movement);
        EXPECT_EQ(f.at(2).organization, 400u);
        EXPECT_EQ(f.at(3).organization, 400u);
        // No battle is removed by recording an outcome.
        EXPECT_EQ(f.w().battles.size(), 2u);
    }
    {
        Fight f;
        f.at(1).organization = 50;
        // With the attackers winning, the defender is capped at 99. The attackers keep their
        // movement, 400 stays 400, and 50 stays 50: the cap lowers but never raises.
        EXPECT_EQ(outcome(f.sim, cmd::SetBattleOutcome{A, f.b_cap, {}, true}), "");
        EXPECT_EQ(f.at(2).organization, 99u);
        EXPECT_TRUE(f.at(0).movement);
        EXPECT_EQ(f.at(0).organization, 400u);
        EXPECT_EQ(f.at(1).organization, 50u);
    }
    {
        // A refused entry keeps the changes of the entries before it.
        Fight f;
        const std::vector<DivisionOutcome> entries{{DivisionId{2}, 100, 100}, {DivisionId{3}, 100, 100},
                                                   {DivisionId{0}, 100, 100}};
        EXPECT_EQ(outcome(f.sim, cmd::SetBattleOutcome{A, f.b_cap, entries, true}),
                  "that division is not in this battle");
        // Division 2 was set to 100 and kept it. The winners' cap of 99 was not applied, so the
        // losers pay only after every entry passes.
        EXPECT_EQ(f.at(2).strength, 100u);
        EXPECT_EQ(f.at(2).organization, 100u);
        EXPECT_EQ(f.at(0).strength, 400u);
    }
}

TEST(SetTactic, EachSideItsOwnTacticsAndStandardForBoth) {
    Fight f;
    // The date every new tactic entry must record.
    const GameDate start = f.w().date;
    const Case cases[] = {
        {cmd::SetTactic{A, f.a_cap, Tactic::Standard}, "no battle there"},
        {cmd::SetTactic{C, f.b_cap, Tactic::Standard}, "not your battle to lead"},
        {cmd::SetTactic{B, f.b_cap, Tactic::Assault}, "that tactic is for the other side"},
        {cmd::SetTactic{B, f.b_cap, Tactic::Barrage}, "that tactic is for the other side"},
        {cmd::SetTactic{A, f.b_cap, Tactic::Hold}, "that tactic is for the other side"},
        {cmd::SetTactic{A, f.b_cap, Tactic::Counterattack}, "that tactic is for the other side"},
        {cmd::SetTactic{B, f.b_cap, Tactic::Hold}, ""},
        {cmd::SetTactic{A, f.b_cap, Tactic::Standard}, ""},
        {cmd::SetTactic{A, f.b_cap, Tactic::Flank}, ""},
    };
    // Attackers may not take Hold or Counterattack, and defenders may not take Assault or Barrage;
    // Standard is open to both. A's Flank replaces its own Standard, so each side keeps one entry,
    // B's first.
    for (const Case& c : cases) EXPECT_EQ(outcome(f.sim, c.command), c.want) << json::to_string(c.command);
    ASSERT_EQ(f.w().tactics.size(), 2u);
    EXPECT_EQ(f.w().tactics[0], (BattleTactic{B, f.b_cap, Tactic::Hold, start}));
    EXPECT_EQ(f.w().tactics[1], (BattleTactic{A, f.b_cap, Tactic::Flank, start}));

    // A change keeps the hour the entry was made; B's Standard is allowed too.
    f.w().date = GameDate{start.hours + 30};
    // Thirty hours later, B's change keeps the date its entry was first made.
    EXPECT_EQ(outcome(f.sim, cmd::SetTactic{B, f.b_cap, Tactic::Standard}), "");
    EXPECT_EQ(f.w().tactics[0], (BattleTactic{B, f.b_cap, Tactic::Standard, start}));
}

}  // namespace
}  // namespace corvane
