#pragma once
// ClassDB: the engine's table of classes and their methods.

#include <string>
#include <string_view>
#include <vector>

#include "engine/registry.hpp"

namespace corvane::engine {

class ClassDB {
public:
    struct Entry {
        ClassRecord record;
        std::vector<MethodRecord> methods;  // in registration order
        bool from_extension = false;
    };

    /// Starts with the engine's own classes Object, RefCounted, Node and Image.
    ClassDB();

    // Each refusal sets `error` to a sentence and changes nothing.
    bool register_class(const ClassRecord& record, std::string& error);
    bool register_method(const MethodRecord& record, std::string& error);
    bool unregister_class(std::string_view name, std::string& error);

    const Entry* find_class(std::string_view name) const;
    /// The method `name` of class `class_name` or of its nearest base that has one.
    const MethodRecord* find_method(std::string_view class_name, std::string_view name) const;
    /// The classes the extension registered, in registration order.
    std::vector<std::string> extension_classes() const;

private:
    Entry* find_mutable(std::string_view name);

    std::vector<Entry> entries_;  // in registration order; a few dozen at most
};

}  // namespace corvane::engine
