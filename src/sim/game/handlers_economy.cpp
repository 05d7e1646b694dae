// Economy commands: production lines, the construction queue, line models and
// the consumer-goods share. Each runs after the acting-country check, tests
// everything before its first change and raises no event.

#include <cstdint>
#include <string_view>
#include <vector>

#include "sim/content/content.hpp"
#include "sim/economy/economy.hpp"
#include "sim/economy/research.hpp"
#include "sim/game/handlers.hpp"
#include "sim/game/simulation.hpp"
#include "sim/world/world.hpp"

namespace corvane::handlers {

namespace {

constexpr std::string_view no_such_equipment = "no such equipment";
constexpr std::string_view not_enough_factories = "not enough military factories";
constexpr std::string_view no_such_project = "no such construction project";
constexpr std::string_view model_not_researched = "model not researched";
constexpr std::string_view share_out_of_range = "consumer goods share out of range";

}  // namespace

Applied apply(Simulation& sim, const cmd::SetProduction& c, TickReport&) {
    const content::Content& content = *sim.content;
    // The index is tested against the content's equipment list before any line or research lookup
    // uses it.
    if (c.equipment.index() >= content.equipment.size()) return Err{no_such_equipment};
    Country& country = sim.state.country(c.country);
    // Research is needed only to staff a line, so a line can still be set to zero factories
    // without the technology.
    if (c.factories > 0 && !Research::has_equipment(country.research.done, content.equipment_tech, c.equipment))
        return Err{not_researched};

    // The lines' total after the change, in 64 bits: a request near 2^32 must
    // not wrap around to a small total that fits.
    std::vector<ProductionLine>& lines = country.economy.lines;
    // Only the states the country holds count toward its military factories.
    const std::vector<StateId> held = economy::held_states(sim.geo, sim.state, c.country);
    const std::uint64_t military = economy::industry(content, sim.state, held).military;
    std::uint64_t total = 0;
    for (const ProductionLine& line : lines) total += line.factories;
    // The line's old count is swapped for the new one. The loop's sum already includes that line,
    // so the subtraction cannot go below zero. For example, lines of 3, 5 and 2 give 10; setting
    // the second line to 8 gives 10 - 5 + 8 = 13, which is refused with 12 military factories.
    total = total - lines.at(c.equipment.index()).factories + c.factories;
    if (total > military) return Err{not_enough_factories};

    // Nothing has changed before this call, so every refusal above leaves the lines as they were.
    Economy::set_line_factories(lines, c.equipment.value, c.factories, content.rules.efficiency_start);
    return Ok{};
}

Applied apply(Simulation& sim, const cmd::QueueConstruction& c, TickReport&) {
    // The check covers whether the project may be built there, and its error text is passed on
    // unchanged.
    const Result<Ok, std::string_view> allowed =
        economy::check_construction(sim.geo, *sim.content, sim.state, c.country, c.state, c.kind);
    if (!allowed) return Err{allowed.error()};
    // A new project goes to the end of the queue with no progress.
    sim.state.country(c.country).economy.construction.push_back(ConstructionProject{c.kind, c.state, 0});
    return Ok{};
}

Applied apply(Simulation& sim, const cmd::CancelConstruction& c, TickReport&) {
    std::vector<ConstructionProject>& queue = sim.state.country(c.country).economy.construction;
    // The index is a position in the queue, so erasing shifts every later project down by one.
    if (c.index >= queue.size()) return Err{no_such_project};
    // The project's progress is lost; nothing is refunded.
    queue.erase(queue.begin() + c.index);
    return Ok{};
}

Applied apply(Simulation& sim, const cmd::SetLineModel& c, TickReport&) {
    const content::Content& content = *sim.content;
    if (c.equipment.index() >= content.equipment.size()) return Err{no_such_equipment};
    Country& country = sim.state.country(c.country);
    // Models are numbered from 1, so 0 is refused along with any model above the best one
    // researched.
    if (c.model == 0 || c.model > country.research.best_model(content, c.equipment))
        return Err{model_not_researched};
    Economy::set_line_model(country.economy, c.equipment.value, c.model, content);
    return Ok{};
}

Applied apply(Simulation& sim, const cmd::SetConsumerShare& c, TickReport&) {
    const content::Rules& rules = sim.content->rules;
    // Both bounds are inclusive: a share equal to the minimum or the maximum is accepted.
    if (c.share < rules.min_consumer_share || c.share > rules.max_consumer_share) return Err{share_out_of_range};
    sim.state.country(c.country).home.consumer_share = c.share;
    return Ok{};
}

}  // namespace corvane::handlers
