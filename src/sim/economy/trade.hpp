#pragma once
// Standing trade deals: the importer receives a daily amount of one resource from
// the exporter and pays for it with civilian factories.

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "sim/game/command_fwd.hpp"
#include "sim/base/ids.hpp"

namespace corvane::content {
struct Content;
}

namespace corvane {

struct Geography;
struct WorldState;

struct TradeDeal {
    /// The receiving and paying country.
    CountryId importer;
    /// The supplying country.
    CountryId exporter;
    ResourceId resource;
    /// Units per day agreed.
    std::uint64_t amount = 0;
    /// Units delivered by the last daily step.
    std::uint64_t delivered = 0;

    bool operator==(const TradeDeal&) const = default;

    static constexpr std::string_view expecting = "struct TradeDeal";
    template <class V>
    void reflect(V& v) {
        v("importer", importer);
        v("exporter", exporter);
        v("resource", resource);
        v("amount", amount);
        v("delivered", delivered, json::dflt);
    }
};

namespace trade {

/// Civilian factories a daily amount costs: the amount divided by the rules'
/// `trade_units_per_factory` (0 counting as 1), rounded up, saturating at the
/// 32-bit maximum.
std::uint32_t cost(const content::Content& content, std::uint64_t amount);

/// How much of a resource the country can still offer: its spare (income less
/// demand, 0 when demand reaches income) less the amounts agreed in every deal it
/// exports that resource in, 0 when those reach the spare. Agreed amounts count,
/// not deliveries. Country and resource must be of the world and its lists (out
/// of range throws std::out_of_range).
std::uint64_t for_sale(const WorldState& world, CountryId country, ResourceId resource);

/// Settles the day's deliveries of every trade deal.
void daily(const Geography& geo, const content::Content& content, WorldState& world);

/// The trade orders of the computer-run countries for the day; changes nothing.
std::vector<Command> ai(const Geography& geo, const content::Content& content, const WorldState& world);

}  // namespace trade

}  // namespace corvane
