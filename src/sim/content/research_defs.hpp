#pragma once
// Research records as a content pack writes them (technologies.toml): the
// research fields, and the technologies before their ids are resolved.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "sim/content/common.hpp"

namespace corvane::content {

/// A research field (technologies.toml, list `field`); its place in the list is its field position.
struct FieldDef {
    std::string id;
    std::string name;
    std::string icon;
    /// Weights of the field in the computer player's research allocation, in peace and at war.
    std::uint32_t ai_peace = 1;
    std::uint32_t ai_war = 1;

    bool operator==(const FieldDef&) const = default;
    static constexpr std::string_view expecting = "struct FieldDef";
    template <class V>
    void reflect(V& v) {
        v("id", id);
        v("name", name);
        v("icon", icon, json::dflt);
        v("ai_peace", ai_peace, json::defaults_to(std::uint32_t{1}));
        v("ai_war", ai_war, json::defaults_to(std::uint32_t{1}));
    }
};

/// A new model of an equipment line that a technology offers (its `model` table).
struct RawModel {
    std::string equipment;       // id of the equipment line
    std::uint8_t generation = 0;  // every line starts at 1, so resolution wants 2 or more

    bool operator==(const RawModel&) const = default;
    static constexpr std::string_view expecting = "struct RawModel";
    template <class V>
    void reflect(V& v) {
        v("equipment", equipment);
        v("generation", generation);
    }
};

/// A technology as written (technologies.toml, list `technology`); its place in
/// the list is its `TechId`. References stay id texts until resolution.
struct RawTech {
    std::string id;
    std::string name;
    std::string field;  // id of its research field
    std::string icon;
    std::string image;
    std::int32_t year = 0;   // researching before this year costs more; 0 never does
    std::uint64_t cost = 0;  // whole research points (1000 milli-points each)
    std::vector<std::string> requires_;      // all must be researched first (key "requires")
    std::vector<std::string> requires_any;   // one of them must be, when not empty
    std::vector<std::string> exclusive;      // shut out for the country once this one is finished
    /// Battle experience needed per kind ("offense", "defense", "maneuver"; kinds
    /// are checked by resolution), in ascending byte order of the kinds.
    std::map<std::string, std::uint32_t> experience;
    std::vector<std::string> unlocks;  // "equipment:{id}", "battalion:{id}" or "construction:{id}"
    std::optional<RawModel> model;
    Modifiers modifiers;
    bool start = false;  // known to every country from the beginning

    bool operator==(const RawTech&) const = default;
    static constexpr std::string_view expecting = "struct RawTech";
    template <class V>
    void reflect(V& v) {
        v("id", id);
        v("name", name);
        v("field", field);
        v("icon", icon, json::dflt);
        v("image", image, json::dflt);
        v("year", year, json::dflt);
        v("cost", cost, json::dflt);
        v("requires", requires_, json::dflt);
        v("requires_any", requires_any, json::dflt);
        v("exclusive", exclusive, json::dflt);
        v("experience", experience, json::dflt);
        v("unlocks", unlocks, json::dflt);
        v("model", model, json::dflt);
        v("modifiers", modifiers, json::dflt);
        v("start", start, json::dflt);
    }
};

}  // namespace corvane::content
