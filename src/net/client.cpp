#include "net/client.hpp"

#include <algorithm>
#include <string>

#include "net/limits.hpp"

namespace corvane::net {

namespace {

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

std::string ClientError::display() const {
    return std::visit(
        Overloaded{
            [](const NoWelcome&) { return std::string("the host did not start with a welcome"); },
            [](const Protocol& e) {
                return "protocol " + std::to_string(e.host) + " on the host, " + std::to_string(e.ours) + " here";
            },
            [](const World& e) { return "cannot load the host's world: " + e.error.debug(); },
        },
        kind);
}

Result<std::pair<Client, Simulation>, ClientError> Client::join(ServerMsg msg,
                                                                std::shared_ptr<const content::Content> content) {
    auto* welcome = std::get_if<server_msg::Welcome>(&msg);
    if (!welcome) return Err{ClientError{ClientError::NoWelcome{}}};
    if (welcome->protocol != PROTOCOL_VERSION) {
        return Err{ClientError{ClientError::Protocol{welcome->protocol, PROTOCOL_VERSION}}};
    }
    Result<Simulation, SaveError> restored = Simulation::from_save(std::move(welcome->snapshot.save), content);
    if (!restored) return Err{ClientError{ClientError::World{std::move(restored).error()}}};

    Client client;
    client.content = std::move(content);
    client.country = welcome->country;
    client.player = welcome->player;
    client.paused = welcome->paused;
    client.speed = welcome->speed;
    return std::pair<Client, Simulation>{std::move(client), std::move(restored).value()};
}

void Client::receive(ServerMsg msg) {
    std::visit(
        Overloaded{
            // Only the first welcome, the one given to `join`, counts.
            [](server_msg::Welcome&) {},
            [this](server_msg::Turn& turn) {
                if (awaiting_resync) return;
                QueuedTurn& queued = turns.emplace_back(QueuedTurn{turn.tick, turn.advance, {}});
                queued.commands.reserve(turn.commands.size());
                for (PlayerCommand& order : turn.commands) queued.commands.push_back(std::move(order.second));
                // A machine slower than the room would queue turns without end:
                // past the bound it starts again from the host's present world.
                if (turns.size() > max_queued_turns) lose_track();
            },
            [this](server_msg::Snapshot& snapshot) {
                const std::int64_t tick = snapshot.value.tick;
                // Turns before the snapshot's hour are in it. So are the turns of
                // its own hour that only applied orders and came before it: the
                // host made the snapshot after running them, in the one ordered
                // stream of its messages. Replaying them would apply their
                // orders twice; turns of that hour arriving later are kept.
                std::erase_if(turns, [tick](const QueuedTurn& t) {
                    return t.tick < tick || (t.tick == tick && !t.advance);
                });
                pending = std::move(snapshot.value);
                awaiting_resync = false;
            },
            [this](server_msg::Time& time) {
                speed = time.speed;
                paused = time.paused;
            },
            [this](server_msg::Country& c) { country = c.country; },
            [this](server_msg::Roles& r) { roles = std::move(r.roles); },
            [this](server_msg::Refused& r) {
                if (refused.size() >= max_refusals) refused.pop_front();
                refused.emplace_back(std::move(r.command), std::move(r.reason));
            },
        },
        msg);
}

Result<std::vector<TickReport>, ClientError> Client::update(Simulation& sim, std::uint32_t max_turns) {
    if (pending) {
        // The snapshot is used up whether or not it loads.
        SaveGame save = std::move(pending->save);
        pending.reset();
        Result<Simulation, SaveError> restored = Simulation::from_save(std::move(save), content);
        if (!restored) return Err{ClientError{ClientError::World{std::move(restored).error()}}};
        sim = std::move(restored).value();
        ++resyncs;
    }

    std::vector<TickReport> reports;
    if (max_turns == 0) return reports;
    std::uint32_t advanced = 0;
    while (!turns.empty()) {
        QueuedTurn& next = turns.front();
        if (next.tick != sim.state.date.hours) {
            lose_track();
            break;
        }
        for (Command& command : next.commands) sim.submit(std::move(command));
        const bool advance = next.advance;
        const std::int64_t tick = next.tick;
        turns.pop_front();
        if (advance) {
            reports.push_back(sim.tick());
            if (is_checkpoint(tick)) outbox.emplace_back(client_msg::Checksum{tick, sim.checksum()});
            if (++advanced == max_turns) break;
        } else {
            reports.push_back(sim.apply_pending());
        }
    }
    return reports;
}

void Client::command(Command command) { outbox.emplace_back(client_msg::Command{std::move(command)}); }

std::size_t Client::behind() const {
    return static_cast<std::size_t>(
        std::count_if(turns.begin(), turns.end(), [](const QueuedTurn& t) { return t.advance; }));
}

void Client::lose_track() {
    turns.clear();
    awaiting_resync = true;
    outbox.emplace_back(client_msg::Resync{});
}

}  // namespace corvane::net
