/*
 * Turns the simulation's tick reports and events into engine Dictionaries, and runs the game
 * class's clock. Each frame, advance either takes the online client's update, or offline applies
 * the pending commands and then runs as many hour ticks as real time times the speed rate has
 * built up in `clock`, up to a per-frame cap. frame_dict then folds the reports into one result.
 * submit_all sends commands to the online client while one exists, and otherwise to the local
 * simulation.
 */
#include "ext/frame.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "ext/game.hpp"

namespace corvane::ext {

using engine::Array;
using engine::Dictionary;
using engine::PackedStringArray;

namespace {

// This trait is true only for specialisations of Id, so EventFields can write an id as its raw
// value.
template <class T>
inline constexpr bool is_id = false;
template <class Tag, class Rep>
inline constexpr bool is_id<Id<Tag, Rep>> = true;

/// Writes each field an event record declares into the Dictionary, in order.
struct EventFields {
    // This is a reference, so the Dictionary that event_dict made is filled in place.
    Dictionary& out;

    // The branch is picked at compile time from the field's type. A field of any type not listed
    // here fails to compile, so a new kind of event field needs a branch of its own.
    template <class T>
    void operator()(std::string_view key, const T& value) {
        if constexpr (std::is_same_v<T, bool>) {
            out.set(key, value);
        } else if constexpr (std::is_same_v<T, std::string>) {
            out.set(key, value);
        } else if constexpr (is_id<T>) {
            out.set(key, static_cast<std::int64_t>(value.value));
        } else if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T>) {
            out.set(key, static_cast<std::int64_t>(value));
        } else if constexpr (std::is_same_v<T, PeaceTerms>) {
            // The key is always "white", whatever the field is called in the event record.
            out.set("white", value == PeaceTerms::White);
        } else if constexpr (std::is_same_v<T, Outcome>) {
            const auto* won = std::get_if<victory::Won>(&value);
            // Any outcome that is not victory::Won writes 0.
            out.set("winner", won ? static_cast<std::int64_t>(won->alliance) : std::int64_t{0});
        } else {
            static_assert(!sizeof(T), "an event field of a type the interface has no form for");
        }
    }
};

}  // namespace

// A speed outside 0 to 4 is clamped before the table is read. For example, speed 7 reads index 4
// (240 hours a second) and speed -3 reads index 0 (2 hours a second).
double speed_rate(std::int64_t speed) {
    static constexpr std::array<double, 5> rates = {2.0, 6.0, 24.0, 72.0, 240.0};
    return rates[static_cast<std::size_t>(std::clamp<std::int64_t>(speed, 0, 4))];
}

Dictionary event_dict(const Event& event) {
    // Each event type carries a static `kind`. The reflect call then hands every declared field to
    // EventFields, in order.
    return std::visit(
        [](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            Dictionary out;
            out.set("kind", E::kind);
            EventFields fields{out};
            const_cast<E&>(e).reflect(fields);  // the visitor only reads the fields
            return out;
        },
        event);
}

Dictionary frame_dict(std::span<const TickReport> reports, std::int64_t player) {
    bool borders_changed = false;
    bool new_day = false;
    bool new_month = false;
    Array events;
    Array completed;
    PackedStringArray rejected;
    // A negative player has no refusals to see.
    const bool has_player = player >= 0;
    // The low 16 bits of `player` make the id. For a negative player the value is never used,
    // because has_player is false.
    const CountryId own{static_cast<std::uint16_t>(player)};
    for (const TickReport& r : reports) {
        borders_changed = borders_changed || r.borders_changed;
        new_day = new_day || r.new_day;
        new_month = new_month || r.new_month;
        for (const Event& e : r.events) events.push_back(event_dict(e));
        for (const Completed& c : r.completed) {
            completed.push_back(
                Dictionary{{"country", c.country.value}, {"state", c.state.value}, {"kind", c.kind.value}});
        }
        if (!has_player) continue;
        for (const Rejection& refused : r.rejected) {
            // Only refusals of commands with an acting country equal to the player's are kept. A
            // command with no acting country is never shown.
            const std::optional<CountryId> acting = acting_country(refused.command);
            if (acting && *acting == own) rejected.emplace_back(refused.reason);
        }
    }
    Dictionary out;
    out.set("borders_changed", borders_changed);
    out.set("new_day", new_day);
    out.set("new_month", new_month);
    out.set("events", std::move(events));
    out.set("completed", std::move(completed));
    out.set("rejected", std::move(rejected));
    return out;
}

// ---------------------------------------------------------------- the game class's clock

Dictionary CorvaneGame::advance(double delta, bool paused, std::int64_t speed, std::int64_t player) {
    std::vector<TickReport> reports;
    // While an online session exists, no local ticks run and `clock` is left alone. The frame's
    // reports come only from the client.
    if (online) {
        if (online->has_client()) {
            // The resync count is read before the update, so a host snapshot taken during the
            // update can be detected afterwards.
            const std::uint32_t resyncs = online->client_resyncs();
            auto update = online->client_update(*sim, max_ticks_per_frame);
            if (update.ok()) {
                reports = std::move(update).value();
            } else {
                // On failure the error goes to the session and `reports` stays empty.
                online->fail(update.error());
            }
            // The host's snapshot replaced the world: everything on the map may have moved.
            if (online->has_client() && online->client_resyncs() != resyncs) {
                TickReport replaced;
                replaced.borders_changed = true;
                reports.push_back(std::move(replaced));
            }
        }
        // The session is flushed every online frame, with or without a client.
        online->flush();
        return frame_dict(reports, player);
    }

    // Pending commands are applied before the pause check, so they take effect even while paused.
    // Their report comes first.
    if (!sim->pending.empty()) reports.push_back(sim->apply_pending());
    if (paused) {
        // The fraction of an hour built up so far is dropped, not kept for after the pause.
        clock = 0.0;
        return frame_dict(reports, player);
    }
    // A frame time that is not finite would leave the clock NaN or infinite and
    // stop the game for good, a negative one would owe hours back to later
    // frames: either counts as no time.
    const double owed = delta * speed_rate(speed);
    // For example, a delta of 0.5 s at speed 2 (24 hours a second) owes 12, so 12 ticks run.
    if (std::isfinite(owed) && owed > 0.0) clock += owed;
    std::uint32_t ticks = 0;
    // Each tick is one game hour. A leftover fraction below 1 carries over to the next frame.
    while (clock >= 1.0) {
        clock -= 1.0;
        reports.push_back(sim->tick());
        // For example, 3 s at speed 4 owes 720 hours. Only 480 ticks run, and the other 240 hours
        // are dropped when the clock is zeroed.
        if (++ticks == max_ticks_per_frame) {
            clock = 0.0;
            break;
        }
    }
    return frame_dict(reports, player);
}

void CorvaneGame::submit_all(std::vector<Command> commands) {
    for (Command& c : commands) {
        // The route is chosen per command. While online but without a client, commands go to the
        // local simulation.
        if (online && online->has_client()) {
            online->client_command(std::move(c));
        } else {
            sim->submit(std::move(c));
        }
    }
}

}  // namespace corvane::ext
