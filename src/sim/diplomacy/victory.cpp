/*
 * Sets up the game's victory conditions and decides them day by day. Each set-up (front,
 * coalition, operation) starts from the alliance capitals, adds more objective provinces by its
 * own rule, and installs the list in world.victory with a deadline and a win share in per mille.
 * The daily check awards the game to an alliance holding enough objective points, then to the last
 * alliance standing, or at the deadline to the sole points leader or a draw. It records the
 * outcome once and afterwards does nothing.
 */
#include "sim/diplomacy/victory.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "core/floats.hpp"
#include "sim/world/event.hpp"
#include "sim/world/geo.hpp"
#include "sim/world/world.hpp"

namespace corvane {

namespace {

/// Points a captured capital is worth; every other objective is worth one.
constexpr std::uint32_t capital_points = 3;

/// The alliance number of a province's controller, if it has one.
std::optional<std::uint16_t> holder(const WorldState& world, ProvinceId province) {
    const std::optional<CountryId>& controller = world.province(province).controller;
    if (!controller) return std::nullopt;
    // An uncontrolled province, or one whose controller has no alliance number, gives no holder.
    return world.country(*controller).alliance;
}

/// Objectives in set-up order, with a per-province mark so that no province is
/// taken twice.
struct ObjectiveList {
    std::vector<Objective> list;
    std::vector<bool> taken;

    // The marks are indexed by province index, so every province added must lie below the count
    // given here.
    explicit ObjectiveList(std::size_t provinces) : taken(provinces, false) {}

    bool has(ProvinceId p) const { return taken[p.index()]; }
    void add(ProvinceId p, std::uint32_t points) {
        list.push_back(Objective{p, points});
        taken[p.index()] = true;
    }
};

/// The capital of every living country with an alliance number, in id order.
ObjectiveList capitals(const WorldState& world) {
    ObjectiveList out(world.provinces.size());
    for (const Country& c : world.countries) {
        // Dead countries and countries without an alliance number contribute no capital.
        if (c.alive && c.alliance) out.add(c.capital, capital_points);
    }
    return out;
}

void install(WorldState& world, ObjectiveList objectives, GameDate deadline, std::uint32_t win_permille) {
    // The outcome starts empty, so daily begins judging the new conditions.
    world.victory = Victory{std::move(objectives.list), deadline, std::nullopt, win_permille};
}

}  // namespace

namespace victory {

GameDate days_later(GameDate now, std::uint64_t days) {
    // 128 bits hold any days * 24, and the result saturates at the last hour instead of wrapping.
    const __int128 at = static_cast<__int128>(now.hours) + static_cast<__int128>(days) * 24;
    constexpr std::int64_t last = std::numeric_limits<std::int64_t>::max();
    return GameDate{at > last ? last : static_cast<std::int64_t>(at)};
}

std::vector<Event> daily(WorldState& world) {
    // Once an outcome is recorded, later days return no events.
    if (!world.victory || world.victory->outcome) return {};
    Victory& v = *world.victory;
    const std::vector<AllianceScore> scores = v.scores(world);
    std::uint64_t total = 0;
    for (const Objective& o : v.objectives) total += o.points;

    std::optional<Outcome> outcome;
    if (!scores.empty() && total > 0) {
        for (const AllianceScore& s : scores) {
            // Example: with 20 points in all and 700 per mille, 14 points win (14000 >= 14000) and
            // 13 do not; the first qualifying alliance in the order of scores wins.
            if (static_cast<unsigned __int128>(s.points) * 1000 >= static_cast<unsigned __int128>(total) * v.win_permille) {
                outcome = Won{s.alliance};
                break;
            }
        }
    }
    if (!outcome) {
        // The last alliance standing: exactly one number carried by a living country.
        std::optional<std::uint16_t> standing;
        bool several = false;
        for (const Country& c : world.countries) {
            if (!c.alive || !c.alliance) continue;
            if (standing && *standing != *c.alliance) several = true;
            standing = c.alliance;
        }
        // No living country with a number, or two different numbers among them, gives no winner
        // here.
        if (standing && !several) outcome = Won{*standing};
    }
    if (!outcome) {
        // Before the deadline the game simply continues.
        if (world.date < v.deadline) return {};
        std::uint64_t best = 0;
        for (const AllianceScore& s : scores) best = std::max(best, s.points);
        std::optional<std::uint16_t> leader;
        std::size_t leaders = 0;
        for (const AllianceScore& s : scores) {
            if (s.points == best) {
                leader = s.alliance;
                ++leaders;
            }
        }
        // A tie for the top score, or no scores at all, ends in a draw; a single leader wins even
        // with 0 points.
        outcome = leaders == 1 ? Outcome{Won{*leader}} : Outcome{Draw{}};
    }
    v.outcome = outcome;
    // The outcome is stored before the event is returned, so exactly one GameOver is reported.
    return {ev::GameOver{*outcome}};
}

GameDate front(const Geography& geo, WorldState& world, std::uint64_t days) {
    ObjectiveList objectives = capitals(world);
    for (const StateGeo& s : geo.states) {
        // State seeds held by a country with an alliance number, and not already capitals, are
        // worth one point each.
        if (!objectives.has(s.seed) && holder(world, s.seed)) objectives.add(s.seed, 1);
    }
    const GameDate deadline = days_later(world.date, days);
    install(world, std::move(objectives), deadline, 700);
    return deadline;
}

GameDate coalition(const Geography& geo, WorldState& world, std::uint64_t days) {
    // Each country gets its own number, id + 1000, so every country starts in an alliance of one.
    for (Country& c : world.countries) c.alliance = static_cast<std::uint16_t>(c.id.value + 1000);
    // Opening alliances lets check_alliance accept joins.
    world.alliances_open = true;
    const GameDate deadline = front(geo, world, days);
    // front has already installed the victory with 700, so the win share is lowered afterwards.
    world.victory->win_permille = 600;
    return deadline;
}

void operation(const Geography& geo, WorldState& world, std::uint64_t days) {
    ObjectiveList objectives = capitals(world);
    std::vector<std::uint16_t> numbers;
    for (const Country& c : world.countries) {
        // Numbers are gathered from dead countries too, so their alliances also get objectives.
        if (c.alliance) numbers.push_back(*c.alliance);
    }
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());

