#pragma once
// Room statistics: what the operators of a game server see of each room in the
// metrics and on the administration pages. A `RoomStats` summarises one room
// (its settings, members, clock, wars and victory scores) and lists its living
// countries, strongest first, as `CountryStat` records.
//
// Both records are output only and are written in two forms with the same keys
// and values: the writer's text in declaration order (`json::write`, the metrics
// document) and the sorted form with the keys of both records in ascending byte
// order (`json::write_sorted`, a room's page document).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "net/room_settings.hpp"
#include "sim/economy/economy.hpp"
#include "sim/base/ids.hpp"

namespace corvane {
struct Geography;
struct WorldState;
}  // namespace corvane

namespace corvane::net::lobby {

/// One living country of a room.
struct CountryStat {
    std::string tag;
    std::string name;
    /// "#rrggbb", lower-case hexadecimal.
    std::string color;
    /// The names of the members who play the country, in player-id order, joined by ", ".
    std::string player;
    /// 3 x factories + provinces + 2 x divisions, saturating.
    std::uint32_t score = 0;
    std::uint32_t factories = 0;
    std::uint32_t provinces = 0;
    std::uint32_t divisions = 0;
    /// The wars of the world in which the country is the attacker or the defender.
    std::uint32_t at_war = 0;

    bool operator==(const CountryStat&) const = default;

    static constexpr std::string_view expecting = "struct CountryStat";
    template <class V>
    void reflect(V& v) {
        v("tag", tag);
        v("name", name);
        v("color", color);
        v("player", player);
        v("score", score);
        v("factories", factories);
        v("provinces", provinces);
        v("divisions", divisions);
        v("at_war", at_war);
    }
};

/// One room.
struct RoomStats {
    std::uint32_t id = 0;
    std::string name;
    /// The owner's name as the room list shows it; empty in matched rooms.
    std::string owner;
    std::uint64_t seed = 0;
    MapSize size = MapSize::Small;
    std::vector<std::string> packs;
    bool started = false;
    /// Year, month (1 to 12) and day (1 to 31) of the world's current hour.
    std::tuple<std::int32_t, std::uint32_t, std::uint32_t> date{1970, 1, 1};
    bool paused = false;
    /// The host's speed, 0 to 4.
    std::uint8_t speed = 0;
    /// (player name, country tag) of each member in player-id order; "" for a
    /// connection without a name and for a spectator's country.
    std::vector<std::pair<std::string, std::string>> members;
    /// Players whose connection dropped and whose country is kept for them.
    std::uint32_t absent = 0;
    /// Checksum mismatches the host answered with a snapshot.
    std::uint32_t desyncs = 0;
    /// Seconds of lobby time since the room became empty; none while it has members.
    std::optional<double> empty_for;
    GameMode mode = GameMode::Free;
    /// Game hours since 1 January 1936 00:00, whatever the content's start date.
    std::int64_t hours = 0;
    /// The living countries by score, highest first; equal scores by tag in byte order.
    std::vector<CountryStat> countries;
    /// (attacker tag, defender tag, war score from the attacker's side) of every
    /// war of the world, in the world's order.
    std::vector<std::tuple<std::string, std::string, std::int64_t>> wars;
    /// (alliance number, objective points) of every alliance number any country
    /// holds, ascending; empty in a game without victory rules.
    std::vector<std::pair<std::uint16_t, std::uint32_t>> victory;
    /// Divisions in the world.
    std::uint32_t divisions = 0;
    /// Battles going on in the world.
    std::uint32_t battles = 0;

    bool operator==(const RoomStats&) const = default;

    static constexpr std::string_view expecting = "struct RoomStats";
    template <class V>
    void reflect(V& v) {
        v("id", id);
        v("name", name);
        v("owner", owner);
        v("seed", seed);
        v("size", size);
        v("packs", packs);
        v("started", started);
        v("date", date);
        v("paused", paused);
        v("speed", speed);
        v("members", members);
        v("absent", absent);
        v("desyncs", desyncs);
        v("empty_for", empty_for);
        v("mode", mode);
        v("hours", hours);
        v("countries", countries);
        v("wars", wars);
        v("victory", victory);
        v("divisions", divisions);
        v("battles", battles);
    }
};

/// A player of a room's host who is a member of the room with a registered
/// connection.
struct MemberFacts {
    /// The connection's player name; none for a connection that has none.
    std::optional<std::string_view> name;
    /// The country the player plays; none for a spectator.
    std::optional<CountryId> country;
};

/// What the lobby knows of a room beside its world, gathered by the caller. The
/// views must outlive the call that reads them; nothing is kept.
struct RoomFacts {
    std::uint32_t id = 0;
    std::string_view name{};
    std::string_view owner_name{};
    const RoomSettings& settings;
    bool started = false;
    /// The host's clock and its checksum mismatches.
    bool paused = false;
    std::uint8_t speed = 0;
    std::uint32_t desyncs = 0;
    /// Lobby time now and when the room became empty, in seconds.
    double now = 0;
    std::optional<double> empty_since{};
    /// Entries of the room's map of absent players.
    std::size_t absent = 0;
    /// The members, in ascending player id.
    std::span<const MemberFacts> members{};
};

/// The statistics of one room whose host's world is `world` on the map `geo`.
/// Reads and changes nothing else; the result owns copies of every text. The
/// world is one that fits its map (as every room's world does, checked when it
/// is restored): the war scores index the countries and capitals of each war.
RoomStats room_stats_of(const RoomFacts& facts, const Geography& geo, const WorldState& world);

/// The strength of every country of the world (index = CountryId) in one pass
/// over the states, provinces and divisions: the same figures as `Power::of`
/// of each country.
std::vector<Power> powers_of(const Geography& geo, const WorldState& world);

}  // namespace corvane::net::lobby
