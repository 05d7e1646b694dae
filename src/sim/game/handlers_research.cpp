// Research commands: the allocation of research capacity, the project of a
// field, a scientist's field and the field of a state's institutes. Each runs
// after the acting-country check, tests everything before its first change and
// raises no event.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "sim/content/content.hpp"
#include "sim/economy/economy.hpp"
#include "sim/economy/research.hpp"
#include "sim/game/handlers.hpp"
#include "sim/game/simulation.hpp"
#include "sim/world/world.hpp"

namespace corvane::handlers {

namespace {

constexpr std::string_view allocation_mismatch = "allocation does not match the research fields";
constexpr std::string_view allocation_too_high = "allocation exceeds 100%";
constexpr std::string_view no_such_research_field = "no such research field";
constexpr std::string_view not_in_field = "technology is not in this field";
constexpr std::string_view not_available_tech = "technology is not available";
constexpr std::string_view no_such_field = "no such field";
constexpr std::string_view no_such_scientist = "no such scientist";
constexpr std::string_view cannot_specialize = "institutes cannot specialize";
constexpr std::string_view state_not_owned = "state is not owned by this country";

}  // namespace

Applied apply(Simulation& sim, const cmd::SetResearchAllocation& c, TickReport&) {
    if (c.allocation.size() != sim.content->fields.size()) return Err{allocation_mismatch};
    // Summed in 64 bits: sixteen-bit entries must not wrap round to a small sum.
    std::uint64_t sum = 0;
    for (const std::uint16_t share : c.allocation) sum += share;
    // Less than the whole is allowed: the rest of the capacity is not used.
    if (sum > 1000) return Err{allocation_too_high};
    sim.state.country(c.country).research.allocation = c.allocation;
    return Ok{};
}

Applied apply(Simulation& sim, const cmd::SetResearchProject& c, TickReport&) {
    const content::Content& content = *sim.content;
    if (c.field >= content.fields.size()) return Err{no_such_research_field};
    Research& research = sim.state.country(c.country).research;
    if (c.technology) {
        const TechId tech = *c.technology;
        if (tech.index() >= content.technologies.size() || content.technologies[tech.index()].field != c.field)
            return Err{not_in_field};
        if (!research.available(content, tech)) return Err{not_available_tech};
    }
    // None hands the choice back to the daily step, which then picks the
    // field's cheapest available technology.
    research.project.at(c.field) = c.technology;
    return Ok{};
}

Applied apply(Simulation& sim, const cmd::AssignScientist& c, TickReport&) {
    if (c.field && *c.field >= sim.content->fields.size()) return Err{no_such_field};
    std::vector<Scientist>& scientists = sim.state.country(c.country).research.scientists;
    Scientist* chosen = nullptr;
    for (Scientist& s : scientists) {
        if (s.id == c.scientist) {
            chosen = &s;
            break;
        }
    }
    if (chosen == nullptr) return Err{no_such_scientist};
    // A field has at most one scientist: whoever worked it goes idle. The
    // scientist's specialty does not restrict the choice.
    if (c.field) {
        for (Scientist& s : scientists) {
            if (s.id != c.scientist && s.field == c.field) s.field.reset();
        }
    }
    chosen->field = c.field;
    return Ok{};
}

Applied apply(Simulation& sim, const cmd::SpecializeInstitutes& c, TickReport&) {
    const content::Content& content = *sim.content;
    if (content.rules.specialized_institute_bonus == 0) return Err{cannot_specialize};
    if (c.field && *c.field >= content.fields.size()) return Err{no_such_field};
    // The owner of the state's seat decides; who controls it does not matter.
    if (c.state.index() >= sim.geo.states.size() ||
        economy::state_owner(sim.geo.states, sim.state.provinces, c.state) != c.country)
        return Err{state_not_owned};
    // The state need not have institutes yet.
    sim.state.states.at(c.state.index()).institute_field = c.field;
    return Ok{};
}

}  // namespace corvane::handlers
