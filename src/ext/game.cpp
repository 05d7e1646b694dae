/*
 * Builds the game class, binds its script methods module by module, and handles the session:
 * loading content packs, starting new games on a named or default map, saving and loading, and
 * presenting the content's catalogues as Dictionaries. `sim` holds the running simulation, and
 * replace_sim is the one place it is swapped, which also zeroes the frame clock. When
 * `local_content` is set, new_game_on_map, load_game and local_maps use it in place of the
 * simulation's content. Every step that starts a new world clears it afterwards. Methods that
 * return a String return an empty one on success and error text otherwise.
 */
#include "ext/game.hpp"

#include <optional>
#include <string>
#include <utility>

#include "ext/research.hpp"
#include "ext/save_files.hpp"
#include "sim/gen/mapgen.hpp"
#include "sim/world/save.hpp"

namespace corvane::ext {

using engine::PackedStringArray;
using engine::Variant;

namespace {

/// A script's int seed as the unsigned seed with the same bits (-1 is 2^64 - 1).
std::uint64_t seed_bits(std::int64_t seed) { return static_cast<std::uint64_t>(seed); }

/// A script's int country as a country id: its low 16 bits.
CountryId country_bits(std::int64_t country) { return CountryId{static_cast<std::uint16_t>(country)}; }

MapGenParams default_params(std::int64_t seed) {
    // Only the seed differs from the default map parameters.
    MapGenParams params = MapGenParams::defaults();
    params.seed = seed_bits(seed);
    return params;
}

/// An era colour, or opaque magenta for a text the colour parser refuses.
engine::Color era_color(const std::string& text) {
    // from_html gives an optional colour. Text it cannot parse becomes opaque magenta instead of
    // failing the whole list.
    return engine::Color::from_html(text).value_or(engine::Color{1.0f, 0.0f, 1.0f, 1.0f});
}

// Each string is copied into the packed array, in list order.
PackedStringArray texts(const std::vector<std::string>& list) { return PackedStringArray(list.begin(), list.end()); }

/// One Dictionary per record: its id and name, then the keys `more` adds.
template <class Def, class More>
Array id_name_list(const std::vector<Def>& defs, More more) {
    Array out;
    for (const Def& def : defs) {
        // Every entry starts with the same two keys, and `more` may then add keys from the same
        // record.
        Dictionary entry{{"id", def.id}, {"name", def.name}};
        more(entry, def);
        out.push_back(std::move(entry));
    }
    return out;
}

template <class Def>
Array id_name_list(const std::vector<Def>& defs) {
    // This overload adds nothing beyond id and name; content_info uses it for resources and
    // constructions.
    return id_name_list(defs, [](Dictionary&, const Def&) {});
}

Array news_info(const content::Content& c) {
    Array out;
    for (const content::NewsDef& n : c.news) {
        Dictionary min;
        // Each minimum becomes one key (the field) mapped to its least value.
        for (const auto& [field, least] : n.min) min.set(field, least);
        Dictionary d;
        d.set("id", n.id);
        d.set("event", n.event);
        d.set("importance", n.importance);
        // An absent player importance is written as -1.
        d.set("importance_player", n.importance_player ? std::int64_t{*n.importance_player} : std::int64_t{-1});
        d.set("player_only", n.player_only);
        d.set("min", std::move(min));
        d.set("image", n.image);
        d.set("fallback", n.fallback);
        d.set("headlines", texts(n.headlines));
        d.set("sublines", texts(n.sublines));
        out.push_back(std::move(d));
    }
    return out;
}

Array illustrations_info(const content::Content& c) {
    Array out;
    for (const content::IllustrationDef& i : c.illustrations) {
        // Tags and eras go over as packed string arrays of the record's lists.
        out.push_back(Dictionary{{"id", i.id}, {"file", i.file}, {"tags", texts(i.tags)}, {"eras", texts(i.eras)}});
    }
    return out;
}

Array packs_info(const content::Content& c) {
    Array out;
    for (const content::PackInfo& p : c.packs) {
        // There is one entry per loaded pack, in the content's order.
        out.push_back(Dictionary{{"id", p.id}, {"name", p.name}, {"version", p.version}});
    }
    return out;
}

Array eras_info(const content::Content& c) {
    Array out;
    for (const content::EraDef& e : c.eras) {
        Dictionary colors;
        // Each named colour is parsed on its own, so one bad text turns only that colour magenta.
        for (const auto& [name, text] : e.colors) colors.set(name, era_color(text));
        Dictionary d;
        d.set("id", e.id);
        d.set("name", e.name);
        d.set("start", e.start);
        d.set("decor", e.decor);
        d.set("heading_font", e.heading_font);
        d.set("body_font", e.body_font);
        d.set("body_size", e.body_size);
        d.set("colors", std::move(colors));
        out.push_back(std::move(d));
    }
    return out;
}

/// The packs of a load_content call: each Dictionary element one pack, its
/// entries' text forms as file name and file text (a later equal name wins).
std::vector<content::PackSource> pack_sources(const Array& packs) {
    std::vector<content::PackSource> out;
    // An element that is not a Dictionary is skipped without an error. An empty array gives no
    // packs.
    for (const Variant& element : packs) {
        const Dictionary* files = element.get_if<Dictionary>();
        if (!files) continue;
        content::PackSource pack;
        // Both keys and values go through to_text, so non-string keys and values still become file
        // names and file texts.
        for (const Dictionary::Entry& e : *files) pack.files[engine::to_text(e.key)] = engine::to_text(e.value);
        out.push_back(std::move(pack));
    }
    return out;
}

/// Module lib: the game class's own methods, in table order.
void bind_lib(engine::ClassBinder<CorvaneGame>& b) {
    using G = CorvaneGame;
    // The strings after the method name label its script parameters, in the same order as the
    // member's parameters.
    b.method<&G::load_content>("load_content", "packs", "seed");
    b.method<&G::new_game>("new_game", "seed");
    b.method<&G::local_maps>("local_maps");
    b.method<&G::new_game_on_map>("new_game_on_map", "map", "seed");
    b.method<&G::content_info>("content_info");
    b.method<&G::save_game>("save_game", "path");
    b.method<&G::load_game>("load_game", "path");
    b.method<&G::map_size>("map_size");
    b.method<&G::province_map_image>("province_map_image");
    b.method<&G::elevation_image>("elevation_image");
    b.method<&G::set_fog>("set_fog", "on");
    b.method<&G::fog>("fog");
    b.method<&G::visibility>("visibility", "player");
    b.method<&G::info_images>("info_images", "mode", "selected", "player");
    b.method<&G::province_at>("province_at", "x", "y");
    b.method<&G::country_labels>("country_labels");
    b.method<&G::capitals>("capitals");
    b.method<&G::news_map_image>("news_map_image", "province", "width", "height");
    b.method<&G::province_center>("province_center", "id");
    b.method<&G::advance>("advance", "delta", "paused", "speed", "player");
    b.method<&G::date>("date");
    b.method<&G::country_count>("country_count");
    // From here the methods are the panels and orders of the map, the army and the diplomacy. They
    // are registered in the same table order as the rest of this module.
    b.method<&G::province_info>("province_info", "id");
    b.method<&G::state_info>("state_info", "id");
    b.method<&G::specialize_institutes>("specialize_institutes", "country", "state", "field");
    b.method<&G::country_info>("country_info", "id");
    b.method<&G::leader_portraits>("leader_portraits", "pool");
    b.method<&G::victory_info>("victory_info");
    b.method<&G::at_war>("at_war", "a", "b");
    b.method<&G::economy_info>("economy_info", "id");
    b.method<&G::can_build>("can_build", "country", "state", "kind");
    b.method<&G::army_info>("army_info", "id");
    b.method<&G::template_preview>("template_preview", "battalions");
    b.method<&G::unit_stacks>("unit_stacks", "per_state");
    b.method<&G::fleets>("fleets");
    b.method<&G::battles_of>("battles_of", "country");
    b.method<&G::battle_setup>("battle_setup", "province");
    b.method<&G::battle_outcome>("battle_outcome", "country", "province", "divisions", "attackers_won");
    b.method<&G::set_tactic>("set_tactic", "country", "province", "tactic");
    b.method<&G::battle_markers>("battle_markers");
    b.method<&G::battle_provinces>("battle_provinces");
    b.method<&G::division_info>("division_info", "id");
    b.method<&G::armies_info>("armies_info", "country");
    b.method<&G::set_army_order>("set_army_order", "country", "army", "kind", "provinces", "province");
    b.method<&G::suggest_front>("suggest_front", "country", "army");
    b.method<&G::commanders_info>("commanders_info", "country");
    b.method<&G::unassigned_divisions>("unassigned_divisions", "country");
    b.method<&G::create_army>("create_army", "country");
    b.method<&G::disband_army>("disband_army", "country", "army");
    b.method<&G::assign_to_army>("assign_to_army", "country", "army", "ids");
    b.method<&G::assign_commander>("assign_commander", "country", "army", "commander");
    b.method<&G::division_exists>("division_exists", "id");
    b.method<&G::set_player>("set_player", "new", "old");
    b.method<&G::declare_war>("declare_war", "country", "target");
    b.method<&G::annex>("annex", "province", "country");
    b.method<&G::set_production>("set_production", "country", "equipment", "factories");
    b.method<&G::queue_construction>("queue_construction", "country", "state", "kind");
    b.method<&G::cancel_construction>("cancel_construction", "country", "index");
    b.method<&G::recruit>("recruit", "country", "template", "province");
    b.method<&G::add_template>("add_template", "country", "name", "battalions");
    b.method<&G::move_divisions>("move_divisions", "country", "ids", "target");
    b.method<&G::trade_info>("trade_info", "country");
    b.method<&G::set_trade>("set_trade", "country", "exporter", "resource", "amount");
    b.method<&G::war_score>("war_score", "a", "b");
    b.method<&G::truce_days>("truce_days", "a", "b");
    b.method<&G::relation_info>("relation_info", "a", "b");
    b.method<&G::alliances_open>("alliances_open");
    b.method<&G::alliance_offers>("alliance_offers", "country");
    b.method<&G::alliance_blocked>("alliance_blocked", "a", "b");
    b.method<&G::propose_alliance>("propose_alliance", "country", "target");
    b.method<&G::answer_alliance>("answer_alliance", "country", "from", "accept");
    b.method<&G::leave_alliance>("leave_alliance", "country");
    b.method<&G::alliance_members>("alliance_members", "country");
    b.method<&G::pact_offers>("pact_offers", "country");
    b.method<&G::propose_pact>("propose_pact", "country", "target");
    b.method<&G::answer_pact>("answer_pact", "country", "from", "accept");
    b.method<&G::cancel_pact>("cancel_pact", "country", "target");
    b.method<&G::set_guarantee>("set_guarantee", "country", "target", "on");
    b.method<&G::offer_peace>("offer_peace", "country", "target", "white");
    b.method<&G::peace_offers>("peace_offers", "country");
    b.method<&G::demo_battle>("demo_battle", "country");
    b.method<&G::demo_peace>("demo_peace", "country");
    b.method<&G::answer_peace>("answer_peace", "country", "from", "accept");
    b.method<&G::move_fleet>("move_fleet", "country", "fleet", "target");
    b.method<&G::form_fleet>("form_fleet", "country", "port");
    b.method<&G::disband_fleet>("disband_fleet", "country", "fleet");
    b.method<&G::ships_in_stock>("ships_in_stock", "country");
    b.method<&G::fleet_info>("fleet_info", "fleet");
    b.method<&G::set_fleet_mission>("set_fleet_mission", "country", "fleet", "kind", "area");
    b.method<&G::stop_divisions>("stop_divisions", "country", "ids");
    b.method<&G::demo_orders>("demo_orders", "player", "days");
    b.method<&G::demo_war>("demo_war", "player");
}

/// Module borders: border geometry, in table order.
void bind_borders(engine::ClassBinder<CorvaneGame>& b) {
    using G = CorvaneGame;
    // The border geometry methods: lines, mesh, and the kinds of given province pairs.
    b.method<&G::border_lines>("border_lines");
    b.method<&G::border_mesh>("border_mesh");
    b.method<&G::border_kinds>("border_kinds", "pairs");
}

/// Module guide: advice for the player.
void bind_guide(engine::ClassBinder<CorvaneGame>& b) {
    using G = CorvaneGame;
    b.method<&G::guide_info>("guide_info", "country");
}

/// Module research: the research panel and the research commands, in table order.
void bind_research(engine::ClassBinder<CorvaneGame>& b) {
    using G = CorvaneGame;
    // The research panel comes first, then the research and production commands that change it.
    b.method<&G::research_info>("research_info", "country");
    b.method<&G::assign_scientist>("assign_scientist", "country", "scientist", "field");
    b.method<&G::set_research_allocation>("set_research_allocation", "country", "allocation");
    b.method<&G::set_research_project>("set_research_project", "country", "field", "technology");
    b.method<&G::set_consumer_share>("set_consumer_share", "country", "share");
    b.method<&G::set_line_model>("set_line_model", "country", "equipment", "model");
}

/// Module online: the session, the lobby requests, then LAN play, in table order.
void bind_online(engine::ClassBinder<CorvaneGame>& b) {
    using G = CorvaneGame;
    // Session commands come first, then the room requests, then LAN hosting and scanning.
    b.method<&G::net_connect>("net_connect", "url", "name", "token");
    b.method<&G::net_disconnect>("net_disconnect");
    b.method<&G::is_online>("is_online");
    b.method<&G::net_poll>("net_poll");
    b.method<&G::net_info>("net_info");
    b.method<&G::net_find_match>("net_find_match", "find");
    b.method<&G::net_list_rooms>("net_list_rooms");
    b.method<&G::net_create_room>("net_create_room", "name", "size", "seed", "packs", "mode");
    b.method<&G::net_set_roles>("net_set_roles", "player", "roles");
    b.method<&G::net_configure_room>("net_configure_room", "size", "seed", "packs", "mode");
    b.method<&G::net_join_room>("net_join_room", "room");
    b.method<&G::net_leave_room>("net_leave_room");
    b.method<&G::net_chat>("net_chat", "text");
    b.method<&G::net_set_time>("net_set_time", "speed", "paused");
    b.method<&G::net_pick_country>("net_pick_country", "country");
    b.method<&G::lan_host>("lan_host", "name", "port");
    b.method<&G::lan_port>("lan_port");
    b.method<&G::lan_stop>("lan_stop");
    b.method<&G::lan_scan>("lan_scan");
}

}  // namespace

// The class starts with a simulation on the default map parameters, so `sim` holds a world before
// load_content is ever called.
CorvaneGame::CorvaneGame() : sim(std::make_unique<Simulation>(Simulation::make(MapGenParams::defaults()))) {}

CorvaneGame::~CorvaneGame() {
    // Members are reset one by one in the order written here: the simulation, then the online
    // session, LAN host and scanner, then the packs and local content.
    sim.reset();
    online.reset();
    lan.reset();
    scanner.reset();
    packs.clear();
    local_content.reset();
}

void CorvaneGame::bind_methods(engine::ClassBinder<CorvaneGame>& b) {
    // Module by module in this order, each module's methods in their table
    // order: lib, borders, guide, research, online.
    bind_lib(b);
    bind_borders(b);
    bind_guide(b);
    bind_research(b);
    bind_online(b);
}

void CorvaneGame::replace_sim(Simulation&& next) {
    // The clock is zeroed so hours still owed to the old world are not ticked into the new one.
    sim = std::make_unique<Simulation>(std::move(next));
    clock = 0.0;
}

// ---------------------------------------------------------------- session

String CorvaneGame::load_content(const Array& packs_in, std::int64_t seed) {
    std::vector<content::PackSource> sources = pack_sources(packs_in);
    auto loaded = content::Content::load(sources);
    // If the packs fail to load, the simulation, `packs` and `local_content` are all left
    // unchanged.
    if (!loaded.ok()) return loaded.error().display();
    // The content is immutable and shared, so later new games and loads can hand the same object
    // to a new simulation.
    auto shared = std::make_shared<const content::Content>(std::move(loaded).value());
    // The world is built from the default parameters with the given seed; no named map is looked
    // up here.
    replace_sim(Simulation::with_content(default_params(seed), std::move(shared)));
    // The sources are kept only after a successful load.
    packs = std::move(sources);
    local_content.reset();
    return {};
}

// This is new_game_on_map with an empty map name and the same seed.
void CorvaneGame::new_game(std::int64_t seed) { new_game_on_map(String(), seed); }

Array CorvaneGame::local_maps() const {
    // This reads local content if it is set and the running simulation's content otherwise,
    // without clearing either.
    const content::Content& c = local_content ? *local_content : *sim->content;
    Array out;
    for (const content::MapDef& m : c.maps) out.push_back(Dictionary{{"id", m.id}, {"name", m.name}});
    return out;
}

void CorvaneGame::new_game_on_map(const String& map, std::int64_t seed) {
    // The shared pointer is copied, so the content stays alive while the old simulation is
    // replaced.
    std::shared_ptr<const content::Content> c = local_content ? local_content : sim->content;
    std::optional<MapGenParams> params;
    // The first map whose id matches is used. If none matches, the default parameters with this
    // seed are used instead.
    for (const content::MapDef& m : c->maps) {
        if (m.id == map) {
            params = MapGenParams::for_map(m, seed_bits(seed));
            break;
        }
    }
    replace_sim(Simulation::with_content(params ? std::move(*params) : default_params(seed), std::move(c)));
    // Local content is cleared only after it has been handed to the new simulation.
    local_content.reset();
}

Dictionary CorvaneGame::content_info() const {
    const content::Content& c = *sim->content;
    Dictionary out;
    out.set("news", news_info(c));
    out.set("illustrations", illustrations_info(c));
    // Newspapers appear as one Dictionary: the list of names plus the `world` entry.
    out.set("newspapers", Dictionary{{"names", texts(c.newspapers.names)}, {"world", c.newspapers.world}});
    out.set("packs", packs_info(c));
    out.set("resources", id_name_list(c.resources));
    // Equipment entries also carry their unit, and battalion entries carry their symbol.
    out.set("equipment",
            id_name_list(c.equipment, [](Dictionary& d, const content::EquipmentDef& e) { d.set("unit", e.unit); }));
    out.set("battalions", id_name_list(c.battalions, [](Dictionary& d, const content::BattalionDef& b) {
                d.set("symbol", b.symbol);
            }));
    out.set("constructions", id_name_list(c.constructions));
    out.set("eras", eras_info(c));
    // The research module builds the fields and technologies lists.
    out.set("fields", research::fields_info(c));
    out.set("technologies", research::technologies_info(c));
    out.set("max_battalions", c.rules.max_battalions);
    // Integer division rounds down: for example, 36 training hours shows as 1 day.
    out.set("training_days", c.rules.training_hours / 24);
    return out;
}

String CorvaneGame::save_game(const String& path) const {
    // A refused path returns the refusal text before anything is written.
    if (String refused = save_files::refuse_target(path); !refused.empty()) return refused;
    auto written = sim->to_save().write(path);
    if (!written.ok()) return written.error().display();
    return {};
}

String CorvaneGame::load_game(const String& path) {
    // Loading is refused while any online session exists, even if it has no client.
    if (online) return "leave the online game first";
    std::shared_ptr<const content::Content> c = local_content ? local_content : sim->content;
    auto save = save_files::read(path);
    // The reader's error is already text and is returned as it is.
    if (!save.ok()) return std::move(save).error();
    auto restored = Simulation::from_save(std::move(save).value(), std::move(c));
    if (!restored.ok()) return restored.error().display();
    // The world and local content change only after both reading and restoring succeed.
    replace_sim(std::move(restored).value());
    local_content.reset();
    return {};
}

Vector2i CorvaneGame::map_size() const {
    // Width and height are narrowed to 32-bit ints for the engine's Vector2i.
    return Vector2i{static_cast<std::int32_t>(sim->geo.width), static_cast<std::int32_t>(sim->geo.height)};
}

void CorvaneGame::set_fog(bool on) { fog_ = on; }

// Fog is always reported on while an online session exists, whatever set_fog stored.
bool CorvaneGame::fog() const { return fog_ || online != nullptr; }

PackedInt32Array CorvaneGame::date() const {
    const GameDate when = sim->state.date;
    const Ymd ymd = when.ymd();
    // The date goes out as four ints: year, month, day, hour.
    return PackedInt32Array{ymd.year, static_cast<std::int32_t>(ymd.month), static_cast<std::int32_t>(ymd.day),
                            static_cast<std::int32_t>(when.hour())};
}

std::int64_t CorvaneGame::country_count() const { return static_cast<std::int64_t>(sim->state.countries.size()); }

void CorvaneGame::set_player(std::int64_t new_country, std::int64_t old_country) {
    if (online) {
        // Online, only the new country is picked, and a negative value picks none. The old country
        // is ignored.
        online->pick_country(new_country >= 0 ? std::optional(country_bits(new_country)) : std::nullopt);
        return;
    }
    // Offline, the AI switches go through submit like any other command. The old country is handed
    // to the AI first and the new one taken off it second, so if both are the same country, the
    // command that turns the AI off is submitted last.
    if (old_country >= 0) sim->submit(cmd::SetAi{country_bits(old_country), true});
    if (new_country >= 0) sim->submit(cmd::SetAi{country_bits(new_country), false});
}

}  // namespace corvane::ext
