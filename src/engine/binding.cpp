/*
 * Records the engine interface that the binding talks to and routes error text through it.
 * load_interface resolves each interface function by name and fills the caller's struct only when
 * all of them resolve. set_interface stores a pointer in a file-level global, which print_error,
 * on_main_thread and the binding helpers then read. While no interface is set, errors go to
 * standard error and every thread counts as the main one.
 */
#include "engine/binding.hpp"

#include <cstdio>

namespace corvane::engine {

namespace {

// The engine this copy of the binding talks to; set by the extension's entry.
const EngineInterface* g_interface = nullptr;

template <class Fn>
bool look_up(GetProcAddress get_proc_address, const char* name, Fn& out) {
    // The looked-up pointer is stored even when it is null.
    out = reinterpret_cast<Fn>(get_proc_address(name));
    return out != nullptr;
}

}  // namespace

bool load_interface(GetProcAddress get_proc_address, LibraryHandle library, EngineInterface& out) {
    if (!get_proc_address) return false;
    EngineInterface api;
    api.library = library;
    // The && chain stops at the first name that is not found.
    const bool complete = look_up(get_proc_address, kRegisterClassName, api.register_class) &&
                          look_up(get_proc_address, kRegisterMethodName, api.register_method) &&
                          look_up(get_proc_address, kUnregisterClassName, api.unregister_class) &&
                          look_up(get_proc_address, kPrintErrorName, api.print_error) &&
                          look_up(get_proc_address, kIsMainThreadName, api.is_main_thread);
    // A failed lookup leaves `out` untouched.
    if (complete) out = api;
    return complete;
}

// Only the pointer is kept, so the struct must outlive every later call.
void set_interface(const EngineInterface* interface) { g_interface = interface; }

const EngineInterface* current_interface() { return g_interface; }

void print_error(std::string_view message) {
    if (g_interface) {
        g_interface->print_error(g_interface->library, message);
    } else {
        std::fprintf(stderr, "ERROR: %.*s\n", static_cast<int>(message.size()), message.data());
    }
}

bool on_main_thread() { return !g_interface || g_interface->is_main_thread(g_interface->library); }

namespace binding {

std::string call_site(const MethodRecord& m) { return m.class_name + "." + m.name; }

void refuse(const MethodRecord& m, CallError& error, CallErrorKind kind, int32_t argument, int32_t expected,
            std::string_view detail) {
    // `error` is filled before the message, such as "Class.method: detail", is printed.
    error = CallError{kind, argument, expected};
    print_error(call_site(m) + ": " + std::string(detail));
}

void report_failure(const MethodRecord& m, std::string_view what) {
    print_error(call_site(m) + " failed: " + std::string(what));
}

}  // namespace binding

}  // namespace corvane::engine
