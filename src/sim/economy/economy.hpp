#pragma once
// Economy records: a country's economy with its production lines and construction
// queue, and the industry of each state of the map; the read-only questions asked
// of them (held states, income, industry, power, equipment quality, construction
// rules) and the national modifier every daily step applies.
//
// Units: resource and equipment amounts are whole units; progress is in
// milli-points; shares, efficiencies, supplies and qualities are per mille.
// Lists marked per resource or per equipment have one entry per entry of the
// content's table; a world state is only used with the content it was made with.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"
#include "sim/content/common.hpp"
#include "sim/game/event_fwd.hpp"
#include "sim/base/ids.hpp"

namespace corvane::content {
struct Content;
struct ConstructionDef;
}

namespace corvane {

struct Country;
struct Geography;
struct ProvinceState;
struct StateGeo;
struct WorldState;

/// The production line of one equipment type.
struct ProductionLine {
    /// Military factories assigned to the line.
    std::uint32_t factories = 0;
    /// Per mille; grows while the line produces.
    std::uint32_t efficiency = 0;
    /// Milli-points of work done toward the next unit.
    std::uint64_t progress = 0;
    /// Per mille of the line's resource need met on the last daily step.
    std::uint32_t supply = 1000;
    /// Units finished on the last daily step.
    std::uint64_t last_output = 0;
    /// Model generation the line builds, at least 1.
    std::uint8_t model = 1;

    bool operator==(const ProductionLine&) const = default;

    static constexpr std::string_view expecting = "struct ProductionLine";
    template <class V>
    void reflect(V& v) {
        v("factories", factories);
        v("efficiency", efficiency);
        v("progress", progress);
        v("supply", supply);
        v("last_output", last_output);
        v("model", model, json::defaults_to<std::uint8_t>(1));
    }
};

/// One entry of a construction queue.
struct ConstructionProject {
    ConstructionId kind;
    StateId state;
    /// Milli-points of work done; finished at the construction's cost.
    std::uint64_t progress = 0;

    bool operator==(const ConstructionProject&) const = default;

    static constexpr std::string_view expecting = "struct ConstructionProject";
    template <class V>
    void reflect(V& v) {
        v("kind", kind);
        v("state", state);
        v("progress", progress);
    }
};

/// The industry of one state of the map (index = StateId).
struct StateData {
    /// 0 to the rules' max_infrastructure.
    std::uint8_t infrastructure = 0;
    std::uint32_t civilian_factories = 0;
    std::uint32_t military_factories = 0;
    /// Base daily extraction per resource.
    std::vector<std::uint64_t> deposits;
    std::uint32_t research_institutes = 0;
    /// (converter construction, count): at most one pair per kind, in the order the
    /// first of each kind was finished.
    std::vector<std::pair<ConstructionId, std::uint32_t>> converters;
    /// Research field the state's institutes specialise in; none when not specialised.
    std::optional<std::uint16_t> institute_field;

    bool operator==(const StateData&) const = default;

    static constexpr std::string_view expecting = "struct StateData";
    template <class V>
    void reflect(V& v) {
        v("infrastructure", infrastructure);
        v("civilian_factories", civilian_factories);
        v("military_factories", military_factories);
        v("deposits", deposits);
        v("research_institutes", research_institutes, json::dflt);
        v("converters", converters, json::dflt);
        v("institute_field", institute_field, json::dflt);
    }
};

/// A country's economy.
struct Economy {
    /// Units held, per resource.
    std::vector<std::uint64_t> stockpile;
    /// Units gained on the last daily step, per resource.
    std::vector<std::uint64_t> income;
    /// Units wanted on the last daily step, per resource.
    std::vector<std::uint64_t> demand;
    /// Finished units in store, per equipment.
    std::vector<std::uint64_t> equipment;
    /// One production line per equipment (index = EquipmentId).
    std::vector<ProductionLine> lines;
    /// The construction queue, worked front to back.
    std::vector<ConstructionProject> construction;
    /// Shortage flag per resource (the key "short").
    std::vector<bool> short_;
    /// Civilian-factory balance of the trade deals: positive for an exporter.
    std::int32_t trade_factories = 0;
    /// Mean model generation of the stock and the field, times 1,000,000, per equipment.
    std::vector<std::uint32_t> level;
    /// Production quality of each line's current model, per mille, per equipment.
    std::vector<std::uint32_t> quality;

