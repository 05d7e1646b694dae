// Frames of game messages as they arrive from the network: the host's messages
// on a player's machine and the players' messages on the server, each under the
// bound of its side. Whatever decodes must encode to a frame that decodes to an
// equal message, and encode again to the same bytes.

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "net/game_msg.hpp"
#include "net/protocol.hpp"

namespace {

template <class T>
void frame_round_trip(std::span<const std::uint8_t> input, std::size_t max_inflate) {
    using namespace corvane::net;
    auto first = protocol::decode<T>(input, max_inflate);
    if (!first.ok()) return;
    const std::vector<std::uint8_t> frame = protocol::encode(*first);
    auto second = protocol::decode<T>(frame, corvane::net::limits::down_inflate);
    if (!second.ok()) std::abort();
    if (!(*second == *first)) std::abort();
    if (protocol::encode(*second) != frame) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace corvane::net;
    const std::span<const std::uint8_t> input(data, size);
    frame_round_trip<ServerMsg>(input, limits::down_inflate);
    frame_round_trip<ClientMsg>(input, limits::up_inflate);
    return 0;
}
