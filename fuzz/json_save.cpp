// Save records as they arrive from save files, room files and world snapshots:
// whatever reads must round-trip, and whatever reads on a small map is restored
// on the base content and, when restoring accepts it, played for one hour with
// its queued commands. A hostile save may be refused, never crash.

#include <memory>

#include "round_trip.hpp"
#include "sim/content/content.hpp"
#include "sim/game/simulation.hpp"
#include "sim/world/save.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace corvane;
    fuzz::json_round_trip<SaveGame>(data, size);
    fuzz::json_round_trip<SavedContent>(data, size);

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Result<SaveGame, json::Error> save = json::from_string<SaveGame>(text);
    // Larger maps take too long to generate for every input.
    if (!save || std::uint64_t{save->params.width} * save->params.height > 4096) return 0;
    static const std::shared_ptr<const content::Content> base = content::Content::base();
    Result<Simulation, SaveError> sim = Simulation::from_save(std::move(save).value(), base);
    if (sim) sim->tick();
    return 0;
}
