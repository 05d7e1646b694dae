// The built-in base pack: the embedded texts, their resolved content and the
// process-wide shared base content.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sim/content/embedded.hpp"

namespace corvane::content {
namespace {

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The library carries the repository's files byte for byte: thirteen TOML
// texts with line-feed line ends and a final line feed, and no maps.toml.
TEST(BasePackFiles, EmbeddedTextsAreTheRepositoryFiles) {
    const std::filesystem::path dir = std::filesystem::path(__FILE__).parent_path() / "../../../content";
    const std::vector<std::string> expected_names{
        "battalions.toml", "constructions.toml", "deposits.toml",      "equipment.toml", "eras.toml",
        "illustrations.toml", "news.toml",       "pack.toml",          "resources.toml", "ships.toml",
        "technologies.toml",  "templates.toml",  "terrain.toml"};
    std::vector<std::string> names;
    for (const EmbeddedFile& file : base_pack_files()) {
        names.emplace_back(file.name);
        SCOPED_TRACE(std::string(file.name));
        ASSERT_FALSE(file.text.empty());
        EXPECT_EQ(file.text.back(), '\n');
        EXPECT_EQ(file.text.find('\r'), std::string_view::npos);
        EXPECT_EQ(file.text.find('\0'), std::string_view::npos);
        EXPECT_EQ(std::string(file.text), read_file(dir / std::string(file.name)));
    }
    EXPECT_EQ(names, expected_names);
}

}  // namespace
}  // namespace corvane::content
