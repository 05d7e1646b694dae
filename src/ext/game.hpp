#pragma once
// CorvaneGame: the engine object through which the scripts own and drive one
// game. It holds the running simulation, the content packs it was last given,
// the offline content set aside while an online world runs, the online session,
// the game server it hosts for the local network, the listener for the LAN
// games of other machines, and the fraction of a game hour carried between
// frames.
//
// Scripts call its methods by name through the engine; `bind_methods` registers
// them module by module (lib, borders, guide, research, online), each module's
// methods in their table order, so that every method sits at its fixed place.
// The member functions below are grouped the same way. Expected failures come
// back as values (an empty String for success, else the error text); a body
// that meets an internal failure throws, and the binding's guard ends the call
// with an error print, leaving the object usable.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/binding.hpp"
#include "engine/image.hpp"
#include "engine/object.hpp"
#include "engine/variant.hpp"
#include "ext/online_session.hpp"
#include "server/lan.hpp"
#include "server/server.hpp"
#include "sim/content/content.hpp"
#include "sim/game/simulation.hpp"

namespace corvane::ext {

using engine::Array;
using engine::Dictionary;
using engine::PackedInt32Array;
using engine::PackedInt64Array;
using engine::String;
using engine::Vector2i;

class CorvaneGame : public engine::Node {
    CORVANE_CLASS(CorvaneGame, engine::Node)

public:
    /// Builds a complete default game on the base content: the default map
    /// parameters with seed 1936, no online session, fog of war on.
    CorvaneGame();
    /// Releases the simulation, then the online session (closing its
    /// connection), the LAN server (waiting for its thread), the LAN listener,
    /// the packs and the set-aside content.
    ~CorvaneGame() override;

    static void bind_methods(engine::ClassBinder<CorvaneGame>& b);

    // ---------------------------------------------------------------- module lib: session

    /// Loads the packs (each Dictionary of the Array one pack, file name to
    /// text; other elements skipped) and starts a new game on them with the
    /// default map parameters and `seed`. Returns "" or the loader's error text;
    /// on failure nothing changes.
    String load_content(const Array& packs, std::int64_t seed);
    /// A new game on a generated map: new_game_on_map("", seed).
    void new_game(std::int64_t seed);
    /// The predefined maps of the offline content (the set-aside one if any,
    /// else the running game's): one {id, name} per map in content order.
    Array local_maps() const;
    /// A new game on the offline content (the set-aside content is taken), on
    /// its map `map` if it has one of that id, else on a generated map.
    void new_game_on_map(const String& map, std::int64_t seed);
    /// The vocabulary of the running game's content for the interface.
    Dictionary content_info() const;
    /// Saves the running game to `path`; "" or the save error's text.
    String save_game(const String& path) const;
    /// Replaces the running game by the save at `path`; "" or the error's text.
    /// Refused while online.
    String load_game(const String& path);
    /// The map's width and height in pixels.
    Vector2i map_size() const;
    void set_fog(bool on);
    /// Fog of war for the local player; always on while online.
    bool fog() const;
    /// Year, month (1-12), day (1-31) and hour (0-23) of the game clock.
    PackedInt32Array date() const;
    /// The number of countries of the world.
    std::int64_t country_count() const;
    /// The local player's choice of country (-1 for none): offline the old
    /// country goes back to the computer and the new one leaves it, by
    /// command; online the choice is sent to the lobby.
    void set_player(std::int64_t new_country, std::int64_t old_country);

    // ---------------------------------------------------------------- module lib: frame clock

    /// Runs one frame: `delta` real seconds at `speed` (0 to 4), or only the
    /// queued commands when `paused`; online, the turns the host sent instead.
    /// Returns what happened, with the refusals of the commands of `player`.
    Dictionary advance(double delta, bool paused, std::int64_t speed, std::int64_t player);
    /// The one way a player's commands leave the game object: to the local
    /// simulation's queue, or to the host while the player is in an online game.
    void submit_all(std::vector<Command> commands);

    // ---------------------------------------------------------------- module lib: commands
    //
    // Each builds the commands of one player order and hands them to
    // `submit_all`; the simulation checks them when it applies them. Only
    // `move_divisions`, `form_fleet` and `move_fleet` look at the world first.
    // Ids are narrowed to their fields' widths (see ext/narrow.hpp).

