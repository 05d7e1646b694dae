#pragma once
// Resolution: the last stage of loading. It reads the records of the merged
// pack files, tests ids and references, replaces every reference written as an
// id text by the position of the record it names, derives the unlock tables,
// the consumer goods, the fuel resource and the map data digests, and returns
// the finished `Content` with its fingerprint set last.
//
// The record readers test keys, value types, integer ranges, required keys and
// defaults; resolution tests ids, references and the few rules that span
// records. Its steps run in one fixed order and the first failure ends it, so
// which error a pack author sees is fixed too.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "sim/content/common.hpp"
#include "sim/content/content.hpp"
#include "sim/content/pack.hpp"

namespace corvane::content {

/// Most amounts the dense amount tables of one content may hold together: the
/// resources of every equipment line and construction kind (consumed and
/// produced), the equipment of every battalion type, the battalions of every
/// division template and the consumer goods. Far above any real content (the
/// base pack's tables hold a few hundred), it keeps the tables within 64 MiB
/// and their share of the fingerprint text within a few tens of MiB.
inline constexpr std::uint64_t max_table_amounts = 8'388'608;

/// The id texts of one record kind in record order, with a lookup by text. A
/// record's position in the list is its index. Lookups match byte for byte and
/// give the first position holding the text, in logarithmic time (content from
/// other players may hold tens of thousands of records).
class IdList {
public:
    IdList() = default;
    explicit IdList(std::vector<std::string> ids);

    std::span<const std::string> ids() const { return ids_; }
    std::size_t size() const { return ids_.size(); }
    /// The first position whose id equals `text`, or none.
    std::optional<std::size_t> find(std::string_view text) const;

private:
    std::vector<std::string> ids_;
    std::vector<std::size_t> by_text_;  // positions sorted by (id text, position)
};

/// Succeeds when `ids` is not empty and holds no text twice. Errors:
/// "no {kind} defined"; "duplicate {kind} id '{id}'" for the first text, in
/// list order, that an earlier one repeats.
Result<Ok, ContentError> check_unique(std::span<const std::string> ids, std::string_view kind);

/// An id-keyed table of amounts turned into one amount per position of `ids`
/// (0 where the table names nothing). Keys are taken in byte order; the first
/// that names no id fails with "{owner} refers to unknown {kind} '{key}'".
template <class Amount>
Result<std::vector<Amount>, ContentError> dense(const std::map<std::string, Amount>& amounts, const IdList& ids,
                                                std::string_view owner, std::string_view kind);

extern template Result<std::vector<std::uint64_t>, ContentError> dense(const std::map<std::string, std::uint64_t>&,
                                                                       const IdList&, std::string_view,
                                                                       std::string_view);
extern template Result<std::vector<std::uint8_t>, ContentError> dense(const std::map<std::string, std::uint8_t>&,
                                                                      const IdList&, std::string_view,
                                                                      std::string_view);

/// Builds the `Content` of the merged tables (file name to table; a file no
/// pack supplied has no entry) and the pack manifests in load order, which
/// become its `packs`. Pure: touches no file, no global state and no clock.
/// Content whose amount tables would hold more than `max_table_amounts` is
/// refused as soon as the counts that decide it are read, before any of those
/// tables is built: "the amount tables of equipment, battalions, constructions,
/// templates and consumer goods would hold more than 8388608 amounts".
Result<Content, ContentError> resolve(const MergedTables& merged, std::vector<PackInfo> packs);

}  // namespace corvane::content
