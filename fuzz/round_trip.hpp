#pragma once
// The property every JSON fuzz target checks: whatever the reader accepts, writing
// it and reading it back gives the same value, and writing again the same bytes.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/json.hpp"

namespace corvane::fuzz {

template <class T>
void json_round_trip(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto first = json::from_string<T>(text);
    if (!first.ok()) return;
    const std::string written = json::to_string(*first);
    auto second = json::from_string<T>(written);
    if (!second.ok()) std::abort();
    if (!(*second == *first)) std::abort();
    if (json::to_string(*second) != written) std::abort();
}

}  // namespace corvane::fuzz