    /// The province passes to the country.
    void annex(std::int64_t province, std::int64_t country);
    /// Military factories on one equipment's line (both clamped at 0).
    void set_production(std::int64_t country, std::int64_t equipment, std::int64_t factories);
    /// A construction of `kind` (clamped at 0) queued in the state.
    void queue_construction(std::int64_t country, std::int64_t state, std::int64_t kind);
    /// Removes entry `index` of the construction queue.
    void cancel_construction(std::int64_t country, std::int64_t index);
    /// A new template named `name` with `battalion_counts` of the battalions.
    void add_template(std::int64_t country, const String& name, const PackedInt32Array& battalions);
    /// Raises a division from template position `template_index` in the province.
    void recruit(std::int64_t country, std::int64_t template_index, std::int64_t province);
    /// Sends each of the country's listed divisions that is not at the target and
    /// has a path there; {"sent", "unreachable"} (divisions without a path).
    /// Missing and foreign divisions, and those at the target, count in neither.
    Dictionary move_divisions(std::int64_t country, const PackedInt64Array& ids, std::int64_t target);
    /// Halts every listed division.
    void stop_divisions(std::int64_t country, const PackedInt64Array& ids);
    void declare_war(std::int64_t country, std::int64_t target);
    void create_army(std::int64_t country);
    void disband_army(std::int64_t country, std::int64_t army);
    /// The divisions join the army, or leave their armies for a negative army.
    void assign_to_army(std::int64_t country, std::int64_t army, const PackedInt64Array& ids);
    /// The army gets the commander, or none for a negative commander.
    void assign_commander(std::int64_t country, std::int64_t army, std::int64_t commander);
    /// The army's standing order by kind: "hold" the provinces, "advance" on the
    /// province, "reserve" at the province; any other text clears the order.
    void set_army_order(std::int64_t country, std::int64_t army, const String& kind,
                        const PackedInt64Array& provinces, std::int64_t province);
    /// Forms a fleet in the port from every warship in stock; "" when sent, else
    /// "no warships in stock" or "not a port of yours".
    String form_fleet(std::int64_t country, std::int64_t port);
    /// Sends the country's fleet to the target; "" when sent, else "not your
    /// fleet" or "no way by sea".
    String move_fleet(std::int64_t country, std::int64_t fleet, std::int64_t target);
    /// Kind 0 patrols the area, 1 blockades it, any other kind clears the mission.
    void set_fleet_mission(std::int64_t country, std::int64_t fleet, std::int64_t kind, std::int64_t area);
    void disband_fleet(std::int64_t country, std::int64_t fleet);
    /// Offers peace on white terms, or keeping the occupied land.
    void offer_peace(std::int64_t country, std::int64_t target, bool white);
    void answer_peace(std::int64_t country, std::int64_t from, bool accept);
    void propose_pact(std::int64_t country, std::int64_t target);
    void answer_pact(std::int64_t country, std::int64_t from, bool accept);
    void cancel_pact(std::int64_t country, std::int64_t target);
    void propose_alliance(std::int64_t country, std::int64_t target);
    void answer_alliance(std::int64_t country, std::int64_t from, bool accept);
    void leave_alliance(std::int64_t country);
    /// Gives (`on`) or withdraws a guarantee of the target.
    void set_guarantee(std::int64_t country, std::int64_t target, bool on);
    /// The country buys `amount` (clamped at 0) units a day of the resource from
    /// the exporter; 0 ends the deal.
    void set_trade(std::int64_t country, std::int64_t exporter, std::int64_t resource, std::int64_t amount);
    /// Settles the battle in the province: each Dictionary of `divisions` gives a
    /// division's `id`, `strength` and `organization` (ints only; others count as 0).
    void battle_outcome(std::int64_t country, std::int64_t province, const Array& divisions, bool attackers_won);
    /// Tactic 0 to 6 in declaration order; any other number is Standard.
    void set_tactic(std::int64_t country, std::int64_t province, std::int64_t tactic);
    /// The state's institutes serve the field, or none for a negative field.
    void specialize_institutes(std::int64_t country, std::int64_t state, std::int64_t field);

    /// A template's battalion counts from a script's list: one entry per battalion
    /// type of the content, each the list's element clamped 0..255, 0 where the
    /// list is shorter; elements beyond the types are ignored.
    static std::vector<std::uint8_t> battalion_counts(const content::Content& content,
                                                      const PackedInt32Array& battalions);

