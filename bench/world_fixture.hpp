/*
 * Supplies two worlds that are each built on first use and then shared as const references.
 * `make_world` fills a WorldState field by field from a fixed-seed Rng, so every run gets the same
 * mid-game world, with sizes taken from the constants below. `new_game` generates a map from
 * explicit parameters and keeps only the scenario's starting state. Because every random value
 * comes from one generator in a fixed order, reordering any draw changes all the values drawn
 * after it.
 */
#pragma once
// The worlds the benchmarks write, checksum and read: the starting world of the
// default new game, and a hand-built mid-game world of 22 countries, 1100 land and
// 140 sea provinces in 250 states, 440 divisions (a quarter of them moving) in 66
// armies, 88 commanders, 22 fleets, wars, battles and offers.

#include <string>

#include "sim/base/rng.hpp"
#include "sim/content/content.hpp"
#include "sim/gen/mapgen.hpp"
#include "sim/gen/scenario.hpp"
#include "sim/world/world.hpp"

namespace corvane::bench {

// These sizes set the lengths of the per-resource, per-equipment, per-field, per-tech and per-ship
// vectors in this hand-built world.
inline constexpr std::uint32_t kCountries = 22;
inline constexpr std::uint32_t kLand = 1100;
inline constexpr std::uint32_t kSea = 140;
inline constexpr std::uint32_t kStates = 250;
inline constexpr std::size_t kResources = 6;
inline constexpr std::size_t kEquipment = 8;
inline constexpr std::size_t kBattalions = 4;
inline constexpr std::size_t kFields = 5;
inline constexpr std::size_t kTechs = 60;
inline constexpr std::size_t kShips = 4;

// Takes the caller's generator by reference, so each template advances the shared sequence, and
// the order of the three calls fixes their values.
inline Template make_template(std::string name, Rng& rng) {
    Template t;
    t.name = std::move(name);
    t.battalions.assign(kBattalions, 0);
    for (auto& b : t.battalions) b = static_cast<std::uint8_t>(rng.below(6));
    t.stats.manpower = 10000 + rng.below(5000);
    t.stats.equipment.assign(kEquipment, 0);
    for (auto& e : t.stats.equipment) e = rng.below(3000);
    t.stats.speed = 4000;
    t.stats.attack = rng.below(200);
    t.stats.defense = rng.below(200);
    t.stats.width = 20;
    t.stats.supply = 12;
    return t;
}

inline WorldState make_world() {
    // This seed drives every draw below. `w.rng` is a separate generator that is only stored in
    // the world and is never drawn from here.
    Rng rng{1936};
    WorldState w;
    w.date = GameDate::make(1937, 6, 14, 9);
    w.rng = Rng{0xC2D0DBA97F4A7C14ULL};
    // Indices below kLand are land and the rest are sea; sea provinces keep a default
    // ProvinceState. Owners cycle, so province 45 goes to country 45 % 22 = 1. About one land
    // province in ten gets a drawn controller, which can still match the owner. A supply value is
    // pushed for every province, so `w.supply` stays parallel to `w.provinces`.
    for (std::uint32_t p = 0; p < kLand + kSea; ++p) {
        ProvinceState s;
        if (p < kLand) {
            s.owner = CountryId{static_cast<std::uint16_t>(p % kCountries)};
            s.controller = rng.below(10) == 0 ? CountryId{static_cast<std::uint16_t>(rng.below(kCountries))} : s.owner;
            s.population = 20000 + rng.below(2000000);
        }
        w.provinces.push_back(s);
        w.supply.push_back(static_cast<std::uint16_t>(rng.below(1001)));
    }
    for (std::uint32_t s = 0; s < kStates; ++s) {
        StateData d;
        d.infrastructure = static_cast<std::uint8_t>(rng.below(6));
        d.civilian_factories = rng.below(12);
        d.military_factories = rng.below(8);
        d.deposits.assign(kResources, 0);
        // Roughly one deposit in three is nonzero.
        for (auto& x : d.deposits) x = rng.below(3) == 0 ? rng.below(40) : 0;
        d.research_institutes = rng.below(3);
        w.states.push_back(d);
        w.rail.push_back(RailEntry{CountryId{static_cast<std::uint16_t>(s % kCountries)},
                                   static_cast<std::uint16_t>(rng.below(400))});
    }
    for (std::uint16_t c = 0; c < kCountries; ++c) {
        Country k;
        k.id = CountryId{c};
        // 10 + c gives two-digit tags, C10 through C31.
        k.tag = "C" + std::to_string(10 + c);
        k.name = "Country of " + std::to_string(c);
        k.color = {static_cast<std::uint8_t>(rng.below(256)), static_cast<std::uint8_t>(rng.below(256)),
                   static_cast<std::uint8_t>(rng.below(256))};
        // Province c is land owned by country c, since c < 22 = kCountries, so each capital lies
        // in its own country.
        k.capital = ProvinceId{c};
        k.alive = true;
        k.ai = true;
        Economy& e = k.economy;
        e.stockpile.assign(kResources, 0);
        for (auto& x : e.stockpile) x = rng.below(100000);
        e.income.assign(kResources, 37);
        e.demand.assign(kResources, 41);
        e.short_.assign(kResources, false);
        e.equipment.assign(kEquipment, 0);
        for (auto& x : e.equipment) x = rng.below(50000);
        e.lines.assign(kEquipment, ProductionLine{.factories = 3, .efficiency = 512, .progress = 12345});
        e.level.assign(kEquipment, 1000000);
        e.quality.assign(kEquipment, 1000);
        // Three queued projects per country with progress 0, 4000 and 8000.
        for (std::uint32_t q = 0; q < 3; ++q) e.construction.push_back({ConstructionId{1}, StateId{c}, 4000u * q});
        k.military.manpower = 400000;
        k.military.templates = {make_template("Infantry", rng), make_template("Motorized", rng),
                                make_template("Armored", rng)};
        Research& r = k.research;
        r.allocation.assign(kFields, 200);
        r.project.assign(kFields, std::nullopt);
        // Only the first field has a project; the others stay empty.
        r.project[0] = TechId{4};
        r.progress.assign(kTechs, 0);
        r.target.assign(kTechs, 0);
        r.done.assign(kTechs, false);
        r.excluded.assign(kTechs, false);
        for (std::uint32_t i = 0; i < 3; ++i) {
            r.scientists.push_back(Scientist{r.next_scientist++, "Scientist " + std::to_string(i),
                                             static_cast<std::uint16_t>(i), 2, 1000, std::uint16_t{0}});
        }
        k.home.consumer_share = 300;
        w.countries.push_back(std::move(k));
    }
    for (std::uint16_t c = 0; c < kCountries; ++c) {
        for (std::uint32_t a = 0; a < 3; ++a) {
            // Ids come from the world's running counters, so each army and commander gets a
            // distinct id.
            const ArmyId army{w.next_army++};
            const CommanderId boss{w.next_commander++};
            Army& raised = w.armies.emplace_back();
            raised.id = army;
            raised.owner = CountryId{c};
            raised.number = a + 1;
            raised.commander = boss;
            raised.order.emplace(orders::Advance{ProvinceId{rng.below(kLand)}});
            w.commanders.push_back(Commander{boss, CountryId{c}, "General " + std::to_string(boss.value), 50,
                                             {2, 3, 1, 4}, 100, army});
            const std::uint32_t count = a == 0 ? 8 : 6;  // 20 divisions per country
            for (std::uint32_t d = 0; d < count; ++d) {
                // The new division is taken as `w.divisions.back()`. About one in four is then
                // given a two-province movement.
                w.spawn_division(CountryId{c}, rng.below(3), ProvinceId{rng.below(kLand)}, 0);
                Division& div = w.divisions.back();
                div.army = army;
                if (rng.below(4) == 0) {
                    div.movement = Movement{{ProvinceId{rng.below(kLand)}, ProvinceId{rng.below(kLand)}}, 700};
                }
            }
        }
        // With the three army commanders this makes four per country, 88 in all.
        w.commanders.push_back(Commander{CommanderId{w.next_commander++}, CountryId{c}, "Free General", 30,
                                         {1, 1, 1, 1}, 0, std::nullopt});
        Fleet f;
        f.id = FleetId{w.next_fleet++};
        f.owner = CountryId{c};
        f.number = 1;
        // The offset of kLand places every fleet in the sea range.
        f.location = ProvinceId{kLand + rng.below(kSea)};
        f.ships.assign(kShips, 3);
        f.wear.assign(kShips, 0);
        w.fleets.push_back(f);
    }
    // c takes the values 0, 2, 4 and 6, giving four wars (0–1, 2–3, 4–5, 6–7). Each has a battle
    // at province c between DivisionId c and DivisionId c + 20, plus an assault tactic for the
    // attacker.
    for (std::uint16_t c = 0; c + 1 < 8; c += 2) {
        w.wars.push_back(War{CountryId{c}, CountryId{static_cast<std::uint16_t>(c + 1)}, GameDate{1000}});
        w.battles.push_back(Battle{ProvinceId{c}, {DivisionId{c}}, {DivisionId{static_cast<std::uint32_t>(c + 20)}}});
        w.tactics.push_back(BattleTactic{CountryId{c}, ProvinceId{c}, Tactic::Assault, GameDate{1000}});
    }
    w.trades.push_back(TradeDeal{CountryId{3}, CountryId{9}, ResourceId{2}, 20, 20});
    w.pacts.push_back(Pact{CountryId{4}, CountryId{12}, GameDate{99999}});
    w.peace_offers.push_back(PeaceOffer{CountryId{1}, CountryId{0}, PeaceTerms::White, GameDate{5000}});
    return w;
}

inline const WorldState& mid_game() {
    static const WorldState w = make_world();
    return w;
}

inline const WorldState& new_game() {
    // The content and geography are locals of this lambda; only the resulting WorldState outlives
    // it.
    static const WorldState w = [] {
        const auto content = content::Content::base();
        const MapGenParams params{1936, 1600, 800, 0.42f, 1100, 140, 22, std::nullopt};
        const Geography geo = mapgen::generate(params, *content);
        return scenario::initial_state(geo, *content);
    }();
    return w;
}

}  // namespace corvane::bench
