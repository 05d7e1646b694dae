#pragma once
// A country's research day: the points of its fields, its scientists' work and
// the completion of technologies. The record is in sim/world/research.hpp.

#include <cstdint>
#include <vector>

#include "sim/base/ids.hpp"
#include "sim/world/event_fwd.hpp"
#include "sim/world/research.hpp"

namespace corvane::content {
struct Content;
}

namespace corvane {

struct Geography;
struct WorldState;

namespace research {

// The day's research points of a country, the same figures the daily step uses.
// Country and field must name entries of the world and the content; points are
// milli-points a day, saturating instead of wrapping.

/// General research capacity: the national research factor applied to
/// `research_base` plus `research_per_institute` for every general institute of
/// the held states (every institute while institutes cannot specialise).
std::uint64_t capacity(const Geography& geo, const content::Content& content, const WorldState& world,
                       CountryId country);

/// Points of the held states' institutes specialised in the field, raised by
/// `specialized_institute_bonus` and then by the national research factor; 0
/// while institutes cannot specialise.
std::uint64_t specialized(const Geography& geo, const content::Content& content, const WorldState& world,
                          CountryId country, std::uint16_t field);

/// Per-mille bonus of the field's scientist (the first in list order working in
/// it): skill x `scientist_bonus_per_level`, plus `specialist_bonus` in their
/// specialty; 0 without one.
std::uint64_t scientist_bonus(const content::Content& content, const Research& research, std::uint16_t field);

/// A field's points a day: (specialised points + allocation x capacity / 1000),
/// raised by the scientist's bonus.
std::uint64_t field_points(const Geography& geo, const content::Content& content, const WorldState& world,
                           CountryId country, std::uint16_t field);

/// One day of research in every living country, in id order: recruiting a
/// scientist on the country's recruiting day, then field by field the points,
/// the scientist's experience, the project, its target fixed on first use,
/// progress and completion. Returns a `TechResearched` event per completion, in
/// order. Draws from the world's generator: each recruit's name, specialty and
/// skill, then each target fixed that day while targets are spread.
std::vector<Event> daily(const Geography& geo, const content::Content& content, WorldState& world);

}  // namespace research

}  // namespace corvane
