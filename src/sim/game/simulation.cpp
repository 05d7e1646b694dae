/*
 * Runs one game and is the only path by which its world changes. Commands queue through `submit`,
 * and `tick` first drains that queue, then runs the hourly land and naval steps, advances the
 * clock by an hour and, when a new day starts, runs `run_day`. `run_day` orders the daily steps,
 * then applies the computer players' commands through the same `apply_all`, so their refusals land
 * in the same report. `from_save` checks a save record in a fixed order before rebuilding the map
 * from its parameters.
 */
#include "sim/game/simulation.hpp"

#include <iterator>
#include <limits>
#include <utility>
#include <variant>

#include "core/arith.hpp"
#include "sim/ai/ai.hpp"
#include "sim/content/content.hpp"
#include "sim/diplomacy/diplomacy.hpp"
#include "sim/diplomacy/victory.hpp"
#include "sim/economy/home.hpp"
#include "sim/economy/logistics.hpp"
#include "sim/economy/research.hpp"
#include "sim/economy/trade.hpp"
#include "sim/game/orders.hpp"
#include "sim/gen/mapgen.hpp"
#include "sim/gen/scenario.hpp"
#include "sim/war/army.hpp"
#include "sim/war/military.hpp"
#include "sim/war/navy.hpp"
#include "sim/war/spoils.hpp"
#include "sim/war/war.hpp"
#include "sim/world/geo.hpp"

