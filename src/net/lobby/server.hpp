#pragma once
// The lobby of a game server: every open connection, every room with its
// lockstep host, the matchmaking queue and the room worlds waiting to be built.
//
// The lobby does no input or output and reads no clock. The server loop calls
// it on one thread, one call at a time: every operation that answers returns
// the messages to send as (connection id, `Down`) pairs in sending order, each
// recipient with its own copy. Building a room's world takes long, so it leaves
// the lobby as a `RoomJob`: the loop takes the jobs (`take_jobs`), builds each
// world off its thread (`RoomJob::world`) and hands it back (`room_ready`).
//
// Lobby time (`now`) is the sum of the elapsed times given to `tick`.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/host.hpp"
#include "net/library.hpp"
#include "net/limits.hpp"
#include "net/lobby/messages.hpp"
#include "net/rules.hpp"
#include "net/room_settings.hpp"
#include "sim/game/simulation.hpp"
#include "sim/base/ids.hpp"

namespace corvane::net::lobby {

/// Messages to send, in order: each for the one connection it names.
using Messages = std::vector<std::pair<std::uint64_t, Down>>;

/// Moves the messages of `more` to the end of `out`, in order.
inline void append(Messages& out, Messages more) {
    for (auto& m : more) out.push_back(std::move(m));
}

/// A refusal: one `Error` with the sentence, for the one connection.
Messages error(std::uint64_t conn, std::string_view text);

/// A time left in seconds as whole microseconds, rounded to the nearest.
/// Lobby times are floating-point sums, so the difference of two of them
/// carries a remainder far below a microsecond (a start set 30 s ahead of a
/// lobby time can be 30.000000000000004 s away): rounding it off first keeps
/// that remainder from adding a second or from holding back a deadline by a
/// step. Below 2^33 s of lobby time (272 years) one sum or difference is off
/// by less than half a microsecond, so a time left of whole microseconds comes
/// out exact. Not-a-number gives 0; beyond 10^12 s either way the result
/// saturates there.
std::int64_t micros_left(double left);

/// Whole seconds of a time left: its microseconds (`micros_left`) rounded up,
/// 0 when the time has come (not-a-number too), at most 4294967295.
std::uint32_t whole_seconds(double left);

/// A deadline whose time left is `left` has come: no microsecond is left.
bool due(double left);

/// One open connection.
struct Conn {
    /// Lobby time at which the connection entered the matchmaking queue; none: not queued.
    std::optional<double> queued_since;
    /// The cleaned identity token of its greeting; empty before.
    std::string token;
    /// The cleaned player name; none until a greeting passes every check.
    std::optional<std::string> name;
    /// The room the connection is in, as (room id, player id in the room's host).
    std::optional<std::pair<std::uint32_t, std::uint32_t>> room;
    /// A room world is being built for a room this connection asked for.
    bool pending_job = false;
    /// A crash report of this connection has been accepted.
    bool crash_reported = false;
    /// Millionths of a request unit: lobby time sums such as ten 50 ms steps
    /// then refill whole units.
    static constexpr std::int64_t allowance_unit = 1'000'000;
    /// Request units left, in millionths: the costly requests spend them and
    /// lobby time gives them back (`limits::request_allowance`).
    std::int64_t allowance = limits::request_allowance * allowance_unit;
    /// Lobby time up to which `allowance` has been refilled.
    double refilled_at = 0.0;

    bool operator==(const Conn&) const = default;
};

/// A room world waiting to be built: a new room for a player (no target, no
/// players), the rebuilding of a room (a target) or a matched game (players).
struct RoomJob {
    std::string name{};
    /// The room's settings, the world map's pack added for the "World" size.
    RoomSettings settings{};
    /// The pack files of the content, base pack excluded, as the library gave them.
    std::vector<std::map<std::string, std::string>> files{};
    /// The resolved content of those packs.
    std::shared_ptr<const content::Content> content{};
    /// A matched game's players in seating order; empty otherwise.
    std::vector<std::uint64_t> players{};
    /// The room to rebuild; none for a new room.
    std::optional<std::uint32_t> target{};
    /// The connection that asked; for a matched game its first player.
    std::uint64_t conn = 0;
    /// Length of an "Operation" game in days, as the server had it when the job was made.
    std::int64_t operation_days = limits::operation_days;

