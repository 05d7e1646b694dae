// corvane run: plays the default new game (or a saved one) headless, every
// country run by the computer, and prints a line per month, so that two builds of the program (or
// two machines) can be compared line by line.

#include <unistd.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "commands.hpp"
#include "sim/content/content.hpp"
#include "sim/game/simulation.hpp"
#include "sim/gen/mapgen.hpp"
#include "sim/world/world.hpp"

namespace corvane::cli {

namespace {

constexpr std::string_view usage_text =
    "usage: corvane run [--seed N | --load FILE] [--days D] [--save FILE] [--checksums]\n";

struct Options {
    std::optional<std::uint64_t> seed;
    std::optional<std::string> load;
    std::optional<std::string> save;
    std::uint32_t days = 365;
    bool checksums = false;
};

/// Reports a malformed command line with the usage text.
bool bad_option(const std::string& message) {
    std::fprintf(stderr, "corvane run: %s\n%.*s", message.c_str(), static_cast<int>(usage_text.size()),
                 usage_text.data());
    return false;
}

/// The options, in the order of the cases of read_options.
constexpr Option option_table[] = {
    {"--checksums", false}, {"--seed", true}, {"--days", true}, {"--load", true}, {"--save", true}};

bool read_options(std::span<const std::string_view> args, Options& options) {
    const std::optional<Arguments> parsed = parse_arguments("run", usage_text, option_table, 0, args);
    if (!parsed) return false;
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
        } else {
            options.save = std::string(value);
        }
        if (!ok) return bad_option(std::string(value) + " is not a valid value for " + std::string(opt));
    }
    if (options.seed && options.load) return bad_option("--seed and --load exclude each other");
    return true;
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
        std::fprintf(stderr, "%s\n", save.error().display().c_str());
        return std::nullopt;
    }
    Result<Simulation, SaveError> restored = Simulation::from_save(std::move(save).value(), content::Content::base());
    if (!restored) {
        std::fprintf(stderr, "%s\n", restored.error().display().c_str());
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

/// The summary line of a world: living countries, wars, divisions and checksum.
void print_world(const WorldState& world, std::uint64_t checksum) {
    std::uint64_t alive = 0;
    for (const Country& c : world.countries) alive += c.alive ? 1 : 0;
    print_date(world.date);
    std::printf(" alive %" PRIu64 " wars %zu divisions %zu checksum %016" PRIx64 "\n", alive, world.wars.size(),
                world.divisions.size(), checksum);
}

}  // namespace

int run_game(std::span<const std::string_view> args) {
    Options options;
    if (!read_options(args, options)) return 2;

    std::optional<Simulation> started = start(options);
    if (!started) return 1;
    Simulation& sim = *started;
    print_world(sim.state, sim.checksum());

    // Progress goes to a terminal only, so that redirected output stays comparable.
    const bool progress = isatty(STDERR_FILENO) == 1;
    const std::uint64_t hours = std::uint64_t{options.days} * 24;
    bool ended_on_month = false;
    for (std::uint64_t h = 0; h < hours; ++h) {
        const TickReport report = sim.tick();
        ended_on_month = report.new_month;
        if (!report.new_day) continue;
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
    std::fflush(stdout);
    if (options.save) {
        if (const Result<Ok, SaveError> saved = sim.to_save().write(*options.save); !saved) {
            std::fprintf(stderr, "%s\n", saved.error().display().c_str());
            return 1;
        }
    }
    return 0;
}

}  // namespace corvane::cli
