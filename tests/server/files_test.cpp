// The data directory's files: room files loaded, saved, swept and set aside,
// crash reports stored and pruned, the modes of what is created, and saves of
// one directory from several threads. Everything happens in a temporary
// directory of its own.

#include "server/files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <barrier>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "core/file.hpp"
#include "core/json.hpp"
#include "sim/base/limits.hpp"
#include "support/temp_dir.hpp"

namespace corvane::serve {
namespace {

namespace fs = std::filesystem;

// Each test builds its own directory through this wrapper, which gives the base the
// "corvane-files" prefix; the tests reach the directory through `path`.
struct TempDir : ::corvane::testing::TempDir {
    TempDir() : ::corvane::testing::TempDir("corvane-files") {}
};
using net::lobby::SavedRoom;

/// What `f` wrote to standard error, as lines.
template <class F>
std::vector<std::string> stderr_lines(F&& f) {
    // Flushing first keeps text already buffered for the real standard error out of the capture.
    std::fflush(stderr);
    // Descriptor 2 is pointed at an anonymous temporary file while `f` runs, so both stdio and raw
    // writes to standard error are caught.
    std::FILE* capture = std::tmpfile();
    // The original descriptor is duplicated so it can be put back once `f` returns.
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(::fileno(capture), STDERR_FILENO);
    f();
    // A second flush pushes what `f` left in stdio's buffer into the capture before descriptor 2
    // is restored; without it those bytes would reach the real standard error.
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    // The capture was written from the start, so it is rewound before it is read back.
    std::rewind(capture);
    std::string text;
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, capture)) text.append(buffer, n);
    std::fclose(capture);

    // Every line must end with a line break. "a\nb\n" gives {"a", "b"}; "a\nb" gives {"a"} and
    // fails the test for the dangling "b".
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        EXPECT_NE(end, std::string::npos) << "a line without its line break: " << text.substr(start);
        if (end == std::string::npos) break;
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Every room has the same absent player and chat and differs only in id and name. The old and new
// texts of one id therefore differ only by name, which shows whether a file was rewritten.
SavedRoom room(std::uint32_t id, std::string name) {
    SavedRoom r;
    r.id = id;
    r.name = std::move(name);
    r.absent = {{"token-of-a-player", CountryId{2}}};
    r.chat = {{"Ann", "hello"}};
    return r;
}

/// The text of a room file written before the test's operations.
std::string old_room(std::uint32_t id) { return json::to_string(room(id, "old")); }
/// The text of a room file the test's saves write.
std::string new_room(std::uint32_t id) { return json::to_string(room(id, "new")); }

// Reads the whole file as raw bytes, so comparisons with the JSON text are exact.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The stream is a temporary, so it is closed and its bytes flushed before the next statement runs.
void write_text(const fs::path& path, std::string_view text) {
    std::ofstream(path, std::ios::binary) << text;
}

/// A directory's entries by name: a file's content, or "<dir>".
using Entries = std::map<std::string, std::string>;
// In `Entries` this sentinel stands for a directory; make_entries treats any content equal to it
// as a directory to create.
constexpr std::string_view a_directory = "<dir>";

// Lists only the top level. A directory's own entries are not read, and `is_directory` follows
// symbolic links.
Entries entries_of(const fs::path& dir) {
    Entries all;
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
        all[e.path().filename().string()] = e.is_directory() ? std::string(a_directory) : read_text(e.path());
    }
    return all;
}

// The directory is created with its parents before its entries are made.
void make_entries(const fs::path& dir, const Entries& entries) {
    fs::create_directories(dir);
    for (const auto& [name, content] : entries) {
        if (content == a_directory) {
            fs::create_directory(dir / name);
        } else {
            write_text(dir / name, content);
        }
    }
}

// -- Room files: one table of operations on a data directory.

/// Loads the rooms: their ids in the order returned and their file names, sorted.
struct Load {
    // Compared in the order load_rooms returns them, so the test checks that order.
    std::vector<std::uint32_t> ids;
    // Sorted before comparison, so the order among files with equal ids does not matter.
    std::vector<std::string> names;
};
/// Saves the rooms of these ids, each with its new content.
struct Save {
    std::vector<std::uint32_t> ids;
};
using Step = std::variant<Load, Save>;