    /// The room's starting world: the map of the settings on the job's content;
    /// in the team modes ("Teams", "Operation", "Front") the countries split
    /// west against east into alliances 1 and 2 and the teams locked; then the
    /// victory rules of the mode. Slow (a whole map); touches nothing but the
    /// job and its shared content, so it runs on any thread.
    Simulation world() const;
};

/// One lobby room.
struct Room {
    /// Lobby time at which the room emptied while absent players remained; none while it has members.
    std::optional<double> empty_since{};
    /// Matched rooms only: the lobby time at which the game starts; cleared by the start.
    std::optional<double> starts_at{};
    std::string name{};
    RoomSettings settings{};
    /// The pack files of the room's content, base pack excluded; sent to every joiner.
    std::vector<std::map<std::string, std::string>> files{};
    /// The room's lockstep host, owning the room's world.
    Host host;
    /// The owner's name as the room summary shows it; empty in matched rooms.
    std::string owner_name{};
    /// The last chat lines as (from, text), oldest first, at most `limits::chat_lines`.
    std::deque<std::pair<std::string, std::string>> chat{};
    /// Connection id of the owner. In a matched room its first seated player
    /// (matched rooms show no owner); in a room reopened from a file the
    /// largest value, which no connection has.
    std::uint64_t owner = 0;
    /// The connections in the room, under their player id in the host.
    std::map<std::uint32_t, std::uint64_t> members{};
    /// The countries of players whose connection dropped, under their identity token.
    std::map<std::string, CountryId> absent{};
    bool started = false;
    /// Matchmaking opened the room.
    bool matched = false;
    /// A rebuild of the room is being built.
    bool rebuilding = false;
    /// The latest rebuild asked for while another was being built; it is built
    /// next, and the world of the one before is dropped.
    std::optional<RoomJob> next_rebuild{};

    /// The game has victory rules and they have decided it.
    bool over() const { return host.game_over(); }
};

struct SavedRoom;  // net/lobby/persist.hpp
struct RoomStats;  // net/lobby/stats.hpp

/// The lobby. Its fields are the lobby's whole state; the operations below keep
/// them consistent: every member of a room is a player of the room's host and
/// its connection's `room` names it back, a room without members has
/// `empty_since` set, and rooms plus jobs waiting or being built never pass
/// `limits::rooms`.
struct Server {
    // Refusals of the room operations, to the asking connection alone.
    static constexpr std::string_view leave_first = "Leave your room first";
    static constexpr std::string_view server_full = "The server is full";
    static constexpr std::string_view no_world_map = "This server does not have the world map";
    static constexpr std::string_view no_such_pack = "This server does not have that content pack";
    static constexpr std::string_view no_such_room = "That game is over";
    static constexpr std::string_view room_full = "The game is full";

    /// The server's name, sent in every greeting.
    std::string name{};
    /// The content packs the server offers.
    Library library{};
    /// Every open connection, by the id the server loop gave it.
    std::map<std::uint64_t, Conn> conns{};
    /// Every room, by room id.
    std::map<std::uint32_t, Room> rooms{};
    /// Room worlds to build; the loop takes them with `take_jobs`.
    std::vector<RoomJob> jobs{};
    /// Accepted crash reports as (version, report); the loop takes them after each call.
    std::vector<std::pair<std::string, std::string>> crash_reports{};
    /// Lobby time in seconds.
    double now = 0.0;
    /// State of the lobby's SplitMix64 generator (the seeds of matched games).
    std::uint64_t rng = 0;
    /// Length of "Operation" games in days.
    std::int64_t operation_days = limits::operation_days;
    /// Where the search for the id of the next room begins.
    std::uint32_t next_room_id = 1;
    /// Number of the last match opened.
    std::uint32_t next_match = 0;
    /// Jobs the loop has taken and not yet handed back to `room_ready`.
    std::uint64_t building = 0;
    /// The rules value a greeting must carry: this program's own.
    std::uint64_t rules = protocol::rules_value();

    /// A new lobby of that name and library, its generator seeded with `rng_seed`.
    static Server make(std::string name, Library library, std::uint64_t rng_seed);

    // -- Records and routing.

    /// Registers a connection: a fresh record under the id, replacing any other.
    void connect(std::uint64_t conn);

    /// What a room's host produced, as messages: one for a player to that
    /// player's connection (dropped when the player is no member), one for all
    /// to every member in ascending player id. A missing room yields nothing.
    Messages route(std::uint32_t room, std::vector<Outgoing> out) const;

    /// The connections that passed their greeting.
    std::size_t online() const;

    /// Moves every waiting job out for the loop to build; each counts as being
    /// built until its world comes back to `room_ready`.
    std::vector<RoomJob> take_jobs();

    // -- Connections and dispatch.

    /// One message of a connection: a crash report at any time, the greeting
    /// first, then every request, chat line and game message. Refusals are one
    /// `Error` for the sender and change nothing; unknown connections, a second
    /// greeting, a second crash report and a few empty requests get no answer.
    Messages receive(std::uint64_t conn, Up msg);

    /// A connection closed: it leaves its room (a country it played is kept for
    /// its token), its record goes, and the queue hears of it if it waited there.
    Messages disconnect(std::uint64_t conn);

    /// Moves the accepted crash reports out, as (version, report), for the loop to store.
    std::vector<std::pair<std::string, std::string>> take_crash_reports();

    // -- Rooms.

