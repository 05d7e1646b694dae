#pragma once
// The material side of the war as a content pack writes it: resources,
// equipment lines (warships included), battalion types and ship classes.
// References to other records are still id texts here; resolution turns them
// into positions.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "core/json.hpp"

namespace corvane::content {

/// The map symbol family of a battalion that names none.
inline std::string default_symbol() { return "infantry"; }

/// A resource record: a plain table whose values must all be texts. Only `id`
/// and `name` are used; other keys are ignored but must still hold texts.
using RawResource = std::map<std::string, std::string>;

/// The (id, name) of a resource record; a missing key reads as the empty text.
inline std::pair<std::string, std::string> resource_entry(const RawResource& table) {
    std::pair<std::string, std::string> entry;
    if (auto it = table.find("id"); it != table.end()) entry.first = it->second;
    if (auto it = table.find("name"); it != table.end()) entry.second = it->second;
    return entry;
}

/// An equipment line that military factories produce.
struct RawEquipment {
    std::string id;
    std::string name;
    std::string unit;        // the word for one produced unit ("guns")
    std::uint64_t cost = 0;  // milli-points of factory output per unit; resolution raises 0 to 1
    std::map<std::string, std::uint64_t> resources;  // consumed per assigned factory a day, by resource id
    std::uint32_t ai_weight = 0;                     // computer player's weight for this line
    std::uint64_t start_share = 0;                   // percent of military factories at game start
    std::uint64_t start_stock_per_million = 0;       // starting stock per million inhabitants

    bool operator==(const RawEquipment&) const = default;

    static constexpr std::string_view expecting = "struct RawEquipment";
    template <class V>
    void reflect(V& v) {
        v("id", id);
        v("name", name);
        v("unit", unit);
        v("cost", cost);
        v("resources", resources, json::dflt);
        v("ai_weight", ai_weight, json::dflt);
        v("start_share", start_share, json::dflt);
        v("start_stock_per_million", start_stock_per_million, json::dflt);
    }
};

/// A battalion type, the building block of division templates.
struct RawBattalion {
    std::string id;
    std::string name;
    std::uint64_t manpower = 0;
    std::map<std::string, std::uint64_t> equipment;  // units needed, by equipment id
    std::uint64_t speed = 0;                         // road march on plains, milli-pixels per hour
    std::uint64_t attack = 0;
    std::uint64_t defense = 0;
    std::uint32_t width = 0;  // frontage in battle
    bool armored = false;     // armour takes less damage
    std::string symbol = default_symbol();  // map symbol family for clients
    std::uint64_t supply = 0;               // supply units a day
    std::uint64_t fuel = 0;                 // fuel resource units a day from the national stockpile

    bool operator==(const RawBattalion&) const = default;

    static constexpr std::string_view expecting = "struct RawBattalion";
    template <class V>
    void reflect(V& v) {
        v("id", id);
        v("name", name);
        v("manpower", manpower);
        v("equipment", equipment, json::dflt);
        v("speed", speed);
        v("attack", attack);
        v("defense", defense);
        v("width", width);
        v("armored", armored, json::dflt);
        v("symbol", symbol, json::defaults_to(default_symbol()));
        v("supply", supply, json::dflt);
        v("fuel", fuel, json::dflt);
    }
};

/// A class of warships: the units of one equipment line are ships of the class.
struct RawShip {
    std::string id;
    std::string name;
    std::string equipment;     // equipment id of the line that builds the class
    std::uint32_t attack = 0;  // damage a ship deals per hour of battle
    std::uint32_t hull = 0;    // damage a ship takes before it sinks; resolution raises 0 to 1
    std::uint64_t speed = 0;   // milli-pixels per hour; resolution raises 0 to 1
    std::uint32_t stealth = 0;  // per mille of the damage aimed at the class that misses; resolution caps it at 900
    std::uint32_t start_per_ten_factories = 0;  // starting ships per ten military factories of a coastal country

    bool operator==(const RawShip&) const = default;

    static constexpr std::string_view expecting = "struct RawShip";
    template <class V>
    void reflect(V& v) {
        v("id", id);
        v("name", name);
        v("equipment", equipment);
        v("attack", attack);
        v("hull", hull);
        v("speed", speed);
        v("stealth", stealth, json::dflt);
        v("start_per_ten_factories", start_per_ten_factories, json::dflt);
    }
};

}  // namespace corvane::content
