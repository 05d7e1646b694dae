/*
 * Produces the map's images and lookups for the renderer. province_colors picks one colour per
 * province for the chosen map mode. info_images packs those colours, together with per-province
 * ids, flags, terrain and occupier colour, into two textures texture_width texels wide, using
 * visibility for the hidden flag. province_map_image and elevation_image turn the cell grid into
 * images, and news_map_image draws a small political inset around a province with border and ring
 * inks. Every image goes through image(), which fails the call when the engine returns no image.
 */
#include "ext/map_images.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/floats.hpp"
#include "sim/world/geo.hpp"
#include "sim/world/vision.hpp"
#include "sim/world/world.hpp"

namespace corvane::ext::map_images {

namespace {

using engine::Image;

// One channel of a ramp: (b - a) * s + a in 32-bit floats, clamped to 0..255 and
// truncated toward zero.
std::uint8_t mix(std::uint8_t a, std::uint8_t b, float s) {
    // Example: a 255, b 240 and s 0.5 give (240 - 255) * 0.5 + 255 = 247.5, stored as 247.
    const float fa = static_cast<float>(a);
    const float v = (static_cast<float>(b) - fa) * s + fa;
    return sat_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
}

Rgb mix(const Rgb& a, const Rgb& b, float s) { return Rgb{mix(a[0], b[0], s), mix(a[1], b[1], s), mix(a[2], b[2], s)}; }

// The map modes; values outside 0..5 count as political.
int mode_of(std::int64_t mode) { return (mode >= 0 && mode <= 5) ? static_cast<int>(mode) : 0; }

// Script country numbers name a country by their low 16 bits.
CountryId country_of(std::int64_t player) { return CountryId{static_cast<std::uint16_t>(player)}; }

// Little-endian bytes of a 32-bit float.
void put_f32(std::uint8_t* at, float v) {
    // The bytes are written low first by shifting, so the output is little-endian on any host.
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
    at[0] = static_cast<std::uint8_t>(bits);
    at[1] = static_cast<std::uint8_t>(bits >> 8);
    at[2] = static_cast<std::uint8_t>(bits >> 16);
    at[3] = static_cast<std::uint8_t>(bits >> 24);
}

void put_rgb(std::uint8_t* at, const Rgb& c) {
    at[0] = c[0];
    at[1] = c[1];
    at[2] = c[2];
}

// Mode 3: ln of the population per cell, ramped between the sparsest and the
// densest land province.
void density_colors(const Geography& geo, const WorldState& world, std::vector<Rgb>& out) {
    std::vector<double> level(geo.provinces.size(), 0.0);
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    for (const ProvinceGeo& p : geo.provinces) {
        if (p.sea) continue;
        // Population per cell, with the cell count floored at 1.
        const double d = static_cast<double>(world.province(p.id).population) /
                         static_cast<double>(std::max<std::uint32_t>(p.cells, 1));
        // Densities below 1 count as 1, so the logarithm is never negative and an empty province
        // sits at 0.
        const double v = std::log(std::max(d, 1.0));
        level[p.id.index()] = v;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    for (const ProvinceGeo& p : geo.provinces) {
        if (p.sea) continue;
        // The gap is floored at 1e-9, so when every land province has the same density t is 0 and
        // all take the ramp's low colour. With lo 1, hi 5 and level 3, t is 0.5.
        const double t = (level[p.id.index()] - lo) / std::max(hi - lo, 1e-9);
        out[p.id.index()] = ramp(static_cast<float>(t));
    }
}

// Mode 4: factories of the province's state against the most industrial state.
void industry_colors(const Geography& geo, const WorldState& world, std::vector<Rgb>& out) {
    std::vector<std::uint64_t> figure(geo.states.size(), 0);
    // top starts at 1, so a world without factories divides by 1 instead of 0.
    std::uint64_t top = 1;
    for (const StateGeo& s : geo.states) {
        const StateData& d = world.states.at(s.id.index());
        const std::uint64_t f = std::uint64_t{d.civilian_factories} + d.military_factories;
        figure[s.id.index()] = f;
        top = std::max(top, f);
    }
    for (const ProvinceGeo& p : geo.provinces) {
        if (p.sea || !p.state) continue;
        const std::uint64_t f = figure.at(p.state->index());
        // States without factories get no_industry instead of the ramp's low end. 5 factories
        // against a top of 20 give ramp(0.25).
        out[p.id.index()] = f == 0 ? no_industry : ramp(static_cast<float>(f) / static_cast<float>(top));
    }
}

}  // namespace

Rgb ramp(float t) {
    static constexpr Rgb low{255, 245, 200};
    static constexpr Rgb mid{240, 150, 60};
    static constexpr Rgb high{140, 20, 30};
    // After clamping, the first half of t ramps from low to mid and the second half from mid to
    // high. t = 0.75 gives s = 1.5, halfway from mid to high.
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    const float s = 2.0f * t;
    return s < 1.0f ? mix(low, mid, s) : mix(mid, high, s - 1.0f);
}

Rgb supply_color(std::uint32_t value) {
    static constexpr Rgb low{190, 50, 40};
    static constexpr Rgb mid{220, 190, 70};
    static constexpr Rgb high{80, 170, 80};
    // Values of 1000 and above are full supply. 250 gives x = 0.25, which is mix(low, mid, 0.5).
    const float x = static_cast<float>(std::min<std::uint32_t>(value, 1000)) / 1000.0f;
    return x < 0.5f ? mix(low, mid, 2.0f * x) : mix(mid, high, 2.0f * x - 1.0f);
}

Rgb state_color(std::uint32_t s) {
    // Integer hash of the state number. Unsigned multiplication wraps, and the wrapping is well
    // defined.
    std::uint32_t h = s * 0x9E3779B9u;
    h ^= 0x5BD1E995u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 13;
    // Each channel is 7 bits of the hash plus 110, so channels stay within 110..237.
    return Rgb{static_cast<std::uint8_t>(110 + ((h >> 1) & 127)), static_cast<std::uint8_t>(110 + ((h >> 9) & 127)),
               static_cast<std::uint8_t>(110 + ((h >> 17) & 127))};
}

std::vector<Rgb> province_colors(const Geography& geo, const WorldState& world, std::int64_t mode,
                                 std::int64_t player) {
    const int m = mode_of(mode);
    // Every entry starts as sea_color, and any province no branch assigns keeps it, such as land
    // without a state in modes 1 and 4.
    std::vector<Rgb> out(geo.provinces.size(), sea_color);
    if (m == 3) {
        density_colors(geo, world, out);
        return out;
    }
    if (m == 4) {
        industry_colors(geo, world, out);
        return out;
    }
    for (const ProvinceGeo& p : geo.provinces) {
        if (p.sea) continue;  // sea stays sea in every mode
        Rgb& c = out[p.id.index()];
        const ProvinceState& ps = world.province(p.id);
        switch (m) {
            case 1:
                if (p.state) c = state_color(p.state->value);
                break;
            case 2: c = terrain_colors.at(static_cast<std::size_t>(p.terrain)); break;
            case 5: {
                // With a negative player every controlled province shows its supply. Otherwise
                // only provinces that player controls show it. Uncontrolled land never does.
                const bool shown = ps.controller && (player < 0 || *ps.controller == country_of(player));
                c = shown ? supply_color(world.supply.at(p.id.index())) : supply_not_shown;
                break;
            }
            // Political mode: the owner's colour, or unowned_land when the province has no owner.
            default: c = ps.owner ? world.country(*ps.owner).color : unowned_land; break;
        }
    }
    return out;
}

engine::Ref<Image> image(std::uint64_t width, std::uint64_t height, Image::Format format,
                         engine::PackedByteArray bytes) {
    // Engine image sides are signed 32-bit, so a wider or taller request skips creation and
    // reaches the failure below.
    constexpr std::uint64_t side = std::numeric_limits<std::int32_t>::max();
    engine::Ref<Image> made;
    if (width <= side && height <= side) {
        made = Image::create_from_data(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), false,
                                       format, std::move(bytes));
    }
    // A null image, from oversized sides or a failed engine call, raises runtime_error.
    if (!made) throw std::runtime_error("valid image data");
    return made;
}

engine::PackedByteArray visibility(const Geography& geo, const WorldState& world, Fog fog, std::int64_t player) {
    // Without a player, or with both fog settings off, every province is visible: one byte of 1
    // each.
    if (player < 0 || (!fog.on && !fog.online)) return engine::PackedByteArray(geo.provinces.size(), 1);
    const CountryId country = country_of(player);
    (void)world.country(country);  // a player that names no country fails the call
    return vision::visible(geo, world, country);
}

engine::Ref<Image> province_map_image(const Geography& geo) {
    // Four bytes per cell hold the province id as a 32-bit float for the single-channel float
    // format.
    engine::PackedByteArray bytes(geo.cells.size() * 4);
    std::uint8_t* at = bytes.data();
    for (const ProvinceId cell : geo.cells) {
        put_f32(at, static_cast<float>(cell.value));
        at += 4;
    }
    return image(geo.width, geo.height, Image::Format::RF, std::move(bytes));
}

engine::Ref<Image> elevation_image(const Geography& geo) {
    return image(geo.width, geo.height, Image::Format::L8, geo.elevation);
}

engine::Array info_images(const Geography& geo, const WorldState& world, Fog fog, std::int64_t mode,
                          std::int64_t selected, std::int64_t player) {
    const engine::PackedByteArray seen = visibility(geo, world, fog, player);
    const std::size_t n = geo.provinces.size();
    // Provinces fill rows of texture_width texels, rounded up, with at least one row. Two and a
    // half widths' worth of provinces need 3 rows.
    const std::size_t rows = std::max<std::size_t>(1, (n + texture_width - 1) / texture_width);
    const std::size_t texels = rows * texture_width;
    engine::PackedByteArray colour(texels * 4, 0);
    // The data texture holds four 32-bit floats per texel, 16 bytes each.
    engine::PackedByteArray data(texels * 16, 0);
    const std::vector<Rgb> colors = province_colors(geo, world, mode, player);
    const bool political = mode_of(mode) == 0;

    for (std::size_t k = 0; k < n; ++k) {
        const ProvinceGeo& p = geo.provinces[k];
        const ProvinceState& ps = world.province(p.id);
        // Texel k belongs to province k, and texels past n stay zero in both images.
        std::uint8_t* c = colour.data() + 4 * k;
        put_rgb(c, colors[k]);
        c[3] = 255;

        std::uint32_t flags = 0;
        if (!p.sea) flags |= flag_land;
        // A negative selection marks nothing.
        if (selected >= 0 && static_cast<std::uint64_t>(selected) == k) flags |= flag_selected;
        float occupier = 0.0f;
        // Occupation is flagged only in political mode, when a controller exists and differs from
        // the owner.
        if (political && ps.controller && ps.owner != ps.controller) {
            flags |= flag_occupied;
            const Rgb& oc = world.country(*ps.controller).color;
            // The controller's colour is packed as r + 256 g + 65536 b. The sum stays below 2^24,
            // so the float holds it exactly.
            occupier = static_cast<float>(std::uint32_t{oc[0]} + 256u * oc[1] + 65536u * oc[2]);
        }
        if (seen.at(k) == 0) flags |= flag_hidden;
        const std::uint32_t terrain = static_cast<std::uint32_t>(p.terrain);

        std::uint8_t* d = data.data() + 16 * k;
        // Owner and state ids are stored plus one so that 0 can mean none.
        put_f32(d, ps.owner ? static_cast<float>(ps.owner->value + 1u) : 0.0f);
        put_f32(d + 4, p.state ? static_cast<float>(std::uint64_t{p.state->value} + 1) : 0.0f);
        // Flags and terrain share one float: terrain times 16, plus the flag bits.
        put_f32(d + 8, static_cast<float>(flags + 16u * terrain));
        put_f32(d + 12, occupier);
    }

    engine::Array out;
    out.push_back(image(texture_width, rows, Image::Format::RGBA8, std::move(colour)));
    out.push_back(image(texture_width, rows, Image::Format::RGBAF, std::move(data)));
    return out;
}

std::int64_t province_at(const Geography& geo, std::int64_t x, std::int64_t y) {
    // Points off the map give -1 instead of reading outside the grid.
    if (x < 0 || y < 0 || x >= std::int64_t{geo.width} || y >= std::int64_t{geo.height}) return -1;
    return geo.province_at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)).value;
}

