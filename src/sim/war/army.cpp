/*
 * Raises commanders and armies, groups a country's divisions into armies, and keeps commander
 * experience and division combat bonuses current. commission and raise_army allocate ids from the
 * world's counters and link a commander to an army through both records; organize uses them to
 * create armies around seed positions spread far apart. gain_experience and refresh_bonuses look
 * up armies and commanders by id through FirstById, and a division whose army or commander is
 * missing gets neutral skills. Every random choice here draws from world.rng, so the order of
 * calls and of the loops fixes the stream.
 */
#include "sim/war/army.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "sim/base/names.hpp"
#include "sim/content/content.hpp"
#include "sim/world/economy.hpp"
#include "sim/world/event.hpp"
#include "sim/world/geo.hpp"
#include "sim/world/world.hpp"

namespace corvane::command {

namespace {

/// The position of the first record with a given id in a list, in list order,
/// found by binary search in (id, position) pairs sorted once: the same answer
/// as a scan from the front, without a scan per lookup.
template <class IdT>
class FirstById {
public:
    template <class List>
    explicit FirstById(const List& list) {
        entries_.reserve(list.size());
        for (std::size_t i = 0; i < list.size(); ++i) entries_.emplace_back(list[i].id.value, i);
        // Pairs sort by id and then by position, so among duplicates of one id the earliest list
        // position comes first.
        std::sort(entries_.begin(), entries_.end());
    }

    std::optional<std::size_t> find(IdT id) const {
        // Position 0 sorts before every pair with the same id, so lower_bound lands on that id's
        // first list position.
        const auto at = std::lower_bound(entries_.begin(), entries_.end(), std::pair{id.value, std::size_t{0}});
        if (at == entries_.end() || at->first != id.value) return std::nullopt;
        return at->second;
    }

private:
    std::vector<std::pair<typename IdT::rep, std::size_t>> entries_;
};

/// The commander leading the division's army: its army is the first with that
/// id, and the commander the first with the id the army names. Null without one.
const Commander* leader(const WorldState& world, const FirstById<ArmyId>& armies,
                        const FirstById<CommanderId>& commanders, const Division& division) {
    if (!division.army) return nullptr;
    const std::optional<std::size_t> army = armies.find(*division.army);
    if (!army) return nullptr;
    const std::optional<CommanderId>& id = world.armies[*army].commander;
    if (!id) return nullptr;
    const std::optional<std::size_t> commander = commanders.find(*id);
    return commander ? &world.commanders[*commander] : nullptr;
}

/// 1000 plus the per-level gain for each skill level above 1 (a level of 0
/// counts as 1).
std::uint64_t skill_factor(std::uint32_t per_level, std::uint8_t skill) {
    // For example, a per-level gain of 50 at skill 4 gives 1000 + 50·3 = 1150; skills 0 and 1 both
    // give 1000.
    const std::uint64_t above = skill > 1 ? skill - 1u : 0u;
    return 1000 + static_cast<std::uint64_t>(per_level) * above;
}

/// A bonus factor: wide intermediate products, saturated to the 32 bits stored.
std::uint32_t saturate_u32(unsigned __int128 v) {
    constexpr std::uint32_t max = std::numeric_limits<std::uint32_t>::max();
    return v > max ? max : static_cast<std::uint32_t>(v);
}

}  // namespace

CommanderId commission(WorldState& world, CountryId country) {
    // Ids come from a counter that only grows, so an id is not handed out again after prune
    // removes its commander.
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
    // Draws in a fixed order: two name words, aggression, then four skill picks.
    c.aggression = static_cast<std::uint8_t>(world.rng.below(101));
    c.skills = {1, 1, 1, 1};
    // Four single points land on random skills that all start at 1, so a commander always starts
    // with skills summing to 8, none above 5.
    for (int k = 0; k < 4; ++k) {
        std::uint8_t& skill = c.skills[world.rng.below(4)];
        if (skill < 5) ++skill;
    }
    c.experience = 0;
    // An unassigned commander is what raise_army looks for when choosing a leader.
    c.army.reset();
    world.commanders.push_back(std::move(c));
    return id;
}

ArmyId raise_army(WorldState& world, CountryId country) {
    const ArmyId id{world.next_army};
    ++world.next_army;

    // The new number is one above the country's highest, so gaps left by removed armies are not
    // refilled.
    std::uint32_t highest = 0;
    for (const Army& a : world.armies) {
        if (a.owner == country) highest = std::max(highest, a.number);
    }
    Commander* leader = nullptr;
    // The first unassigned commander in list order, which is commissioning order, leads; without
    // one the army starts leaderless.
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
    // At least 1, so the ceiling division below never divides by zero.
    const std::uint64_t per_army = std::max<std::uint32_t>(1, content.rules.divisions_per_army);
    std::vector<std::size_t> members;
    for (std::size_t i = 0; i < world.divisions.size(); ++i) {
        if (world.divisions[i].owner == country) members.push_back(i);
    }
    if (members.empty()) return;
    // Rounded up: 7 divisions at 3 per army want 3 armies, and 4 commanders are commissioned.
    const std::uint64_t wanted = (members.size() + per_army - 1) / per_army;

    // One commander per army and a spare.
    for (std::uint64_t k = 0; k <= wanted; ++k) commission(world, country);

    std::vector<ProvinceId> positions;
    positions.reserve(members.size());
    for (const std::size_t i : members) positions.push_back(world.divisions[i].location);
    // Sorted and deduplicated by province id, so the first seed is the lowest occupied province
    // and divisions sharing a province count once.
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());

