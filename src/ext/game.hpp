#pragma once
// CorvaneGame: the engine object through which the scripts own and drive one
// game. It holds the running simulation, the content packs it was last given,
// the offline content set aside while an online world runs, the online session
// and the fraction of a game hour carried between frames.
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
#include <vector>

#include "engine/binding.hpp"
#include "engine/image.hpp"
#include "engine/object.hpp"
#include "engine/variant.hpp"
#include "ext/online_session.hpp"
#include "sim/content/content.hpp"
#include "sim/game/simulation.hpp"

namespace corvane::ext {

using engine::Array;
using engine::Dictionary;
using engine::PackedInt32Array;
using engine::String;
using engine::Vector2i;

class CorvaneGame : public engine::Node {
    CORVANE_CLASS(CorvaneGame, engine::Node)

public:
    /// Builds a complete default game on the base content: the default map
    /// parameters with seed 1936, no online session, fog of war on.
    CorvaneGame();
    /// Releases the simulation, then the online session (closing its
    /// connection), then the packs and the set-aside content.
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

    // ---------------------------------------------------------------- module borders

    /// {"a", "b", "lines"} per border, in border order, centred on the map.
    Array border_lines() const;
    /// The borders as a ribbon mesh.
    Dictionary border_mesh() const;
    /// One kind code per pair of province ids.
    engine::PackedByteArray border_kinds(const PackedInt32Array& pairs) const;

    // ---------------------------------------------------------------- module research

    /// The research panel of `country` (low 16 bits): capacity, allocation, each
    /// field's project with an estimate, the state of every technology,
    /// experience, bonuses and scientists. Empty for a country out of range or a
    /// content without technologies.
    Dictionary research_info(std::int64_t country) const;

    // ---------------------------------------------------------------- state

    /// The running game; always present, replaced whole.
    std::unique_ptr<Simulation> sim;
    /// Present while connected to a server.
    std::unique_ptr<OnlineSession> online;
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
