// The game class's online methods: opening and ending the session with a lobby
// server, polling its events, the lobby requests and the session Dictionary.

#include <memory>
#include <optional>
#include <utility>

#include "ext/game.hpp"
#include "ext/narrow.hpp"
#include "ext/online.hpp"
#include "net/game_msg.hpp"
#include "server/connection.hpp"

namespace corvane::ext {

namespace lobby = net::lobby;

// ---------------------------------------------------------------- session

void CorvaneGame::net_connect(const String& url, const String& name, const String& token) {
    // The new link first: should its thread fail to start, the call fails and
    // the session that was there stays.
    auto next = std::make_unique<Online>(serve::Connection::open(url), name, token);
    online = std::move(next);
}

void CorvaneGame::net_disconnect() {
    online.reset();
    clock = 0.0;
}

bool CorvaneGame::is_online() const { return online != nullptr; }

Array CorvaneGame::net_poll() {
    if (!online) return {};
    Polled polled = online->poll();
    if (polled.world) {
        // The content the player had loaded is kept aside the first time a
        // room world replaces it; later rooms keep that one.
        if (!local_content) local_content = sim->content;
        replace_sim(std::move(*polled.world));
    }
    if (polled.closed) online.reset();
    return std::move(polled.events);
}

Dictionary CorvaneGame::net_info() const {
    if (!online) return Dictionary{{"online", false}};
    return online->info();
}

// ---------------------------------------------------------------- lobby requests

void CorvaneGame::net_find_match(bool find) const {
    if (!online) return;
    if (find) {
        online->send(lobby::up::FindMatch{});
    } else {
        online->send(lobby::up::CancelMatch{});
    }
}

void CorvaneGame::net_list_rooms() const {
    if (online) online->send(lobby::up::ListRooms{});
}

void CorvaneGame::net_create_room(const String& name, std::int64_t size, std::int64_t seed,
                                  const engine::PackedStringArray& packs, std::int64_t mode) const {
    if (online) online->send(lobby::up::CreateRoom{name, online::settings(size, seed, packs, mode)});
}

void CorvaneGame::net_set_roles(std::int64_t player, const Dictionary& roles) const {
    if (online) online->send(lobby::up::SetRoles{narrow::low<std::uint32_t>(player), online::roles_from(roles)});
}

void CorvaneGame::net_configure_room(std::int64_t size, std::int64_t seed, const engine::PackedStringArray& packs,
                                     std::int64_t mode) const {
    if (online) online->send(lobby::up::ConfigureRoom{online::settings(size, seed, packs, mode)});
}

void CorvaneGame::net_join_room(std::int64_t room) const {
    if (online) online->send(lobby::up::JoinRoom{narrow::low<std::uint32_t>(room)});
}

void CorvaneGame::net_leave_room() const {
    if (online) online->send(lobby::up::LeaveRoom{});
}

void CorvaneGame::net_chat(const String& text) const {
    if (online) online->send(lobby::up::Chat{text});
}

void CorvaneGame::net_set_time(std::int64_t speed, bool paused) const {
    if (!online) return;
    online->send(lobby::up::Game{net::client_msg::Time{narrow::clamped<std::uint8_t>(speed, 0, 4), paused}});
}

void CorvaneGame::net_pick_country(std::int64_t country) const {
    if (online) online->pick_country(narrow::none_if_negative<CountryId>(country));
}

}  // namespace corvane::ext
