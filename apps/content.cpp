// corvane content [DIR ...]: loads content packs and shows what they resolve to.

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "commands.hpp"
#include "sim/content/base.hpp"
#include "sim/content/content.hpp"
#include "sim/content/pack.hpp"

namespace corvane::cli {
namespace {

/// One pack from a folder: every regular file directly in it, by file name.
/// Loading itself reads only the names it knows.
bool read_pack(const std::filesystem::path& dir, content::PackSource& pack, std::string& error) {
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec);
    if (ec) {
        error = ec.message();
        return false;
    }
    for (const std::filesystem::directory_entry& entry : it) {
        if (!entry.is_regular_file(ec)) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        if (!in) {
            error = "cannot read " + entry.path().string();
            return false;
        }
        pack.files[entry.path().filename().string()] = std::move(text).str();
    }
    return true;
}

void print(const content::Content& c) {
    for (const content::PackInfo& p : c.packs) std::printf("%s %s\n", p.id.c_str(), p.version.c_str());
    std::printf("fingerprint %016" PRIx64 "\n", c.fingerprint);
}

}  // namespace

int run_content(std::span<const std::string_view> args) {
    if (args.empty()) {
        print(*content::Content::base());
        return 0;
    }
    std::vector<content::PackSource> packs(args.size());
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string error;
        if (!read_pack(std::filesystem::path(args[i]), packs[i], error)) {
            std::fprintf(stderr, "corvane content: %.*s: %s\n", static_cast<int>(args[i].size()), args[i].data(),
                         error.c_str());
            return 1;
        }
    }
    const auto loaded = content::Content::load(packs);
    if (!loaded) {
        std::fprintf(stderr, "%s\n", loaded.error().display().c_str());
        return 1;
    }
    print(*loaded);
    return 0;
}

}  // namespace corvane::cli
