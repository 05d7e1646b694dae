#include "server/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <system_error>

#include "core/file.hpp"
#include "core/json.hpp"
#include "sim/base/limits.hpp"

namespace corvane::serve {
namespace {

using net::lobby::SavedRoom;
namespace fs = std::filesystem;

/// Crash reports kept in their folder.
constexpr std::size_t crash_reports_kept = 500;

/// Directories and files are open to their owner alone.
constexpr mode_t dir_mode = 0700;
constexpr mode_t file_mode = 0600;

std::string error_text(int error) { return std::system_category().message(error); }

/// The part of a file name after its last dot; empty without a dot.
std::string_view extension(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

/// The names in a directory in the order the system lists them, "." and ".."
/// left out; none when it cannot be listed. Listing stops at an entry that
/// cannot be read.
std::optional<std::vector<std::string>> list_names(const fs::path& dir) {
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return std::nullopt;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(d)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        names.emplace_back(name);
    }
    ::closedir(d);
    return names;
}

/// Creates a directory and its missing parents, each open to its owner alone;
/// 0 or the system's error number.
int make_directories(const fs::path& dir) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    const fs::path parent = dir.parent_path();
    if (!parent.empty() && parent != dir) {
        if (const int error = make_directories(parent); error != 0) return error;
    }
    if (::mkdir(dir.c_str(), dir_mode) != 0) {
        // Another writer may have created it meanwhile.
        const int error = errno;
        return error == EEXIST && ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 0 : error;
    }
    // The file-creation mask may have taken bits the owner needs.
    return ::chmod(dir.c_str(), dir_mode) == 0 ? 0 : errno;
}

/// Creates the file or empties it, readable by its owner alone, and writes the
/// text, flushed to disk when `durable`. 0 or the system's error number; a file
/// opened but not written whole is removed. Opened without waiting: a FIFO left
/// under the name fails at once (no reader) instead of holding the save.
int write_file(const fs::path& path, std::string_view text, bool durable) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, file_mode);
    if (fd < 0) return errno;
    // An earlier file of that name keeps its mode through O_TRUNC, and the
    // file-creation mask may have reduced a new one's.
    int error = ::fchmod(fd, file_mode) == 0 && write_all(fd, text) && (!durable || ::fsync(fd) == 0) ? 0 : errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) ::unlink(path.c_str());
    return error;
}

std::string room_file_name(std::uint32_t id) { return "room-" + std::to_string(id) + ".json"; }

}  // namespace

void print_error_line(std::string line) {
    line += '\n';
    std::string_view rest = line;
    while (!rest.empty()) {
        const ssize_t n = ::write(STDERR_FILENO, rest.data(), rest.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::vector<std::pair<fs::path, SavedRoom>> load_rooms(const fs::path& dir) {
    std::vector<std::pair<fs::path, SavedRoom>> rooms;
    const std::optional<std::vector<std::string>> names = list_names(dir);
    if (!names) return rooms;
    for (const std::string& name : *names) {
        if (extension(name) != "json") continue;
        const fs::path path = dir / name;
        // A room file carries a world as a save does and is read within the
        // same bounds: a FIFO, a device, a directory or a link to one of them
        // is refused without waiting, and so is a file above the save's size.
        std::string error;
        if (Result<std::string, std::error_code> text = read_regular_file(path, limits::save_bytes); !text.ok()) {
            error = text.error().message();
        } else if (Result<SavedRoom, json::Error> room = json::from_string<SavedRoom>(text.value()); room.ok()) {
            rooms.emplace_back(path, std::move(room).value());
            continue;
        } else {
            error = room.error().display();
        }
        print_error_line("cannot read saved room " + path.string() + ": " + error);
        set_aside(path);
    }
    std::stable_sort(rooms.begin(), rooms.end(),
                     [](const auto& a, const auto& b) { return a.second.id < b.second.id; });
    return rooms;
}

void save_rooms(const fs::path& dir, std::span<const SavedRoom> rooms) {
    if (const int error = make_directories(dir); error != 0) {
        print_error_line("cannot create " + dir.string() + ": " + error_text(error));
        return;
    }

    std::vector<std::string> kept;
    kept.reserve(rooms.size());
    bool renamed = false;
    std::string text;
    for (const SavedRoom& room : rooms) {
        const std::string name = room_file_name(room.id);
        kept.push_back(name);
        text.clear();
        text.reserve(128);
        json::append(text, room);

        // The content reaches the disk before the rename puts it in place, so
        // that the room file holds its previous or its new content whatever
        // happens.
        const fs::path path = dir / name;
        const fs::path temporary = dir / (name + ".tmp");
        int error = write_file(temporary, text, true);
        if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
        if (error != 0) {
            print_error_line("cannot save room " + std::to_string(room.id) + ": " + error_text(error));
            continue;
        }
        renamed = true;
    }
    if (renamed) sync_directory(dir);

    // Room files of rooms that are gone. Names are compared as bytes: the
    // prefix, the suffix and every room file name are ASCII, so replacing
    // bytes that are not UTF-8 would change none of the answers.
    const std::optional<std::vector<std::string>> names = list_names(dir);
    if (!names) return;
    std::sort(kept.begin(), kept.end());
    for (const std::string& name : *names) {
        if (!name.starts_with("room-") || !name.ends_with(".json")) continue;
        if (std::binary_search(kept.begin(), kept.end(), name)) continue;
        ::unlink((dir / name).c_str());
    }
}

void set_aside(const fs::path& path) {
    fs::path aside = path;
    aside += ".unreadable";
    ::rename(path.c_str(), aside.c_str());
}

void store_crash_report(const fs::path& dir, std::uint64_t number, std::string_view version,
                        std::string_view report) {
    if (const int error = make_directories(dir); error != 0) {
        print_error_line("cannot create " + dir.string() + ": " + error_text(error));
        return;
    }

    const auto since_1970 = std::chrono::system_clock::now().time_since_epoch();
    const std::int64_t seconds = std::max<std::int64_t>(
        0, std::chrono::duration_cast<std::chrono::seconds>(since_1970).count());
    const std::string name = std::to_string(seconds) + "-" + std::to_string(number) + ".txt";
    std::string text;
    text.reserve(11 + version.size() + report.size());
    text.append("version: ").append(version).append("\n\n").append(report);
    if (const int error = write_file(dir / name, text, false); error != 0) {
        print_error_line("cannot store a crash report: " + error_text(error));
        return;
    }

    // Only the newest reports stay: the greatest names.
    const std::optional<std::vector<std::string>> names = list_names(dir);
    if (!names) return;
    std::vector<std::string> reports;
    for (const std::string& entry : *names) {
        if (extension(entry) == "txt") reports.push_back(entry);
    }
    if (reports.size() <= crash_reports_kept) return;
    std::sort(reports.begin(), reports.end());
    for (std::size_t i = 0; i < reports.size() - crash_reports_kept; ++i) ::unlink((dir / reports[i]).c_str());
}

bool Saver::save(std::uint64_t sequence, std::span<const SavedRoom> rooms) {
    const std::lock_guard lock(mutex_);
    if (sequence <= written_) return false;
    save_rooms(dir_, rooms);
    written_ = sequence;
    return true;
}

}  // namespace corvane::serve
