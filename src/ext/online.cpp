/*
 * Implements the session's forwarding methods and the `online` helpers that turn script arguments
 * into lobby settings and rights, and the session's records into Dictionaries. Every client-facing
 * method checks `client` first and does nothing, or returns an empty list or zero, when no game
 * client exists. `fail` drops the client before sending `LeaveRoom`, and `flush` drains the
 * client's outbox into `Game` frames. `session_dict` assembles the `net_info` view from
 * `room_dict`, `member_dict`, `pack_dict`, `queue_dict` and `roles_dict`.
 */
#include "ext/online.hpp"

#include <utility>

#include "engine/binding.hpp"
#include "ext/narrow.hpp"
#include "ext/views.hpp"

namespace corvane::ext {

using engine::Array;
using engine::Dictionary;
using engine::PackedInt32Array;
using engine::PackedInt64Array;
using engine::PackedStringArray;
using engine::Variant;
namespace lobby = net::lobby;

Online::Online(serve::Connection connection_in, std::string name_in, std::string token_in)
    : connection(std::move(connection_in)), name(std::move(name_in)), token(std::move(token_in)) {}

void Online::send(lobby::Up message) { connection.send(message); }

Dictionary Online::info() const { return online::session_dict(*this); }

void Online::pick_country(std::optional<CountryId> country) { send(lobby::up::PickCountry{country}); }

Result<std::vector<TickReport>, std::string> Online::client_update(Simulation& sim, std::uint32_t limit) {
    // Having no client is not an error: the caller gets an empty list of tick reports, so it can
    // call this every frame whether or not a room world is running.
    if (!client) return std::vector<TickReport>{};
    auto replayed = client->update(sim, limit);
    // The client's error is flattened to its display text, which is the only form the
    // `OnlineSession` interface carries.
    if (!replayed.ok()) return Err{replayed.error().display()};
    return std::move(replayed).value();
}

std::uint32_t Online::client_resyncs() const { return client ? client->resyncs : 0; }

void Online::client_command(Command command) {
    if (client) client->command(std::move(command));
}

void Online::fail(std::string_view text) {
    engine::print_error("left the online game: " + std::string(text));
    // The client is reset without a `flush`, so any messages still waiting in its outbox are
    // discarded rather than sent.
    client.reset();
    send(lobby::up::LeaveRoom{});
}

void Online::flush() {
    if (!client) return;
    // `std::exchange` moves the whole outbox out and leaves it empty before any send runs; the
    // messages then go out in their stored order, oldest first.
    std::vector<net::ClientMsg> waiting = std::exchange(client->outbox, {});
    for (net::ClientMsg& message : waiting) send(lobby::up::Game{std::move(message)});
}

namespace online {

namespace {

PackedStringArray texts(const std::vector<std::string>& list) { return PackedStringArray(list.begin(), list.end()); }

}  // namespace

net::RoomSettings settings(std::int64_t size, std::int64_t seed, const PackedStringArray& packs, std::int64_t mode) {
    net::RoomSettings out;
    // Out-of-range sizes are pulled to the nearest end before the enum cast. For example, size 7
    // becomes 4 and size -3 becomes 0, so the cast never sees an index outside 0..4.
    out.size = static_cast<net::MapSize>(narrow::clamped<std::uint8_t>(size, 0, 4));
    // A negative seed such as -5 becomes 0. Non-negative seeds keep their value unchanged, since
    // they already fit the 64 unsigned bits.
    out.seed = narrow::at_least_zero<std::uint64_t>(seed);
    out.packs.assign(packs.begin(), packs.end());
    out.mode = static_cast<net::GameMode>(narrow::clamped<std::uint8_t>(mode, 0, 5));
    return out;
}

net::Roles roles_from(const Dictionary& roles) {
    // `get_if<bool>` yields null for any non-bool Variant, so a missing key, an int 1 or the
    // string "true" all read as false.
    const auto flag = [&](const char* key) {
        const Variant* value = roles.find(key);
        const bool* b = value ? value->get_if<bool>() : nullptr;
        return b != nullptr && *b;
    };
    net::Roles out;
    out.leader = flag("leader");
    out.industry = flag("industry");
    out.research = flag("research");
    out.staff = flag("staff");
    if (const Variant* armies = roles.find("armies")) {
        // If the value does not convert, `armies` stays empty. Each id keeps its low bits, so -1
        // becomes the largest army id, which names no army.
        if (auto ids = engine::convert_to<PackedInt64Array>(*armies)) {
            out.armies.reserve(ids->size());
            for (const std::int64_t id : *ids) out.armies.push_back(narrow::low<ArmyId>(id));
        }
    }
    return out;
}

Dictionary roles_dict(const net::Roles& roles) {
    PackedInt64Array armies;
    armies.reserve(roles.armies.size());
    // Written back as signed 64-bit ints, so `roles_from` recovers the same ids from this array.
    for (const ArmyId army : roles.armies) armies.push_back(static_cast<std::int64_t>(army.value));
    Dictionary out;
    out.set("leader", roles.leader);
    out.set("industry", roles.industry);
    out.set("research", roles.research);
    out.set("staff", roles.staff);
    out.set("armies", std::move(armies));
    return out;
}

Dictionary room_dict(const lobby::RoomInfo& room) {
    const auto& [year, month, day] = room.date;
    Dictionary out;
    out.set("size", static_cast<std::int64_t>(room.size));
    out.set("packs", texts(room.packs));
    out.set("mode", static_cast<std::int64_t>(room.mode));
    out.set("started", room.started);
    out.set("id", room.id);
    out.set("name", room.name);
    out.set("owner", room.owner);
    out.set("players", room.players);
    out.set("spectators", room.spectators);
    // The seed's bits: seeds from 2^63 up read negative.
    out.set("seed", static_cast<std::int64_t>(room.seed));
    // The year is used as it is, while month and day are cast to 32-bit ints so that all three fit
    // the PackedInt32Array.
    out.set("date", PackedInt32Array{year, static_cast<std::int32_t>(month), static_cast<std::int32_t>(day)});
    out.set("paused", room.paused);
    out.set("matched", room.matched);
    // `or_none` writes -1 when no start is scheduled.
    out.set("starts_in", views::or_none(room.starts_in));
    out.set("over", room.over);
    return out;
}

Dictionary member_dict(const lobby::Member& member) {
    Dictionary out;
    out.set("player", member.player);
    out.set("name", member.name);
    out.set("country", views::or_none(member.country));
    out.set("owner", member.owner);
    out.set("roles", roles_dict(member.roles));
    return out;
}

Dictionary pack_dict(const net::LibraryPack& pack) {
    Dictionary out;
    out.set("id", pack.id);
    out.set("name", pack.name);
    out.set("version", pack.version);
    out.set("paid", pack.paid);
    out.set("maps", texts(pack.maps));
    return out;
}

Dictionary queue_dict(const std::optional<lobby::QueueInfo>& queue) {
    Dictionary out;
    if (!queue) return out;
    out.set("waiting", queue->waiting);
    out.set("opens_in", views::or_none(queue->opens_in));
    return out;
}

Dictionary session_dict(const Online& session) {
    const std::optional<net::Client>& client = session.client;
    // The player counts as owner only when a listed member with the client's player number has its
    // owner flag set. Without a client the answer is always false.
    const auto is_owner = [&] {
        if (!client) return false;
        for (const lobby::Member& m : session.members) {
            if (m.player == client->player && m.owner) return true;
        }
        return false;
    };
    Array rooms;
    for (const lobby::RoomInfo& r : session.rooms) rooms.push_back(room_dict(r));
    Array members;
    for (const lobby::Member& m : session.members) members.push_back(member_dict(m));
    Array library;
    for (const net::LibraryPack& p : session.library) library.push_back(pack_dict(p));

    Dictionary out;
    out.set("online", true);
    out.set("server", session.server);
    out.set("in_room", client.has_value());
    // Without a client, -1 stands for no player, and the speed, paused, behind and roles lines
    // below likewise fall back to fixed defaults.
    out.set("player", client ? static_cast<std::int64_t>(client->player) : -1);
    out.set("country", client ? views::or_none(client->country) : -1);
    out.set("speed", client ? static_cast<std::int64_t>(client->speed) : 1);
    out.set("paused", client ? client->paused : true);
    out.set("owner", is_owner());
    out.set("behind", client ? static_cast<std::int64_t>(client->behind()) : 0);
    out.set("roles", client ? roles_dict(client->roles) : Dictionary());
    out.set("rooms", std::move(rooms));
    out.set("members", std::move(members));
    out.set("library", std::move(library));
    // Outside a room this is an empty Dictionary rather than a missing key, so scripts can always
    // read "room".
    out.set("room", session.room ? room_dict(*session.room) : Dictionary());
    out.set("queue", queue_dict(session.queue));
    return out;
}

}  // namespace online
}  // namespace corvane::ext