// Present: created and filled from `before`. Missing: absent along with two parents. UnderAFile: a
// regular file stands where a parent directory should be, so the directory cannot be created.
enum class Dir { Present, Missing, UnderAFile };

struct Case {
    std::string name{};
    Dir dir = Dir::Present;
    // Written only when `dir` is Present; ignored for the other two kinds.
    Entries before{};
    std::vector<Step> steps{};
    /// The directory's entries at the end; none: it does not exist.
    std::optional<Entries> after{};
    /// The lines on standard error, "{dir}" standing for the directory's path.
    std::vector<std::string> lines{};
};

// The expected message is taken from the JSON reader itself, so the table follows the parser's
// wording instead of copying it.
std::string parse_error(std::string_view text) { return json::from_string<SavedRoom>(text).error().display(); }

// Replaces only the first "{dir}"; 5 is that placeholder's length.
std::string replace_dir(std::string line, const std::string& dir) {
    if (const std::size_t at = line.find("{dir}"); at != std::string::npos) line.replace(at, 5, dir);
    return line;
}

TEST(RoomFiles, Cases) {
    // Loading reads only names whose extension is exactly ".json", which is case-sensitive, so
    // "room-5.JSON" and "notes.json.txt" are skipped. Saving writes "room-<id>.json" beside the
    // others, so after it ids 4 and 6 each load twice. The sweep spares ".tmp" and ".unreadable"
    // files, other names, "Room-4.json" and a directory named like a room, yet it removes
    // "room-abc.json" and "room-01.json". A room whose temporary file cannot be written keeps its
    // old file. The save also gives up when the directory cannot be created, and the Load after it
    // prints nothing.
    const std::vector<Case> cases = {
        {.name = "a missing directory loads nothing; the first save creates it with its parents",
         .dir = Dir::Missing,
         .steps = {Load{}, Save{{3}}, Load{{3}, {"room-3.json"}}},
         .after = Entries{{"room-3.json", new_room(3)}}},
        {.name = "a room file that is no room is set aside, and ignored at the next load",
         .before = {{"room-7.json", "not a room"}, {"room-2.json", old_room(2)}},
         .steps = {Load{{2}, {"room-2.json"}}, Load{{2}, {"room-2.json"}}},
         .after = Entries{{"room-7.json.unreadable", "not a room"}, {"room-2.json", old_room(2)}},
         .lines = {"cannot read saved room {dir}/room-7.json: " + parse_error("not a room")}},
        {.name = "a room that does not read as a whole is set aside too",
         .before = {{"room-8.json", old_room(8) + "x"}},
         .steps = {Load{}},
         .after = Entries{{"room-8.json.unreadable", old_room(8) + "x"}},
         .lines = {"cannot read saved room {dir}/room-8.json: " + parse_error(old_room(8) + "x")}},
        {.name = "any name with the extension json is read; the save writes the room file beside it",
         .before = {{"other.json", old_room(4)}, {".json", old_room(6)}, {"room-5.JSON", old_room(5)},
                    {"notes.json.txt", old_room(5)}},
         .steps = {Load{{4, 6}, {".json", "other.json"}}, Save{{4, 6}},
                   Load{{4, 4, 6, 6}, {".json", "other.json", "room-4.json", "room-6.json"}}},
         .after = Entries{{"other.json", old_room(4)},
                          {".json", old_room(6)},
                          {"room-5.JSON", old_room(5)},
                          {"notes.json.txt", old_room(5)},
                          {"room-4.json", new_room(4)},
                          {"room-6.json", new_room(6)}}},
        {.name = "rooms come back in ascending id",
         .before = {{"room-12.json", old_room(12)}, {"room-3.json", old_room(3)}, {"room-100.json", old_room(100)}},
         .steps = {Load{{3, 12, 100}, {"room-100.json", "room-12.json", "room-3.json"}}},
         .after = Entries{{"room-12.json", old_room(12)}, {"room-3.json", old_room(3)}, {"room-100.json", old_room(100)}}},
        {.name = "an empty save removes every room file and nothing else",
         .before = {{"room-1.json", old_room(1)},
                    {"room-abc.json", "x"},
                    {"room-\xff\xfe.json", "x"},
                    {"room-.json", "x"},
                    {"room-2.json.tmp", "x"},
                    {"room-3.json.unreadable", "x"},
                    {"other.json", "x"},
                    {"notes.txt", "x"},
                    {"Room-4.json", "x"},
                    {"room-5.json", std::string(a_directory)}},
         .steps = {Save{}},
         .after = Entries{{"room-2.json.tmp", "x"},
                          {"room-3.json.unreadable", "x"},
                          {"other.json", "x"},
                          {"notes.txt", "x"},
                          {"Room-4.json", "x"},
                          {"room-5.json", std::string(a_directory)}}},
        {.name = "a save replaces the listed rooms and sweeps the others",
         .before = {{"room-1.json", old_room(1)}, {"room-9.json", old_room(9)}, {"room-abc.json", "x"},
                    {"room-01.json", old_room(1)}},
         .steps = {Save{{1, 2}}},
         .after = Entries{{"room-1.json", new_room(1)}, {"room-2.json", new_room(2)}}},
        {.name = "a room whose write fails keeps its previous file; the others are replaced",
         .before = {{"room-4.json", old_room(4)},
                    {"room-5.json", old_room(5)},
                    {"room-6.json", old_room(6)},
                    {"room-5.json.tmp", std::string(a_directory)}},
         .steps = {Save{{4, 5, 6}}},
         .after = Entries{{"room-4.json", new_room(4)},
                          {"room-5.json", old_room(5)},
                          {"room-6.json", new_room(6)},
                          {"room-5.json.tmp", std::string(a_directory)}},
         .lines = {"cannot save room 5: Is a directory"}},
        {.name = "a directory that cannot be created stops the save",
         .dir = Dir::UnderAFile,
         .steps = {Save{{1}}, Load{}},
         .after = std::nullopt,
         .lines = {"cannot create {dir}: Not a directory"}},
    };

    // Each case gets a fresh temporary directory, so no case sees another's files.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        fs::path dir = tmp.path / "data";
        // Two missing parents show that the first save creates the whole chain.
        if (c.dir == Dir::Missing) dir = tmp.path / "deep" / "er" / "data";
        if (c.dir == Dir::UnderAFile) {
            write_text(tmp.path / "file", "x");
            // Since "file" is a regular file, creating "file/data" fails with "Not a directory".
            dir = tmp.path / "file" / "data";
        }
        if (c.dir == Dir::Present) make_entries(dir, c.before);

        // All steps run inside one capture, so lines from every step are compared together and in
        // order.
        const std::vector<std::string> lines = stderr_lines([&] {
            for (const Step& step : c.steps) {
                if (const Load* load = std::get_if<Load>(&step)) {
                    const auto loaded = load_rooms(dir);
                    std::vector<std::uint32_t> ids;
                    std::vector<std::string> names;
                    // Each loaded room must serialize back to exactly its file's text, which shows
                    // the file was read whole and unchanged.
                    for (const auto& [path, r] : loaded) {
                        ids.push_back(r.id);
                        names.push_back(path.filename().string());
                        // The returned path must be the directory joined with the file name, not a
                        // bare name or another spelling.
                        EXPECT_EQ(path, dir / path.filename());
                        EXPECT_EQ(json::to_string(r), read_text(path));
                    }
                    std::sort(names.begin(), names.end());
                    EXPECT_EQ(ids, load->ids);
                    EXPECT_EQ(names, load->names);
                } else {
                    std::vector<SavedRoom> rooms;
                    // Every saved room carries the name "new", so its file must equal new_room of
                    // its id.
                    for (const std::uint32_t id : std::get<Save>(step).ids) rooms.push_back(room(id, "new"));
                    save_rooms(dir, rooms);
                }
            }
        });

        std::vector<std::string> expected_lines;
        // The placeholder is filled with the path this case actually used, which differs by `dir`.
        for (const std::string& line : c.lines) expected_lines.push_back(replace_dir(line, dir.string()));
        EXPECT_EQ(lines, expected_lines);
        // With no expected entries, the case requires that the directory was never created.
        if (c.after) {
            EXPECT_EQ(entries_of(dir), *c.after);
        } else {
            EXPECT_FALSE(fs::exists(dir));
        }
    }
}

