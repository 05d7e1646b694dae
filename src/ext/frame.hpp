#pragma once
// The frame clock's side of the bridge: the Dictionary forms of the simulation's
// events and of what one frame's ticks produced.

#include <cstdint>
#include <span>

#include "engine/variant.hpp"
#include "sim/game/simulation.hpp"
#include "sim/world/event.hpp"

namespace corvane::ext {

/// Game hours per real second at the script's speeds 0 to 4; a speed below 0
/// counts as 0 and one above 4 as 4.
double speed_rate(std::int64_t speed);

/// The most ticks (offline) or time-advancing turns (online) one frame runs;
/// what is owed beyond them is dropped.
inline constexpr std::uint32_t max_ticks_per_frame = 480;

/// An event as the interface reads it: `kind` first, then the event's fields in
/// order. Ids, counts and levels become int, flags bool, texts String; the
/// peace terms become `white` (true for white peace) and the outcome of a game
/// becomes `winner` (the winning alliance, 0 for a draw).
engine::Dictionary event_dict(const Event& event);

/// The result of one frame, from its reports in order: the flags
/// borders_changed, new_day and new_month set when any report sets them; the
/// events as dictionaries; the finished constructions as {country, state,
/// kind}; and the refusal texts of the commands of the player's country (the
/// low 16 bits of `player`; none for a negative `player`).
engine::Dictionary frame_dict(std::span<const TickReport> reports, std::int64_t player);

}  // namespace corvane::ext
