#pragma once
// The resolved content: every record of the loaded packs, with all references
// between records turned into table positions.
//
// A `Content` is built complete by loading, never changed afterwards, and
// shared read-only as std::shared_ptr<const Content> by the simulation, the
// engine layer and the multiplayer code. The simulation refers to content
// records only by position: the id types of sim/ids.hpp for resources,
// equipment, constructions and technologies, plain positions for battalion
// types, templates, research fields and ship classes, and the `Terrain` value
// for terrain. Per-record lists elsewhere (stockpiles per resource, progress per
// technology) have the length and order of the matching table here.
//
// Its compact JSON form (the declarations below) defines the content
// fingerprint: the FNV-1a hash of that text with the presentation-only parts
// (eras, news, newspaper titles, illustrations, pack display names) emptied, so
// contents differing only in those count as the same content.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"
#include "sim/base/ids.hpp"
#include "sim/base/terrain.hpp"
#include "sim/content/common.hpp"
#include "sim/content/maps.hpp"
#include "sim/content/pack.hpp"
#include "sim/content/presentation.hpp"
#include "sim/content/research_defs.hpp"
#include "sim/content/rules.hpp"
#include "sim/content/terrain_defs.hpp"

namespace corvane::content {

/// A resource (index = ResourceId).
struct ResourceDef {
    std::string id;
    std::string name;  // display name

    bool operator==(const ResourceDef&) const = default;

    static constexpr std::string_view expecting = "struct ResourceDef";
    template <class V>
    void reflect(V& v) {
        v("id", id);
        v("name", name);
    }
};

/// An equipment line (index = EquipmentId).
struct EquipmentDef {
    std::string id;
    std::string name;                       // display name
    std::string unit;                       // the word for one unit (rifles, guns, trucks)
    std::uint64_t cost = 0;                 // milli-points of factory output per unit; at least 1
    std::vector<std::uint64_t> resources;   // per ResourceId: consumed per assigned factory a day
    std::uint32_t ai_weight = 0;            // share of military factories the computer player aims at
    std::uint64_t start_share = 0;          // percent of military factories on this line at game start
    std::uint64_t start_stock_per_million = 0;  // starting stock per million inhabitants

    bool operator==(const EquipmentDef&) const = default;

    static constexpr std::string_view expecting = "struct EquipmentDef";
    template <class V>
    void reflect(V& v) {
        v("id", id);
        v("name", name);
        v("unit", unit);
        v("cost", cost);
        v("resources", resources);
        v("ai_weight", ai_weight);
        v("start_share", start_share);
        v("start_stock_per_million", start_stock_per_million);
    }
};

/// A battalion type (index = battalion position).
struct BattalionDef {
    std::string id;
    std::string name;  // display name
    std::uint64_t manpower = 0;
    std::vector<std::uint64_t> equipment;  // per EquipmentId: units the battalion needs
    std::uint64_t speed = 0;               // road march on plains, milli-pixels per hour
    std::uint64_t attack = 0;
    std::uint64_t defense = 0;
    std::uint32_t width = 0;  // frontage in battle
    bool armored = false;     // takes less damage
    std::string symbol;       // map symbol family (infantry, motorized, armor, artillery)
    std::uint64_t supply = 0;  // supply units consumed a day
    std::uint64_t fuel = 0;    // fuel consumed a day from the national stockpile

    bool operator==(const BattalionDef&) const = default;

    static constexpr std::string_view expecting = "struct BattalionDef";
    template <class V>
    void reflect(V& v) {
        v("id", id);
        v("name", name);
        v("manpower", manpower);
        v("equipment", equipment);
        v("speed", speed);
        v("attack", attack);
        v("defense", defense);
        v("width", width);
        v("armored", armored);
        v("symbol", symbol);
        v("supply", supply);
        v("fuel", fuel);
    }
};

/// A construction kind (index = ConstructionId).
struct ConstructionDef {
    std::string id;
    std::string name;  // display name
    ConstructionEffect effect = ConstructionEffect::CivilianFactory;
    std::uint64_t cost = 0;               // milli-points of construction progress; at least 1
    std::vector<std::uint64_t> consumes;  // per ResourceId: what one converter takes a day
    std::vector<std::uint64_t> produces;  // per ResourceId: what one converter yields a day

