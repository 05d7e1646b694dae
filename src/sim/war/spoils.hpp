#pragma once
// Research taken by force: what a capitulation hands the winner and what captured
// equipment teaches the captor. Each does nothing between a country and itself or
// while its rules share is 0. Transferred progress fixes an unfixed target at the
// cost (no draw) and stops one milli-point short of it, so the receiver still
// completes the technology by a day of its own research.

#include <cstdint>
#include <span>

#include "sim/base/ids.hpp"

namespace corvane::content {
struct Content;
}

namespace corvane {

struct WorldState;

namespace research {

/// Gives the receiver `diffusion_permille` of the cost of every technology the
/// source has done and the receiver has neither done nor excluded.
void diffuse(const content::Content& content, WorldState& world, CountryId receiver, CountryId source);

/// Takes all the loser's scientists; each joins the winner, idle and with the
/// winner's next id, when the winner has room under `max_scientists` and a draw
/// below 1000 falls under `scientist_capture_permille`; the others are lost.
/// Returns how many joined.
std::uint32_t capture_scientists(const content::Content& content, WorldState& world, CountryId winner,
                                 CountryId loser);

/// For each equipment with captured units (index = equipment) of which the
/// victim builds a newer model than the captor, gives the captor
/// `reverse_engineering_permille` of the cost of the technology of the captor's
/// next model generation (the lowest such id), unless it is done or excluded.
void reverse_engineer(const content::Content& content, WorldState& world, CountryId captor, CountryId victim,
                      std::span<const std::uint64_t> captured);


}  // namespace research

}  // namespace corvane
