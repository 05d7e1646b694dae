// corvane run: plays the default new game (or a saved one) headless, every
// country run by the computer, and prints a line per month and the totals of
// what happened, so that two builds of the program (or two machines) can be
// compared line by line.

#include <unistd.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "commands.hpp"
#include "sim/content/content.hpp"
#include "sim/diplomacy/victory.hpp"
#include "sim/game/simulation.hpp"
#include "sim/game/teams.hpp"
#include "sim/gen/mapgen.hpp"
#include "sim/war/war.hpp"
#include "sim/world/event.hpp"
#include "sim/world/world.hpp"

namespace corvane::cli {

namespace {

constexpr std::string_view usage_text =
    "usage: corvane run [--seed N | --load FILE] [--days D] [--save FILE] [--checksums] [--war]\n"
    "                   [--victory front|coalition|operation [--victory-days N]]\n";

/// The victory set-ups a new game can be played under, as the game modes
/// install them.
enum class Mode { Front, Coalition, Operation };

struct VictoryMode {
    std::string_view name;
    Mode mode;
    /// The days until the deadline when --victory-days is not given.
    std::uint64_t days;
};

constexpr VictoryMode victory_modes[] = {
    {"front", Mode::Front, 1095}, {"coalition", Mode::Coalition, 1095}, {"operation", Mode::Operation, 270}};

struct Options {
    std::optional<std::uint64_t> seed;
    std::optional<std::string> load;
    std::optional<std::string> save;
    std::uint32_t days = 365;
    bool checksums = false;
    std::optional<VictoryMode> victory;
    std::optional<std::uint64_t> victory_days;
    /// Border wars before the first hour.
    bool war = false;
    /// The usage was asked for and shown.
    bool help = false;
};

/// Reports a malformed command line with the usage text.
bool bad_option(const std::string& message) {
    std::fprintf(stderr, "corvane run: %s\n%.*s", message.c_str(), static_cast<int>(usage_text.size()),
                 usage_text.data());
    return false;
}

/// The options, in the order of the cases of read_options.
constexpr Option option_table[] = {
    {"--checksums", false},   {"--seed", true}, {"--days", true},
    {"--load", true},         {"--save", true}, {"--victory", true},
    {"--victory-days", true}, {"--war", false}};

bool read_options(std::span<const std::string_view> args, Options& options) {
    const std::optional<Arguments> parsed = parse_arguments("run", usage_text, option_table, 0, args);
    if (!parsed) return false;
    if (parsed->help) {
        options.help = true;
        return true;
    }
    for (const GivenOption& given : parsed->options) {
        const std::string_view opt = option_table[given.option].name;
        const std::string_view value = given.value;
        bool ok = true;
        if (given.option == 0) {
            options.checksums = true;
        } else if (given.option == 1) {
            options.seed = parse_number<std::uint64_t>(value);
            ok = options.seed.has_value();
        } else if (given.option == 2) {
            const std::optional<std::uint32_t> days = parse_number<std::uint32_t>(value);
            if (days) options.days = *days;
            ok = days.has_value();
        } else if (given.option == 3) {
            options.load = std::string(value);
        } else if (given.option == 4) {
            options.save = std::string(value);
        } else if (given.option == 5) {
            options.victory.reset();
            for (const VictoryMode& m : victory_modes) {
                if (m.name == value) options.victory = m;
            }
            ok = options.victory.has_value();
        } else if (given.option == 6) {
            options.victory_days = parse_number<std::uint64_t>(value);
            ok = options.victory_days.has_value();
        } else {
            options.war = true;
        }
        if (!ok) return bad_option(std::string(value) + " is not a valid value for " + std::string(opt));
    }
    if (options.seed && options.load) return bad_option("--seed and --load exclude each other");
    if (options.victory && options.load) return bad_option("--victory sets up a new game and excludes --load");
    if (options.victory_days && !options.victory) return bad_option("--victory-days needs --victory");
    return true;
}

/// One line "corvane run: FILE: what went wrong" about a save file: the
/// operating system's own words for a file that cannot be read or written,
/// the save's reason otherwise.
void file_error(const std::string& path, const SaveError& error) {
    const auto* io = std::get_if<SaveError::Io>(&error.kind);
    const std::string why = io ? io->error.message() : error.display();
    std::fprintf(stderr, "corvane run: %s: %s\n", path.c_str(), why.c_str());
}

/// The game to play: a new game with the seed, or the saved one handed back to
/// the computer (as every country of a new game is) after its own queued
/// commands. None after printing why not.
std::optional<Simulation> start(const Options& options) {
    if (!options.load) {
        MapGenParams params = MapGenParams::defaults();
        if (options.seed) params.seed = *options.seed;
        if (const auto checked = params.check(); !checked) {
            const std::string_view why = checked.error();
            std::fprintf(stderr, "%.*s\n", static_cast<int>(why.size()), why.data());
            return std::nullopt;
        }
        return Simulation::make(std::move(params));
    }
    Result<SaveGame, SaveError> save = SaveGame::read(*options.load);
    if (!save) {
        file_error(*options.load, save.error());
        return std::nullopt;
    }
    Result<Simulation, SaveError> restored = Simulation::from_save(std::move(save).value(), content::Content::base());
    if (!restored) {
        file_error(*options.load, restored.error());
        return std::nullopt;
    }
    Simulation sim = std::move(restored).value();
    for (const Country& c : sim.state.countries) {
        if (!c.ai) sim.submit(cmd::SetAi{c.id, true});
    }
    for (const Country& c : sim.state.countries) {
        if (c.human.economy || c.human.research || c.human.military) sim.submit(cmd::SetHumanControl{c.id, {}});
    }
    return sim;
}

void print_date(const GameDate& date) {
    const Ymd d = date.ymd();
    std::printf("%04" PRId32 "-%02" PRIu32 "-%02" PRIu32, d.year, d.month, d.day);
}

/// Sets a new game up for a victory mode as a room does before its first hour:
/// the front and the operation split the countries into west and east teams
/// first; then the objectives are installed, and one line tells how many and
/// when the deadline falls.
void set_up_victory(Simulation& sim, const VictoryMode& mode, std::uint64_t days) {
    switch (mode.mode) {
        case Mode::Front:
            victory::split_teams(sim);
            victory::front(sim.geo, sim.state, days);
            break;
        case Mode::Coalition:
            victory::coalition(sim.geo, sim.state, days);
            break;
        case Mode::Operation:
            victory::split_teams(sim);
            victory::operation(sim.geo, sim.state, days);
            break;
    }
    const Victory& v = *sim.state.victory;
    std::printf("victory: %.*s, %zu objectives, deadline ", static_cast<int>(mode.name.size()), mode.name.data(),
                v.objectives.size());
    print_date(v.deadline);
    std::printf("\n");
}

/// The outcome a tick's events announce, if the game ended in it.
std::optional<Outcome> game_over(const TickReport& report) {
    for (const Event& e : report.events) {
        if (const auto* over = std::get_if<ev::GameOver>(&e)) return over->outcome;
    }
    return std::nullopt;
}

void print_outcome(const GameDate& date, const Outcome& outcome) {
    std::printf("game over ");
    print_date(date);
    if (const auto* won = std::get_if<victory::Won>(&outcome)) {
        std::printf(": alliance %u wins\n", static_cast<unsigned>(won->alliance));
    } else {
        std::printf(": draw\n");
    }
}

/// The summary line of a world: living countries, wars, divisions and checksum.
void print_world(const WorldState& world, std::uint64_t checksum) {
    std::uint64_t alive = 0;
    for (const Country& c : world.countries) alive += c.alive ? 1 : 0;
    print_date(world.date);
    std::printf(" alive %" PRIu64 " wars %zu divisions %zu checksum %016" PRIx64 "\n", alive, world.wars.size(),
                world.divisions.size(), checksum);
}

/// What happened over the run, printed after its last dated line.
struct Totals {
    std::uint64_t wars_declared = 0;
    /// The battles of every hour, summed.
    std::uint64_t battle_hours = 0;
    std::uint64_t battles_won = 0;
    /// Provinces whose controller differs from the day before, over all days.
    std::uint64_t control_changes = 0;
    std::uint64_t capitulations = 0;
    std::uint64_t peace_treaties = 0;
    std::uint64_t technologies_researched = 0;

