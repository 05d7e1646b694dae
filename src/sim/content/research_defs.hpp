#pragma once
// Research records as a content pack writes them (technologies.toml): the
// research fields, and the technologies before their ids are resolved.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/json.hpp"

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

}  // namespace corvane::content
