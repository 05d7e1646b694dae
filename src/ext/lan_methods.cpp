// The game class's LAN play: hosting a game server for the local network on
// this machine, and listing the games that servers on the network announce.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/binding.hpp"
#include "ext/game.hpp"
#include "ext/narrow.hpp"
#include "net/library.hpp"
#include "net/limits.hpp"

namespace corvane::ext {

String CorvaneGame::lan_host(const String& name, std::int64_t port) {
    // One server at a time: the one already running stays as it is.
    if (lan) return {};

    serve::ServerConfig config;
    config.listen = serve::SocketAddress::ipv4(0, 0, 0, 0, narrow::low<std::uint16_t>(port));
    config.name = name;
    config.lan = true;
    // No administration pages, no data directory and the lobby's own length of
    // Operation games: a game hosted from inside the game keeps nothing.

    auto library = net::Library::with_packs(packs);
    if (!library.ok()) return std::move(library).error();
    auto spawned = serve::spawn(std::move(config), std::move(library).value());
    if (!spawned.ok()) return std::move(spawned).error();
    // A server thread that could not set up its loop has ended already: its
    // reason is the answer, and the handle, dropped here, joins the thread.
    if (std::optional<std::string> failure = spawned.value().failure()) return std::move(*failure);
    lan.emplace(std::move(spawned).value());
    return {};
}

std::int64_t CorvaneGame::lan_port() const { return lan ? std::int64_t{lan->addr.port} : -1; }

void CorvaneGame::lan_stop() {
    // Dropping the handle stops the server and waits for its thread.
    lan.reset();
}

Array CorvaneGame::lan_scan() {
    if (!scanner) {
        auto made = serve::Scanner::make();
        if (!made.ok()) {
            engine::print_error("cannot listen for LAN games: " + made.error());
            return {};
        }
        scanner.emplace(std::move(made).value());
    }
    Array games;
    for (const serve::Found& found : scanner->poll()) {
        // Games of another protocol could not be joined from this game.
        if (found.protocol != net::PROTOCOL_VERSION) continue;
        Dictionary game;
        game.set("name", found.name);
        game.set("url", found.url);
        game.set("rooms", std::int64_t{found.rooms});
        game.set("players", std::int64_t{found.players});
        games.push_back(std::move(game));
    }
    return games;
}

}  // namespace corvane::ext