// Setting aside renames a file to its name plus ".unreadable"; a file that does not exist is
// skipped without a message.
TEST(RoomFiles, SetAsideAddsUnreadableAndIgnoresFailures) {
    TempDir tmp;
    write_text(tmp.path / "room-3.json", "text");
    const std::vector<std::string> lines = stderr_lines([&] {
        set_aside(tmp.path / "room-3.json");
        set_aside(tmp.path / "room-4.json");  // no such file
    });
    // Not even the missing file produces a line.
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(entries_of(tmp.path), (Entries{{"room-3.json.unreadable", "text"}}));
}

TEST(RoomFiles, WhatIsNoRegularFileOrAboveTheBoundIsSetAsideWithoutWaiting) {
    // Each of these would block or exhaust a plain reader: a FIFO without a
    // writer, a device without end, a directory, links to them, and a file
    // above the save's size bound (sparse: it takes no room on disk).
    TempDir tmp;
    const fs::path dir = tmp.path / "data";
    fs::create_directories(dir / "folder");
    write_text(dir / "room-1.json", old_room(1));
    // A FIFO with no writer: a blocking open for reading would wait forever.
    ASSERT_EQ(::mkfifo((dir / "room-2.json").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    // Reading through this link never reaches an end of file.
    fs::create_symlink("/dev/zero", dir / "room-3.json");
    // A link to the FIFO; it must be refused just like the FIFO itself.
    fs::create_symlink(dir / "pipe", dir / "room-4.json");
    fs::create_directory(dir / "room-5.json");
    // A directory reached through a link, as opposed to the plain directory at room-5.
    fs::create_directory_symlink(dir / "folder", dir / "room-6.json");
    write_text(dir / "room-7.json", "");
    // Resizing an empty file leaves it sparse, so it is one byte over the bound without filling
    // the disk.
    fs::resize_file(dir / "room-7.json", limits::save_bytes + 1);

    std::vector<std::pair<fs::path, SavedRoom>> loaded;
    // Only room-1 may load; each of the other six must yield one line.
    std::vector<std::string> lines = stderr_lines([&] { loaded = load_rooms(dir); });
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].first, dir / "room-1.json");
    // Lines come in the directory's order.
    std::sort(lines.begin(), lines.end());
    // Entries that are not regular files get the message of FileError::not_regular, taken from its
    // error code.
    const std::string not_regular = make_error_code(FileError::not_regular).message();
    // The oversized file gets the system's message for EFBIG.
    const std::string too_large = std::system_category().message(EFBIG);
    std::vector<std::string> expected;
    for (const auto& [name, reason] : std::vector<std::pair<std::string, std::string>>{
             {"room-2.json", not_regular},
             {"room-3.json", not_regular},
             {"room-4.json", not_regular},
             {"room-5.json", not_regular},
             {"room-6.json", not_regular},
             {"room-7.json", too_large}}) {
        expected.push_back("cannot read saved room " + (dir / name).string() + ": " + reason);
    }
    EXPECT_EQ(lines, expected);

    // Everything refused is set aside as it was (links stay links).
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"folder", "pipe", "room-1.json", "room-2.json.unreadable",
                                               "room-3.json.unreadable", "room-4.json.unreadable",
                                               "room-5.json.unreadable", "room-6.json.unreadable",
                                               "room-7.json.unreadable"}));
    // `symlink_status` does not follow links, so this checks that the FIFO itself was renamed.
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(dir / "room-2.json.unreadable")));
    // The renamed link still points where it did, showing that the link was moved and not its
    // target.
    EXPECT_EQ(fs::read_symlink(dir / "room-3.json.unreadable"), "/dev/zero");
    // The file keeps its size, so setting it aside neither read nor truncated it.
    EXPECT_EQ(fs::file_size(dir / "room-7.json.unreadable"), limits::save_bytes + 1);
}