    bool operator==(const ConstructionDef&) const = default;

    static constexpr std::string_view expecting = "struct ConstructionDef";
    template <class V>
    void reflect(V& v) {
        v("id", id);
        v("name", name);
        v("effect", effect);
        v("cost", cost);
        v("consumes", consumes);
        v("produces", produces);
    }
};

/// A starting division template (index = template position); every country
/// gets a copy of each when a world is created.
struct TemplateDef {
    std::string id;
    std::string name;  // display name
    TemplateRole role = TemplateRole::Line;
    std::vector<std::uint8_t> battalions;  // per battalion position: how many of that type

    bool operator==(const TemplateDef&) const = default;

    static constexpr std::string_view expecting = "struct TemplateDef";
    template <class V>
    void reflect(V& v) {
        v("id", id);
        v("name", name);
        v("role", role);
        v("battalions", battalions);
    }
};

/// One resource-deposit roll, applied to every province in list order when a
/// world is created.
struct DepositRule {
    std::string id;
    Terrain terrain = Terrain::Ocean;  // the terrain the province must have
    ResourceId resource;
    std::uint32_t chance = 0;  // percent
    std::uint32_t min = 0;     // smallest daily extraction; never above max
    std::uint32_t max = 0;     // largest daily extraction
    bool south = false;        // only in the warm south

    bool operator==(const DepositRule&) const = default;

    static constexpr std::string_view expecting = "struct DepositRule";
    template <class V>
    void reflect(V& v) {
        v("id", id);
        v("terrain", terrain);
        v("resource", resource);
        v("chance", chance);
        v("min", min);
        v("max", max);
        v("south", south);
    }
};

/// A technology (index = TechId).
struct TechDef {
    std::string id;
    std::string name;  // display name
    std::uint64_t field = 0;  // position in the research field table
    std::string icon;
    std::string image;
    std::int32_t year = 0;   // historical year; researching earlier costs more
    std::uint64_t cost = 0;  // research cost in whole points; at least 1
    std::vector<TechId> requires_;     // all must be researched first (key "requires")
    std::vector<TechId> requires_any;  // when not empty, one must be researched first
    std::vector<TechId> exclusive;     // shut out once this one is researched; mutual
    std::array<std::uint32_t, 3> experience{};  // battle experience needed: offense, defense, maneuver
    std::vector<Unlock> unlocks;
    std::optional<std::pair<EquipmentId, std::uint8_t>> model;  // a new model of a line and its generation (2+)
    Modifiers modifiers;  // national bonuses granted
    bool start = false;   // known from the beginning of the game

    bool operator==(const TechDef&) const = default;

    static constexpr std::string_view expecting = "struct TechDef";
    template <class V>
    void reflect(V& v) {
        v("id", id);
        v("name", name);
        v("field", field);
        v("icon", icon);
        v("image", image);
        v("year", year);
        v("cost", cost);
        v("requires", requires_);
        v("requires_any", requires_any);
        v("exclusive", exclusive);
        v("experience", experience);
        v("unlocks", unlocks);
        v("model", model);
        v("modifiers", modifiers);
        v("start", start);
    }
};

/// A ship class (index = ship class position).
struct ShipDef {
    std::string id;
    std::string name;       // display name
    EquipmentId equipment;  // the production line its ships are built on
    std::uint32_t attack = 0;  // damage dealt per hour of battle
    std::uint32_t hull = 0;    // damage taken before it sinks; at least 1
    std::uint64_t speed = 0;   // milli-pixels per hour; at least 1
    std::uint32_t stealth = 0;  // per mille of the damage aimed at it that misses; at most 900
    std::uint32_t start_per_ten_factories = 0;  // ships a coastal country starts with per ten military factories

    bool operator==(const ShipDef&) const = default;

