#pragma once
// Small content packs for the library's tests, written inline: A requires B;
// B offers the map "world"; C requires B and offers the map "isle"; F requires
// B and has no map file; E requires a pack no library holds.

#include <map>
#include <string>
#include <string_view>

#include "sim/content/pack.hpp"

namespace corvane::net::fixture {

/// A predefined map of 8 x 4 samples, land in the five western columns, under the given id.
inline std::string sample_map(std::string_view id) {
    return "[[map]]\nid = \"" + std::string(id) +
           "\"\nname = \"Sample\"\nwidth = 160\nheight = 80\nland_provinces = 30\n"
           "sea_provinces = 6\ncountries = 4\nnorth = 50.0\nsouth = 30.0\ndata_width = 8\ndata_height = 4\n"
           "data = \"eNo7cQIINDQ0TuCgKwgAAFt8IIE=\"\n";
}

/// A manifest: id, display name, version 1.0, the required ids as a TOML array.
inline std::string manifest(std::string_view id, std::string_view name, std::string_view requires_ = "[]",
                            bool paid = false) {
    return "id = \"" + std::string(id) + "\"\nname = \"" + std::string(name) + "\"\nversion = \"1.0\"\nrequires = " +
           std::string(requires_) + (paid ? "\npaid = true\n" : "\n");
}

inline content::PackSource pack(std::map<std::string, std::string> files) {
    return content::PackSource{std::move(files)};
}

inline content::PackSource pack_a() { return pack({{"pack.toml", manifest("A", "Ay", "[\"B\"]")}}); }
inline content::PackSource pack_b() {
    return pack({{"pack.toml", manifest("B", "Bee")}, {"maps.toml", sample_map("world")}});
}
inline content::PackSource pack_c() {
    return pack({{"pack.toml", manifest("C", "Sea", "[\"B\"]", true)}, {"maps.toml", sample_map("isle")}});
}
inline content::PackSource pack_f() { return pack({{"pack.toml", manifest("F", "Eff", "[\"B\"]")}}); }
inline content::PackSource pack_e() { return pack({{"pack.toml", manifest("E", "Ee", "[\"X\"]")}}); }

}  // namespace corvane::net::fixture
