#pragma once
// A country's research: how its capacity is spread over the research fields, the
// project of each field, the progress of every technology, battle experience, the
// bonuses of its done technologies and its scientists.
//
// Lists marked per field have one entry per content research field; lists marked
// per technology one entry per content technology (index = TechId).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "sim/base/ids.hpp"
#include "sim/content/common.hpp"

namespace corvane::content {
struct Content;
}

namespace corvane {

/// One scientist of a country.
struct Scientist {
    /// Unique within the country, taken from the research's next_scientist.
    std::uint32_t id = 0;
    std::string name;
    /// Research field the scientist is specialised in.
    std::uint16_t specialty = 0;
    /// Level 1 to 5.
    std::uint8_t skill = 1;
    /// Milli-points toward the next skill level.
    std::uint64_t experience = 0;
    /// Research field the scientist works in; none while idle.
    std::optional<std::uint16_t> field;

    bool operator==(const Scientist&) const = default;

    static constexpr std::string_view expecting = "struct Scientist";
    template <class V>
    void reflect(V& v) {
        v("id", id);
        v("name", name);
        v("specialty", specialty);
        v("skill", skill);
        v("experience", experience);
        v("field", field);
    }
};

struct Research {
    /// Per mille of the general capacity given to each field (sum at most 1000), per field.
    std::vector<std::uint16_t> allocation;
    /// The technology each field works on, per field.
    std::vector<std::optional<TechId>> project;
    /// Milli-points gathered, per technology.
    std::vector<std::uint64_t> progress;
    /// Milli-points needed, per technology; 0 while not fixed.
    std::vector<std::uint64_t> target;
    std::vector<bool> done;
    /// Barred for good by a completed exclusive technology.
    std::vector<bool> excluded;
    /// Battle experience: offense, defense, maneuver.
    std::array<std::uint32_t, 3> experience{};
    /// Sum of the modifiers of the done technologies.
    content::Modifiers modifiers;
    /// In the order they joined.
    std::vector<Scientist> scientists;
    /// The id the next scientist who joins gets.
    std::uint32_t next_scientist = 0;

    /// The research of a new country: capacity spread evenly over the fields (the
    /// remainder to the first), no projects, the start technologies done and their
    /// modifiers summed, no experience, no scientists.
    static Research make(const content::Content& content);

    // The queries below take ids of the content's tables; an id outside its table
    // is a caller's bug and throws std::out_of_range.

    /// Whether the technology may be worked on now: not done, not excluded, every
    /// `requires` done, one of a non-empty `requires_any` done, and the battle
    /// experience at the technology's minimums. Year and field play no part.
    bool available(const content::Content& content, TechId tech) const;

    /// The technology a field works on in a calendar year: its chosen project while
    /// that is available, else the available technology of the field that is
    /// cheapest that year (ties to the lower id); none when nothing is available.
    std::optional<TechId> current(const content::Content& content, std::uint16_t field, std::int32_t year) const;

    /// The newest model generation of an equipment the country may build: the
    /// highest generation among its done model technologies, 1 without any.
    std::uint8_t best_model(const content::Content& content, EquipmentId equipment) const;

    /// Whether an equipment is unlocked: no technology gates it in
    /// `equipment_tech`, or the gating technology is done.
    static bool has_equipment(const std::vector<bool>& done, const std::vector<std::optional<TechId>>& equipment_tech,
                              EquipmentId equipment);

    bool operator==(const Research&) const = default;

    static constexpr std::string_view expecting = "struct Research";
    template <class V>
    void reflect(V& v) {
        v("allocation", allocation);
        v("project", project);
        v("progress", progress);
        v("target", target);
        v("done", done);
        v("excluded", excluded);
        v("experience", experience);
        v("modifiers", modifiers);
        v("scientists", scientists, json::dflt);
        v("next_scientist", next_scientist, json::dflt);
    }
};

namespace research {

/// Milli-points a technology costs when researched in a calendar year: its cost
/// in points, raised by `research_ahead_permille` for every year the technology
/// is ahead of that year, saturating at the 64-bit maximum.
std::uint64_t cost(const content::Content& content, TechId tech, std::int32_t year);

/// Adds the modifiers `m` to `sum`, key by key, each sum wrapping in 32 bits
/// instead of overflowing.
void add_modifiers(content::Modifiers& sum, const content::Modifiers& m);

}  // namespace research

}  // namespace corvane
