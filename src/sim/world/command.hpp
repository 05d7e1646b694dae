#pragma once
// The command vocabulary: every action that changes a running game from outside
// the hourly clock, as one of 41 small records.
//
// Every source of change speaks it: the engine bridge's command methods, the
// computer player, the multiplayer host's set-up orders. Save games keep the
// commands still waiting, and online play carries them between players and host.
// A command is a plain value that owns its text and lists; copying one copies
// everything in it.
//
// The variant list (in command_fwd.hpp, so that area headers can name Command)
// is the one table of the vocabulary: its order is the wire index, its type
// names the JSON variant names, and dispatch over a Command (std::visit)
// derives from it.
//
// JSON: {"MoveDivision":{"country":3,"division":17,"target":412}}, every field
// written (an empty optional as null). Reading takes the variant's value as an
// object (keys in any order, unknown keys skipped, an optional key may be left out)
// or as an array of exactly its fields in order.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/json.hpp"
#include "sim/base/ids.hpp"
#include "sim/world/command_fwd.hpp"
#include "sim/world/diplomacy.hpp"
#include "sim/world/navy.hpp"
#include "sim/world/orders.hpp"
#include "sim/world/tactics.hpp"
#include "sim/world/world.hpp"

namespace corvane {

/// A division's end of a battle: (division, strength, organization), the last two
/// per mille; written as a three-element array.
using DivisionOutcome = std::tuple<DivisionId, std::uint32_t, std::uint32_t>;

namespace cmd {

// Every variant but SetOwner begins with `country`, the acting country: the
// country on whose behalf the command is given and whose player alone is shown a
// refusal. Equipment, construction kinds, resources and technologies are named by
// their typed 16-bit content ids; research fields by plain 16-bit positions.

/// Hands a province to a country (the one variant without an acting country).
struct SetOwner {
    /// The province handed over.
    ProvinceId province;
    /// Its new owner, which also becomes its controller.
    CountryId country;

    bool operator==(const SetOwner&) const = default;

    static constexpr std::string_view variant_name = "SetOwner";
    static constexpr std::string_view expecting = "struct variant Command::SetOwner";
    template <class V>
    void reflect(V& v) {
        v("province", province);
        v("country", country);
    }
};

/// Puts military factories on one equipment's production line.
struct SetProduction {
    CountryId country;
    EquipmentId equipment;
    /// Military factories put on that equipment's line.
    std::uint32_t factories = 0;

    bool operator==(const SetProduction&) const = default;

    static constexpr std::string_view variant_name = "SetProduction";
    static constexpr std::string_view expecting = "struct variant Command::SetProduction";
    template <class V>
    void reflect(V& v) {
        v("country", country);
        v("equipment", equipment);
        v("factories", factories);
    }
};

/// Queues a construction in a state.
struct QueueConstruction {
    CountryId country;
    /// Where to build.
    StateId state;
    ConstructionId kind;

    bool operator==(const QueueConstruction&) const = default;

    static constexpr std::string_view variant_name = "QueueConstruction";
    static constexpr std::string_view expecting = "struct variant Command::QueueConstruction";
    template <class V>
    void reflect(V& v) {
        v("country", country);
        v("state", state);
        v("kind", kind);
    }
};

/// Removes one entry of the construction queue.
struct CancelConstruction {
    CountryId country;
    /// Position in the construction queue, from 0.
    std::uint32_t index = 0;

    bool operator==(const CancelConstruction&) const = default;

    static constexpr std::string_view variant_name = "CancelConstruction";
    static constexpr std::string_view expecting = "struct variant Command::CancelConstruction";
    template <class V>
    void reflect(V& v) {
        v("country", country);
        v("index", index);
    }
};

/// Adds or replaces a division template.
struct SetTemplate {
    CountryId country;
    /// Template position to replace; none adds a new template.
    std::optional<std::uint32_t> index;
    std::string name;
    /// Count per content battalion type, in content order.
    std::vector<std::uint8_t> battalions;

    bool operator==(const SetTemplate&) const = default;

    static constexpr std::string_view variant_name = "SetTemplate";
    static constexpr std::string_view expecting = "struct variant Command::SetTemplate";
    template <class V>
    void reflect(V& v) {
        v("country", country);
        v("index", index);
        v("name", name);
        v("battalions", battalions);
    }
};

/// Raises a division from a template.
struct RecruitDivision {
    CountryId country;
    /// Position in the country's templates.
    std::uint32_t template_ = 0;
    /// Where the division is raised.
    ProvinceId province;

    bool operator==(const RecruitDivision&) const = default;

