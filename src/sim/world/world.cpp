/*
 * Implements the WorldState queries, division spawning, the checksum and the loading check that
 * validates a world read from outside against its map and content. Index lookups throw
 * std::out_of_range on a bad id, while lookups by record id scan linearly and return null. The
 * check is a private Checker that runs twelve rules in a fixed order, stops at the first failure
 * and keeps that rule's message in error_. The early rules make every id index its list, so later
 * rules such as land() and pairings() can index by id directly. Relations between countries and
 * dated records are described by tables of member pointers, so that one generic lambda serves
 * every list.
 */
#include "sim/world/world.hpp"

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <tuple>

#include "sim/base/limits.hpp"
#include "sim/content/content.hpp"
#include "sim/world/geo.hpp"

namespace corvane {

namespace {

// Marked [[noreturn]] so each accessor can index straight after its bounds test.
[[noreturn]] void out_of_range() { throw std::out_of_range("world index out of range"); }

/// The first record of the list with this id (linear, in list order), or null.
template <class List, class Id>
auto first_with_id(List& list, Id id) -> decltype(&list.front()) {
    // With duplicate ids the earliest record wins; the loading check rejects duplicates among
    // divisions, armies, commanders and fleets. The return type follows the list's constness, so
    // one template serves both overloads.
    for (auto& item : list) {
        if (item.id == id) return &item;
    }
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Queries

bool WorldState::allied(CountryId a, CountryId b) const {
    // A country is never its own ally; allies_and adds the country explicitly and vision marks it
    // separately.
    if (a == b) return false;
    // country() throws for an id out of range. A country with no alliance number has no allies at
    // all.
    const std::optional<std::uint16_t>& mine = country(a).alliance;
    if (!mine) return false;
    // Compares optionals: b must hold a value equal to a's. An empty alliance on b never equals
    // a's engaged one.
    return country(b).alliance == mine;
}

bool WorldState::at_war(CountryId a, CountryId b) const {
    // Matches either role order, since being at war is symmetric whoever declared.
    for (const War& war : wars) {
        if ((war.attacker == a && war.defender == b) || (war.attacker == b && war.defender == a)) return true;
    }
    return false;
}

std::vector<CountryId> WorldState::allies_and(CountryId country_id) const {
    // The queried country is put first without any test. Only the other countries are filtered by
    // alive.
    std::vector<CountryId> out{country_id};
    for (const Country& other : countries) {
        if (other.id != country_id && other.alive && allied(country_id, other.id)) out.push_back(other.id);
    }
    return out;
}

// A returned pointer stays valid only until the armies vector reallocates, for example when an
// army is appended.
const Army* WorldState::army(ArmyId id) const { return first_with_id(armies, id); }
Army* WorldState::army(ArmyId id) { return first_with_id(armies, id); }

const Division* WorldState::division(DivisionId id) const { return first_with_id(divisions, id); }
Division* WorldState::division(DivisionId id) { return first_with_id(divisions, id); }

// Walks provinces by index, so the result is ascending. An empty owner never equals the id, so sea
// provinces never match.
std::vector<ProvinceId> WorldState::owned_by(CountryId country_id) const {
    std::vector<ProvinceId> out;
    for (std::size_t i = 0; i < provinces.size(); ++i) {
        if (provinces[i].owner == country_id) out.push_back(ProvinceId{static_cast<std::uint32_t>(i)});
    }
    return out;
}

std::vector<CountryId> WorldState::enemies_of(CountryId country_id) const {
    std::vector<CountryId> out;
    for (const War& war : wars) {
        if (war.attacker == country_id) out.push_back(war.defender);
        else if (war.defender == country_id) out.push_back(war.attacker);
    }
    return out;
}

const ProvinceState& WorldState::province(ProvinceId id) const {
    // The bounds test uses the world's own list, not the map; the loading check makes the two
    // lengths equal.
    if (id.index() >= provinces.size()) out_of_range();
    return provinces[id.index()];
}
ProvinceState& WorldState::province(ProvinceId id) {
    if (id.index() >= provinces.size()) out_of_range();
    return provinces[id.index()];
}
const Country& WorldState::country(CountryId id) const {
    if (id.index() >= countries.size()) out_of_range();
    return countries[id.index()];
}
Country& WorldState::country(CountryId id) {
    if (id.index() >= countries.size()) out_of_range();
    return countries[id.index()];
}

DivisionId WorldState::spawn_division(CountryId country_id, std::uint32_t template_index, ProvinceId location,
                                      std::uint32_t training) {
    // The country is looked up first, so an unknown country throws before any counter moves.
    Country& owner = country(country_id);
    // The template is validated before next_division or raised change, so a failing call leaves
    // the world untouched.
    if (template_index >= owner.military.templates.size()) out_of_range();
    // Ids are handed out in sequence from the counter; for example, next_division 7 gives id 7 and
    // leaves 8.
    const DivisionId id{next_division};
    ++next_division;
    ++owner.military.raised;
    Division d;
    d.id = id;
    d.owner = country_id;
    // Numbered by the country's running count after the increment: a country with 4 divisions
    // raised numbers the new one 5, so its first division is 1.
    d.number = owner.military.raised;
    // A value copy, so later edits to the country's template leave this division as it was.
    d.template_ = owner.military.templates[template_index];
    d.location = location;
    d.training = training;
    d.movement.reset();
    // Strength, organization and supply all start at 1000. The division starts with no movement,
    // no army, no command bonus and not cut off.
    d.strength = 1000;
    d.organization = 1000;
    d.supply = 1000;
    d.army.reset();
    d.bonus = CommandBonus{};
    d.cut_off = false;
    // Appending may reallocate divisions and invalidate pointers returned earlier by division().
    divisions.push_back(std::move(d));
    return id;
}

// ---------------------------------------------------------------------------
// Checksum

std::uint64_t checksum(const WorldState& world, std::string& buffer) { return json::padded_hash(world, buffer); }

// ---------------------------------------------------------------------------
// Loading check

namespace {

/// A relation between two countries that a list of the world records: which
/// fields name the two, whether a country may stand on both sides, and whether
/// one pair may stand twice (in either order).
template <class T>
struct Pairing {
    // Label placed at the front of every error message about this list.
    std::string_view what;
    // Member pointer selecting the WorldState list that holds the records.
    const std::vector<T> WorldState::*list;
    // Member pointers to the two country fields. For unique the pair is compared regardless of
    // order.
    CountryId T::*a;
    CountryId T::*b;
    /// Never of a country with itself.
    bool distinct;
    /// At most one entry for a pair of countries.
    bool unique;
};

/// A date a record of a list carries, and whether it lies in the world's past
/// (the moment the record was made) rather than anywhere (an end to come).
template <class T>
struct Dated {
    std::string_view what;
    const std::vector<T> WorldState::*list;
    // Member pointer to the date field that is checked.
    GameDate T::*date;
    // When true, the date must not lie after the world's date; either way it must lie within
    // limits::date_hours.
    bool past;
};

/// Walks a world and stops at the first inconsistency; each test reports what it
/// found and where, since the text ends up in a load error.
class Checker {
public:
    // Province and state counts are taken from the map, not the world, so a world whose lists have
    // the wrong length is caught by lists(). The content counts are copied.
    Checker(const WorldState& w, const Geography& geo, const ContentCounts& c)
        : w_(w), geo_(geo), provinces_(geo.provinces.size()), states_(geo.states.size()), content_(c) {}

    Result<Ok, std::string> run() {
        // The rules in the order they are tried. The first ones make sure every id
        // indexes its list, so the later ones may look records up by id.
        static constexpr bool (Checker::*rules[])() = {
            &Checker::lists,      &Checker::countries, &Checker::state_data, &Checker::armies_and_commanders,
            &Checker::divisions,  &Checker::fleets,    &Checker::references, &Checker::ranges,
            &Checker::names,      &Checker::land,      &Checker::pairings,   &Checker::dates,
        };
        // Stops at the first rule that fails and never tries the later ones, which may therefore
        // assume everything checked before them holds.
        for (const auto rule : rules) {
            if (!(this->*rule)()) return Err{std::move(error_)};
        }
        return Ok{};
    }

private:
    // Stores the message and always returns false, so a test can fail with a single return
    // fail(...).
    bool fail(std::string text) {
        error_ = std::move(text);
        return false;
    }

    static std::string n(std::size_t v) { return std::to_string(v); }

    bool length(std::string_view what, std::size_t have, std::size_t want) {
        if (have == want) return true;
        return fail(std::string(what) + " has " + n(have) + " entries, expected " + n(want));
    }

    // Ranges against the map's province count taken at construction.
    bool province(std::string_view what, ProvinceId id) {
        if (id.index() < provinces_) return true;
        return fail(std::string(what) + " names province " + n(id.value) + ", beyond the " + n(provinces_) +
                    " of the map");
    }
    bool state(std::string_view what, StateId id) {
        if (id.index() < states_) return true;
        return fail(std::string(what) + " names state " + n(id.value) + ", beyond the " + n(states_) +
                    " of the map");
    }
    bool country(std::string_view what, CountryId id) {
        if (id.index() < w_.countries.size()) return true;
        return fail(std::string(what) + " names country " + n(id.value) + ", beyond the " +
                    n(w_.countries.size()) + " countries");
    }
    // An absent country passes; only a present one is range-checked.
    bool country(std::string_view what, const std::optional<CountryId>& id) { return !id || country(what, *id); }
    bool index(std::string_view what, std::string_view table, std::size_t value, std::size_t count) {
        if (value < count) return true;
        return fail(std::string(what) + " names " + std::string(table) + " " + n(value) + ", beyond the " +
                    n(count) + " of the content");
    }
    // Every province on the path is range-checked. No movement, or an empty path, passes.
    bool path(std::string_view what, const std::optional<Movement>& movement) {
        if (!movement) return true;
        for (const ProvinceId p : movement->path) {
            if (!province(what, p)) return false;
        }
        return true;
    }
    // A template needs one battalion entry per content battalion and one equipment need per
    // content equipment.
    bool templ(const std::string& what, const Template& t) {
        return length(what + " battalions", t.battalions.size(), content_.battalions) &&
               length(what + " equipment needs", t.stats.equipment.size(), content_.equipment);
    }
    // The label comes through a function, so its string is only built when a name is too long.
    bool name(const std::function<std::string()>& what, const std::string& text) {
        if (text.size() <= limits::name_bytes) return true;
        return fail(what() + " is " + n(text.size()) + " bytes long, beyond the " + n(limits::name_bytes) +
                    " a name may hold");
    }
    // Inclusive range from -limits::date_hours to +limits::date_hours.
    bool date(std::string_view what, GameDate d) {
        if (d.hours >= -limits::date_hours && d.hours <= limits::date_hours) return true;
        return fail(std::string(what) + " at hour " + std::to_string(d.hours) +
                    " lies beyond the years a game can be played in");
    }

    // -- Every id indexes its list.

    bool lists() {
        // Province and supply lists must match the map's province count, and states the map's
        // state count. Later rules index geo_ and w_ lists side by side on the strength of this.
        return length("provinces", w_.provinces.size(), provinces_) &&
               length("supply", w_.supply.size(), provinces_) && length("states", w_.states.size(), states_);
    }

    bool countries() {
        for (std::size_t i = 0; i < w_.countries.size(); ++i) {
            const Country& c = w_.countries[i];
            const std::string at = "country " + n(i);
            // A country's id must equal its index, since country() and every other lookup by
            // CountryId index the list directly.
            if (c.id.index() != i) return fail(at + " has id " + n(c.id.value));
            // The capital is range-checked here, so land() may index geo_.provinces by it.
            if (!province(at + " capital", c.capital)) return false;
            const Economy& e = c.economy;
            // `short` is rebuilt to the resource count by the daily step and may be
            // empty in older saves, so its length is left alone.
            if (!length(at + " stockpile", e.stockpile.size(), content_.resources) ||
                !length(at + " income", e.income.size(), content_.resources) ||
                !length(at + " demand", e.demand.size(), content_.resources) ||
                !length(at + " equipment stock", e.equipment.size(), content_.equipment) ||
                !length(at + " production lines", e.lines.size(), content_.equipment) ||
                !length(at + " equipment levels", e.level.size(), content_.equipment) ||
                !length(at + " equipment qualities", e.quality.size(), content_.equipment))
                return false;
            // A line builds model 1 or newer; model 0 would make a unit cost nothing.
            for (std::size_t l = 0; l < e.lines.size(); ++l) {
                if (e.lines[l].model == 0) return fail(at + " production line " + n(l) + " has model 0");
            }
            for (const ConstructionProject& p : e.construction) {
                // Both the construction kind and its target state must be in range.
                if (!index(at + " construction", "construction", p.kind.index(), content_.constructions) ||
                    !state(at + " construction", p.state))
                    return false;
            }
            for (std::size_t t = 0; t < c.military.templates.size(); ++t) {
                if (!templ(at + " template " + n(t), c.military.templates[t])) return false;
            }
            const Research& r = c.research;
            if (!length(at + " research allocation", r.allocation.size(), content_.fields) ||
                !length(at + " research projects", r.project.size(), content_.fields) ||
                !length(at + " research progress", r.progress.size(), content_.technologies) ||
                !length(at + " research targets", r.target.size(), content_.technologies) ||
                !length(at + " researched technologies", r.done.size(), content_.technologies) ||
                !length(at + " excluded technologies", r.excluded.size(), content_.technologies))
                return false;
            for (const std::optional<TechId>& tech : r.project) {
                // An empty project slot is allowed; a present one must name a technology of the
                // content.
                if (tech && !index(at + " research project", "technology", tech->index(), content_.technologies))
                    return false;
            }
            for (const Scientist& s : r.scientists) {
                const std::string who = at + " scientist " + n(s.id);
                if (!index(who, "research field", s.specialty, content_.fields)) return false;
                // specialty is always a field index, while field is checked only when the
                // scientist is assigned.
                if (s.field && !index(who, "research field", *s.field, content_.fields)) return false;
            }
        }
        for (std::size_t i = 0; i < w_.provinces.size(); ++i) {
            const ProvinceState& p = w_.provinces[i];
            const std::string at = "province " + n(i);
            // Owner and controller may each be absent; a present one must name a country.
            if (!country(at + " owner", p.owner) || !country(at + " controller", p.controller)) return false;
        }
        for (std::size_t i = 0; i < w_.rail.size(); ++i) {
            // Only the countries named are checked. The rail list's length is left alone, since it
            // may be short before the daily step has run.
            if (!country("rail entry " + n(i), w_.rail[i].first)) return false;
        }
        return true;
    }

    bool state_data() {
        for (std::size_t i = 0; i < w_.states.size(); ++i) {
            const StateData& s = w_.states[i];
            const std::string at = "state " + n(i);
            // Deposits hold one entry per content resource. Converter counts are not checked, only
            // their kinds.
            if (!length(at + " deposits", s.deposits.size(), content_.resources)) return false;
            for (const auto& [kind, count] : s.converters) {
                if (!index(at + " converter", "construction", kind.index(), content_.constructions)) return false;
            }
            if (s.institute_field && !index(at + " institutes", "research field", *s.institute_field, content_.fields))
                return false;
        }
        return true;
    }

    /// Ids of one kind are unique and below the counter that hands them out.
    template <class T>
    bool ids(std::string_view kind, const std::vector<T>& list, std::uint32_t next) {
        // Sorting a copy of the ids and looking for adjacent equals finds duplicates in n log n;
        // for example ids 4, 1, 4 sort to 1, 4, 4, and 4 is reported.
        std::vector<std::uint32_t> seen;
        seen.reserve(list.size());
        for (const T& item : list) {
            // Each id must be below its counter, so the next id handed out cannot collide with one
            // in use.
            if (item.id.value >= next)
                return fail(std::string(kind) + " " + n(item.id.value) + " is not below its counter " + n(next));
            seen.push_back(item.id.value);
        }
        std::sort(seen.begin(), seen.end());
        const auto twice = std::adjacent_find(seen.begin(), seen.end());
        if (twice != seen.end()) return fail(std::string(kind) + " id " + n(*twice) + " is given twice");
        return true;
    }

    bool divisions() {
        // Division ids are checked first, so the per-division messages below name a unique id.
        if (!ids("division", w_.divisions, w_.next_division)) return false;
        for (const Division& d : w_.divisions) {
            const std::string at = "division " + n(d.id.value);
            if (!country(at + " owner", d.owner) || !province(at + " location", d.location) ||
                !path(at + " path", d.movement) || !templ(at + " template", d.template_))
                return false;
            // An army may be gone while a division still names it (the armies of a
            // country that lost its land are pruned); a present army must be the
            // division's own.
            if (d.army) {
                // armies_and_commanders runs earlier, so army ids are unique here and the lookup
                // finds at most one army.
                const Army* a = w_.army(*d.army);
                if (a && a->owner != d.owner)
                    return fail(at + " belongs to army " + n(d.army->value) + " of another country");
            }
        }
        return true;
    }

    bool armies_and_commanders() {
        // Ids come first, so the commander and army lookups below each find at most one record.
        if (!ids("army", w_.armies, w_.next_army) || !ids("commander", w_.commanders, w_.next_commander))
            return false;
        for (const Army& a : w_.armies) {
            const std::string at = "army " + n(a.id.value);
            if (!country(at + " owner", a.owner)) return false;
            if (a.order) {
                bool ok = true;
                // Hold orders name a list of provinces, Advance orders a target, and every other
                // alternative a single province field; each is range-checked.
                std::visit(
                    [&](const auto& order) {
                        using O = std::decay_t<decltype(order)>;
                        if constexpr (std::is_same_v<O, orders::Hold>) {
                            for (const ProvinceId p : order.provinces) {
                                // Once ok is false, no further province is tested, so the message
                                // of the first bad province is the one kept.
                                if (ok) ok = province(at + " order", p);
                            }
                        } else if constexpr (std::is_same_v<O, orders::Advance>) {
                            ok = province(at + " order", order.target);
                        } else {
                            ok = province(at + " order", order.province);
                        }
                    },
                    *a.order);
                if (!ok) return false;
            }
            if (!a.commander) continue;
            // The link must agree both ways: the commander exists, names this army back and has
            // the same owner.
            const Commander* c = first_with_id(w_.commanders, *a.commander);
            if (!c) return fail(at + " is led by commander " + n(a.commander->value) + ", who does not exist");
            if (c->army != a.id)
                return fail(at + " is led by commander " + n(c->id.value) + ", who does not lead it");
            if (c->owner != a.owner)
                return fail(at + " is led by commander " + n(c->id.value) + " of another country");
        }
        // The reverse direction. Unlike a division, a commander may not name an army that is gone.
        for (const Commander& c : w_.commanders) {
            const std::string at = "commander " + n(c.id.value);
            if (!country(at + " owner", c.owner)) return false;
            if (!c.army) continue;
            const Army* a = w_.army(*c.army);
            if (!a) return fail(at + " leads army " + n(c.army->value) + ", which does not exist");
            // A commander leading an army must be the commander that army names.
            if (a->commander != c.id) return fail(at + " leads army " + n(a->id.value) + ", which names another commander");
        }
        return true;
    }

    bool fleets() {
        if (!ids("fleet", w_.fleets, w_.next_fleet)) return false;
        for (const Fleet& f : w_.fleets) {
            const std::string at = "fleet " + n(f.id.value);
            // Ships and wear each hold one entry per content ship type.
            if (!country(at + " owner", f.owner) || !province(at + " location", f.location) ||
                !length(at + " ships", f.ships.size(), content_.ships) ||
                !length(at + " wear", f.wear.size(), content_.ships) || !path(at + " path", f.movement))
                return false;
            // A mission's area is checked only when there is a mission.
            if (f.mission && !province(at + " mission", f.mission->area)) return false;
        }
        return true;
    }

    /// The countries, provinces and resources the other records name.
    bool references() {
        // Range-checks both countries of every relation list in pairings_. The explicit template
        // parameter lets T be deduced from each Pairing.
        const auto pair = [&]<class T>(const Pairing<T>& r) {
            for (const T& x : w_.*r.list) {
                if (!country(r.what, x.*r.a) || !country(r.what, x.*r.b)) return false;
            }
            return true;
        };
        // The && fold stops at the first relation list that fails.
        if (!std::apply([&](const auto&... r) { return (pair(r) && ...); }, pairings_)) return false;
        // Battles may list divisions destroyed in their hour; those are looked up by
        // id and simply not found, so only the province is checked.
        for (const Battle& x : w_.battles) {
            if (!province("battle", x.province)) return false;
        }
        for (const BattleTactic& x : w_.tactics) {
            if (!country("battle tactic", x.country) || !province("battle tactic", x.province)) return false;
        }
        for (const TradeDeal& x : w_.trades) {
            // Only the resource is checked here; importer and exporter were checked through
            // pairings_.
            if (!index("trade deal", "resource", x.resource.index(), content_.resources)) return false;
        }
        if (w_.victory) {
            for (const Objective& o : w_.victory->objectives) {
                // Without victory rules there is nothing to check.
                if (!province("victory objective", o.province)) return false;
            }
        }
        return true;
    }

    // -- What the game itself keeps true while it plays.

    /// Counters with room for every id a game can still hand out, and the
    /// hours of training a division can have left.
    bool ranges() {
        const std::pair<std::string_view, std::uint32_t> counters[] = {
            {"next_division", w_.next_division},
            {"next_army", w_.next_army},
            {"next_commander", w_.next_commander},
            {"next_fleet", w_.next_fleet},
        };
        for (const auto& [what, value] : counters) {
            // A counter equal to limits::id_counter already fails, leaving room for at least one
            // more id below the limit.
            if (value >= limits::id_counter)
                return fail(std::string(what) + " " + n(value) + " leaves no room for new ids (it must stay below " +
                            n(limits::id_counter) + ")");
        }
        for (const Division& d : w_.divisions) {
            // With the default training_hours of ContentCounts, the largest uint32, no division
            // can fail this test.
            if (d.training > content_.training_hours)
                return fail("division " + n(d.id.value) + " has " + n(d.training) + " hours of training left, beyond the " +
                            n(content_.training_hours) + " of the content");
        }
        return true;
    }

    bool names() {
        for (std::size_t i = 0; i < w_.countries.size(); ++i) {
            const Country& c = w_.countries[i];
            // at returns a closure that copies i and the label, so each message is built only if
            // that name is too long.
            const auto at = [&](std::string_view what) { return [=] { return "country " + n(i) + " " + std::string(what); }; };
            if (!name(at("tag"), c.tag) || !name(at("name"), c.name)) return false;
            for (std::size_t t = 0; t < c.military.templates.size(); ++t) {
                // These closures capture by reference and are called within the same statement, so
                // i and t are still live.
                if (!name([&] { return "country " + n(i) + " template " + n(t) + " name"; }, c.military.templates[t].name))
                    return false;
            }
            for (const Scientist& s : c.research.scientists) {
                if (!name([&] { return "country " + n(i) + " scientist " + n(s.id) + " name"; }, s.name)) return false;
            }
        }
        for (const Division& d : w_.divisions) {
            if (!name([&] { return "division " + n(d.id.value) + " template name"; }, d.template_.name)) return false;
        }
        for (const Commander& c : w_.commanders) {
            if (!name([&] { return "commander " + n(c.id.value) + " name"; }, c.name)) return false;
        }
        // Tags tell the countries apart.
        std::vector<std::string_view> tags;
        // The views point into the countries' tags, which stay unchanged while the check runs.
        tags.reserve(w_.countries.size());
        for (const Country& c : w_.countries) tags.push_back(c.tag);
        // Sorted so that equal tags sit side by side; the first duplicate in sorted order is the
        // one reported.
        std::sort(tags.begin(), tags.end());
        const auto twice = std::adjacent_find(tags.begin(), tags.end());
        if (twice != tags.end()) return fail("tag \"" + std::string(*twice) + "\" is given to two countries");
        return true;
    }

    /// Who may own and control what: the sea nobody, land an owner together with
    /// a controller, a capital on land. The `alive` flags are left alone: a
    /// country that capitulated keeps the provinces it occupied and may be handed
    /// more, and a peace that keeps what is held may take a country's last
    /// province without ending it, so the game itself writes both kinds.
    bool land() {
        for (std::size_t i = 0; i < w_.provinces.size(); ++i) {
            const ProvinceState& p = w_.provinces[i];
            const std::string at = "province " + n(i);
            // geo_ is indexed by i because lists() made the world's province list match the map.
            if (geo_.provinces[i].sea) {
                if (p.owner || p.controller) return fail(at + " is at sea and has an owner or a controller");
                continue;
            }
            // Land must have both an owner and a controller, or neither; an unowned and
            // uncontrolled land province passes.
            if (p.owner.has_value() != p.controller.has_value())
                return fail(at + (p.owner ? " has an owner and no controller" : " has a controller and no owner"));
        }
        for (std::size_t i = 0; i < w_.countries.size(); ++i) {
            // Indexing geo_ by the capital is in range because countries() checked it.
            if (geo_.provinces[w_.countries[i].capital.index()].sea)
                return fail("country " + n(i) + " capital " + n(w_.countries[i].capital.value) + " is at sea");
        }
        return true;
    }

    /// Relations of two different countries, each pair once where the game keeps
    /// one, and no war between allies.
    bool pairings() {
        const auto pair = [&]<class T>(const Pairing<T>& r) {
            const std::vector<T>& list = w_.*r.list;
            // Unordered pairs are kept as (smaller, larger) so that both orders collide; for
            // example truces 5–3 and 3–5 both become (3, 5).
            std::vector<std::pair<std::uint16_t, std::uint16_t>> seen;
            if (r.unique) seen.reserve(list.size());
            for (const T& x : list) {
                const CountryId a = x.*r.a;
                const CountryId b = x.*r.b;
                // The self-relation test runs on every list with distinct, whether or not it is
                // unique.
                if (r.distinct && a == b) return fail(std::string(r.what) + " of country " + n(a.value) + " with itself");
                if (r.unique) seen.emplace_back(std::min(a.value, b.value), std::max(a.value, b.value));
            }
            // For lists that are not unique, seen stays empty and the search finds nothing.
            std::sort(seen.begin(), seen.end());
            const auto twice = std::adjacent_find(seen.begin(), seen.end());
            if (twice != seen.end())
                return fail(std::string(r.what) + " between countries " + n(twice->first) + " and " + n(twice->second) +
                            " is listed twice");
            return true;
        };
        if (!std::apply([&](const auto&... r) { return (pair(r) && ...); }, pairings_)) return false;
        for (const War& x : w_.wars) {
            // allied is false for a country with itself, so this only catches two different
            // countries sharing an alliance number; self-wars were already rejected above.
            if (w_.allied(x.attacker, x.defender))
                return fail("war between countries " + n(x.attacker.value) + " and " + n(x.defender.value) +
                            " sets allies against each other");
        }
        return true;
    }

    /// Every date within the playable years; the dates of what has begun in the
    /// world's past.
    bool dates() {
        // The world's own date is range-checked first, before any record's date is compared with
        // it.
        if (!date("the world's date", w_.date)) return false;
        const auto dated = [&]<class T>(const Dated<T>& r) {
            for (const T& x : w_.*r.list) {
                const GameDate d = x.*r.date;
                if (!date(r.what, d)) return false;
                // Only records that have begun must not lie after the world's date; the ends of
                // truces, pacts and offers may lie in the future.
                if (r.past && d > w_.date)
                    return fail(std::string(r.what) + " begins at hour " + std::to_string(d.hours) +
                                ", after the world's date " + std::to_string(w_.date.hours));
            }
            return true;
        };
        const auto all = std::make_tuple(
            Dated<War>{"war", &WorldState::wars, &War::since, true},
            Dated<BattleTactic>{"battle tactic", &WorldState::tactics, &BattleTactic::since, true},
            Dated<Truce>{"truce", &WorldState::truces, &Truce::until, false},
            Dated<Pact>{"pact", &WorldState::pacts, &Pact::until, false},
            Dated<PactOffer>{"alliance offer", &WorldState::alliance_offers, &PactOffer::until, false},
            Dated<PactOffer>{"pact offer", &WorldState::pact_offers, &PactOffer::until, false},
            Dated<PeaceOffer>{"peace offer", &WorldState::peace_offers, &PeaceOffer::until, false});
        if (!std::apply([&](const auto&... r) { return (dated(r) && ...); }, all)) return false;
        // The victory deadline is only range-checked, never compared with the world's date.
        return !w_.victory || date("victory deadline", w_.victory->deadline);
    }

    /// The relations between countries, in the order they are checked.
    static constexpr auto pairings_ = std::make_tuple(
        Pairing<War>{"war", &WorldState::wars, &War::attacker, &War::defender, true, true},
        Pairing<TradeDeal>{"trade deal", &WorldState::trades, &TradeDeal::importer, &TradeDeal::exporter, true, false},
        Pairing<Truce>{"truce", &WorldState::truces, &Truce::a, &Truce::b, true, true},
        Pairing<PactOffer>{"alliance offer", &WorldState::alliance_offers, &PactOffer::from, &PactOffer::to, true,
                           false},
        Pairing<Pact>{"pact", &WorldState::pacts, &Pact::a, &Pact::b, true, true},
        Pairing<PactOffer>{"pact offer", &WorldState::pact_offers, &PactOffer::from, &PactOffer::to, true, false},
        Pairing<Guarantee>{"guarantee", &WorldState::guarantees, &Guarantee::guarantor, &Guarantee::target, true,
                           false},
        Pairing<PeaceOffer>{"peace offer", &WorldState::peace_offers, &PeaceOffer::from, &PeaceOffer::to, true,
                            false});

    // The Checker holds references to the world and the map, so it must not outlive them.
    const WorldState& w_;
    const Geography& geo_;
    // Map counts copied at construction and used by every range test.
    std::size_t provinces_;
    std::size_t states_;
    ContentCounts content_;
    // The message of the first failure, set by fail() and moved out by run().
    std::string error_;
};

}  // namespace

// The braced values follow the field order of ContentCounts, since aggregate initialisation
// assigns by position.
ContentCounts ContentCounts::of(const content::Content& content) {
    return ContentCounts{content.resources.size(),     content.equipment.size(), content.battalions.size(),
                         content.constructions.size(), content.fields.size(),    content.technologies.size(),
                         content.ships.size(),         content.rules.training_hours};
}

Result<Ok, std::string> WorldState::check(const Geography& geo, const content::Content& content) const {
    // Both overloads end in the same check; this one first reduces the content to its counts.
    return check(geo, ContentCounts::of(content));
}

Result<Ok, std::string> WorldState::check(const Geography& geo, const ContentCounts& content) const {
    // A fresh Checker for each call, so no error text carries over between checks.
    return Checker(*this, geo, content).run();
}

}  // namespace corvane

namespace corvane::json {

template void write(Writer&, const WorldState&);
template void read(Reader&, WorldState&);

}  // namespace corvane::json
