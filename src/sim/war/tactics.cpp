/*
 * Keeps each battle side's tactic entry in `world.tactics` and turns a pair of tactics into damage
 * factors. `hourly` drops the entries of countries that no longer lead a side in their province,
 * lets computer-run countries pick a tactic, and gives every remaining side a Standard entry.
 * `TacticIndex` is a sorted copy of the (country, province) keys with their list positions. It
 * gives log-time lookups that agree with the linear `entry_of`. Entries appended to
 * `world.tactics` during `hourly` must also be passed to `add` so that later lookups see them.
 */
#include "sim/war/tactics.hpp"

#include <algorithm>
#include <tuple>

#include "sim/content/content.hpp"
#include "sim/war/war.hpp"
#include "sim/world/world.hpp"

namespace corvane::tactics {

namespace {

// Only these three are attacker-side tactics; Standard and the defender tactics are not.
bool attacker_tactic(Tactic t) { return t == Tactic::Assault || t == Tactic::Flank || t == Tactic::Barrage; }

/// The sides of a battle through an index of the division list.
std::optional<std::pair<CountryId, CountryId>> sides_of(const WorldState& world, const war::DivisionIndex& index,
                                                        const Battle& battle) {
    if (battle.attackers.empty() || battle.defenders.empty()) return std::nullopt;
    // Looks up through the prebuilt division index, which returns the lowest list position for an
    // id, instead of asking the world for each battle.
    const std::optional<std::size_t> a = index.find(battle.attackers.front());
    const std::optional<std::size_t> d = index.find(battle.defenders.front());
    if (!a || !d) return std::nullopt;
    return std::pair{world.divisions[*a].owner, world.divisions[*d].owner};
}

/// The position of the first entry for (country, province), or none.
std::optional<std::size_t> entry_of(const std::vector<BattleTactic>& entries, CountryId country, ProvinceId province) {
    // The first match wins, so `tactic_of` sees the same entry that `TacticIndex::find` returns.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].country == country && entries[i].province == province) return i;
    }
    return std::nullopt;
}

/// Whether artillery makes up at least a quarter of the battalions of the
/// existing divisions listed on one side (a side without battalions has none).
/// `artillery` flags the content's battalion types whose symbol is "artillery".
bool artillery_heavy(const std::vector<bool>& is_artillery, const WorldState& world, const war::DivisionIndex& index,
                     const std::vector<DivisionId>& side) {
    std::uint64_t total = 0;
    std::uint64_t artillery = 0;
    for (const DivisionId id : side) {
        const std::optional<std::size_t> at = index.find(id);
        // Listed divisions that are no longer in the list add nothing to either count.
        if (!at) continue;
        const std::vector<std::uint8_t>& counts = world.divisions[*at].template_.battalions;
        for (std::size_t b = 0; b < counts.size(); ++b) {
            total += counts[b];
            // Battalion types beyond the flag vector count toward the total but never as
            // artillery.
            if (b < is_artillery.size() && is_artillery[b]) artillery += counts[b];
        }
    }
    // With 3 artillery among 12 battalions, 300 >= 300 holds. With no battalions the total is
    // taken as 1, and 0 >= 25 fails.
    return artillery * 100 >= std::max<std::uint64_t>(total, 1) * 25;
}

/// The computer's tactic for a side: artillery-heavy sides barrage or counterattack
/// on a draw below 50, otherwise the draw picks one of the side's three tactics.
Tactic choose(bool attacking, bool artillery, std::uint64_t draw) {
    // `draw` is below 100, so an artillery-heavy side takes this branch on half the draws.
    // Otherwise it falls through to the modulo pick.
    if (artillery && draw < 50) return attacking ? Tactic::Barrage : Tactic::Counterattack;
    static constexpr Tactic attack[] = {Tactic::Assault, Tactic::Flank, Tactic::Barrage};
    static constexpr Tactic defend[] = {Tactic::Hold, Tactic::Elastic, Tactic::Counterattack};
    // A draw of 73 gives 73 % 3 = 1, which picks Flank when attacking or Elastic when defending.
    return attacking ? attack[draw % 3] : defend[draw % 3];
}

}  // namespace