engine::Vector2 province_center(const Geography& geo, std::int64_t id) {
    const Vec2 c = geo.province(ProvinceId{static_cast<std::uint32_t>(id)}).centre;
    return engine::Vector2{c.x, c.y};
}

engine::Array capitals(const Geography& geo, const WorldState& world) {
    engine::Array out;
    for (const Country& c : world.countries) {
        if (!c.alive) continue;
        const Vec2 pos = geo.province(c.capital).centre;
        engine::Dictionary d;
        d.set("owner", c.id.value);
        d.set("pos", engine::Vector2{pos.x, pos.y});
        out.push_back(std::move(d));
    }
    return out;
}

engine::Ref<Image> news_map_image(const Geography& geo, const WorldState& world, std::int64_t province,
                                  std::int64_t width, std::int64_t height) {
    const Vec2 centre = geo.province(ProvinceId{static_cast<std::uint32_t>(province)}).centre;
    // Sides under 8 are raised to 8 before the upper limit is checked.
    const std::int64_t w = std::max<std::int64_t>(8, width);
    const std::int64_t h = std::max<std::int64_t>(8, height);
    if (w > max_news_side || h > max_news_side) {
        throw std::invalid_argument("news map sides may be at most " + std::to_string(max_news_side) +
                                    " pixels, asked for " + std::to_string(w) + " x " + std::to_string(h));
    }
    // Top-left corner of the window, so the province centre falls in the middle. Centre x 100 and
    // width 64 give x0 = 68.
    const std::int64_t x0 = sat_cast<std::int64_t>(centre.x) - w / 2;
    const std::int64_t y0 = sat_cast<std::int64_t>(centre.y) - h / 2;

    // Political colours with no player, computed once for the whole map.
    const std::vector<Rgb> colors = province_colors(geo, world, 0, -1);
    // Owner of each province as one comparable number: -1 for none.
    std::vector<std::int32_t> owner(geo.provinces.size(), -1);
    for (std::size_t k = 0; k < owner.size(); ++k) {
        const std::optional<CountryId>& o = world.province(ProvinceId{static_cast<std::uint32_t>(k)}).owner;
        if (o) owner[k] = o->value;
    }

    const std::int64_t map_w = geo.width;
    const std::int64_t map_h = geo.height;
    // Row-major cell lookup at index y * width + x.
    const auto cell = [&](std::int64_t x, std::int64_t y) {
        return geo.cells[static_cast<std::size_t>(y * map_w + x)].index();
    };
    // A land pixel takes border_ink when any cell one or two steps away along its row or column,
    // on the map, has a different owner.
    static constexpr std::int64_t reach[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {2, 0}, {-2, 0}, {0, 2}, {0, -2}};

    engine::PackedByteArray bytes(static_cast<std::size_t>(w * h) * 3);
    std::uint8_t* at = bytes.data();
    for (std::int64_t i = 0; i < h; ++i) {
        for (std::int64_t j = 0; j < w; ++j, at += 3) {
            const std::int64_t x = x0 + j;
            const std::int64_t y = y0 + i;
            // Window pixels outside the map are painted as sea.
            if (x < 0 || y < 0 || x >= map_w || y >= map_h) {
                put_rgb(at, sea_color);
                continue;
            }
            const std::size_t p = cell(x, y);
            Rgb c = colors.at(p);
            if (!geo.provinces[p].sea) {
                for (const auto& r : reach) {
                    const std::int64_t nx = x + r[0];
                    const std::int64_t ny = y + r[1];
                    if (nx < 0 || ny < 0 || nx >= map_w || ny >= map_h) continue;
                    // Owners are compared, not provinces, so borders between provinces of one
                    // country get no ink. Sea pixels never take border ink.
                    if (owner.at(cell(nx, ny)) != owner[p]) {
                        c = border_ink;
                        break;
                    }
                }
            }
            const float dx = static_cast<float>(x) - centre.x;
            const float dy = static_cast<float>(y) - centre.y;
            // Pixels whose distance from the province centre is within 3.5 of 24 form a ring,
            // drawn over every other colour.
            if (std::fabs(std::sqrt(dx * dx + dy * dy) - 24.0f) < 3.5f) c = ring_ink;
            put_rgb(at, c);
        }
    }
    return image(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h), Image::Format::RGB8,
                 std::move(bytes));
}

}  // namespace corvane::ext::map_images
