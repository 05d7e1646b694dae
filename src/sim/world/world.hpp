#pragma once
// The mutable world of a game: countries, the state of every province and state of
// the map, every force, the wars, the diplomacy in force and pending, the trade
// deals, the victory rules and the random generator.
//
// The static map (Geography) and the content stay outside: a world is only ever
// used with the map and content it was made with. Records refer to each other by
// id, never by reference. The compact JSON text of a WorldState is what saves,
// network snapshots and room files carry, and the world checksum hashes exactly
// that text, so equal worlds must give equal bytes on every machine.

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"
#include "sim/base/date.hpp"
#include "sim/base/ids.hpp"
#include "sim/base/rng.hpp"
#include "sim/world/army.hpp"
#include "sim/world/diplomacy.hpp"
#include "sim/world/economy.hpp"
#include "sim/world/home.hpp"
#include "sim/world/military.hpp"
#include "sim/world/navy.hpp"
#include "sim/world/research.hpp"
#include "sim/world/tactics.hpp"
#include "sim/world/trade.hpp"
#include "sim/world/victory.hpp"
#include "sim/world/war.hpp"

namespace corvane {

struct Geography;
namespace content {
struct Content;
}

/// The areas of a country a human player directs; the computer player leaves
/// those alone and still runs the others.
struct HumanControl {
    bool economy = false;
    bool research = false;
    bool military = false;

    bool operator==(const HumanControl&) const = default;

    static constexpr std::string_view expecting = "struct HumanControl";
    template <class V>
    void reflect(V& v) {
        v("economy", economy);
        v("research", research);
        v("military", military);
    }
};

/// One country (index in WorldState::countries = its id).
struct Country {
    CountryId id;
    /// Three upper-case letters, unique among the countries.
    std::string tag;
    std::string name;
    /// Map colour: red, green, blue.
    std::array<std::uint8_t, 3> color{};
    ProvinceId capital;
    /// True while the country owns at least one province.
    bool alive = false;
    /// The computer player runs the country, except the areas flagged in `human`.
    bool ai = false;
    HumanControl human;
    /// Countries with the same alliance number are allies.
    std::optional<std::uint16_t> alliance;
    Economy economy;
    Military military;
    Research research;
    HomeFront home;

    bool operator==(const Country&) const = default;

    static constexpr std::string_view expecting = "struct Country";
    template <class V>
    void reflect(V& v) {
        v("id", id);
        v("tag", tag);
        v("name", name);
        v("color", color);
        v("capital", capital);
        v("alive", alive);
        v("ai", ai);
        // The two defaults stand in the middle: a short array always runs out at `economy`.
        v("human", human, json::dflt);
        v("alliance", alliance, json::dflt);
        v("economy", economy);
        v("military", military);
        v("research", research);
        v("home", home);
    }
};

/// Who holds one province (index in WorldState::provinces = its id). Sea provinces
/// have neither owner nor controller.
struct ProvinceState {
    std::optional<CountryId> owner;
    /// Differs from the owner while the province is occupied.
    std::optional<CountryId> controller;
    /// Inhabitants.
    std::uint64_t population = 0;

    bool operator==(const ProvinceState&) const = default;

    static constexpr std::string_view expecting = "struct ProvinceState";
    template <class V>
    void reflect(V& v) {
        v("owner", owner);
        v("controller", controller);
        v("population", population);
    }
};

/// Per state: the country controlling the state's seed province (none when nobody
/// does) and the days since that control last changed hands, stopping at 65535.
using RailEntry = std::pair<std::optional<CountryId>, std::uint16_t>;

/// The sizes of the content tables a world's per-content lists follow.
struct ContentCounts {
    std::size_t resources = 0;
    std::size_t equipment = 0;
    std::size_t battalions = 0;
    std::size_t constructions = 0;
    std::size_t fields = 0;
    std::size_t technologies = 0;
    std::size_t ships = 0;
    /// The hours of training a new division starts with (a rule of the content).
    std::uint32_t training_hours = std::numeric_limits<std::uint32_t>::max();

    /// The counts of a resolved content.
    static ContentCounts of(const content::Content& content);
};

struct WorldState {
    /// The current game hour.
    GameDate date;
    /// One per province of the map, sea included (index = ProvinceId).
    std::vector<ProvinceState> provinces;
    /// One per state of the map (index = StateId).
    std::vector<StateData> states;
    /// Index = CountryId.
    std::vector<Country> countries;
    /// A new division is appended at the end.
    std::vector<Division> divisions;
    /// The id the next division gets; only grows.
    std::uint32_t next_division = 0;
    std::vector<War> wars;
    /// The battles of the current hour; replaced every hour.
    std::vector<Battle> battles;
    /// Per province: supply level in per mille.
    std::vector<std::uint16_t> supply;
    /// Per state once the daily logistics step has run (it brings the list to length).
    std::vector<RailEntry> rail;
    /// In the order commissioned.
    std::vector<Commander> commanders;
    /// In the order raised.
    std::vector<Army> armies;
    std::uint32_t next_commander = 0;
    std::uint32_t next_army = 0;
    /// The simulation's only source of randomness.
    Rng rng;
    std::vector<BattleTactic> tactics;
    std::vector<TradeDeal> trades;
    std::vector<Truce> truces;
    /// The game mode fixed two teams for the whole game.
    bool teams_locked = false;
    /// Alliances may be joined and left during the game.
    bool alliances_open = false;
    std::vector<PactOffer> alliance_offers;
    std::vector<Pact> pacts;
    std::vector<PactOffer> pact_offers;
    std::vector<Guarantee> guarantees;
    std::vector<PeaceOffer> peace_offers;
    std::vector<Fleet> fleets;
    std::uint32_t next_fleet = 0;
    /// The game mode's victory rules; left out of the JSON text when there are none.
    std::optional<Victory> victory;

