#include "sim/content/pack.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <set>
#include <unordered_map>

namespace corvane::content {

namespace {

constexpr std::string_view manifest_file = "pack.toml";

constexpr std::string_view too_many_values =
    "the packs together hold more values than their length allows (262144, and one more per 24 bytes)";
static_assert(toml::free_values == 262'144 && toml::bytes_per_value == 24);

/// A string as a debug print shows it: in double quotes, with escapes.
std::string quoted(std::string_view s) {
    // describe_string gives `string "..."`; the debug form is the quoted part.
    return json::describe_string(s).substr(std::string_view("string ").size());
}

/// Reads a manifest from the parsed "pack.toml" table.
Result<PackInfo, toml::ReadError> read_manifest(toml::Table&& table) {
    return toml::read<PackInfo>(toml::Value(std::move(table)));
}

}  // namespace

// ---------------------------------------------------------------------------
// Pack sources and errors

std::optional<PackInfo> PackSource::info() const {
    const auto it = files.find(std::string(manifest_file));
    if (it == files.end()) return std::nullopt;
    auto table = toml::parse(it->second);
    if (!table.ok()) return std::nullopt;
    auto manifest = read_manifest(std::move(table).value());
    if (!manifest.ok()) return std::nullopt;
    return std::move(manifest).value();
}

ContentError ContentError::too_many_records(std::string_view kind) {
    return ContentError{Invalid{"more than " + std::to_string(max_id_records) + " " + std::string(kind) + " records"}};
}

std::string ContentError::display() const {
    struct Show {
        std::string operator()(const Parse& e) const { return e.file + ": " + e.message; }
        std::string operator()(const MissingManifest&) const { return "a content pack has no pack.toml"; }
        std::string operator()(const MissingDependency& e) const {
            return "pack '" + e.pack + "' requires '" + e.requires_ + "', which is not installed";
        }
        std::string operator()(const DependencyCycle& e) const {
            std::string out = "content packs depend on each other: ";
            for (std::size_t i = 0; i < e.ids.size(); ++i) {
                if (i != 0) out += ", ";
                out += e.ids[i];
            }
            return out;
        }
        std::string operator()(const DuplicatePack& e) const { return "content pack '" + e.id + "' is installed twice"; }
        std::string operator()(const Invalid& e) const { return "invalid content: " + e.message; }
    };
    return std::visit(Show{}, kind);
}

std::string ContentError::debug() const {
    struct Show {
        std::string operator()(const Parse& e) const {
            return "Parse { file: " + quoted(e.file) + ", message: " + quoted(e.message) + " }";
        }
        std::string operator()(const MissingManifest&) const { return "MissingManifest"; }
        std::string operator()(const MissingDependency& e) const {
            return "MissingDependency { pack: " + quoted(e.pack) + ", requires: " + quoted(e.requires_) + " }";
        }
        std::string operator()(const DependencyCycle& e) const {
            std::string out = "DependencyCycle([";
            for (std::size_t i = 0; i < e.ids.size(); ++i) {
                if (i != 0) out += ", ";
                out += quoted(e.ids[i]);
            }
            return out + "])";
        }
        std::string operator()(const DuplicatePack& e) const { return "DuplicatePack(" + quoted(e.id) + ")"; }
        std::string operator()(const Invalid& e) const { return "Invalid(" + quoted(e.message) + ")"; }
    };
    return std::visit(Show{}, kind);
}

Result<toml::Table, ContentError> parse(std::string_view label, std::string_view text) {
    auto r = toml::parse(text);
    if (!r.ok()) return Err{ContentError{ContentError::Parse{std::string(label), std::move(r.error().message)}}};
    return std::move(r).value();
}

// ---------------------------------------------------------------------------
// Dependency order

Result<std::vector<IdentifiedPack>, ContentError> order_packs(std::span<const IdentifiedPack> packs) {
    std::set<std::string, std::less<>> ids;
    for (const IdentifiedPack& p : packs) ids.insert(p.info.id);
    for (const IdentifiedPack& p : packs) {
        for (const std::string& required : p.info.requires_) {
            if (!ids.contains(required)) {
                return Err{ContentError{ContentError::MissingDependency{p.info.id, required}}};
            }
        }
    }

    std::set<std::string, std::less<>> placed;
    std::vector<bool> is_placed(packs.size(), false);
    std::vector<IdentifiedPack> ordered;
    ordered.reserve(packs.size());
    while (ordered.size() < packs.size()) {
        // Readiness is judged against the placed set as it stood at the start of
        // the pass, so a pack never becomes ready together with one it requires.
        std::vector<std::size_t> ready;
        for (std::size_t i = 0; i < packs.size(); ++i) {
            if (is_placed[i]) continue;
            const std::vector<std::string>& requires_ = packs[i].info.requires_;
            const bool all_placed = std::all_of(requires_.begin(), requires_.end(),
                                                [&](const std::string& id) { return placed.contains(id); });
            if (all_placed) ready.push_back(i);
        }
        if (ready.empty()) {
            ContentError::DependencyCycle cycle;
            for (std::size_t i = 0; i < packs.size(); ++i) {
                if (!is_placed[i]) cycle.ids.push_back(packs[i].info.id);
            }
            return Err{ContentError{std::move(cycle)}};
        }
        std::stable_sort(ready.begin(), ready.end(),
                         [&](std::size_t a, std::size_t b) { return packs[a].info.id < packs[b].info.id; });
        for (const std::size_t i : ready) {
            placed.insert(packs[i].info.id);
            is_placed[i] = true;
            ordered.push_back(packs[i]);
        }
    }
    return ordered;
}

// ---------------------------------------------------------------------------
// Merging

namespace {

/// True when every element is a table holding an `id` (the array is not empty).
bool merges_by_id(const toml::Array& array) {
    if (array.empty()) return false;
    return std::all_of(array.begin(), array.end(), [](const toml::Value& e) {
        const toml::Table* t = e.as_table();
        return t != nullptr && t->contains("id");
    });
}

/// Appends a byte form of an id value to `out`: two ids are equal (same kind,
/// equal value) exactly when their forms are equal. False when the value holds
/// a NaN, which equals nothing, so such an id is never matched.
bool append_id_form(std::string& out, const toml::Value& v) {
    const auto append_length = [&](std::size_t n) {
        const auto u = static_cast<std::uint64_t>(n);
        for (int shift = 0; shift < 64; shift += 8) out += static_cast<char>((u >> shift) & 0xFF);
    };
    out += static_cast<char>(v.kind());
    switch (v.kind()) {
        case toml::Kind::String:
            append_length(v.as_string()->size());
            out += *v.as_string();
            return true;
        case toml::Kind::Integer: append_length(static_cast<std::uint64_t>(*v.as_integer())); return true;
        case toml::Kind::Float: {
            const double f = *v.as_float();
            if (f != f) return false;
            append_length(std::bit_cast<std::uint64_t>(f == 0.0 ? 0.0 : f));  // 0.0 equals -0.0
            return true;
        }
        case toml::Kind::Boolean: out += *v.as_bool() ? '1' : '0'; return true;
        case toml::Kind::DateTime:
            append_length(v.as_date_time()->text.size());
            out += v.as_date_time()->text;
            return true;
        case toml::Kind::Array:
            append_length(v.as_array()->size());
            for (const toml::Value& e : *v.as_array()) {
                if (!append_id_form(out, e)) return false;
            }
            return true;
        case toml::Kind::Table:
            append_length(v.as_table()->size());
            for (const auto& [key, e] : *v.as_table()) {
                append_length(key.size());
                out += key;
                if (!append_id_form(out, e)) return false;
            }
            return true;
    }
    return false;
}

/// The byte form of the id of an array element, or none when the element is
/// not a table with an `id` or its id can equal nothing.
std::optional<std::string> id_form(const toml::Value& element) {
    const toml::Table* t = element.as_table();
    if (t == nullptr) return std::nullopt;
    const auto it = t->find("id");
    if (it == t->end()) return std::nullopt;
    std::string form;
    if (!append_id_form(form, it->second)) return std::nullopt;
    return form;
}

/// Merges the incoming elements one by one into the accumulated array, each
/// working on the array as the earlier elements left it; an element matches the
/// first element, in array order, with an equal id.
///
/// Rather than scanning the array for every element, an index from the byte
/// form of each id to the ascending positions holding it gives the first match
/// directly. Deleted elements stay in place, marked, until the end, so the
/// positions never move; appended elements take the next position.
void merge_by_id(toml::Array& accumulated, toml::Array&& incoming) {
    // The positions of one id form: those before `head` are deleted.
    struct Positions {
        std::vector<std::size_t> at;
        std::size_t head = 0;
        bool empty() const { return head == at.size(); }
        std::size_t front() const { return at[head]; }
        void pop_front() { ++head; }
        void push_back(std::size_t i) { at.push_back(i); }
        void insert(std::size_t i) {
            at.insert(std::lower_bound(at.begin() + static_cast<std::ptrdiff_t>(head), at.end(), i), i);
        }
    };
    std::unordered_map<std::string, Positions> positions;
    for (std::size_t i = 0; i < accumulated.size(); ++i) {
        if (std::optional<std::string> form = id_form(accumulated[i])) positions[std::move(*form)].push_back(i);
    }
    std::vector<bool> deleted(accumulated.size(), false);
    bool any_deleted = false;

    for (toml::Value& element : incoming) {
        toml::Table& fields = *element.as_table();
        // `remove` counts only as the boolean true; any other value is dropped all the same.
        bool remove = false;
        if (const auto it = fields.find("remove"); it != fields.end()) {
            const bool* flag = it->second.as_bool();
            remove = flag != nullptr && *flag;
            fields.erase(it);
        }
        std::optional<std::string> form = id_form(element);
        const auto slot = form ? positions.find(*form) : positions.end();
        const bool found = slot != positions.end() && !slot->second.empty();
        if (found && remove) {
            deleted[slot->second.front()] = true;
            any_deleted = true;
            slot->second.pop_front();
        } else if (found) {
            const std::size_t match = slot->second.front();
            merge_table(*accumulated[match].as_table(), std::move(fields));
            // Merging an id into an equal one keeps it equal, except where the id
            // itself holds a list merged by id; then the element moves in the index.
            std::optional<std::string> now = id_form(accumulated[match]);
            if (now != form) {
                slot->second.pop_front();
                if (now) positions[std::move(*now)].insert(match);
            }
        } else if (!remove) {
            if (form) positions[std::move(*form)].push_back(accumulated.size());
            accumulated.push_back(std::move(element));
            deleted.push_back(false);
        }
    }

    if (any_deleted) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < accumulated.size(); ++i) {
            if (deleted[i]) continue;
            if (kept != i) accumulated[kept] = std::move(accumulated[i]);
            ++kept;
        }
        accumulated.erase(accumulated.begin() + static_cast<std::ptrdiff_t>(kept), accumulated.end());
    }
}

}  // namespace

