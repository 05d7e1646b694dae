/*
 * Keeps the class table as a vector of entries searched linearly by name, seeded with the built-in
 * classes and grown by the extension. A base must exist before a derived class registers, and a
 * class cannot leave while another names it as its base. Method lookup walks up the base chain, so
 * a derived method shadows a base method of the same name.
 */
#include "engine/classdb.hpp"

#include <algorithm>

#include "engine/image.hpp"

namespace corvane::engine {

namespace {

template <class T>
Object* create_builtin() {
    return new T();
}

}  // namespace

ClassDB::ClassDB() {
    // Built-in entries have from_extension false, so the extension can neither add methods to them
    // nor unregister them; Object's empty base ends every base-chain walk, because no class with
    // an empty name can register.
    entries_.push_back({{"Object", "", InitLevel::Core, &create_builtin<Object>, nullptr}, {}, false});
    entries_.push_back({{"RefCounted", "Object", InitLevel::Core, &create_builtin<RefCounted>, nullptr}, {}, false});
    entries_.push_back({{"Node", "Object", InitLevel::Scene, &create_builtin<Node>, nullptr}, {}, false});
    entries_.push_back({{"Image", "RefCounted", InitLevel::Core, &create_builtin<Image>, nullptr}, {}, false});
}

ClassDB::Entry* ClassDB::find_mutable(std::string_view name) {
    for (Entry& e : entries_) {
        // Names are unique because register_class refuses duplicates, so the first match is the
        // only one.
        if (e.record.name == name) return &e;
    }
    return nullptr;
}

const ClassDB::Entry* ClassDB::find_class(std::string_view name) const {
    return const_cast<ClassDB*>(this)->find_mutable(name);
}

bool ClassDB::register_class(const ClassRecord& record, std::string& error) {
    if (record.name.empty()) {
        error = "a class needs a name";
        return false;
    }
    if (find_class(record.name)) {
        error = "class " + record.name + " is already registered";
        return false;
    }
    // An empty base is refused too, so every extension class descends from a registered class.
    if (!find_class(record.base)) {
        error = "class " + record.name + " has an unknown base class " + record.base;
        return false;
    }
    if (!record.create) {
        error = "class " + record.name + " has no create callback";
        return false;
    }
    // push_back may reallocate, so Entry and MethodRecord pointers handed out earlier are invalid
    // after any registration or unregistration.
    entries_.push_back({record, {}, true});
    return true;
}

bool ClassDB::register_method(const MethodRecord& record, std::string& error) {
    Entry* e = find_mutable(record.class_name);
    if (!e || !e->from_extension) {
        error = "method " + record.name + " names no class of the extension: " + record.class_name;
        return false;
    }
    if (record.name.empty() || !record.call || !record.ptrcall) {
        error = "method of " + record.class_name + " needs a name and call functions";
        return false;
    }
    // Only this class's own methods are checked; a method of the same name on a base is allowed,
    // and find_method returns this one first.
    for (const MethodRecord& m : e->methods) {
        if (m.name == record.name) {
            error = "method " + record.class_name + "." + record.name + " is already registered";
            return false;
        }
    }
    e->methods.push_back(record);
    return true;
}

bool ClassDB::unregister_class(std::string_view name, std::string& error) {
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.record.name == name; });
    if (it == entries_.end() || !it->from_extension) {
        error = "class " + std::string(name) + " is not registered by the extension";
        return false;
    }
    for (const Entry& e : entries_) {
        if (e.record.base == name) {
            error = "class " + std::string(name) + " still has the derived class " + e.record.name;
            return false;
        }
    }
    // Erase keeps the remaining entries in order, which extension_classes relies on.
    entries_.erase(it);
    return true;
}

const MethodRecord* ClassDB::find_method(std::string_view class_name, std::string_view name) const {
    for (const Entry* e = find_class(class_name); e; e = find_class(e->record.base)) {
        for (const MethodRecord& m : e->methods) {
            if (m.name == name) return &m;
        }
    }
    return nullptr;
}

std::vector<std::string> ClassDB::extension_classes() const {
    std::vector<std::string> names;
    for (const Entry& e : entries_) {
        if (e.from_extension) names.push_back(e.record.name);
    }
    return names;
}

}  // namespace corvane::engine
