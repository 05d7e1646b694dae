// corvane: the headless driver of the game library.

#include <cstdio>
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
    {"run", "run [--seed N] [--days D] [--checksums]   play the default new game for D days and summarize every month",
     run_game},
};

int usage() {
    std::fputs("usage: corvane COMMAND [ARGS...]\ncommands:\n", stderr);
    for (const Command& c : commands) {
        std::fprintf(stderr, "  %.*s\n", static_cast<int>(c.usage.size()), c.usage.data());
    }
    return 2;
}

}  // namespace
}  // namespace corvane::cli

int main(int argc, char** argv) {
    using namespace corvane::cli;
    if (argc < 2) return usage();
    const std::string_view name = argv[1];
    std::vector<std::string_view> args(argv + 2, argv + argc);
    for (const Command& c : commands) {
        if (c.name == name) return c.run(args);
    }
    return usage();
}