    void count(const std::vector<Event>& events) {
        for (const Event& e : events) {
            wars_declared += std::holds_alternative<ev::WarDeclared>(e) ? 1 : 0;
            battles_won += std::holds_alternative<ev::BattleWon>(e) ? 1 : 0;
            capitulations += std::holds_alternative<ev::Capitulated>(e) ? 1 : 0;
            peace_treaties += std::holds_alternative<ev::PeaceMade>(e) ? 1 : 0;
            technologies_researched += std::holds_alternative<ev::TechResearched>(e) ? 1 : 0;
        }
    }
};

std::vector<std::optional<CountryId>> controllers(const WorldState& world) {
    std::vector<std::optional<CountryId>> out;
    out.reserve(world.provinces.size());
    for (const ProvinceState& p : world.provinces) out.push_back(p.controller);
    return out;
}

void print_total(const char* name, std::uint64_t value) { std::printf("%s: %" PRIu64 "\n", name, value); }

}  // namespace

int run_game(std::span<const std::string_view> args) {
    Options options;
    if (!read_options(args, options)) return 2;
    if (options.help) return 0;

    std::optional<Simulation> started = start(options);
    if (!started) return 1;
    Simulation& sim = *started;
    if (options.victory) set_up_victory(sim, *options.victory, options.victory_days.value_or(options.victory->days));
    // Every pair of living neighbours not yet at war goes to war, as the warfare
    // benchmarks play it; a loaded game keeps the wars it was saved with.
    if (options.war) war::border_wars(sim.geo, sim.state);
    print_world(sim.state, sim.checksum());

    Totals totals;
    std::vector<std::optional<CountryId>> owners;
    owners.reserve(sim.state.provinces.size());
    for (const ProvinceState& p : sim.state.provinces) owners.push_back(p.owner);
    std::vector<std::optional<CountryId>> yesterday = controllers(sim.state);

    // Progress goes to a terminal only, so that redirected output stays comparable.
    const bool progress = isatty(STDERR_FILENO) == 1;
    const std::uint64_t hours = std::uint64_t{options.days} * 24;
    bool ended_on_month = false;
    std::optional<Outcome> outcome;
    for (std::uint64_t h = 0; h < hours && !outcome; ++h) {
        const TickReport report = sim.tick();
        outcome = game_over(report);
        totals.count(report.events);
        totals.battle_hours += sim.state.battles.size();
        ended_on_month = report.new_month;
        if (!report.new_day) continue;
        for (std::size_t p = 0; p < yesterday.size() && p < sim.state.provinces.size(); ++p) {
            const std::optional<CountryId> now = sim.state.provinces[p].controller;
            if (now != yesterday[p]) {
                ++totals.control_changes;
                yesterday[p] = now;
            }
        }
        std::optional<std::uint64_t> sum;
        if (options.checksums) {
            sum = sim.checksum();
            print_date(sim.state.date);
            std::printf(" %016" PRIx64 "\n", *sum);
        }
        if (report.new_month) print_world(sim.state, sum ? *sum : sim.checksum());
        if (progress) {
            const Ymd d = sim.state.date.ymd();
            std::fprintf(stderr, "\r%04" PRId32 "-%02" PRIu32 "-%02" PRIu32 "  day %" PRIu64 " of %" PRIu32, d.year,
                         d.month, d.day, (h + 1) / 24, options.days);
        }
    }
    if (progress && hours != 0) std::fputs("\r\x1b[K", stderr);
    if (hours != 0 && !ended_on_month) print_world(sim.state, sim.checksum());
    // A decided game ends the run on that day.
    if (outcome) print_outcome(sim.state.date, *outcome);

    std::uint64_t owner_changes = 0;
    for (std::size_t p = 0; p < owners.size() && p < sim.state.provinces.size(); ++p) {
        owner_changes += sim.state.provinces[p].owner != owners[p] ? 1 : 0;
    }
    print_total("wars declared", totals.wars_declared);
    print_total("battle hours", totals.battle_hours);
    print_total("battles won", totals.battles_won);
    print_total("control changes", totals.control_changes);
    print_total("owner changes", owner_changes);
    print_total("capitulations", totals.capitulations);
    print_total("peace treaties", totals.peace_treaties);
    print_total("technologies researched", totals.technologies_researched);
    std::fflush(stdout);
    if (options.save) {
        if (const Result<Ok, SaveError> saved = sim.to_save().write(*options.save); !saved) {
            file_error(*options.save, saved.error());
            return 1;
        }
    }
    return 0;
}

}  // namespace corvane::cli