    static constexpr std::string_view expecting = "struct ShipDef";
    template <class V>
    void reflect(V& v) {
        v("id", id);
        v("name", name);
        v("equipment", equipment);
        v("attack", attack);
        v("hull", hull);
        v("speed", speed);
        v("stealth", stealth);
        v("start_per_ten_factories", start_per_ten_factories);
    }
};

/// The resolved content of a game. Plain data: loading fills every field and
/// sets `fingerprint` last; afterwards it is only read.
struct Content {
    std::vector<PackInfo> packs;  // manifests in load order, dependencies first
    Scenario scenario;
    Rules rules;
    std::vector<ResourceDef> resources;          // index = ResourceId
    std::vector<EquipmentDef> equipment;         // index = EquipmentId
    std::vector<BattalionDef> battalions;        // index = battalion position
    std::vector<ConstructionDef> constructions;  // index = ConstructionId
    std::vector<TemplateDef> templates;          // index = template position
    std::vector<TerrainDef> terrain;             // eight entries; index = Terrain value
    std::vector<DepositRule> deposits;           // rolled in this order
    std::vector<EraDef> eras;                    // ordered by start; presentation only
    std::optional<ResourceId> fuel;              // the resource motorized units burn; none without fuel
    std::vector<NewsDef> news;                   // presentation only
    Newspapers newspapers;                       // presentation only
    std::vector<IllustrationDef> illustrations;  // presentation only
    std::vector<FieldDef> fields;                // index = research field position
    std::vector<TechDef> technologies;           // index = TechId
    std::vector<std::uint64_t> consumer_resources;        // per ResourceId: one consumer goods factory's daily use
    std::vector<std::optional<TechId>> equipment_tech;    // per EquipmentId: the unlocking technology, none = from the start
    std::vector<std::optional<TechId>> battalion_tech;    // per battalion position: likewise
    std::vector<std::optional<TechId>> construction_tech; // per ConstructionId: likewise
    std::vector<MapDef> maps;    // predefined maps
    std::vector<ShipDef> ships;  // index = ship class position
    std::uint64_t fingerprint = 0;  // identity of the content; not part of the JSON form

    /// Loads a set of packs: identifies and orders them, merges their files and
    /// resolves the merged tables (sim/content/resolve.hpp). The result is a
    /// checked content, or the first error met. No pack is implied: a caller that
    /// wants the built-in base pack passes it too. Pure; any thread.
    static Result<Content, ContentError> load(std::span<const PackSource> sources);

    /// The content of the built-in base pack alone, built on the first call in the
    /// process and shared read-only by every later one (one atomic increment, no
    /// lock). It is never freed while the process runs. Any thread.
    static std::shared_ptr<const Content> base();

    static constexpr std::string_view expecting = "struct Content";
    /// The 23 entries of the JSON form; `fingerprint` is not among them.
    template <class V>
    void reflect(V& v) {
        v("packs", packs);
        v("scenario", scenario);
        v("rules", rules);
        v("resources", resources);
        v("equipment", equipment);
        v("battalions", battalions);
        v("constructions", constructions);
        v("templates", templates);
        v("terrain", terrain);
        v("deposits", deposits);
        v("eras", eras);
        v("fuel", fuel);
        v("news", news);
        v("newspapers", newspapers);
        v("illustrations", illustrations);
        v("fields", fields);
        v("technologies", technologies);
        v("consumer_resources", consumer_resources);
        v("equipment_tech", equipment_tech);
        v("battalion_tech", battalion_tech);
        v("construction_tech", construction_tech);
        v("maps", maps);
        v("ships", ships);
    }
};

/// Appends the JSON form of `content` with the presentation-only parts written
/// as if emptied: eras, news and illustrations as empty lists, the newspaper
/// titles as an empty list and an empty text, every pack's display name as the
/// empty text. Nothing of the content is copied.
void append_fingerprint_json(std::string& out, const Content& content);

/// The content fingerprint: FNV-1a 64 over the text of append_fingerprint_json.
/// Equal for contents that differ only in their presentation parts, different
/// (barring a hash collision) for any other difference.
std::uint64_t fingerprint(const Content& content);

}  // namespace corvane::content
