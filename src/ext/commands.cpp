// The command methods of the game class (module lib): each turns a script's
// order into commands and hands them to `submit_all`. They act for whatever
// country the script names and leave every rule to the simulation, which
// checks a command when it applies it; a refused command changes nothing there.
// Three methods look at the world first and answer at once: `move_divisions`
// sends only the moves that can start, `form_fleet` and `move_fleet` answer a
// refusal sentence instead of sending. A list of ids is first cut down to the
// records the country may order, each once (`id_lists`), so no list costs more
// than the country holds.

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ext/game.hpp"
#include "ext/id_lists.hpp"
#include "ext/narrow.hpp"
#include "sim/base/limits.hpp"
#include "sim/content/content.hpp"
#include "sim/war/military.hpp"
#include "sim/war/navy.hpp"

namespace corvane::ext {

using engine::Variant;
using narrow::at_least_zero;
using narrow::clamped;
using narrow::low;
using narrow::none_if_negative;

namespace {

constexpr std::string_view no_warships = "no warships in stock";
constexpr std::string_view not_your_port = "not a port of yours";
constexpr std::string_view not_your_fleet = "not your fleet";
constexpr std::string_view no_sea_way = "no way by sea";

/// The ids of the country's divisions, in world order.
std::vector<DivisionId> own_divisions(const WorldState& world, CountryId country) {
    std::vector<DivisionId> out;
    for (const Division& d : world.divisions) {
        if (d.owner == country) out.push_back(d.id);
    }
    return out;
}

/// The ids of every province of the map.
std::vector<ProvinceId> map_provinces(std::size_t count) {
    std::vector<ProvinceId> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) out.push_back(ProvinceId{static_cast<std::uint32_t>(i)});
    return out;
}

/// The divisions of the battle in the province this hour (none without one).
std::vector<DivisionId> battle_divisions(const WorldState& world, ProvinceId province) {
    std::vector<DivisionId> out;
    for (const Battle& b : world.battles) {
        if (b.province != province) continue;
        out.insert(out.end(), b.attackers.begin(), b.attackers.end());
        out.insert(out.end(), b.defenders.begin(), b.defenders.end());
    }
    return out;
}

/// The value under `key` when it is an engine int; a missing key or a value of
/// any other type (a float included, even a whole one) counts as 0.
std::int64_t int_or_zero(const Dictionary& d, std::string_view key) {
    const Variant* value = d.find(Variant(key));
    const std::int64_t* i = value ? value->get_if<std::int64_t>() : nullptr;
    return i ? *i : 0;
}

std::optional<ArmyOrder> army_order(const String& kind, const PackedInt64Array& provinces, std::int64_t province,
                                    std::size_t map_size) {
    // A front names each province of the map at most once.
    if (kind == "hold") return orders::Hold{id_lists::kept(provinces, map_provinces(map_size))};
    if (kind == "advance") return orders::Advance{low<ProvinceId>(province)};
    if (kind == "reserve") return orders::Reserve{low<ProvinceId>(province)};
    return std::nullopt;
}

Tactic tactic_of(std::int64_t number) {
    static constexpr std::array<Tactic, 7> tactics = {Tactic::Standard,     Tactic::Assault, Tactic::Flank,
                                                      Tactic::Barrage,      Tactic::Hold,    Tactic::Elastic,
                                                      Tactic::Counterattack};
    if (number < 0 || number >= static_cast<std::int64_t>(tactics.size())) return Tactic::Standard;
    return tactics[static_cast<std::size_t>(number)];
}

std::optional<Mission> mission_of(std::int64_t kind, std::int64_t area) {
    if (kind == 0) return Mission{MissionKind::Patrol, low<ProvinceId>(area)};
    if (kind == 1) return Mission{MissionKind::Blockade, low<ProvinceId>(area)};
    return std::nullopt;
}

}  // namespace

std::vector<std::uint8_t> CorvaneGame::battalion_counts(const content::Content& content,
                                                        const PackedInt32Array& battalions) {
    std::vector<std::uint8_t> out(content.battalions.size(), 0);
    const std::size_t n = std::min(out.size(), battalions.size());
    for (std::size_t i = 0; i < n; ++i) out[i] = clamped<std::uint8_t>(battalions[i], 0, 255);
    return out;
}

// ---------------------------------------------------------------- economy and land forces

void CorvaneGame::annex(std::int64_t province, std::int64_t country) {
    submit_all({cmd::SetOwner{low<ProvinceId>(province), low<CountryId>(country)}});
}

void CorvaneGame::set_production(std::int64_t country, std::int64_t equipment, std::int64_t factories) {
    submit_all({cmd::SetProduction{low<CountryId>(country), at_least_zero<EquipmentId>(equipment),
                                   at_least_zero<std::uint32_t>(factories)}});
}

void CorvaneGame::queue_construction(std::int64_t country, std::int64_t state, std::int64_t kind) {
    submit_all(
        {cmd::QueueConstruction{low<CountryId>(country), low<StateId>(state), at_least_zero<ConstructionId>(kind)}});
}