    static constexpr std::string_view variant_name = "RecruitDivision";
    static constexpr std::string_view expecting = "struct variant Command::RecruitDivision";
    template <class V>
    void reflect(V& v) {
        v("country", country);
        v("template", template_);
        v("province", province);
    }
};

/// Sends a division to a province.
struct MoveDivision {
    CountryId country;
    DivisionId division;
    /// Destination.
    ProvinceId target;

    bool operator==(const MoveDivision&) const = default;

    static constexpr std::string_view variant_name = "MoveDivision";
    static constexpr std::string_view expecting = "struct variant Command::MoveDivision";
    template <class V>
    void reflect(V& v) {
        v("country", country);
        v("division", division);
        v("target", target);
    }
};

/// Halts a division.
struct StopDivision {
    CountryId country;
    DivisionId division;

    bool operator==(const StopDivision&) const = default;

    static constexpr std::string_view variant_name = "StopDivision";
    static constexpr std::string_view expecting = "struct variant Command::StopDivision";
    template <class V>
    void reflect(V& v) {
        v("country", country);
        v("division", division);
    }
};

/// Declares war.
struct DeclareWar {
    CountryId country;
    /// The country attacked.
    CountryId target;

    bool operator==(const DeclareWar&) const = default;

    static constexpr std::string_view variant_name = "DeclareWar";
    static constexpr std::string_view expecting = "struct variant Command::DeclareWar";
    template <class V>
    void reflect(V& v) {
        v("country", country);
        v("target", target);
    }
};

/// Puts a country under computer control or takes it off.
struct SetAi {
    CountryId country;
    /// True puts the country under computer control.
    bool enabled = false;

    bool operator==(const SetAi&) const = default;

    static constexpr std::string_view variant_name = "SetAi";
    static constexpr std::string_view expecting = "struct variant Command::SetAi";
    template <class V>
    void reflect(V& v) {
        v("country", country);
        v("enabled", enabled);
    }
};

/// Raises a new, empty army.
struct CreateArmy {
    CountryId country;

    bool operator==(const CreateArmy&) const = default;

    static constexpr std::string_view variant_name = "CreateArmy";
    static constexpr std::string_view expecting = "struct variant Command::CreateArmy";
    template <class V>
    void reflect(V& v) {
        v("country", country);
    }
};

/// Disbands an army.
struct DisbandArmy {
    CountryId country;
    ArmyId army;

    bool operator==(const DisbandArmy&) const = default;

    static constexpr std::string_view variant_name = "DisbandArmy";
    static constexpr std::string_view expecting = "struct variant Command::DisbandArmy";
    template <class V>
    void reflect(V& v) {
        v("country", country);
        v("army", army);
    }
};

/// Moves divisions into an army, or out of theirs.
struct AssignToArmy {
    CountryId country;
    /// None: the divisions leave their armies.
    std::optional<ArmyId> army;
    std::vector<DivisionId> divisions;

    bool operator==(const AssignToArmy&) const = default;

    static constexpr std::string_view variant_name = "AssignToArmy";
    static constexpr std::string_view expecting = "struct variant Command::AssignToArmy";
    template <class V>
    void reflect(V& v) {
        v("country", country);
        v("army", army);
        v("divisions", divisions);
    }
};

/// Gives an army a commander, or takes it away.
struct AssignCommander {
    CountryId country;
    ArmyId army;
    /// None: the army is left without a commander.
    std::optional<CommanderId> commander;

    bool operator==(const AssignCommander&) const = default;

    static constexpr std::string_view variant_name = "AssignCommander";
    static constexpr std::string_view expecting = "struct variant Command::AssignCommander";
    template <class V>
    void reflect(V& v) {
        v("country", country);
        v("army", army);
        v("commander", commander);
    }
};

/// Sets or clears an army's standing order.
struct SetArmyOrder {
    CountryId country;
    ArmyId army;
    /// None: no standing order.
    std::optional<ArmyOrder> order;

    bool operator==(const SetArmyOrder&) const = default;

    static constexpr std::string_view variant_name = "SetArmyOrder";
    static constexpr std::string_view expecting = "struct variant Command::SetArmyOrder";
    template <class V>
    void reflect(V& v) {
        v("country", country);
        v("army", army);
        v("order", order);
    }
};

/// Spreads research capacity over the fields.
struct SetResearchAllocation {
    CountryId country;
    /// Per-mille share per research field, in content order.
    std::vector<std::uint16_t> allocation;

    bool operator==(const SetResearchAllocation&) const = default;

