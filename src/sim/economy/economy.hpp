#pragma once
// The economy's steps and the questions that need the map or the content: held
// states, income, industry, power, construction rules, and the daily step. The
// records are in sim/world/economy.hpp.
//
// Units: resource and equipment amounts are whole units; progress is in
// milli-points; shares, efficiencies, supplies and qualities are per mille.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"
#include "sim/base/ids.hpp"
#include "sim/content/common.hpp"
#include "sim/world/economy.hpp"
#include "sim/world/event_fwd.hpp"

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
