// The dispatcher: every message of a connection, from its greeting to the
// requests, chat lines, game messages and crash reports of a greeted player,
// and the end of a connection.

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "net/lobby/clean.hpp"
#include "net/lobby/server.hpp"

namespace corvane::net::lobby {

namespace {

// Refusals of the dispatcher, to the sender alone.
constexpr std::string_view say_hello_first = "Say hello first";
// Sent both when the protocol number differs and when the rules differ.
constexpr std::string_view other_version = "This server runs another version of the game";
// Sent when the greeting's content fingerprint differs from the base fingerprint.
constexpr std::string_view other_content = "Your game has other content packs than this server";
constexpr std::string_view choose_name = "Choose a name";
constexpr std::string_view join_first = "Join a room first";
constexpr std::string_view owner_changes_game = "Only the room's owner can change the game";
constexpr std::string_view already_started = "The game has already started";
constexpr std::string_view cannot_play = "You cannot play this country";
constexpr std::string_view no_such_player = "No such player in this game";
constexpr std::string_view leader_hands_out_roles = "Only the country's leader can hand out roles";
constexpr std::string_view plays_no_country = "That player plays no country";
constexpr std::string_view clock_runs_itself = "The clock runs by itself in a matched game";
constexpr std::string_view owner_controls_time = "Only the room's owner controls time";
constexpr std::string_view game_is_over = "The game is over";
constexpr std::string_view too_many_requests = "Too many requests, slow down";

/// What a request takes from the sender's allowance: those that load content
/// or copy a world are dear, those that reach every member of a room cheap,
/// the rest (room lists, the queue, game messages) free.
std::int64_t cost(const Up& msg) {
    // Creating, configuring or joining a room costs heavy_request (10 units) each.
    if (std::holds_alternative<up::CreateRoom>(msg) || std::holds_alternative<up::ConfigureRoom>(msg) ||
        std::holds_alternative<up::JoinRoom>(msg)) {
        return limits::heavy_request;
    }
    // Chat, a country pick or new roles cost light_request (1 unit) each.
    if (std::holds_alternative<up::Chat>(msg) || std::holds_alternative<up::PickCountry>(msg) ||
        std::holds_alternative<up::SetRoles>(msg)) {
        return limits::light_request;
    }
    return 0;
}

/// Takes the request's cost from the connection's allowance, refilled first
/// for the lobby time gone by; false, spending nothing, when too little is left.
bool spend(Conn& conn, double now, std::int64_t units) {
    // Free requests return before the refill, so refilled_at moves only when a request costs
    // something.
    if (units == 0) return true;
    // Units are scaled by allowance_unit, so a refill for part of a second still adds a whole
    // number of scaled units.
    constexpr std::int64_t full = limits::request_allowance * Conn::allowance_unit;
    const double elapsed = now - conn.refilled_at;
    if (elapsed > 0.0) {
        // E.g. 0.5 s gone by adds 10 units' worth; a gain that would overfill sets the allowance
        // to full, otherwise it is rounded to the nearest scaled unit.
        const double gained = elapsed * static_cast<double>(limits::request_refill * Conn::allowance_unit);
        const double room_left = static_cast<double>(full - conn.allowance);
        conn.allowance = gained >= room_left ? full : conn.allowance + std::llround(gained);
        conn.refilled_at = now;
    }
    // E.g. from a full allowance of 60, six heavy requests in one instant leave 0 and a seventh is
    // refused, leaving the allowance unchanged.
    const std::int64_t price = units * Conn::allowance_unit;
    if (conn.allowance < price) return false;
    conn.allowance -= price;
    return true;
}

/// One request of a greeted connection.
struct Request {
    // References held for a single dispatch of one message.
    Server& server;
    std::uint64_t id;
    Conn& conn;

    /// The connection's room; a record naming a room that is gone is cleared.
    Room* room() {
        if (!conn.room) return nullptr;
        const auto found = server.rooms.find(conn.room->first);
        if (found == server.rooms.end()) {
            conn.room.reset();
            return nullptr;
        }
        return &found->second;
    }

    // A second Hello from a greeted connection is ignored.
    Messages operator()(up::Hello&) { return {}; }

    Messages operator()(up::ListRooms&) {
        Messages out;
        out.emplace_back(id, down::Rooms{server.room_list()});
        return out;
    }