// POSIX gives ENXIO to a non-blocking open for writing of a FIFO that has no reader, so this save
// fails at once rather than waiting for one.
TEST(RoomFiles, AFifoInTheTemporaryFilesPlaceFailsThatRoomWithoutWaiting) {
    TempDir tmp;
    const fs::path dir = tmp.path / "data";
    fs::create_directories(dir);
    ASSERT_EQ(::mkfifo((dir / "room-2.json.tmp").c_str(), 0600), 0);
    const std::vector<std::string> lines =
        stderr_lines([&] { save_rooms(dir, std::vector<SavedRoom>{room(1, "new"), room(2, "new")}); });
    EXPECT_EQ(lines, std::vector<std::string>{"cannot save room 2: " + std::system_category().message(ENXIO)});
    // The failure of room 2 does not stop room 1 from being written.
    EXPECT_EQ(read_text(dir / "room-1.json"), new_room(1));
    // Room 2 gets no file at all, since it had none before.
    EXPECT_FALSE(fs::exists(dir / "room-2.json"));
}

// -- Crash reports.

std::string crash_name(std::int64_t seconds, std::uint64_t number) {
    // For example, crash_name(1000000000, 17) gives "1000000000-17.txt".
    return std::to_string(seconds) + "-" + std::to_string(number) + ".txt";
}