    // Seeds far apart: the lowest position, then again and again the position
    // farthest from its nearest seed (the lowest id among equals).
    const std::size_t seed_count = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, positions.size()));
    std::vector<ProvinceId> seeds{positions[0]};
    std::vector<bool> taken(positions.size(), false);
    taken[0] = true;
    std::vector<std::uint64_t> nearest(positions.size());
    // nearest[p] holds the squared distance from position p to its closest seed so far.
    for (std::size_t p = 0; p < positions.size(); ++p) nearest[p] = geo.dist2(positions[p], seeds[0]);
    while (seeds.size() < seed_count) {
        std::size_t far = positions.size();
        for (std::size_t p = 0; p < positions.size(); ++p) {
            // Strict comparison keeps the lowest index among equally far positions.
            if (!taken[p] && (far == positions.size() || nearest[p] > nearest[far])) far = p;
        }
        taken[far] = true;
        seeds.push_back(positions[far]);
        for (std::size_t p = 0; p < positions.size(); ++p) {
            nearest[p] = std::min(nearest[p], geo.dist2(positions[p], positions[far]));
        }
    }

    std::vector<ArmyId> armies;
    armies.reserve(seeds.size());
    // With fewer distinct positions than wanted armies, fewer armies are raised and the unused
    // commanders stay spare.
    for (std::size_t s = 0; s < seeds.size(); ++s) armies.push_back(raise_army(world, country));

    // Each division joins the nearest seed's army that still has room for it.
    const std::uint64_t room = 2 * per_army;
    // An army may take up to twice the target size before its seat closes.
    std::vector<std::uint64_t> size(seeds.size(), 0);
    for (const std::size_t i : members) {
        Division& d = world.divisions[i];
        std::size_t pick = seeds.size();
        std::uint64_t pick_d = 0;
        for (std::size_t s = 0; s < seeds.size(); ++s) {
            if (size[s] >= room) continue;
            const std::uint64_t dd = geo.dist2(d.location, seeds[s]);
            // Strict comparison sends a division to the lowest-indexed seed among equally near
            // ones.
            if (pick == seeds.size() || dd < pick_d) {
                pick = s;
                pick_d = dd;
            }
        }
        // When every army is full, as happens when many divisions share few positions, the
        // division joins the first army whatever its distance.
        if (pick == seeds.size()) pick = 0;
        d.army = armies[pick];
        ++size[pick];
    }
}

std::vector<Event> gain_experience(const content::Rules& rules, WorldState& world,
                                   std::span<const DivisionId> divisions) {
    std::vector<Event> events;
    if (divisions.empty()) return events;
    const std::uint32_t per_level = std::max<std::uint32_t>(1, rules.commander_experience_per_level);

    // An army gains one point per hour however many of its divisions fought.
    const FirstById<DivisionId> by_id(world.divisions);
    std::vector<ArmyId> fought;
    for (const DivisionId id : divisions) {
        const std::optional<std::size_t> at = by_id.find(id);
        // Unknown division ids and divisions outside any army add nothing.
        if (at && world.divisions[*at].army) fought.push_back(*world.divisions[*at].army);
    }
    std::sort(fought.begin(), fought.end());
    fought.erase(std::unique(fought.begin(), fought.end()), fought.end());

    const FirstById<ArmyId> armies(world.armies);
    const FirstById<CommanderId> commanders(world.commanders);
    for (const ArmyId army_id : fought) {
        const std::optional<std::size_t> army = armies.find(army_id);
        if (!army || !world.armies[*army].commander) continue;
        const std::optional<std::size_t> at = commanders.find(*world.armies[*army].commander);
        if (!at) continue;
        Commander& c = world.commanders[*at];
        // Experience stops at its largest value rather than wrapping to 0.
        if (c.experience == std::numeric_limits<std::uint32_t>::max()) continue;
        ++c.experience;
        // With 24 points per level a commander improves at 24, 48, 72 and so on.
        if (c.experience % per_level != 0) continue;

        std::array<std::uint8_t, 4> candidates{};
        std::uint32_t count = 0;
        for (std::uint8_t skill = 0; skill < 4; ++skill) {
            if (c.skills[skill] < 5) candidates[count++] = skill;
        }
        // A commander with every skill at 5 keeps gaining experience but draws nothing from the
        // generator.
        if (count == 0) continue;
        // Armies are handled in ascending id order, so the generator draws and the events follow
        // that order.
        const std::uint8_t skill = candidates[world.rng.below(count)];
        ++c.skills[skill];
        events.push_back(ev::CommanderImproved{c.owner, c.name, skill});
    }
    return events;
}