    static constexpr std::string_view variant_name = "SetResearchAllocation";
    static constexpr std::string_view expecting = "struct variant Command::SetResearchAllocation";
    template <class V>
    void reflect(V& v) {
        v("country", country);
        v("allocation", allocation);
    }
};

/// Chooses the project of a research field.
struct SetResearchProject {
    CountryId country;
    /// Research field index.
    std::uint16_t field = 0;
    /// None: no project in that field.
    std::optional<TechId> technology;

    bool operator==(const SetResearchProject&) const = default;

    static constexpr std::string_view variant_name = "SetResearchProject";
    static constexpr std::string_view expecting = "struct variant Command::SetResearchProject";
    template <class V>
    void reflect(V& v) {
        v("country", country);
        v("field", field);
        v("technology", technology);
    }
};

/// Puts a scientist to work in a field.
struct AssignScientist {
    CountryId country;
    /// The scientist's id, not a list position.
    std::uint32_t scientist = 0;
    /// Research field; none leaves the scientist unassigned.
    std::optional<std::uint16_t> field;

    bool operator==(const AssignScientist&) const = default;

    static constexpr std::string_view variant_name = "AssignScientist";
    static constexpr std::string_view expecting = "struct variant Command::AssignScientist";
    template <class V>
    void reflect(V& v) {
        v("country", country);
        v("scientist", scientist);
        v("field", field);
    }
};

/// Specializes a state's research institutes.
struct SpecializeInstitutes {
    CountryId country;
    StateId state;
    /// The field the state's institutes serve; none: no field.
    std::optional<std::uint16_t> field;

    bool operator==(const SpecializeInstitutes&) const = default;

    static constexpr std::string_view variant_name = "SpecializeInstitutes";
    static constexpr std::string_view expecting = "struct variant Command::SpecializeInstitutes";
    template <class V>
    void reflect(V& v) {
        v("country", country);
        v("state", state);
        v("field", field);
    }
};

/// Chooses the model a production line builds.
struct SetLineModel {
    CountryId country;
    EquipmentId equipment;
    /// Model generation the line builds.
    std::uint8_t model = 0;

    bool operator==(const SetLineModel&) const = default;

    static constexpr std::string_view variant_name = "SetLineModel";
    static constexpr std::string_view expecting = "struct variant Command::SetLineModel";
    template <class V>
    void reflect(V& v) {
        v("country", country);
        v("equipment", equipment);
        v("model", model);
    }
};

/// Sets the share of consumer goods.
struct SetConsumerShare {
    CountryId country;
    /// Per-mille share of consumer goods.
    std::uint32_t share = 0;

    bool operator==(const SetConsumerShare&) const = default;

    static constexpr std::string_view variant_name = "SetConsumerShare";
    static constexpr std::string_view expecting = "struct variant Command::SetConsumerShare";
    template <class V>
    void reflect(V& v) {
        v("country", country);
        v("share", share);
    }
};

/// Sets a country's alliance directly (game set-up).
struct SetAlliance {
    CountryId country;
    /// Alliance number; none: no alliance.
    std::optional<std::uint16_t> alliance;

    bool operator==(const SetAlliance&) const = default;

    static constexpr std::string_view variant_name = "SetAlliance";
    static constexpr std::string_view expecting = "struct variant Command::SetAlliance";
    template <class V>
    void reflect(V& v) {
        v("country", country);
        v("alliance", alliance);
    }
};

/// Sets the areas a human player runs.
struct SetHumanControl {
    CountryId country;
    /// The areas a human player runs.
    HumanControl control;

    bool operator==(const SetHumanControl&) const = default;

    static constexpr std::string_view variant_name = "SetHumanControl";
    static constexpr std::string_view expecting = "struct variant Command::SetHumanControl";
    template <class V>
    void reflect(V& v) {
        v("country", country);
        v("control", control);
    }
};

/// Gives an army to a human player or back to the computer.
struct SetArmyHuman {
    CountryId country;
    ArmyId army;
    /// A human player commands the army.
    bool human = false;

    bool operator==(const SetArmyHuman&) const = default;

    static constexpr std::string_view variant_name = "SetArmyHuman";
    static constexpr std::string_view expecting = "struct variant Command::SetArmyHuman";
    template <class V>
    void reflect(V& v) {
        v("country", country);
        v("army", army);
        v("human", human);
    }
};

/// Forms a fleet from ships in stock.
struct CreateFleet {
    CountryId country;
    /// Where the fleet forms.
    ProvinceId port;
    /// Count per content ship class taken from stock.
    std::vector<std::uint32_t> ships;

    bool operator==(const CreateFleet&) const = default;

