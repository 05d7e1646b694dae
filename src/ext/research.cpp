/*
 * Turns a country's research state and the content's research tables into engine Dictionaries and
 * Arrays for the scripts, and turns the research panel's orders into commands. research_info walks
 * the content's fields, then its technologies, reading the country's Research record and the
 * research rules for the current year. The per-technology states depend on which technologies the
 * field pass marked as in progress. The CorvaneGame methods either forward to research_info with
 * the running simulation or narrow the script's integers into a cmd struct and hand it to
 * submit_all.
 */
#include "ext/research.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "ext/game.hpp"
#include "ext/narrow.hpp"
#include "ext/views.hpp"
#include "sim/content/content.hpp"
#include "sim/economy/research.hpp"
#include "sim/world/world.hpp"

namespace corvane::ext::research {

using engine::Array;
using engine::Dictionary;
using engine::PackedInt32Array;
using engine::PackedInt64Array;
using engine::PackedStringArray;

namespace {

// Copies each id's raw value, reserving once since the size is known.
PackedInt32Array tech_ids(const std::vector<TechId>& ids) {
    PackedInt32Array out;
    out.reserve(ids.size());
    for (TechId id : ids) out.push_back(id.value);
    return out;
}

// Builds "kind:index" from whichever alternative the unlock holds; any alternative other than
// Equipment and Battalion is written as "construction:".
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
            // A Battalion unlock's value is the index itself, while the other kinds wrap an id
            // whose own value is the index; widening to 64 bits lets to_string print any of them
            // alike.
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
    // Zero bonuses are skipped, so a country or technology with no bonus gives an empty
    // Dictionary; the order of the calls below is the key order the header promises.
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
        // One entry per field, in the content's field order.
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
        // The experience values are stored unsigned but the packed array is signed, so each is
        // cast to 32-bit signed.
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
        // The model is an optional pair of equipment id and generation; without one, -1 and 0 are
        // reported.
        d.set("model_equipment", t.model ? std::int64_t{t.model->first.value} : std::int64_t{-1});
        d.set("model_generation", t.model ? std::int64_t{t.model->second} : std::int64_t{0});
        d.set("start", t.start);
        out.push_back(std::move(d));
    }
    return out;
}

Dictionary research_info(const Geography& geo, const content::Content& content, const WorldState& world,
                         std::int64_t country) {
    const CountryId id = views::narrow<CountryId>(country);
    // Guards the index into world.countries below; a content with no technologies also yields an
    // empty Dictionary rather than empty arrays.
    if (id.index() >= world.countries.size() || content.technologies.empty()) return {};
    const Research& r = world.countries[id.index()].research;
    // The same year picks each field's current project and prices every target not yet fixed.
    const std::int32_t year = world.date.ymd().year;
    // A target not fixed yet is the technology's cost in this year.
    const auto target_of = [&](TechId tech) {
        // A stored target of 0 means "not fixed", so the cost is computed for this year; `at` ends
        // the call if the technology is outside the target table.
        const std::uint64_t stored = r.target.at(tech.index());
        return stored != 0 ? stored : corvane::research::cost(content, tech, year);
    };

    // What each field works on today, its points and its estimate; the
    // technologies worked on are marked for their state.
    std::vector<bool> in_progress(content.technologies.size(), false);
    Array fields;
    PackedInt64Array points;
    points.reserve(content.fields.size());
    for (std::size_t f = 0; f < content.fields.size(); ++f) {
        const auto field = static_cast<std::uint16_t>(f);
        const std::optional<TechId> current = r.current(content, field, year);
        // Points are pushed before the no-project check, so `points` keeps one entry per field
        // even when that field works on nothing.
        const std::uint64_t gain = corvane::research::field_points(geo, content, world, id, field);
        points.push_back(static_cast<std::int64_t>(gain));
        if (!current) {
            fields.push_back(Dictionary{{"project", -1}, {"progress", 0}, {"target", 0}, {"estimate_days", -1}});
            continue;
        }
        const std::size_t t = current->index();
        // Marks the technology so the state loop below reports it as in progress (2).
        in_progress.at(t) = true;
        const std::uint64_t target = target_of(*current);
        const std::uint64_t progress = r.progress.at(t);
        std::int64_t estimate = -1;
        if (gain != 0) {
            // Progress past the target saturates to 0 remaining instead of wrapping around.
            const std::uint64_t remaining = target > progress ? target - progress : 0;
            // Ceiling division: with 250 points remaining and 100 points a day, 250/100 = 2 plus 1
            // for the remainder gives 3 days. A gain of 0 keeps -1 and avoids dividing by zero.
            estimate = static_cast<std::int64_t>(remaining / gain + (remaining % gain != 0 ? 1 : 0));
        }
        fields.push_back(Dictionary{{"project", current->value},
                                    {"progress", progress},
                                    {"target", target},
                                    {"estimate_days", estimate}});
    }

    PackedInt32Array states;
    PackedInt64Array targets;
    states.reserve(content.technologies.size());
    targets.reserve(content.technologies.size());
    for (std::size_t j = 0; j < content.technologies.size(); ++j) {
        const TechId tech{static_cast<std::uint16_t>(j)};
        std::int32_t state = 0;
        // The checks run in priority order: a done technology reads 3 even if it is also excluded,
        // and an excluded one reads 4 even while a field works on it.
        if (r.done.at(j)) {
            state = 3;
        } else if (r.excluded.at(j)) {
            state = 4;
        } else if (in_progress[j]) {
            state = 2;
        } else if (r.available(content, tech)) {
            state = 1;
        }
        states.push_back(state);
        // Every technology gets a target, fixed or priced for this year, so the targets array
        // lines up with states and progress.
        targets.push_back(static_cast<std::int64_t>(target_of(tech)));
    }

    PackedInt32Array allocation(r.allocation.begin(), r.allocation.end());
    PackedInt32Array chosen;
    chosen.reserve(r.project.size());
    // One entry per field's chosen project, with -1 where the field has none chosen.
    for (const std::optional<TechId>& p : r.project) chosen.push_back(p ? std::int32_t{p->value} : -1);
    PackedInt32Array experience;
    for (const std::uint32_t e : r.experience) experience.push_back(static_cast<std::int32_t>(e));

    Array scientists;
    for (const Scientist& s : r.scientists) {
        // Only a scientist assigned to a field gets a bonus; an unassigned one reports 0 and
        // "field" as none.
        const std::uint64_t bonus = s.field ? corvane::research::scientist_bonus(content, r, *s.field) : 0;
        Dictionary d;
        d.set("id", s.id);
        d.set("name", s.name);
        d.set("specialty", s.specialty);
        d.set("skill", s.skill);
        d.set("field", views::or_none(s.field));
        d.set("bonus", bonus);
        scientists.push_back(std::move(d));
    }

    Dictionary out;
    out.set("capacity", corvane::research::capacity(geo, content, world, id));
    out.set("allocation", std::move(allocation));
    out.set("fields", std::move(fields));
    out.set("states", std::move(states));
    out.set("progress", views::packed_i64(r.progress));
    out.set("targets", std::move(targets));
    out.set("chosen", std::move(chosen));
    out.set("experience", std::move(experience));
    // These names are a fixed list, not read from the content; they label the experience entries
    // by position.
    out.set("experience_names", PackedStringArray{"offense", "defense", "maneuver"});
    out.set("modifiers", modifiers_dict(r.modifiers));
    out.set("points", std::move(points));
    out.set("scientists", std::move(scientists));
    out.set("max_scientists", content.rules.max_scientists);
    return out;
}

}  // namespace corvane::ext::research

