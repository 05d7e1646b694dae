/*
 * Builds two read-only dictionaries for scripts: the victory panel, from the world's victory
 * rules, objectives and alliance scores, and a guide digest for one country. guide_info first
 * scores every living country with score_of and sorts them to get rank and leader. It then reads
 * the country's industry, construction queue, divisions, armies and wars. Last, it picks a target
 * among its neighbours from the same score table. The CorvaneGame methods at the end only pass the
 * game's geography, content and state to these functions.
 */
#include "ext/guide.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <variant>
#include <vector>

#include "ext/economy_views.hpp"
#include "ext/game.hpp"
#include "ext/views.hpp"
#include "sim/content/content.hpp"
#include "sim/diplomacy/diplomacy.hpp"
#include "sim/diplomacy/victory.hpp"
#include "sim/economy/economy.hpp"
#include "sim/world/geo.hpp"
#include "sim/world/world.hpp"

namespace corvane::ext::guide {

using engine::Array;
using engine::Dictionary;

namespace {

/// The strength score of a country's power: 3 x factories + provinces + 2 x
/// divisions, wrapping as unsigned 32-bit arithmetic does.
std::uint32_t score_of(const Power& p) {
    // Example: 4 factories, 10 provinces and 3 divisions give 3*4 + 10 + 2*3 = 28.
    return static_cast<std::uint32_t>(3u * p.factories + p.provinces + 2u * p.divisions);
}

/// The outcome as the victory panel shows it: the winning alliance, 0 for a
/// draw, -1 while the game runs.
std::int64_t winner_of(const std::optional<Outcome>& outcome) {
    if (!outcome) return -1;
    // A finished outcome that is not Won counts as a draw, so it falls through to 0.
    if (const auto* won = std::get_if<victory::Won>(&*outcome)) return won->alliance;
    return 0;
}

}  // namespace

Dictionary victory_info(const Geography& geo, const WorldState& world) {
    // Without victory rules the panel is an empty Dictionary.
    if (!world.victory) return {};
    const Victory& v = *world.victory;

    Array objectives;
    for (const Objective& o : v.objectives) {
        // The alliance of the province's controller; nobody's without either.
        std::int64_t holder = -1;
        const std::optional<CountryId> controller = world.province(o.province).controller;
        if (controller) holder = views::or_none(world.country(*controller).alliance);
        Dictionary d;
        d.set("province", o.province.value);
        d.set("points", o.points);
        d.set("holder", holder);
        d.set("pos", views::centre(geo, o.province));
        objectives.push_back(std::move(d));
    }
    Dictionary scores;
    // Scores are computed from the current world on each call, with one entry per alliance number.
    for (const AllianceScore& s : v.scores(world)) scores.set(s.alliance, s.points);

    // Hours left taken wide: a deadline saturated at the last hour minus a date
    // before 1970 would pass the 64-bit range.
    const __int128 hours_left = static_cast<__int128>(v.deadline.hours) - world.date.hours;
    // A passed deadline is clamped to 0 before dividing, and integer division drops partial days,
    // so 47 hours left gives 1 day.
    const auto days_left = static_cast<std::int64_t>(std::max<__int128>(0, hours_left) / 24);

    Dictionary out;
    out.set("objectives", std::move(objectives));
    out.set("scores", std::move(scores));
    out.set("days_left", days_left);
    out.set("winner", winner_of(v.outcome));
    out.set("win_permille", v.win_permille);
    return out;
}

Dictionary guide_info(const Geography& geo, const content::Content& content, const WorldState& world,
                      std::int64_t id) {
    // Negative ids and ids past the country table give an empty Dictionary instead of failing.
    if (id < 0) return {};
    const CountryId country = views::narrow<CountryId>(id);
    if (country.index() >= world.countries.size()) return {};
    const Country& self = world.countries[country.index()];

    // Every living country's score and factories; the dead count 0 wherever looked up.
    std::vector<std::uint32_t> score(world.countries.size(), 0);
    std::vector<std::pair<std::uint32_t, CountryId>> ranking;
    std::uint64_t world_factories = 0;
    std::uint64_t own_factories = 0;
    // One pass fills the score table, the ranking pairs and both factory totals, so Power::of runs
    // once per living country.
    for (const Country& c : world.countries) {
        if (!c.alive) continue;
        const Power p = Power::of(geo, world, c.id);
        score[c.id.index()] = score_of(p);
        ranking.emplace_back(score[c.id.index()], c.id);
        world_factories += p.factories;
        if (c.id == country) own_factories = p.factories;
    }
    // Greater score first; on equal scores the greater id first.
    std::sort(ranking.begin(), ranking.end(), [](const auto& a, const auto& b) { return a > b; });
    std::int64_t rank = 0;
    for (std::size_t i = 0; i < ranking.size(); ++i) {
        // Rank is the 1-based position in the sorted ranking. A dead country is not ranked and
        // keeps rank 0.
        if (ranking[i].second == country) rank = static_cast<std::int64_t>(i) + 1;
    }
    // A dead country reads 0 here, because only living entries are ever written.
    const std::uint32_t own_score = score[country.index()];

    // Idle military factories and the nearest finished construction.
    const std::vector<StateId> held = economy::held_states(geo, world, country);
    const Industry industry = economy::country_industry(world, country, held);
    const std::uint32_t assigned = self.economy.assigned_factories();
    // Military factories not assigned to anything, floored at 0 when more are assigned than the
    // industry counts.
    const std::int64_t idle_military = std::max<std::int64_t>(0, std::int64_t{industry.military} - assigned);
    std::int64_t next_build = -1;
    for (const std::int64_t days :
         views::construction_estimates(content, self.economy.construction, industry.available_civilian())) {
        // Negative estimates are skipped, and with no non-negative one next_build stays -1.
        // Estimates {-1, 12, 5} give 5.
        if (days >= 0 && (next_build < 0 || days < next_build)) next_build = days;
    }

    // Divisions without an army, and armies with divisions but no order.
    std::int64_t unassigned = 0;
    std::vector<ArmyId> manned;
    for (const Division& d : world.divisions) {
        if (d.owner != country) continue;
        if (!d.army) {
            ++unassigned;
        } else {
            manned.push_back(*d.army);
        }
    }
    // Sorted so that each army below needs only a binary search over the ids of armies holding at
    // least one of the country's divisions. Duplicate ids do not change the answer.
    std::sort(manned.begin(), manned.end());
    std::int64_t idle_armies = 0;
    for (const Army& a : world.armies) {
        // An army is idle only when it belongs to the country, has no order and holds at least one
        // division.
        if (a.owner == country && !a.order && std::binary_search(manned.begin(), manned.end(), a.id)) ++idle_armies;
    }

    Array wars;
    for (const CountryId enemy : world.enemies_of(country)) {
        wars.push_back(Dictionary{{"enemy", enemy.value}, {"score", diplomacy::war_score(world, country, enemy)}});
    }

    // The weakest neighbour the country is free to turn on; ties to the lower id.
    std::optional<CountryId> target;
    for (const CountryId n : diplomacy::neighbours(geo, world, country)) {
        const std::optional<std::uint16_t>& ours = self.alliance;
        const std::optional<std::uint16_t>& theirs = world.countries[n.index()].alliance;
        // Neighbours at war with the country, sharing its alliance, under a pact or in a truce are
        // skipped. The alliance test excludes only when both alliances are set.
        if (world.at_war(country, n) || (ours && theirs && *ours == *theirs) || diplomacy::pact(world, country, n) ||
            diplomacy::truce(world, country, n))
            continue;
        // Strict less-than keeps the earlier neighbour when two scores are equal.
        if (!target || score[n.index()] < score[target->index()]) target = n;
    }
    // Own score per thousand of the target's score, with the divisor floored at 1 so a zero-score
    // target cannot divide by zero. 28 against 14 gives 2000. Without a target it is 0.
    const std::int64_t target_ratio =
        target ? static_cast<std::int64_t>(std::uint64_t{own_score} * 1000 /
                                           std::max<std::uint64_t>(1, score[target->index()]))
               : 0;

    Dictionary out;
    out.set("rank", rank);
    out.set("of", ranking.size());
    out.set("score", own_score);
    // With no living country the leader is -1 and the leader score 0. Otherwise both come from the
    // head of the sorted ranking.
    out.set("leader", ranking.empty() ? -1 : std::int64_t{ranking.front().second.value});
    out.set("leader_score", ranking.empty() ? 0 : ranking.front().first);
    // Factory share in permille with the divisor floored at 1, so 30 of 120 factories gives 250.
    out.set("share", own_factories * 1000 / std::max<std::uint64_t>(1, world_factories));
    out.set("idle_military", idle_military);
    out.set("queue", self.economy.construction.size());
    out.set("next_build_days", next_build);
    out.set("unassigned", unassigned);
    out.set("idle_armies", idle_armies);
    // at_war is read before wars is moved into the Dictionary.
    const bool at_war = !wars.empty();
    out.set("wars", std::move(wars));
    out.set("at_war", at_war);
    out.set("target", views::or_none(target));
    out.set("target_ratio", target_ratio);
    return out;
}

}  // namespace corvane::ext::guide

namespace corvane::ext {

// ---------------------------------------------------------------- module lib: victory view

Dictionary CorvaneGame::victory_info() const { return guide::victory_info(sim->geo, sim->state); }

// ---------------------------------------------------------------- module guide

Dictionary CorvaneGame::guide_info(std::int64_t country) const {
    // The guide reads the content only for the construction estimates.
    return guide::guide_info(sim->geo, *sim->content, sim->state, country);
}

}  // namespace corvane::ext
