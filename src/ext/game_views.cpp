// The map view methods of the game class: map images and visibility, country
// labels and leader portraits (module lib), and border geometry (module
// borders). Each body hands the running simulation's map and world, and the
// fog state, to the bridge's routines; nothing is kept between calls.

#include "ext/borders.hpp"
#include "ext/game.hpp"
#include "ext/labels.hpp"
#include "ext/map_images.hpp"

namespace corvane::ext {

namespace {

// Fog of war as the visibility rule reads it: the script's setting, and whether
// an online session is open (online, fog always applies).
map_images::Fog fog_state(const CorvaneGame& g) { return map_images::Fog{g.fog_, g.online != nullptr}; }

}  // namespace

// ---------------------------------------------------------------- module lib: map images

engine::Ref<engine::Image> CorvaneGame::province_map_image() const { return map_images::province_map_image(sim->geo); }

engine::Ref<engine::Image> CorvaneGame::elevation_image() const { return map_images::elevation_image(sim->geo); }

engine::PackedByteArray CorvaneGame::visibility(std::int64_t player) const {
    return map_images::visibility(sim->geo, sim->state, fog_state(*this), player);
}

Array CorvaneGame::info_images(std::int64_t mode, std::int64_t selected, std::int64_t player) const {
    return map_images::info_images(sim->geo, sim->state, fog_state(*this), mode, selected, player);
}

std::int64_t CorvaneGame::province_at(std::int64_t x, std::int64_t y) const {
    return map_images::province_at(sim->geo, x, y);
}

Array CorvaneGame::country_labels() const { return labels::country_labels(sim->geo, sim->state); }

Array CorvaneGame::capitals() const { return map_images::capitals(sim->geo, sim->state); }

engine::Ref<engine::Image> CorvaneGame::news_map_image(std::int64_t province, std::int64_t width,
                                                       std::int64_t height) const {
    return map_images::news_map_image(sim->geo, sim->state, province, width, height);
}

engine::Vector2 CorvaneGame::province_center(std::int64_t id) const {
    return map_images::province_center(sim->geo, id);
}

PackedInt32Array CorvaneGame::leader_portraits(std::int64_t pool) const {
    return labels::leader_portraits(sim->state, pool);
}

// ---------------------------------------------------------------- module borders

Array CorvaneGame::border_lines() const { return borders::lines(sim->geo); }

Dictionary CorvaneGame::border_mesh() const { return borders::mesh(sim->geo); }

engine::PackedByteArray CorvaneGame::border_kinds(const PackedInt32Array& pairs) const {
    return borders::kinds(sim->geo, sim->state, pairs);
}

}  // namespace corvane::ext
