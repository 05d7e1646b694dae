// Land force, army and battle commands: templates, raising, moving and stopping
// divisions, forming, staffing and disbanding armies, their standing orders and
// human control, and the leading country's choices in a battle. None raises an
// event. Every handler tests everything before its first change, except
// AssignToArmy and SetBattleOutcome, which apply their entries one by one and
// keep those applied before a refused one.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/base/limits.hpp"
#include "sim/content/content.hpp"
#include "sim/game/handlers.hpp"
#include "sim/game/orders.hpp"
#include "sim/game/simulation.hpp"
#include "sim/war/army.hpp"
#include "sim/war/military.hpp"
#include "sim/war/tactics.hpp"
#include "sim/war/war.hpp"
#include "sim/world/world.hpp"

namespace corvane::handlers {

namespace {

constexpr std::string_view template_mismatch = "template does not match the loaded content";
// The sentence names the base content's limit whatever the rules say.
constexpr std::string_view template_size = "template needs 1 to 20 battalions";
constexpr std::string_view template_name = "template needs a name";
// A saved world holds names up to limits::name_bytes; a longer one would make a
// save the game cannot load again.
constexpr std::string_view template_name_long = "template name is too long";
constexpr std::string_view no_such_template = "no such template";
constexpr std::string_view raise_at_home = "divisions must be raised in own land provinces";
constexpr std::string_view no_manpower = "not enough manpower";
constexpr std::string_view no_equipment = "not enough equipment";
constexpr std::string_view no_such_division = "no such division";
constexpr std::string_view foreign_division = "division belongs to another country";
constexpr std::string_view still_training = "division is still training";
constexpr std::string_view no_path = "no path to target";
constexpr std::string_view army_full = "army is full";
constexpr std::string_view no_such_commander = "no such commander";
constexpr std::string_view foreign_commander = "commander serves another country";
constexpr std::string_view no_battle = "no battle there";
constexpr std::string_view not_your_battle = "not your battle to lead";
constexpr std::string_view not_in_battle = "that division is not in this battle";
constexpr std::string_view other_side = "that tactic is for the other side";

/// Whether a Unicode code point has the White_Space property.
bool white_space(std::uint32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

/// Whether the UTF-8 text is empty once white space is trimmed from both ends,
/// that is, whether it holds nothing but white space. A byte sequence that is
/// not well-formed UTF-8 counts as a visible character.
bool blank(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        std::uint32_t c = 0;
        std::size_t len = 0;
        if (b < 0x80) {
            c = b;
            len = 1;
        } else if (b >= 0xC2 && b <= 0xDF) {
            c = b & 0x1Fu;
            len = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            c = b & 0x0Fu;
            len = 3;
        } else {
            // Four-byte sequences hold no white space; anything else is malformed.
            return false;
        }
        if (i + len > text.size()) return false;
        for (std::size_t k = 1; k < len; ++k) {
            const auto cont = static_cast<unsigned char>(text[i + k]);
            if ((cont & 0xC0u) != 0x80u) return false;
            c = (c << 6) | (cont & 0x3Fu);
        }
        if (!white_space(c)) return false;
        i += len;
    }
    return true;
}

/// Whether some battalion type counted in the list is gated by a technology the
/// country has not done, taking the types in order.
bool unresearched(const content::Content& content, const Research& research,
                  std::span<const std::uint8_t> battalions) {
    const std::size_t types = std::min(battalions.size(), content.battalion_tech.size());
    for (std::size_t i = 0; i < types; ++i) {
        if (battalions[i] == 0) continue;
        const std::optional<TechId>& tech = content.battalion_tech[i];
        if (!tech) continue;
        if (tech->index() >= research.done.size() || !research.done[tech->index()]) return true;
    }
    return false;
}

/// The division with the id, checked to be the country's.
Result<Division*, std::string_view> own_division(WorldState& world, CountryId country, DivisionId id) {
    Division* d = world.division(id);
    if (d == nullptr) return Err{no_such_division};
    if (d->owner != country) return Err{foreign_division};
    return d;
}

/// The first commander with the id, or null.
Commander* commander_of(WorldState& world, CommanderId id) {
    for (Commander& c : world.commanders) {
        if (c.id == id) return &c;
    }
    return nullptr;
}

/// The first battle over the province, checked to have two sides, one of them
/// led by the country; with the (attacking, defending) countries.
struct LedBattle {
    const Battle* battle;
    CountryId attacker;
    CountryId defender;
};

Result<LedBattle, std::string_view> led_battle(const WorldState& world, CountryId country, ProvinceId province) {
    const auto it = std::find_if(world.battles.begin(), world.battles.end(),
                                 [&](const Battle& b) { return b.province == province; });
    if (it == world.battles.end()) return Err{no_battle};
    const std::optional<std::pair<CountryId, CountryId>> sides = tactics::sides(world, *it);
    if (!sides) return Err{no_battle};
    if (country != sides->first && country != sides->second) return Err{not_your_battle};
    return LedBattle{&*it, sides->first, sides->second};
}

bool attacker_tactic(Tactic t) { return t == Tactic::Assault || t == Tactic::Flank || t == Tactic::Barrage; }
bool defender_tactic(Tactic t) { return t == Tactic::Hold || t == Tactic::Elastic || t == Tactic::Counterattack; }

}  // namespace

Applied apply(Simulation& sim, const cmd::SetTemplate& c, TickReport&) {
    const content::Content& content = *sim.content;
    if (c.battalions.size() != content.battalions.size()) return Err{template_mismatch};
    // Summed in 64 bits: 8-bit counts of 255 and 2 must not pass as 1.
    std::uint64_t sum = 0;
    for (const std::uint8_t n : c.battalions) sum += n;
    if (sum == 0 || sum > content.rules.max_battalions) return Err{template_size};
    if (c.name.size() > limits::name_bytes) return Err{template_name_long};
    if (blank(c.name)) return Err{template_name};
    if (c.name.size() > limits::name_bytes) return Err{template_name_long};
    Country& country = sim.state.country(c.country);
    if (unresearched(content, country.research, c.battalions)) return Err{not_researched};
    std::vector<Template>& templates = country.military.templates;
    if (c.index && *c.index >= templates.size()) return Err{no_such_template};

    // The name is kept as given; a replaced template becomes custom whatever it
    // was, and divisions raised from it keep their own copies.
    Template made = Template::make(content, c.name, content::TemplateRole::Custom, c.battalions);
    if (c.index) {
        templates[*c.index] = std::move(made);
    } else {
        templates.push_back(std::move(made));
    }
    return Ok{};
}

Applied apply(Simulation& sim, const cmd::RecruitDivision& c, TickReport&) {
    const content::Content& content = *sim.content;
    WorldState& world = sim.state;
    if (c.province.index() >= world.provinces.size()) return Err{no_such_province};
    const ProvinceState& at = world.provinces[c.province.index()];
    // Sea provinces have no owner, so they are refused here too.
    if (at.owner != c.country || at.controller != c.country) return Err{raise_at_home};
    Country& country = world.country(c.country);
    if (c.template_ >= country.military.templates.size()) return Err{no_such_template};
    const Template& t = country.military.templates[c.template_];
    if (unresearched(content, country.research, t.battalions)) return Err{not_researched};
    if (country.military.manpower < t.stats.manpower) return Err{no_manpower};
    std::vector<std::uint64_t>& stock = country.economy.equipment;
    const std::size_t kinds = std::min(t.stats.equipment.size(), stock.size());
    for (std::size_t e = 0; e < kinds; ++e) {
        if (t.stats.equipment[e] > stock[e]) return Err{no_equipment};
    }

    country.military.manpower -= t.stats.manpower;
    for (std::size_t e = 0; e < kinds; ++e) stock[e] -= t.stats.equipment[e];
    world.spawn_division(c.country, c.template_, c.province, content.rules.training_hours);
    return Ok{};
}

Applied apply(Simulation& sim, const cmd::MoveDivision& c, TickReport&) {
    const Result<Division*, std::string_view> found = own_division(sim.state, c.country, c.division);
    if (!found) return Err{found.error()};
    Division& d = *found.value();
    if (d.training > 0) return Err{still_training};
    // The target comes from outside (the network): one off the map has no path,
    // and the search must not be asked.
    if (c.target.index() >= sim.geo.provinces.size()) return Err{no_path};
    std::optional<std::vector<ProvinceId>> path =
        military::find_path(sim.geo, *sim.content, sim.state, c.country, d.location, c.target);
    if (!path) return Err{no_path};
    // The army and its order stay as they are.
    d.movement = Movement{std::move(*path), 0};
    return Ok{};
}

Applied apply(Simulation& sim, const cmd::StopDivision& c, TickReport&) {
    const Result<Division*, std::string_view> found = own_division(sim.state, c.country, c.division);
    if (!found) return Err{found.error()};
    // A division in training may be stopped too: it is not moving anyway.
    found.value()->movement.reset();
    return Ok{};
}

Applied apply(Simulation& sim, const cmd::CreateArmy& c, TickReport&) {
    command::raise_army(sim.state, c.country);
    return Ok{};
}

Applied apply(Simulation& sim, const cmd::DisbandArmy& c, TickReport&) {
    if (const Applied own = sim.own_army(c.country, c.army); !own) return own;
    WorldState& world = sim.state;
    const auto army = std::find_if(world.armies.begin(), world.armies.end(), [&](const Army& a) { return a.id == c.army; });
    for (Division& d : world.divisions) {
        if (d.army == c.army) d.army.reset();
    }
    // The commander stays with its country, free for another army.
    if (army->commander) {
        if (Commander* leader = commander_of(world, *army->commander)) leader->army.reset();
    }
    world.armies.erase(army);
    return Ok{};
}

Applied apply(Simulation& sim, const cmd::AssignToArmy& c, TickReport&) {
    WorldState& world = sim.state;
    war::DivisionIndex index;
    index.build(world.divisions);
    if (c.army) {
        // The army was found the country's own before this handler ran. An id
        // listed twice counts twice, an id without a division not at all.
        std::uint64_t current = 0;
        for (const Division& d : world.divisions) {
            if (d.army == c.army) ++current;
        }
        std::uint64_t added = 0;
        for (const DivisionId id : c.divisions) {
            const std::optional<std::size_t> at = index.find(id);
            if (at && world.divisions[*at].army != c.army) ++added;
        }
        if (current + added > 2 * std::uint64_t{sim.content->rules.divisions_per_army}) return Err{army_full};
    }
    // Entry by entry: a refused entry ends the command, and those before it keep
    // their new army.
    for (const DivisionId id : c.divisions) {
        const std::optional<std::size_t> at = index.find(id);
        if (!at) return Err{no_such_division};
        Division& d = world.divisions[*at];
        if (d.owner != c.country) return Err{foreign_division};
        d.army = c.army;
    }
    return Ok{};
}

Applied apply(Simulation& sim, const cmd::AssignCommander& c, TickReport&) {
    if (const Applied own = sim.own_army(c.country, c.army); !own) return own;
    WorldState& world = sim.state;
    Commander* chosen = nullptr;
    if (c.commander) {
        chosen = commander_of(world, *c.commander);
        if (chosen == nullptr) return Err{no_such_commander};
        if (chosen->owner != c.country) return Err{foreign_commander};
    }

    Army& army = *world.army(c.army);
    // The chosen commander leaves the army it leads, and the army's commander
    // leaves it, so that army and commander keep naming each other.
    if (chosen != nullptr && chosen->army) {
        if (Army* before = world.army(*chosen->army)) before->commander.reset();
    }
    if (army.commander) {
        if (Commander* previous = commander_of(world, *army.commander)) previous->army.reset();
    }
    army.commander = c.commander;
    if (chosen != nullptr) chosen->army = c.army;
    return Ok{};
}

Applied apply(Simulation& sim, const cmd::SetArmyOrder& c, TickReport&) {
    if (const Applied own = sim.own_army(c.country, c.army); !own) return own;
    if (c.order) {
        if (const Applied fits = orders::check(sim.geo, sim.state, c.country, *c.order); !fits) return fits;
    }
    sim.state.army(c.army)->order = c.order;
    return Ok{};
}

Applied apply(Simulation& sim, const cmd::SetArmyHuman& c, TickReport&) {
    if (const Applied own = sim.own_army(c.country, c.army); !own) return own;
    sim.state.army(c.army)->human = c.human;
    return Ok{};
}

Applied apply(Simulation& sim, const cmd::SetBattleOutcome& c, TickReport&) {
    WorldState& world = sim.state;
    const Result<LedBattle, std::string_view> led = led_battle(world, c.country, c.province);
    if (!led) return Err{led.error()};
    const Battle& battle = *led.value().battle;

    // The battle's divisions, sorted once, answer the membership test of every
    // entry; the world's divisions by id likewise.
    std::vector<DivisionId> in_battle = battle.attackers;
    in_battle.insert(in_battle.end(), battle.defenders.begin(), battle.defenders.end());
    std::sort(in_battle.begin(), in_battle.end());
    war::DivisionIndex index;
    index.build(world.divisions);

    // Entry by entry: the values can only fall, and strength never to 0 this way.
    for (const auto& [id, strength, organization] : c.divisions) {
        if (!std::binary_search(in_battle.begin(), in_battle.end(), id)) return Err{not_in_battle};
        const std::optional<std::size_t> at = index.find(id);
        if (!at) return Err{no_such_division};
        Division& d = world.divisions[*at];
        d.strength = std::min(d.strength, std::max<std::uint32_t>(1, strength));
        d.organization = std::min(d.organization, organization);
    }
    // The losers end one below full organization at most; beaten attackers halt.
    const std::vector<DivisionId>& losers = c.attackers_won ? battle.defenders : battle.attackers;
    for (const DivisionId id : losers) {
        const std::optional<std::size_t> at = index.find(id);
        if (!at) continue;
        Division& d = world.divisions[*at];
        d.organization = std::min<std::uint32_t>(d.organization, 99);
        if (!c.attackers_won) d.movement.reset();
    }
    // The battle itself stays until the next land step rebuilds the list.
    return Ok{};
}

Applied apply(Simulation& sim, const cmd::SetTactic& c, TickReport&) {
    WorldState& world = sim.state;
    const Result<LedBattle, std::string_view> led = led_battle(world, c.country, c.province);
    if (!led) return Err{led.error()};
    const bool attacking = c.country == led.value().attacker;
    if ((attacker_tactic(c.tactic) && !attacking) || (defender_tactic(c.tactic) && attacking)) return Err{other_side};

    for (BattleTactic& entry : world.tactics) {
        if (entry.country == c.country && entry.province == c.province) {
            // A change keeps the hour the entry was made.
            entry.tactic = c.tactic;
            return Ok{};
        }
    }
    world.tactics.push_back(BattleTactic{c.country, c.province, c.tactic, world.date});
    return Ok{};
}

}  // namespace corvane::handlers