    // ---------------------------------------------------------------- module lib: demonstration drivers
    //
    // Each stages a situation in the local game in one call, on the simulation
    // itself: commands applied at once, ticks run, units and control set in
    // place. The frame clock is left alone. While an online session is open
    // they change nothing and answer -1 or an empty Array. A country (player)
    // argument keeps its low 16 bits.

    /// A border battle starting: war on the owner of the country's first land
    /// border, its first two ready divisions sent over the border against the
    /// enemy's first, 8 hours run. The province attacked, or -1 without a border.
    std::int64_t demo_battle(std::int64_t country);
    /// An occupation and a peace offer: the owner of the country's first border
    /// declares war, holds the country's border province and offers peace
    /// keeping it; the country no longer answers as a computer. The enemy, or
    /// -1 without a border or when the war was refused.
    std::int64_t demo_peace(std::int64_t country);
    /// A short war: war on the owner of the first border, every ready division
    /// sent on the enemy's capital, 12 days run. The events of the declaration
    /// and of every hour; empty for a negative player or without a border.
    Array demo_war(std::int64_t player);
    /// Standing orders at work: war on the owner of the first border, the
    /// player's lowest-numbered army advancing on the enemy's capital and the
    /// next one holding its proposed front, then `days` days run (clamped to
    /// 0..3650). The events of the declaration and of every hour; empty for a
    /// negative player or without a border.
    Array demo_orders(std::int64_t player, std::int64_t days);

    // ---------------------------------------------------------------- module lib: relation queries

    /// Days left of the longest truce between a and b (either order), 0 for none.
    std::int64_t truce_days(std::int64_t a, std::int64_t b) const;
    /// Alliances may be joined and left in this game.
    bool alliances_open() const;
    /// {"from", "days_left"} per alliance offer to the country, in list order.
    Array alliance_offers(std::int64_t country) const;
    /// {"from", "days_left"} per pact offer to the country, in list order.
    Array pact_offers(std::int64_t country) const;
    /// {"from", "white", "days_left"} per peace offer to the country, in list order.
    Array peace_offers(std::int64_t country) const;
    /// The country, then its living allies in id order.
    PackedInt64Array alliance_members(std::int64_t country) const;
    /// "" when b may join a's alliance now, else the refusal the command would get.
    String alliance_blocked(std::int64_t a, std::int64_t b) const;
    /// From a towards b: pact_days, pact_offered, guaranteed, guarantors (of b).
    Dictionary relation_info(std::int64_t a, std::int64_t b) const;
    /// A war holds a and b on opposite sides; false for a negative id.
    bool at_war(std::int64_t a, std::int64_t b) const;
    /// How the war stands from a's side against b, -1000 to 1000.
    std::int64_t war_score(std::int64_t a, std::int64_t b) const;
    /// "" when the construction (kind clamped at 0) may be queued now, else the
    /// refusal the command would get.
    String can_build(std::int64_t country, std::int64_t state, std::int64_t kind) const;

    // ---------------------------------------------------------------- module lib: map views

    /// The province raster: each map pixel its province id as a 32-bit float (RF).
    engine::Ref<engine::Image> province_map_image() const;
    /// The map's elevation bytes (L8).
    engine::Ref<engine::Image> elevation_image() const;
    /// One byte per province, 1 where `player` sees it: everywhere for a
    /// negative player, and with fog off while offline.
    engine::PackedByteArray visibility(std::int64_t player) const;
    /// [colour texture, data texture], one texel per province, in map `mode`.
    Array info_images(std::int64_t mode, std::int64_t selected, std::int64_t player) const;
    /// The province of map pixel (x, y), -1 outside the map.
    std::int64_t province_at(std::int64_t x, std::int64_t y) const;
    /// Name labels of the living countries whose territory is large enough.
    Array country_labels() const;
    /// {"owner", "pos"} of every living country's capital, in id order.
    Array capitals() const;
    /// A political excerpt of the map around `province`, for news items.
    engine::Ref<engine::Image> news_map_image(std::int64_t province, std::int64_t width, std::int64_t height) const;
    /// The centre of a province in map pixels.
    engine::Vector2 province_center(std::int64_t id) const;
    /// A portrait index per country from a pool of `pool` pictures.
    PackedInt32Array leader_portraits(std::int64_t pool) const;

    // ---------------------------------------------------------------- module lib: map and country views

