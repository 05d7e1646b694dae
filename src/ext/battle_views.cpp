// The battle views of the game class (module lib): one map marker and one
// province per battle of the hour, the battles of one country seen from its
// side, and both sides of one battle down to their battalions. They read the
// hour's battles and the tactics chosen in them; nothing is kept or changed.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "ext/force_views.hpp"
#include "ext/game.hpp"
#include "ext/narrow.hpp"
#include "ext/views.hpp"
#include "sim/content/content.hpp"
#include "sim/war/military.hpp"
#include "sim/war/tactics.hpp"
#include "sim/war/war.hpp"

namespace corvane::ext {

using engine::PackedVector2Array;
using engine::Vector2;

namespace {

/// {number, template, owner, strength, organization} per division of the list
/// that exists, in list order.
Array side_entries(const DivisionIndex& index, const std::vector<DivisionId>& ids) {
    Array out;
    for (const DivisionId id : ids) {
        const Division* d = index.find(id);
        if (!d) continue;
        Dictionary e;
        e.set("number", d->number);
        e.set("template", d->template_.name);
        e.set("owner", d->owner.value);
        e.set("strength", d->strength);
        e.set("organization", d->organization);
        out.push_back(std::move(e));
    }
    return out;
}

/// Whether a division of the country is among the listed ones.
bool has_division_of(const DivisionIndex& index, const std::vector<DivisionId>& ids, CountryId country) {
    return std::any_of(ids.begin(), ids.end(), [&](DivisionId id) {
        const Division* d = index.find(id);
        return d && d->owner == country;
    });
}

/// Hours since the battle's first tactic entry (whichever side chose it), never
/// below 0; 0 before any entry exists.
std::int64_t battle_hours(const WorldState& world, ProvinceId province) {
    for (const BattleTactic& t : world.tactics) {
        if (t.province != province) continue;
        if (t.since.hours >= world.date.hours) return 0;
        const std::uint64_t hours =
            static_cast<std::uint64_t>(world.date.hours) - static_cast<std::uint64_t>(t.since.hours);
        return static_cast<std::int64_t>(std::min<std::uint64_t>(hours, std::numeric_limits<std::int64_t>::max()));
    }
    return 0;
}

/// Per-mille progress of the attack: the mean over the moving attackers of the
/// share of their step done, each at most 1000.
std::int64_t attack_progress(const Geography& geo, const content::Content& content, const WorldState& world,
                             const DivisionIndex& index, const Battle& battle) {
    std::uint64_t sum = 0;
    std::uint64_t n = 0;
    for (const DivisionId id : battle.attackers) {
        const Division* d = index.find(id);
        if (!d || !d->movement) continue;
        const std::uint64_t cost = military::step_cost(geo, content, world, d->location, d->movement->path.at(0));
        // The product is taken in 128 bits: no progress can wrap it.
        const unsigned __int128 share =
            static_cast<unsigned __int128>(d->movement->progress) * 1000 / std::max<std::uint64_t>(cost, 1);
        sum += static_cast<std::uint64_t>(std::min<unsigned __int128>(share, 1000));
        ++n;
    }
    return static_cast<std::int64_t>(sum / std::max<std::uint64_t>(n, 1));
}

/// {id, owner, number, template, strength, organization, battalions} per
/// division of the list that exists, with an entry per battalion type present.
Array setup_entries(const content::Content& content, const DivisionIndex& index, const std::vector<DivisionId>& ids) {
    Array out;
    for (const DivisionId id : ids) {
        const Division* d = index.find(id);
        if (!d) continue;
        Array battalions;
        const std::size_t n = std::min(d->template_.battalions.size(), content.battalions.size());
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint8_t count = d->template_.battalions[i];
            if (count == 0) continue;
            const content::BattalionDef& b = content.battalions[i];
            Dictionary e;
            e.set("symbol", b.symbol);
            e.set("kind", b.id);
            e.set("attack", b.attack);
            e.set("defense", b.defense);
            e.set("speed", b.speed);
            e.set("armored", b.armored);
            e.set("count", count);
            battalions.push_back(std::move(e));
        }
        Dictionary e;
        e.set("id", d->id.value);
        e.set("owner", d->owner.value);
        e.set("number", d->number);
        e.set("template", d->template_.name);
        e.set("strength", d->strength);
        e.set("organization", d->organization);
        e.set("battalions", std::move(battalions));
        out.push_back(std::move(e));
    }
    return out;
}

}  // namespace