    static constexpr std::string_view variant_name = "CreateFleet";
    static constexpr std::string_view expecting = "struct variant Command::CreateFleet";
    template <class V>
    void reflect(V& v) {
        v("country", country);
        v("port", port);
        v("ships", ships);
    }
};

/// Sends a fleet to a sea zone or port.
struct MoveFleet {
    CountryId country;
    FleetId fleet;
    /// Destination.
    ProvinceId target;

    bool operator==(const MoveFleet&) const = default;

    static constexpr std::string_view variant_name = "MoveFleet";
    static constexpr std::string_view expecting = "struct variant Command::MoveFleet";
    template <class V>
    void reflect(V& v) {
        v("country", country);
        v("fleet", fleet);
        v("target", target);
    }
};

/// Sets or clears a fleet's mission.
struct SetFleetMission {
    CountryId country;
    FleetId fleet;
    /// None: no mission.
    std::optional<Mission> mission;

    bool operator==(const SetFleetMission&) const = default;

    static constexpr std::string_view variant_name = "SetFleetMission";
    static constexpr std::string_view expecting = "struct variant Command::SetFleetMission";
    template <class V>
    void reflect(V& v) {
        v("country", country);
        v("fleet", fleet);
        v("mission", mission);
    }
};

/// Disbands a fleet.
struct DisbandFleet {
    CountryId country;
    FleetId fleet;

    bool operator==(const DisbandFleet&) const = default;

    static constexpr std::string_view variant_name = "DisbandFleet";
    static constexpr std::string_view expecting = "struct variant Command::DisbandFleet";
    template <class V>
    void reflect(V& v) {
        v("country", country);
        v("fleet", fleet);
    }
};

/// Offers peace to an enemy.
struct OfferPeace {
    CountryId country;
    /// The enemy offered peace.
    CountryId target;
    PeaceTerms terms = PeaceTerms::White;

    bool operator==(const OfferPeace&) const = default;

    static constexpr std::string_view variant_name = "OfferPeace";
    static constexpr std::string_view expecting = "struct variant Command::OfferPeace";
    template <class V>
    void reflect(V& v) {
        v("country", country);
        v("target", target);
        v("terms", terms);
    }
};

/// Answers a peace offer.
struct AnswerPeace {
    CountryId country;
    /// The country that made the offer.
    CountryId from;
    bool accept = false;

    bool operator==(const AnswerPeace&) const = default;

    static constexpr std::string_view variant_name = "AnswerPeace";
    static constexpr std::string_view expecting = "struct variant Command::AnswerPeace";
    template <class V>
    void reflect(V& v) {
        v("country", country);
        v("from", from);
        v("accept", accept);
    }
};

/// Proposes a non-aggression pact.
struct ProposePact {
    CountryId country;
    CountryId target;

    bool operator==(const ProposePact&) const = default;

    static constexpr std::string_view variant_name = "ProposePact";
    static constexpr std::string_view expecting = "struct variant Command::ProposePact";
    template <class V>
    void reflect(V& v) {
        v("country", country);
        v("target", target);
    }
};

/// Answers a pact proposal.
struct AnswerPact {
    CountryId country;
    CountryId from;
    bool accept = false;

    bool operator==(const AnswerPact&) const = default;

    static constexpr std::string_view variant_name = "AnswerPact";
    static constexpr std::string_view expecting = "struct variant Command::AnswerPact";
    template <class V>
    void reflect(V& v) {
        v("country", country);
        v("from", from);
        v("accept", accept);
    }
};

/// Cancels a non-aggression pact.
struct CancelPact {
    CountryId country;
    CountryId target;

    bool operator==(const CancelPact&) const = default;

    static constexpr std::string_view variant_name = "CancelPact";
    static constexpr std::string_view expecting = "struct variant Command::CancelPact";
    template <class V>
    void reflect(V& v) {
        v("country", country);
        v("target", target);
    }
};

/// Proposes an alliance.
struct ProposeAlliance {
    CountryId country;
    CountryId target;

    bool operator==(const ProposeAlliance&) const = default;

    static constexpr std::string_view variant_name = "ProposeAlliance";
    static constexpr std::string_view expecting = "struct variant Command::ProposeAlliance";
    template <class V>
    void reflect(V& v) {
        v("country", country);
        v("target", target);
    }
};

/// Answers an alliance proposal.
struct AnswerAlliance {
    CountryId country;
    CountryId from;
    bool accept = false;

    bool operator==(const AnswerAlliance&) const = default;

