// corvane run: plays the default new game headless, every country run by the
// computer, and prints a line per month, so that two builds of the program (or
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
#include "sim/game/simulation.hpp"
#include "sim/gen/mapgen.hpp"
#include "sim/world/world.hpp"

namespace corvane::cli {

namespace {

constexpr std::string_view usage_text = "usage: corvane run [--seed N] [--days D] [--checksums]\n";

struct Options {
    std::uint64_t seed = MapGenParams::defaults().seed;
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
constexpr Option option_table[] = {{"--checksums", false}, {"--seed", true}, {"--days", true}};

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
            const std::optional<std::uint64_t> seed = parse_number<std::uint64_t>(value);
            if (seed) options.seed = *seed;
            ok = seed.has_value();
        } else {
            const std::optional<std::uint32_t> days = parse_number<std::uint32_t>(value);
            if (days) options.days = *days;
            ok = days.has_value();
        }
        if (!ok) return bad_option(std::string(value) + " is not a valid value for " + std::string(opt));
    }
    return true;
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

    MapGenParams params = MapGenParams::defaults();
    params.seed = options.seed;
    if (const auto checked = params.check(); !checked) {
        const std::string_view why = checked.error();
        std::fprintf(stderr, "%.*s\n", static_cast<int>(why.size()), why.data());
        return 1;
    }

    Simulation sim = Simulation::make(std::move(params));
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
    return 0;
}

}  // namespace corvane::cli
