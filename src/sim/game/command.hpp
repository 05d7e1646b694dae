#pragma once
// Armies, their commanders and the commander bonus every division carries.
//
// An army does not list its divisions: a division names its army. The operations
// that change these records keep Army.commander and Commander.army pointing at each
// other (both or neither), with both on the same country; the JSON reader takes
// stored values as they stand and checks none of this.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "sim/game/event_fwd.hpp"
#include "sim/game/orders.hpp"
#include "sim/base/ids.hpp"

namespace corvane {

/// A numbered group of one country's divisions.
struct Army {
    ArmyId id;
    CountryId owner;
    /// Label within the owner's armies: one more than the highest number at creation, 1 for the first.
    std::uint32_t number = 0;
    std::optional<CommanderId> commander;
    std::optional<ArmyOrder> order;
    /// A human player commands the army; the computer player leaves it alone.
    bool human = false;

    bool operator==(const Army&) const = default;

    static constexpr std::string_view expecting = "struct Army";
    template <class V>
    void reflect(V& v) {
        v("id", id);
        v("owner", owner);
        v("number", number);
        v("commander", commander);
        v("order", order, json::dflt);
        v("human", human, json::dflt);
    }
};

/// A general who may lead one army of its country.
struct Commander {
    CommanderId id;
    CountryId owner;
    /// Two place names joined by one space.
    std::string name;
    /// 0 to 100: how boldly the led army attacks.
    std::uint8_t aggression = 0;
    /// Levels 1 to 5 in the order attack, defense, logistics, planning.
    std::array<std::uint8_t, 4> skills{};
    /// Combat hours gained so far; only grows.
    std::uint32_t experience = 0;
    /// The army it leads; none while free.
    std::optional<ArmyId> army;

    bool operator==(const Commander&) const = default;

    static constexpr std::string_view expecting = "struct Commander";
    template <class V>
    void reflect(V& v) {
        v("id", id);
        v("owner", owner);
        v("name", name);
        v("aggression", aggression);
        v("skills", skills);
        v("experience", experience);
        v("army", army);
    }
};

/// Per-mille multipliers a division fights with (1000 is a factor of one). A new
/// division, and one read without a bonus, carries the neutral bonus.
struct CommandBonus {
    std::uint32_t attack = 1000;
    std::uint32_t defense = 1000;
    std::uint32_t logistics = 1000;
    std::uint32_t planning = 1000;

    bool operator==(const CommandBonus&) const = default;

    static constexpr std::string_view expecting = "struct CommandBonus";
    template <class V>
    void reflect(V& v) {
        v("attack", attack);
        v("defense", defense);
        v("logistics", logistics);
        v("planning", planning);
    }
};

struct Geography;
struct WorldState;
namespace content {
struct Content;
struct Rules;
}

namespace command {

/// Commissions a new commander for the country and appends it to the world's
/// commanders: the next commander id, a name of two place words from a fresh
/// name generator, then from the world's generator an aggression of 0 to 100 and
/// four raises of a random skill from level 1 (capped at 5), so the skills sum to
/// 8. No army yet.
CommanderId commission(WorldState& world, CountryId country);

/// Raises a new army of the country and appends it to the world's armies: the
/// next army id, the number after the country's highest army number, no order,
/// led by the country's first commander without an army (none when all lead one).
ArmyId raise_army(WorldState& world, CountryId country);

/// The starting grouping of one country's divisions. With n divisions and K
/// divisions per army (at least 1) it commissions ceil(n / K) + 1 commanders (one
/// spare), raises one army per seed position, at most ceil(n / K), the seeds
/// being the divisions' distinct locations picked farthest-first from the lowest,
/// and puts each division, in list order, into the army of the nearest seed that
/// holds fewer than 2K divisions (the first army when all are full). No divisions:
/// nothing happens.
void organize(const Geography& geo, const content::Content& content, WorldState& world, CountryId country);

/// One hour of fighting for the commanders of the armies these divisions belong
/// to: each such army's commander gains one point of experience however many of
/// its divisions fought, armies in ascending id order. Every
/// `commander_experience_per_level` points one random skill below 5 rises (no
/// draw when all are at 5), with a CommanderImproved event.
std::vector<Event> gain_experience(const content::Rules& rules, WorldState& world,
                                   std::span<const DivisionId> divisions);

/// Recomputes every division's bonus from its army's commander (skill levels
/// above 1 times the per-level rules), its country's equipment factor for the
/// division's needs, and its country's research and home-front modifiers for
/// attack, defense and organization recovery. A division without a commander
/// still carries its country's factors.
void refresh_bonuses(const content::Content& content, WorldState& world);

/// Removes the armies and commanders of countries that are no longer alive,
/// keeping the order of the rest. Divisions are left alone.
void prune(WorldState& world);

/// The monthly commissioning: every living country, in id order, gets one new
/// commander while it has fewer than ceil(D / K) + 1 of them (D its divisions,
/// K the divisions per army, at least 1).
void monthly(const content::Content& content, WorldState& world);

}  // namespace command

}  // namespace corvane
