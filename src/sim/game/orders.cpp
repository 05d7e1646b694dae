#include "sim/game/orders.hpp"

#include "sim/game/command_record.hpp"

namespace corvane::orders {

// Stand-in until standing orders are carried out: armies keep their orders but
// no division is moved by them.
std::vector<Command> daily(const Geography&, const content::Content&, const WorldState&) { return {}; }

}  // namespace corvane::orders
