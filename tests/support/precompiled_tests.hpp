// The headers that most test programs include, parsed once per build in the
// clang builds: GoogleTest and the libraries' own set (src/precompiled.hpp).
// Every GoogleTest program of the suite reuses the precompiled header made of
// them (see tests/CMakeLists.txt). A test still includes what it uses itself.

#include <gtest/gtest.h>

#include "precompiled.hpp"