    /// The economy of a new country: nothing in stock, no income, demand or
    /// shortage, one idle line per equipment at the rules' starting efficiency
    /// building model 1, level 1,000,000 and quality 1000 everywhere.
    static Economy make(const content::Content& content);

    /// Sets the military factories of one line. New factories arrive at
    /// `efficiency_start`, so growing from e to n factories blends the efficiency to
    /// (e x efficiency + (n - e) x efficiency_start) / n; setting 0 resets it to
    /// `efficiency_start`; shrinking keeps it. Progress is untouched. An index
    /// past the lines changes nothing.
    static void set_line_factories(std::vector<ProductionLine>& lines, std::uint16_t equipment,
                                   std::uint32_t factories, std::uint32_t efficiency_start);

    /// Retools the line of `equipment` to model generation `model`. A newer model
    /// starts at the rules' prototype quality; any change costs the line its
    /// progress and part of its efficiency (it keeps `retool_keep_permille`, never
    /// less than `efficiency_start`). The same model changes nothing; an index
    /// past the lines changes nothing.
    static void set_line_model(Economy& economy, std::uint16_t equipment, std::uint8_t model,
                               const content::Content& content);

    /// Military factories on all production lines together (saturating at the
    /// 32-bit maximum).
    std::uint32_t assigned_factories() const;

    /// How good this country's equipment of the kinds in `need` (units per
    /// equipment, normally a template's need) is, per mille: the need-weighted
    /// mean over the equipment of a generation bonus (`generation_bonus_permille`
    /// per mean generation above 1) times the line's production quality, the
    /// latter counted only for the share of the stock that is of the line's
    /// current model. All-generation-1 stock gives 1000 whatever its quality; an
    /// empty or all-zero need gives 1000.
    std::uint64_t equipment_factor(const content::Content& content, std::span<const std::uint64_t> need) const;

    bool operator==(const Economy&) const = default;

    static constexpr std::string_view expecting = "struct Economy";
    template <class V>
    void reflect(V& v) {
        v("stockpile", stockpile);
        v("income", income);
        v("demand", demand);
        v("equipment", equipment);
        v("lines", lines);
        v("construction", construction);
        v("short", short_, json::dflt);
        v("trade_factories", trade_factories, json::dflt);
        v("level", level);
        v("quality", quality);
    }
};

/// One finished construction, reported by the daily step (no JSON form).
struct Completed {
    CountryId country;
    StateId state;
    ConstructionId kind;

    bool operator==(const Completed&) const = default;
};

/// A country's factory summary over a list of states.
struct Industry {
    std::uint32_t civilian = 0;
    std::uint32_t military = 0;
    /// Civilian factories bound to consumer goods: ceil(civilian x share / 1000).
    std::uint32_t consumer = 0;
    /// Trade balance in civilian factories: positive for an exporter.
    std::int32_t trade = 0;

    /// Civilian factories free for construction: max(0, civilian + trade - consumer).
    std::int64_t available_civilian() const;

    bool operator==(const Industry&) const = default;
};

/// A country's strength summary.
struct Power {
    /// Civilian plus military factories of the held states.
    std::uint32_t factories = 0;
    /// Provinces owned, whoever controls them.
    std::uint32_t provinces = 0;
    /// Divisions that have finished training.
    std::uint32_t divisions = 0;

    /// The power of a country of the world (an id past the countries has none).
    static Power of(const Geography& geo, const WorldState& world, CountryId country);

