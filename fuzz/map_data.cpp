// Map data as it arrives in content packs from servers: the first four bytes
// give the plane size (two little-endian 16-bit values), the rest is the data text.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "sim/content/maps.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    corvane::content::MapDef map;
    map.data_width = static_cast<std::uint32_t>(data[0] | (data[1] << 8));
    map.data_height = static_cast<std::uint32_t>(data[2] | (data[3] << 8));
    map.data = std::make_shared<const std::string>(reinterpret_cast<const char*>(data + 4), size - 4);
    auto planes = map.fields();
    if (planes.ok()) {
        const std::size_t n = static_cast<std::size_t>(map.data_width) * map.data_height;
        if (planes->first.size() != n || planes->second.size() != n) std::abort();
    }
    return 0;
}
