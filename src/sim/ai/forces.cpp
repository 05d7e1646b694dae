// The computer player's forces: the frontier, recruiting, armies, defence,
// attacks and the monthly war choice. Every step reads the world as it stood
// when the day's call began (through the call's Survey) and only appends
// commands; recruiting and the war choice are the only ones that draw.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/arith.hpp"
#include "sim/ai/ai.hpp"
#include "sim/base/date.hpp"
#include "sim/content/content.hpp"
#include "sim/diplomacy/diplomacy.hpp"
#include "sim/economy/economy.hpp"
#include "sim/war/military.hpp"
#include "sim/war/war.hpp"
#include "sim/world/command.hpp"
#include "sim/world/geo.hpp"
#include "sim/world/world.hpp"

namespace corvane::ai {

namespace {

using u128 = unsigned __int128;

/// A country never aims at more divisions than this.
constexpr std::uint64_t max_goal = 60;
/// 30 % of 2^32, rounded up: the chance of an armoured recruit.
constexpr std::uint32_t armored_below = 1'288'490'189;
/// 15 % of 2^32, rounded up: the monthly chance of a war.
constexpr std::uint32_t war_below = 644'245'095;
/// 1936-04-01 00:00: no computer-run country starts a war before.
constexpr std::int64_t first_war_hour = -295'872;
/// Defence moves a country makes a day at most.
constexpr std::uint32_t max_defense_moves = 12;

/// Where a division is going: the end of its path, or where it stands.
ProvinceId destination(const Division& d) { return military::walking(d.movement) ? d.movement->path.back() : d.location; }

/// The entry of the province in a frontier (ascending), or none.
std::optional<std::size_t> entry_of(std::span<const FrontierEntry> frontier, ProvinceId p) {
    // Binary search by province id, which works only because `frontier` and `frontiers` build
    // their lists in ascending province order. For example, with provinces {3, 7, 9}, p = 7 gives
    // entry 1, while p = 8 lands on 9 and gives none.
    const auto at = std::lower_bound(frontier.begin(), frontier.end(), p,
                                     [](const FrontierEntry& e, ProvinceId q) { return e.province < q; });
    // Landing past the end, or on a different province, means p is not a frontier province of this
    // list.
    if (at == frontier.end() || at->province != p) return std::nullopt;
    return static_cast<std::size_t>(at - frontier.begin());
}

/// Squared distance of two province centres, as `Geography::dist2` gives it,
/// from the route graph's integer centres when the map has them.
std::uint64_t dist2(const Geography& geo, ProvinceId a, ProvinceId b) {
    const RouteGraph& r = geo.routes;
    // The route graph's centres are used only when they cover every province of the map; otherwise
    // every pair goes through the geography's own distance.
    if (!r.covers(geo.provinces.size())) return geo.dist2(a, b);
    // The `.at` calls throw on a province index outside the graph's coordinate vectors instead of
    // reading past them.
    return dist2_milli(r.x.at(a.index()), r.y.at(a.index()), r.x.at(b.index()), r.y.at(b.index()));
}

// -- Recruiting.

/// Every battalion type the template uses is researched (or needs nothing).
bool available(const content::Content& content, const Research& research, const Template& t) {
    // The battalion list is indexed by battalion type and holds a count per type.
    for (std::size_t i = 0; i < t.battalions.size(); ++i) {
        // A type the template does not use (count zero) needs no research.
        if (t.battalions[i] == 0) continue;
        // A type with no entry in `battalion_tech` is passed as no technology, which `tech_done`
        // counts as researched.
        if (!tech_done(research, i < content.battalion_tech.size() ? content.battalion_tech[i] : std::nullopt))
            return false;
    }
    return true;
}

/// Twice the people and one and a half times the equipment of a full division are at hand.
bool affordable(const Country& country, const Template& t) {
    // The product is widened to 128 bits so that doubling a very large manpower need cannot wrap.
    // A need of 10000 requires 20000 at hand.
    if (u128{country.military.manpower} < u128{t.stats.manpower} * 2) return false;
    const std::vector<std::uint64_t>& stock = country.economy.equipment;
    // Only the equipment types that both the template and the stock list are compared.
    const std::size_t n = std::min(t.stats.equipment.size(), stock.size());
    for (std::size_t i = 0; i < n; ++i) {
        // The integer division rounds down: a need of 7 gives 7 * 3 / 2 = 10, so a stock of 10 is
        // enough.
        if (u128{stock[i]} < u128{t.stats.equipment[i]} * 3 / 2) return false;
    }
    return true;
}

/// The first available template of the role, by position.
std::optional<std::uint32_t> first_of_role(const content::Content& content, const Country& country,
                                           content::TemplateRole role) {
    const std::vector<Template>& templates = country.military.templates;
    // Templates are scanned in list order. The returned index is the template's position, which is
    // what `RecruitDivision` carries.
    for (std::size_t i = 0; i < templates.size(); ++i) {
        if (templates[i].role == role && available(content, country.research, templates[i]))
            return static_cast<std::uint32_t>(i);
    }
    return std::nullopt;
}

// -- Attacks.

/// The divisions in the province whose owner is at war with the country.
template <class F>
void for_each_enemy(const WorldState& world, const Survey& survey, CountryId country, ProvinceId p, F&& f) {
    // Reads the call's snapshot of divisions and wars, so divisions ordered to move earlier in the
    // same call are still found where they stood.
    for (const std::uint32_t i : survey.divisions_at(p)) {
        const Division& d = world.divisions[i];
        // Divisions there of countries not at war with the country (allies of the enemy included)
        // are left out of the sum the caller builds.
        if (survey.at_war(country, d.owner)) f(d);
    }
}

// The same test as `for_each_enemy`, but it stops at the first enemy division found.
bool enemy_in(const WorldState& world, const Survey& survey, CountryId country, ProvinceId p) {
    for (const std::uint32_t i : survey.divisions_at(p)) {
        if (survey.at_war(country, world.divisions[i].owner)) return true;
    }
    return false;
}

}  // namespace

bool at_war(const WorldState& world, CountryId country) {
    // Scans the war list directly rather than a Survey, so it serves callers that have none; both
    // sides of a war count.
    return std::any_of(world.wars.begin(), world.wars.end(),
                       [country](const War& w) { return w.attacker == country || w.defender == country; });
}

bool tech_done(const Research& research, const std::optional<TechId>& tech) {
    // A technology whose index lies beyond the `done` flags counts as not researched.
    return !tech || (tech->index() < research.done.size() && research.done[tech->index()]);
}

// ---------------------------------------------------------------------------
// Survey

Survey Survey::make(const WorldState& world) {
    Survey s;
    const std::size_t n = world.countries.size();
    const std::size_t provinces = world.provinces.size();
    const std::vector<Division>& divisions = world.divisions;
    s.countries_ = n;
    // Indexed by country id; `power` answers 0 for any id outside it.
    s.power_ = diplomacy::military_powers(world);
    // Flags are set for both orders of each pair, so `at_war(a, b)` and `at_war(b, a)` always
    // agree.
    s.war_.assign(n * n, 0);
    for (const War& w : world.wars) {
        const std::size_t a = w.attacker.index();
        const std::size_t b = w.defender.index();
        // A war naming a country outside the country list sets no flag.
        if (a >= n || b >= n) continue;
        s.war_[a * n + b] = 1;
        s.war_[b * n + a] = 1;
    }

    // Armies by id with their members.
    s.members_.reserve(world.armies.size());
    // One entry per army record; the counts start at zero and are filled in the division pass
    // below.
    for (const Army& a : world.armies) s.members_.emplace_back(a.id, 0);
    std::sort(s.members_.begin(), s.members_.end(),
              [](const auto& x, const auto& y) { return x.first < y.first; });
    // The first army with an id decides, as a scan of the list would; later
    // records with the same id (only a damaged world holds them) are never found.
    std::vector<std::pair<ArmyId, std::size_t>> army_at;
    army_at.reserve(world.armies.size());
    for (std::size_t i = 0; i < world.armies.size(); ++i) army_at.emplace_back(world.armies[i].id, i);
    // A stable sort keeps list order among equal ids, so the binary search in `army_of` lands on
    // the earliest record with that id.
    std::stable_sort(army_at.begin(), army_at.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    const auto army_of = [&](ArmyId id) -> const Army* {
        const auto at = std::lower_bound(army_at.begin(), army_at.end(), id,
                                         [](const auto& e, ArmyId v) { return e.first < v; });
        // A division naming an army with no record gets null here, which makes it not eligible
        // below.
        return at != army_at.end() && at->first == id ? &world.armies[at->second] : nullptr;
    };

    // Battle participation is flagged by list position, because the eligibility flags are looked
    // up by position, not by id.
    std::vector<std::uint8_t> fighting(divisions.size(), 0);
    {
        // The id-to-position index lives only inside this block, so it is released before the main
        // pass.
        war::DivisionIndex index;
        index.build(divisions);
        for (const DivisionId id : war::divisions_in_battle(world.battles)) {
            // A battle division id with no division in the list is skipped.
            if (const std::optional<std::size_t> at = index.find(id)) fighting[*at] = 1;
        }
    }

    s.eligible_.assign(divisions.size(), 0);
    // A counting sort: each division adds one to slot key + 1, and the prefix sums below turn the
    // counts into start offsets. For example, divisions at provinces 2, 0, 2 of 3 give counts [0,
    // 1, 0, 2], sums [0, 1, 1, 3], so province 2 owns at_[1..3).
    s.first_at_.assign(provinces + 1, 0);
    s.first_of_.assign(n + 1, 0);
    for (std::size_t i = 0; i < divisions.size(); ++i) {
        const Division& d = divisions[i];
        // Divisions with a location or owner outside the lists are counted nowhere and so never
        // appear in either grouped list.
        if (d.location.index() < provinces) ++s.first_at_[d.location.index() + 1];
        if (d.owner.index() < n) ++s.first_of_[d.owner.index() + 1];
        if (d.army) {
            const auto m = std::lower_bound(s.members_.begin(), s.members_.end(), *d.army,
                                            [](const auto& e, ArmyId v) { return e.first < v; });
            // An army id with no record gets no count.
            if (m != s.members_.end() && m->first == *d.army) ++m->second;
        }
        // Walking divisions and divisions in a battle are not eligible, whatever their army.
        bool free = d.training == 0 && !military::walking(d.movement) && fighting[i] == 0;
        if (free && d.army) {
            const Army* a = army_of(*d.army);
            // A division in an army is eligible only if that army has no standing order and no
            // human commander.
            free = a != nullptr && !a->order && !a->human;
        }
        s.eligible_[i] = free ? 1 : 0;
    }
    for (std::size_t p = 0; p < provinces; ++p) s.first_at_[p + 1] += s.first_at_[p];
    for (std::size_t c = 0; c < n; ++c) s.first_of_[c + 1] += s.first_of_[c];
    s.at_.resize(s.first_at_[provinces]);
    s.of_.resize(s.first_of_[n]);
    // Write cursors start at each key's first slot. Filling them in division-list order keeps
    // every group in list order, which the spans promise.
    std::vector<std::uint32_t> fill_at(s.first_at_.begin(), s.first_at_.end() - 1);
    std::vector<std::uint32_t> fill_of(s.first_of_.begin(), s.first_of_.end() - 1);
    for (std::size_t i = 0; i < divisions.size(); ++i) {
        const Division& d = divisions[i];
        if (d.location.index() < provinces) s.at_[fill_at[d.location.index()]++] = static_cast<std::uint32_t>(i);
        if (d.owner.index() < n) s.of_[fill_of[d.owner.index()]++] = static_cast<std::uint32_t>(i);
    }
    return s;
}

std::uint64_t Survey::power(CountryId country) const {
    // Unknown countries have zero power.
    return country.index() < power_.size() ? power_[country.index()] : 0;
}

bool Survey::at_war(CountryId a, CountryId b) const {
    // An id outside the matrix is never at war.
    return a.index() < countries_ && b.index() < countries_ && war_[a.index() * countries_ + b.index()] != 0;
}

std::span<const std::uint32_t> Survey::divisions_at(ProvinceId province) const {
    // An unknown province, or a default-made Survey with empty offsets, gives an empty span
    // instead of reading past the offsets.
    if (province.index() + 1 >= first_at_.size()) return {};
    return std::span<const std::uint32_t>(at_).subspan(first_at_[province.index()],
                                                       first_at_[province.index() + 1] - first_at_[province.index()]);
}

std::span<const std::uint32_t> Survey::divisions_of(CountryId country) const {
    if (country.index() + 1 >= first_of_.size()) return {};
    return std::span<const std::uint32_t>(of_).subspan(first_of_[country.index()],
                                                       first_of_[country.index() + 1] - first_of_[country.index()]);
}

std::uint32_t Survey::members(ArmyId army) const {
    const auto at = std::lower_bound(members_.begin(), members_.end(), army,
                                     [](const auto& e, ArmyId v) { return e.first < v; });
    // An army with no record has zero members.
    return at != members_.end() && at->first == army ? at->second : 0;
}

// ---------------------------------------------------------------------------
// Frontier

std::vector<FrontierEntry> frontier(const std::vector<ProvinceGeo>& provinces, const WorldState& world,
                                    CountryId country) {
    // Enemies are taken from the war list directly, so this works without a Survey and agrees with
    // `frontiers`, which reads the same wars through one.
    std::vector<std::uint8_t> enemy(world.countries.size(), 0);
    for (const War& w : world.wars) {
        if (w.attacker == country && w.defender.index() < enemy.size()) enemy[w.defender.index()] = 1;
        if (w.defender == country && w.attacker.index() < enemy.size()) enemy[w.attacker.index()] = 1;
    }
    std::vector<FrontierEntry> out;
    bool facing_enemy = false;
    const std::size_t n = std::min(provinces.size(), world.provinces.size());
    for (std::size_t p = 0; p < n; ++p) {
        // Sea provinces and land not controlled by the country are never frontier.
        if (provinces[p].sea || world.provinces[p].controller != country) continue;
        std::uint32_t weight = 0;
        // Neighbours are scanned in order. An enemy fixes weight 4 and ends the scan, while a
        // foreign non-ally sets 1 but the scan goes on, since a later neighbour may be an enemy.
        // For example, neighbours [ally, neutral, enemy] give weight 4.
        for (const ProvinceId q : provinces[p].neighbours) {
            // Neighbour ids outside the world's provinces are skipped.
            if (q.index() >= world.provinces.size()) continue;
            const std::optional<CountryId> c = world.provinces[q.index()].controller;
            if (!c || *c == country) continue;
            if (c->index() < enemy.size() && enemy[c->index()]) {
                weight = 4;
                break;
            }
            if (!world.allied(country, *c)) weight = 1;
        }
        // Provinces bordering only the country itself, allies or uncontrolled land are left out.
        if (weight == 0) continue;
        facing_enemy = facing_enemy || weight == 4;
        out.push_back(FrontierEntry{ProvinceId{static_cast<std::uint32_t>(p)}, weight});
    }
    // Facing an enemy, quiet borders need no one.
    if (facing_enemy) {
        for (FrontierEntry& e : out) {
            // Such entries stay in the list with weight 0. They still count toward the recruiting
            // goal and still launch attacks and walks, but defence sends them no one.
            if (e.weight == 1) e.weight = 0;
        }
    }
    return out;
}

std::vector<std::vector<FrontierEntry>> frontiers(const std::vector<ProvinceGeo>& provinces, const WorldState& world,
                                                  const Survey& survey) {
    // Each province is handed to its own controller, so one pass over the map builds every
    // country's list.
    const std::size_t countries = world.countries.size();
    std::vector<std::vector<FrontierEntry>> out(countries);
    std::vector<std::uint8_t> facing_enemy(countries, 0);
    const std::size_t n = std::min(provinces.size(), world.provinces.size());
    for (std::size_t p = 0; p < n; ++p) {
        const std::optional<CountryId> owner = world.provinces[p].controller;
        // A province with no controller, or one outside the country list, belongs to no frontier.
        if (provinces[p].sea || !owner || owner->index() >= countries) continue;
        const CountryId country = *owner;
        std::uint32_t weight = 0;
        for (const ProvinceId q : provinces[p].neighbours) {
            if (q.index() >= world.provinces.size()) continue;
            const std::optional<CountryId> c = world.provinces[q.index()].controller;
            if (!c || *c == country) continue;
            // The Survey's war matrix replaces the per-country enemy flags of `frontier`; both are
            // built from the same wars.
            if (survey.at_war(country, *c)) {
                weight = 4;
                break;
            }
            if (!world.allied(country, *c)) weight = 1;
        }
        if (weight == 0) continue;
        facing_enemy[country.index()] |= weight == 4 ? 1 : 0;
        // Provinces are visited in ascending order, so each list comes out ascending, as
        // `entry_of` needs.
        out[country.index()].push_back(FrontierEntry{ProvinceId{static_cast<std::uint32_t>(p)}, weight});
    }
    for (std::size_t c = 0; c < countries; ++c) {
        if (facing_enemy[c] == 0) continue;
        for (FrontierEntry& e : out[c]) {
            if (e.weight == 1) e.weight = 0;
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// Recruiting

void recruit(const Geography& geo, const content::Content& content, WorldState& world, const Survey& survey,
             CountryId id, std::span<const FrontierEntry> frontier, std::vector<Command>& commands) {
    // The goal follows from the frontier size. For example, f = 10 gives max(3, 6) = 6, plus 5 at
    // war makes 11. f = 2 gives 3, and f = 100 at war gives 66 + 50 = 116, capped to 60.
    const std::uint64_t f = frontier.size();
    std::uint64_t goal = std::max<std::uint64_t>(3, 2 * f / 3);
    if (at_war(world, id)) goal += f / 2;
    goal = std::min(goal, max_goal);
    // Divisions still training count toward the goal, so one pending recruit is not doubled on
    // later weeks.
    if (survey.divisions_of(id).size() >= goal) return;

    // The draw comes first, whatever the templates and stocks allow.
    const std::uint32_t r = world.rng.next_u32();
    const Country& country = world.countries.at(id.index());
    const std::vector<Template>& templates = country.military.templates;
    std::optional<std::uint32_t> chosen;
    const std::optional<std::uint32_t> armored = first_of_role(content, country, content::TemplateRole::Armored);
    // Armoured is chosen only when r falls below the threshold and an armoured template is
    // available and affordable.
    if (armored && affordable(country, templates[*armored]) && r < armored_below) {
        chosen = armored;
    } else if (const std::optional<std::uint32_t> line = first_of_role(content, country, content::TemplateRole::Line);
               line && affordable(country, templates[*line])) {
        chosen = line;
    }
    // With neither template affordable, nothing is raised; the draw has still been made.
    if (!chosen) return;

    std::optional<ProvinceId> place;
    const ProvinceState& capital = world.province(country.capital);
    // The capital is used only when the country both owns and controls it.
    if (capital.owner == id && capital.controller == id) {
        place = country.capital;
    } else {
        // Otherwise the first state it holds supplies its seed province.
        const std::vector<StateId> held = economy::held_states(geo, world, id);
        if (!held.empty()) place = geo.state(held.front()).seed;
    }
    // A country holding no state raises nothing.
    if (place) commands.push_back(cmd::RecruitDivision{id, *chosen, *place});
}

// ---------------------------------------------------------------------------
// Armies

void assign_to_armies(const content::Content& content, const WorldState& world, const Survey& survey, CountryId id,
                      std::vector<Command>& commands) {
    // Room for twice the divisions of an army entry; no more than that are
    // grouped at once, so that a large crowd of free divisions still finds an
    // army instead of asking for a new one every day.
    const std::uint64_t room = 2 * std::uint64_t{std::max<std::uint32_t>(1, content.rules.divisions_per_army)};
    std::vector<DivisionId> free;
    for (const std::uint32_t i : survey.divisions_of(id)) {
        const Division& d = world.divisions[i];
        // Only training and army membership are tested here. Walking or fighting divisions with no
        // army are still gathered, unlike the eligibility used for defence and attacks.
        if (d.training != 0 || d.army) continue;
        free.push_back(d.id);
        // At most `room` divisions are gathered, in list order.
        if (free.size() == room) break;
    }
    if (free.empty()) return;

    const Army* best = nullptr;
    std::uint32_t best_members = 0;
    for (const Army& a : world.armies) {
        // Other countries' armies and human-commanded armies never receive divisions.
        if (a.owner != id || a.human) continue;
        const std::uint32_t members = survey.members(a.id);
        // The army must take all gathered divisions. For example, with room 16, an army of 10
        // members cannot take 7 more, since 17 > 16.
        if (std::uint64_t{members} + free.size() > room) continue;
        // Fewest members wins, and equal counts go to the lower army id.
        if (!best || members < best_members || (members == best_members && a.id < best->id)) {
            best = &a;
            best_members = members;
        }
    }
    if (best) {
        commands.push_back(cmd::AssignToArmy{id, best->id, std::move(free)});
    } else {
        // The new army does not exist until the commands are applied, so the free divisions find
        // it only on a later day.
        commands.push_back(cmd::CreateArmy{id});
    }
}

// ---------------------------------------------------------------------------
// Defence

void plan_defense(const Geography& geo, const WorldState& world, const Survey& survey, CountryId id,
                  std::span<const FrontierEntry> frontier, std::vector<Command>& commands) {
    std::uint64_t total = 0;
    for (const FrontierEntry& e : frontier) total += e.weight;
    // No frontier, or only weight-0 entries, means no defence plan at all.
    if (total == 0) return;

    // Ours: the trained divisions, in list order.
    std::vector<std::uint32_t> ours;
    for (const std::uint32_t i : survey.divisions_of(id)) {
        // Every trained division counts toward the shares, even one that cannot move now.
        if (world.divisions[i].training == 0) ours.push_back(i);
    }
    const std::uint64_t n = ours.size();

    // Largest-remainder apportionment of n over the weights.
    const std::size_t entries = frontier.size();
    std::vector<std::uint64_t> quota(entries);
    std::vector<std::uint64_t> remainder(entries);
    std::uint64_t given = 0;
    for (std::size_t e = 0; e < entries; ++e) {
        // Floor shares with remainders. For example, n = 5 over weights [4, 4, 0] (total 8) gives
        // quotas [2, 2, 0] with remainders [4, 4, 0]. The one division left over goes to entry 0,
        // giving [3, 2, 0].
        quota[e] = n * frontier[e].weight / total;
        remainder[e] = n * frontier[e].weight % total;
        given += quota[e];
    }
    std::vector<std::uint32_t> order(entries);
    for (std::size_t e = 0; e < entries; ++e) order[e] = static_cast<std::uint32_t>(e);
    // Entries are in province order, so a stable sort leaves equal remainders to the lower province.
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return remainder[a] > remainder[b]; });
    // The `k < entries` bound is an added guard; each entry gets at most one extra.
    for (std::uint64_t k = 0; k < n - given && k < entries; ++k) ++quota[order[k]];

    // Those standing where they are wanted stay; the other eligible ones may move.
    std::vector<std::uint64_t> stayed(entries, 0);
    std::vector<std::uint32_t> movable;
    for (const std::uint32_t i : ours) {
        // Divisions that are not eligible neither stay nor move, but still count as present below.
        if (!survey.eligible(i)) continue;
        const std::optional<std::size_t> e = entry_of(frontier, world.divisions[i].location);
        // A division standing on an entry whose quota is already filled becomes movable, as does
        // any division off the frontier.
        if (e && stayed[*e] < quota[*e]) {
            ++stayed[*e];
        } else {
            movable.push_back(i);
        }
    }

    std::vector<std::uint64_t> present(entries, 0);
    for (const std::uint32_t i : ours) {
        // Presence counts destinations, so divisions already walking toward an entry are not sent
        // a second time.
        if (const std::optional<std::size_t> e = entry_of(frontier, destination(world.divisions[i]))) ++present[*e];
    }
    struct Need {
        std::size_t entry;
        std::uint64_t count;
    };
    std::vector<Need> needs;
    for (const std::uint32_t e : order) {
        if (quota[e] > present[e]) needs.push_back(Need{e, quota[e] - present[e]});
    }
    // Heavier weight first, then larger shortfall, then lower province. Provinces are distinct, so
    // the order is total and does not depend on sort stability.
    std::sort(needs.begin(), needs.end(), [&](const Need& a, const Need& b) {
        if (frontier[a.entry].weight != frontier[b.entry].weight) return frontier[a.entry].weight > frontier[b.entry].weight;
        if (a.count != b.count) return a.count > b.count;
        return frontier[a.entry].province < frontier[b.entry].province;
    });

    std::uint32_t moves = 0;
    for (const Need& need : needs) {
        const ProvinceId p = frontier[need.entry].province;
        // The target's landmass may be absent; through optional equality, provinces without one
        // match only each other.
        const std::optional<std::uint32_t> landmass = geo.province(p).landmass;
        for (std::uint64_t k = 0; k < need.count; ++k) {
            // The cap counts moves across all needs of the day, and reaching it ends the whole
            // plan.
            if (moves == max_defense_moves) return;
            // The nearest movable division on the same landmass, ties to the lower id.
            std::optional<std::size_t> pick;
            std::uint64_t pick_d2 = 0;
            for (std::size_t m = 0; m < movable.size(); ++m) {
                const Division& d = world.divisions[movable[m]];
                // Divisions are measured from where they stand; movable ones are eligible and
                // therefore not walking.
                if (geo.province(d.location).landmass != landmass) continue;
                const std::uint64_t d2 = dist2(geo, d.location, p);
                if (!pick || d2 < pick_d2 || (d2 == pick_d2 && d.id < world.divisions[movable[*pick]].id)) {
                    pick = m;
                    pick_d2 = d2;
                }
            }
            // No candidate on this landmass drops the rest of this need; later needs are still
            // tried.
            if (!pick) break;
            commands.push_back(cmd::MoveDivision{id, world.divisions[movable[*pick]].id, p});
            // Removing the pick keeps the remaining order and stops one division from answering
            // two needs.
            movable.erase(movable.begin() + static_cast<std::ptrdiff_t>(*pick));
            ++moves;
        }
    }
}

// ---------------------------------------------------------------------------
// Attacks

void plan_attacks(const Geography& geo, const content::Content& content, const WorldState& world,
                  const Survey& survey, CountryId id, std::span<const FrontierEntry> frontier,
                  std::vector<Command>& commands) {
    std::vector<const Division*> ready;
    for (const FrontierEntry& entry : frontier) {
        const ProvinceId p = entry.province;
        ready.clear();
        for (const std::uint32_t i : survey.divisions_at(p)) {
            // Only the country's own eligible divisions take part; allied divisions in the same
            // province are ignored.
            if (world.divisions[i].owner == id && survey.eligible(i)) ready.push_back(&world.divisions[i]);
        }
        if (ready.empty()) continue;
        // The best organised lead.
        std::sort(ready.begin(), ready.end(), [](const Division* a, const Division* b) {
            return a->organization != b->organization ? a->organization > b->organization : a->id < b->id;
        });
        // Neighbours are taken in the map's order. A successful attack commits every remaining
        // division, and a walk into an empty province takes one.
        std::size_t next = 0;  // ready[next..] are still available
        const std::vector<ProvinceId>& around = geo.province(p).neighbours;
        for (const ProvinceId n : around) {
            if (next == ready.size()) break;
            const ProvinceGeo& target = geo.province(n);
            const std::optional<CountryId> c = world.province(n).controller;
            // Only land controlled by a country at war with this one is a target.
            if (target.sea || !c || *c == id || !survey.at_war(id, *c)) continue;

            u128 defense = 0;
            bool enemies = false;
            for_each_enemy(world, survey, id, n, [&](const Division& d) {
                enemies = true;
                defense += division_defense(d);
            });
            if (enemies) {
                u128 attack = 0;
                // The attack counts every division not yet committed.
                for (std::size_t k = next; k < ready.size(); ++k) attack += division_attack(*ready[k]);
                const std::size_t t = static_cast<std::size_t>(target.terrain);
                // Terrain never takes more than the whole attack.
                const std::uint64_t d = std::min<std::uint64_t>(t < content.terrain.size() ? content.terrain[t].defense : 0, 1000);
                // For example, attack 900 on terrain 250 leaves 675, and 1350 >= 3 * defence holds
                // up to a defence of 450. The 128-bit sums keep the products from wrapping.
                if (2 * (attack * (1000 - d) / 1000) >= 3 * defense) {
                    // All remaining divisions go, so the loop stops at the next neighbour.
                    for (; next < ready.size(); ++next) commands.push_back(cmd::MoveDivision{id, ready[next]->id, n});
                }
                // A failed attack moves no one and leaves the pool for the next neighbour.
                continue;
            }
            // An empty province: a lone division keeps watch while enemies stand next to it.
            if (ready.size() - next == 1) {
                const bool threatened = std::any_of(around.begin(), around.end(), [&](ProvinceId m) {
                    return m != n && enemy_in(world, survey, id, m);
                });
                if (threatened) continue;
            }
            // The best-organised division still free walks in.
            commands.push_back(cmd::MoveDivision{id, ready[next]->id, n});
            ++next;
        }
    }
}

// ---------------------------------------------------------------------------
// War choice

void consider_war(const Geography& geo, WorldState& world, const Survey& survey, CountryId id,
                  std::vector<Command>& commands) {
    // Every return comes before the draw, so only countries passing all checks consume a random
    // number.
    if (world.date.ymd().day != 1) return;
    if (at_war(world, id)) return;
    if (world.date.hours < first_war_hour) return;
    // Only an alliance run wholly by the computer goes to war on its own.
    for (const CountryId member : world.allies_and(id)) {
        const Country& c = world.country(member);
        // One member with any human role, or not computer-run, keeps the whole alliance from
        // starting a war.
        if (!c.ai || c.human.economy || c.human.research || c.human.military) return;
    }

    const std::uint64_t own = survey.power(id);
    // Neighbours in first-seen order over the land the country controls.
    std::vector<CountryId> seen;
    const std::size_t provinces = std::min(geo.provinces.size(), world.provinces.size());
    for (std::size_t p = 0; p < provinces; ++p) {
        if (geo.provinces[p].sea || world.provinces[p].controller != id) continue;
        for (const ProvinceId q : geo.provinces[p].neighbours) {
            const std::optional<CountryId> c = world.province(q).controller;
            // Uncontrolled, own, dead and allied neighbours are never candidates.
            if (!c || *c == id || !world.country(*c).alive || world.allied(id, *c)) continue;
            if (std::find(seen.begin(), seen.end(), *c) == seen.end()) seen.push_back(*c);
        }
    }

    std::optional<CountryId> target;
    std::uint64_t weakest = 0;
    for (const CountryId c : seen) {
        if (diplomacy::truce(world, id, c) || diplomacy::pact(world, id, c)) continue;
        std::uint64_t strength = survey.power(c);
        // Each guarantor's power is added to the candidate's strength.
        for (const CountryId g : diplomacy::guarantors_against(world, c, id)) strength = sat_add(strength, survey.power(g));
        // Strictly below half of the country's own power.
        if (u128{strength} * 100 >= u128{own} * 50) continue;
        // Weakest wins, and equal strength goes to the lower country id.
        if (!target || strength < weakest || (strength == weakest && c < *target)) {
            target = c;
            weakest = strength;
        }
    }
    // One draw a month, target or not.
    const std::uint32_t r = world.rng.next_u32();
    // The draw happens even without a target, keeping exactly one draw a month for each country
    // that passed the checks.
    if (target && r < war_below) commands.push_back(cmd::DeclareWar{id, *target});
}

}  // namespace corvane::ai
