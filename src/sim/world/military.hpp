#pragma once
// Land forces: divisions, the templates they are raised from, a country's military
// record, and the path a division or fleet is walking.
//
// A division carries a full copy of its template, so editing a country's template
// list never changes divisions already raised.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "sim/base/ids.hpp"
#include "sim/content/common.hpp"
#include "sim/world/army.hpp"

namespace corvane::content {
struct Content;
}

namespace corvane {

/// A path being walked. While it exists its path is not empty: entering the last
/// province ends it.
struct Movement {
    /// Provinces still to enter, next step first (the walker's own province is not in it).
    std::vector<ProvinceId> path;
    /// Route cost in milli-pixels already covered toward the first step.
    std::uint64_t progress = 0;

    bool operator==(const Movement&) const = default;

    static constexpr std::string_view expecting = "struct Movement";
    template <class V>
    void reflect(V& v) {
        v("path", path);
        v("progress", progress);
    }
};

/// The figures of a template, computed from its battalion counts.
struct TemplateStats {
    /// People a full-strength division needs.
    std::uint64_t manpower = 0;
    /// Units of each equipment type a full-strength division needs (index = EquipmentId).
    std::vector<std::uint64_t> equipment;
    /// Milli-pixels of route cost per hour at full pace: the slowest battalion type present.
    std::uint64_t speed = 0;
    std::uint64_t attack = 0;
    std::uint64_t defense = 0;
    /// Frontage in battle.
    std::uint32_t width = 0;
    /// Share of armored battalions, per mille.
    std::uint64_t armor_permille = 0;
    /// Supply demand a day.
    std::uint64_t supply = 0;
    /// Fuel demand a day; above 0 the division is motorized.
    std::uint64_t fuel = 0;

    bool operator==(const TemplateStats&) const = default;

    static constexpr std::string_view expecting = "struct TemplateStats";
    template <class V>
    void reflect(V& v) {
        v("manpower", manpower);
        v("equipment", equipment);
        v("speed", speed);
        v("attack", attack);
        v("defense", defense);
        v("width", width);
        v("armor_permille", armor_permille);
        v("supply", supply);
        v("fuel", fuel);
    }
};

/// A division template: battalion counts per content battalion type and the
/// figures computed from them when the template was built (stored, never recomputed).
struct Template {
    std::string name;
    content::TemplateRole role = content::TemplateRole::Line;
    /// Battalions of each type, index = position in the content's battalion table.
    std::vector<std::uint8_t> battalions;
    TemplateStats stats;

    /// A template with its figures computed from the battalion counts against the
    /// content's battalion table. Counts at positions past the table add nothing.
    static Template make(const content::Content& content, std::string name, content::TemplateRole role,
                         std::vector<std::uint8_t> battalions);
    /// One template per content template definition, in content order: a new
    /// country's template list, so template indices equal content positions.
    static std::vector<Template> defaults(const content::Content& content);

    bool operator==(const Template&) const = default;

    static constexpr std::string_view expecting = "struct Template";
    template <class V>
    void reflect(V& v) {
        v("name", name);
        v("role", role);
        v("battalions", battalions);
        v("stats", stats);
    }
};

/// A country's land-forces record.
struct Military {
    /// People available for raising and reinforcing divisions.
    std::uint64_t manpower = 0;
    /// Addressed by position (the template index of commands).
    std::vector<Template> templates;
    /// Divisions raised so far; the last raised division carries this number.
    std::uint32_t raised = 0;

    bool operator==(const Military&) const = default;

    static constexpr std::string_view expecting = "struct Military";
    template <class V>
    void reflect(V& v) {
        v("manpower", manpower);
        v("templates", templates);
        v("raised", raised);
    }
};

/// One land division.
struct Division {
    DivisionId id;
    CountryId owner;
    /// Ordinal within the owner's divisions.
    std::uint32_t number = 0;
    /// Full copy of the template it was raised from (the key "template").
    Template template_;
    ProvinceId location;
    /// Hours of training left; a division in training neither moves nor fights.
    std::uint32_t training = 0;
    /// None while standing.
    std::optional<Movement> movement;
    /// Per mille of full strength.
    std::uint32_t strength = 1000;
    /// 0 to 1000.
    std::uint32_t organization = 1000;
    /// Per mille of the supply it receives.
    std::uint32_t supply = 1000;
    std::optional<ArmyId> army;
    CommandBonus bonus;
    /// Encircled: cut off from its supply network.
    bool cut_off = false;

    bool operator==(const Division&) const = default;

    static constexpr std::string_view expecting = "struct Division";
    template <class V>
    void reflect(V& v) {
        v("id", id);
        v("owner", owner);
        v("number", number);
        v("template", template_);
        v("location", location);
        v("training", training);
        v("movement", movement);
        v("strength", strength);
        v("organization", organization);
        v("supply", supply, json::defaults_to<std::uint32_t>(1000));
        v("army", army);
        v("bonus", bonus, json::dflt);
        v("cut_off", cut_off, json::dflt);
    }
};

namespace military {

/// Whether a walker with this movement is on its way: it has a movement whose path
/// is not empty. A movement with an empty path (only a damaged save holds one)
/// counts as standing, so whoever reads a path's first or last province asks this
/// first.
inline bool walking(const std::optional<Movement>& movement) { return movement && !movement->path.empty(); }

}  // namespace military

}  // namespace corvane