    constexpr std::uint32_t unreached = std::numeric_limits<std::uint32_t>::max();
    const std::size_t n = std::min(geo.provinces.size(), world.provinces.size());
    std::vector<std::uint32_t> hops(n);
    std::vector<ProvinceId> queue;
    queue.reserve(n);
    std::vector<std::pair<std::uint32_t, ProvinceId>> candidates;
    for (const std::uint16_t m : numbers) {
        // Land hops from every land province held by another alliance.
        std::fill(hops.begin(), hops.end(), unreached);
        queue.clear();
        for (std::size_t p = 0; p < n; ++p) {
            const ProvinceId id{static_cast<std::uint32_t>(p)};
            if (geo.provinces[p].sea) continue;
            const std::optional<std::uint16_t> number = holder(world, id);
            // Land held by no alliance is not a starting point.
            if (number && *number != m) {
                hops[p] = 0;
                queue.push_back(id);
            }
        }
        for (std::size_t head = 0; head < queue.size(); ++head) {
            const ProvinceId at = queue[head];
            for (const ProvinceId next : geo.provinces[at.index()].neighbours) {
                // Neighbours beyond the table, sea zones and provinces already reached are
                // skipped, so each province is queued once at its shortest distance.
                if (next.index() >= n || geo.provinces[next.index()].sea || hops[next.index()] != unreached) continue;
                hops[next.index()] = hops[at.index()] + 1;
                queue.push_back(next);
            }
        }
        candidates.clear();
        for (const StateGeo& s : geo.states) {
            // Only seeds this alliance holds are candidates; capitals are already objectives and
            // are left out.
            if (holder(world, s.seed) == m && !objectives.has(s.seed)) candidates.emplace_back(hops[s.seed.index()], s.seed);
        }
        // Sorting by distance, then id, puts the seeds nearest the enemy first; unreached seeds
        // carry the maximum and come last.
        std::sort(candidates.begin(), candidates.end());
        // At most three seeds per alliance are added.
        for (std::size_t i = 0; i < candidates.size() && i < 3; ++i) objectives.add(candidates[i].second, 1);
    }
    // 1000 per mille means an alliance must hold every point to win before the deadline.
    install(world, std::move(objectives), days_later(world.date, days), 1000);
}

// The key keeps three decimal places: 1.25 gives 1250.
std::int64_t west_east_key(float x) {
    // std::round is exact and rounds halves away from zero; NaN stays NaN and
    // the saturating conversion makes it 0.
    return sat_cast<std::int64_t>(std::round(x * 1000.0f));
}

}  // namespace victory

}  // namespace corvane
