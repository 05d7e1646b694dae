#pragma once
// CorvaneExtension: the library the engine loads. It does nothing of its own at
// start-up or per frame; its entry hands the engine the level callbacks that
// register the engine classes. Its one piece of teardown: before the engine may
// unload its code, it waits for the connection threads of dropped links (online
// sessions and crash reports), which would otherwise go on running code that is
// gone.

#include <span>

#include "engine/binding.hpp"
#include "engine/registry.hpp"

namespace corvane::ext {

struct CorvaneExtension {
    /// The engine may start the library at the Scene level; lower levels then run first.
    static constexpr engine::InitLevel minimum_level = engine::InitLevel::Scene;

    /// The engine classes, one registration hook each, in registration order
    /// within a level.
    static std::span<const engine::ClassHook> classes();

    /// Runs once the last initialization level has been deinitialized: waits
    /// for every connection thread still at work.
    static void teardown();
};

}  // namespace corvane::ext

/// The exported entry the engine calls when it loads the library.
extern "C" bool corvane_library_init(corvane::engine::GetProcAddress get_proc_address,
                                     corvane::engine::LibraryHandle library,
                                     corvane::engine::Initialization* initialization);