PackedInt64Array CorvaneGame::battle_provinces() const {
    PackedInt64Array out;
    out.reserve(sim->state.battles.size());
    for (const Battle& b : sim->state.battles) out.push_back(b.province.value);
    return out;
}

PackedVector2Array CorvaneGame::battle_markers() const {
    const Geography& geo = sim->geo;
    const DivisionIndex index(sim->state);
    PackedVector2Array out;
    out.reserve(sim->state.battles.size());
    for (const Battle& b : sim->state.battles) {
        const Vec2 p = geo.province(b.province).centre;
        const Division* first = b.attackers.empty() ? nullptr : index.find(b.attackers.front());
        if (!first) {
            out.push_back(views::point(p));
            continue;
        }
        const Vec2 a = geo.province(first->location).centre;
        out.push_back(Vector2{(p.x + a.x) * 0.5f, (p.y + a.y) * 0.5f});
    }
    return out;
}

Array CorvaneGame::battles_of(std::int64_t country) const {
    const WorldState& world = sim->state;
    const CountryId own = narrow::low<CountryId>(country);
    const DivisionIndex index(world);
    Array out;
    for (const Battle& b : world.battles) {
        const bool attacking = has_division_of(index, b.attackers, own);
        if (!attacking && !has_division_of(index, b.defenders, own)) continue;
        const std::optional<std::pair<CountryId, CountryId>> sides = tactics::sides(world, b);
        if (!sides) continue;
        const CountryId our_leader = attacking ? sides->first : sides->second;
        const CountryId their_leader = attacking ? sides->second : sides->first;
        const auto tactic = [&](CountryId leader) {
            return static_cast<std::int64_t>(tactics::tactic_of(world, leader, b.province));
        };
        Dictionary d;
        d.set("province", b.province.value);
        d.set("name", sim->geo.province(b.province).name);
        d.set("attacking", attacking);
        d.set("leads", our_leader == own);
        d.set("ours", side_entries(index, attacking ? b.attackers : b.defenders));
        d.set("theirs", side_entries(index, attacking ? b.defenders : b.attackers));
        d.set("our_tactic", tactic(our_leader));
        d.set("their_tactic", tactic(their_leader));
        d.set("hours", battle_hours(world, b.province));
        d.set("advance", attack_progress(sim->geo, *sim->content, world, index, b));
        out.push_back(std::move(d));
    }
    return out;
}

Dictionary CorvaneGame::battle_setup(std::int64_t province) const {
    // The whole argument is compared: a negative one, or one beyond 32 bits,
    // names no province.
    if (province < 0 || province > std::numeric_limits<std::uint32_t>::max()) return {};
    const ProvinceId where{static_cast<std::uint32_t>(province)};
    const WorldState& world = sim->state;
    const auto battle =
        std::find_if(world.battles.begin(), world.battles.end(), [&](const Battle& b) { return b.province == where; });
    if (battle == world.battles.end()) return {};
    const DivisionIndex index(world);
    Dictionary out;
    out.set("terrain", static_cast<std::int64_t>(sim->geo.province(where).terrain));
    out.set("attackers", setup_entries(*sim->content, index, battle->attackers));
    out.set("defenders", setup_entries(*sim->content, index, battle->defenders));
    return out;
}

}  // namespace corvane::ext
