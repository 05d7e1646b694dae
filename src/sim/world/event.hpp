#pragma once
// Events: the things that happened in the game that players are told about (a war
// declared, a battle won, a commander improved, the game decided). The steps of
// the hour and the commands produce them, the simulation collects them in the
// report of each tick or application, and the engine bridge turns them into
// dictionaries for the interface. They are never part of the world: not saved,
// not hashed, not sent.
//
// Each record lists its fields once (`reflect`, with the key names the interface
// uses) and carries its kind text. Texts are owned copies, so an event outlives
// the division or commander it tells of.

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "sim/base/ids.hpp"
#include "sim/world/diplomacy.hpp"
#include "sim/world/event_fwd.hpp"
#include "sim/world/victory.hpp"

namespace corvane::ev {

/// A war began: one event per war record a declaration creates.
struct WarDeclared {
    CountryId attacker;
    CountryId defender;

    static constexpr std::string_view kind = "war_declared";
    bool operator==(const WarDeclared&) const = default;
    template <class V>
    void reflect(V& v) {
        v("attacker", attacker);
        v("defender", defender);
    }
};

/// A country capitulated to the winner.
struct Capitulated {
    /// The country that capitulated.
    CountryId country;
    CountryId winner;

    static constexpr std::string_view kind = "capitulated";
    bool operator==(const Capitulated&) const = default;
    template <class V>
    void reflect(V& v) {
        v("country", country);
        v("winner", winner);
    }
};

/// A technology was completed.
struct TechResearched {
    CountryId country;
    TechId tech;
    bool breakthrough = false;

    static constexpr std::string_view kind = "tech_researched";
    bool operator==(const TechResearched&) const = default;
    template <class V>
    void reflect(V& v) {
        v("country", country);
        v("tech", tech);
        v("breakthrough", breakthrough);
    }
};

/// A country's home front changed its level.
struct HomeFront {
    CountryId country;
    /// The new level: 0 calm, 1 discontent, 2 unrest.
    std::uint8_t level = 0;

    static constexpr std::string_view kind = "home_front";
    bool operator==(const HomeFront&) const = default;
    template <class V>
    void reflect(V& v) {
        v("country", country);
        v("level", level);
    }
};

/// A division was destroyed.
struct DivisionDestroyed {
    CountryId owner;
    /// The division's number within its country.
    std::uint32_t number = 0;
    /// The name of its template (the key "template").
    std::string template_;
    /// Where it stood.
    ProvinceId province;

    static constexpr std::string_view kind = "division_destroyed";
    bool operator==(const DivisionDestroyed&) const = default;
    template <class V>
    void reflect(V& v) {
        v("owner", owner);
        v("number", number);
        v("template", template_);
        v("province", province);
    }
};

/// A commander's skill rose after fighting.
struct CommanderImproved {
    CountryId owner;
    std::string name;
    /// The skill that rose: 0 attack, 1 defense, 2 logistics, 3 planning.
    std::uint8_t skill = 0;

    static constexpr std::string_view kind = "commander_improved";
    bool operator==(const CommanderImproved&) const = default;
    template <class V>
    void reflect(V& v) {
        v("owner", owner);
        v("name", name);
        v("skill", skill);
    }
};

/// A country's capital was taken.
struct CapitalFallen {
    /// The country whose capital fell.
    CountryId country;
    /// The occupier.
    CountryId by;

    static constexpr std::string_view kind = "capital_fallen";
    bool operator==(const CapitalFallen&) const = default;
    template <class V>
    void reflect(V& v) {
        v("country", country);
        v("by", by);
    }
};

/// A battle's defence broke.
struct BattleWon {
    CountryId winner;
    CountryId loser;
    ProvinceId province;
    /// Defending divisions in the battle.
    std::uint32_t defenders = 0;
    /// How many of the defenders were destroyed.
    std::uint32_t destroyed = 0;

    static constexpr std::string_view kind = "battle_won";
    bool operator==(const BattleWon&) const = default;
    template <class V>
    void reflect(V& v) {
        v("winner", winner);
        v("loser", loser);
        v("province", province);
        v("defenders", defenders);
        v("destroyed", destroyed);
    }
};

/// Divisions of a country were newly cut off from supply.
struct Encircled {
    CountryId owner;
    /// How many were cut off that day.
    std::uint32_t divisions = 0;
    /// Where the first of them stands.
    ProvinceId province;

    static constexpr std::string_view kind = "encircled";
    bool operator==(const Encircled&) const = default;
    template <class V>
    void reflect(V& v) {
        v("owner", owner);
        v("divisions", divisions);
        v("province", province);
    }
};

/// A country ran short of a resource.
struct Shortage {
    CountryId country;
    ResourceId resource;

