#include "ext/research.hpp"

#include <string>
#include <type_traits>
#include <variant>

#include "sim/content/content.hpp"

namespace corvane::ext::research {

using engine::Array;
using engine::Dictionary;
using engine::PackedInt32Array;
using engine::PackedStringArray;

namespace {

PackedInt32Array tech_ids(const std::vector<TechId>& ids) {
    PackedInt32Array out;
    out.reserve(ids.size());
    for (TechId id : ids) out.push_back(id.value);
    return out;
}

std::string unlock_text(const content::Unlock& unlock) {
    return std::visit(
        [](const auto& u) {
            using U = std::decay_t<decltype(u)>;
            std::string_view kind;
            if constexpr (std::is_same_v<U, content::unlock::Equipment>) {
                kind = "equipment:";
            } else if constexpr (std::is_same_v<U, content::unlock::Battalion>) {
                kind = "battalion:";
            } else {
                kind = "construction:";
            }
            std::uint64_t index = 0;
            if constexpr (std::is_same_v<U, content::unlock::Battalion>) {
                index = u.value;
            } else {
                index = u.value.value;
            }
            return std::string(kind) + std::to_string(index);
        },
        unlock);
}

}  // namespace

Dictionary modifiers_dict(const content::Modifiers& m) {
    Dictionary out;
    const auto put = [&](std::string_view name, std::int32_t value) {
        if (value != 0) out.set(name, value);
    };
    put("factory_output", m.factory_output);
    put("construction", m.construction);
    put("research", m.research);
    put("supply_range", m.supply_range);
    put("attack", m.attack);
    put("defense", m.defense);
    put("org_recovery", m.org_recovery);
    put("manpower", m.manpower);
    return out;
}

Array fields_info(const content::Content& content) {
    Array out;
    for (const content::FieldDef& f : content.fields) {
        out.push_back(Dictionary{{"id", f.id}, {"name", f.name}, {"icon", f.icon}});
    }
    return out;
}

Array technologies_info(const content::Content& content) {
    Array out;
    for (const content::TechDef& t : content.technologies) {
        // Resolution guarantees the field exists; `at` ends the call cleanly if not.
        const std::string& icon = t.icon.empty() ? content.fields.at(t.field).icon : t.icon;
        PackedStringArray unlocks;
        unlocks.reserve(t.unlocks.size());
        for (const content::Unlock& u : t.unlocks) unlocks.push_back(unlock_text(u));
        PackedInt32Array experience;
        for (std::uint32_t e : t.experience) experience.push_back(static_cast<std::int32_t>(e));

        Dictionary d;
        d.set("id", t.id);
        d.set("name", t.name);
        d.set("field", t.field);
        d.set("icon", icon);
        d.set("image", t.image);
        d.set("year", t.year);
        d.set("cost", t.cost);
        d.set("requires", tech_ids(t.requires_));
        d.set("requires_any", tech_ids(t.requires_any));
        d.set("exclusive", tech_ids(t.exclusive));
        d.set("experience", std::move(experience));
        d.set("modifiers", modifiers_dict(t.modifiers));
        d.set("unlocks", std::move(unlocks));
        d.set("model_equipment", t.model ? std::int64_t{t.model->first.value} : std::int64_t{-1});
        d.set("model_generation", t.model ? std::int64_t{t.model->second} : std::int64_t{0});
        d.set("start", t.start);
        out.push_back(std::move(d));
    }
    return out;
}

}  // namespace corvane::ext::research
