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
#include "sim/content/common.hpp"
#include "sim/world/ids.hpp"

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

}  // namespace corvane