void TacticIndex::build(const std::vector<BattleTactic>& entries) {
    keys_.clear();
    keys_.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Each key keeps its list position, so `find` can return an index into the entries, and
        // its tactic, so `of` can answer without the list.
        keys_.push_back(Key{entries[i].country, entries[i].province, i, entries[i].tactic});
    }
    // By pair, and within a pair by position, so the first entry comes first.
    const auto order = [](const Key& a, const Key& b) {
        // The position is the tie-breaker, so the lowest position of a repeated pair sorts first.
        // `lower_bound` then lands on the entry a linear search would find.
        return std::tie(a.country, a.province, a.position) < std::tie(b.country, b.province, b.position);
    };
    std::sort(keys_.begin(), keys_.end(), order);
}

std::optional<std::size_t> TacticIndex::find(CountryId country, ProvinceId province) const {
    // The comparison looks only at the pair, so `lower_bound` stops at the first key of that pair.
    const auto it = std::lower_bound(keys_.begin(), keys_.end(), std::pair{country, province},
                                     [](const Key& k, const std::pair<CountryId, ProvinceId>& v) {
                                         return std::pair{k.country, k.province} < v;
                                     });
    if (it == keys_.end() || it->country != country || it->province != province) return std::nullopt;
    return it->position;
}

void TacticIndex::add(CountryId country, ProvinceId province, std::size_t position) {
    const auto it = std::lower_bound(keys_.begin(), keys_.end(), std::pair{country, province},
                                     [](const Key& k, const std::pair<CountryId, ProvinceId>& v) {
                                         return std::pair{k.country, k.province} < v;
                                     });
    // Inserting at the `lower_bound` point keeps the keys sorted. The key records Standard
    // whatever the entry holds, so `of` reports Standard for added pairs.
    keys_.insert(it, Key{country, province, position, Tactic::Standard});
}

Tactic TacticIndex::of(CountryId country, ProvinceId province) const {
    const auto it = std::lower_bound(keys_.begin(), keys_.end(), std::pair{country, province},
                                     [](const Key& k, const std::pair<CountryId, ProvinceId>& v) {
                                         return std::pair{k.country, k.province} < v;
                                     });
    if (it == keys_.end() || it->country != country || it->province != province) return Tactic::Standard;
    return it->tactic;
}

std::optional<std::pair<CountryId, CountryId>> sides(const WorldState& world, const Battle& battle) {
    if (battle.attackers.empty() || battle.defenders.empty()) return std::nullopt;
    const Division* a = world.division(battle.attackers.front());
    const Division* d = world.division(battle.defenders.front());
    if (!a || !d) return std::nullopt;
    return std::pair{a->owner, d->owner};
}

Tactic tactic_of(const WorldState& world, CountryId country, ProvinceId province) {
    const std::optional<std::size_t> at = entry_of(world.tactics, country, province);
    return at ? world.tactics[*at].tactic : Tactic::Standard;
}

std::pair<std::uint64_t, std::uint64_t> factors(Tactic attacker, Tactic defender) {
    // An attacker tactic set on the defending side cancels both factors, whatever the attacker
    // chose.
    if (attacker_tactic(defender)) return {100, 100};
    // Rows: Standard, Assault, Flank, Barrage; columns: Standard, Hold, Elastic,
    // Counterattack; each entry (fa, fd).
    static constexpr std::pair<std::uint64_t, std::uint64_t> table[4][4] = {
        {{100, 100}, {100, 100}, {100, 85}, {100, 115}},
        {{110, 100}, {80, 110}, {125, 85}, {100, 115}},
        {{110, 100}, {125, 100}, {100, 85}, {90, 125}},
        {{105, 100}, {100, 100}, {75, 85}, {125, 80}},
    };
    // Using the enum value as the row needs Assault, Flank and Barrage to be 1 to 3. A defender
    // tactic on the attacking side falls to row 0.
    const std::size_t row = attacker_tactic(attacker) ? static_cast<std::size_t>(attacker) : 0;
    // Subtracting 3 needs Hold, Elastic and Counterattack to be 4 to 6.
    const std::size_t column = defender == Tactic::Standard ? 0 : static_cast<std::size_t>(defender) - 3;
    return table[row][column];
}

