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

}  // namespace corvane::cli
