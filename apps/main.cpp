// corvane: the headless driver of the game library.

#include <cstdio>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "commands.hpp"

namespace corvane::cli {
namespace {

// Subcommands, in the order the usage text lists them.
constexpr Command commands[] = {
    {"content", "content [DIR ...]   load content packs (the built-in base pack without DIR) and show the fingerprint",
     run_content},
    {"new-world",
     "new-world [--seed N] [--width W] [--height H] [--land-ratio R] [--land-provinces N] [--sea-provinces N] "
     "[--countries N] [--json]   create the map and first world of a new game and summarize them",
     run_new_world},
    {"run",
     "run [--seed N | --load FILE] [--days D] [--save FILE] [--checksums] [--war] "
     "[--victory MODE [--victory-days N]]   "
     "play the default new game (or a saved one) for D days, or until a victory mode decides it, and summarize "
     "every month",
     run_game},
    {"serve",
     "serve [--listen ADDR:PORT] [--admin ADDR:PORT] [--data DIR] [--name NAME] [--operation-days N] [--lan] "
     "[--pack DIR]...   run a game server until SIGTERM or SIGINT, saving its rooms",
     run_serve},
};

/// The usage of the program: its form, then one line per subcommand.
void usage(std::FILE* to) {
    std::fputs("usage: corvane COMMAND [ARGS...]\n       corvane COMMAND --help\ncommands:\n", to);
    for (const Command& c : commands) {
        // %.*s prints each usage by its length, since a string_view need not end in a zero byte.
        std::fprintf(to, "  %.*s\n", static_cast<int>(c.usage.size()), c.usage.data());
    }
}

// Only these two exact spellings count; main tests the command position with it, and
// parse_arguments tests every argument of a subcommand.
bool asks_help(std::string_view arg) { return arg == "--help" || arg == "-h"; }

}  // namespace

std::optional<Arguments> parse_arguments(std::string_view command, std::string_view usage,
                                         std::span<const Option> options, std::size_t max_plain,
                                         std::span<const std::string_view> args) {
    // Prints "corvane COMMAND: WHAT ARG" and then the usage, which brings its own final newline;
    // the nullopt it returns converts to an empty result at each return.
    const auto fail = [&](std::string_view what, std::string_view arg) {
        std::fprintf(stderr, "corvane %.*s: %.*s%.*s\n%.*s", static_cast<int>(command.size()), command.data(),
                     static_cast<int>(what.size()), what.data(), static_cast<int>(arg.size()), arg.data(),
                     static_cast<int>(usage.size()), usage.data());
        return std::nullopt;
    };
    Arguments out;
    // The help scan runs before any other check, so "--bogus -h" still prints the usage and ends
    // with status 0, and so does a value spelled "-h", as in "--seed -h".
    for (const std::string_view arg : args) {
        if (!asks_help(arg)) continue;
        std::fwrite(usage.data(), 1, usage.size(), stdout);
        out.help = true;
        return out;
    }
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // An empty argument counts as plain, while a lone "-" counts as an option and is unknown
        // unless the table names it.
        if (!arg.starts_with('-')) {
            // With max_plain 0 the first plain argument fails; run_content passes the argument
            // count, so it never fails here.
            if (out.plain.size() == max_plain) return fail("unexpected argument ", arg);
            out.plain.push_back(arg);
            continue;
        }
        // options.size() marks "not found"; if a name appeared twice in the table, the last index
        // would win.
        std::size_t known = options.size();
        for (std::size_t o = 0; o < options.size(); ++o) {
            if (options[o].name == arg) known = o;
        }
        // Names compare whole, so "--seed=5" or "-s" is unknown.
        if (known == options.size()) return fail("unknown option ", arg);
        if (!options[known].takes_value) {
            out.options.push_back(GivenOption{known, {}});
            continue;
        }
        if (i + 1 == args.size()) {
            std::fprintf(stderr, "corvane %.*s: %.*s needs a value\n%.*s", static_cast<int>(command.size()),
                         command.data(), static_cast<int>(arg.size()), arg.data(), static_cast<int>(usage.size()),
                         usage.data());
            return std::nullopt;
        }
        // ++i consumes the value, so it is never read as an option: "--load -x" loads a file named
        // "-x".
        out.options.push_back(GivenOption{known, args[++i]});
    }
    return out;
}

}  // namespace corvane::cli

int main(int argc, char** argv) {
    using namespace corvane::cli;
    // Without a command name the usage goes to standard error with status 2, the same status as an
    // unknown command.
    if (argc < 2) {
        usage(stderr);
        return 2;
    }
    const std::string_view name = argv[1];
    if (asks_help(name)) {
        usage(stdout);
        return 0;
    }
    try {
        // The views point into argv, which lives until the process ends; building the vector can
        // throw, hence inside the try.
        const std::vector<std::string_view> args(argv + 2, argv + argc);
        for (const Command& c : commands) {
            // The subcommand's own return value becomes the exit status.
            if (c.name == name) return c.run(args);
        }
    } catch (const std::bad_alloc&) {
        // Whatever a subcommand could not hold in memory ends it cleanly.
        std::fprintf(stderr, "corvane %s: out of memory\n", argv[1]);
        return 1;
    }
    // Reached only when no table entry matched the name.
    std::fprintf(stderr, "corvane: unknown command %s\n", argv[1]);
    usage(stderr);
    return 2;
}