    /// The province panel of province `id` (low 32 bits); an id of no province fails the call.
    Dictionary province_info(std::int64_t id) const;
    /// The state panel of state `id` (low 32 bits); an id of no state fails the call.
    Dictionary state_info(std::int64_t id) const;
    /// The country panel of country `id` (low 16 bits), with its flag and leader;
    /// an id of no country fails the call.
    Dictionary country_info(std::int64_t id) const;

    // ---------------------------------------------------------------- module lib: economy, trade and victory views

    /// The victory panel: objectives, scores, days left, winner; empty without
    /// victory rules.
    Dictionary victory_info() const;
    /// The economy panel of country `id` (low 16 bits); an id of no country fails the call.
    Dictionary economy_info(std::int64_t id) const;
    /// The trade panel of `country` (low 16 bits); an id of no country fails the call.
    Dictionary trade_info(std::int64_t country) const;

    // ---------------------------------------------------------------- module lib: army, battle and fleet views
    //
    // Markers and panels of the land and naval forces of every country, read
    // from the running world on each call. A division or fleet is drawn at the
    // point of its step it has reached (see army_views.cpp and fleet_views.cpp).

    /// The country's armies by number (stable): id, number, commander, ids,
    /// mean organization, strength and supply, center, order, order_provinces,
    /// order_target.
    Array armies_info(std::int64_t country) const;
    /// The recruitment panel of the country `id`: manpower, ready, templates,
    /// training. The country must exist.
    Dictionary army_info(std::int64_t id) const;
    /// One division's panel; empty when no division has the id.
    Dictionary division_info(std::int64_t id) const;
    /// The map markers of every country's trained divisions, grouped per
    /// province and next step, or per state.
    Array unit_stacks(bool per_state) const;
    /// The country's commanders in list order.
    Array commanders_info(std::int64_t country) const;
    /// The country's divisions in no army, in list order.
    PackedInt64Array unassigned_divisions(std::int64_t country) const;
    bool division_exists(std::int64_t id) const;
    /// A front for the army to hold: the country's provinces next to foreign
    /// (at war: enemy) ones, nearest its first division first. The country must exist.
    PackedInt64Array suggest_front(std::int64_t country, std::int64_t army) const;
    /// The figures of a template with these battalion counts.
    Dictionary template_preview(const PackedInt32Array& battalions) const;

    /// The province of every battle of the hour, in battle order.
    PackedInt64Array battle_provinces() const;
    /// One map point per battle: halfway to the first attacker.
    engine::PackedVector2Array battle_markers() const;
    /// The battles the country fights in, seen from its side.
    Array battles_of(std::int64_t country) const;
    /// Both sides of the battle in the province, down to their battalions; empty
    /// when there is none.
    Dictionary battle_setup(std::int64_t province) const;

    /// Every fleet's marker and route.
    Array fleets() const;
    /// One fleet's panel; empty when no fleet has the id.
    Dictionary fleet_info(std::int64_t fleet) const;
    /// Warships the country holds in stock, over every ship class. The country must exist.
    std::int64_t ships_in_stock(std::int64_t country) const;

    // ---------------------------------------------------------------- module borders

    /// {"a", "b", "lines"} per border, in border order, centred on the map.
    Array border_lines() const;
    /// The borders as a ribbon mesh.
    Dictionary border_mesh() const;
    /// One kind code per pair of province ids.
    engine::PackedByteArray border_kinds(const PackedInt32Array& pairs) const;

    // ---------------------------------------------------------------- module guide

    /// Advice for `country`: rank, share, idle forces, wars and a war target;
    /// empty for a negative country or one out of range.
    Dictionary guide_info(std::int64_t country) const;

    // ---------------------------------------------------------------- module research

    /// The research panel of `country` (low 16 bits): capacity, allocation, each
    /// field's project with an estimate, the state of every technology,
    /// experience, bonuses and scientists. Empty for a country out of range or a
    /// content without technologies.
    Dictionary research_info(std::int64_t country) const;

    // ---------------------------------------------------------------- module research: commands

    /// The scientist (by id) works in the field, or idles for a negative field.
    void assign_scientist(std::int64_t country, std::int64_t scientist, std::int64_t field);
    /// One per-mille share per element, each clamped 0..1000.
    void set_research_allocation(std::int64_t country, const PackedInt32Array& allocation);
    /// The field's (clamped at 0) project, or none for a negative technology.
    void set_research_project(std::int64_t country, std::int64_t field, std::int64_t technology);
    /// The consumer goods share in per mille (clamped at 0).
    void set_consumer_share(std::int64_t country, std::int64_t share);
    /// The model (clamped 1..255) an equipment's line (clamped at 0) builds.
    void set_line_model(std::int64_t country, std::int64_t equipment, std::int64_t model);