    static constexpr std::string_view variant_name = "AnswerAlliance";
    static constexpr std::string_view expecting = "struct variant Command::AnswerAlliance";
    template <class V>
    void reflect(V& v) {
        v("country", country);
        v("from", from);
        v("accept", accept);
    }
};

/// Leaves the country's alliance.
struct LeaveAlliance {
    CountryId country;

    bool operator==(const LeaveAlliance&) const = default;

    static constexpr std::string_view variant_name = "LeaveAlliance";
    static constexpr std::string_view expecting = "struct variant Command::LeaveAlliance";
    template <class V>
    void reflect(V& v) {
        v("country", country);
    }
};

/// Gives or withdraws a guarantee of independence.
struct SetGuarantee {
    CountryId country;
    /// The guaranteed country.
    CountryId target;
    /// True gives the guarantee, false withdraws it.
    bool on = false;

    bool operator==(const SetGuarantee&) const = default;

    static constexpr std::string_view variant_name = "SetGuarantee";
    static constexpr std::string_view expecting = "struct variant Command::SetGuarantee";
    template <class V>
    void reflect(V& v) {
        v("country", country);
        v("target", target);
        v("on", on);
    }
};

/// Sets a standing trade deal.
struct SetTrade {
    CountryId country;
    /// The selling country; the acting country buys.
    CountryId exporter;
    ResourceId resource;
    /// Units of the resource per day.
    std::uint64_t amount = 0;

    bool operator==(const SetTrade&) const = default;

    static constexpr std::string_view variant_name = "SetTrade";
    static constexpr std::string_view expecting = "struct variant Command::SetTrade";
    template <class V>
    void reflect(V& v) {
        v("country", country);
        v("exporter", exporter);
        v("resource", resource);
        v("amount", amount);
    }
};

/// Settles a battle.
struct SetBattleOutcome {
    CountryId country;
    /// Where the battle is.
    ProvinceId province;
    /// Each listed division with the strength and organization it ends with.
    std::vector<DivisionOutcome> divisions;
    bool attackers_won = false;

    bool operator==(const SetBattleOutcome&) const = default;

    static constexpr std::string_view variant_name = "SetBattleOutcome";
    static constexpr std::string_view expecting = "struct variant Command::SetBattleOutcome";
    template <class V>
    void reflect(V& v) {
        v("country", country);
        v("province", province);
        v("divisions", divisions);
        v("attackers_won", attackers_won);
    }
};

/// Chooses the tactic of a side in a battle.
struct SetTactic {
    CountryId country;
    /// Where the battle is.
    ProvinceId province;
    Tactic tactic = Tactic::Standard;

    bool operator==(const SetTactic&) const = default;

    static constexpr std::string_view variant_name = "SetTactic";
    static constexpr std::string_view expecting = "struct variant Command::SetTactic";
    template <class V>
    void reflect(V& v) {
        v("country", country);
        v("province", province);
        v("tactic", tactic);
    }
};

/// Merges one fleet into another.
struct MergeFleet {
    CountryId country;
    /// The fleet merged away.
    FleetId fleet;
    /// The fleet that takes over its ships.
    FleetId into;

    bool operator==(const MergeFleet&) const = default;

    static constexpr std::string_view variant_name = "MergeFleet";
    static constexpr std::string_view expecting = "struct variant Command::MergeFleet";
    template <class V>
    void reflect(V& v) {
        v("country", country);
        v("fleet", fleet);
        v("into", into);
    }
};

}  // namespace cmd

// The variant list, the one table of the vocabulary, is in command_fwd.hpp.
static_assert(std::variant_size_v<Command> == 41, "the command vocabulary has 41 variants");

/// The variant names in index order (the list an unknown-variant error names).
inline constexpr const auto& command_names = json::Codec<Command>::names;

/// The variant name of a command.
inline std::string_view command_name(const Command& command) { return command_names[command.index()]; }

/// The country a command is given for, or none for SetOwner, whose country
/// field names the new owner instead.
inline std::optional<CountryId> acting_country(const Command& command) {
    return std::visit(
        [](const auto& c) -> std::optional<CountryId> {
            if constexpr (std::is_same_v<std::decay_t<decltype(c)>, cmd::SetOwner>) {
                return std::nullopt;
            } else {
                return c.country;
            }
        },
        command);
}

/// One command of a lockstep turn with the number of the room player who sent it;
/// 0 stands for commands the host issues itself. Written as [player, command].
using PlayerCommand = std::pair<std::uint32_t, Command>;

}  // namespace corvane

namespace corvane::json {

// The commands' JSON forms are compiled once, in command.cpp, not in every file
// that sends, logs or reads a command.
extern template void write(Writer&, const Command&);
extern template void read(Reader&, Command&);

}  // namespace corvane::json
