#pragma once
// A small hand-built world for the diplomacy tests: land and sea provinces in a
// row (province i centred at (10 i, 0)) with the neighbour links given, owners
// given per province, plain countries with a capital each and divisions placed
// by hand.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim/world/geo.hpp"
#include "sim/world/world.hpp"

namespace corvane::testing {

inline constexpr int sea = -1;
inline constexpr int nobody = -2;

struct DiploWorld {
    Geography geo;
    WorldState w;

    /// `owners[i]`: the owning country of province i, `sea` for a sea zone,
    /// `nobody` for unowned land. Every country's capital is the first province it
    /// owns (province 0 when it owns none). Provinces hold 1000 people each.
    DiploWorld(std::vector<int> owners, std::uint16_t countries, std::vector<std::pair<int, int>> links) {
        for (std::size_t i = 0; i < owners.size(); ++i) {
            ProvinceGeo p;
            p.id = ProvinceId{static_cast<std::uint32_t>(i)};
            p.name = "P" + std::to_string(i);
            p.sea = owners[i] == sea;
            p.terrain = p.sea ? Terrain::Ocean : Terrain::Plains;
            p.centre = Vec2{10.0f * static_cast<float>(i), 0.0f};
            p.cells = 1;
            geo.provinces.push_back(p);
            ProvinceState ps;
            if (owners[i] >= 0) {
                ps.owner = CountryId{static_cast<std::uint16_t>(owners[i])};
                ps.controller = ps.owner;
            }
            if (!p.sea) ps.population = 1000;
            w.provinces.push_back(ps);
        }
        for (const auto& [a, b] : links) {
            geo.provinces[a].neighbours.push_back(ProvinceId{static_cast<std::uint32_t>(b)});
            geo.provinces[b].neighbours.push_back(ProvinceId{static_cast<std::uint32_t>(a)});
        }
        for (ProvinceGeo& p : geo.provinces) std::sort(p.neighbours.begin(), p.neighbours.end());
        for (std::uint16_t c = 0; c < countries; ++c) {
            Country country;
            country.id = CountryId{c};
            country.tag = "C" + std::to_string(c);
            country.name = country.tag;
            country.alive = true;
            country.capital = ProvinceId{0};
            for (std::size_t i = 0; i < owners.size(); ++i) {
                if (owners[i] == c) {
                    country.capital = ProvinceId{static_cast<std::uint32_t>(i)};
                    break;
                }
            }
            w.countries.push_back(country);
        }
        w.date = GameDate::make(1936, 1, 1, 0);
    }

    static CountryId id(int c) { return CountryId{static_cast<std::uint16_t>(c)}; }
    static ProvinceId at(int p) { return ProvinceId{static_cast<std::uint32_t>(p)}; }
    Country& country(int c) { return w.countries[static_cast<std::size_t>(c)]; }
    ProvinceState& province(int p) { return w.provinces[static_cast<std::size_t>(p)]; }

    /// A trained full-strength division of the owner; `size` scales its template's
    /// attack and defence, so that powers compare as the sizes do.
    Division& division(int owner, int location, std::uint64_t size = 1, std::uint32_t training = 0) {
        Division d;
        d.id = DivisionId{w.next_division++};
        d.owner = id(owner);
        d.number = d.id.value + 1;
        d.template_.name = "Infantry";
        d.template_.stats.attack = 30 * size;
        d.template_.stats.defense = 40 * size;
        d.location = at(location);
        d.training = training;
        w.divisions.push_back(d);
        return w.divisions.back();
    }

    void war(int attacker, int defender, std::int64_t since_hours_ago = 0) {
        w.wars.push_back(War{id(attacker), id(defender), GameDate{w.date.hours - since_hours_ago}});
    }
};

}  // namespace corvane::testing
