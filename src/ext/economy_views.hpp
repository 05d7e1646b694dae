#pragma once
// The national economy and trade panels: industry, home front, resources,
// production lines and the construction queue with its estimates; trade deals,
// the blockade and the best country to buy each resource from. Each view reads
// the map, the world and the content in place and builds a new Dictionary.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/variant.hpp"

namespace corvane {
struct ConstructionProject;
struct Geography;
struct WorldState;
namespace content {
struct Content;
}
}  // namespace corvane

namespace corvane::ext::views {

/// Days each project of a construction queue still needs, in queue order, as
/// the daily economy serves the queue: front to back, each project takes up to
/// `max_factories_per_project` of the civilian factories still free and gains
/// `construction_output` a day per factory; a project that gets none shows -1.
/// A project past its cost needs 0 days while it gets a factory.
std::vector<std::int64_t> construction_estimates(const content::Content& content,
                                                 std::span<const ConstructionProject> queue,
                                                 std::int64_t free_civilian);

/// The economy panel of a country (low 16 bits of `id`): civilian, military,
/// consumer_goods, building, assigned, income, demand, stockpile, lines, home,
/// construction. A country out of range fails the call.
engine::Dictionary economy_info(const Geography& geo, const content::Content& content, const WorldState& world,
                                std::int64_t id);

/// The trade panel of a country (low 16 bits of `country`): blockade,
/// units_per_factory, factories, bought, sold, sellers (per resource the best
/// country to buy from). A country out of range fails the call.
engine::Dictionary trade_info(const Geography& geo, const content::Content& content, const WorldState& world,
                              std::int64_t country);

}  // namespace corvane::ext::views
