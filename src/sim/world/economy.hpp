#pragma once
// Economy records: a country's economy with its production lines and construction
// queue, and the industry of each state of the map, with the questions that read
// only them (assigned factories, equipment quality) and the national modifier
// every daily step applies.
//
// Units: resource and equipment amounts are whole units; progress is in
// milli-points; shares, efficiencies, supplies and qualities are per mille.
// Lists marked per resource or per equipment have one entry per entry of the
// content's table; a world state is only used with the content it was made with.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "sim/base/ids.hpp"
#include "sim/content/common.hpp"

namespace corvane::content {
struct Content;
}

namespace corvane {

struct Country;

/// The production line of one equipment type.
struct ProductionLine {
    /// Military factories assigned to the line.
    std::uint32_t factories = 0;
    /// Per mille; grows while the line produces.
    std::uint32_t efficiency = 0;
    /// Milli-points of work done toward the next unit.
    std::uint64_t progress = 0;
    /// Per mille of the line's resource need met on the last daily step.
    std::uint32_t supply = 1000;
    /// Units finished on the last daily step.
    std::uint64_t last_output = 0;
    /// Model generation the line builds, at least 1.
    std::uint8_t model = 1;

    bool operator==(const ProductionLine&) const = default;

    static constexpr std::string_view expecting = "struct ProductionLine";
    template <class V>
    void reflect(V& v) {
        v("factories", factories);
        v("efficiency", efficiency);
        v("progress", progress);
        v("supply", supply);
        v("last_output", last_output);
        v("model", model, json::defaults_to<std::uint8_t>(1));
    }
};

/// One entry of a construction queue.
struct ConstructionProject {
    ConstructionId kind;
    StateId state;
    /// Milli-points of work done; finished at the construction's cost.
    std::uint64_t progress = 0;

    bool operator==(const ConstructionProject&) const = default;

    static constexpr std::string_view expecting = "struct ConstructionProject";
    template <class V>
    void reflect(V& v) {
        v("kind", kind);
        v("state", state);
        v("progress", progress);
    }
};

/// The industry of one state of the map (index = StateId).
struct StateData {
    /// 0 to the rules' max_infrastructure.
    std::uint8_t infrastructure = 0;
    std::uint32_t civilian_factories = 0;
    std::uint32_t military_factories = 0;
    /// Base daily extraction per resource.
    std::vector<std::uint64_t> deposits;
    std::uint32_t research_institutes = 0;
    /// (converter construction, count): at most one pair per kind, in the order the
    /// first of each kind was finished.
    std::vector<std::pair<ConstructionId, std::uint32_t>> converters;
    /// Research field the state's institutes specialise in; none when not specialised.
    std::optional<std::uint16_t> institute_field;

    bool operator==(const StateData&) const = default;

    static constexpr std::string_view expecting = "struct StateData";
    template <class V>
    void reflect(V& v) {
        v("infrastructure", infrastructure);
        v("civilian_factories", civilian_factories);
        v("military_factories", military_factories);
        v("deposits", deposits);
        v("research_institutes", research_institutes, json::dflt);
        v("converters", converters, json::dflt);
        v("institute_field", institute_field, json::dflt);
    }
};

/// A country's economy.
struct Economy {
    /// Units held, per resource.
    std::vector<std::uint64_t> stockpile;
    /// Units gained on the last daily step, per resource.
    std::vector<std::uint64_t> income;
    /// Units wanted on the last daily step, per resource.
    std::vector<std::uint64_t> demand;
    /// Finished units in store, per equipment.
    std::vector<std::uint64_t> equipment;
    /// One production line per equipment (index = EquipmentId).
    std::vector<ProductionLine> lines;
    /// The construction queue, worked front to back.
    std::vector<ConstructionProject> construction;
    /// Shortage flag per resource (the key "short").
    std::vector<bool> short_;
    /// Civilian-factory balance of the trade deals: positive for an exporter.
    std::int32_t trade_factories = 0;
    /// Mean model generation of the stock and the field, times 1,000,000, per equipment.
    std::vector<std::uint32_t> level;
    /// Production quality of each line's current model, per mille, per equipment.
    std::vector<std::uint32_t> quality;

    /// The economy of a new country: nothing in stock, no income, demand or
    /// shortage, one idle line per equipment at the rules' starting efficiency
    /// building model 1, level 1,000,000 and quality 1000 everywhere.
    static Economy make(const content::Content& content);

    /// Sets the military factories of one line. New factories arrive at
    /// `efficiency_start`, so growing from e to n factories blends the efficiency to
    /// (e x efficiency + (n - e) x efficiency_start) / n; setting 0 resets it to
    /// `efficiency_start`; shrinking keeps it. Progress is untouched. An index
    /// past the lines changes nothing.
    static void set_line_factories(std::vector<ProductionLine>& lines, std::uint16_t equipment,
                                   std::uint32_t factories, std::uint32_t efficiency_start);

    /// Retools the line of `equipment` to model generation `model`. A newer model
    /// starts at the rules' prototype quality; any change costs the line its
    /// progress and part of its efficiency (it keeps `retool_keep_permille`, never
    /// less than `efficiency_start`). The same model changes nothing; an index
    /// past the lines changes nothing.
    static void set_line_model(Economy& economy, std::uint16_t equipment, std::uint8_t model,
                               const content::Content& content);

    /// Military factories on all production lines together (saturating at the
    /// 32-bit maximum).
    std::uint32_t assigned_factories() const;

    /// How good this country's equipment of the kinds in `need` (units per
    /// equipment, normally a template's need) is, per mille: the need-weighted
    /// mean over the equipment of a generation bonus (`generation_bonus_permille`
    /// per mean generation above 1) times the line's production quality, the
    /// latter counted only for the share of the stock that is of the line's
    /// current model. All-generation-1 stock gives 1000 whatever its quality; an
    /// empty or all-zero need gives 1000.
    std::uint64_t equipment_factor(const content::Content& content, std::span<const std::uint64_t> need) const;

    bool operator==(const Economy&) const = default;

    static constexpr std::string_view expecting = "struct Economy";
    template <class V>
    void reflect(V& v) {
        v("stockpile", stockpile);
        v("income", income);
        v("demand", demand);
        v("equipment", equipment);
        v("lines", lines);
        v("construction", construction);
        v("short", short_, json::dflt);
        v("trade_factories", trade_factories, json::dflt);
        v("level", level);
        v("quality", quality);
    }
};

namespace economy {

/// The national modifier of one `Modifiers` key, per mille: max(0, 1000 + the
/// research bonus + the home-front penalty), summed in 64 bits. A value it
/// applies to becomes value x factor / 1000, the product taken first.
std::uint64_t national_factor(const Country& country, std::int32_t content::Modifiers::*key);

}  // namespace economy

}  // namespace corvane
