#pragma once
// The event vocabulary by name only: area headers that hand events back declare
// their steps with this, without pulling in the records (some of which carry
// diplomacy and victory types whose own headers declare event-producing steps).
// The records themselves are in event.hpp.

#include <variant>

namespace corvane {

namespace ev {
struct WarDeclared;
struct Capitulated;
struct TechResearched;
struct HomeFront;
struct DivisionDestroyed;
struct CommanderImproved;
struct CapitalFallen;
struct BattleWon;
struct Encircled;
struct Shortage;
struct PeaceMade;
struct PeaceOffered;
struct PeaceRefused;
struct PactSigned;
struct PactProposed;
struct PactRefused;
struct AllianceJoined;
struct AllianceProposed;
struct AllianceRefused;
struct AllianceLeft;
struct Guaranteed;
struct ShipsSunk;
struct GameOver;
}  // namespace ev

/// Something that happened in the game and that players are told about. The
/// variant order is fixed: the interface numbers kinds by it.
using Event = std::variant<ev::WarDeclared, ev::Capitulated, ev::TechResearched, ev::HomeFront,
                           ev::DivisionDestroyed, ev::CommanderImproved, ev::CapitalFallen, ev::BattleWon,
                           ev::Encircled, ev::Shortage, ev::PeaceMade, ev::PeaceOffered, ev::PeaceRefused,
                           ev::PactSigned, ev::PactProposed, ev::PactRefused, ev::AllianceJoined,
                           ev::AllianceProposed, ev::AllianceRefused, ev::AllianceLeft, ev::Guaranteed,
                           ev::ShipsSunk, ev::GameOver>;

}  // namespace corvane
