/*
 * Runs the extension's side of loading. run_ and run_by_ record which levels ran and for which
 * request, so a deinitialize undoes exactly the levels its matching initialize pulled in.
 */
#include "engine/extension.hpp"

#include <algorithm>

namespace corvane::engine {

ExtensionLibrary::ExtensionLibrary(InitLevel minimum_level, std::span<const ClassHook> classes, Teardown teardown)
    : minimum_level_(minimum_level), classes_(classes), teardown_(teardown) {}

bool ExtensionLibrary::entry(GetProcAddress get_proc_address, LibraryHandle library, Initialization* initialization) {
    if (!initialization || !load_interface(get_proc_address, library, interface_)) return false;
    set_interface(&interface_);
    // A fresh load starts with no level run, even if an earlier engine left some.
    run_ = {};
    registered_.clear();
    initialization->minimum_level = minimum_level_;
    initialization->userdata = this;
    // Captureless lambdas convert to the plain function pointers the record holds; userdata
    // carries this object back.
    initialization->initialize = [](void* self, InitLevel level) {
        static_cast<ExtensionLibrary*>(self)->initialize(level);
    };
    initialization->deinitialize = [](void* self, InitLevel level) {
        static_cast<ExtensionLibrary*>(self)->deinitialize(level);
    };
    return true;
}

void ExtensionLibrary::initialize(InitLevel level) {
    if (!valid_level(level)) return;
    for (int32_t l = 0; l <= static_cast<int32_t>(level); ++l) {
        const auto lower = static_cast<InitLevel>(l);
        // For example, a first call for level 2 runs levels 0, 1 and 2, all marked as run on
        // behalf of 2, so deinitialize(2) later removes all three.
        if (!run_[level_index(lower)]) run_level(lower, level);
    }
}

void ExtensionLibrary::run_level(InitLevel level, InitLevel on_behalf_of) {
    run_[level_index(level)] = true;
    run_by_[level_index(level)] = on_behalf_of;
    for (const ClassHook& hook : classes_) {
        if (hook.level != level) continue;
        // A refused hook is printed and not recorded, so deinitialize never tries to unregister
        // it.
        if (hook.register_fn(level)) {
            registered_.push_back({hook.name, level});
        } else {
            print_error("could not register class " + std::string(hook.name));
        }
    }
}

void ExtensionLibrary::deinitialize(InitLevel level) {
    if (!valid_level(level)) return;
    const auto any_run = [this] { return std::find(run_.begin(), run_.end(), true) != run_.end(); };
    const bool was_running = any_run();
    for (int32_t l = static_cast<int32_t>(level); l >= 0; --l) {
        const auto lower = static_cast<InitLevel>(l);
        if (run_[level_index(lower)] && run_by_[level_index(lower)] == level) unregister_level(lower);
    }
    // was_running limits teardown to the call that takes the library from some level run to none;
    // deinitializing an idle library does nothing.
    if (was_running && !any_run() && teardown_) teardown_();
}

void ExtensionLibrary::unregister_level(InitLevel level) {
    // Walking backward gives reverse registration order, so derived classes go before their bases
    // as ClassDB requires, and erasing at i leaves the unvisited lower indices in place.
    for (size_t i = registered_.size(); i-- > 0;) {
        if (registered_[i].level != level) continue;
        interface_.unregister_class(interface_.library, registered_[i].name);
        registered_.erase(registered_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    run_[level_index(level)] = false;
}

}  // namespace corvane::engine
