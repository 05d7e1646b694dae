#include "net/lobby/stats.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <string>

#include "core/arith.hpp"
#include "sim/diplomacy/diplomacy.hpp"
#include "sim/diplomacy/victory.hpp"
#include "sim/base/date.hpp"
#include "sim/world/geo.hpp"
#include "sim/world/world.hpp"

namespace corvane::net::lobby {

namespace {

constexpr std::uint32_t u32_max = std::numeric_limits<std::uint32_t>::max();

/// A count narrowed into a 32-bit field, saturating.
std::uint32_t saturate_u32(std::uint64_t v) { return v > u32_max ? u32_max : static_cast<std::uint32_t>(v); }

/// a - b, saturating at the ends of the signed 64-bit range.
std::int64_t sat_sub_i64(std::int64_t a, std::int64_t b) {
    std::int64_t r;
    if (!__builtin_sub_overflow(a, b, &r)) return r;
    return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

/// "#rrggbb" in lower-case hexadecimal.
std::string color_text(const std::array<std::uint8_t, 3>& rgb) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text(7, '#');
    for (std::size_t i = 0; i < 3; ++i) {
        text[1 + 2 * i] = digits[rgb[i] >> 4];
        text[2 + 2 * i] = digits[rgb[i] & 0xf];
    }
    return text;
}

/// The country's tag; empty for an id past the countries.
std::string_view tag_of(const WorldState& world, CountryId country) {
    return country.index() < world.countries.size() ? std::string_view(world.countries[country.index()].tag)
                                                    : std::string_view();
}

/// A player who plays a country and has a name.
struct Playing {
    CountryId country;
    std::string_view name;
};

/// The living countries of the world, strongest first, with the names of the
/// members who play them.
std::vector<CountryStat> country_stats(const Geography& geo, const WorldState& world,
                                       std::span<const MemberFacts> members) {
    std::vector<Playing> playing;
    for (const MemberFacts& m : members) {
        if (m.name && m.country) playing.push_back(Playing{*m.country, *m.name});
    }

    const std::vector<Power> powers = powers_of(geo, world);
    // A war counts once for each of its two sides.
    std::vector<std::uint32_t> wars(world.countries.size(), 0);
    const auto count_war = [&wars](CountryId side) {
        if (side.index() < wars.size()) wars[side.index()] = sat_add<std::uint32_t>(wars[side.index()], 1);
    };
    for (const War& w : world.wars) {
        count_war(w.attacker);
        if (w.defender != w.attacker) count_war(w.defender);
    }

    // The living countries ordered first, by score and tag, so that the records
    // are built in place and never moved: a stable sort of (score, id) keys.
    struct Ranked {
        std::uint32_t score;
        std::size_t index;
    };
    std::vector<Ranked> ranking;
    for (std::size_t i = 0; i < world.countries.size(); ++i) {
        if (!world.countries[i].alive) continue;
        const Power& p = powers[i];
        ranking.push_back(
            Ranked{saturate_u32(3 * std::uint64_t{p.factories} + p.provinces + 2 * std::uint64_t{p.divisions}), i});
    }
    std::stable_sort(ranking.begin(), ranking.end(), [&world](const Ranked& a, const Ranked& b) {
        if (a.score != b.score) return a.score > b.score;
        return world.countries[a.index].tag < world.countries[b.index].tag;  // byte order
    });

    std::vector<CountryStat> stats(ranking.size());
    for (std::size_t k = 0; k < ranking.size(); ++k) {
        const std::size_t i = ranking[k].index;
        const Country& c = world.countries[i];
        const CountryId id{static_cast<std::uint16_t>(i)};
        const Power& p = powers[i];
        CountryStat& s = stats[k];
        s.tag = c.tag;
        s.name = c.name;
        s.color = color_text(c.color);
        for (const Playing& player : playing) {
            if (player.country != id) continue;
            if (!s.player.empty()) s.player += ", ";
            s.player += player.name;
        }
        s.score = ranking[k].score;
        s.factories = p.factories;
        s.provinces = p.provinces;
        s.divisions = p.divisions;
        s.at_war = wars[i];
    }
    return stats;
}

}  // namespace

std::vector<Power> powers_of(const Geography& geo, const WorldState& world) {
    const std::size_t countries = world.countries.size();
    std::vector<Power> powers(countries);
    // Factories of the held states: those whose seat province the country both
    // owns and controls. States or seats outside the lists are held by nobody.
    const std::size_t states = std::min(geo.states.size(), world.states.size());
    for (std::size_t s = 0; s < states; ++s) {
        const std::size_t seat = geo.states[s].seed.index();
        if (seat >= world.provinces.size()) continue;
        const ProvinceState& p = world.provinces[seat];
        if (!p.owner || p.controller != p.owner || p.owner->index() >= countries) continue;
        const StateData& data = world.states[s];
        Power& power = powers[p.owner->index()];
        power.factories = saturate_u32(std::uint64_t{power.factories} + data.civilian_factories +
                                       data.military_factories);
    }
    // Provinces owned, whoever controls them.
    for (const ProvinceState& p : world.provinces) {
        if (!p.owner || p.owner->index() >= countries) continue;
        Power& power = powers[p.owner->index()];
        power.provinces = sat_add<std::uint32_t>(power.provinces, 1);
    }
    // Divisions that have finished training.
    for (const Division& d : world.divisions) {
        if (d.training != 0 || d.owner.index() >= countries) continue;
        Power& power = powers[d.owner.index()];
        power.divisions = sat_add<std::uint32_t>(power.divisions, 1);
    }
    return powers;
}

RoomStats room_stats_of(const RoomFacts& facts, const Geography& geo, const WorldState& world) {
    RoomStats r;
    r.id = facts.id;
    r.name = facts.name;
    r.owner = facts.owner_name;
    r.seed = facts.settings.seed;
    r.size = facts.settings.size;
    r.packs = facts.settings.packs;
    r.started = facts.started;
    const Ymd ymd = world.date.ymd();
    r.date = {ymd.year, ymd.month, ymd.day};
    r.paused = facts.paused;
    r.speed = facts.speed;
    r.members.reserve(facts.members.size());
    for (const MemberFacts& m : facts.members) {
        r.members.emplace_back(m.name.value_or(std::string_view()),
                               m.country ? tag_of(world, *m.country) : std::string_view());
    }
    r.absent = saturate_u32(facts.absent);
    r.desyncs = facts.desyncs;
    if (facts.empty_since) r.empty_for = facts.now - *facts.empty_since;
    r.mode = facts.settings.mode;
    r.hours = sat_sub_i64(world.date.hours, GameDate::make(1936, 1, 1, 0).hours);
    r.countries = country_stats(geo, world, facts.members);
    r.wars.reserve(world.wars.size());
    for (const War& w : world.wars) {
        r.wars.emplace_back(tag_of(world, w.attacker), tag_of(world, w.defender),
                            diplomacy::war_score(world, w.attacker, w.defender));
    }
    if (world.victory) {
        for (const AllianceScore& s : world.victory->scores(world)) {
            r.victory.emplace_back(s.alliance, saturate_u32(s.points));
        }
    }
    r.divisions = saturate_u32(world.divisions.size());
    r.battles = saturate_u32(world.battles.size());
    return r;
}

}  // namespace corvane::net::lobby
