#pragma once
// Simulation: one running game. It owns the generated map, the mutable world and
// the queue of commands waiting to be applied, and shares the immutable content.
//
// Everything that happens in a game happens in `apply` or in `tick`, in a fixed
// order, with no clock, thread or randomness other than the world's own
// generator: two simulations that start from the same world and receive the
// same commands before the same ticks stay identical byte for byte. Every front
// end (the engine's game class, the multiplayer host and its clients, the
// headless driver) drives one through these operations.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "sim/economy/economy.hpp"
#include "sim/gen/mapgen.hpp"
#include "sim/world/command.hpp"
#include "sim/world/event.hpp"
#include "sim/world/geo.hpp"
#include "sim/world/save.hpp"
#include "sim/world/world.hpp"

namespace corvane {

namespace content {
struct Content;
}

/// A command that was refused, kept whole, with the fixed sentence that refused it.
struct Rejection {
    Command command;
    std::string_view reason;

    bool operator==(const Rejection&) const = default;
};

/// What one tick or one application of the queued commands produced. Callers
/// turn it into what they show; it is neither saved nor sent.
struct TickReport {
    /// Constructions finished by the day's economy step.
    std::vector<Completed> completed;
    /// In the order the commands and steps produced them.
    std::vector<Event> events;
    /// Every refused command, the computer player's included.
    std::vector<Rejection> rejected;
    /// The hour began a new day.
    bool new_day = false;
    /// The new day is the first of a month.
    bool new_month = false;
    /// A province changed owner or controller.
    bool borders_changed = false;

    bool operator==(const TickReport&) const = default;
};

class Simulation {
public:
    /// The static map; never saved (a save keeps the parameters it was made from).
    Geography geo;
    /// All mutable game state; its date is the game clock.
    WorldState state;
    /// Commands queued by `submit`, in arrival order.
    std::vector<Command> pending;
    /// Shared, read-only, with every other holder.
    std::shared_ptr<const content::Content> content;

    Simulation(Geography geo, WorldState state, std::vector<Command> pending,
               std::shared_ptr<const content::Content> content);

    /// A new game on the built-in base content.
    static Simulation make(MapGenParams params);
    /// A new game on the given content: the map generated from the parameters,
    /// then the starting world on it, nothing queued. The same parameters and
    /// content always give the same game.
    static Simulation with_content(MapGenParams params, std::shared_ptr<const content::Content> content);

    /// Queues a command for the next `apply_pending` or tick; checks nothing.
    void submit(Command command);

    /// Takes the whole queue (leaving it empty) and applies its commands in order
    /// into one fresh report; refused commands go to `rejected`.
    TickReport apply_pending();

    /// Checks and performs one command, adding its events to the report. A
    /// refused command changes nothing and gives its fixed sentence.
    Result<Ok, std::string_view> apply(const Command& command, TickReport& report);

    /// One game hour: the queued commands, the land and naval steps, the clock,
    /// and on a new day the daily steps and the computer players' phases.
    TickReport tick();

    /// The lockstep checksum of the world: FNV-1a 64 over its compact JSON text,
    /// zero-padded to a multiple of eight bytes.
    std::uint64_t checksum() const;

    /// The ownership check the army commands share: "no such country", "country
    /// no longer exists", then the first army with the id decides: "no such
    /// army" or "army belongs to another country".
    Result<Ok, std::string_view> own_army(CountryId country, ArmyId army) const;

    /// Sets the country's `alive` to whether it owns a province (control does not
    /// count). An id past the countries changes nothing.
    void refresh_alive(CountryId country);

    /// The save record of the game: copies of the map parameters, the content's
    /// identity, the world and the queue.
    SaveGame to_save() const;

    /// The game a save record holds, on the given content. Refused, in this order:
    /// another format version (`Version`); content with another fingerprint
    /// (`Content`); map parameters the generator refuses, or a world whose
    /// province count differs from the map generated again (`Mismatch`); a world
    /// that does not fit the map and the content (`Format`, naming what is
    /// wrong). The queued commands stay queued for the next tick.
    static Result<Simulation, SaveError> from_save(SaveGame save, std::shared_ptr<const content::Content> content);

private:
    /// Applies a list of commands in order into the report.
    void apply_all(std::vector<Command> commands, TickReport& report);
    /// The work of a tick that begins a new day.
    void run_day(TickReport& report);
    /// Manpower from the population each country owns.
    void grow_manpower();

    /// The world's JSON text of the last checksum; its capacity is reused.
    mutable std::string scratch_;
};

}  // namespace corvane
