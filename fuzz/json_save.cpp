// Save records as they arrive from save files, room files and world snapshots.

#include "round_trip.hpp"
#include "sim/game/save.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    corvane::fuzz::json_round_trip<corvane::SaveGame>(data, size);
    corvane::fuzz::json_round_trip<corvane::SavedContent>(data, size);
    return 0;
}
