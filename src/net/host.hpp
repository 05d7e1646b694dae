#pragma once
// The lockstep host of one room: the authoritative copy of the room's game.
//
// The host runs the room's simulation, turns the real time the lobby measures
// into game hours at the room's speed, and cuts the game into turns: each turn
// is one step of the simulation (one game hour, or only the application of the
// orders waiting) and goes to every member with the orders it applied, so that
// every player's client replays exactly the same steps. It seats the members as
// players with a country and rights, checks every order against the sender's
// standing, keeps the checksums of the last checkpoints, answers a client that
// lost track with a snapshot of the world, and hands the computer player every
// area and army of a country that no human holds.
//
// The host does no input or output and reads no clock: every operation returns
// the messages to send, and the lobby delivers them. It runs on one thread, one
// call at a time, and never throws on what a member sends.

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/result.hpp"
#include "net/game_msg.hpp"
#include "sim/world/command.hpp"
#include "sim/game/simulation.hpp"
#include "sim/base/ids.hpp"

namespace corvane::net {

namespace outgoing {

/// A message for one player's connection.
struct To {
    std::uint32_t player = 0;
    ServerMsg msg;

    bool operator==(const To&) const = default;
};

/// A message for every member of the room, spectators included.
struct All {
    ServerMsg msg;

    bool operator==(const All&) const = default;
};

}  // namespace outgoing

/// One message of the host for the lobby to deliver.
using Outgoing = std::variant<outgoing::To, outgoing::All>;

/// A member of the room as the host seats it.
struct Player {
    /// The player's rights within its country; none for a spectator.
    Roles roles;
    /// The country the player plays; none for a spectator.
    std::optional<CountryId> country;

    bool operator==(const Player&) const = default;
};

class Host {
public:
    // Answers to an order the host does not take, to its sender alone.
    static constexpr std::string_view not_in_multiplayer = "not allowed in multiplayer";
    static constexpr std::string_view spectators_cannot_order = "spectators cannot give orders";
    static constexpr std::string_view not_your_country = "not your country";
    static constexpr std::string_view role_does_not_allow = "your role does not allow this";
    static constexpr std::string_view too_many_orders = "too many orders at once";

    // Failures of the operations on players, for the lobby to pass on.
    static constexpr std::string_view no_such_country = "no such country";
    static constexpr std::string_view no_such_player = "no such player";
    static constexpr std::string_view player_has_no_country = "the player has no country";

    /// The room's authoritative world.
    Simulation sim;
    /// Orders accepted since the last turn, in arrival order, each with its
    /// sender's player id; 0 marks an order the host issued itself.
    std::vector<PlayerCommand> pending;
    /// The last checkpoints as (tick, checksum), oldest first.
    std::deque<std::pair<std::int64_t, std::uint64_t>> history;
    /// Everyone in the room, spectators included, in ascending id order.
    std::map<std::uint32_t, Player> players;
    /// Game hours owed but not yet run.
    double clock = 0.0;
    /// The id the next joining player gets; ids are never reused.
    std::uint32_t next_player = 1;
    /// Checksum mismatches answered with a snapshot, over the host's lifetime.
    std::uint32_t desyncs = 0;
    /// The room's clock stands still.
    bool paused = true;
    /// Index into TICKS_PER_SECOND, always 0 to 4.
    std::uint8_t speed = 1;

    /// A host of a ready game: nothing waiting, no history, no players, paused at speed 1.
    explicit Host(Simulation sim);

    // -- The clock and the turns.

    /// Runs the turns the real seconds `dt` are worth: when paused, one turn that
    /// only applies the orders waiting (if any); otherwise one game hour per
    /// whole hour owed, at most 64 (what is owed beyond them is dropped). The
    /// turn that decides the game pauses the room and is followed by a `Time`
    /// to all. Snapshots owed to players whose wait is over come last. A `dt`
    /// that is not finite or is negative adds nothing.
    std::vector<Outgoing> advance(double dt);