namespace corvane {

namespace {

/// People of a province's population needed for one more soldier a day.
constexpr std::uint64_t people_per_recruit = 36500;

// An empty target takes the whole vector by move; otherwise elements are moved onto the end,
// keeping their order.
void append(std::vector<Event>& to, std::vector<Event>&& events) {
    if (to.empty()) {
        to = std::move(events);
        return;
    }
    to.insert(to.end(), std::make_move_iterator(events.begin()), std::make_move_iterator(events.end()));
}

// Clamps a 128-bit value to the largest `uint64_t` instead of truncating it.
std::uint64_t saturate_u64(unsigned __int128 v) {
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    return v > max ? max : static_cast<std::uint64_t>(v);
}

/// A day's growth of 3 in 100,000, truncated: below 33,334 people nothing grows.
/// The product is taken wide so that no population wraps.
std::uint64_t grown(std::uint64_t population) {
    // 100,000 people give 300,000 / 100,000 = 3 more; 33,333 give 99,999 / 100,000 = 0.
    const unsigned __int128 growth = static_cast<unsigned __int128>(population) * 3 / 100000;
    return sat_add(population, saturate_u64(growth));
}

}  // namespace

Simulation::Simulation(Geography geo_, WorldState state_, std::vector<Command> pending_,
                       std::shared_ptr<const content::Content> content_)
    : geo(std::move(geo_)), state(std::move(state_)), pending(std::move(pending_)), content(std::move(content_)) {}

Simulation Simulation::make(MapGenParams params) { return with_content(std::move(params), content::Content::base()); }

Simulation Simulation::with_content(MapGenParams params, std::shared_ptr<const content::Content> content) {
    // The map is generated first; the starting world is built on it from the same content.
    Geography geo = mapgen::generate(params, *content);
    WorldState world = scenario::initial_state(geo, *content);
    return Simulation(std::move(geo), std::move(world), {}, std::move(content));
}

void Simulation::submit(Command command) { pending.push_back(std::move(command)); }

TickReport Simulation::apply_pending() {
    TickReport report;
    std::vector<Command> queue;
    // The queue is taken before anything is applied, so `pending` is empty afterwards and anything
    // queued meanwhile waits for the next call.
    queue.swap(pending);
    apply_all(std::move(queue), report);
    return report;
}

void Simulation::apply_all(std::vector<Command> commands, TickReport& report) {
    for (Command& command : commands) {
        const Result<Ok, std::string_view> applied = apply(command, report);
        // `apply` only reads the command, so it can be moved into the rejection afterwards.
        if (!applied) report.rejected.push_back(Rejection{std::move(command), applied.error()});
    }
}

TickReport Simulation::tick() {
    TickReport report = apply_pending();
    const content::Content& c = *content;

    // Land moves run before naval ones each hour; only the land step can report a border change
    // here.
    auto [land_events, land_borders] = military::hourly(geo, c, state);
    append(report.events, std::move(land_events));
    if (land_borders) report.borders_changed = true;
    append(report.events, navy::hourly(geo, c, state));

    // The day's work runs on the tick whose advanced clock reads hour 0, so `new_day` and
    // `new_month` are false on all other ticks.
    state.date.hours += 1;
    report.new_day = state.date.hour() == 0;
    if (report.new_day) run_day(report);
    return report;
}

void Simulation::run_day(TickReport& report) {
    const content::Content& c = *content;

    // Population grows before trade and the economy run, so they see the grown figures.
    for (ProvinceState& p : state.provinces) p.population = grown(p.population);

    trade::daily(geo, c, state);
    auto [completed, economy_events] = economy::daily(geo, c, state);
    report.completed = std::move(completed);
    append(report.events, std::move(economy_events));

    // Manpower is taken from the population after the economy step of the same day.
    grow_manpower();

    append(report.events, research::daily(geo, c, state));
    append(report.events, home::daily(c, state));
    append(report.events, logistics::daily(geo, c, state));
    war::reinforce(state);

    // The winner of each capitulation learns from the loser's research and takes
    // some of its scientists, one capitulation after the other; the fallen
    // countries' armies and commanders go once all are done.
    std::vector<Event> capitulations = war::check_capitulations(c, state);
    // Other events in the capitulation list are skipped here but still reported below.
    bool capitulated = false;
    for (const Event& event : capitulations) {
        const auto* fall = std::get_if<ev::Capitulated>(&event);
        if (fall == nullptr) continue;
        research::diffuse(c, state, fall->winner, fall->country);
        research::capture_scientists(c, state, fall->winner, fall->country);
        capitulated = true;
    }
    // Pruning and the border flag happen once, after every capitulation has been handled.
    if (capitulated) {
        report.borders_changed = true;
        command::prune(state);
    }

    // The date already includes this tick's hour, so this is the day just begun.
    const bool first_of_month = state.date.ymd().day == 1;
    if (first_of_month) command::monthly(c, state);
    // Capitulation events follow the logistics events and precede the victory events in the
    // report.
    append(report.events, std::move(capitulations));
    append(report.events, victory::daily(state));

    // The computer player's phases: each one's commands are applied before the
    // next phase looks at the world.
    apply_all(ai::daily(geo, c, state), report);
    // Each argument is computed when its call runs, so every phase sees the world with the
    // previous phase's commands already applied.
    apply_all(trade::ai(geo, c, state), report);
    apply_all(diplomacy::daily(geo, state), report);
    apply_all(navy::ai(geo, c, state), report);
    apply_all(orders::daily(geo, c, state), report);

    report.new_month = first_of_month;
}

void Simulation::grow_manpower() {
    // Population by owner (control does not matter), in one pass.
    std::vector<std::uint64_t> people(state.countries.size(), 0);
    // Provinces without an owner, or whose owner index is past the countries, add nobody.
    for (const ProvinceState& p : state.provinces) {
        if (p.owner && p.owner->index() < people.size()) {
            std::uint64_t& sum = people[p.owner->index()];
            sum = sat_add(sum, p.population);
        }
    }
    for (std::size_t i = 0; i < state.countries.size(); ++i) {
        Country& country = state.countries[i];
        // 1,000,000 people give 1,000,000 / 36,500 = 27 recruits; with a factor of 1200 the gain
        // is 27 × 1200 / 1000 = 32.
        const std::uint64_t recruits = people[i] / people_per_recruit;
        const std::uint64_t factor = economy::national_factor(country, &content::Modifiers::manpower);
        // The product is taken in 128 bits so that a large factor cannot wrap.
        const std::uint64_t gain = saturate_u64(static_cast<unsigned __int128>(recruits) * factor / 1000);
        country.military.manpower = sat_add(country.military.manpower, gain);
    }
}

// Reuses `scratch_` as the text buffer; it is mutable so this const method can write it.
std::uint64_t Simulation::checksum() const { return corvane::checksum(state, scratch_); }

SaveGame Simulation::to_save() const {
    return SaveGame{save_version, geo.params, SavedContent::of(*content), state, pending};
}

Result<Simulation, SaveError> Simulation::from_save(SaveGame save, std::shared_ptr<const content::Content> content) {
    // Checked first: under another format version nothing else in the record is read.
    if (save.version != save_version) return Err{SaveError{SaveError::Version{save.version}}};
    if (save.content.fingerprint != content->fingerprint) {
        // Reports the saved packs next to the packs of the content now loaded.
        return Err{SaveError{SaveError::Content{std::move(save.content.packs), SavedContent::of(*content).packs}}};
    }
    // Parameters from outside are checked before anything is generated from them.
    if (!save.params.check()) return Err{SaveError{SaveError::Mismatch{}}};
    Geography geo = mapgen::generate(save.params, *content);
    // The map is regenerated from the saved parameters, and the world must hold exactly one record
    // per generated province.
    if (geo.provinces.size() != save.state.provinces.size()) return Err{SaveError{SaveError::Mismatch{}}};
    // Every later step indexes the world's lists by the ids it holds: a world
    // that does not fit the map and the content is refused, naming the fault.
    if (Result<Ok, std::string> fits = save.state.check(geo, *content); !fits) {
        // The check's message becomes a `Format` error with line and column 0, since it has no
        // text position.
        return Err{SaveError{SaveError::Format{json::Error{std::move(fits).error(), 0, 0}}}};
    }
    // The saved queue is kept, so its commands apply on the next tick.
    return Simulation(std::move(geo), std::move(save.state), std::move(save.pending), std::move(content));
}

}  // namespace corvane