    bool operator==(const Power&) const = default;
};

namespace economy {

// A state is held by a country when the country both owns and controls its seat
// province (the province it grew from). Income, industry, construction and
// research institutes count only held states.

/// Whether the country holds the state. A state or seat outside the lists is held
/// by nobody.
bool holds(const Geography& geo, const WorldState& world, CountryId country, StateId state);

/// The states the country holds, ascending.
std::vector<StateId> held_states(const Geography& geo, const WorldState& world, CountryId country);

/// The states whose seat the country owns, whoever controls it, ascending.
std::vector<StateId> owned_states(const Geography& geo, const WorldState& world, CountryId country);

/// The owner of the state's seat province; none when it has no owner. The state
/// must be one of the map (out of range throws std::out_of_range).
std::optional<CountryId> state_owner(const std::vector<StateGeo>& states, const std::vector<ProvinceState>& provinces,
                                     StateId state);

/// Units a day a deposit yields at an infrastructure level: half the deposit at
/// level 0 and a tenth more per level, deposit x (500 + 100 x level) / 1000.
constexpr std::uint64_t deposit_income(std::uint64_t deposit, std::uint8_t infrastructure) {
    const unsigned __int128 product =
        static_cast<unsigned __int128>(deposit) * (500 + 100 * static_cast<std::uint64_t>(infrastructure));
    const unsigned __int128 units = product / 1000;
    return units > UINT64_MAX ? UINT64_MAX : static_cast<std::uint64_t>(units);
}

/// The daily income of one state, one entry per deposit.
std::vector<std::uint64_t> state_income(const StateData& state);

/// The daily resource need of the production lines at full supply, one entry per
/// resource, without consumer goods (saturating sums).
std::vector<std::uint64_t> line_demand(const content::Content& content, const Economy& economy);

/// The industry of the given states with the country's own consumer share and
/// trade balance. Country and states must be of the world (out of range throws
/// std::out_of_range).
Industry country_industry(const WorldState& world, CountryId country, std::span<const StateId> states);

/// The industry of the given states at the rules' starting consumer share
/// (`consumer_goods_permille`), with no trade.
Industry industry(const content::Content& content, const WorldState& world, std::span<const StateId> states);

/// Whether the country may queue a construction of `kind` in `state`; the
/// refusal is one of the fixed sentences below, tested in their order.
Result<Ok, std::string_view> check_construction(const Geography& geo, const content::Content& content,
                                                const WorldState& world, CountryId country, StateId state,
                                                ConstructionId kind);

inline constexpr std::string_view no_such_state = "no such state";
inline constexpr std::string_view no_such_construction = "no such construction";
inline constexpr std::string_view not_researched = "not researched yet";
inline constexpr std::string_view not_owned = "state is not owned by this country";
inline constexpr std::string_view occupied = "state is occupied";
inline constexpr std::string_view infrastructure_at_maximum = "infrastructure already at maximum";
inline constexpr std::string_view no_free_slots = "no free factory slots";

/// Factory slots of a state: its provinces + its infrastructure + 2. Factories,
/// institutes, converters and queued projects of those kinds use them;
/// infrastructure does not.
std::uint64_t factory_slots(const StateGeo& geo, const StateData& state);

/// Runs one converter pair of a state (`count` converters of the kind `def`)
/// against a country's stockpile: a run happens only while the stockpile holds
/// every `consumes` entry; it takes `consumes` and adds `produces` to the
/// stockpile and to `income`. The first run that lacks a resource ends the pair.
/// Entries of `consumes` and `produces` beyond the stockpile are ignored. Returns
/// the number of runs; the result equals running them one by one.
std::uint64_t run_converter(const content::ConstructionDef& def, std::uint32_t count,
                            std::span<std::uint64_t> stockpile, std::span<std::uint64_t> income);

/// The national modifier of one `Modifiers` key, per mille: max(0, 1000 + the
/// research bonus + the home-front penalty), summed in 64 bits. A value it
/// applies to becomes value x factor / 1000, the product taken first.
std::uint64_t national_factor(const Country& country, std::int32_t content::Modifiers::*key);

/// One day of every country's economy (alive or not, in id order): deposit
/// income of the held states, converters, consumer goods with the home front's
/// need and satisfaction, construction, lines kept within the military
/// factories, production, quality and level, shortage alarms. Returns the
/// constructions finished today in the order they finished, and the day's
/// `Shortage` events. Working tables are built once per call and reused from
/// call to call on the same thread.
std::pair<std::vector<Completed>, std::vector<Event>> daily(const Geography& geo, const content::Content& content,
                                                            WorldState& world);

}  // namespace economy

}  // namespace corvane