    /// One step of the simulation with every order waiting: one game hour when
    /// `advance`, else only the orders. A checkpoint's checksum joins the
    /// history. The `Turn` for every member.
    Outgoing turn(bool advance);

    /// Sets the clock, the speed capped at 4, even after the game is over; a
    /// `Time` to all.
    std::vector<Outgoing> set_time(std::uint8_t speed, bool paused);

    /// Queues an order of the host's own (player 0), taken without any check.
    void server_command(Command command);

    /// The game has victory rules and they have decided it.
    bool game_over() const;

    // -- What players send.

    /// A member's message: an order is checked and queued or refused to the
    /// sender; a wrong checksum or a resync request gets the sender a snapshot
    /// (at most one per player per 2 s of host time; one asked for sooner is
    /// sent once the wait is over); a time request changes the clock for all,
    /// though it cannot unpause a game that is over. Messages of unknown
    /// players are dropped.
    std::vector<Outgoing> receive(std::uint32_t player, ClientMsg msg);

    /// Whether rights allow an order of their own country. The leader may give
    /// every order; otherwise each kind of order needs its one right, the
    /// movements of a division and an army's standing order also an army the
    /// player holds. The world tells a division's army.
    static bool check_authority(const Roles& roles, const Command& command, const WorldState& world);

    // -- Players, rights and control.

    /// Seats a new player, in the given living country (with its first free
    /// right) or as a spectator; the new id and its `Welcome`.
    Result<std::pair<std::uint32_t, ServerMsg>, std::string_view> join(std::optional<CountryId> country);

    /// Unseats a player: its waiting orders are dropped and its country's
    /// control follows the players who remain. Unknown ids change nothing.
    void leave(std::uint32_t player);

    /// Moves a player to another living country (with the first free right
    /// there) or to none; its `Country` and `Roles`.
    Result<std::vector<Outgoing>, std::string_view> set_country(std::uint32_t player,
                                                                std::optional<CountryId> country);

    /// Replaces a player's rights; its army list keeps only armies of its
    /// country, ascending and without repeats. Its `Roles`.
    Result<std::vector<Outgoing>, std::string_view> set_roles(std::uint32_t player, Roles roles);

    /// A copy of the player's rights; none for an unknown id.
    Roles roles(std::uint32_t player) const;

    /// The one right a newcomer to a country gets beside its current holders:
    /// leader, staff, industry or research, the first no holder has; then the
    /// lowest-id army of the country no holder lists; then nothing.
    static Roles free_role(std::span<const Roles> holders, const WorldState& world, CountryId country);

    /// Queues, as the host's own orders, the control flags that the rights of
    /// the country's players give it: the computer player on unless every
    /// area is covered, the areas covered, and every army's human flag that
    /// differs from whether a player holds it.
    void apply_control(CountryId country);

private:
    /// When a player last got a snapshot, and whether it asked again sooner.
    struct SnapshotWait {
        double last = 0.0;
        bool owed = false;
    };
    /// What one player has waiting for the next turn.
    struct Waiting {
        std::size_t orders = 0;
        std::size_t bytes = 0;
    };

    /// The first of the checks of an order from a seated player that fails.
    std::optional<std::string_view> refusal(const Player& player, const Command& command) const;
    /// A snapshot for the player now, or owed once its wait is over.
    void snapshot_for(std::uint32_t player, std::vector<Outgoing>& out);
    /// The owed snapshots whose wait is over, in player id order.
    void send_owed(std::vector<Outgoing>& out);
    /// The player's snapshot, made now.
    Outgoing snapshot_to(std::uint32_t player) const;
    /// The country is in the world and alive.
    bool living(CountryId country) const;

    /// The sum of the seconds given to `advance`, paused or not.
    double host_time_ = 0.0;
    std::map<std::uint32_t, SnapshotWait> snapshots_;
    /// Per player, its orders in `pending`; emptied by every turn.
    std::map<std::uint32_t, Waiting> waiting_;
    /// The JSON text of the last order measured; its capacity is reused.
    std::string scratch_;
};

}  // namespace corvane::net
