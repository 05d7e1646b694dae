#pragma once
// Whole lockstep games in one process: one host and any number of seats, each
// a player's client with the world it plays on.
//
// Every message crosses as it would between machines: framed with
// `protocol::encode` and read back with `protocol::decode` under the
// receiver's bound (the players' bound for the host's messages, the server's
// for the players'), in order per seat. A step of the game is one frame of
// every player: the host's clock runs, its messages are delivered, every seat
// replays at most a frame's worth of turns, and what the seats have to say goes
// to the host, whose answers are delivered at once.
//
// Hooks reproduce what goes wrong between machines: a message lost on its way
// to a seat, a seat whose machine stands still (it keeps receiving but does not
// replay), a seat whose world was changed behind the game's back (its `sim` is
// open to the test).
//
// Shared by the tests and the benchmarks, so it reports a broken frame by
// throwing instead of through a test framework.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "net/client.hpp"
#include "net/game_msg.hpp"
#include "net/host.hpp"
#include "net/limits.hpp"
#include "net/protocol.hpp"
#include "sim/game/simulation.hpp"

namespace corvane::net::testing {

/// The most turns a player's frame replays, as the game object asks for.
inline constexpr std::uint32_t turns_per_frame = 480;

/// One player's machine: its client and the world it plays on.
struct Seat {
    Seat(std::uint32_t player, Client client, Simulation sim)
        : player(player), client(std::move(client)), sim(std::move(sim)) {}

    std::uint32_t player = 0;
    Client client;
    Simulation sim;
    /// Gone from the room: nothing more is delivered to or from it.
    bool left = false;
    /// The machine stands still: messages still arrive, nothing is replayed or sent.
    bool frozen = false;
    /// Every message the seat sent to the host, in order.
    std::vector<ClientMsg> sent;
    /// Every message the seat received, in order (the welcome excluded).
    std::vector<ServerMsg> received;
    /// The turns replayed in the seat's last frame, and in all its frames.
    std::size_t last_replayed = 0;
    std::size_t replayed = 0;
    /// The text of a failed update; the seat stops there.
    std::optional<std::string> error;
};

class LockstepGame {
public:
    Host host;
    /// Seats in joining order; a seat that left stays, marked.
    std::vector<Seat> seats;
    /// Every `Turn` the host broadcast, in order.
    std::vector<server_msg::Turn> broadcast;
    /// Decides whether a message for a seat is lost on the way (true: dropped).
    std::function<bool(std::size_t seat, const ServerMsg& msg)> lose;
    /// Keeps the logs `broadcast`, `Seat::sent` and `Seat::received` (the
    /// benchmarks leave them off).
    bool record = true;

    explicit LockstepGame(Simulation world) : host(std::move(world)) {}

    /// Seats a new player in the country (none: a spectator) through the
    /// host's `join` and the client's own `join` on the framed welcome, then
    /// delivers what the host said to the new player's country; its index.
    std::size_t join(std::optional<CountryId> country) {
        auto joined = host.join(country);
        if (!joined) throw std::runtime_error("the host refused the seat: " + std::string(joined.error()));
        auto [player, welcome] = std::move(joined).value();
        auto client = Client::join(carry_down(welcome), host.sim.content);
        if (!client) throw std::runtime_error("the client refused the welcome: " + client.error().display());
        auto [c, sim] = std::move(client).value();
        seats.emplace_back(player, std::move(c), std::move(sim));
        return seats.size() - 1;
    }

    /// The seat leaves the room.
    void leave(std::size_t seat) {
        seats[seat].left = true;
        host.leave(seats[seat].player);
    }

    /// One frame of everyone: the host's clock runs `dt` real seconds, its
    /// messages arrive, every seat that is not frozen replays at most a
    /// frame's turns, and the seats' messages go to the host in seat order.
    void step(double dt) {
        deliver(host.advance(dt));
        for (Seat& s : seats) {
            if (s.left || s.frozen || s.error) continue;
            auto reports = s.client.update(s.sim, turns_per_frame);
            if (!reports) {
                s.error = reports.error().display();
                continue;
            }
            s.last_replayed = reports->size();
            s.replayed += reports->size();
        }
        flush();
    }

    /// Sends what every seat that is not frozen has waiting for the host, and
    /// delivers the host's answers.
    void flush() {
        for (std::size_t i = 0; i < seats.size(); ++i) {
            if (seats[i].left || seats[i].frozen) continue;
            std::vector<ClientMsg> out = std::move(seats[i].client.outbox);
            seats[i].client.outbox.clear();
            for (ClientMsg& msg : out) send(i, std::move(msg));
        }
    }

    /// One message from the seat to the host, framed there and back; the
    /// host's answers are delivered at once.
    void send(std::size_t seat, ClientMsg msg) {
        if (record) seats[seat].sent.push_back(msg);
        deliver(host.receive(seats[seat].player, carry_up(msg)));
    }

    /// The player queues an order, sent with the next flush.
    void command(std::size_t seat, Command command) { seats[seat].client.command(std::move(command)); }

    /// Delivers the host's messages in order: one for a player to its seat, one
    /// for all to every seat still in the room.
    void deliver(const std::vector<Outgoing>& out) {
        for (const Outgoing& o : out) {
            if (const auto* to = std::get_if<outgoing::To>(&o)) {
                for (std::size_t i = 0; i < seats.size(); ++i) {
                    if (!seats[i].left && seats[i].player == to->player) arrive(i, to->msg);
                }
            } else {
                const ServerMsg& msg = std::get<outgoing::All>(o).msg;
                const auto* turn = std::get_if<server_msg::Turn>(&msg);
                if (record && turn) broadcast.push_back(*turn);
                for (std::size_t i = 0; i < seats.size(); ++i) {
                    if (!seats[i].left) arrive(i, msg);
                }
            }
        }
    }

    /// Every seat still in the room, not frozen and without an error, holds the
    /// host's world.
    bool all_agree() const {
        const std::uint64_t sum = host.sim.checksum();
        for (const Seat& s : seats) {
            if (s.left || s.frozen) continue;
            if (s.error || s.sim.state.date.hours != host.sim.state.date.hours || s.sim.checksum() != sum) return false;
        }
        return true;
    }

private:
    void arrive(std::size_t seat, const ServerMsg& msg) {
        if (lose && lose(seat, msg)) return;
        ServerMsg received = carry_down(msg);
        if (record) seats[seat].received.push_back(received);
        seats[seat].client.receive(std::move(received));
    }

    static ServerMsg carry_down(const ServerMsg& msg) {
        auto decoded = protocol::decode<ServerMsg>(protocol::encode(msg), limits::down_inflate);
        if (!decoded) {
            throw std::runtime_error("a host's message did not survive its frame: " + decoded.error().display());
        }
        return std::move(decoded).value();
    }

    static ClientMsg carry_up(const ClientMsg& msg) {
        auto decoded = protocol::decode<ClientMsg>(protocol::encode(msg), limits::up_inflate);
        if (!decoded) {
            throw std::runtime_error("a player's message did not survive its frame: " + decoded.error().display());
        }
        return std::move(decoded).value();
    }
};

}  // namespace corvane::net::testing
