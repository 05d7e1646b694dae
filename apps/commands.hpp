#pragma once
// The subcommands of the `corvane` command-line driver. Each lives in its own
// file and registers itself in the table of main.cpp.

#include <span>
#include <string_view>

namespace corvane::cli {

/// A subcommand: its name, a one-line usage text and its entry (arguments after the name).
struct Command {
    std::string_view name;
    std::string_view usage;
    int (*run)(std::span<const std::string_view> args);
};

/// corvane content [DIR ...]: loads the packs in the given folders (one folder
/// per pack, its files by name), or the built-in base pack when none is given,
/// and prints the load order and the content fingerprint.
int run_content(std::span<const std::string_view> args);

/// corvane new-world [--seed N] [--width W] [--height H] [--land-ratio R]
/// [--land-provinces N] [--sea-provinces N] [--countries N] [--json]: generates the
/// map and first world of a new game on the base content and prints a summary
/// per country and the world checksum, or with --json the world's JSON text.
int run_new_world(std::span<const std::string_view> args);

}  // namespace corvane::cli
