#pragma once
// The research module of the game class: the research panel of a country, and
// the Dictionary forms of the content's research fields and technologies and of
// a set of national bonuses, shared by the content vocabulary and the views.

#include <cstdint>

#include "engine/variant.hpp"
#include "sim/content/common.hpp"

namespace corvane {
struct Geography;
struct WorldState;
namespace content {
struct Content;
}
}  // namespace corvane

namespace corvane::ext::research {

/// The bonuses that are not 0, as name: signed per-mille int, in the fixed order
/// factory_output, construction, research, supply_range, attack, defense,
/// org_recovery, manpower. No bonus gives an empty Dictionary.
engine::Dictionary modifiers_dict(const content::Modifiers& modifiers);

/// One Dictionary per research field in field order: id, name, icon.
engine::Array fields_info(const content::Content& content);

/// One Dictionary per technology in id order: id, name, field, icon (the
/// field's icon when the technology has none), image, year, cost, requires,
/// requires_any, exclusive, experience, modifiers, unlocks ("equipment:3",
/// "battalion:0", "construction:2" by table index), model_equipment (-1 without
/// a model), model_generation (0 without), start.
engine::Array technologies_info(const content::Content& content);

/// The research panel of a country (low 16 bits of `country`), keys in this
/// order: capacity, allocation, fields ({project, progress, target,
/// estimate_days} per field, for what the field works on today), states (per
/// technology: 3 done, 4 excluded, 2 in progress, 1 available, 0 not),
/// progress, targets, chosen, experience, experience_names, modifiers, points,
/// scientists, max_scientists. An empty Dictionary for a country out of range
/// or a content without technologies.
engine::Dictionary research_info(const Geography& geo, const content::Content& content, const WorldState& world,
                                 std::int64_t country);

}  // namespace corvane::ext::research
