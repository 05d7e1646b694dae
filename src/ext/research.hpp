#pragma once
// The research module of the game class: the Dictionary forms of the content's
// research fields and technologies and of a set of national bonuses, shared by
// the content vocabulary and the research views.

#include "engine/variant.hpp"
#include "sim/content/common.hpp"

namespace corvane::content {
struct Content;
}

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

}  // namespace corvane::ext::research