void refresh_bonuses(const content::Content& content, WorldState& world) {
    const content::Rules& rules = content.rules;
    const FirstById<ArmyId> armies(world.armies);
    const FirstById<CommanderId> commanders(world.commanders);
    for (Division& d : world.divisions) {
        // A division whose owner index is out of range keeps its previous bonus.
        if (d.owner.index() >= world.countries.size()) continue;
        const Country& country = world.countries[d.owner.index()];

        // Without a leader every skill factor is 1000, which leaves the products unchanged.
        std::array<std::uint8_t, 4> skills{1, 1, 1, 1};
        if (const Commander* c = leader(world, armies, commanders, d)) skills = c->skills;
        const std::uint64_t attack = skill_factor(rules.commander_attack_per_level, skills[0]);
        const std::uint64_t defense = skill_factor(rules.commander_defense_per_level, skills[1]);
        const std::uint64_t logistics = skill_factor(rules.commander_logistics_per_level, skills[2]);
        const std::uint64_t planning = skill_factor(rules.commander_planning_per_level, skills[3]);

        const std::uint64_t equipment = country.economy.equipment_factor(content, d.template_.stats.equipment);
        const std::uint64_t m_attack = economy::national_factor(country, &content::Modifiers::attack);
        const std::uint64_t m_defense = economy::national_factor(country, &content::Modifiers::defense);
        const std::uint64_t m_org = economy::national_factor(country, &content::Modifiers::org_recovery);

        using Wide = unsigned __int128;
        // Per-mille products in 128 bits: equipment 900, national attack 1100 and skill factor
        // 1100 give 1100·1100/1000 = 1210, then 900·1210/1000 = 1089; the inner division truncates
        // before the outer.
        d.bonus.attack = saturate_u32(Wide{equipment} * (Wide{m_attack} * attack / 1000) / 1000);
        d.bonus.defense = saturate_u32(Wide{equipment} * (Wide{m_defense} * defense / 1000) / 1000);
        // Logistics depends on the commander alone, with no equipment or national factor.
        d.bonus.logistics = saturate_u32(logistics);
        d.bonus.planning = saturate_u32(Wide{planning} * m_org / 1000);
    }
}

void prune(WorldState& world) {
    const auto gone = [&world](CountryId owner) {
        return owner.index() >= world.countries.size() || !world.countries[owner.index()].alive;
    };
    // Divisions may still name a removed army; leader then finds none and refresh_bonuses uses
    // neutral skills.
    std::erase_if(world.armies, [&](const Army& a) { return gone(a.owner); });
    std::erase_if(world.commanders, [&](const Commander& c) { return gone(c.owner); });
}

void monthly(const content::Content& content, WorldState& world) {
    const std::uint64_t per_army = std::max<std::uint32_t>(1, content.rules.divisions_per_army);
    const std::size_t n = world.countries.size();
    std::vector<std::uint64_t> divisions(n, 0);
    std::vector<std::uint64_t> commanders(n, 0);
    for (const Division& d : world.divisions) {
        // Divisions and commanders whose owner index is out of range are not counted.
        if (d.owner.index() < n) ++divisions[d.owner.index()];
    }
    for (const Commander& c : world.commanders) {
        if (c.owner.index() < n) ++commanders[c.owner.index()];
    }
    // A country keeps ceil(D / K) + 1 commanders, one spare included, and gains
    // at most one a month toward that number.
    for (std::size_t i = 0; i < n; ++i) {
        if (!world.countries[i].alive) continue;
        // Multiplying through avoids rounding: with K = 3 and 7 divisions a country below 4
        // commanders gains one, since 3·3 = 9 < 10 but 3·4 = 12 is not; countries are visited in
        // index order, which orders the generator draws.
        if (per_army * commanders[i] < divisions[i] + per_army) commission(world, world.countries[i].id);
    }
}

}  // namespace corvane::command
