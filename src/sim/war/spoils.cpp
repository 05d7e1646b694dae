/*
 * Hands research between countries outside normal study: techs leak from a source to a receiver, a
 * winner may take a loser's scientists, and captured equipment moves a captor toward the victim's
 * next model. Both tech paths go through transfer, which adds a share of the cost in per mille but
 * never completes a tech.
 */
#include "sim/war/spoils.hpp"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "core/arith.hpp"
#include "sim/content/content.hpp"
#include "sim/world/research.hpp"
#include "sim/world/world.hpp"

namespace corvane {

namespace research {

namespace {

constexpr std::uint64_t u64_max = std::numeric_limits<std::uint64_t>::max();

/// value x a / b, the product taken wide, saturating.
std::uint64_t scale(std::uint64_t value, std::uint64_t a, std::uint64_t b) {
    // The product is formed in 128 bits, so it cannot wrap before the division; only the quotient
    // is clamped to the 64-bit maximum.
    const unsigned __int128 v = static_cast<unsigned __int128>(value) * a / b;
    return v > u64_max ? u64_max : static_cast<std::uint64_t>(v);
}

/// Progress handed over by force: an unfixed target becomes the cost; progress
/// grows by the share of the cost and stays below the target.
void transfer(const content::Content& content, Research& receiver, TechId tech, std::uint64_t permille,
              std::int32_t year) {
    const std::uint64_t cost = research::cost(content, tech, year);
    std::uint64_t& target = receiver.target.at(tech.index());
    std::uint64_t& progress = receiver.progress.at(tech.index());
    // A zero target means none is fixed yet; the cost at this year becomes it, and later calls
    // keep that target.
    if (target == 0) target = cost;
    const std::uint64_t gained = sat_add(progress, scale(cost, permille, 1000));
    // Capping at target minus one keeps forced progress from finishing a tech: with cost 5000 and
    // share 200, progress 4500 gains 1000 and stops at 4999. A zero target (zero cost) holds
    // progress at 0.
    progress = std::min(gained, target == 0 ? 0 : target - 1);
}

}  // namespace

void diffuse(const content::Content& content, WorldState& world, CountryId receiver, CountryId source) {
    const std::uint64_t share = content.rules.diffusion_permille;
    // The same country or a zero share changes nothing.
    if (receiver == source || share == 0) return;
    Research& to = world.countries.at(receiver.index()).research;
    const Research& from = world.countries.at(source.index()).research;
    const std::int32_t year = world.date.ymd().year;
    for (std::size_t t = 0; t < content.technologies.size(); ++t) {
        // Only techs the source has done and the receiver has neither done nor excluded.
        if (!from.done.at(t) || to.done.at(t) || to.excluded.at(t)) continue;
        transfer(content, to, TechId{static_cast<std::uint16_t>(t)}, share, year);
    }
}

std::uint32_t capture_scientists(const content::Content& content, WorldState& world, CountryId winner,
                                 CountryId loser) {
    const std::uint32_t chance = content.rules.scientist_capture_permille;
    if (winner == loser || chance == 0) return 0;
    Research& to = world.countries.at(winner.index()).research;
    // The loser keeps none of its scientists, even when none join; clearing leaves the moved-from
    // list empty.
    std::vector<Scientist> taken = std::move(world.countries.at(loser.index()).research.scientists);
    world.countries[loser.index()].research.scientists.clear();
    std::uint32_t joined = 0;
    for (Scientist& s : taken) {
        // No room: the scientist is lost without a draw.
        if (to.scientists.size() >= content.rules.max_scientists) continue;
        // The draw happens only for a scientist that finds room, so capacity also decides how many
        // numbers the world's generator consumes.
        if (world.rng.below(1000) >= chance) continue;
        // The scientist takes a fresh id from the winner's counter and starts with no field.
        s.id = to.next_scientist++;
        s.field.reset();
        to.scientists.push_back(std::move(s));
        ++joined;
    }
    return joined;
}

void reverse_engineer(const content::Content& content, WorldState& world, CountryId captor, CountryId victim,
                      std::span<const std::uint64_t> captured) {
    const std::uint64_t share = content.rules.reverse_engineering_permille;
    if (captor == victim || share == 0 || captured.empty()) return;
    Research& to = world.countries.at(captor.index()).research;
    const Research& from = world.countries.at(victim.index()).research;
    const std::int32_t year = world.date.ymd().year;
    // Only indices that both the captured counts and the content's equipment list cover.
    const std::size_t equipment = std::min(captured.size(), content.equipment.size());
    for (std::size_t e = 0; e < equipment; ++e) {
        if (captured[e] == 0) continue;
        const EquipmentId id{static_cast<std::uint16_t>(e)};
        const std::uint8_t theirs = from.best_model(content, id);
        const std::uint8_t ours = to.best_model(content, id);
        // Nothing is gained when the captor already has the victim's best model or a later one.
        if (ours >= theirs) continue;
        // Only the next generation, however far behind the captor is.
        const auto next = std::pair{id, static_cast<std::uint8_t>(ours + 1)};
        for (std::size_t t = 0; t < content.technologies.size(); ++t) {
            if (content.technologies[t].model != next) continue;
            // The search ends at the first tech of the next model, even when that tech is done or
            // excluded.
            if (!to.done.at(t) && !to.excluded.at(t)) transfer(content, to, TechId{static_cast<std::uint16_t>(t)}, share, year);
            break;
        }
    }
}

}  // namespace research

}  // namespace corvane
