#pragma once
// The extension's side of loading: the entry fills the initialization record,
// and the level callbacks register and unregister the library's classes.
//
// Level rules:
// - initialize(L) first runs every lower level that has not run yet, lowest
//   first, so a class of a lower level always exists before one of a higher
//   level, also when the engine's first call is for a higher level;
// - each level registers its classes once, in the order of the class list;
// - deinitialize(L) unregisters, in reverse registration order, the classes of L
//   and of every lower level that ran on L's behalf, highest level first; levels
//   the engine initialized itself wait for their own deinitialize call;
// - once a deinitialize call leaves no level initialized, the library's teardown
//   runs (if it has one): the engine may unload the library's code next.

#include <array>
#include <span>
#include <string_view>
#include <vector>

#include "engine/binding.hpp"
#include "engine/registry.hpp"

namespace corvane::engine {

class ExtensionLibrary {
public:
    /// What the library does before its code may be unloaded.
    using Teardown = void (*)();

    /// `classes` must outlive the library object (a static table).
    ExtensionLibrary(InitLevel minimum_level, std::span<const ClassHook> classes, Teardown teardown = nullptr);
    ExtensionLibrary(const ExtensionLibrary&) = delete;
    ExtensionLibrary& operator=(const ExtensionLibrary&) = delete;

    /// The body of the exported entry: records the engine interface and fills
    /// `initialization`. False when the engine lacks an interface function.
    bool entry(GetProcAddress get_proc_address, LibraryHandle library, Initialization* initialization);

    void initialize(InitLevel level);
    void deinitialize(InitLevel level);

private:
    struct Registered {
        std::string_view name;
        InitLevel level;
    };

    void run_level(InitLevel level, InitLevel on_behalf_of);
    void unregister_level(InitLevel level);

    InitLevel minimum_level_;
    std::span<const ClassHook> classes_;
    Teardown teardown_;
    EngineInterface interface_;
    std::array<bool, kInitLevelCount> run_{};
    std::array<InitLevel, kInitLevelCount> run_by_{};  // the level whose call ran each level
    std::vector<Registered> registered_;
};

}  // namespace corvane::engine
