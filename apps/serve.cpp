// corvane serve: runs a dedicated game server from the command line until the
// process is told to stop.
//
// SIGTERM belongs to the server itself: its loop prints the stopping line,
// saves the rooms (with a data directory) and ends the process with status 0.
// SIGINT (Ctrl-C) is this program's: it is blocked before the server's threads
// start, so that they all inherit the block and none of them is killed by it,
// and a thread of this program waits for it, then stops the server through its
// stop signal; the server saves the rooms on the way out. The main thread waits
// for the server thread, so the program also ends (with status 1) when the
// server ends by itself on a failure. A server that cannot set up its loop
// gives "cannot start server: {reason}" and status 1, as a listener that cannot
// be bound does.

#include <pthread.h>
#include <signal.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "commands.hpp"
#include "net/library.hpp"
#include "net/rules.hpp"
#include "server/lan.hpp"
#include "server/server.hpp"
#include "sim/content/pack.hpp"

namespace corvane::cli {
namespace {

constexpr std::string_view usage_text =
    "usage: corvane serve [--listen ADDR:PORT] [--admin ADDR:PORT] [--data DIR] [--name NAME]\n"
    "                     [--operation-days N] [--lan] [--pack DIR]...\n"
    "  ADDR:PORT is a.b.c.d:port or [v6 address]:port; the server listens on 0.0.0.0:47800 by default\n";

/// The options, in the order of the cases of read_options.
constexpr Option option_table[] = {{"--listen", true}, {"--admin", true},          {"--data", true},
                                   {"--name", true},   {"--operation-days", true}, {"--lan", false},
                                   {"--pack", true}};

struct Options {
    serve::ServerConfig config;
    /// The pack folders, in the order given.
    std::vector<std::string_view> packs;
    /// The usage was asked for and shown.
    bool help = false;
};

/// The settings of a server started without options: every player interface,
/// the port of LAN discovery, no administration pages, nothing stored, the
/// lobby's length of Operation games and no announcements.
serve::ServerConfig default_config() {
    serve::ServerConfig config;
    config.listen = serve::SocketAddress::ipv4(0, 0, 0, 0, serve::LAN_PORT);
    config.name = "Corvane";
    return config;
}

/// Reports a malformed command line with the usage text.
bool bad_option(const std::string& message) {
    std::fprintf(stderr, "corvane serve: %s\n%.*s", message.c_str(), static_cast<int>(usage_text.size()),
                 usage_text.data());
    return false;
}

bool read_options(std::span<const std::string_view> args, Options& options) {
    const std::optional<Arguments> parsed = parse_arguments("serve", usage_text, option_table, 0, args);
    if (!parsed) return false;
    if (parsed->help) {
        options.help = true;
        return true;
    }
    serve::ServerConfig& config = options.config;
    for (const GivenOption& given : parsed->options) {
        const std::string_view value = given.value;
        bool ok = true;
        switch (given.option) {
            case 0: {
                const std::optional<serve::SocketAddress> address = serve::SocketAddress::parse(value);
                if (address) config.listen = *address;
                ok = address.has_value();
                break;
            }
            case 1:
                config.admin_listen = serve::SocketAddress::parse(value);
                ok = config.admin_listen.has_value();
                break;
            case 2:
                config.data_dir = std::string(value);
                ok = !value.empty();
                break;
            case 3: config.name = std::string(value); break;
            case 4:
                config.operation_days = parse_number<std::int64_t>(value);
                ok = config.operation_days.has_value();
                break;
            case 5: config.lan = true; break;
            default: options.packs.push_back(value); break;
        }
        if (!ok) {
            return bad_option(std::string(value) + " is not a valid value for " +
                              std::string(option_table[given.option].name));
        }
    }
    return true;
}

/// The packs of the folders given, over the built-in base pack; none after
/// printing why not.
std::optional<net::Library> library_of(std::span<const std::string_view> folders) {
    if (folders.empty()) return net::Library::base_only();
    std::vector<content::PackSource> packs(folders.size());
    for (std::size_t i = 0; i < folders.size(); ++i) {
        std::string error;
        if (!read_pack(folders[i], packs[i], error)) {
            std::fprintf(stderr, "corvane serve: %s\n", error.c_str());
            return std::nullopt;
        }
    }
    Result<net::Library, std::string> library = net::Library::with_packs(std::move(packs));
    if (!library.ok()) {
        std::fprintf(stderr, "%s\n", library.error().c_str());
        return std::nullopt;
    }
    return std::move(library).value();
}

/// Writes one line on standard output at once: whoever started the server
/// reads the start lines while it runs.
void print_line(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace

int run_serve(std::span<const std::string_view> args) {
    Options options;
    options.config = default_config();
    if (!read_options(args, options)) return 2;
    if (options.help) return 0;
    std::optional<net::Library> library = library_of(options.packs);
    if (!library) return 1;

    // Every thread the server starts inherits this mask: SIGINT reaches the
    // wait below and nothing else.
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    ::pthread_sigmask(SIG_BLOCK, &interrupt, nullptr);

    Result<serve::ServerHandle, std::string> spawned = serve::spawn(std::move(options.config), std::move(*library));
    if (!spawned.ok()) {
        std::fprintf(stderr, "cannot start server: %s\n", spawned.error().c_str());
        return 1;
    }
    serve::ServerHandle server = std::move(spawned).value();
    // The server thread could not set up its loop: it has ended without serving.
    if (const std::optional<std::string> failure = server.failure()) {
        std::fprintf(stderr, "cannot start server: %s\n", failure->c_str());
        return 1;
    }

    print_line("listening on " + server.addr.to_string());
    if (server.admin_addr) print_line("admin on " + server.admin_addr->to_string());
    // What an outside client needs for its greeting.
    print_line("content " + std::to_string(net::Library::base_fingerprint()));
    print_line("rules " + std::to_string(net::protocol::rules_value()));

    // SIGINT is waited for on a thread of its own, which then stops the server,
    // while this thread waits for the server thread: that ends after the stop,
    // or by itself when something fails while it serves (having printed why).
    auto stop = std::make_shared<serve::StopSender>(std::move(*server.stop));
    server.stop.reset();
    const auto wait_for_interrupt = [interrupt, stop] {
        int signal = 0;
        while (::sigwait(&interrupt, &signal) != 0 || signal != SIGINT) {
        }
        print_line("stopping: saving rooms");
        stop->send();
    };
    try {
        std::thread(wait_for_interrupt).detach();
    } catch (const std::system_error&) {
        // Without a thread for it, this one waits for SIGINT itself.
        wait_for_interrupt();
    }
    server.shutdown();  // no stop signal left to send here: waits for the server thread
    return server.failure() ? 1 : 0;
}

}  // namespace corvane::cli