namespace corvane::ext {

// ---------------------------------------------------------------- module research

Dictionary CorvaneGame::research_info(std::int64_t country) const {
    // Reads the running simulation's geography, content and world; nothing is changed.
    return research::research_info(sim->geo, *sim->content, sim->state, country);
}

// ---------------------------------------------------------------- module research: commands
// Orders of the research panel (and the production models and consumer goods
// shown there), handed on like every other command.

void CorvaneGame::assign_scientist(std::int64_t country, std::int64_t scientist, std::int64_t field) {
    // The scientist id is narrowed to 32 bits; a negative field becomes none.
    submit_all({cmd::AssignScientist{narrow::low<CountryId>(country), narrow::low<std::uint32_t>(scientist),
                                     narrow::none_if_negative<std::uint16_t>(field)}});
}

void CorvaneGame::set_research_allocation(std::int64_t country, const PackedInt32Array& allocation) {
    // A list longer than the research fields is refused by the handler whatever
    // its tail holds, so one entry past the fields carries the same refusal and
    // the queued command costs what the content holds, not what the script sent.
    const std::size_t kept = std::min(allocation.size(), sim->content->fields.size() + 1);
    std::vector<std::uint16_t> shares;
    shares.reserve(kept);
    // Each kept share is clamped into 0..1000, so a negative entry is sent as 0 and anything above
    // 1000 as 1000.
    for (std::size_t i = 0; i < kept; ++i) shares.push_back(narrow::clamped<std::uint16_t>(allocation[i], 0, 1000));
    submit_all({cmd::SetResearchAllocation{narrow::low<CountryId>(country), std::move(shares)}});
}

void CorvaneGame::set_research_project(std::int64_t country, std::int64_t field, std::int64_t technology) {
    // A negative field is raised to 0, while a negative technology becomes none.
    submit_all({cmd::SetResearchProject{narrow::low<CountryId>(country), narrow::at_least_zero<std::uint16_t>(field),
                                        narrow::none_if_negative<TechId>(technology)}});
}

void CorvaneGame::set_consumer_share(std::int64_t country, std::int64_t share) {
    // A negative share is sent as 0.
    submit_all({cmd::SetConsumerShare{narrow::low<CountryId>(country), narrow::at_least_zero<std::uint32_t>(share)}});
}

void CorvaneGame::set_line_model(std::int64_t country, std::int64_t equipment, std::int64_t model) {
    // The model number is clamped into 1..255, so 0 or a negative value is sent as 1.
    submit_all({cmd::SetLineModel{narrow::low<CountryId>(country), narrow::at_least_zero<EquipmentId>(equipment),
                                  narrow::clamped<std::uint8_t>(model, 1, 255)}});
}

}  // namespace corvane::ext