    Messages operator()(up::CreateRoom& m) { return server.create_room(id, m.name, std::move(m.settings)); }

    Messages operator()(up::JoinRoom& m) { return server.join_room(id, m.room); }

    // The leave's own messages come first, then Left and a fresh room list for the sender.
    Messages operator()(up::LeaveRoom&) {
        Messages out = server.leave_room_as(id, true);
        out.emplace_back(id, down::Left{});
        out.emplace_back(id, down::Rooms{server.room_list()});
        return out;
    }

    // Refused while in a room or while a room job is pending; asking again keeps the first time
    // queued, so a repeat does not lose the player's place.
    Messages operator()(up::FindMatch&) {
        if (room() || conn.pending_job) return error(id, Server::leave_first);
        if (!conn.queued_since) conn.queued_since = server.now;
        return server.queue_update();
    }

    // Cancelling when not queued sends nothing.
    Messages operator()(up::CancelMatch&) {
        if (!conn.queued_since) return {};
        conn.queued_since.reset();
        Messages out;
        out.emplace_back(id, down::Queue{std::nullopt});
        append(out, server.queue_update());
        return out;
    }

    // Checked in order: a room, an owner of an unmatched room, a game not started, a resolvable
    // map, packs that load; the rebuild is then queued with this room as target and nothing is
    // sent yet.
    Messages operator()(up::ConfigureRoom& m) {
        Room* r = room();
        if (!r) return error(id, join_first);
        if (r->owner != id || r->matched) return error(id, owner_changes_game);
        if (r->started) return error(id, already_started);
        std::optional<RoomSettings> settings = server.with_map_pack(std::move(m.settings));
        if (!settings) return error(id, Server::no_world_map);
        Result<RoomContent, std::string> content = server.library.room(settings->packs);
        if (!content.ok()) return error(id, Server::no_such_pack);
        const std::uint32_t room_id = conn.room->first;
        server.queue_rebuild(room_id, RoomJob{.name = r->name,
                                              .settings = std::move(*settings),
                                              .files = std::move(content->files),
                                              .content = std::move(content->content),
                                              .players = {},
                                              .target = room_id,
                                              .conn = id,
                                              .operation_days = server.operation_days});
        return {};
    }

    Messages operator()(up::PickCountry& m) {
        Room* r = room();
        if (!r) return error(id, join_first);
        const auto [room_id, player] = *conn.room;
        auto picked = r->host.set_country(player, m.country);
        if (!picked.ok()) return error(id, cannot_play);
        // Every country picked in a cooperative game joins one alliance.
        if (r->settings.mode == GameMode::Coop && m.country) {
            r->host.server_command(cmd::SetAlliance{*m.country, std::uint16_t{1}});
        }
        Messages out = server.route(room_id, std::move(picked).value());
        append(out, server.members_update(room_id));
        return out;
    }

    Messages operator()(up::SetRoles& m) {
        Room* r = room();
        if (!r) return error(id, join_first);
        const auto [room_id, player] = *conn.room;
        // The target must be a member of the room before any right is checked.
        if (!r->members.contains(m.player)) return error(id, no_such_player);
        const auto& players = r->host.players;
        const auto sender = players.find(player);
        const auto target = players.find(m.player);
        // A leader may set roles only for a player of the leader's own country; the owner of an
        // unmatched room may set them for anyone.
        const bool leader = sender != players.end() && sender->second.roles.leader && sender->second.country &&
                            target != players.end() && target->second.country == sender->second.country;
        const bool owner = r->owner == id && !r->matched;
        if (!leader && !owner) return error(id, leader_hands_out_roles);
        auto set = r->host.set_roles(m.player, std::move(m.roles));
        if (!set.ok()) return error(id, plays_no_country);
        Messages out = server.route(room_id, std::move(set).value());
        append(out, server.members_update(room_id));
        return out;
    }

    Messages operator()(up::Chat& m) {
        Room* r = room();
        if (!r) return error(id, join_first);
        std::string text = clean_chat(m.text);
        // A line that cleans to nothing is dropped without a refusal.
        if (text.empty()) return {};
        const std::string& from = *conn.name;
        r->chat.emplace_back(from, text);
        // Keeps the last chat_lines lines for those who join later, the oldest dropped first.
        if (r->chat.size() > limits::chat_lines) r->chat.pop_front();
        Messages out;
        out.reserve(r->members.size());
        // Every member gets the line, the sender included.
        for (const auto& [player, member] : r->members) out.emplace_back(member, down::Chat{from, text});
        return out;
    }

