#include "ext/extension.hpp"

#include <array>

#include "engine/extension.hpp"
#include "ext/crash_reporter.hpp"
#include "ext/game.hpp"
#include "server/connection.hpp"

namespace corvane::ext {

std::span<const engine::ClassHook> CorvaneExtension::classes() {
    // One entry per engine class: engine::class_hook<Class>(level), with its
    // header included above. Classes of one level register in this order;
    // lower levels register first whatever the order here.
    static constexpr std::array hooks = {
        engine::class_hook<CrashReporter>(engine::InitLevel::Core),
        engine::class_hook<CorvaneGame>(engine::InitLevel::Scene),
    };
    return hooks;
}

void CorvaneExtension::teardown() { serve::join_connection_threads(); }

}  // namespace corvane::ext

extern "C" __attribute__((visibility("default"))) bool corvane_library_init(
    corvane::engine::GetProcAddress get_proc_address, corvane::engine::LibraryHandle library,
    corvane::engine::Initialization* initialization) {
    using corvane::ext::CorvaneExtension;
    static corvane::engine::ExtensionLibrary extension(CorvaneExtension::minimum_level, CorvaneExtension::classes(),
                                                             &CorvaneExtension::teardown);
    return extension.entry(get_proc_address, library, initialization);
}
