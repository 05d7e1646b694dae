#pragma once
// Content packs before resolution: pack sources, manifests, the loader's error
// type, the dependency order, and the merge of all packs' files into one table
// per file name.
//
// Loading a set of packs (`merge_packs`) reads each pack's manifest, refuses
// duplicate ids and missing dependencies, orders the packs so that every pack
// follows the packs it requires, and merges their files in that order: a later
// pack adds records, changes only the keys it lists of a record with the same
// `id`, or deletes one with `remove = true`. Resolution then reads its typed
// records out of the merged tables with `entries` and `section`.

#include <array>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"
#include "sim/content/common.hpp"
#include "sim/content/toml.hpp"

namespace corvane::content {

/// The files loading reads from a pack, in the order each pack's files are
/// parsed and merged. Any other file of a pack is never looked at.
inline constexpr std::array<std::string_view, 14> PACK_FILES{
    "pack.toml",      "resources.toml", "equipment.toml",     "battalions.toml",   "constructions.toml",
    "templates.toml", "terrain.toml",   "deposits.toml",      "eras.toml",         "news.toml",
    "illustrations.toml", "technologies.toml", "maps.toml",   "ships.toml",
};

/// The manifest keys of "pack.toml"; they are taken out of every pack's
/// "pack.toml" table before it is merged, so record reading never sees them.
inline constexpr std::array<std::string_view, 5> MANIFEST_KEYS{"id", "name", "version", "requires", "paid"};

/// One content pack: its files by name (exact bytes, no folder part), in byte
/// order of the names. Loading only reads the names of PACK_FILES.
struct PackSource {
    std::map<std::string, std::string> files;

    /// The pack's manifest, or nothing when "pack.toml" is absent or does not
    /// read as a manifest (syntax or reading error). Never fails otherwise: an
    /// empty id or a pack that requires itself still gives a manifest.
    std::optional<PackInfo> info() const;

    bool operator==(const PackSource&) const = default;
};

/// Most records a table addressed by 16-bit ids may hold: resources, equipment
/// lines, battalion types, construction kinds, technologies and research fields.
inline constexpr std::size_t max_id_records = 65535;

/// A record list whose length `max_id_records` bounds: its file, its key and
/// the kind word of the refusal.
struct BoundedList {
    std::string_view file;
    std::string_view key;
    std::string_view kind;
};
inline constexpr std::array<BoundedList, 6> BOUNDED_LISTS{{
    {"resources.toml", "resource", "resource"},
    {"equipment.toml", "equipment", "equipment"},
    {"battalions.toml", "battalion", "battalion"},
    {"constructions.toml", "construction", "construction"},
    {"technologies.toml", "field", "research field"},
    {"technologies.toml", "technology", "technology"},
}};

/// The error of content loading; its display texts reach players and pack authors.
struct ContentError {
    /// A file failed to parse or its records failed to read. `file` names where
    /// the text came from: "pack.toml" while manifests are read, "<pack id>/<file>"
    /// while a pack's files are parsed, the bare file name while merged records are read.
    struct Parse {
        std::string file;
        std::string message;
        bool operator==(const Parse&) const = default;
    };
    /// A source has no "pack.toml".
    struct MissingManifest {
        bool operator==(const MissingManifest&) const = default;
    };
    /// Pack `pack` requires `requires_` (key "requires"), which is not among the sources.
    struct MissingDependency {
        std::string pack;
        std::string requires_;
        bool operator==(const MissingDependency&) const = default;
    };
    /// The packs that could not be placed, in the order of the sources.
    struct DependencyCycle {
        std::vector<std::string> ids;
        bool operator==(const DependencyCycle&) const = default;
    };
    /// Two sources carry the same pack id.
    struct DuplicatePack {
        std::string id;
        bool operator==(const DuplicatePack&) const = default;
    };
    /// The merged content is not valid (a message of resolution or of `section`).
    struct Invalid {
        std::string message;
        bool operator==(const Invalid&) const = default;
    };

    using Kind = std::variant<Parse, MissingManifest, MissingDependency, DependencyCycle, DuplicatePack, Invalid>;
    Kind kind;

    template <class K>
        requires std::is_constructible_v<Kind, K&&>
    ContentError(K&& k) : kind(std::forward<K>(k)) {}

    /// `Invalid` "more than 65535 {kind} records".
    static ContentError too_many_records(std::string_view kind);

    /// The fixed English text shown to the player.
    std::string display() const;
    /// The variant with its field names and values, strings quoted and escaped:
    /// Parse { file: "a", message: "b" }, MissingManifest, DuplicatePack("x").
    std::string debug() const;

