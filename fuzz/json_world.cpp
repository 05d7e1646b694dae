// World states as they arrive in saves, room files and network snapshots: whatever
// the reader accepts round-trips, and a world that passes the structural check
// can be looked at through the fog of war for every country without leaving its
// lists.

#include <cstdlib>
#include <string_view>

#include "round_trip.hpp"
#include "sim/world/geo.hpp"
#include "sim/world/vision.hpp"
#include "sim/world/world.hpp"

namespace {

/// Four provinces in a row, the last one sea; states {0, 1} and {2}.
const corvane::Geography& small_map() {
    static const corvane::Geography geo = [] {
        corvane::Geography g;
        for (std::uint32_t i = 0; i < 4; ++i) {
            corvane::ProvinceGeo p;
            p.id = corvane::ProvinceId{i};
            if (i > 0) p.neighbours.push_back(corvane::ProvinceId{i - 1});
            if (i < 3) p.neighbours.push_back(corvane::ProvinceId{i + 1});
            p.sea = i == 3;
            g.provinces.push_back(p);
        }
        for (std::uint32_t s = 0; s < 2; ++s) {
            corvane::StateGeo st;
            st.id = corvane::StateId{s};
            st.seed = corvane::ProvinceId{2 * s};
            g.states.push_back(st);
        }
        return g;
    }();
    return geo;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace corvane;
    fuzz::json_round_trip<WorldState>(data, size);
    fuzz::json_round_trip<Country>(data, size);

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto world = json::from_string<WorldState>(text);
    if (!world.ok()) return 0;
    const ContentCounts content{.resources = 1, .equipment = 1, .battalions = 1, .constructions = 1,
                                .fields = 1, .technologies = 1, .ships = 1};
    if (!world->check(small_map(), content).ok()) return 0;
    for (const Country& c : world->countries) {
        if (vision::visible(small_map(), *world, c.id).size() != small_map().provinces.size()) std::abort();
    }
    std::string buffer;
    (void)checksum(*world, buffer);
    return 0;
}
