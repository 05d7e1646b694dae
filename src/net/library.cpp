#include "net/library.hpp"

#include <deque>

#include "sim/content/base.hpp"

namespace corvane::net {

/// The packs of a room, chosen and loaded: their sources in ascending id order
/// (the base pack not among them) and the resolved content.
struct Library::Loaded {
    std::vector<const content::PackSource*> chosen;
    content::Content content;
};

Library Library::base_only() {
    Library library;
    library.base_ = content::base_source();
    return library;
}

Result<Library, std::string> Library::with_packs(std::vector<content::PackSource> sources) {
    Library library = base_only();
    for (content::PackSource& source : sources) {
        std::optional<content::PackInfo> info = source.info();
        if (!info) return Err{std::string("a pack has no readable pack.toml")};
        // The library always uses its own built-in base pack.
        if (info->id == "base") continue;
        LibraryPack description{info->id, std::move(info->name), std::move(info->version), info->paid, {}};
        library.packs_.insert_or_assign(std::move(info->id), std::pair{std::move(description), std::move(source)});
    }
    // Every pack must load with what it requires; a pack with its own map file
    // offers the maps of that content, those of the packs it requires included.
    for (auto& [id, entry] : library.packs_) {
        auto loaded = library.load(std::span<const std::string>(&id, 1));
        if (!loaded.ok()) return Err{"pack " + id + ": " + loaded.error()};
        if (entry.second.files.contains("maps.toml")) {
            for (const content::MapDef& map : loaded->content.maps) entry.first.maps.push_back(map.id);
        }
    }
    return library;
}

std::vector<LibraryPack> Library::list() const {
    std::vector<LibraryPack> list;
    list.reserve(packs_.size());
    for (const auto& [id, entry] : packs_) list.push_back(entry.first);
    return list;
}

Result<Library::Loaded, std::string> Library::load(std::span<const std::string> ids) const {
    // A work stack of ids still to place, and the chosen packs by id (ascending,
    // each once). Every id on the stack is dropped at the cost of one look-up
    // once "base" or chosen, and only a newly chosen pack pushes the ids it
    // requires, so the work stays linear in the asked list however a player
    // fills it. The stack views the asked ids in place and the required ids in
    // the manifests kept here (a deque never moves what it holds).
    std::vector<std::string_view> stack(ids.begin(), ids.end());
    std::deque<content::PackInfo> manifests;
    std::map<std::string_view, const content::PackSource*> chosen;
    while (!stack.empty()) {
        const std::string_view id = stack.back();
        stack.pop_back();
        if (id == "base" || chosen.contains(id)) continue;
        const auto found = packs_.find(std::string(id));
        if (found == packs_.end()) return Err{"unknown pack " + std::string(id)};
        const content::PackSource& source = found->second.second;
        if (std::optional<content::PackInfo> info = source.info()) {
            const content::PackInfo& kept = manifests.emplace_back(std::move(*info));
            for (const std::string& required : kept.requires_) stack.push_back(required);
        }
        chosen.emplace(found->first, &source);
    }

    std::vector<content::PackSource> sources;
    sources.reserve(1 + chosen.size());
    sources.push_back(base_);
    Loaded loaded;
    loaded.chosen.reserve(chosen.size());
    for (const auto& [id, source] : chosen) {
        sources.push_back(*source);
        loaded.chosen.push_back(source);
    }
    auto content = content::Content::load(sources);
    if (!content.ok()) return Err{content.error().display()};
    loaded.content = std::move(content).value();
    return loaded;
}

Result<RoomContent, std::string> Library::room(std::span<const std::string> ids) const {
    auto loaded = load(ids);
    if (!loaded.ok()) return Err{std::move(loaded).error()};
    RoomContent room;
    room.files.reserve(loaded->chosen.size());
    for (const content::PackSource* source : loaded->chosen) room.files.push_back(source->files);
    room.content = std::make_shared<const content::Content>(std::move(loaded->content));
    return room;
}

std::optional<std::string> Library::map_pack(std::string_view map) const {
    for (const auto& [id, entry] : packs_) {
        for (const std::string& offered : entry.first.maps) {
            if (offered == map) return id;
        }
    }
    return std::nullopt;
}

std::uint64_t Library::base_fingerprint() { return content::Content::base()->fingerprint; }

namespace library {

Result<std::shared_ptr<const content::Content>, std::string> load_room_content(
    std::span<const std::map<std::string, std::string>> files) {
    std::vector<content::PackSource> sources;
    sources.reserve(1 + files.size());
    sources.push_back(content::base_source());
    for (const auto& pack : files) sources.push_back(content::PackSource{pack});
    auto content = content::Content::load(sources);
    if (!content.ok()) return Err{content.error().display()};
    return std::make_shared<const content::Content>(std::move(content).value());
}

}  // namespace library
}  // namespace corvane::net
