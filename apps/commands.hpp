#pragma once
// The subcommands of the `corvane` command-line driver. Each lives in its own
// file and registers itself in the table of main.cpp.

#include <charconv>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>

namespace corvane::cli {

/// A subcommand: its name, a one-line usage text and its entry (arguments after the name).
struct Command {
    std::string_view name;
    std::string_view usage;
    int (*run)(std::span<const std::string_view> args);
};

/// The whole text as a number of type T, nothing else.
template <class T>
std::optional<T> parse_number(std::string_view text) {
    T value{};
    const char* end = text.data() + text.size();
    const auto [at, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc{} || at != end || text.empty()) return std::nullopt;
    return value;
}

/// corvane content [DIR ...]: loads the packs in the given folders (one folder
/// per pack, its files by name), or the built-in base pack when none is given,
/// and prints the load order and the content fingerprint.
int run_content(std::span<const std::string_view> args);

/// corvane new-world [--seed N] [--width W] [--height H] [--land-ratio R]
/// [--land-provinces N] [--sea-provinces N] [--countries N] [--json]: generates the
/// map and first world of a new game on the base content and prints a summary
/// per country and the world checksum, or with --json the world's JSON text.
int run_new_world(std::span<const std::string_view> args);

/// corvane run [--seed N] [--days D] [--checksums]: plays the default new game
/// with that seed, every country run by the computer, for D days (365 by default)
/// and prints a summary line of the world at the start, at the beginning of every
/// month and at the end; with --checksums also the world checksum of every day.
int run_game(std::span<const std::string_view> args);

}  // namespace corvane::cli
