// The research commands: the allocation, a field's project, a scientist's field
// and the institutes' specialisation, with their refusals in order and leaving
// the world as it was.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "sim/content/content.hpp"
#include "sim/game/simulation.hpp"
#include "sim/scenario_fixture.hpp"

namespace corvane {
namespace {

constexpr CountryId arn{0};
constexpr CountryId bel{1};
constexpr CountryId gone{2};

constexpr std::uint16_t land = 0;
constexpr std::uint16_t sea = 1;

// Technologies of the fixture content.
const TechId land_a{0};  // land, done at the start
const TechId land_b{1};  // land
const TechId sea_a{2};   // sea, requires land_b
const TechId sea_b{3};   // sea

content::TechDef tech(std::uint64_t field) {
    content::TechDef t;
    t.id = "t";
    t.field = field;
    t.year = 1936;
    t.cost = 40;
    return t;
}

/// Three research fields (land, sea, air) and four technologies. ARN owns
/// states 0 and 1, BEL state 2; the third country is gone. ARN has scientists
/// 4 (in land), 7 (idle) and 9 (in sea).
Simulation fixture(std::uint64_t institute_bonus = 0) {
    auto c = std::make_shared<content::Content>(testing::tiny_content());
    c->fields = {content::FieldDef{"land", "Land", "", 1, 1}, content::FieldDef{"sea", "Sea", "", 1, 1},
                 content::FieldDef{"air", "Air", "", 1, 1}};
    c->technologies = {tech(land), tech(land), tech(sea), tech(sea)};
    c->technologies[land_a.index()].start = true;
    c->technologies[sea_a.index()].requires_ = {land_b};
    c->rules.specialized_institute_bonus = institute_bonus;

    testing::MapBuilder m;
    std::vector<ProvinceId> p;
    for (int i = 0; i < 3; ++i) p.push_back(m.province(Terrain::Plains, Vec2{float(i), 0.0f}));
    m.state({p[0]}, 0);
    m.state({p[1]}, 0);
    m.state({p[2]}, 0);
    WorldState w = testing::world_on(m.g, *c,
                                     {testing::plain_country(*c, 0, p[0]), testing::plain_country(*c, 1, p[2]),
                                      testing::plain_country(*c, 2, p[0])},
                                     {arn, arn, bel});
    w.countries[2].alive = false;
    Research& r = w.countries[0].research;
    r.scientists = {Scientist{4, "Ada", sea, 1, 0, land}, Scientist{7, "Bo", land, 1, 0, std::nullopt},
                    Scientist{9, "Cy", land, 2, 0, sea}};
    r.next_scientist = 10;
    return Simulation(m.g, std::move(w), {}, c);
}

Research& research_of(Simulation& sim, CountryId c = arn) { return sim.state.country(c).research; }

/// The sentence a command is refused with ("" when applied). A command raises
/// no event; a refusal leaves the world's text as it was and gives the same
/// sentence again.
std::string_view outcome(Simulation& sim, const Command& command) {
    const std::string before = json::to_string(sim.state);
    const std::uint64_t checksum = sim.checksum();
    TickReport report;
    const Result<Ok, std::string_view> r = sim.apply(command, report);
    EXPECT_EQ(report, TickReport{}) << json::to_string(command);
    if (r) return {};
    EXPECT_EQ(json::to_string(sim.state), before) << json::to_string(command);
    EXPECT_EQ(sim.checksum(), checksum) << json::to_string(command);
    TickReport again;
    const Result<Ok, std::string_view> second = sim.apply(command, again);
    if (second.ok()) {
        ADD_FAILURE() << "applied on the second try: " << json::to_string(command);
    } else {
        EXPECT_EQ(second.error(), r.error());
    }
    return r.error();
}

struct Case {
    Command command;
    std::string_view want;
};

/// Each case on a fresh fixture.
void expect_cases(std::span<const Case> cases, std::uint64_t institute_bonus = 0) {
    for (const Case& c : cases) {
        Simulation sim = fixture(institute_bonus);
        EXPECT_EQ(outcome(sim, c.command), c.want) << json::to_string(c.command);
    }
}

TEST(ResearchCommands, SetResearchAllocationRefusals) {
    using A = cmd::SetResearchAllocation;
    const Case cases[] = {
        {A{gone, {1001}}, "country no longer exists"},
        {A{CountryId{9}, {}}, "no such country"},
        {A{arn, {500, 500}}, "allocation does not match the research fields"},
        {A{arn, {250, 250, 250, 250}}, "allocation does not match the research fields"},
        {A{arn, {400, 300, 301}}, "allocation exceeds 100%"},
        // Sixteen-bit entries summed in sixteen bits would wrap to 1000.
        {A{arn, {65535, 1001, 0}}, "allocation exceeds 100%"},
        {A{arn, {400, 300, 300}}, ""},
        {A{arn, {0, 0, 0}}, ""},
        {A{arn, {1000, 0, 0}}, ""},
        {A{arn, {100, 100, 100}}, ""},
    };
    expect_cases(cases);
}

TEST(ResearchCommands, SetResearchAllocationCopiesTheList) {
    Simulation sim = fixture();
    EXPECT_EQ(outcome(sim, cmd::SetResearchAllocation{arn, {100, 0, 200}}), "");
    EXPECT_EQ(research_of(sim).allocation, (std::vector<std::uint16_t>{100, 0, 200}));
    EXPECT_EQ(research_of(sim, bel).allocation, (std::vector<std::uint16_t>{334, 333, 333}));
}

TEST(ResearchCommands, SetResearchProjectRefusals) {
    using P = cmd::SetResearchProject;
    const Case cases[] = {
        {P{gone, 9, TechId{99}}, "country no longer exists"},
        // The field before the technology.
        {P{arn, 3, TechId{99}}, "no such research field"},
        {P{arn, 3, std::nullopt}, "no such research field"},
        {P{arn, land, TechId{4}}, "technology is not in this field"},
        // Available, but of the sea field.
        {P{arn, land, sea_b}, "technology is not in this field"},
        // Done already.
        {P{arn, land, land_a}, "technology is not available"},
        // Its prerequisite is not done.
        {P{arn, sea, sea_a}, "technology is not available"},
        {P{arn, land, land_b}, ""},
        {P{arn, sea, sea_b}, ""},
        {P{arn, sea, std::nullopt}, ""},
    };
    expect_cases(cases);
}

TEST(ResearchCommands, SetResearchProjectSetsAndClearsTheChoice) {
    Simulation sim = fixture();
    EXPECT_EQ(outcome(sim, cmd::SetResearchProject{arn, sea, sea_b}), "");
    EXPECT_EQ(research_of(sim).project, (std::vector<std::optional<TechId>>{std::nullopt, sea_b, std::nullopt}));
    // Once its prerequisite is done, the other sea technology may be chosen.
    research_of(sim).done[land_b.index()] = true;
    EXPECT_EQ(outcome(sim, cmd::SetResearchProject{arn, sea, sea_a}), "");
    EXPECT_EQ(research_of(sim).project[sea], sea_a);
    EXPECT_EQ(outcome(sim, cmd::SetResearchProject{arn, sea, std::nullopt}), "");
    EXPECT_EQ(research_of(sim).project[sea], std::nullopt);
    // An excluded technology is not available.
    research_of(sim).excluded[sea_b.index()] = true;
    EXPECT_EQ(outcome(sim, cmd::SetResearchProject{arn, sea, sea_b}), "technology is not available");
}

TEST(ResearchCommands, AssignScientistRefusals) {
    using S = cmd::AssignScientist;
    const Case cases[] = {
        {S{gone, 99, 9}, "country no longer exists"},
        // The field before the scientist; the ids are not positions.
        {S{arn, 99, 3}, "no such field"},
        {S{arn, 99, std::nullopt}, "no such scientist"},
        {S{arn, 1, land}, "no such scientist"},
        {S{bel, 4, land}, "no such scientist"},
        {S{arn, 7, 2}, ""},
        {S{arn, 4, std::nullopt}, ""},
        {S{arn, 4, land}, ""},
    };
    expect_cases(cases);
}

TEST(ResearchCommands, AssignScientistKeepsOneScientistAField) {
    Simulation sim = fixture();
    const std::vector<Scientist>& s = research_of(sim).scientists;
    // Scientist 7 takes land: 4, who worked it, goes idle; 9 keeps sea. The
    // specialty does not restrict the choice.
    EXPECT_EQ(outcome(sim, cmd::AssignScientist{arn, 7, land}), "");
    EXPECT_EQ(s[0].field, std::nullopt);
    EXPECT_EQ(s[1].field, land);
    EXPECT_EQ(s[2].field, sea);
    // Assigning a scientist to the field it already works changes nothing.
    const std::string before = json::to_string(sim.state);
    EXPECT_EQ(outcome(sim, cmd::AssignScientist{arn, 7, land}), "");
    EXPECT_EQ(json::to_string(sim.state), before);
    // Moving to sea idles 9 and frees land.
    EXPECT_EQ(outcome(sim, cmd::AssignScientist{arn, 7, sea}), "");
    EXPECT_EQ(s[0].field, std::nullopt);
    EXPECT_EQ(s[1].field, sea);
    EXPECT_EQ(s[2].field, std::nullopt);
    // None makes the scientist idle and touches nobody else.
    EXPECT_EQ(outcome(sim, cmd::AssignScientist{arn, 9, land}), "");
    EXPECT_EQ(outcome(sim, cmd::AssignScientist{arn, 7, std::nullopt}), "");
    EXPECT_EQ(s[1].field, std::nullopt);
    EXPECT_EQ(s[2].field, land);
}

TEST(ResearchCommands, SpecializeInstitutesRefusals) {
    using I = cmd::SpecializeInstitutes;
    // Without a bonus, institutes never specialise, whatever the rest says.
    const Case without_bonus[] = {
        {I{gone, StateId{0}, land}, "country no longer exists"},
        {I{arn, StateId{9}, 7}, "institutes cannot specialize"},
        {I{arn, StateId{0}, land}, "institutes cannot specialize"},
        {I{arn, StateId{0}, std::nullopt}, "institutes cannot specialize"},
    };
    expect_cases(without_bonus);
    const Case with_bonus[] = {
        // The field before the state.
        {I{arn, StateId{9}, 3}, "no such field"},
        {I{arn, StateId{9}, land}, "state is not owned by this country"},
        {I{arn, StateId{2}, land}, "state is not owned by this country"},
        {I{bel, StateId{0}, std::nullopt}, "state is not owned by this country"},
        {I{arn, StateId{0}, land}, ""},
        {I{arn, StateId{1}, std::nullopt}, ""},
        {I{bel, StateId{2}, sea}, ""},
    };
    expect_cases(with_bonus, 200);
}

TEST(ResearchCommands, SpecializeInstitutesMarksTheStateOfItsOwner) {
    Simulation sim = fixture(200);
    // The owner of the seat decides, not its controller; the state has no
    // institutes and is marked all the same.
    sim.state.provinces[1].controller = bel;
    EXPECT_EQ(outcome(sim, cmd::SpecializeInstitutes{arn, StateId{1}, sea}), "");
    EXPECT_EQ(sim.state.states[1].institute_field, sea);
    EXPECT_EQ(outcome(sim, cmd::SpecializeInstitutes{bel, StateId{1}, land}), "state is not owned by this country");
    EXPECT_EQ(outcome(sim, cmd::SpecializeInstitutes{arn, StateId{1}, std::nullopt}), "");
    EXPECT_EQ(sim.state.states[1].institute_field, std::nullopt);
    // An unowned seat belongs to nobody.
    sim.state.provinces[0].owner.reset();
    EXPECT_EQ(outcome(sim, cmd::SpecializeInstitutes{arn, StateId{0}, land}), "state is not owned by this country");
}

TEST(ResearchCommands, BaseContentInstitutesCannotSpecialize) {
    const MapGenParams small_map{808, 120, 80, 0.45f, 30, 6, 3, std::nullopt};
    Simulation sim = Simulation::make(small_map);
    ASSERT_EQ(sim.content->rules.specialized_institute_bonus, 0u);
    // The owner of a state asks for a field that exists.
    for (const StateGeo& state : sim.geo.states) {
        const std::optional<CountryId> owner = sim.state.provinces.at(state.seed.index()).owner;
        if (!owner) continue;
        EXPECT_EQ(outcome(sim, cmd::SpecializeInstitutes{*owner, state.id, 0}), "institutes cannot specialize");
        return;
    }
    FAIL() << "no owned state";
}

}  // namespace
}  // namespace corvane
