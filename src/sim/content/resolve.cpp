#include "sim/base/date.hpp"
#include "sim/base/limits.hpp"
#include "sim/content/resolve.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <variant>

#include "sim/content/constructions.hpp"
#include "sim/content/forces.hpp"
#include "sim/content/maps.hpp"
#include "sim/content/presentation.hpp"
#include "sim/content/research_defs.hpp"
#include "sim/content/rules.hpp"
#include "sim/content/terrain_defs.hpp"
#include "sim/content/toml.hpp"

namespace corvane::content {
namespace {

Err<ContentError> invalid(std::string message) { return Err{ContentError{ContentError::Invalid{std::move(message)}}}; }

Err<ContentError> parse_error(std::string_view file, std::string message) {
    return Err{ContentError{ContentError::Parse{std::string(file), std::move(message)}}};
}

/// Positions are stored in 16 bits wherever the simulation refers to these
/// records, so a larger table is refused instead of letting indices wrap.
Result<Ok, ContentError> check_count(std::size_t count, std::string_view kind) {
    if (count > max_id_records) return Err{ContentError::too_many_records(kind)};
    return Ok{};
}

/// Adds `rows` x `columns` amounts to the running total of the amount tables and
/// refuses the content once the total passes max_table_amounts.
Result<Ok, ContentError> add_amounts(std::uint64_t& total, std::uint64_t rows, std::uint64_t columns) {
    static constexpr std::string_view too_many =
        "the amount tables of equipment, battalions, constructions, templates and consumer goods would hold more "
        "than 8388608 amounts";
    static_assert(max_table_amounts == 8'388'608);
    // Both factors count records of a parsed text, far below 2^32, so nothing wraps.
    total += rows * columns;
    if (total > max_table_amounts) return invalid(std::string(too_many));
    return Ok{};
}

/// Count limit, then emptiness and uniqueness, of one id list.
Result<Ok, ContentError> check_ids(const IdList& ids, std::string_view kind) {
    if (auto r = check_count(ids.size(), kind); !r) return r;
    return check_unique(ids.ids(), kind);
}

/// The value under `key` of the merged table of `file`, or null.
const toml::Value* find_value(const MergedTables& merged, std::string_view file, std::string_view key) {
    const auto table = merged.find(file);
    if (table == merged.end()) return nullptr;
    const auto value = table->second.find(key);
    return value == table->second.end() ? nullptr : &value->second;
}

/// Reads an optional table of one file as a record; an absent table gives the record's empty value.
template <class T>
Result<T, ContentError> optional_table(const MergedTables& merged, std::string_view file, std::string_view key) {
    const toml::Value* value = find_value(merged, file, key);
    if (value == nullptr) return T{};
    auto read = toml::read<T>(*value);
    if (!read) return parse_error(file, read.error().display());
    return std::move(read).value();
}

std::string ref_error(std::string_view tech, std::string_view kind, std::string_view target) {
    return "technology '" + std::string(tech) + "' refers to unknown " + std::string(kind) + " '" +
           std::string(target) + "'";
}

template <class Id>
Id id_at(std::size_t position) {
    return Id{static_cast<typename Id::rep>(position)};
}

/// The ids of a list of records, in record order.
template <class Raw>
IdList ids_of(const std::vector<Raw>& records) {
    std::vector<std::string> ids;
    ids.reserve(records.size());
    for (const Raw& r : records) ids.push_back(r.id);
    return IdList(std::move(ids));
}

/// Everything of one research technology that needs the id lists.
struct TechIds {
    const IdList& equipment;
    const IdList& battalions;
    const IdList& constructions;
    const IdList& fields;
    const IdList& technologies;
};

/// Positions of the three experience kinds in a technology's `experience`.
constexpr std::array<std::string_view, 3> EXPERIENCE_KEYS{"offense", "defense", "maneuver"};

Result<TechDef, ContentError> resolve_tech(RawTech raw, const TechIds& ids) {
    TechDef tech;
    // 1. Experience thresholds, keys in byte order.
    for (const auto& [key, amount] : raw.experience) {
        const auto at = std::find(EXPERIENCE_KEYS.begin(), EXPERIENCE_KEYS.end(), key);
        if (at == EXPERIENCE_KEYS.end()) {
            return invalid("technology '" + raw.id + "' has unknown experience '" + key + "'");
        }
        tech.experience[static_cast<std::size_t>(at - EXPERIENCE_KEYS.begin())] = amount;
    }
    // 2. Unlocks, split at the first ':' into kind and id; written order and repetitions carry over.
    for (const std::string& text : raw.unlocks) {
        const std::size_t colon = text.find(':');
        const std::string_view kind = std::string_view(text).substr(0, colon);
        const IdList* list = nullptr;
        if (colon != std::string::npos) {
            if (kind == "equipment") list = &ids.equipment;
            else if (kind == "battalion") list = &ids.battalions;
            else if (kind == "construction") list = &ids.constructions;
        }
        if (list == nullptr) {
            return invalid("technology '" + raw.id + "' unlocks '" + text +
                           "': use equipment:, battalion: or construction:");
        }
        const std::string_view target = std::string_view(text).substr(colon + 1);  // further ':' included
        const std::optional<std::size_t> at = list->find(target);
        if (!at) return invalid(ref_error(raw.id, kind, target));
        if (list == &ids.equipment) {
            tech.unlocks.emplace_back(unlock::Equipment{id_at<EquipmentId>(*at)});
        } else if (list == &ids.battalions) {
            tech.unlocks.emplace_back(unlock::Battalion{static_cast<std::uint16_t>(*at)});
        } else {
            tech.unlocks.emplace_back(unlock::Construction{id_at<ConstructionId>(*at)});
        }
    }
    // 3. Model: the generation is tested before the equipment is looked up.
    if (raw.model) {
        if (raw.model->generation < 2) return invalid("technology '" + raw.id + "': models start at generation 2");
        const std::optional<std::size_t> at = ids.equipment.find(raw.model->equipment);
        if (!at) return invalid(ref_error(raw.id, "equipment", raw.model->equipment));
        tech.model = std::pair{id_at<EquipmentId>(*at), raw.model->generation};
    }
    // 4. Research field.
    const std::optional<std::size_t> field = ids.fields.find(raw.field);
    if (!field) return invalid(ref_error(raw.id, "research field", raw.field));
    tech.field = *field;
    // 5. Figures copied; a cost of 0 counts as 1.
    tech.cost = std::max<std::uint64_t>(raw.cost, 1);
    tech.year = raw.year;
    tech.modifiers = raw.modifiers;
    tech.start = raw.start;
    // 6. Technology references, looked up among all technologies (itself and later ones included).
    const auto techs = [&](const std::vector<std::string>& texts, std::vector<TechId>& out) -> Result<Ok, ContentError> {
        out.reserve(texts.size());
        for (const std::string& text : texts) {
            const std::optional<std::size_t> at = ids.technologies.find(text);
            if (!at) return invalid(ref_error(raw.id, "technology", text));
            out.push_back(id_at<TechId>(*at));
        }
        return Ok{};
    };
    if (auto r = techs(raw.requires_, tech.requires_); !r) return Err{std::move(r).error()};
    if (auto r = techs(raw.requires_any, tech.requires_any); !r) return Err{std::move(r).error()};
    if (auto r = techs(raw.exclusive, tech.exclusive); !r) return Err{std::move(r).error()};
    tech.id = std::move(raw.id);
    tech.name = std::move(raw.name);
    tech.icon = std::move(raw.icon);
    tech.image = std::move(raw.image);
    return tech;
}

}  // namespace

IdList::IdList(std::vector<std::string> ids) : ids_(std::move(ids)), by_text_(ids_.size()) {
    for (std::size_t i = 0; i < by_text_.size(); ++i) by_text_[i] = i;
    // Stable, so that equal texts keep ascending positions and a lookup finds the first.
    std::stable_sort(by_text_.begin(), by_text_.end(),
                     [this](std::size_t a, std::size_t b) { return ids_[a] < ids_[b]; });
}

std::optional<std::size_t> IdList::find(std::string_view text) const {
    const auto at = std::lower_bound(by_text_.begin(), by_text_.end(), text,
                                     [this](std::size_t position, std::string_view t) { return ids_[position] < t; });
    if (at == by_text_.end() || ids_[*at] != text) return std::nullopt;
    return *at;
}

Result<Ok, ContentError> check_unique(std::span<const std::string> ids, std::string_view kind) {
    if (ids.empty()) return invalid("no " + std::string(kind) + " defined");
    std::set<std::string_view> seen;
    for (const std::string& id : ids) {
        if (!seen.insert(id).second) return invalid("duplicate " + std::string(kind) + " id '" + id + "'");
    }
    return Ok{};
}

template <class Amount>
Result<std::vector<Amount>, ContentError> dense(const std::map<std::string, Amount>& amounts, const IdList& ids,
                                                std::string_view owner, std::string_view kind) {
    std::vector<Amount> out(ids.size(), Amount{0});
    for (const auto& [key, amount] : amounts) {
        const std::optional<std::size_t> at = ids.find(key);
        if (!at) {
            return invalid(std::string(owner) + " refers to unknown " + std::string(kind) + " '" + key + "'");
        }
        out[*at] = amount;
    }
    return out;
}

template Result<std::vector<std::uint64_t>, ContentError> dense(const std::map<std::string, std::uint64_t>&,
                                                                const IdList&, std::string_view, std::string_view);
template Result<std::vector<std::uint8_t>, ContentError> dense(const std::map<std::string, std::uint8_t>&,
                                                               const IdList&, std::string_view, std::string_view);

Result<Content, ContentError> resolve(const MergedTables& merged, std::vector<PackInfo> packs) {
    Content c;

    // 1. Resources: plain tables of texts; a missing id or name reads as "".
    auto raw_resources = entries<RawResource>(merged, "resources.toml", "resource");
    if (!raw_resources) return Err{std::move(raw_resources).error()};
    c.resources.reserve(raw_resources->size());
    for (const RawResource& table : *raw_resources) {
        auto [id, name] = resource_entry(table);
        c.resources.push_back(ResourceDef{std::move(id), std::move(name)});
    }
    const IdList resource_ids = ids_of(c.resources);
    if (auto r = check_ids(resource_ids, "resource"); !r) return Err{std::move(r).error()};
    // The amount tables are sized by record counts alone; their total is bounded
    // before each kind's tables are built.
    std::uint64_t amounts = 0;
    if (auto r = add_amounts(amounts, 1, resource_ids.size()); !r) return Err{std::move(r).error()};  // consumer goods

    // 2. Equipment lines: ids tested before any record is built.
    auto raw_equipment = entries<RawEquipment>(merged, "equipment.toml", "equipment");
    if (!raw_equipment) return Err{std::move(raw_equipment).error()};
    const IdList equipment_ids = ids_of(*raw_equipment);
    if (auto r = check_ids(equipment_ids, "equipment"); !r) return Err{std::move(r).error()};
    if (auto r = add_amounts(amounts, equipment_ids.size(), resource_ids.size()); !r) return Err{std::move(r).error()};
    c.equipment.reserve(raw_equipment->size());
    for (RawEquipment& raw : *raw_equipment) {
        auto resources = dense(raw.resources, resource_ids, raw.id, "resource");
        if (!resources) return Err{std::move(resources).error()};
        c.equipment.push_back(EquipmentDef{
            .id = std::move(raw.id),
            .name = std::move(raw.name),
            .unit = std::move(raw.unit),
            .cost = std::max<std::uint64_t>(raw.cost, 1),
            .resources = std::move(resources).value(),
            .ai_weight = raw.ai_weight,
            .start_share = raw.start_share,
            .start_stock_per_million = raw.start_stock_per_million,
        });
    }

    // 3. Battalion types: ids tested first; figures copied as read.
    auto raw_battalions = entries<RawBattalion>(merged, "battalions.toml", "battalion");
    if (!raw_battalions) return Err{std::move(raw_battalions).error()};
    const IdList battalion_ids = ids_of(*raw_battalions);
    if (auto r = check_ids(battalion_ids, "battalion"); !r) return Err{std::move(r).error()};
    if (auto r = add_amounts(amounts, battalion_ids.size(), equipment_ids.size()); !r) return Err{std::move(r).error()};
    c.battalions.reserve(raw_battalions->size());
    for (RawBattalion& raw : *raw_battalions) {
        auto equipment = dense(raw.equipment, equipment_ids, raw.id, "equipment");
        if (!equipment) return Err{std::move(equipment).error()};
        c.battalions.push_back(BattalionDef{
            .id = std::move(raw.id),
            .name = std::move(raw.name),
            .manpower = raw.manpower,
            .equipment = std::move(equipment).value(),
            .speed = raw.speed,
            .attack = raw.attack,
            .defense = raw.defense,
            .width = raw.width,
            .armored = raw.armored,
            .symbol = std::move(raw.symbol),
            .supply = raw.supply,
            .fuel = raw.fuel,
        });
    }

    // 4. Construction kinds: built first, so an unknown resource is reported
    //    before a duplicate construction id.
    auto raw_constructions = entries<RawConstruction>(merged, "constructions.toml", "construction");
    if (!raw_constructions) return Err{std::move(raw_constructions).error()};
    if (auto r = add_amounts(amounts, 2 * raw_constructions->size(), resource_ids.size()); !r) {
        return Err{std::move(r).error()};
    }
    c.constructions.reserve(raw_constructions->size());
    for (RawConstruction& raw : *raw_constructions) {
        auto consumes = dense(raw.consumes, resource_ids, raw.id, "resource");
        if (!consumes) return Err{std::move(consumes).error()};
        auto produces = dense(raw.produces, resource_ids, raw.id, "resource");
        if (!produces) return Err{std::move(produces).error()};
        c.constructions.push_back(ConstructionDef{
            .id = std::move(raw.id),
            .name = std::move(raw.name),
            .effect = raw.effect,
            .cost = std::max<std::uint64_t>(raw.cost, 1),
            .consumes = std::move(consumes).value(),
            .produces = std::move(produces).value(),
        });
    }
    const IdList construction_ids = ids_of(c.constructions);
    if (auto r = check_ids(construction_ids, "construction"); !r) return Err{std::move(r).error()};

    // 5. Division templates: built first, tested afterwards.
    auto raw_templates = entries<RawTemplate>(merged, "templates.toml", "template");
    if (!raw_templates) return Err{std::move(raw_templates).error()};
    if (auto r = add_amounts(amounts, raw_templates->size(), battalion_ids.size()); !r) {
        return Err{std::move(r).error()};
    }
    c.templates.reserve(raw_templates->size());
    for (RawTemplate& raw : *raw_templates) {
        auto battalions = dense(raw.battalions, battalion_ids, raw.id, "battalion");
        if (!battalions) return Err{std::move(battalions).error()};
        // Countries carry the name into their worlds, whose names a save bounds.
        if (raw.name.size() > limits::name_bytes)
            return invalid("template '" + raw.id + "' has a name longer than " + std::to_string(limits::name_bytes) +
                           " bytes");
        c.templates.push_back(TemplateDef{
            .id = std::move(raw.id),
            .name = std::move(raw.name),
            .role = raw.role,
            .battalions = std::move(battalions).value(),
        });
    }
    {
        std::vector<std::string> ids;
        ids.reserve(c.templates.size());
        for (const TemplateDef& t : c.templates) ids.push_back(t.id);
        // Template positions are 32-bit, so only emptiness and uniqueness are tested.
        if (auto r = check_unique(ids, "template"); !r) return Err{std::move(r).error()};
    }

    // 6. Terrain: for each class in its fixed order the first record with its id.
    auto raw_terrain = entries<TerrainDef>(merged, "terrain.toml", "terrain");
    if (!raw_terrain) return Err{std::move(raw_terrain).error()};
    c.terrain.reserve(TERRAIN_IDS.size());
    for (const std::string_view id : TERRAIN_IDS) {
        const auto at = std::find_if(raw_terrain->begin(), raw_terrain->end(),
                                     [&](const TerrainDef& t) { return t.id == id; });
        if (at == raw_terrain->end()) return invalid("terrain '" + std::string(id) + "' is not defined");
        c.terrain.push_back(*at);
    }

    // 7. Deposit rules: terrain, then resource, then min against max.
    auto raw_deposits = entries<RawDeposit>(merged, "deposits.toml", "deposit");
    if (!raw_deposits) return Err{std::move(raw_deposits).error()};
    c.deposits.reserve(raw_deposits->size());
    for (RawDeposit& raw : *raw_deposits) {
        const std::optional<Terrain> terrain = terrain_from_id(raw.terrain);
        if (!terrain) return invalid("deposit '" + raw.id + "' has unknown terrain '" + raw.terrain + "'");
        const std::optional<std::size_t> resource = resource_ids.find(raw.resource);
        if (!resource) return invalid("deposit '" + raw.id + "' has unknown resource '" + raw.resource + "'");
        if (raw.min > raw.max) return invalid("deposit '" + raw.id + "' has min > max");
        c.deposits.push_back(DepositRule{
            .id = std::move(raw.id),
            .terrain = *terrain,
            .resource = id_at<ResourceId>(*resource),
            .chance = raw.chance,
            .min = raw.min,
            .max = raw.max,
            .south = raw.south,
        });
    }

    // 8. Eras, ordered by start year; equal starts keep their file order.
    auto eras = entries<EraDef>(merged, "eras.toml", "era");
    if (!eras) return Err{std::move(eras).error()};
    c.eras = std::move(eras).value();
    std::stable_sort(c.eras.begin(), c.eras.end(), [](const EraDef& a, const EraDef& b) { return a.start < b.start; });

    // 9. Some template must raise at least one battalion.
    const bool usable = std::any_of(c.templates.begin(), c.templates.end(), [](const TemplateDef& t) {
        return std::any_of(t.battalions.begin(), t.battalions.end(), [](std::uint8_t n) { return n != 0; });
    });
    if (!usable) return invalid("no usable division template");

    // 10, 11. Research fields, then technologies; both read before any id test.
    auto fields = entries<FieldDef>(merged, "technologies.toml", "field");
    if (!fields) return Err{std::move(fields).error()};
    c.fields = std::move(fields).value();
    const IdList field_ids = ids_of(c.fields);
    auto raw_techs = entries<RawTech>(merged, "technologies.toml", "technology");
    if (!raw_techs) return Err{std::move(raw_techs).error()};
    const IdList tech_ids = ids_of(*raw_techs);

    // 12. Research is optional: the ids are tested only once a technology exists.
    if (auto r = check_count(tech_ids.size(), "technology"); !r) return Err{std::move(r).error()};
    if (auto r = check_count(field_ids.size(), "research field"); !r) return Err{std::move(r).error()};
    if (!raw_techs->empty()) {
        if (auto r = check_unique(tech_ids.ids(), "technology"); !r) return Err{std::move(r).error()};
        if (auto r = check_unique(field_ids.ids(), "research field"); !r) return Err{std::move(r).error()};
    }

    // 13. Technologies, each appended at its TechId.
    const TechIds ids{equipment_ids, battalion_ids, construction_ids, field_ids, tech_ids};
    c.technologies.reserve(raw_techs->size());
    for (RawTech& raw : *raw_techs) {
        auto tech = resolve_tech(std::move(raw), ids);
        if (!tech) return Err{std::move(tech).error()};
        c.technologies.push_back(std::move(tech).value());
    }

    // 14. Exclusion is mutual: a technology that names another without being
    //     named back is appended to the other's list, in TechId order.
    //     Which lists hold which technology is kept in a set of (list, entry)
    //     pairs, so a test costs the same however long the lists are.
    {
        const auto pair = [](std::size_t list, TechId entry) { return (std::uint64_t{list} << 16) | entry.value; };
        std::unordered_set<std::uint64_t> listed;
        for (std::size_t t = 0; t < c.technologies.size(); ++t) {
            for (const TechId x : c.technologies[t].exclusive) listed.insert(pair(t, x));
        }
        for (std::size_t t = 0; t < c.technologies.size(); ++t) {
            const TechId self = id_at<TechId>(t);
            const std::vector<TechId> named = c.technologies[t].exclusive;
            for (const TechId x : named) {
                if (listed.insert(pair(x.index(), self)).second) c.technologies[x.index()].exclusive.push_back(self);
            }
        }
    }

    // 15. Unlock tables: the last technology not known from the start that
    //     unlocks an item; none means the item is available from the start.
    c.equipment_tech.assign(c.equipment.size(), std::nullopt);
    c.battalion_tech.assign(c.battalions.size(), std::nullopt);
    c.construction_tech.assign(c.constructions.size(), std::nullopt);
    for (std::size_t t = 0; t < c.technologies.size(); ++t) {
        const TechDef& tech = c.technologies[t];
        if (tech.start) continue;
        for (const Unlock& u : tech.unlocks) {
            std::visit(
                [&](const auto& target) {
                    using U = std::decay_t<decltype(target)>;
                    if constexpr (std::is_same_v<U, unlock::Equipment>) c.equipment_tech[target.value.index()] = id_at<TechId>(t);
                    else if constexpr (std::is_same_v<U, unlock::Battalion>) c.battalion_tech[target.value] = id_at<TechId>(t);
                    else c.construction_tech[target.value.index()] = id_at<TechId>(t);
                },
                u);
        }
    }

    // 16. Consumer goods: one amount per resource, zeros without the table.
    auto consumer_goods = optional_table<RawConsumerGoods>(merged, "pack.toml", "consumer_goods");
    if (!consumer_goods) return Err{std::move(consumer_goods).error()};
    auto consumer = dense(consumer_goods->resources, resource_ids, "consumer_goods", "resource");
    if (!consumer) return Err{std::move(consumer).error()};
    c.consumer_resources = std::move(consumer).value();

    // 17. Rules, and the fuel resource they name.
    auto rules = section<Rules>(merged, "rules");
    if (!rules) return Err{std::move(rules).error()};
    c.rules = std::move(rules).value();
    if (!c.rules.fuel_resource.empty()) {
        const std::optional<std::size_t> fuel = resource_ids.find(c.rules.fuel_resource);
        if (!fuel) return invalid("fuel resource '" + c.rules.fuel_resource + "' is not defined");
        c.fuel = id_at<ResourceId>(*fuel);
    }

    // 18. Scenario.
    auto scenario = section<Scenario>(merged, "scenario");
    if (!scenario) return Err{std::move(scenario).error()};
    c.scenario = std::move(scenario).value();
    // The first date of a game must leave it the years a saved world may span.
    if (const GameDate start = GameDate::make(c.scenario.start_year, c.scenario.start_month, c.scenario.start_day, 0);
        start.hours < -limits::date_hours || start.hours > limits::date_hours)
        return invalid("start date lies beyond the years a game can be played in");

    // 19 to 21. Presentation records, stored as read.
    auto news = entries<NewsDef>(merged, "news.toml", "news");
    if (!news) return Err{std::move(news).error()};
    c.news = std::move(news).value();
    auto newspapers = optional_table<Newspapers>(merged, "news.toml", "newspapers");
    if (!newspapers) return Err{std::move(newspapers).error()};
    c.newspapers = std::move(newspapers).value();
    auto illustrations = entries<IllustrationDef>(merged, "illustrations.toml", "illustration");
    if (!illustrations) return Err{std::move(illustrations).error()};
    c.illustrations = std::move(illustrations).value();

    // 22. Ship classes: the equipment line they are built on; figures bounded.
    auto raw_ships = entries<RawShip>(merged, "ships.toml", "ship");
    if (!raw_ships) return Err{std::move(raw_ships).error()};
    c.ships.reserve(raw_ships->size());
    for (RawShip& raw : *raw_ships) {
        const std::optional<std::size_t> equipment = equipment_ids.find(raw.equipment);
        if (!equipment) return parse_error("ships.toml", "ship " + raw.id + ": unknown equipment " + raw.equipment);
        c.ships.push_back(ShipDef{
            .id = std::move(raw.id),
            .name = std::move(raw.name),
            .equipment = id_at<EquipmentId>(*equipment),
            .attack = raw.attack,
            .hull = std::max<std::uint32_t>(raw.hull, 1),
            .speed = std::max<std::uint64_t>(raw.speed, 1),
            .stealth = std::min<std::uint32_t>(raw.stealth, 900),  // at most nine tenths of the damage misses
            .start_per_ten_factories = raw.start_per_ten_factories,
        });
    }

    // 23. Predefined maps: figures copied, the data text shared and hashed.
    auto raw_maps = entries<RawMap>(merged, "maps.toml", "map");
    if (!raw_maps) return Err{std::move(raw_maps).error()};
    c.maps.reserve(raw_maps->size());
    for (RawMap& raw : *raw_maps) c.maps.push_back(MapDef::from_raw(std::move(raw)));

    // 24. The packs, then the fingerprint over everything else, last.
    c.packs = std::move(packs);
    c.fingerprint = fingerprint(c);
    return c;
}

Result<Content, ContentError> Content::load(std::span<const PackSource> sources) {
    auto merged = merge_packs(sources);
    if (!merged.ok()) return Err{std::move(merged).error()};
    return resolve(merged->tables, std::move(merged->packs));
}

}  // namespace corvane::content