    /// A player asks for a new room. Refused with "Leave your room first" (in a
    /// room, a room pending or queued), "The server is full", "This server does
    /// not have the world map" or "This server does not have that content pack";
    /// otherwise a job is queued and the answer comes with the world.
    Messages create_room(std::uint64_t conn, std::string_view name, RoomSettings settings);

    /// The settings with repeated pack ids dropped (the first kept) and, for the
    /// "World" size, the pack of the world map added unless listed; none when
    /// no offered pack has that map.
    std::optional<RoomSettings> with_map_pack(RoomSettings settings) const;

    /// Queues the rebuild of a room with new settings. While another rebuild of
    /// the room is being built, the job waits in its place, replacing any older
    /// one, so that at most one world per room is built at a time and the
    /// latest settings win. Nothing for a missing room.
    void queue_rebuild(std::uint32_t room, RoomJob job);

    /// Installs a world built for a job: a rebuilt room, a matched game
    /// (`open_match`) or a new room, which its asker joins. Work whose asker or
    /// room has gone meanwhile is dropped without a message.
    Messages room_ready(RoomJob job, Simulation world);

    /// Seats the players of a matched game still waiting for it, alternately
    /// west and east, each team's largest countries first, in a new room that
    /// starts after `limits::start_delay` seconds.
    Messages open_match(RoomJob job, Simulation world);

    /// A connection joins a room as a spectator. Refused with "Leave your room
    /// first" (in a room or queued), "That game is over" (no such room) or "The
    /// game is full".
    Messages join_room(std::uint64_t conn, std::uint32_t room);

    /// A connection leaves its room; when it did not leave by itself, a
    /// country it played is kept for its token. An emptied room is removed, or
    /// paused while absent players may come back.
    Messages leave_room_as(std::uint64_t conn, bool voluntary);

    /// The summary of a room, as of now.
    RoomInfo room_info(std::uint32_t id, const Room& room) const;

    /// The room's summary to every member, in ascending player id.
    Messages room_update(std::uint32_t room) const;

    /// The room's member list to every member, in ascending player id.
    Messages members_update(std::uint32_t room) const;

    /// The summary of every room in ascending id (`Down::Rooms`).
    std::vector<RoomInfo> room_list() const;

    // -- The clock and matchmaking.

    /// Moves lobby time on by `dt` seconds: removes rooms that stood empty too
    /// long, opens at most one match, starts matched rooms whose time has come,
    /// and runs every room's host. A `dt` that is not finite or is negative
    /// counts as 0.
    Messages tick(double dt);

    /// The queued connections as (queued since, connection id), oldest first,
    /// equal times by connection id.
    std::vector<std::pair<double, std::uint64_t>> queued() const;

    /// The queue state to every queued connection, in queue order.
    Messages queue_update() const;

    /// Connections waiting for a room world (a match counts once per player).
    std::size_t pending_rooms() const;

    /// Sets the length of "Operation" games; below 1 stores 1.
    void set_operation_days(std::int64_t days);

    /// Starts a room's game: in the team modes the first living country of
    /// alliance 1 declares war on the first of alliance 2. The room's summary
    /// to its members.
    Messages start(std::uint32_t room);

    // -- Rooms kept across restarts (net/lobby/persist.hpp).

    /// A record of every room that has started, has members or has absent
    /// players, in ascending id; each member playing a country is recorded
    /// as absent under its token. Changes nothing.
    std::vector<SavedRoom> saved_rooms() const;

    /// Opens a room again from its record, paused at speed 1, empty and
    /// without an owner connection. Refused, with the lobby unchanged, with
    /// "room {id} exists", the library's text or the save error's text.
    Result<Ok, std::string> restore_room(SavedRoom saved);

    // -- Room statistics (net/lobby/stats.hpp).

    /// The statistics of every room in ascending id: its members whose
    /// connection is registered, in player-id order, its clock and its world's
    /// figures. Owned copies; changes nothing.
    std::vector<RoomStats> room_stats() const;

private:
    /// Opens a match from the queue when it is long enough or its oldest entry
    /// has waited long enough and the server has room for it.
    Messages matchmake();

    /// The id of a new room: the first free one from `next_room_id` upward
    /// (0 is never given); `next_room_id` then names the id after it.
    std::uint32_t fresh_room_id();

    /// Installs a rebuilt world in its room, or builds the latest rebuild asked
    /// for meanwhile in its place.
    Messages install_rebuild(RoomJob job, Simulation world);

    /// Opens the new room a player asked for and lets the player join it.
    Messages install_room(RoomJob job, Simulation world);

    /// Rooms plus jobs waiting or being built: what the room limit counts.
    std::uint64_t rooms_and_jobs() const;

    /// The room the connection is in. A record naming a room that no longer
    /// exists is cleared: the connection is in no room.
    Room* room_of(Conn& conn);
};

}  // namespace corvane::net::lobby