void merge_table(toml::Table& accumulated, toml::Table&& incoming) {
    for (auto& [key, value] : incoming) {
        const auto it = accumulated.find(key);
        if (it == accumulated.end()) {
            accumulated.emplace(key, std::move(value));
            continue;
        }
        toml::Value& old = it->second;
        toml::Array* incoming_array = value.as_array();
        if (incoming_array != nullptr && old.as_array() != nullptr && merges_by_id(*incoming_array)) {
            merge_by_id(*old.as_array(), std::move(*incoming_array));
        } else if (value.as_table() != nullptr && old.as_table() != nullptr) {
            merge_table(*old.as_table(), std::move(*value.as_table()));
        } else {
            old = std::move(value);
        }
    }
    incoming.clear();
}

// ---------------------------------------------------------------------------
// Loading up to resolution

Result<MergedPacks, ContentError> merge_packs(std::span<const PackSource> sources) {
    // Identify the packs, in source order.
    std::vector<IdentifiedPack> identified;
    identified.reserve(sources.size());
    for (const PackSource& source : sources) {
        const auto file = source.files.find(std::string(manifest_file));
        if (file == source.files.end()) return Err{ContentError{ContentError::MissingManifest{}}};
        auto table = parse(manifest_file, file->second);
        if (!table.ok()) return Err{std::move(table).error()};
        auto manifest = read_manifest(std::move(table).value());
        if (!manifest.ok()) {
            return Err{ContentError{ContentError::Parse{std::string(manifest_file), manifest.error().display()}}};
        }
        for (const IdentifiedPack& earlier : identified) {
            if (earlier.info.id == manifest->id) return Err{ContentError{ContentError::DuplicatePack{manifest->id}}};
        }
        identified.push_back(IdentifiedPack{std::move(manifest).value(), &source});
    }

    auto ordered = order_packs(identified);
    if (!ordered.ok()) return Err{std::move(ordered).error()};

    // The last pack, in load order, holding each file: after it no pack can
    // remove records from that file's lists any more.
    std::array<std::size_t, PACK_FILES.size()> last_holder{};
    for (std::size_t p = 0; p < ordered->size(); ++p) {
        for (std::size_t f = 0; f < PACK_FILES.size(); ++f) {
            if ((*ordered)[p].source->files.contains(std::string(PACK_FILES[f]))) last_holder[f] = p;
        }
    }

    // Merge the files of each pack, in load order and file order. The merged
    // tables keep every value of every file, so the values of all files
    // together are bounded by their total length, as a single text's are.
    std::size_t bytes = 0;
    std::size_t values = 0;
    MergedPacks out;
    out.packs.reserve(ordered->size());
    for (std::size_t p = 0; p < ordered->size(); ++p) {
        const IdentifiedPack& pack = (*ordered)[p];
        out.packs.push_back(pack.info);
        for (std::size_t f = 0; f < PACK_FILES.size(); ++f) {
            const std::string_view name = PACK_FILES[f];
            const auto file = pack.source->files.find(std::string(name));
            if (file == pack.source->files.end()) continue;
            const std::string label = pack.info.id + "/" + std::string(name);
            const std::string& text = file->second;
            if (text.size() <= toml::max_document_bytes) {
                bytes += text.size();
                values += toml::count_values(text).value_or(0);  // too deep: the parse below refuses it
                if (values > toml::max_values(bytes)) {
                    return Err{ContentError{ContentError::Parse{label, std::string(too_many_values)}}};
                }
            }
            auto table = parse(label, text);
            if (!table.ok()) return Err{std::move(table).error()};
            if (name == manifest_file) {
                for (const std::string_view key : MANIFEST_KEYS) {
                    if (const auto it = table->find(key); it != table->end()) table->erase(it);
                }
            }
            auto merged = out.tables.find(name);
            if (merged == out.tables.end()) merged = out.tables.emplace(std::string(name), toml::Table{}).first;
            merge_table(merged->second, std::move(table).value());
            if (p == last_holder[f]) {
                for (const BoundedList& list : BOUNDED_LISTS) {
                    if (list.file != name) continue;
                    const auto value = merged->second.find(list.key);
                    if (value == merged->second.end()) continue;
                    const toml::Array* records = value->second.as_array();
                    if (records != nullptr && records->size() > max_id_records) {
                        return Err{ContentError::too_many_records(list.kind)};
                    }
                }
            }
        }
    }
    return out;
}

}  // namespace corvane::content
