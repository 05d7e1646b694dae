// Orders players send to the host: every kind of order against every right,
// the sender's own country, another country and an army the sender does not
// hold; the bound on one player's waiting orders; and orders the simulation
// refuses, which change nothing and stop nothing.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/json.hpp"
#include "net/host.hpp"
#include "net/host_fixture.hpp"

namespace corvane::net {
namespace {

using testing::armies;
using testing::default_host;
using testing::only;
using testing::refusal_in;
using testing::seat;
using testing::turns_of;

/// Who may give an order of a kind besides the leader.
enum class Needs { Nobody, Industry, Research, Staff, StaffOrArmy, LeaderOnly };

/// The rights table of the game rules, kind by kind.
const std::vector<std::pair<std::vector<std::string_view>, Needs>> kinds_by_right = {
    {{"SetOwner", "SetAi", "SetAlliance", "SetHumanControl", "SetArmyHuman", "SetBattleOutcome"}, Needs::Nobody},
    {{"SetProduction", "QueueConstruction", "CancelConstruction", "SetLineModel", "SetTrade"}, Needs::Industry},
    {{"SetResearchAllocation", "SetResearchProject", "AssignScientist", "SpecializeInstitutes"}, Needs::Research},
    {{"SetTemplate", "RecruitDivision", "CreateArmy", "DisbandArmy", "AssignToArmy", "AssignCommander", "CreateFleet",
      "MoveFleet", "SetFleetMission", "DisbandFleet", "SetTactic", "MergeFleet"},
     Needs::Staff},
    {{"MoveDivision", "StopDivision", "SetArmyOrder"}, Needs::StaffOrArmy},
    {{"DeclareWar", "SetConsumerShare", "OfferPeace", "AnswerPeace", "ProposePact", "AnswerPact", "CancelPact",
      "ProposeAlliance", "AnswerAlliance", "LeaveAlliance", "SetGuarantee"},
     Needs::LeaderOnly},
};

// Does a linear search of the table. A command kind missing from every row is reported as a
// failure and treated as Nobody, so the matrix test keeps running.
Needs needs_of(std::string_view kind) {
    for (const auto& [kinds, needs] : kinds_by_right) {
        for (const std::string_view k : kinds) {
            if (k == kind) return needs;
        }
    }
    ADD_FAILURE() << kind << " is in no row";
    return Needs::Nobody;
}

// Default-constructs one Command for each variant alternative, in index order, so the list follows
// Command as alternatives are added.
template <std::size_t... I>
std::vector<Command> one_of_each(std::index_sequence<I...>) {
    return {Command{std::in_place_index<I>}...};
}

/// One order of every kind for the country, moving the division or ordering
/// the army where the kind names one.
std::vector<Command> every_kind(CountryId country, DivisionId division, ArmyId army) {
    std::vector<Command> orders = one_of_each(std::make_index_sequence<std::variant_size_v<Command>>{});
    for (Command& order : orders) {
        // This only compiles while every command alternative has a `country` member.
        std::visit([country](auto& c) { c.country = country; }, order);
        // Only these three kinds name a division or an army; every other order keeps its default
        // fields.
        if (auto* move = std::get_if<cmd::MoveDivision>(&order)) move->division = division;
        if (auto* stop = std::get_if<cmd::StopDivision>(&order)) stop->division = division;
        if (auto* standing = std::get_if<cmd::SetArmyOrder>(&order)) standing->army = army;
    }
    return orders;
}

/// The first division of the army.
DivisionId division_of(const WorldState& world, ArmyId army) {
    // Takes the first match in world order. On no match it flags a failure and returns division 0
    // so the test can continue.
    for (const Division& d : world.divisions) {
        if (d.army == army) return d.id;
    }
    ADD_FAILURE() << "army " << army.value << " has no division";
    return DivisionId{0};
}

// Country 3 of the default game holds armies 3 and 4.
constexpr CountryId own{3};
// A country other than `own`. Orders for it must be refused with not_your_country.
constexpr CountryId other{5};
// The one army given to the army holder.
constexpr ArmyId held{3};
// Also owned by `own` but never given to anyone, so orders naming it fall outside the army
// holder's rights.
constexpr ArmyId unheld{4};

// Checks six people, three targets and every kind. The refusals are tried in order: Nobody kinds
// are refused for everyone, then spectators, then another country, then the role. For example, the
// army holder sending MoveDivision for the unheld army needs StaffOrArmy and has the wrong target,
// so it gets role_does_not_allow.
TEST(HostOrders, EveryKindAgainstEveryRight) {
    Host host = default_host();
    ASSERT_EQ(host.sim.state.army(held)->owner, own);
    ASSERT_EQ(host.sim.state.army(unheld)->owner, own);

    enum class Who { Leader, Industry, Research, Staff, ArmyHolder, Spectator };
    const std::vector<std::pair<Who, Roles>> people = {
        {Who::Leader, only(&Roles::leader)},       {Who::Industry, only(&Roles::industry)},
        {Who::Research, only(&Roles::research)},   {Who::Staff, only(&Roles::staff)},
        {Who::ArmyHolder, armies({held})}, {Who::Spectator, Roles{}},
    };
    enum class Target { Own, Other, Unheld };
    const std::vector<std::pair<Target, std::vector<Command>>> targets = {
        {Target::Own, every_kind(own, division_of(host.sim.state, held), held)},
        {Target::Other, every_kind(other, division_of(host.sim.state, held), held)},
        {Target::Unheld, every_kind(own, division_of(host.sim.state, unheld), unheld)},
    };

    for (const auto& [who, roles] : people) {
        // A spectator is seated without a country, so seat never calls set_roles and the spectator
        // keeps default rights. The assert on the next line relies on that.
        const std::uint32_t player = seat(host, who == Who::Spectator ? std::nullopt : std::optional{own}, roles);
        ASSERT_EQ(host.roles(player), roles);
        for (const auto& [target, orders] : targets) {
            for (const Command& order : orders) {
                const Needs needs = needs_of(command_name(order));
                std::optional<std::string_view> expected;
                if (needs == Needs::Nobody) {
                    expected = Host::not_in_multiplayer;
                } else if (who == Who::Spectator) {
                    expected = Host::spectators_cannot_order;
                } else if (target == Target::Other) {
                    expected = Host::not_your_country;
                } else {
                    const bool allowed = who == Who::Leader || (needs == Needs::Industry && who == Who::Industry) ||
                                         (needs == Needs::Research && who == Who::Research) ||
                                         (needs == Needs::Staff && who == Who::Staff) ||
                                         (needs == Needs::StaffOrArmy &&
                                          (who == Who::Staff || (who == Who::ArmyHolder && target == Target::Own)));
                    if (!allowed) expected = Host::role_does_not_allow;
                }

                // Clears the control commands seat leaves behind, and any earlier order, so the
                // queue check below sees only this order.
                host.pending.clear();
                const std::vector<Outgoing> out = host.receive(player, client_msg::Command{order});
                const std::optional<std::string> got = refusal_in(out, player);
                const std::string context = std::string(command_name(order)) + " by player " +
                                            std::to_string(player) + " for target " +
                                            std::to_string(static_cast<int>(target));
                if (expected) {
                    EXPECT_EQ(got, std::string(*expected)) << context;
                    if (!out.empty()) {
                        // A refusal echoes the refused order back to its sender.
                        EXPECT_EQ(std::get<server_msg::Refused>(std::get<outgoing::To>(out[0]).msg).command, order);
                    }
                    EXPECT_TRUE(host.pending.empty()) << context;
                } else {
                    EXPECT_EQ(got, std::nullopt) << context;
                    // An accepted order is queued exactly once, tagged with its sender.
                    EXPECT_EQ(host.pending, (std::vector<PlayerCommand>{{player, order}})) << context;
                }
            }
        }
        // Orders taken so far go in the next turn; the bound starts over.
        (void)host.advance(0.0);
    }
}

// Both a division with no army and an id that matches no division are refused. Holding an army
// lets the holder move only that army's divisions. Creating or disbanding an army, even the held
// one, needs more than holding it.
TEST(HostOrders, AnArmyHolderMovesOnlyDivisionsOfAnArmy) {
    Host host = default_host();
    const std::uint32_t player = seat(host, own, armies({held}));
    // Takes the first division, gives it to `own` and detaches it from any army.
    Division& loose = host.sim.state.divisions.front();
    loose.owner = own;
    loose.army.reset();
    for (const DivisionId division : {loose.id, DivisionId{std::numeric_limits<std::uint32_t>::max()}}) {
        EXPECT_EQ(refusal_in(host.receive(player, client_msg::Command{cmd::StopDivision{own, division}}), player),
                  std::string(Host::role_does_not_allow));
    }
    // check_authority is static and works directly on a world, with no host or queue.
    EXPECT_FALSE(Host::check_authority(armies({held}), cmd::CreateArmy{own}, host.sim.state));
    EXPECT_FALSE(Host::check_authority(armies({held}), cmd::DisbandArmy{own, held}, host.sim.state));
    EXPECT_TRUE(Host::check_authority(only(&Roles::leader), cmd::SetAi{own, true}, host.sim.state));
}

TEST(HostOrders, OnePlayersWaitingOrdersAreBounded) {
    Host host = default_host();
    const std::uint32_t player = seat(host, own, only(&Roles::leader));
    const std::uint32_t neighbour = seat(host, own, only(&Roles::staff));
    // Without this, the control commands left by both seat calls would sit in the queue and change
    // the exact turn size checked below.
    host.pending.clear();
    const Command move = cmd::MoveDivision{own, division_of(host.sim.state, held), ProvinceId{0}};

    std::size_t refused = 0;
    for (int i = 0; i < 1100; ++i) {
        const std::optional<std::string> why = refusal_in(host.receive(player, client_msg::Command{move}), player);
        if (why) {
            EXPECT_EQ(*why, Host::too_many_orders);
            ++refused;
        }
    }
    // Of the 1100 orders, 76 are refused, so exactly 1024 are accepted.
    EXPECT_EQ(refused, 76u);
    // The bound is each player's own, and the host's orders have none.
    EXPECT_TRUE(host.receive(neighbour, client_msg::Command{move}).empty());
    for (int i = 0; i < 2000; ++i) host.server_command(cmd::SetAi{own, true});

    const std::vector<server_msg::Turn> turns = turns_of(host.advance(0.0));
    ASSERT_EQ(turns.size(), 1u);
    // The turn holds 1024 orders from the first player, 1 from the neighbour and all 2000 from the
    // host.
    EXPECT_EQ(turns[0].commands.size(), 1024u + 1u + 2000u);
    // After the turn is sent, the player's limit starts over.
    EXPECT_TRUE(host.receive(player, client_msg::Command{move}).empty());
}

TEST(HostOrders, OnePlayersWaitingOrdersAreBoundedInBytes) {
    Host host = default_host();
    const std::uint32_t player = seat(host, own, only(&Roles::leader));
    const Command big = cmd::SetTemplate{own, std::nullopt, std::string(3000, 'x'), {}};
    // The 3000-character name makes the order's JSON between 2979 and 3120 bytes, so 21 of them
    // fit in 65,536 bytes and a 22nd does not.
    const std::size_t fit = 65'536 / json::to_string(big).size();
    ASSERT_EQ(fit, 21u);
    for (std::size_t i = 0; i < fit; ++i) EXPECT_TRUE(host.receive(player, client_msg::Command{big}).empty()) << i;
    EXPECT_EQ(refusal_in(host.receive(player, client_msg::Command{big}), player),
              std::string(Host::too_many_orders));
    // A small order may still fit.
    EXPECT_TRUE(host.receive(player, client_msg::Command{cmd::CreateArmy{own}}).empty());
    (void)host.advance(0.0);
    // After the turn is sent, the byte budget is free again.
    EXPECT_TRUE(host.receive(player, client_msg::Command{big}).empty());
}

// Every one of these orders names an id that does not exist, itself as the target, or extreme
// values. The host still accepts them, and the game must end in the same state as a game that
// never received them.
TEST(HostOrders, OrdersTheSimulationRefusesChangeNothingAndTheGameGoesOn) {
    constexpr std::uint32_t max32 = std::numeric_limits<std::uint32_t>::max();
    const std::vector<Command> wild = {
        cmd::MoveDivision{own, DivisionId{max32}, ProvinceId{max32}},
        cmd::StopDivision{own, DivisionId{max32}},
        cmd::SetTemplate{own, max32, "", std::vector<std::uint8_t>(5'000, 255)},
        cmd::RecruitDivision{own, max32, ProvinceId{max32}},
        cmd::CancelConstruction{own, max32},
        cmd::AssignToArmy{own, ArmyId{max32}, {DivisionId{max32}, DivisionId{0}, DivisionId{max32}}},
        cmd::DisbandArmy{own, ArmyId{max32}},
        cmd::SetArmyOrder{own, ArmyId{max32}, std::nullopt},
        cmd::DeclareWar{own, CountryId{std::numeric_limits<std::uint16_t>::max()}},
        cmd::DeclareWar{own, own},
        cmd::SetResearchAllocation{own, std::vector<std::uint16_t>(3'000, 65'535)},
        cmd::SetTrade{own, CountryId{60'000}, ResourceId{60'000}, std::numeric_limits<std::uint64_t>::max()},
    };

    // Seated like `busy`, so the two hosts differ only by the wild orders.
    Host quiet = default_host();
    (void)seat(quiet, own, only(&Roles::leader));
    Host busy = default_host();
    const std::uint32_t player = seat(busy, own, only(&Roles::leader));
    // The leader has every right and the country is its own, so the host queues all of them. They
    // can only be refused inside the simulation.
    for (const Command& order : wild) EXPECT_TRUE(busy.receive(player, client_msg::Command{order}).empty());

    for (Host* host : {&quiet, &busy}) {
        (void)host->advance(0.0);
        (void)host->set_time(4, false);
        // Both hosts must produce the same 60 turns for the same 0.25 step at speed 4.
        EXPECT_EQ(turns_of(host->advance(0.25)).size(), 60u);
    }
    EXPECT_EQ(busy.sim.state.date, quiet.sim.state.date);
    EXPECT_EQ(busy.sim.checksum(), quiet.sim.checksum());
    EXPECT_EQ(busy.history, quiet.history);
}

}  // namespace
}  // namespace corvane::net
