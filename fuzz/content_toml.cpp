// Pack file texts as players and servers hand them over: parsing never crashes,
// and whatever parses can be merged and read as records without crashing.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "sim/content/constructions.hpp"
#include "sim/content/pack.hpp"
#include "sim/content/rules.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace corvane::content;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto parsed = parse("fuzz.toml", text);
    if (!parsed.ok()) {
        if (parsed.error().display().empty()) std::abort();
        return 0;
    }
    const toml::Value doc(*parsed);
    (void)toml::read<PackInfo>(doc);
    (void)toml::read<Rules>(doc);
    (void)toml::read<RawTemplate>(doc);
    for (const auto& [key, value] : *parsed) {
        (void)toml::read<std::vector<RawConstruction>>(value);
        (void)toml::read<std::vector<std::map<std::string, std::string>>>(value);
    }
    // Merging a document into itself keeps every key and never fails.
    toml::Table merged = *parsed;
    merge_table(merged, toml::Table(*parsed));
    for (const auto& [key, value] : *parsed) {
        if (!merged.contains(key)) std::abort();
    }
    return 0;
}
