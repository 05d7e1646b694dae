/*
 * Implements the room's lockstep host. `advance` turns real seconds into whole game hours and
 * calls `turn`, which drains `pending` into the simulation and broadcasts the applied orders as
 * one `Turn`. `receive` screens each order through `refusal` and `check_authority`, caps what one
 * player may have waiting, and answers a checksum mismatch or a resync request with a rate-limited
 * snapshot. `join`, `leave`, `set_country` and `set_roles` change seats and rights, then call
 * `apply_control`, which queues host orders (player 0) that only the next turn applies. The rights
 * table is tied to the order of the `Command` variants at compile time, so `right_of` can index it
 * directly.
 */
#include "net/host.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <type_traits>

#include "net/limits.hpp"

namespace corvane::net {

namespace {

/// What an order needs besides being for the sender's own country.
enum class Right : std::uint8_t {
    /// Refused to every player: the room and the host alone set these.
    Forbidden,
    /// The leader only.
    Leader,
    // These three each pass on the matching flag in `Roles`; a leader passes them as well.
    Industry,
    Research,
    Staff,
    /// Staff, or the army of the ordered division.
    DivisionArmy,
    /// Staff, or the ordered army.
    Army,
};

// A row's `kind` is compared with `command_names` at compile time, so a row out of place fails the
// build.
struct RightRow {
    std::string_view kind;
    Right right;
};

/// The right each kind of order needs, in the order of the command variants.
constexpr std::array<RightRow, 41> rights = {{
    {"SetOwner", Right::Forbidden},
    {"SetProduction", Right::Industry},
    {"QueueConstruction", Right::Industry},
    {"CancelConstruction", Right::Industry},
    {"SetTemplate", Right::Staff},
    {"RecruitDivision", Right::Staff},
    {"MoveDivision", Right::DivisionArmy},
    {"StopDivision", Right::DivisionArmy},
    {"DeclareWar", Right::Leader},
    {"SetAi", Right::Forbidden},
    {"CreateArmy", Right::Staff},
    {"DisbandArmy", Right::Staff},
    {"AssignToArmy", Right::Staff},
    {"AssignCommander", Right::Staff},
    {"SetArmyOrder", Right::Army},
    {"SetResearchAllocation", Right::Research},
    {"SetResearchProject", Right::Research},
    {"AssignScientist", Right::Research},
    {"SpecializeInstitutes", Right::Research},
    {"SetLineModel", Right::Industry},
    {"SetConsumerShare", Right::Leader},
    {"SetAlliance", Right::Forbidden},
    {"SetHumanControl", Right::Forbidden},
    {"SetArmyHuman", Right::Forbidden},
    {"CreateFleet", Right::Staff},
    {"MoveFleet", Right::Staff},
    {"SetFleetMission", Right::Staff},
    {"DisbandFleet", Right::Staff},
    {"OfferPeace", Right::Leader},
    {"AnswerPeace", Right::Leader},
    {"ProposePact", Right::Leader},
    {"AnswerPact", Right::Leader},
    {"CancelPact", Right::Leader},
    {"ProposeAlliance", Right::Leader},
    {"AnswerAlliance", Right::Leader},
    {"LeaveAlliance", Right::Leader},
    {"SetGuarantee", Right::Leader},
    {"SetTrade", Right::Industry},
    {"SetBattleOutcome", Right::Forbidden},
    {"SetTactic", Right::Staff},
    {"MergeFleet", Right::Staff},
}};

// Both the count and each name must match in order, so adding a command variant without a row in
// the same position breaks the `static_assert` below.
constexpr bool rows_follow_the_variants() {
    if (rights.size() != command_names.size()) return false;
    for (std::size_t i = 0; i < rights.size(); ++i) {
        if (rights[i].kind != command_names[i]) return false;
    }
    return true;
}
static_assert(rows_follow_the_variants(), "one row per kind of order, in the order of the variants");

// Indexing by the variant index holds only because of the `static_assert`; for example, index 6 is
// `MoveDivision`, giving `DivisionArmy`.
Right right_of(const Command& command) { return rights[command.index()].right; }

/// The division a movement order is for; none for every other order.
std::optional<DivisionId> ordered_division(const Command& command) {
    if (const auto* move = std::get_if<cmd::MoveDivision>(&command)) return move->division;
    if (const auto* stop = std::get_if<cmd::StopDivision>(&command)) return stop->division;
    return std::nullopt;
}

// This is a linear scan, so it does not depend on the sorted order that `set_roles` keeps.
bool holds_army(const Roles& roles, ArmyId army) {
    return std::find(roles.armies.begin(), roles.armies.end(), army) != roles.armies.end();
}

Outgoing time_to_all(std::uint8_t speed, bool paused) { return outgoing::All{server_msg::Time{speed, paused}}; }

}  // namespace

Host::Host(Simulation sim) : sim(std::move(sim)) {}

// ---------------------------------------------------------------- the clock and the turns

std::vector<Outgoing> Host::advance(double dt) {
    std::vector<Outgoing> out;
    // A time that is not finite would stop the clock for good; one that runs
    // backwards is no time at all.
    const bool counts = std::isfinite(dt) && dt >= 0.0;
    // `host_time_` also grows while paused, because snapshot waits are measured in it. The
    // finiteness check keeps a huge `dt` from making it infinite.
    if (counts && std::isfinite(host_time_ + dt)) host_time_ += dt;

    // Resetting `clock` drops hours owed before the pause, so resuming does not burst. A paused
    // turn only applies orders and is skipped when none wait.
    if (paused) {
        clock = 0.0;
        if (!pending.empty()) out.push_back(turn(false));
    } else {
        // `speed` is clamped to the table's last index. If the rate there were 4 ticks per second,
        // a `dt` of 0.5 would give 2.0 hours owed.
        const double owed = dt * TICKS_PER_SECOND[std::min<std::size_t>(speed, TICKS_PER_SECOND.size() - 1)];
        if (counts && std::isfinite(owed)) clock += owed;
        std::uint32_t turns = 0;
        bool ended = false;
        // The fractional rest stays in `clock` for the next call. With `clock` at 2.3, two turns
        // run and 0.3 remains.
        while (clock >= 1.0 && turns < limits::turns_per_advance) {
            clock -= 1.0;
            out.push_back(turn(true));
            ++turns;
            // The deciding turn is the last one: the room pauses, the speed is capped, and a
            // `Time` follows that `Turn` in `out`.
            if (game_over()) {
                speed = std::min<std::uint8_t>(speed, 4);
                paused = true;
                out.push_back(time_to_all(speed, true));
                ended = true;
                break;
            }
        }
        // After a stall the backlog is dropped, not caught up later.
        if (turns == limits::turns_per_advance && !ended) clock = 0.0;
    }
    // Owed snapshots go after this call's turns, so they show the world after those steps.
    send_owed(out);
    return out;
}

Outgoing Host::turn(bool advance) {
    // The tick is read before the step, so the `Turn` and any checkpoint are labelled with the
    // hour the step starts from, while the checksum is taken after it.
    const std::int64_t tick = sim.state.date.hours;
    // `clear` leaves `pending` surely empty after the move. `waiting_` is reset because its counts
    // describe `pending` only.
    std::vector<PlayerCommand> taken = std::move(pending);
    pending.clear();
    waiting_.clear();
    // Orders are submitted in arrival order, host orders (player 0) included, which is the same
    // order the clients replay from `taken`.
    for (const PlayerCommand& order : taken) sim.submit(order.second);
    // The reports are the clients' to show: each replay refuses the same orders.
    if (advance) {
        (void)sim.tick();
        // `history` keeps at most `limits::checksum_history` entries and drops the oldest first.
        if (is_checkpoint(tick)) {
            history.emplace_back(tick, sim.checksum());
            while (history.size() > limits::checksum_history) history.pop_front();
        }
    } else {
        (void)sim.apply_pending();
    }
    return outgoing::All{server_msg::Turn{tick, advance, std::move(taken)}};
}

// Unlike a client's `Time` in `receive`, this call may unpause a game that is over.
std::vector<Outgoing> Host::set_time(std::uint8_t speed, bool paused) {
    this->speed = std::min<std::uint8_t>(speed, 4);
    this->paused = paused;
    return {time_to_all(this->speed, this->paused)};
}

// Player 0 never gets a `waiting_` entry, so host orders are not bounded by the per-player limits.
void Host::server_command(Command command) { pending.emplace_back(0, std::move(command)); }

bool Host::game_over() const { return sim.state.victory && sim.state.victory->outcome.has_value(); }

// ---------------------------------------------------------------- what players send

std::vector<Outgoing> Host::receive(std::uint32_t player, ClientMsg msg) {
    std::vector<Outgoing> out;
    const auto seated = players.find(player);
    // A message from an unseated id is dropped without any reply.
    if (seated == players.end()) return out;

    if (auto* order = std::get_if<client_msg::Command>(&msg)) {
        Command& command = order->value;
        std::optional<std::string_view> refused = refusal(seated->second, command);
        if (!refused) {
            // The bound keeps one player from stalling every member with orders.
            scratch_.clear();
            // The order's size is its JSON text. `scratch_` is cleared and refilled, so its
            // capacity is reused.
            json::append(scratch_, command);
            Waiting& waiting = waiting_[player];
            // Both caps count the new order. If `orders_waiting` were 3 with 3 already waiting,
            // the fourth order would be refused.
            if (waiting.orders + 1 > limits::orders_waiting ||
                waiting.bytes + scratch_.size() > limits::order_bytes_waiting) {
                refused = too_many_orders;
            } else {
                ++waiting.orders;
                waiting.bytes += scratch_.size();
                pending.emplace_back(player, std::move(command));
                // An accepted order gets no direct reply; the sender sees it in the next `Turn`.
                return out;
            }
        }
        // Both check failures and the waiting-limit refusal send the order back to its sender with
        // the reason.
        out.push_back(outgoing::To{player, server_msg::Refused{std::move(command), std::string(*refused)}});
    } else if (const auto* sum = std::get_if<client_msg::Checksum>(&msg)) {
        const auto entry = std::find_if(history.begin(), history.end(),
                                        [&](const auto& h) { return h.first == sum->tick; });
        // A checksum is ignored if its tick is not in `history` (never a checkpoint, or already
        // dropped) or if it matches.
        if (entry == history.end() || entry->second == sum->value) return out;
        // A mismatch while a snapshot is owed already is the same desync.
        const auto wait = snapshots_.find(player);
        if (wait == snapshots_.end() || !wait->second.owed) ++desyncs;
        snapshot_for(player, out);
    } else if (std::holds_alternative<client_msg::Resync>(msg)) {
        snapshot_for(player, out);
    } else if (const auto* time = std::get_if<client_msg::Time>(&msg)) {
        // A client's request clamps the speed exactly as `set_time` does.
        speed = std::min<std::uint8_t>(time->speed, 4);
        // Only the lobby's own call may go on with a game that is over.
        paused = game_over() ? true : time->paused;
        out.push_back(time_to_all(speed, paused));
    }
    return out;
}

std::optional<std::string_view> Host::refusal(const Player& player, const Command& command) const {
    // The checks run in this order, so a forbidden kind is reported before a spectator or country
    // failure.
    if (right_of(command) == Right::Forbidden) return not_in_multiplayer;
    if (!player.country) return spectators_cannot_order;
    if (acting_country(command) != player.country) return not_your_country;
    // The leader passes without `check_authority`, which saves the world look-up.
    if (player.roles.leader) return std::nullopt;
    if (!check_authority(player.roles, command, sim.state)) return role_does_not_allow;
    return std::nullopt;
}

bool Host::check_authority(const Roles& roles, const Command& command, const WorldState& world) {
    if (roles.leader) return true;
    switch (right_of(command)) {
        case Right::Forbidden:
        case Right::Leader:
            return false;
        case Right::Industry:
            return roles.industry;
        case Right::Research:
            return roles.research;
        case Right::Staff:
            return roles.staff;
        case Right::DivisionArmy: {
            if (roles.staff) return true;
            const std::optional<DivisionId> id = ordered_division(command);
            // An unknown division, or one with no army, refuses a non-staff player.
            const Division* division = id ? world.division(*id) : nullptr;
            return division && division->army && holds_army(roles, *division->army);
        }
        case Right::Army: {
            if (roles.staff) return true;
            const auto* order = std::get_if<cmd::SetArmyOrder>(&command);
            return order && holds_army(roles, order->army);
        }
    }
    // This is reached only for a `Right` value outside the listed cases.
    return false;
}

void Host::snapshot_for(std::uint32_t player, std::vector<Outgoing>& out) {
    // `try_emplace` makes a player's first request always get a snapshot at once.
    const auto [wait, first] = snapshots_.try_emplace(player);
    // With the 2 s interval the header states, a request at host time 5.0 after one at 4.0 is
    // marked owed. It is then sent by the first `advance` that brings host time to 6.0.
    if (first || host_time_ - wait->second.last >= limits::snapshot_interval) {
        wait->second = {host_time_, false};
        out.push_back(snapshot_to(player));
    } else {
        wait->second.owed = true;
    }
}

void Host::send_owed(std::vector<Outgoing>& out) {
    // `snapshots_` is ordered by id, so owed snapshots go out in ascending player order.
    for (auto& [player, wait] : snapshots_) {
        if (!wait.owed || host_time_ - wait.last < limits::snapshot_interval) continue;
        wait = {host_time_, false};
        out.push_back(snapshot_to(player));
    }
}

Outgoing Host::snapshot_to(std::uint32_t player) const {
    return outgoing::To{player, server_msg::Snapshot{Snapshot::of(sim)}};
}

// ---------------------------------------------------------------- players, rights and control

bool Host::living(CountryId country) const {
    // The bounds check comes before the index, so an out-of-range id is simply not living.
    return country.value < sim.state.countries.size() && sim.state.countries[country.value].alive;
}

Result<std::pair<std::uint32_t, ServerMsg>, std::string_view> Host::join(std::optional<CountryId> country) {
    // The country is checked before an id is taken, so a failed join uses up no id.
    if (country && !living(*country)) return Err{no_such_country};
    const std::uint32_t id = next_player++;
    players.emplace(id, Player{});
    // The newcomer learns its rights from the lobby's member list, not from here.
    if (country) (void)set_country(id, country);
    return std::pair<std::uint32_t, ServerMsg>{
        id, server_msg::Welcome{PROTOCOL_VERSION, id, country, speed, paused, Snapshot::of(sim)}};
}

void Host::leave(std::uint32_t player) {
    const auto seated = players.find(player);
    if (seated == players.end()) return;
    const std::optional<CountryId> country = seated->second.country;
    players.erase(seated);
    // The player's unapplied orders are removed, so they never reach the simulation.
    std::erase_if(pending, [player](const PlayerCommand& order) { return order.first == player; });
    waiting_.erase(player);
    snapshots_.erase(player);
    // Control is recomputed after the erasure, so the leaving player no longer counts toward its
    // country.
    if (country) apply_control(*country);
}

Result<std::vector<Outgoing>, std::string_view> Host::set_country(std::uint32_t player,
                                                                  std::optional<CountryId> country) {
    const auto seated = players.find(player);
    if (seated == players.end()) return Err{no_such_player};
    // Asking for the current country sends nothing and keeps the player's rights.
    if (seated->second.country == country) return std::vector<Outgoing>{};

    Roles roles;
    if (country) {
        if (!living(*country)) return Err{no_such_country};
        std::vector<Roles> holders;
        // The player is not yet in the new country, so it is not among its own holders.
        for (const auto& [id, p] : players) {
            if (p.country == country) holders.push_back(p.roles);
        }
        roles = free_role(holders, sim.state, *country);
    }
    const std::optional<CountryId> old = seated->second.country;
    seated->second.country = country;
    seated->second.roles = roles;
    // Both countries are recomputed: the old one lost a holder and the new one gained one.
    if (old) apply_control(*old);
    if (country) apply_control(*country);

    std::vector<Outgoing> out;
    out.push_back(outgoing::To{player, server_msg::Country{country}});
    out.push_back(outgoing::To{player, server_msg::Roles{std::move(roles)}});
    return out;
}

Result<std::vector<Outgoing>, std::string_view> Host::set_roles(std::uint32_t player, Roles roles) {
    const auto seated = players.find(player);
    if (seated == players.end()) return Err{no_such_player};
    // A spectator cannot be given rights.
    if (!seated->second.country) return Err{player_has_no_country};
    const CountryId country = *seated->second.country;

    // One sorted list of the country's armies answers for every listed id.
    std::vector<ArmyId> own;
    for (const Army& army : sim.state.armies) {
        if (army.owner == country) own.push_back(army.id);
    }
    // Sorting and removing repeats lets `binary_search` test each listed id.
    std::sort(own.begin(), own.end());
    own.erase(std::unique(own.begin(), own.end()), own.end());
    // With owned armies {2,5} and a list {5,9,5,2}, this leaves {5,5,2}; the next two lines make
    // it {2,5}. The other flags are taken as given.
    std::erase_if(roles.armies, [&own](ArmyId id) { return !std::binary_search(own.begin(), own.end(), id); });
    std::sort(roles.armies.begin(), roles.armies.end());
    roles.armies.erase(std::unique(roles.armies.begin(), roles.armies.end()), roles.armies.end());

    seated->second.roles = roles;
    apply_control(country);
    std::vector<Outgoing> out;
    out.push_back(outgoing::To{player, server_msg::Roles{std::move(roles)}});
    return out;
}

Roles Host::roles(std::uint32_t player) const {
    const auto seated = players.find(player);
    return seated == players.end() ? Roles{} : seated->second.roles;
}

Roles Host::free_role(std::span<const Roles> holders, const WorldState& world, CountryId country) {
    // A pointer to a `Roles` flag lets one helper test any of the four rights across all holders.
    const auto none_has = [holders](bool Roles::*right) {
        return std::none_of(holders.begin(), holders.end(), [right](const Roles& r) { return r.*right; });
    };
    Roles role;
    // Rights are offered in a fixed order. For example, holders with leader and staff mean the
    // newcomer gets industry.
    if (none_has(&Roles::leader)) {
        role.leader = true;
    } else if (none_has(&Roles::staff)) {
        role.staff = true;
    } else if (none_has(&Roles::industry)) {
        role.industry = true;
    } else if (none_has(&Roles::research)) {
        role.research = true;
    } else {
        std::vector<ArmyId> listed;
        for (const Roles& r : holders) listed.insert(listed.end(), r.armies.begin(), r.armies.end());
        // Sorting the listed ids lets `binary_search` skip armies some holder already lists.
        std::sort(listed.begin(), listed.end());
        std::optional<ArmyId> lowest;
        for (const Army& army : world.armies) {
            if (army.owner != country || std::binary_search(listed.begin(), listed.end(), army.id)) continue;
            if (!lowest || army.id < *lowest) lowest = army.id;
        }
        // If every owned army is listed, the returned role is empty: no rights.
        if (lowest) role.armies.push_back(*lowest);
    }
    return role;
}

void Host::apply_control(CountryId country) {
    HumanControl covered;
    std::vector<ArmyId> listed;
    for (const auto& [id, p] : players) {
        if (p.country != country) continue;
        // A leader covers all three areas; each other flag covers one area.
        covered.economy = covered.economy || p.roles.leader || p.roles.industry;
        covered.research = covered.research || p.roles.leader || p.roles.research;
        covered.military = covered.military || p.roles.leader || p.roles.staff;
        listed.insert(listed.end(), p.roles.armies.begin(), p.roles.armies.end());
    }
    std::sort(listed.begin(), listed.end());

    // The computer player stays on unless all three areas are covered. A lone industry player
    // covers economy only, so the computer player stays on.
    const bool all_covered = covered.economy && covered.research && covered.military;
    pending.emplace_back(0, cmd::SetAi{country, !all_covered});
    pending.emplace_back(0, cmd::SetHumanControl{country, covered});
    for (const Army& army : sim.state.armies) {
        if (army.owner != country) continue;
        const bool human = std::binary_search(listed.begin(), listed.end(), army.id);
        // Only armies whose current flag differs from whether a player lists them get an order.
        if (army.human != human) pending.emplace_back(0, cmd::SetArmyHuman{country, army.id, human});
    }
}

}  // namespace corvane::net
