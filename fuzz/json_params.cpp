// Map parameters and game dates as they arrive in saves and network messages.

#include "round_trip.hpp"
#include "sim/base/date.hpp"
#include "sim/base/rng.hpp"
#include "sim/gen/mapgen.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    corvane::fuzz::json_round_trip<corvane::MapGenParams>(data, size);
    corvane::fuzz::json_round_trip<corvane::GameDate>(data, size);
    corvane::fuzz::json_round_trip<corvane::Rng>(data, size);
    return 0;
}
