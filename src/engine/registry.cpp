/*
 * Names a method record's type for the engine: Nil reads as void, objects by their class name.
 */
#include "engine/registry.hpp"

namespace corvane::engine {

std::string TypeInfo::name() const {
    if (type == VariantType::Nil) return "void";
    if (type == VariantType::Object) return class_name;
    return std::string(type_name(type));
}

}  // namespace corvane::engine
