#pragma once
// The tactics of a land battle's two sides: which one each side fights with, the
// damage factors they give, and the hour's choice of the computer-run sides. The
// records are in sim/world/tactics.hpp.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "sim/base/ids.hpp"
#include "sim/world/tactics.hpp"

namespace corvane::content {
struct Content;
}

namespace corvane {

struct Battle;
struct WorldState;

namespace tactics {

/// The (attacking, defending) countries of a battle: the owners of its first
/// listed attacker and first listed defender. None when a list is empty or either
/// division no longer exists.
std::optional<std::pair<CountryId, CountryId>> sides(const WorldState& world, const Battle& battle);

/// The tactic of the country's first entry for the province; Standard without one.
Tactic tactic_of(const WorldState& world, CountryId country, ProvinceId province);

/// The per-cent factors (fa, fd) on the damage dealt by the attackers and by the
/// defenders for the two sides' tactics. A defender tactic on the attacking side
/// counts as Standard; an attacker tactic on the defending side gives 100 / 100.
std::pair<std::uint64_t, std::uint64_t> factors(Tactic attacker, Tactic defender);

/// The tactic entries by (country, province): the first entry of each pair, as a
/// linear search finds it, in log time. Entries appended after building are
/// added with `add`.
class TacticIndex {
public:
    void build(const std::vector<BattleTactic>& entries);
    /// The position of the first entry for the pair, or none.
    std::optional<std::size_t> find(CountryId country, ProvinceId province) const;
    /// Records the entry at `position` for a pair that had none.
    void add(CountryId country, ProvinceId province, std::size_t position);
    /// The tactic of the pair's first entry; Standard without one. Only for
    /// indexes built with the entries' tactics.
    Tactic of(CountryId country, ProvinceId province) const;

private:
    struct Key {
        CountryId country;
        ProvinceId province;
        std::size_t position;
        Tactic tactic;
    };
    std::vector<Key> keys_;
};

/// Keeps the tactic entries for the hour's battles: drops those of countries that
/// no longer lead a side there, lets computer-run countries choose, and gives
/// every side still without an entry Standard.
void hourly(const content::Content& content, WorldState& world, const std::vector<Battle>& battles);

}  // namespace tactics

}  // namespace corvane
