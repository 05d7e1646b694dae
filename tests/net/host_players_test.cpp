// Players of a host: the first right each newcomer to a country gets, joining
// and leaving, changing country, handing out rights, and the control commands
// that give the computer player exactly what no player holds.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "net/host.hpp"
#include "net/host_fixture.hpp"

namespace corvane::net {
namespace {

using testing::armies;
using testing::default_host;
using testing::only;
using testing::seat;

// Country 3 of the default game holds armies 3 and 4; country 7 armies 8 and 9.
constexpr CountryId three{3};
constexpr CountryId seven{7};

// Wraps each command as issued by player 0, the id under which the host's own orders are queued
// (server_command below queues as 0), so an expected pending list can be written as bare commands;
// joined players start at 1, so 0 is never a member.
std::vector<PlayerCommand> by_host(std::vector<Command> commands) {
    std::vector<PlayerCommand> out;
    for (Command& c : commands) out.emplace_back(0, std::move(c));
    return out;
}

// Argument order is economy, research, military; the expected control commands below spell out
// which areas a country's players hold.
HumanControl areas(bool economy, bool research, bool military) { return HumanControl{economy, research, military}; }

// Seven newcomers to country 3 take, in order, leader, staff, industry, research, army 3, army 4,
// and then nothing is left, so the seventh holds no right at all; each gets the next id, so after
// ids 1 to 7 the next is 8.
TEST(HostPlayers, NewcomersToACountryGetTheFirstFreeRight) {
    Host host = default_host();
    const std::vector<Roles> expected = {only(&Roles::leader),   only(&Roles::staff), only(&Roles::industry),
                                         only(&Roles::research), armies({ArmyId{3}}), armies({ArmyId{4}}),
                                         Roles{}};
    // Starts at 0 so the first joined id must be 1 and each later one exactly one more.
    std::uint32_t previous = 0;
    for (const Roles& roles : expected) {
        const auto joined = host.join(three);
        ASSERT_TRUE(joined.ok());
        EXPECT_EQ(joined->first, previous + 1);
        previous = joined->first;
        // Streams the id so a failing step shows which newcomer got the wrong right.
        EXPECT_EQ(host.roles(joined->first), roles) << joined->first;
        EXPECT_EQ(host.players.at(joined->first).country, three);
    }
    EXPECT_EQ(host.next_player, 8u);
}

TEST(HostPlayers, TheWelcomeCarriesTheCountryTheClockAndTheWorld) {
    Host host = default_host();
    (void)host.set_time(3, false);
    // The clock is set to speed 3, running, before the join, so the welcome must carry those
    // settings rather than the new host's paused speed 1.
    const auto joined = host.join(seven);
    ASSERT_TRUE(joined.ok());
    // get_if yields null when the reply is some other message; the ASSERT stops the test before it
    // is dereferenced.
    const auto* welcome = std::get_if<server_msg::Welcome>(&joined->second);
    ASSERT_NE(welcome, nullptr);
    EXPECT_EQ(welcome->protocol, 11u);
    EXPECT_EQ(welcome->player, joined->first);
    EXPECT_EQ(welcome->country, seven);
    EXPECT_EQ(welcome->speed, 3);
    EXPECT_FALSE(welcome->paused);
    // The snapshot is taken at the current hour count and holds the whole world state as it is
    // now.
    EXPECT_EQ(welcome->snapshot.tick, host.sim.state.date.hours);
    EXPECT_EQ(welcome->snapshot.save.state, host.sim.state);
    // The control of its country follows with the next turn.
    EXPECT_EQ(host.pending, by_host({cmd::SetAi{seven, false}, cmd::SetHumanControl{seven, areas(true, true, true)}}));

    // Joining with no country makes a spectator: it stores a default Player, and the unchanged
    // pending count shows that no control command is queued for it.
    const auto spectator = host.join(std::nullopt);
    ASSERT_TRUE(spectator.ok());
    EXPECT_EQ(std::get<server_msg::Welcome>(spectator->second).country, std::nullopt);
    EXPECT_EQ(host.players.at(spectator->first), Player{});
    EXPECT_EQ(host.pending.size(), 2u);
}

TEST(HostPlayers, BesideAnIndustryAndResearchHolderANewcomerLeads) {
    Roles both;
    both.industry = true;
    both.research = true;
    const Host host = default_host();
    // A single holder of industry and research leaves leader as the first free right, since rights
    // are tried in the order leader, staff, industry, research, armies.
    EXPECT_EQ(Host::free_role(std::vector<Roles>{both}, host.sim.state, three), only(&Roles::leader));
    // Armies another holder lists are taken.
    const std::vector<Roles> all_rights = {only(&Roles::leader), only(&Roles::staff), both, armies({ArmyId{4}})};
    // Leader, staff, industry and research are all held and army 4 is listed by another holder, so
    // army 3 is the only right still free.
    EXPECT_EQ(Host::free_role(all_rights, host.sim.state, three), armies({ArmyId{3}}));
}

// Three refusals: a country marked dead, the index equal to the country count (one past the last),
// and the largest 16-bit id.
TEST(HostPlayers, JoiningADeadOrUnknownCountryFailsWithoutUsingAnId) {
    Host host = default_host();
    host.sim.state.countries[5].alive = false;
    // The count itself, so CountryId{n} is the first id past the end.
    const auto n = static_cast<std::uint16_t>(host.sim.state.countries.size());
    for (const CountryId country : {CountryId{5}, CountryId{n}, CountryId{65'535}}) {
        const auto joined = host.join(country);
        ASSERT_FALSE(joined.ok());
        EXPECT_EQ(joined.error(), "no such country");
    }
    // None of the refused joins used an id or queued a command: the next join, a spectator, still
    // gets id 1.
    EXPECT_EQ(host.next_player, 1u);
    EXPECT_TRUE(host.players.empty());
    EXPECT_TRUE(host.pending.empty());
    EXPECT_EQ(host.join(std::nullopt)->first, 1u);
}

TEST(HostPlayers, MovingToAnotherCountryHandsBackTheOldOneAndControlsTheNew) {
    Host host = default_host();
    const std::uint32_t mover = seat(host, three, only(&Roles::leader));
    // Cleared so that only the commands the move itself queues are compared.
    host.pending.clear();

    const auto moved = host.set_country(mover, seven);
    ASSERT_TRUE(moved.ok());
    // The mover is told its new country first and then its rights; the leader right it held in
    // country 3 is what it holds in country 7.
    EXPECT_EQ(*moved, (std::vector<Outgoing>{outgoing::To{mover, server_msg::Country{seven}},
                                             outgoing::To{mover, server_msg::Roles{only(&Roles::leader)}}}));
    // The old country is handed back first (computer on, no human areas, since its only player
    // left), then the new one is taken (computer off, all three areas for the leader).
    EXPECT_EQ(host.pending,
              by_host({cmd::SetAi{three, true}, cmd::SetHumanControl{three, areas(false, false, false)},
                       cmd::SetAi{seven, false}, cmd::SetHumanControl{seven, areas(true, true, true)}}));

    host.pending.clear();
    // Moving into the country already held sends nothing and queues nothing.
    const auto same = host.set_country(mover, seven);
    ASSERT_TRUE(same.ok());
    EXPECT_TRUE(same->empty());
    EXPECT_TRUE(host.pending.empty());

    // Leaving the country makes a spectator with no rights.
    const auto left = host.set_country(mover, std::nullopt);
    ASSERT_TRUE(left.ok());
    EXPECT_EQ(*left, (std::vector<Outgoing>{outgoing::To{mover, server_msg::Country{std::nullopt}},
                                            outgoing::To{mover, server_msg::Roles{Roles{}}}}));
    EXPECT_EQ(host.players.at(mover), Player{});
    // Leaving again while already a spectator is a no-op with no messages.
    EXPECT_EQ(host.set_country(mover, std::nullopt)->size(), 0u);
}

TEST(HostPlayers, OthersOfTheOldCountryKeepTheirRights) {
    Host host = default_host();
    const std::uint32_t leader = seat(host, three, only(&Roles::leader));
    const std::uint32_t staff = seat(host, three, only(&Roles::staff));
    host.pending.clear();
    ASSERT_TRUE(host.set_country(leader, seven).ok());
    EXPECT_EQ(host.roles(staff), only(&Roles::staff));
    EXPECT_EQ(host.pending.front(), (PlayerCommand{0, cmd::SetAi{three, true}}));
    // The remaining staff player keeps country 3 under human control of the military area alone,
    // while the command still sets the computer on for the country.
    EXPECT_EQ(host.pending[1], (PlayerCommand{0, cmd::SetHumanControl{three, areas(false, false, true)}}));
}

TEST(HostPlayers, HandedOutArmiesAreTheCountrysAscendingOnce) {
    Host host = default_host();
    // Army 9 changes hands to country 3; army 10 stays with country 8.
    host.sim.state.army(ArmyId{9})->owner = three;
    const std::uint32_t player = seat(host, three, only(&Roles::leader));
    Roles given = only(&Roles::research);
    // Army 9 twice, 4 out of order, 10 of another country and 500, which no country holds; the
    // stored list below keeps each of the country's own armies once, ascending: {4, 9}.
    given.armies = {ArmyId{9}, ArmyId{4}, ArmyId{9}, ArmyId{10}, ArmyId{500}};
    // set_roles replaces the leader right outright; the reply is the stored rights, sent to that
    // player alone.
    const auto set = host.set_roles(player, given);
    ASSERT_TRUE(set.ok());
    Roles stored = only(&Roles::research);
    stored.armies = {ArmyId{4}, ArmyId{9}};
    EXPECT_EQ(*set, (std::vector<Outgoing>{outgoing::To{player, server_msg::Roles{stored}}}));
    EXPECT_EQ(host.roles(player), stored);
}

TEST(HostPlayers, ArmiesAndAreasHeldByPlayersAreTakenFromTheComputer) {
    Host host = default_host();
    const std::uint32_t player = seat(host, three, only(&Roles::leader));
    host.pending.clear();

    // Trading the leader right for army 4 leaves country 3 with no human area, so the computer
    // runs it all except army 4, which is marked human.
    ASSERT_TRUE(host.set_roles(player, armies({ArmyId{4}})).ok());
    EXPECT_EQ(host.pending, by_host({cmd::SetAi{three, true}, cmd::SetHumanControl{three, areas(false, false, false)},
                                     cmd::SetArmyHuman{three, ArmyId{4}, true}}));
    (void)host.advance(0.0);
    EXPECT_TRUE(host.sim.state.army(ArmyId{4})->human);
    // Army 3 is not held by anyone, so it stays with the computer.
    EXPECT_FALSE(host.sim.state.army(ArmyId{3})->human);
    EXPECT_TRUE(host.sim.state.countries[3].ai);

    Roles staff = only(&Roles::staff);
    staff.armies = {ArmyId{4}};
    ASSERT_TRUE(host.set_roles(player, staff).ok());
    // Army 4 is already human, so no army command is queued again; the staff right only adds the
    // military area.
    EXPECT_EQ(host.pending, by_host({cmd::SetAi{three, true}, cmd::SetHumanControl{three, areas(false, false, true)}}));
    (void)host.advance(0.0);
    EXPECT_TRUE(host.sim.state.countries[3].ai);
    EXPECT_EQ(host.sim.state.countries[3].human, areas(false, false, true));

    // The last player leaves: everything goes back to the computer.
    host.leave(player);
    // With no player left in country 3, leaving queues the computer taking the country back and
    // releases army 4.
    EXPECT_EQ(host.pending, by_host({cmd::SetAi{three, true}, cmd::SetHumanControl{three, areas(false, false, false)},
                                     cmd::SetArmyHuman{three, ArmyId{4}, false}}));
    (void)host.advance(0.0);
    EXPECT_FALSE(host.sim.state.army(ArmyId{4})->human);
    EXPECT_EQ(host.sim.state.countries[3].human, areas(false, false, false));
}

TEST(HostPlayers, LeavingDropsOnlyThePlayersOwnOrders) {
    Host host = default_host();
    const std::uint32_t a = seat(host, three, only(&Roles::leader));
    const std::uint32_t b = seat(host, seven, only(&Roles::leader));
    host.pending.clear();
    const Command a1 = cmd::CreateArmy{three};
    const Command b1 = cmd::CreateArmy{seven};
    const Command a2 = cmd::DisbandArmy{three, ArmyId{3}};
    const Command b2 = cmd::DisbandArmy{seven, ArmyId{8}};
    // Orders of the two players are interleaved; receive answers a command with no immediate
    // messages, only queuing it under its sender's id.
    for (const auto& [player, order] : std::vector<std::pair<std::uint32_t, Command>>{{a, a1}, {b, b1}, {a, a2}, {b, b2}}) {
        EXPECT_TRUE(host.receive(player, client_msg::Command{order}).empty());
    }
    // The host's own order, queued as player 0, must survive a member leaving.
    host.server_command(cmd::SetAi{three, false});

    host.leave(a);
    // Only a's two orders are gone; b's and the host's keep their order, and the leave appends the
    // hand-back of country 3 after them.
    EXPECT_EQ(host.pending, (std::vector<PlayerCommand>{{b, b1},
                                                        {b, b2},
                                                        {0, cmd::SetAi{three, false}},
                                                        {0, cmd::SetAi{three, true}},
                                                        {0, cmd::SetHumanControl{three, areas(false, false, false)}}}));
    EXPECT_FALSE(host.players.contains(a));
    // The id is not given again.
    EXPECT_EQ(host.join(std::nullopt)->first, 3u);
}

TEST(HostPlayers, UnknownPlayersAndCountries) {
    Host host = default_host();
    const std::uint32_t spectator = seat(host, std::nullopt);
    const std::uint32_t player = seat(host, three, only(&Roles::leader));
    host.pending.clear();
    // A copy of the host before the failing calls, compared with it afterwards to show they
    // changed no player.
    const Host before = host;

    EXPECT_EQ(host.set_country(99, three).error(), "no such player");
    EXPECT_EQ(host.set_roles(99, only(&Roles::leader)).error(), "no such player");
    // A spectator cannot hold rights, since rights belong to a country.
    EXPECT_EQ(host.set_roles(spectator, only(&Roles::leader)).error(), "the player has no country");
    EXPECT_EQ(host.set_country(player, CountryId{200}).error(), "no such country");
    // Leaving with an id nobody holds does nothing.
    host.leave(99);
    // Rights of an unknown id read as empty instead of failing.
    EXPECT_EQ(host.roles(99), Roles{});
    EXPECT_EQ(host.roles(spectator), Roles{});

    EXPECT_EQ(host.players, before.players);
    EXPECT_TRUE(host.pending.empty());
}

}  // namespace
}  // namespace corvane::net
