#pragma once
// The content library of a game server: the packs it offers, how a room's
// content is loaded from the packs its creator picked (with every pack they
// require, over the built-in base pack), and how a player loads the same
// content from the pack files it receives.
//
// Server and player put the built-in base pack first and the room's packs after
// it in ascending id order, so equal packs give equal content fingerprints.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"
#include "sim/content/content.hpp"
#include "sim/content/pack.hpp"

namespace corvane::net {

/// The description of one offered pack, as players see it in the lobby.
struct LibraryPack {
    std::string id;
    std::string name;                // display name
    std::string version;             // free-form
    bool paid = false;               // passed on from the manifest unchanged
    std::vector<std::string> maps;   // ids of the predefined maps a room gets with this pack

    bool operator==(const LibraryPack&) const = default;

    static constexpr std::string_view expecting = "struct LibraryPack";
    template <class V>
    void reflect(V& v) {
        v("id", id);
        v("name", name);
        v("version", version);
        v("paid", paid);
        v("maps", maps, json::dflt);
    }
};

/// What loading a room's packs yields.
struct RoomContent {
    /// The files (name to text) of the loaded packs other than the base pack, in
    /// ascending pack-id order: what players receive to load the same content.
    std::vector<std::map<std::string, std::string>> files;
    /// The loaded content; its fingerprint travels beside the files.
    std::shared_ptr<const content::Content> content;
};

/// The packs a game server offers. Built once, then never changed.
class Library {
public:
    /// The built-in base pack and no other pack.
    static Library base_only();

    /// A library of the given packs over the built-in base pack. Every source
    /// needs a readable manifest ("a pack has no readable pack.toml"); a pack
    /// with id "base" is dropped; of two packs with one id the later is kept.
    /// Each pack is then loaded once with what it requires, in ascending id
    /// order, and a failure refuses the library ("pack {id}: {error}"). A pack
    /// that has its own "maps.toml" offers every map of its loaded content.
    static Result<Library, std::string> with_packs(std::vector<content::PackSource> sources);

    /// The descriptions of the offered packs, in ascending id order (the base pack not among them).
    std::vector<LibraryPack> list() const;

    /// Loads the content of a room from the asked pack ids (as a player sent
    /// them: any order, repeats and "base" allowed) with every pack they
    /// require: "unknown pack {id}" for an id the library does not offer, or
    /// the content loader's sentence. The work is linear in the asked list.
    Result<RoomContent, std::string> room(std::span<const std::string> ids) const;

    /// The smallest id of an offered pack whose maps include `map`, or nothing.
    std::optional<std::string> map_pack(std::string_view map) const;

    /// The fingerprint of the built-in base content, whatever the library.
    static std::uint64_t base_fingerprint();

    /// The built-in base pack (never a copy handed in from outside).
    const content::PackSource& base() const { return base_; }
    /// The offered packs by id, ascending; never the id "base".
    const std::map<std::string, std::pair<LibraryPack, content::PackSource>>& packs() const { return packs_; }

private:
    struct Loaded;
    Result<Loaded, std::string> load(std::span<const std::string> ids) const;

    content::PackSource base_;
    std::map<std::string, std::pair<LibraryPack, content::PackSource>> packs_;
};

namespace library {

/// Loads on a player's machine the content of the pack files received with a
/// room: the built-in base pack first, then one pack per file map in the order
/// received. Fails with the content loader's sentence.
Result<std::shared_ptr<const content::Content>, std::string> load_room_content(
    std::span<const std::map<std::string, std::string>> files);

}  // namespace library
}  // namespace corvane::net