std::int64_t wall_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

TEST(CrashReports, StoredAsWrittenUnderTheSecondsAndTheNumber) {
    TempDir tmp;
    const fs::path dir = tmp.path / "data" / "crashes";
    // The clock is read before and after the call, so the name's seconds must fall between the two
    // readings.
    const std::int64_t before = wall_seconds();
    const std::vector<std::string> lines =
        stderr_lines([&] { store_crash_report(dir, 17, "0.1.0-alpha.11", "abc"); });
    const std::int64_t after = wall_seconds();
    EXPECT_TRUE(lines.empty());

    const Entries entries = entries_of(dir);
    ASSERT_EQ(entries.size(), 1u);
    const auto& [name, text] = *entries.begin();
    bool named = false;
    // Each second in the window is tried, because the call may cross a second boundary.
    for (std::int64_t s = before; s <= after; ++s) named = named || name == crash_name(s, 17);
    EXPECT_TRUE(named) << name;
    // The stored text is "version: ", the version, a blank line, then the report exactly as given,
    // with no trailing line break added.
    EXPECT_EQ(text, "version: 0.1.0-alpha.11\n\nabc");
}

TEST(CrashReports, TheFiveHundredGreatestNamesRemain) {
    struct Prune {
        std::size_t reports_before;
        std::size_t removed;
    };
    // The new report counts toward 500: 499 + 1 keeps everything, 500 + 1 removes 1, and 520 + 1
    // removes 21.
    for (const Prune p : {Prune{499, 0}, Prune{500, 1}, Prune{520, 21}}) {
        SCOPED_TRACE(p.reports_before);
        TempDir tmp;
        const fs::path dir = tmp.path / "crashes";
        fs::create_directories(dir);
        // Older reports (fewer digits in the seconds would sort wrongly, so
        // these have as many as today's clock) and files that are no reports.
        std::vector<std::string> names;
        for (std::size_t i = 0; i < p.reports_before; ++i) {
            // Seconds repeat over seven values and numbers rise from 1, so the names are distinct
            // and their string order is not simply creation order.
            names.push_back(crash_name(1000000000 + static_cast<std::int64_t>(i % 7), i + 1));
            write_text(dir / names.back(), "r");
        }
        // "0-notes.log", "0-0.TXT" and the directory would sort before any report, yet they are
        // neither counted nor removed. Only regular files ending in lower-case ".txt" are treated
        // as reports.
        write_text(dir / "0-notes.log", "n");
        write_text(dir / "0-0.TXT", "n");
        fs::create_directory(dir / "0-archive");

        store_crash_report(dir, 9999, "v", "r");
        // Pruning removes the names that are smallest as strings, so the expected survivors come
        // from that same string sort.
        std::sort(names.begin(), names.end());
        Entries expected;
        for (std::size_t i = p.removed; i < names.size(); ++i) expected[names[i]] = "r";
        expected["0-notes.log"] = "n";
        expected["0-0.TXT"] = "n";
        expected["0-archive"] = std::string(a_directory);

        Entries entries = entries_of(dir);
        // The new report has the greatest name.
        ASSERT_FALSE(entries.empty());
        // The current seconds exceed 1000000006, so the new report's name sorts last.
        const auto newest = std::prev(entries.end());
        EXPECT_TRUE(newest->first.ends_with("-9999.txt")) << newest->first;
        // The new report's exact name depends on the clock, so it is removed before the rest are
        // compared exactly.
        entries.erase(newest);
        EXPECT_EQ(entries, expected);
    }
}

