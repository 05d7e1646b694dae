#include "sim/content/pack.hpp"

#include <algorithm>
#include <set>

namespace corvane::content {

namespace {

constexpr std::string_view manifest_file = "pack.toml";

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

/// Merges the incoming elements one by one into the accumulated array, each
/// working on the array as the earlier elements left it. Matching is a scan
/// from the start; the first element with an equal id wins.
void merge_by_id(toml::Array& accumulated, toml::Array&& incoming) {
    for (toml::Value& element : incoming) {
        toml::Table& fields = *element.as_table();
        const toml::Value id = fields.at("id");
        std::size_t match = accumulated.size();
        for (std::size_t i = 0; i < accumulated.size(); ++i) {
            const toml::Table* t = accumulated[i].as_table();
            if (t == nullptr) continue;
            const auto it = t->find("id");
            if (it != t->end() && it->second == id) {
                match = i;
                break;
            }
        }
        // `remove` counts only as the boolean true; any other value is dropped all the same.
        bool remove = false;
        if (const auto it = fields.find("remove"); it != fields.end()) {
            const bool* flag = it->second.as_bool();
            remove = flag != nullptr && *flag;
            fields.erase(it);
        }
        const bool found = match < accumulated.size();
        if (found && remove) {
            accumulated.erase(accumulated.begin() + static_cast<std::ptrdiff_t>(match));
        } else if (found) {
            merge_table(*accumulated[match].as_table(), std::move(fields));
        } else if (!remove) {
            accumulated.push_back(std::move(element));
        }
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

    // Merge the files of each pack, in load order and file order.
    MergedPacks out;
    out.packs.reserve(ordered->size());
    for (const IdentifiedPack& pack : ordered.value()) {
        out.packs.push_back(pack.info);
        for (const std::string_view name : PACK_FILES) {
            const auto file = pack.source->files.find(std::string(name));
            if (file == pack.source->files.end()) continue;
            auto table = parse(pack.info.id + "/" + std::string(name), file->second);
            if (!table.ok()) return Err{std::move(table).error()};
            if (name == manifest_file) {
                for (const std::string_view key : MANIFEST_KEYS) {
                    if (const auto it = table->find(key); it != table->end()) table->erase(it);
                }
            }
            auto merged = out.tables.find(name);
            if (merged == out.tables.end()) merged = out.tables.emplace(std::string(name), toml::Table{}).first;
            merge_table(merged->second, std::move(table).value());
        }
    }
    return out;
}

}  // namespace corvane::content
