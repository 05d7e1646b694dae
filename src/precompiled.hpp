// The standard headers and the JSON core that most sources include, parsed
// once per build in the clang builds: the libraries share the precompiled
// header made of them (see corvane_precompiled_headers in cmake/corvane.cmake),
// and the test programs' own one (tests/support/precompiled_tests.hpp) builds
// on it. A source still includes what it uses itself; the g++ build does
// without. Only headers that change no source's meaning belong here: nothing
// of a folder above src/core, and no <filesystem>, whose <iomanip> brings
// std::quoted into the overloads of a source's own `quoted`.

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/json.hpp"