    bool operator==(const WorldState&) const = default;

    static constexpr std::string_view expecting = "struct WorldState";
    template <class V>
    void reflect(V& v) {
        v("date", date);
        v("provinces", provinces);
        v("states", states);
        v("countries", countries);
        v("divisions", divisions);
        v("next_division", next_division);
        v("wars", wars);
        v("battles", battles);
        v("supply", supply);
        v("rail", rail, json::dflt);
        v("commanders", commanders);
        v("armies", armies);
        v("next_commander", next_commander);
        v("next_army", next_army);
        v("rng", rng);
        v("tactics", tactics, json::dflt);
        v("trades", trades, json::dflt);
        v("truces", truces, json::dflt);
        v("teams_locked", teams_locked, json::dflt);
        v("alliances_open", alliances_open, json::dflt);
        v("alliance_offers", alliance_offers, json::dflt);
        v("pacts", pacts, json::dflt);
        v("pact_offers", pact_offers, json::dflt);
        v("guarantees", guarantees, json::dflt);
        v("peace_offers", peace_offers, json::dflt);
        v("fleets", fleets, json::dflt);
        v("next_fleet", next_fleet, json::dflt);
        v("victory", victory, json::dflt, json::skip_none);
    }

    // -- Queries. Results come in list order (countries and provinces by id).

    /// a and b are different countries with the same alliance number. Whether they
    /// are alive does not matter.
    bool allied(CountryId a, CountryId b) const;
    /// Some war has a and b on opposite sides.
    bool at_war(CountryId a, CountryId b) const;
    /// The country itself (alive or not), then every other living ally in id order.
    std::vector<CountryId> allies_and(CountryId country) const;
    /// The first army with this id, or null.
    const Army* army(ArmyId id) const;
    Army* army(ArmyId id);
    /// The first division with this id, or null.
    const Division* division(DivisionId id) const;
    Division* division(DivisionId id);
    /// Every province the country owns, ascending; control does not matter.
    std::vector<ProvinceId> owned_by(CountryId country) const;
    /// The other side of every war the country fights, in war order (a country met
    /// in two wars is listed twice).
    std::vector<CountryId> enemies_of(CountryId country) const;

    /// The record at that index. The caller checks ids from outside first; an id
    /// out of range throws std::out_of_range instead of reading past the list.
    const ProvinceState& province(ProvinceId id) const;
    ProvinceState& province(ProvinceId id);
    const Country& country(CountryId id) const;
    Country& country(CountryId id);

    /// Raises a division of the country from a copy of its template at
    /// `template_index`, standing at `location` with `training` hours left, appends
    /// it and returns its id (the old next_division). The country's `raised` grows
    /// by one and numbers the division. The caller checks country and template
    /// first; either out of range throws std::out_of_range and changes nothing.
    DivisionId spawn_division(CountryId country, std::uint32_t template_index, ProvinceId location,
                              std::uint32_t training);

    /// The loading check of a world from outside. First that the world fits the
    /// map and the content, so that code indexing by the ids inside it stays
    /// within its lists: list lengths, every id in range, unique division, army,
    /// commander and fleet ids below their counters, and armies and commanders
    /// naming each other consistently. Then what the game keeps true while it
    /// plays: counters with room for new ids, training within the content's,
    /// names within limits::name_bytes and tags unique, the sea unowned, land
    /// owned and controlled together, capitals on land, no
    /// relation of a country with itself, one war, truce or pact per pair, no
    /// war between allies, every date within limits::date_hours and what has
    /// begun not after the world's date. The JSON reader checks only the form;
    /// loading a save runs this on every world read from outside. The error
    /// names the first fault found.
    Result<Ok, std::string> check(const Geography& geo, const content::Content& content) const;
    Result<Ok, std::string> check(const Geography& geo, const ContentCounts& content) const;
};

/// FNV-1a 64 over the world's compact JSON text, zero-padded to a multiple of eight
/// bytes. The text is hashed as it is written, never held whole: `buffer` holds
/// the chunk being written, and its capacity is reused from call to call.
std::uint64_t checksum(const WorldState& world, std::string& buffer);

}  // namespace corvane

namespace corvane::json {

// A world's JSON form is compiled once, in world.cpp, not in every file that
// saves, sends or hashes a world.
extern template void write(Writer&, const WorldState&);
extern template void read(Reader&, WorldState&);

}  // namespace corvane::json
