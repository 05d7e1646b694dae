// The commands' JSON forms, compiled once for every file that sends, logs or
// reads a command.
#include "sim/world/command.hpp"

namespace corvane::json {

template void write(Writer&, const Command&);
template void read(Reader&, Command&);

}  // namespace corvane::json
