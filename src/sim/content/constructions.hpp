#pragma once
// Construction kinds and starting division templates as a content pack writes
// them. Resource and battalion references are still id texts here; resolution
// turns the tables into one amount per resource or battalion position.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "sim/content/common.hpp"

namespace corvane::content {

/// A kind of construction project that countries build in their states.
struct RawConstruction {
    std::string id;
    std::string name;
    ConstructionEffect effect = ConstructionEffect::CivilianFactory;
    std::uint64_t cost = 0;  // construction progress needed, in milli-points; resolution raises 0 to 1
    std::map<std::string, std::uint64_t> consumes;  // a converter takes a day, by resource id
    std::map<std::string, std::uint64_t> produces;  // a converter adds a day, by resource id

    bool operator==(const RawConstruction&) const = default;

    static constexpr std::string_view expecting = "struct RawConstruction";
    template <class V>
    void reflect(V& v) {
        v("id", id);
        v("name", name);
        v("effect", effect);
        v("cost", cost);
        v("consumes", consumes, json::dflt);
        v("produces", produces, json::dflt);
    }
};

/// A starting division template; every country receives a copy of each.
struct RawTemplate {
    std::string id;
    std::string name;
    TemplateRole role = TemplateRole::Custom;
    std::map<std::string, std::uint8_t> battalions;  // battalions of each kind, by battalion id

    bool operator==(const RawTemplate&) const = default;

    static constexpr std::string_view expecting = "struct RawTemplate";
    template <class V>
    void reflect(V& v) {
        v("id", id);
        v("name", name);
        v("role", role, json::defaults_to(TemplateRole::Custom));
        v("battalions", battalions);
    }
};

}  // namespace corvane::content
