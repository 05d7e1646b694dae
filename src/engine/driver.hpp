#pragma once
// Driver: an in-process stand-in for the engine, for tests. It loads an extension
// through its entry, runs the initialization levels, keeps the class table,
// instantiates classes by name, calls methods by name and captures what the
// extension prints through the error print.

#include <array>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/classdb.hpp"
#include "engine/object.hpp"
#include "engine/registry.hpp"

namespace corvane::engine {

class Driver {
public:
    struct CallResult {
        Variant value;
        CallError error;
        bool ok() const { return error.ok(); }
    };

    /// The thread that constructs the driver is the engine's main thread.
    Driver();
    /// Shuts down (see shutdown).
    ~Driver();
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    /// Calls an extension's entry; false when the entry refuses.
    bool load(EntryFunction entry);
    /// The record the entry filled in.
    const Initialization& initialization() const { return init_; }

    /// Calls the extension's initialize callback for one level (once per level).
    void initialize(InitLevel level);
    /// Starts up as the engine does: each level from the library's minimum to Editor, rising.
    void initialize_levels();
    /// Calls the extension's deinitialize callback for one initialized level.
    void deinitialize(InitLevel level);
    /// Frees the nodes still alive, newest first, then deinitializes every
    /// initialized level, falling.
    void shutdown();

    const ClassDB& classes() const { return db_; }
    /// The method `name` of `class_name` (or of a base), or null.
    const MethodRecord* method(std::string_view class_name, std::string_view name) const;

    /// A new object of the class, or Nil (with an error print) for a name that is
    /// no class. A Node stays alive until `free` or shutdown; a RefCounted while
    /// references hold it.
    Variant instantiate(std::string_view class_name);
    /// Frees a Node made by `instantiate`.
    void free(Object* object);
    /// Re-creates the native part of an object as after a library reload.
    void recreate(Object* object);

    /// A Variant call of `method` on the object that `target` holds.
    CallResult call(const Variant& target, std::string_view method, const std::vector<Variant>& args = {});
    /// A typed pointer call (see PtrCallFn); false when refused or failed.
    bool ptrcall(Object* object, std::string_view method, const void* const* args, void* result);

    /// The error prints so far, oldest first.
    std::vector<std::string> errors() const;
    /// The error prints so far, clearing them.
    std::vector<std::string> take_errors();
    /// The engine's error print; safe on any thread.
    void print_error(std::string_view message);

private:
    static InterfaceFunction get_proc_address(const char* name);
    static bool register_class_fn(LibraryHandle library, const ClassRecord& record);
    static bool register_method_fn(LibraryHandle library, const MethodRecord& record);
    static void unregister_class_fn(LibraryHandle library, std::string_view name);
    static void print_error_fn(LibraryHandle library, std::string_view message);
    static bool is_main_thread_fn(LibraryHandle library);

    ClassDB db_;
    Initialization init_;
    bool loaded_ = false;
    std::array<bool, kInitLevelCount> initialized_{};
    std::thread::id main_thread_;
    std::vector<Object*> nodes_;  // objects made by instantiate that are not reference counted
    mutable std::mutex errors_mutex_;
    std::vector<std::string> errors_;
};

}  // namespace corvane::engine
