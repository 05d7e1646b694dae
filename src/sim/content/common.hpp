#pragma once
// Small content types shared by the content records, the world state, saves and
// commands: national modifiers, what a construction does, what a division
// template is for, what a technology unlocks, and a pack's manifest.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/json.hpp"
#include "sim/base/ids.hpp"

namespace corvane::content {

/// National bonuses, each a signed per-mille change of one quantity (0 = no
/// change, 100 = +10 %, -50 = -5 %). A technology grants one; a country's research
/// bonuses and its home-front penalties are sums of the same shape.
///
/// Unlike the other records, it refuses keys other than its eight, in pack files
/// and in JSON alike, so that a misspelt bonus is an error instead of a silent 0.
/// The array form takes up to eight integers in field order.
struct Modifiers {
    std::int32_t factory_output = 0;  // output of military factories
    std::int32_t construction = 0;    // construction progress of civilian factories
    std::int32_t research = 0;        // research capacity
    std::int32_t supply_range = 0;    // range of supply
    std::int32_t attack = 0;          // attack of divisions
    std::int32_t defense = 0;         // defense of divisions
    std::int32_t org_recovery = 0;    // organization recovery of divisions
    std::int32_t manpower = 0;        // manpower

    bool operator==(const Modifiers&) const = default;

    static constexpr std::string_view expecting = "struct Modifiers";
    static constexpr bool deny_unknown_fields = true;
    template <class V>
    void reflect(V& v) {
        v("factory_output", factory_output, json::dflt);
        v("construction", construction, json::dflt);
        v("research", research, json::dflt);
        v("supply_range", supply_range, json::dflt);
        v("attack", attack, json::dflt);
        v("defense", defense, json::dflt);
        v("org_recovery", org_recovery, json::dflt);
        v("manpower", manpower, json::dflt);
    }
};

/// What finishing a construction does.
enum class ConstructionEffect : std::uint8_t {
    CivilianFactory,
    MilitaryFactory,
    Infrastructure,
    ResearchInstitute,
    Converter,
};

inline constexpr std::array<std::string_view, 5> construction_effect_names{
    "civilian_factory", "military_factory", "infrastructure", "research_institute", "converter"};
/// Spellings of pack files and JSON.
constexpr const auto& enum_names(ConstructionEffect) { return construction_effect_names; }

/// What a division template is for; the computer player picks templates by it.
enum class TemplateRole : std::uint8_t { Line, Mobile, Armored, Custom };

inline constexpr std::array<std::string_view, 4> template_role_names{"line", "mobile", "armored", "custom"};
/// Spellings of pack files and JSON (exact, case-sensitive).
constexpr const auto& enum_names(TemplateRole) { return template_role_names; }
/// A role read from a JSON value that is neither a name nor a one-key object is
/// refused as an invalid type, "expected variant identifier".
constexpr bool names_only(TemplateRole) { return true; }

namespace unlock {

/// An equipment line becomes available.
struct Equipment {
    static constexpr std::string_view variant_name = "Equipment";
    EquipmentId value;
    bool operator==(const Equipment&) const = default;
};

/// A battalion type (by its position in the battalion table) becomes available.
struct Battalion {
    static constexpr std::string_view variant_name = "Battalion";
    std::uint16_t value = 0;
    bool operator==(const Battalion&) const = default;
};

/// A construction kind becomes available.
struct Construction {
    static constexpr std::string_view variant_name = "Construction";
    ConstructionId value;
    bool operator==(const Construction&) const = default;
};

}  // namespace unlock

/// One thing a technology makes available; written {"Equipment":3}.
using Unlock = std::variant<unlock::Equipment, unlock::Battalion, unlock::Construction>;

/// The manifest of one content pack (its pack.toml). Only `id` is ever acted
/// upon by loading; `name` is a display text the content fingerprint ignores and
/// `paid` is carried for the packs a server offers.
struct PackInfo {
    std::string id;
    std::string name;                    // display name
    std::string version;                 // free-form, never compared
    std::vector<std::string> requires_;  // ids of packs that must load first (key "requires")
    bool paid = false;

    bool operator==(const PackInfo&) const = default;

    static constexpr std::string_view expecting = "struct PackInfo";
    template <class V>
    void reflect(V& v) {
        v("id", id);
        v("name", name);
        v("version", version);
        v("requires", requires_, json::dflt);
        v("paid", paid, json::dflt, json::skip_default);
    }
};

}  // namespace corvane::content