void CorvaneGame::cancel_construction(std::int64_t country, std::int64_t index) {
    submit_all({cmd::CancelConstruction{low<CountryId>(country), low<std::uint32_t>(index)}});
}

void CorvaneGame::add_template(std::int64_t country, const String& name, const PackedInt32Array& battalions) {
    // A name over the bound is refused when the command is applied; one byte over
    // says so as well as the whole text, which the queue then need not hold.
    const std::string_view kept = std::string_view(name).substr(0, limits::name_bytes + 1);
    submit_all({cmd::SetTemplate{low<CountryId>(country), std::nullopt, std::string(kept),
                                 battalion_counts(*sim->content, battalions)}});
}

void CorvaneGame::recruit(std::int64_t country, std::int64_t template_index, std::int64_t province) {
    submit_all(
        {cmd::RecruitDivision{low<CountryId>(country), low<std::uint32_t>(template_index), low<ProvinceId>(province)}});
}

Dictionary CorvaneGame::move_divisions(std::int64_t country, const PackedInt64Array& ids, std::int64_t target) {
    const CountryId owner = low<CountryId>(country);
    const ProvinceId to = low<ProvinceId>(target);
    std::int64_t sent = 0;
    std::int64_t unreachable = 0;
    std::vector<Command> moves;
    for (const DivisionId id : id_lists::kept(ids, own_divisions(sim->state, owner))) {
        const Division* d = sim->state.division(id);
        if (d->location == to) continue;
        // The path itself is dropped: the simulation finds it again when it applies
        // the move. A target outside the map ends the call here.
        if (!military::find_path(sim->geo, *sim->content, sim->state, owner, d->location, to)) {
            ++unreachable;
            continue;
        }
        moves.emplace_back(cmd::MoveDivision{owner, d->id, to});
        ++sent;
    }
    submit_all(std::move(moves));
    Dictionary out;
    out.set("sent", sent);
    out.set("unreachable", unreachable);
    return out;
}

void CorvaneGame::stop_divisions(std::int64_t country, const PackedInt64Array& ids) {
    const CountryId owner = low<CountryId>(country);
    std::vector<Command> stops;
    for (const DivisionId id : id_lists::kept(ids, own_divisions(sim->state, owner))) {
        stops.emplace_back(cmd::StopDivision{owner, id});
    }
    submit_all(std::move(stops));
}

void CorvaneGame::specialize_institutes(std::int64_t country, std::int64_t state, std::int64_t field) {
    submit_all({cmd::SpecializeInstitutes{low<CountryId>(country), low<StateId>(state),
                                          none_if_negative<std::uint16_t>(field)}});
}

// ---------------------------------------------------------------- armies

void CorvaneGame::create_army(std::int64_t country) { submit_all({cmd::CreateArmy{low<CountryId>(country)}}); }

void CorvaneGame::disband_army(std::int64_t country, std::int64_t army) {
    submit_all({cmd::DisbandArmy{low<CountryId>(country), low<ArmyId>(army)}});
}

void CorvaneGame::assign_to_army(std::int64_t country, std::int64_t army, const PackedInt64Array& ids) {
    const CountryId owner = low<CountryId>(country);
    submit_all({cmd::AssignToArmy{owner, none_if_negative<ArmyId>(army),
                                  id_lists::kept(ids, own_divisions(sim->state, owner))}});
}

void CorvaneGame::assign_commander(std::int64_t country, std::int64_t army, std::int64_t commander) {
    submit_all(
        {cmd::AssignCommander{low<CountryId>(country), low<ArmyId>(army), none_if_negative<CommanderId>(commander)}});
}

void CorvaneGame::set_army_order(std::int64_t country, std::int64_t army, const String& kind,
                                 const PackedInt64Array& provinces, std::int64_t province) {
    submit_all({cmd::SetArmyOrder{low<CountryId>(country), low<ArmyId>(army),
                                  army_order(kind, provinces, province, sim->geo.provinces.size())}});
}

// ---------------------------------------------------------------- battles

void CorvaneGame::battle_outcome(std::int64_t country, std::int64_t province, const Array& divisions,
                                 bool attackers_won) {
    // Only the divisions of the battle in the province count, each once: the
    // first entry that names one is kept.
    const ProvinceId at = low<ProvinceId>(province);
    id_lists::Allowed<DivisionId> in_battle(battle_divisions(sim->state, at));
    std::vector<DivisionOutcome> outcomes;
    for (const Variant& element : divisions) {
        if (in_battle.all_taken()) break;
        const Dictionary* d = element.get_if<Dictionary>();
        if (!d) continue;
        const DivisionId id = low<DivisionId>(int_or_zero(*d, "id"));
        if (!in_battle.take(id)) continue;
        outcomes.emplace_back(id,
                              clamped<std::uint32_t>(int_or_zero(*d, "strength"), 0, 1000),
                              clamped<std::uint32_t>(int_or_zero(*d, "organization"), 0, 1000));
    }
    // Sent even when the list is empty: the outcome itself still counts.
    submit_all({cmd::SetBattleOutcome{low<CountryId>(country), at, std::move(outcomes),
                                      attackers_won}});
}