void hourly(const content::Content& content, WorldState& world, const std::vector<Battle>& battles) {
    war::DivisionIndex index;
    index.build(world.divisions);
    // Battles whose sides cannot be found keep no entry and get no tactic this hour.
    std::vector<std::optional<std::pair<CountryId, CountryId>>> side(battles.size());
    std::vector<std::pair<CountryId, ProvinceId>> leading;
    for (std::size_t i = 0; i < battles.size(); ++i) {
        side[i] = sides_of(world, index, battles[i]);
        if (!side[i]) continue;
        leading.emplace_back(side[i]->first, battles[i].province);
        leading.emplace_back(side[i]->second, battles[i].province);
    }
    // Sorting lets step 1 test each entry with a binary search.
    std::sort(leading.begin(), leading.end());

    // 1. Entries of countries that lead no side of a battle in their province go.
    std::erase_if(world.tactics, [&leading](const BattleTactic& t) {
        // The erase runs before `entries.build` because it shifts the positions the index stores.
        return !std::binary_search(leading.begin(), leading.end(), std::pair{t.country, t.province});
    });

    // 2. Computer-run countries choose, attacker first, unless a tactic other than
    // Standard is already set there.
    TacticIndex entries;
    entries.build(world.tactics);
    std::vector<bool> is_artillery;
    // The flags follow the content's battalion order, the same indexing as a template's battalion
    // counts.
    for (const content::BattalionDef& b : content.battalions) is_artillery.push_back(b.symbol == "artillery");
    const std::uint64_t hours = static_cast<std::uint64_t>(world.date.hours);
    for (std::size_t i = 0; i < battles.size(); ++i) {
        if (!side[i]) continue;
        const Battle& battle = battles[i];
        for (const bool attacking : {true, false}) {
            const CountryId c = attacking ? side[i]->first : side[i]->second;
            const Country& country = world.country(c);
            // Countries not run by the computer, or whose military a human runs, keep whatever
            // they set.
            if (!country.ai || country.human.military) continue;
            const std::optional<std::size_t> entry = entries.find(c, battle.province);
            // A tactic chosen in an earlier hour stays. An entry still at Standard is replaced by
            // the new choice.
            if (entry && world.tactics[*entry].tactic != Tactic::Standard) continue;
            const bool artillery =
                artillery_heavy(is_artillery, world, index, attacking ? battle.attackers : battle.defenders);
            // Products and the sum wrap modulo 2^64, as unsigned arithmetic does.
            const std::uint64_t draw =
                (hours * 40503u + std::uint64_t{c.value} * 977u + std::uint64_t{battle.province.value} * 2654435761u) %
                100;
            // Take hours 10, country 2 and province 5. The sum is 405030 + 1954 + 13272178805 =
            // 13272585789, so the draw is 89. That is not below 50, so 89 % 3 = 2 picks Barrage or
            // Counterattack.
            const Tactic chosen = choose(attacking, artillery, draw);
            if (entry) {
                world.tactics[*entry].tactic = chosen;
            } else {
                // The current size is the position the entry gets from `push_back`, so the index
                // and the list stay in step.
                entries.add(c, battle.province, world.tactics.size());
                world.tactics.push_back(BattleTactic{c, battle.province, chosen, world.date});
            }
        }
    }

    // 3. Every side still without an entry fights with Standard.
    for (std::size_t i = 0; i < battles.size(); ++i) {
        // `choose` never returns Standard, so entries still missing here belong to human-run sides
        // or sides that set nothing.
        if (!side[i]) continue;
        for (const CountryId c : {side[i]->first, side[i]->second}) {
            // Pairs added in step 2 are found here, so no side gets a second entry.
            if (!entries.find(c, battles[i].province)) {
                entries.add(c, battles[i].province, world.tactics.size());
                world.tactics.push_back(BattleTactic{c, battles[i].province, Tactic::Standard, world.date});
            }
        }
    }
}

}  // namespace corvane::tactics
