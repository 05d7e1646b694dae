/*
 * Creates commanders and armies for a country and builds its starting grouping of divisions into
 * armies. commission and raise_army each take the next id from the world's counter and append one
 * record, and raise_army links the new army and a free commander to each other. organize calls
 * commission once per wanted army plus one, then raise_army once per seed, so every new army finds
 * a free commander; last, it writes each division's army field. All randomness comes from
 * world.rng, so the order of these calls fixes the results.
 */
#include "sim/game/command.hpp"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "sim/content/content.hpp"
#include "sim/world/geo.hpp"
#include "sim/gen/names.hpp"
#include "sim/world/world.hpp"

namespace corvane::command {

CommanderId commission(WorldState& world, CountryId country) {
    const CommanderId id{world.next_commander};
    ++world.next_commander;

    // A fresh generator: the second word is never the first.
    NameGen names;
    std::string name = names.place(world.rng);
    name += ' ';
    name += names.place(world.rng);

    Commander c;
    c.id = id;
    c.owner = country;
    c.name = std::move(name);
    c.aggression = static_cast<std::uint8_t>(world.rng.below(101));
    c.skills = {1, 1, 1, 1};
    // Each raise picks one of the four skills at random. Starting from 1, four raises can lift one
    // skill to 5 at most, so the cap never binds, e.g. {3, 1, 2, 2}.
    for (int k = 0; k < 4; ++k) {
        std::uint8_t& skill = c.skills[world.rng.below(4)];
        if (skill < 5) ++skill;
    }
    c.experience = 0;
    c.army.reset();
    world.commanders.push_back(std::move(c));
    return id;
}

ArmyId raise_army(WorldState& world, CountryId country) {
    const ArmyId id{world.next_army};
    ++world.next_army;

    // Only the country's current armies count: with armies numbered 1, 2 and 5 the new one is 6,
    // with none it is 1, and gaps are not reused.
    std::uint32_t highest = 0;
    for (const Army& a : world.armies) {
        if (a.owner == country) highest = std::max(highest, a.number);
    }
    Commander* leader = nullptr;
    // The first free commander in list order, so older free commanders are chosen before ones
    // commissioned just now.
    for (Commander& c : world.commanders) {
        if (c.owner == country && !c.army) {
            leader = &c;
            break;
        }
    }

    Army army;
    army.id = id;
    army.owner = country;
    army.number = highest + 1;
    if (leader != nullptr) {
        army.commander = leader->id;
        leader->army = id;
    }
    army.order.reset();
    army.human = false;
    world.armies.push_back(std::move(army));
    return id;
}

void organize(const Geography& geo, const content::Content& content, WorldState& world, CountryId country) {
    // A rule value of 0 is raised to 1 so the rounding division below never divides by zero.
    const std::uint64_t per_army = std::max<std::uint32_t>(1, content.rules.divisions_per_army);
    std::vector<std::size_t> members;
    for (std::size_t i = 0; i < world.divisions.size(); ++i) {
        if (world.divisions[i].owner == country) members.push_back(i);
    }
    if (members.empty()) return;
    // Rounded-up count of armies: 7 divisions at 3 per army give (7 + 2) / 3 = 3.
    const std::uint64_t wanted = (members.size() + per_army - 1) / per_army;

    // One commander per army and a spare.
    for (std::uint64_t k = 0; k <= wanted; ++k) commission(world, country);

    std::vector<ProvinceId> positions;
    positions.reserve(members.size());
    for (const std::size_t i : members) positions.push_back(world.divisions[i].location);
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());

    // Seeds far apart: the lowest position, then again and again the position
    // farthest from its nearest seed (the lowest id among equals).
    const std::size_t seed_count = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, positions.size()));
    // members is non-empty here, so positions has at least one entry, and after sorting
    // positions[0] is the lowest id.
    std::vector<ProvinceId> seeds{positions[0]};
    std::vector<bool> taken(positions.size(), false);
    taken[0] = true;
    std::vector<std::uint64_t> nearest(positions.size());
    for (std::size_t p = 0; p < positions.size(); ++p) nearest[p] = geo.dist2(positions[p], seeds[0]);
    while (seeds.size() < seed_count) {
        // positions.size() stands for no candidate yet. The strict comparison keeps the first of
        // equal distances.
        std::size_t far = positions.size();
        for (std::size_t p = 0; p < positions.size(); ++p) {
            if (!taken[p] && (far == positions.size() || nearest[p] > nearest[far])) far = p;
        }
        taken[far] = true;
        seeds.push_back(positions[far]);
        // Keeping each position's distance to its nearest seed lets each new seed cost one pass
        // instead of a pass per seed.
        for (std::size_t p = 0; p < positions.size(); ++p) {
            nearest[p] = std::min(nearest[p], geo.dist2(positions[p], positions[far]));
        }
    }

    std::vector<ArmyId> armies;
    armies.reserve(seeds.size());
    // Seeds are at most wanted and wanted + 1 commanders were commissioned above, so each of these
    // armies gets a leader.
    for (std::size_t s = 0; s < seeds.size(); ++s) armies.push_back(raise_army(world, country));

    // Each division joins the nearest seed's army that still has room for it.
    const std::uint64_t room = 2 * per_army;
    std::vector<std::uint64_t> size(seeds.size(), 0);
    for (const std::size_t i : members) {
        Division& d = world.divisions[i];
        std::size_t pick = seeds.size();
        std::uint64_t pick_d = 0;
        for (std::size_t s = 0; s < seeds.size(); ++s) {
            if (size[s] >= room) continue;
            const std::uint64_t dd = geo.dist2(d.location, seeds[s]);
            if (pick == seeds.size() || dd < pick_d) {
                pick = s;
                pick_d = dd;
            }
        }
        // The fallback lets the first army grow past room, so every division is placed.
        if (pick == seeds.size()) pick = 0;
        d.army = armies[pick];
        ++size[pick];
    }
}

}  // namespace corvane::command