// "data" is a regular file, so "data/crashes" cannot be created; the report is dropped, and only
// this line is printed.
TEST(CrashReports, AFolderThatCannotBeCreatedLosesTheReport) {
    TempDir tmp;
    write_text(tmp.path / "data", "x");
    const fs::path dir = tmp.path / "data" / "crashes";
    const std::vector<std::string> lines = stderr_lines([&] { store_crash_report(dir, 1, "v", "r"); });
    EXPECT_EQ(lines, (std::vector<std::string>{"cannot create " + dir.string() + ": Not a directory"}));
}

// Starts above the 500-report limit, to show that a failed write skips pruning.
TEST(CrashReports, AReportThatCannotBeWrittenIsLostWithoutPruning) {
    TempDir tmp;
    const fs::path dir = tmp.path / "crashes";
    fs::create_directories(dir);
    for (int i = 0; i < 510; ++i) write_text(dir / crash_name(1000000000, static_cast<std::uint64_t>(i)), "r");
    // The report's own name is taken by a directory, for this second and the next.
    const std::int64_t now = wall_seconds();
    // Both this second and the next are blocked, so the write fails even if the clock ticks
    // between reading it here and the store.
    fs::create_directory(dir / crash_name(now, 7));
    fs::create_directory(dir / crash_name(now + 1, 7));
    const std::vector<std::string> lines = stderr_lines([&] { store_crash_report(dir, 7, "v", "r"); });
    EXPECT_EQ(lines, (std::vector<std::string>{"cannot store a crash report: Is a directory"}));
    // 510 reports and the 2 directories all remain, so nothing was pruned.
    EXPECT_EQ(entries_of(dir).size(), 512u);
}

// -- Modes: open to the owner alone, whatever the file-creation mask.

