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
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "sim/base/ids.hpp"
#include "sim/world/orders.hpp"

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

}  // namespace corvane
