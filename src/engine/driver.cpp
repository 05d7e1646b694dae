/*
 * Plays the engine for an extension under test. load hands the entry the name lookup and the
 * driver itself as library handle, and the static callbacks cast that handle back to reach the
 * class table and the error list. Levels go up through initialize and down through deinitialize,
 * each guarded by a per-level flag so a callback runs only on a change of state. Non-counted
 * objects made by instantiate are tracked until free or shutdown, and calls resolve methods
 * through the object's class name.
 */
#include "engine/driver.hpp"

#include <algorithm>
#include <cstring>

namespace corvane::engine {

Driver::Driver() : main_thread_(std::this_thread::get_id()) {}

Driver::~Driver() { shutdown(); }

InterfaceFunction Driver::get_proc_address(const char* name) {
    struct Named {
        const char* name;
        InterfaceFunction fn;
    };
    // Looked up by exact name; a null or unknown name yields null.
    static const Named table[] = {
        {kRegisterClassName, reinterpret_cast<InterfaceFunction>(&register_class_fn)},
        {kRegisterMethodName, reinterpret_cast<InterfaceFunction>(&register_method_fn)},
        {kUnregisterClassName, reinterpret_cast<InterfaceFunction>(&unregister_class_fn)},
        {kPrintErrorName, reinterpret_cast<InterfaceFunction>(&print_error_fn)},
        {kIsMainThreadName, reinterpret_cast<InterfaceFunction>(&is_main_thread_fn)},
    };
    for (const Named& n : table) {
        if (name && std::strcmp(name, n.name) == 0) return n.fn;
    }
    return nullptr;
}

bool Driver::register_class_fn(LibraryHandle library, const ClassRecord& record) {
    // The handle is the `this` that load passed to the entry, so this cast holds only for calls
    // made through that entry.
    auto* self = static_cast<Driver*>(library);
    std::string error;
    if (self->db_.register_class(record, error)) return true;
    self->print_error(error);
    return false;
}

bool Driver::register_method_fn(LibraryHandle library, const MethodRecord& record) {
    auto* self = static_cast<Driver*>(library);
    std::string error;
    if (self->db_.register_method(record, error)) return true;
    self->print_error(error);
    return false;
}

void Driver::unregister_class_fn(LibraryHandle library, std::string_view name) {
    auto* self = static_cast<Driver*>(library);
    std::string error;
    if (!self->db_.unregister_class(name, error)) self->print_error(error);
}

void Driver::print_error_fn(LibraryHandle library, std::string_view message) {
    static_cast<Driver*>(library)->print_error(message);
}

bool Driver::is_main_thread_fn(LibraryHandle library) {
    return std::this_thread::get_id() == static_cast<Driver*>(library)->main_thread_;
}

bool Driver::load(EntryFunction entry) {
    init_ = Initialization{};
    // Loading succeeds only when the entry returns true and sets both level callbacks; init_ is
    // reset first so nothing from an earlier load survives a refusal.
    loaded_ = entry && entry(&get_proc_address, this, &init_) && init_.initialize && init_.deinitialize;
    if (!loaded_) print_error("the extension's entry refused to load");
    return loaded_;
}

void Driver::initialize(InitLevel level) {
    if (!loaded_ || !valid_level(level) || initialized_[level_index(level)]) return;
    // The flag is set before the callback runs, so a nested or repeated call for the same level
    // returns at once.
    initialized_[level_index(level)] = true;
    init_.initialize(init_.userdata, level);
}

void Driver::initialize_levels() {
    // Levels below the library's minimum are not requested here; the extension's own initialize
    // still runs every lower level it has not run.
    for (int32_t l = static_cast<int32_t>(init_.minimum_level); l < kInitLevelCount; ++l) {
        initialize(static_cast<InitLevel>(l));
    }
}

void Driver::deinitialize(InitLevel level) {
    if (!loaded_ || !valid_level(level) || !initialized_[level_index(level)]) return;
    initialized_[level_index(level)] = false;
    init_.deinitialize(init_.userdata, level);
}

void Driver::shutdown() {
    while (!nodes_.empty()) free(nodes_.back());
    for (int32_t l = kInitLevelCount - 1; l >= 0; --l) deinitialize(static_cast<InitLevel>(l));
}

const MethodRecord* Driver::method(std::string_view class_name, std::string_view name) const {
    return db_.find_method(class_name, name);
}

Variant Driver::instantiate(std::string_view class_name) {
    const ClassDB::Entry* entry = db_.find_class(class_name);
    if (!entry) {
        print_error("cannot instantiate " + std::string(class_name) + ": no such class");
        return {};
    }
    Object* object = entry->record.create();
    // Reference-counted objects are not tracked: the returned Variant holds their count, so they
    // die with the last reference, and free refuses them.
    if (!object->as_ref_counted()) nodes_.push_back(object);
    return Variant(object);
}

void Driver::free(Object* object) {
    // Only pointers in nodes_ are deleted, so a double free or a foreign pointer just prints an
    // error.
    auto it = std::find(nodes_.begin(), nodes_.end(), object);
    if (it == nodes_.end()) {
        print_error("free: the object is not a live object of this engine");
        return;
    }
    nodes_.erase(it);
    delete object;
}

void Driver::recreate(Object* object) {
    const ClassDB::Entry* entry = object ? db_.find_class(object->class_name()) : nullptr;
    if (!entry || !entry->record.recreate) {
        print_error("recreate: the object's class has no re-create callback");
        return;
    }
    entry->record.recreate(object);
}

Driver::CallResult Driver::call(const Variant& target, std::string_view method, const std::vector<Variant>& args) {
    CallResult result;
    Object* object = target.as_object();
    if (!object) {
        result.error.kind = CallErrorKind::InstanceIsNull;
        print_error("call of " + std::string(method) + " without an object");
        return result;
    }
    const MethodRecord* m = db_.find_method(object->class_name(), method);
    if (!m) {
        result.error.kind = CallErrorKind::InvalidMethod;
        print_error("class " + std::string(object->class_name()) + " has no method " + std::string(method));
        return result;
    }
    // The method's own call function reports its failures through result.error.
    result.value = m->call(*m, object, args, result.error);
    return result;
}

bool Driver::ptrcall(Object* object, std::string_view method, const void* const* args, void* result) {
    const MethodRecord* m = object ? db_.find_method(object->class_name(), method) : nullptr;
    if (!m) {
        print_error("ptrcall: no method " + std::string(method));
        return false;
    }
    return m->ptrcall(*m, object, args, result);
}

std::vector<std::string> Driver::errors() const {
    std::lock_guard lock(errors_mutex_);
    return errors_;
}

std::vector<std::string> Driver::take_errors() {
    std::lock_guard lock(errors_mutex_);
    // Swapping in an empty vector under the lock returns everything printed so far and leaves
    // nothing for a concurrent print to be lost between.
    return std::exchange(errors_, {});
}

void Driver::print_error(std::string_view message) {
    std::lock_guard lock(errors_mutex_);
    // The mutex lets extension threads print while the main thread reads the list.
    errors_.emplace_back(message);
}

}  // namespace corvane::engine