void CorvaneGame::set_tactic(std::int64_t country, std::int64_t province, std::int64_t tactic) {
    submit_all({cmd::SetTactic{low<CountryId>(country), low<ProvinceId>(province), tactic_of(tactic)}});
}

// ---------------------------------------------------------------- fleets

String CorvaneGame::form_fleet(std::int64_t country, std::int64_t port) {
    const CountryId owner = low<CountryId>(country);
    const std::vector<std::uint64_t>& stock = sim->state.country(owner).economy.equipment;
    // Every warship in stock, per class. A stock beyond the 32-bit count is taken
    // as the largest count rather than its low bits, which could read as none.
    std::vector<std::uint32_t> ships;
    ships.reserve(sim->content->ships.size());
    bool any = false;
    for (const content::ShipDef& ship : sim->content->ships) {
        const std::uint64_t held = stock.at(ship.equipment.index());
        ships.push_back(
            static_cast<std::uint32_t>(std::min<std::uint64_t>(held, std::numeric_limits<std::uint32_t>::max())));
        any = any || held != 0;
    }
    if (!any) return String(no_warships);
    // An ally's port counts as a port of the country for sailing, not for forming.
    const ProvinceId at = low<ProvinceId>(port);
    if (!navy::is_port(sim->geo, sim->state, owner, at)) return String(not_your_port);
    if (sim->state.province(at).controller != owner) return String(not_your_port);
    submit_all({cmd::CreateFleet{owner, at, std::move(ships)}});
    return {};
}

String CorvaneGame::move_fleet(std::int64_t country, std::int64_t fleet, std::int64_t target) {
    const CountryId owner = low<CountryId>(country);
    const FleetId id = low<FleetId>(fleet);
    const auto& fleets = sim->state.fleets;
    const auto found =
        std::find_if(fleets.begin(), fleets.end(), [&](const Fleet& f) { return f.id == id && f.owner == owner; });
    if (found == fleets.end()) return String(not_your_fleet);
    // A target outside the map has no sea route; the route itself is dropped.
    const ProvinceId to = low<ProvinceId>(target);
    if (!navy::find_path(sim->geo, sim->state, owner, found->location, to)) return String(no_sea_way);
    submit_all({cmd::MoveFleet{owner, id, to}});
    return {};
}

void CorvaneGame::set_fleet_mission(std::int64_t country, std::int64_t fleet, std::int64_t kind, std::int64_t area) {
    submit_all({cmd::SetFleetMission{low<CountryId>(country), low<FleetId>(fleet), mission_of(kind, area)}});
}

void CorvaneGame::disband_fleet(std::int64_t country, std::int64_t fleet) {
    submit_all({cmd::DisbandFleet{low<CountryId>(country), low<FleetId>(fleet)}});
}

// ---------------------------------------------------------------- diplomacy and trade

void CorvaneGame::declare_war(std::int64_t country, std::int64_t target) {
    submit_all({cmd::DeclareWar{low<CountryId>(country), low<CountryId>(target)}});
}

void CorvaneGame::offer_peace(std::int64_t country, std::int64_t target, bool white) {
    submit_all({cmd::OfferPeace{low<CountryId>(country), low<CountryId>(target),
                                white ? PeaceTerms::White : PeaceTerms::KeepHeld}});
}

void CorvaneGame::answer_peace(std::int64_t country, std::int64_t from, bool accept) {
    submit_all({cmd::AnswerPeace{low<CountryId>(country), low<CountryId>(from), accept}});
}

void CorvaneGame::propose_pact(std::int64_t country, std::int64_t target) {
    submit_all({cmd::ProposePact{low<CountryId>(country), low<CountryId>(target)}});
}

void CorvaneGame::answer_pact(std::int64_t country, std::int64_t from, bool accept) {
    submit_all({cmd::AnswerPact{low<CountryId>(country), low<CountryId>(from), accept}});
}

void CorvaneGame::cancel_pact(std::int64_t country, std::int64_t target) {
    submit_all({cmd::CancelPact{low<CountryId>(country), low<CountryId>(target)}});
}

void CorvaneGame::propose_alliance(std::int64_t country, std::int64_t target) {
    submit_all({cmd::ProposeAlliance{low<CountryId>(country), low<CountryId>(target)}});
}

void CorvaneGame::answer_alliance(std::int64_t country, std::int64_t from, bool accept) {
    submit_all({cmd::AnswerAlliance{low<CountryId>(country), low<CountryId>(from), accept}});
}

void CorvaneGame::leave_alliance(std::int64_t country) { submit_all({cmd::LeaveAlliance{low<CountryId>(country)}}); }

void CorvaneGame::set_guarantee(std::int64_t country, std::int64_t target, bool on) {
    submit_all({cmd::SetGuarantee{low<CountryId>(country), low<CountryId>(target), on}});
}

void CorvaneGame::set_trade(std::int64_t country, std::int64_t exporter, std::int64_t resource, std::int64_t amount) {
    submit_all({cmd::SetTrade{low<CountryId>(country), low<CountryId>(exporter), low<ResourceId>(resource),
                              at_least_zero<std::uint64_t>(amount)}});
}

}  // namespace corvane::ext