mode_t mode_of(const fs::path& path) {
    // 07777 drops the file-type bits and keeps the permission, setuid, setgid and sticky bits.
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

TEST(DataDirectory, OpenToItsOwnerAloneWhateverTheMask) {
    // With 0 the mask removes nothing, and 0277 would strip even the owner's write and search
    // bits, so the exact modes below must be set explicitly and do not come from the mask.
    for (const mode_t mask : {mode_t{022}, mode_t{0}, mode_t{0277}}) {
        SCOPED_TRACE(mask);
        TempDir tmp;
        const fs::path dir = tmp.path / "data";
        // The mask applies to the whole process, so it is restored right after the two calls.
        const mode_t old_mask = ::umask(mask);
        save_rooms(dir, std::vector<SavedRoom>{room(1, "new")});
        store_crash_report(dir / "crashes", 1, "v", "r");
        ::umask(old_mask);

        EXPECT_EQ(mode_of(dir), 0700u);
        EXPECT_EQ(mode_of(dir / "room-1.json"), 0600u);
        EXPECT_EQ(mode_of(dir / "crashes"), 0700u);
        // Every stored crash report must be readable and writable by its owner only.
        for (const fs::directory_entry& e : fs::directory_iterator(dir / "crashes")) {
            EXPECT_EQ(mode_of(e.path()), 0600u);
        }
    }
}

TEST(DataDirectory, ATemporaryFileLeftWithAWiderModeIsNarrowed) {
    TempDir tmp;
    const fs::path dir = tmp.path / "data";
    fs::create_directory(dir);
    // A temporary file that an earlier save left, readable by all. The room
    // file's name is taken by a directory, so the rename fails again and the
    // temporary file stays, now with the narrow mode.
    write_text(dir / "room-1.json.tmp", "x");
    ::chmod((dir / "room-1.json.tmp").c_str(), 0644);
    // A non-empty directory holds the room file's name, so renaming the temporary file onto it
    // fails.
    fs::create_directory(dir / "room-1.json");
    write_text(dir / "room-1.json" / "inside", "x");

    const std::vector<std::string> lines =
        stderr_lines([&] { save_rooms(dir, std::vector<SavedRoom>{room(1, "new")}); });
    // The failed rename yields exactly one line, whose system message is not fixed here.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("cannot save room 1: ")) << lines[0];
    // The leftover file was opened for the save and narrowed to 0600, even though the rename then
    // failed.
    EXPECT_EQ(mode_of(dir / "room-1.json.tmp"), 0600u);
    // The old "x" was replaced, not appended to: the file now holds the new room's full text.
    EXPECT_EQ(read_text(dir / "room-1.json.tmp"), new_room(1));
}

// -- One saver per directory.

std::vector<SavedRoom> rooms_of(std::vector<std::uint32_t> ids) {
    std::vector<SavedRoom> rooms;
    for (const std::uint32_t id : ids) rooms.push_back(room(id, "new"));
    return rooms;
}

// The files a save of these ids should leave: "room-<id>.json" for each, with its new content.
Entries files_of(const std::vector<std::uint32_t>& ids) {
    Entries files;
    for (const std::uint32_t id : ids) files["room-" + std::to_string(id) + ".json"] = new_room(id);
    return files;
}

TEST(Saver, AnOlderRoomListFinishingLastWritesNothing) {
    TempDir tmp;
    Saver saver(tmp.path / "data");
    // Each call returns a greater number, and that number orders the save calls that use it.
    const std::uint64_t older = saver.next_sequence();
    const std::uint64_t newer = saver.next_sequence();
    EXPECT_LT(older, newer);

    // `save` returns true when it writes the list.
    EXPECT_TRUE(saver.save(newer, rooms_of({3, 4})));
    // A list with a smaller number than one already saved is refused and leaves the directory as
    // the newer save wrote it.
    EXPECT_FALSE(saver.save(older, rooms_of({1, 2})));
    EXPECT_EQ(entries_of(saver.dir()), files_of({3, 4}));

    // A later list, even an empty one, is written.
    EXPECT_TRUE(saver.save(saver.next_sequence(), rooms_of({})));
    EXPECT_EQ(entries_of(saver.dir()), Entries{});
}

TEST(Saver, TwoSavesAtOnceLeaveTheNewerListOnly) {
    // Many rooms make each save long enough for the two to overlap.
    std::vector<std::uint32_t> older_ids;
    std::vector<std::uint32_t> newer_ids;
    // Ids divisible by 3 go to the newer list, 8 of them, and the other 16 to the older list.
    for (std::uint32_t id = 1; id <= 24; ++id) (id % 3 == 0 ? newer_ids : older_ids).push_back(id);
    // Id 1 is in both lists, and 100 is in the newer list alone.
    newer_ids.push_back(1);
    newer_ids.push_back(100);
    const std::vector<SavedRoom> older_rooms = rooms_of(older_ids);
    const std::vector<SavedRoom> newer_rooms = rooms_of(newer_ids);

    // Twelve rounds alternate the order and give the saves repeated chances to overlap.
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        TempDir tmp;
        Saver saver(tmp.path / "data");
        const std::uint64_t older = saver.next_sequence();
        const std::uint64_t newer = saver.next_sequence();
        // Alternate which thread starts first.
        std::barrier start(2);
        auto run = [&](std::uint64_t sequence, const std::vector<SavedRoom>& rooms) {
            start.arrive_and_wait();
            (void)saver.save(sequence, rooms);
        };
        // In even rounds thread `a` carries the older list; in odd rounds it carries the newer
        // one.
        std::thread a = round % 2 == 0 ? std::thread(run, older, std::cref(older_rooms))
                                       : std::thread(run, newer, std::cref(newer_rooms));
        std::thread b = round % 2 == 0 ? std::thread(run, newer, std::cref(newer_rooms))
                                       : std::thread(run, older, std::cref(older_rooms));
        a.join();
        b.join();
        // Whatever the interleaving, exactly the newer list's files remain and no file from the
        // older list survives.
        EXPECT_EQ(entries_of(saver.dir()), files_of(newer_ids));
    }
}

}  // namespace
}  // namespace corvane::serve
