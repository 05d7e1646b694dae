#pragma once
// Presentation records: interface eras, newspaper titles, news items and
// illustrations. The simulation never reads them; they are carried for the
// engine scripts that draw the game and are left out of the content
// fingerprint, so contents differing only in them count as the same content.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"

namespace corvane::content {

/// The picture a news item shows when it names none: the flags of the countries involved.
inline constexpr std::string_view default_image_text = "flags";

/// A new text "flags": the default of a news item's `image` and `fallback`.
inline std::string default_image() { return std::string(default_image_text); }

/// The look of the interface from a given year on (eras.toml, list `era`). Every key is required.
struct EraDef {
    std::string id;
    std::string name;
    std::int32_t start = 0;  // year from which the era applies
    std::string decor;       // frame ornament family
    std::string heading_font;
    std::string body_font;
    std::uint32_t body_size = 0;
    /// Colour name to HTML colour text, stored as written (the texts are not checked).
    std::map<std::string, std::string> colors;

    bool operator==(const EraDef&) const = default;
    static constexpr std::string_view expecting = "struct EraDef";
    template <class V>
    void reflect(V& v) {
        v("id", id);
        v("name", name);
        v("start", start);
        v("decor", decor);
        v("heading_font", heading_font);
        v("body_font", body_font);
        v("body_size", body_size);
        v("colors", colors);
    }
};

/// Newspaper titles (news.toml, table `newspapers`).
struct Newspapers {
    std::vector<std::string> names;  // national titles, each with a "{country}" placeholder
    std::string world;               // the title of the world newspaper

    bool operator==(const Newspapers&) const = default;
    static constexpr std::string_view expecting = "struct Newspapers";
    template <class V>
    void reflect(V& v) {
        v("names", names, json::dflt);
        v("world", world, json::dflt);
    }
};

/// A news item written from a game event (news.toml, list `news`).
struct NewsDef {
    std::string id;
    std::string event;  // the event kind the item reports
    /// 3 front page, 2 ticker and archive, 1 archive only, 0 not reported.
    std::uint8_t importance = 0;
    /// Used instead of `importance` when the player's country is involved.
    std::optional<std::uint8_t> importance_player;
    bool player_only = false;  // report only when the player's country is involved
    /// Numeric event fields and the least value each must reach.
    std::map<std::string, std::int64_t> min;
    std::string image = default_image();     // "map", "flags", "tech" or "illustration:<tag>"
    std::string fallback = default_image();  // shown when no illustration matches the tag
    std::vector<std::string> headlines;
    std::vector<std::string> sublines;

    bool operator==(const NewsDef&) const = default;
    static constexpr std::string_view expecting = "struct NewsDef";
    template <class V>
    void reflect(V& v) {
        v("id", id);
        v("event", event);
        v("importance", importance, json::dflt);
        v("importance_player", importance_player, json::dflt);
        v("player_only", player_only, json::dflt);
        v("min", min, json::dflt);
        v("image", image, json::defaults_to(default_image_text));
        v("fallback", fallback, json::defaults_to(default_image_text));
        v("headlines", headlines, json::dflt);
        v("sublines", sublines, json::dflt);
    }
};

/// A picture for news and other views (illustrations.toml, list `illustration`).
struct IllustrationDef {
    std::string id;
    std::string file;                 // engine resource path of the image
    std::vector<std::string> tags;    // tags by which views pick the picture
    std::vector<std::string> eras;    // era ids the picture suits; empty suits every era
    std::string credit;
    std::string license;

    bool operator==(const IllustrationDef&) const = default;
    static constexpr std::string_view expecting = "struct IllustrationDef";
    template <class V>
    void reflect(V& v) {
        v("id", id);
        v("file", file);
        v("tags", tags, json::dflt);
        v("eras", eras, json::dflt);
        v("credit", credit, json::dflt);
        v("license", license, json::dflt);
    }
};

}  // namespace corvane::content
