// Commands as they arrive in saves and game messages: a single command, a pending
// list and the (player, command) pairs of a lockstep turn.

#include "round_trip.hpp"
#include "sim/world/command.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    corvane::fuzz::json_round_trip<corvane::Command>(data, size);
    corvane::fuzz::json_round_trip<std::vector<corvane::Command>>(data, size);
    corvane::fuzz::json_round_trip<std::vector<corvane::PlayerCommand>>(data, size);
    return 0;
}
