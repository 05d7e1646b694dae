#include "net/rules.hpp"

// Written at build time by cmake/rules_value.cmake.
#include "rules_value.hpp"

namespace corvane::net::protocol {

std::uint64_t rules_value() { return generated::rules_value; }

}  // namespace corvane::net::protocol