    // ---------------------------------------------------------------- module online: session
    //
    // The session with a lobby server (ext/online.hpp). Nothing here waits for
    // the network: the server's answers come later through the session's
    // events, and script ints are narrowed, never refused.

    /// Opens a new connection to `url`, then drops any earlier session and
    /// keeps a new one for `name` and `token`. The world and the clock stay.
    void net_connect(const String& url, const String& name, const String& token);
    /// Drops the session, if any, and zeroes the clock; the world stays.
    void net_disconnect();
    /// A session exists.
    bool is_online() const;
    /// The session's events since the last call, in order ([] offline). A
    /// room world that came replaces the running game (the offline content is
    /// set aside the first time); a closed link ends the session, leaving the
    /// world and the clock as they are.
    Array net_poll();
    /// {"online": false} offline, else the session as the scripts see it.
    Dictionary net_info() const;

    // ---------------------------------------------------------------- module online: lobby requests
    //
    // Each sends one lobby message while a session exists and does nothing
    // otherwise.

    /// Enters the matchmaking queue, or leaves it when `find` is false.
    void net_find_match(bool find) const;
    void net_list_rooms() const;
    /// A new room with the settings of `online::settings`.
    void net_create_room(const String& name, std::int64_t size, std::int64_t seed, const engine::PackedStringArray& packs,
                         std::int64_t mode) const;
    /// New rights (`online::roles_from`) for the room's player (low 32 bits).
    void net_set_roles(std::int64_t player, const Dictionary& roles) const;
    /// New settings for the player's room, as `net_create_room` builds them.
    void net_configure_room(std::int64_t size, std::int64_t seed, const engine::PackedStringArray& packs,
                            std::int64_t mode) const;
    /// Joins the room (low 32 bits of `room`).
    void net_join_room(std::int64_t room) const;
    void net_leave_room() const;
    /// A chat line, as written (the server cleans and limits it).
    void net_chat(const String& text) const;
    /// Asks the host for the speed (clamped 0..4) and pause, with or without a game client.
    void net_set_time(std::int64_t speed, bool paused) const;
    /// Picks the country (low 16 bits), or none for a negative country.
    void net_pick_country(std::int64_t country) const;

    // ---------------------------------------------------------------- module online: LAN play
    //
    // A game server for the local network hosted by this game, and the games
    // that servers on the network announce (ext/lan_methods.cpp). Joining any
    // of them, this game's own included, is an ordinary `net_connect`.

    /// Starts a game server on every interface, at the low 16 bits of `port`
    /// (0: a port of the system's choice), named `name`, offering the packs of
    /// the last content load and announcing itself on the network. "" when it
    /// runs, also when one already ran (that one is kept, name and port alike);
    /// else why not, with nothing left running.
    String lan_host(const String& name, std::int64_t port);
    /// The port the LAN server listens on; -1 when none runs.
    std::int64_t lan_port() const;
    /// Stops the LAN server, waiting until its thread has ended; nothing without one.
    void lan_stop();
    /// The games of this game's protocol heard on the network lately, in URL
    /// order: {"name", "url", "rooms", "players"} each. When the discovery port
    /// cannot be opened, prints why and returns [], and the next call tries again.
    Array lan_scan();

    // ---------------------------------------------------------------- state

    /// The running game; always present, replaced whole.
    std::unique_ptr<Simulation> sim;
    /// Present while connected to a server.
    std::unique_ptr<OnlineSession> online;
    /// The game server hosted for the local network, from `lan_host` to `lan_stop`.
    std::optional<serve::ServerHandle> lan;
    /// The listener for LAN games, from the first `lan_scan` that opens it on.
    std::optional<serve::Scanner> scanner;
    /// The packs of the last successful load_content, as the script gave them.
    std::vector<content::PackSource> packs;
    /// The offline content, set aside while the running game is an online world.
    std::shared_ptr<const content::Content> local_content;
    /// Game hours owed to the clock, carried from frame to frame.
    double clock = 0.0;
    /// Fog of war chosen by the script (read through `fog()`).
    bool fog_ = true;

private:
    /// Makes `next` the running game; the clock starts over.
    void replace_sim(Simulation&& next);
};

}  // namespace corvane::ext
