#pragma once
// What the engine and an extension library exchange: initialization levels, the
// class and method registration records, call errors, the interface functions
// the extension looks up by name, and the signature of the exported entry.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/variant.hpp"

namespace corvane::engine {

/// The stages in which the engine starts up; classes are registered at one of them.
enum class InitLevel : int32_t {
    Core = 0,
    Servers = 1,
    Scene = 2,
    Editor = 3,
};
inline constexpr int32_t kInitLevelCount = 4;

/// Whether the level is one of the four above (the engine passes plain integers).
constexpr bool valid_level(InitLevel level) {
    const auto i = static_cast<int32_t>(level);
    return i >= 0 && i < kInitLevelCount;
}

/// The level's place in a per-level array; only for a valid level.
constexpr size_t level_index(InitLevel level) { return static_cast<size_t>(level); }

/// An engine type in a method record: a Variant type, and for objects the class.
/// A result type of Nil means the method returns nothing ("void").
struct TypeInfo {
    VariantType type = VariantType::Nil;
    std::string class_name;  // only for VariantType::Object

    /// The engine's name of the type: "int", "PackedInt32Array", "Image", "void", ...
    std::string name() const;
    bool operator==(const TypeInfo&) const = default;
};

struct ParamInfo {
    std::string name;
    TypeInfo type;
    bool operator==(const ParamInfo&) const = default;
};

/// Method flags as the engine numbers them.
inline constexpr uint32_t kMethodFlagNormal = 1;
inline constexpr uint32_t kMethodFlagConst = 4;

enum class CallErrorKind : uint8_t {
    Ok,
    InvalidMethod,     // no method of that name on the object's class
    InvalidArgument,   // `argument` does not convert to `expected` (a VariantType)
    TooManyArguments,  // `expected` is the number of parameters
    TooFewArguments,   // `expected` is the number of parameters
    InstanceIsNull,    // the call had no object
    WrongThread,       // the call did not come on the main thread
    BodyFailed,        // the body failed; the guard ended the call
};

/// The outcome of a Variant call besides its value.
struct CallError {
    CallErrorKind kind = CallErrorKind::Ok;
    int32_t argument = 0;  // index of the refused argument (InvalidArgument)
    int32_t expected = 0;  // see CallErrorKind
    bool ok() const { return kind == CallErrorKind::Ok; }
};

class Object;
struct MethodRecord;

/// Calls the method with Variant arguments; the binding converts and checks them.
using VariantCallFn = Variant (*)(const MethodRecord& method, Object* self, std::span<const Variant> args,
                                  CallError& error);
/// Calls the method with typed arguments: args[i] points at a value of exactly the
/// declared C++ parameter type and `result` at one of the result type (unused for
/// void). Returns false when the call was refused or its body failed.
using PtrCallFn = bool (*)(const MethodRecord& method, Object* self, const void* const* args, void* result);

/// One script-callable method, as the extension announces it.
struct MethodRecord {
    std::string class_name;
    std::string name;
    std::vector<ParamInfo> params;  // in call order
    TypeInfo result;
    uint32_t flags = kMethodFlagNormal;  // kMethodFlagNormal, plus kMethodFlagConst for const methods
    VariantCallFn call = nullptr;
    PtrCallFn ptrcall = nullptr;
};

/// Builds a new object of the class.
using CreateFn = Object* (*)();
/// Rebuilds the native part of an existing object of the class in place, by default
/// construction, after the library was reloaded.
using RecreateFn = void (*)(Object* object);

/// One engine class, as the extension announces it.
struct ClassRecord {
    std::string name;
    std::string base;
    InitLevel level = InitLevel::Scene;
    CreateFn create = nullptr;
    RecreateFn recreate = nullptr;
};

/// The engine's handle of a loaded library, passed back to every interface function.
using LibraryHandle = void*;

// Interface functions the extension looks up by these names.
inline constexpr const char* kRegisterClassName = "classdb_register_class";
inline constexpr const char* kRegisterMethodName = "classdb_register_method";
inline constexpr const char* kUnregisterClassName = "classdb_unregister_class";
inline constexpr const char* kPrintErrorName = "print_error";
inline constexpr const char* kIsMainThreadName = "is_main_thread";

using RegisterClassFn = bool (*)(LibraryHandle library, const ClassRecord& record);
using RegisterMethodFn = bool (*)(LibraryHandle library, const MethodRecord& record);
using UnregisterClassFn = void (*)(LibraryHandle library, std::string_view name);
using PrintErrorFn = void (*)(LibraryHandle library, std::string_view message);
using IsMainThreadFn = bool (*)(LibraryHandle library);

using InterfaceFunction = void (*)();
/// Looks up an interface function by name; null when the engine has none of that name.
using GetProcAddress = InterfaceFunction (*)(const char* name);

/// Filled in by the entry: the lowest level the library needs and its callbacks,
/// which the engine calls with one level at a time (initialize in rising order,
/// deinitialize in falling order).
struct Initialization {
    InitLevel minimum_level = InitLevel::Core;
    void* userdata = nullptr;
    void (*initialize)(void* userdata, InitLevel level) = nullptr;
    void (*deinitialize)(void* userdata, InitLevel level) = nullptr;
};

/// The exported entry of an extension library.
using EntryFunction = bool (*)(GetProcAddress get_proc_address, LibraryHandle library,
                               Initialization* initialization);

}  // namespace corvane::engine
