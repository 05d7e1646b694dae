#pragma once
// The files of a game server's data directory: one room file per kept room and
// the players' crash reports.
//
//     room-{id}.json             the compact JSON of one `SavedRoom`
//     room-{id}.json.tmp         a room file on its way; stays only if its rename failed
//     {name}.json.unreadable     a ".json" file that could not be read or reopened, kept aside
//     crashes/{seconds}-{n}.txt  one crash report; the newest 500 remain
//
// A room file is written under its temporary name, flushed to disk, renamed
// into place and the directory flushed, so it always holds either its previous
// or its new content, even after a power loss. Room files hold the players'
// tokens and crash reports their texts: the directories these operations
// create are open to their owner alone (0700) and every file they write is
// readable by its owner alone (0600), whatever the file-creation mask.
//
// None of the operations returns an error: each reports its own failures as
// single lines on standard error and carries on or stops.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/lobby/persist.hpp"

namespace corvane::serve {

/// Writes one line and its line break to standard error with a single write, so
/// that lines of other threads never cut into it.
void print_error_line(std::string line);

/// Every file of `dir` whose extension (the part of its name after the last
/// dot) is exactly "json", read as a room, with its path, in ascending room id
/// (equal ids in listing order). A file that cannot be read or is no room gets
/// the line "cannot read saved room {path}: {error}" and is set aside; so does
/// anything but a regular file once links are followed (a FIFO, a device, a
/// directory: refused without waiting) and a file above `limits::save_bytes`.
/// A directory that cannot be listed gives no rooms and no line.
std::vector<std::pair<std::filesystem::path, net::lobby::SavedRoom>> load_rooms(const std::filesystem::path& dir);

/// Writes each room to its file "room-{id}.json" in `dir` (created with any
/// missing parents), then removes every other file whose name begins with
/// "room-" and ends with ".json". A room that cannot be written keeps its
/// previous file ("cannot save room {id}: {error}"); a directory that cannot
/// be created stops the save before anything changes ("cannot create {dir}:
/// {error}"). Saves of one directory must not overlap: they go through its
/// `Saver`.
void save_rooms(const std::filesystem::path& dir, std::span<const net::lobby::SavedRoom> rooms);

/// Renames a ".json" file to the same name followed by ".unreadable"; a failure
/// is ignored.
void set_aside(const std::filesystem::path& path);

/// Stores a crash report as "{seconds}-{number}.txt" in `dir` (created with any
/// missing parents), holding "version: {version}\n\n{report}", the seconds
/// being wall-clock time since 1970 (0 before). Then only the 500 ".txt" files
/// with the greatest names remain. Failures: "cannot create {dir}: {error}",
/// "cannot store a crash report: {error}" (nothing is removed then).
void store_crash_report(const std::filesystem::path& dir, std::uint64_t number, std::string_view version,
                        std::string_view report);

/// The one writer of a data directory's room files, shared by every save of a
/// server (the periodic ones on worker threads and the final one). Saves run
/// one at a time, and a save whose rooms were taken before those of a save
/// already written writes nothing, so an older room list never replaces a newer
/// one nor sweeps away the rooms created since.
class Saver {
public:
    explicit Saver(std::filesystem::path dir) : dir_(std::move(dir)) {}
    Saver(const Saver&) = delete;
    Saver& operator=(const Saver&) = delete;

    const std::filesystem::path& dir() const { return dir_; }

    /// The sequence number of a save whose room list is taken now: greater
    /// than every number taken before.
    std::uint64_t next_sequence() { return ++taken_; }

    /// Writes the rooms with `save_rooms` unless a save with a greater sequence
    /// number has been written already; waits for a save in progress. Returns
    /// whether it wrote.
    bool save(std::uint64_t sequence, std::span<const net::lobby::SavedRoom> rooms);

private:
    std::filesystem::path dir_;
    std::atomic<std::uint64_t> taken_{0};
    std::mutex mutex_;
    /// Sequence number of the last save written; guarded by `mutex_`.
    std::uint64_t written_ = 0;
};

}  // namespace corvane::serve