    bool operator==(const ContentError&) const = default;
};

/// The merged tables: one TOML table per file name that at least one pack holds.
using MergedTables = std::map<std::string, toml::Table, std::less<>>;

/// Parses one file's text as a TOML document. A syntax error is `Parse` with
/// `file` = label and the parser's message, which names the line and column.
Result<toml::Table, ContentError> parse(std::string_view label, std::string_view text);

/// A pack whose manifest was read, with the source it came from (borrowed).
struct IdentifiedPack {
    PackInfo info;
    const PackSource* source = nullptr;
};

/// Checks that every required id is present (`MissingDependency`: the first pack
/// in source order with an absent requirement, its first absent entry), then
/// orders the packs in passes: a pack is ready once every pack it requires was
/// placed in an earlier pass; the ready packs of a pass follow in byte order of
/// their ids. No pack ready while some remain: `DependencyCycle` with the ids of
/// all packs not placed, in source order. The order never depends on the order
/// of the sources.
Result<std::vector<IdentifiedPack>, ContentError> order_packs(std::span<const IdentifiedPack> packs);

/// Merges one pack's table into the accumulated table of the same file, in
/// place, consuming the incoming table:
///   - a new key is inserted;
///   - a non-empty array whose elements are all tables with an `id` merges by id
///     into an accumulated array: each element merges into the first element with
///     an equal `id` (same kind and value), is deleted with it when it holds
///     `remove = true`, or is appended; `remove` itself never stays;
///   - a table merges into an accumulated table key by key (these same rules);
///   - anything else replaces the accumulated value whole.
/// Never fails.
void merge_table(toml::Table& accumulated, toml::Table&& incoming);

/// What loading hands to resolution: the packs' manifests in load order and
/// the merged tables.
struct MergedPacks {
    std::vector<PackInfo> packs;
    MergedTables tables;
};

/// Identifies, orders and merges the given packs; the first error met ends the
/// load. The errors are met in this order: per source in the given order a
/// missing manifest, a manifest that fails to parse or read (file "pack.toml"),
/// a duplicate id; then missing dependencies; then a dependency cycle; then
/// syntax errors of the packs' files in load order and PACK_FILES order
/// (file "<pack id>/<file name>"). Nothing is added to the sources: no pack is implied.
/// A list of BOUNDED_LISTS that holds more than `max_id_records` elements once
/// the last pack holding its file is merged is refused then ("more than 65535
/// {kind} records"), before the files of later packs are parsed.
Result<MergedPacks, ContentError> merge_packs(std::span<const PackSource> sources);

/// Reads the list under `key` of the merged file `file` as records of type T.
/// An absent file or key gives an empty list; a reading error (a value that is
/// not an array included) is `Parse` with the bare file name.
template <class T>
Result<std::vector<T>, ContentError> entries(const MergedTables& tables, std::string_view file, std::string_view key) {
    const auto f = tables.find(file);
    if (f == tables.end()) return std::vector<T>{};
    const auto k = f->second.find(key);
    if (k == f->second.end()) return std::vector<T>{};
    auto r = toml::read<std::vector<T>>(k->second);
    if (!r.ok()) return Err{ContentError{ContentError::Parse{std::string(file), r.error().display()}}};
    return std::move(r).value();
}

/// Reads the table under `key` of the merged "pack.toml" as one record of type T.
/// Absent: `Invalid` "pack.toml has no [key] section"; a reading error (a value
/// that is not a table included) is `Parse` with file "pack.toml".
template <class T>
Result<T, ContentError> section(const MergedTables& tables, std::string_view key) {
    const auto f = tables.find(std::string_view("pack.toml"));
    const toml::Table* pack = f == tables.end() ? nullptr : &f->second;
    const auto k = pack == nullptr ? toml::Table::const_iterator{} : pack->find(key);
    if (pack == nullptr || k == pack->end()) {
        return Err{ContentError{ContentError::Invalid{"pack.toml has no [" + std::string(key) + "] section"}}};
    }
    auto r = toml::read<T>(k->second);
    if (!r.ok()) return Err{ContentError{ContentError::Parse{"pack.toml", r.error().display()}}};
    return std::move(r).value();
}

}  // namespace corvane::content

/// A pack source travels as a bare JSON object from file name to file text.
template <>
struct corvane::json::Codec<corvane::content::PackSource> {
    static void write(Writer& w, const corvane::content::PackSource& p) { json::write(w, p.files); }
    static void read(Reader& r, corvane::content::PackSource& p) { json::read(r, p.files); }
};
