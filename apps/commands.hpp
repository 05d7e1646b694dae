#pragma once
// The subcommands of the `corvane` command-line driver. Each lives in its own
// file and registers itself in the table of main.cpp.

#include <charconv>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace corvane::content {
struct PackSource;
}

namespace corvane::cli {

/// An option a subcommand takes: its name with the dashes ("--seed"), and
/// whether the next argument is its value.
struct Option {
    std::string_view name;
    bool takes_value = false;
};

/// One option found on the command line: its position in the subcommand's
/// option table, and its value (empty for an option without one).
struct GivenOption {
    std::size_t option = 0;
    std::string_view value;
};

/// The arguments of a subcommand: its options in the order given, and the
/// plain arguments (those not starting with '-') in order.
struct Arguments {
    std::vector<GivenOption> options;
    std::vector<std::string_view> plain;
    /// --help or -h was given: the usage went to standard output, and the
    /// subcommand ends there with exit status 0.
    bool help = false;
};

/// Splits the arguments of subcommand `command` by its option table, the same
/// rules for every subcommand. An argument starting with '-' that is not
/// exactly one of the names is an unknown option ("--seed=5" included); an
/// option that takes a value must be followed by one (whatever it holds); more
/// than `max_plain` plain arguments make the first extra one unexpected. On such
/// a fault one line "corvane COMMAND: ..." and then `usage` go to standard
/// error, and the result is none. "--help" or "-h" anywhere prints `usage` on
/// standard output instead and sets `help`.
std::optional<Arguments> parse_arguments(std::string_view command, std::string_view usage,
                                         std::span<const Option> options, std::size_t max_plain,
                                         std::span<const std::string_view> args);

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

/// Reads one pack from a folder: the files of the names that loading reads
/// (content::PACK_FILES), nothing else; a file absent under its name is left
/// out. False with `error` set ("{path}: {reason}") when the folder is no
/// folder or a file there cannot be read as a regular file within the size
/// bound of a pack file.
bool read_pack(std::string_view dir, content::PackSource& pack, std::string& error);

/// corvane content [DIR ...]: loads the packs in the given folders (one folder
/// per pack, its files by name), or the built-in base pack when none is given,
/// and prints the load order and the content fingerprint.
int run_content(std::span<const std::string_view> args);

/// corvane new-world [--seed N] [--width W] [--height H] [--land-ratio R]
/// [--land-provinces N] [--sea-provinces N] [--countries N] [--json]: generates the
/// map and first world of a new game on the base content and prints a summary
/// per country and the world checksum, or with --json the world's JSON text.
int run_new_world(std::span<const std::string_view> args);

/// corvane run [--seed N | --load FILE] [--days D] [--save FILE] [--checksums] [--war]
/// [--victory MODE [--victory-days N]]: plays the default new game with that
/// seed, or the game saved in FILE, every country run by the computer, for D
/// days (365 by default) and prints a summary line of the world at the start, at
/// the beginning of every month and at the end; with --checksums also the world
/// checksum of every day. --victory sets the new game up for a victory mode
/// (front, coalition or operation) with a deadline N days ahead and ends the run
/// on the day the game is decided. --war puts every pair of living neighbours
/// not at war yet at war before the first hour. --save writes the game after
/// the last hour.
int run_game(std::span<const std::string_view> args);

/// corvane serve [--listen ADDR:PORT] [--admin ADDR:PORT] [--data DIR] [--name NAME]
/// [--operation-days N] [--lan] [--pack DIR]...: runs a game server offering the
/// built-in base pack and the given packs, until SIGTERM (the server saves its
/// rooms and ends the process) or SIGINT (the rooms are saved and the program
/// ends); both end with status 0.
int run_serve(std::span<const std::string_view> args);

}  // namespace corvane::cli