    static constexpr std::string_view kind = "shortage";
    bool operator==(const Shortage&) const = default;
    template <class V>
    void reflect(V& v) {
        v("country", country);
        v("resource", resource);
    }
};

/// Two countries made peace.
struct PeaceMade {
    CountryId a;
    CountryId b;
    PeaceTerms terms = PeaceTerms::White;

    static constexpr std::string_view kind = "peace_made";
    bool operator==(const PeaceMade&) const = default;
    template <class V>
    void reflect(V& v) {
        v("a", a);
        v("b", b);
        v("terms", terms);
    }
};

/// A peace offer awaits a human-led country's answer.
struct PeaceOffered {
    CountryId from;
    CountryId to;
    PeaceTerms terms = PeaceTerms::White;

    static constexpr std::string_view kind = "peace_offered";
    bool operator==(const PeaceOffered&) const = default;
    template <class V>
    void reflect(V& v) {
        v("from", from);
        v("to", to);
        v("terms", terms);
    }
};

/// A peace offer was refused.
struct PeaceRefused {
    CountryId from;
    CountryId to;

    static constexpr std::string_view kind = "peace_refused";
    bool operator==(const PeaceRefused&) const = default;
    template <class V>
    void reflect(V& v) {
        v("from", from);
        v("to", to);
    }
};

/// Two countries signed a non-aggression pact.
struct PactSigned {
    CountryId a;
    CountryId b;

    static constexpr std::string_view kind = "pact_signed";
    bool operator==(const PactSigned&) const = default;
    template <class V>
    void reflect(V& v) {
        v("a", a);
        v("b", b);
    }
};

/// A pact proposal awaits a human-led country's answer.
struct PactProposed {
    CountryId from;
    CountryId to;

    static constexpr std::string_view kind = "pact_proposed";
    bool operator==(const PactProposed&) const = default;
    template <class V>
    void reflect(V& v) {
        v("from", from);
        v("to", to);
    }
};

/// A pact proposal was refused.
struct PactRefused {
    CountryId from;
    CountryId to;

    static constexpr std::string_view kind = "pact_refused";
    bool operator==(const PactRefused&) const = default;
    template <class V>
    void reflect(V& v) {
        v("from", from);
        v("to", to);
    }
};

/// A country joined the alliance of a member.
struct AllianceJoined {
    /// The joiner.
    CountryId country;
    /// The member it joined.
    CountryId with;

    static constexpr std::string_view kind = "alliance_joined";
    bool operator==(const AllianceJoined&) const = default;
    template <class V>
    void reflect(V& v) {
        v("country", country);
        v("with", with);
    }
};

/// An alliance proposal awaits a human-led country's answer.
struct AllianceProposed {
    CountryId from;
    CountryId to;

    static constexpr std::string_view kind = "alliance_proposed";
    bool operator==(const AllianceProposed&) const = default;
    template <class V>
    void reflect(V& v) {
        v("from", from);
        v("to", to);
    }
};

/// An alliance proposal was refused.
struct AllianceRefused {
    CountryId from;
    CountryId to;

    static constexpr std::string_view kind = "alliance_refused";
    bool operator==(const AllianceRefused&) const = default;
    template <class V>
    void reflect(V& v) {
        v("from", from);
        v("to", to);
    }
};

/// A country left its alliance.
struct AllianceLeft {
    CountryId country;

    static constexpr std::string_view kind = "alliance_left";
    bool operator==(const AllianceLeft&) const = default;
    template <class V>
    void reflect(V& v) {
        v("country", country);
    }
};

/// A guarantee of independence was given or withdrawn.
struct Guaranteed {
    CountryId guarantor;
    CountryId target;
    /// True when given, false when withdrawn.
    bool on = false;

    static constexpr std::string_view kind = "guaranteed";
    bool operator==(const Guaranteed&) const = default;
    template <class V>
    void reflect(V& v) {
        v("guarantor", guarantor);
        v("target", target);
        v("on", on);
    }
};

/// Ships of a country were sunk in a naval battle.
struct ShipsSunk {
    CountryId owner;
    /// Ships lost.
    std::uint32_t ships = 0;
    /// The sea zone.
    ProvinceId province;

    static constexpr std::string_view kind = "ships_sunk";
    bool operator==(const ShipsSunk&) const = default;
    template <class V>
    void reflect(V& v) {
        v("owner", owner);
        v("ships", ships);
        v("province", province);
    }
};

/// The game was decided.
struct GameOver {
    Outcome outcome;

    static constexpr std::string_view kind = "game_over";
    bool operator==(const GameOver&) const = default;
    template <class V>
    void reflect(V& v) {
        v("outcome", outcome);
    }
};

}  // namespace corvane::ev

namespace corvane {

/// The kind text of an event ("war_declared", ...).
inline std::string_view event_kind(const Event& event) {
    return std::visit([](const auto& e) { return std::decay_t<decltype(e)>::kind; }, event);
}

}  // namespace corvane
