#pragma once
// The identifier types of the world and of the content.
//
// World ids: CountryId, ProvinceId and StateId are positions in their lists;
// DivisionId, ArmyId, CommanderId and FleetId are names handed out by the
// world's counters and never reused. Content ids are positions in the tables
// of the resolved content. All are written in JSON as bare numbers.

#include <cstdint>

#include "core/id.hpp"

namespace corvane {

using CountryId = Id<struct CountryTag, std::uint16_t>;
using ProvinceId = Id<struct ProvinceTag, std::uint32_t>;
using StateId = Id<struct StateTag, std::uint32_t>;
using DivisionId = Id<struct DivisionTag, std::uint32_t>;
using ArmyId = Id<struct ArmyTag, std::uint32_t>;
using CommanderId = Id<struct CommanderTag, std::uint32_t>;
using FleetId = Id<struct FleetTag, std::uint32_t>;

using ResourceId = Id<struct ResourceTag, std::uint16_t>;
using EquipmentId = Id<struct EquipmentTag, std::uint16_t>;
using ConstructionId = Id<struct ConstructionTag, std::uint16_t>;
using TechId = Id<struct TechTag, std::uint16_t>;

}  // namespace corvane
