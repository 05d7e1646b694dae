#pragma once
// The save record: everything needed to resume a game. It keeps the parameters the
// map was generated from instead of the map (loading generates the map again),
// the identity of the content, the whole world and the commands still queued.
//
// The same record is a save file's whole text, and the value that network
// snapshots and a server's room files carry under one of their keys.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"
#include "sim/world/command.hpp"
#include "sim/world/map_params.hpp"
#include "sim/world/world.hpp"

namespace corvane {

/// The save format this system writes and accepts.
inline constexpr std::uint32_t save_version = 17;

/// A content pack as a save names it: (pack id, pack version), written as a
/// two-string array.
using PackVersion = std::pair<std::string, std::string>;

namespace content {
struct Content;
}

struct SaveError;

/// The identity of the content a game ran with.
struct SavedContent {
    /// One pair per pack, in load order.
    std::vector<PackVersion> packs;
    /// The content fingerprint; the full 64-bit range occurs and is kept exact.
    std::uint64_t fingerprint = 0;

    /// The identity of a content: its packs' ids and versions in load order, and
    /// its fingerprint.
    static SavedContent of(const content::Content& content);

    bool operator==(const SavedContent&) const = default;

    static constexpr std::string_view expecting = "struct SavedContent";
    template <class V>
    void reflect(V& v) {
        v("packs", packs);
        v("fingerprint", fingerprint);
    }
};

struct SaveGame {
    /// Number of the save format.
    std::uint32_t version = 0;
    /// The parameters the map was generated from.
    MapGenParams params;
    SavedContent content;
    WorldState state;
    /// Commands queued and not yet applied, in queue order; absent in the text
    /// reads as none queued (null does not).
    std::vector<Command> pending;

    /// Writes the record as one compact JSON file. Missing parent folders are
    /// created first. The text goes to a temporary file in the target's folder,
    /// which is synced and then renamed over the target, so an earlier save at
    /// the path survives any failure (`Io`) and no temporary file stays behind.
    Result<Ok, SaveError> write(const std::filesystem::path& path) const;

    /// Reads a record from a file holding exactly one JSON value: `Io` when the
    /// file cannot be read, is not a regular file, is larger than
    /// limits::save_bytes ("File too large") or cannot be held in memory;
    /// `Format` when the text is not a save record (text after the record
    /// included). Nothing beyond the form is checked here.
    static Result<SaveGame, SaveError> read(const std::filesystem::path& path);

    bool operator==(const SaveGame&) const = default;

    static constexpr std::string_view expecting = "struct SaveGame";
    template <class V>
    void reflect(V& v) {
        v("version", version);
        v("params", params);
        v("content", content);
        v("state", state);
        v("pending", pending, json::dflt);
    }
};

/// The failure of saving, loading or restoring a save.
struct SaveError {
    /// An operating-system error of reading or writing the save file.
    struct Io {
        std::error_code error;
        bool operator==(const Io&) const = default;
    };
    /// The JSON reader refused the save record.
    struct Format {
        json::Error error;
        bool operator==(const Format&) const = default;
    };
    /// The save's format number is not the one this system reads.
    struct Version {
        std::uint32_t version = 0;
        bool operator==(const Version&) const = default;
    };
    /// The map generated again from the saved parameters does not fit the saved world.
    struct Mismatch {
        bool operator==(const Mismatch&) const = default;
    };
    /// The save was made with other content: the packs it names and those loaded now.
    struct Content {
        std::vector<PackVersion> saved;
        std::vector<PackVersion> loaded;
        bool operator==(const Content&) const = default;
    };

    std::variant<Io, Format, Version, Mismatch, Content> kind;

    bool operator==(const SaveError&) const = default;

    /// The one-line debug text: the variant's name and its data, as in
    /// `Version(16)` or `Content { saved: [("base", "1.0")], loaded: [] }`.
    std::string debug() const;
    /// The text shown to players, as in "unsupported save version 16 (expected 17)".
    std::string display() const;
};

}  // namespace corvane

namespace corvane::json {

// A save's JSON form is compiled once, in save.cpp.
extern template void write(Writer&, const SaveGame&);
extern template void read(Reader&, SaveGame&);

}  // namespace corvane::json
