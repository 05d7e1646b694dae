#pragma once
// The lockstep client of one player: its simulation follows the room's host
// turn by turn.
//
// The client starts from the world in the host's `Welcome`, queues the turns
// the host broadcasts and replays them on the player's own simulation, so that
// the local world goes through exactly the host's steps at the same game hours.
// It reports a checksum after every checkpoint, notices a gap in the turn
// sequence and asks for a snapshot, loads the snapshots the host sends, and
// keeps the player's id, country, rights and the room's clock as the host last
// announced them.
//
// The client does no input or output: what it says to the host waits in
// `outbox` for the caller to send. The simulation it drives belongs to the
// caller and is passed to every update.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/result.hpp"
#include "net/game_msg.hpp"
#include "sim/world/command.hpp"
#include "sim/world/save.hpp"
#include "sim/game/simulation.hpp"
#include "sim/base/ids.hpp"

namespace corvane::content {
struct Content;
}

namespace corvane::net {

/// The failure of joining a room's game or of loading one of the host's worlds.
struct ClientError {
    /// The room's first game message was not a `Welcome`.
    struct NoWelcome {
        bool operator==(const NoWelcome&) const = default;
    };
    /// The host speaks another protocol.
    struct Protocol {
        /// The host's protocol number.
        std::uint32_t host = 0;
        /// This program's, `PROTOCOL_VERSION`.
        std::uint32_t ours = 0;
        bool operator==(const Protocol&) const = default;
    };
    /// The host's world does not load here.
    struct World {
        SaveError error;
        bool operator==(const World&) const = default;
    };

    std::variant<NoWelcome, Protocol, World> kind;

    bool operator==(const ClientError&) const = default;

    /// The text shown to the player, as in "protocol 10 on the host, 11 here"
    /// or "cannot load the host's world: Version(16)".
    std::string display() const;
};

/// A turn of the host as the client keeps it until it is replayed.
struct QueuedTurn {
    /// The world's date in hours before the step.
    std::int64_t tick = 0;
    /// The step runs one game hour (false: it only applies its commands).
    bool advance = false;
    /// The commands of the step, in the host's order, without their senders.
    std::vector<Command> commands;

    bool operator==(const QueuedTurn&) const = default;
};

struct Client {
    /// More turns than this waiting to be replayed (over eleven game years) mean
    /// the player's machine cannot keep up with the room: the queue is dropped
    /// and a snapshot brings the player to the present instead.
    static constexpr std::size_t max_queued_turns = 100'000;
    /// Refusals kept: the latest ones, the oldest dropped first. Each is also
    /// reported to the player as it comes, so older ones serve nothing, and a
    /// server that kept sending refusals would otherwise fill the memory.
    static constexpr std::size_t max_refusals = 64;

    /// The player's rights as last announced; none at the start.
    Roles roles;
    /// Received turns not yet replayed, oldest first.
    std::deque<QueuedTurn> turns;
    /// Messages for the host, oldest first; the caller moves them out and sends them.
    std::vector<ClientMsg> outbox;
    /// The host's latest refusals of this player's commands with their
    /// reasons, oldest first, at most `max_refusals`.
    std::deque<std::pair<Command, std::string>> refused;
    /// A snapshot of the host's world to load at the next update.
    std::optional<Snapshot> pending;
    /// The room's content, for every world the client loads.
    std::shared_ptr<const content::Content> content;
    /// The player's country as last announced; none for a spectator.
    std::optional<CountryId> country;
    /// The player's id in the host.
    std::uint32_t player = 0;
    /// Snapshots loaded since the client was made; it changes exactly when the
    /// caller's world was replaced.
    std::uint32_t resyncs = 0;
    /// The room's clock stands still, as last announced.
    bool paused = false;
    /// A `Resync` went out: turns are dropped until a snapshot arrives.
    bool awaiting_resync = false;
    /// Index into the host's clock table, as last announced.
    std::uint8_t speed = 0;

    /// A client for the room whose first game message is `msg`, with the world
    /// to play on, restored from the welcome's snapshot on the room's content.
    /// Refused when the message is no `Welcome`, the host speaks another
    /// protocol, or its world does not load.
    static Result<std::pair<Client, Simulation>, ClientError> join(ServerMsg msg,
                                                                   std::shared_ptr<const content::Content> content);

    /// Takes in one message of the host: queues a turn (none while awaiting a
    /// resync), keeps a snapshot for the next update, or notes the clock, the
    /// country, the rights or a refusal. A later `Welcome` changes nothing.
    void receive(ServerMsg msg);

    /// Loads the waiting snapshot, if any, into `sim`, then replays the queued
    /// turns in order until `max_turns` of them have advanced time: one report
    /// per replayed turn. A turn for another hour than the world's empties the
    /// queue and asks the host for a snapshot. A snapshot that does not load is
    /// dropped and leaves `sim` as it was.
    Result<std::vector<TickReport>, ClientError> update(Simulation& sim, std::uint32_t max_turns);

    /// Queues an order for the host; it takes effect when a turn brings it back.
    void command(Command command);

    /// How many queued turns advance time.
    std::size_t behind() const;

private:
    /// Empties the queue and asks the host for a snapshot.
    void lose_track();
};

}  // namespace corvane::net