    Messages operator()(up::Game& m) {
        Room* r = room();
        if (!r) return error(id, join_first);
        const auto [room_id, player] = *conn.room;
        // Only time messages are limited to the owner of an unmatched room whose game is not over;
        // other game messages pass straight to the host.
        const auto* time = std::get_if<client_msg::Time>(&m.value);
        if (time) {
            if (r->matched) return error(id, clock_runs_itself);
            if (r->owner != id) return error(id, owner_controls_time);
            if (r->over()) return error(id, game_is_over);
        }
        // The owner's first unpausing starts the game.
        const bool starts = time && !time->paused && !r->started;
        Messages out = server.route(room_id, r->host.receive(player, std::move(m.value)));
        if (starts) append(out, server.start(room_id));
        return out;
    }

    Messages operator()(up::CrashReport&) { return {}; }
};

/// The greeting: the protocol, the rules, the content, the token and the name
/// are checked in that order; a greeted player gets the server, its packs and
/// its rooms, and its country back in the first room that kept one for it.
Messages greet(Server& server, std::uint64_t id, Conn& conn, const up::Hello& hello) {
    // A mismatch in protocol or rules gives the same refusal, so the player cannot tell the two
    // apart.
    if (hello.protocol != PROTOCOL_VERSION || hello.rules != server.rules) return error(id, other_version);
    if (hello.content != Library::base_fingerprint()) return error(id, other_content);
    std::string token = clean_token(hello.token);
    // The token is ASCII: its bytes are its characters.
    if (token.size() < limits::token_chars) return error(id, say_hello_first);
    std::string name = clean_name(hello.name);
    if (name.empty()) return error(id, choose_name);

    conn.name = std::move(name);
    conn.token = std::move(token);
    Messages out;
    out.emplace_back(id, down::Hello{PROTOCOL_VERSION, server.name});
    out.emplace_back(id, down::Library{server.library.list()});
    out.emplace_back(id, down::Rooms{server.room_list()});
    // Rejoins only the first room found that keeps this token among its absent players.
    for (const auto& [room_id, room] : server.rooms) {
        if (room.absent.contains(conn.token)) {
            append(out, server.join_room(id, room_id));
            break;
        }
    }
    return out;
}

}  // namespace

// Crash reports are taken before any greeting, one per connection and up to crash_reports_waiting
// waiting; extra ones get no reply. Anything else needs a greeting, then the allowance, then the
// request.
Messages Server::receive(std::uint64_t conn_id, Up msg) {
    const auto found = conns.find(conn_id);
    if (found == conns.end()) return {};
    Conn& conn = found->second;

    if (const auto* report = std::get_if<up::CrashReport>(&msg)) {
        if (conn.crash_reported || crash_reports.size() >= limits::crash_reports_waiting) return {};
        conn.crash_reported = true;
        crash_reports.emplace_back(clean_crash_version(report->version), cut_report(report->report));
        Messages out;
        out.emplace_back(conn_id, down::Thanks{});
        return out;
    }
    if (!conn.name) {
        const auto* hello = std::get_if<up::Hello>(&msg);
        return hello ? greet(*this, conn_id, conn, *hello) : error(conn_id, say_hello_first);
    }
    if (!spend(conn, now, cost(msg))) return error(conn_id, too_many_requests);
    return std::visit(Request{*this, conn_id, conn}, msg);
}

// Leaves the room first while the connection still exists, then erases it; if it was queued, the
// others get the updated queue.
Messages Server::disconnect(std::uint64_t conn_id) {
    Messages out = leave_room_as(conn_id, false);
    const auto found = conns.find(conn_id);
    if (found == conns.end()) return out;
    const bool queued = found->second.queued_since.has_value();
    conns.erase(found);
    if (queued) append(out, queue_update());
    return out;
}

std::vector<std::pair<std::string, std::string>> Server::take_crash_reports() {
    // The moved-from vector is cleared so that it is surely empty for the next reports.
    std::vector<std::pair<std::string, std::string>> taken = std::move(crash_reports);
    crash_reports.clear();
    return taken;
}

}  // namespace corvane::net::lobby
