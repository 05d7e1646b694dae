#pragma once
// The binding layer on the extension's side: the engine interface recorded at
// the entry, the error print, and the registration of classes and methods.
//
// A class to be registered names itself with CORVANE_CLASS and provides
//     static void bind_methods(ClassBinder<T>& b);
// which binds each script-callable member function in registration order:
//     b.method<&T::load_content>("load_content", "packs", "seed");
// The parameter and result types and the const flag come from the member
// function's own type; a parameter name count that differs from the arity does
// not compile, and neither does a parameter or result type that is no engine type.
// Engine types in C++: bool, int64_t (int), double (float), String, Vector2,
// Vector2i, Vector3, Color, Array, Dictionary, the Packed*Array types, Ref<T>
// for reference-counted classes and T* for other object classes; void results.
//
// A Variant call converts each argument with `convert` (table in variant.hpp)
// and refuses the call before the body runs when the count differs or an
// argument does not convert. The body runs under a guard: whatever it throws is
// caught, printed through the engine's error print and reported as BodyFailed,
// and the object is left as the body left it. Calls that do not come on the
// engine's main thread are refused.

#include <cstddef>
#include <exception>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "engine/object.hpp"
#include "engine/registry.hpp"

namespace corvane::engine {

/// The engine's interface functions, looked up at the entry.
struct EngineInterface {
    LibraryHandle library = nullptr;
    RegisterClassFn register_class = nullptr;
    RegisterMethodFn register_method = nullptr;
    UnregisterClassFn unregister_class = nullptr;
    PrintErrorFn print_error = nullptr;
    IsMainThreadFn is_main_thread = nullptr;
};

/// Looks up every interface function; false when one is missing.
bool load_interface(GetProcAddress get_proc_address, LibraryHandle library, EngineInterface& out);

/// Makes `interface` the engine that the binding talks to (null: none).
void set_interface(const EngineInterface* interface);
const EngineInterface* current_interface();

/// Prints through the engine's error print (to standard error while no engine is attached).
void print_error(std::string_view message);
/// True on the engine's main thread (and while no engine is attached).
bool on_main_thread();

namespace binding {

// ---------------------------------------------------------------- engine types

template <class T>
inline constexpr bool kNoEngineType = false;

template <class T>
struct EngineType {
    static_assert(kNoEngineType<T>, "not an engine type: use bool, int64_t, double, String, the vectors, "
                                    "Color, Array, Dictionary, a Packed*Array, Ref<T> or an object pointer");
    static TypeInfo info() { return {}; }
};

template <VariantType V>
struct SimpleType {
    static TypeInfo info() { return {V, {}}; }
};

template <> struct EngineType<void> : SimpleType<VariantType::Nil> {};
template <> struct EngineType<bool> : SimpleType<VariantType::Bool> {};
template <> struct EngineType<int64_t> : SimpleType<VariantType::Int> {};
template <> struct EngineType<double> : SimpleType<VariantType::Float> {};
template <> struct EngineType<String> : SimpleType<VariantType::String> {};
template <> struct EngineType<Vector2> : SimpleType<VariantType::Vector2> {};
template <> struct EngineType<Vector2i> : SimpleType<VariantType::Vector2i> {};
template <> struct EngineType<Vector3> : SimpleType<VariantType::Vector3> {};
template <> struct EngineType<Color> : SimpleType<VariantType::Color> {};
template <> struct EngineType<Array> : SimpleType<VariantType::Array> {};
template <> struct EngineType<Dictionary> : SimpleType<VariantType::Dictionary> {};
template <> struct EngineType<PackedByteArray> : SimpleType<VariantType::PackedByteArray> {};
template <> struct EngineType<PackedInt32Array> : SimpleType<VariantType::PackedInt32Array> {};
template <> struct EngineType<PackedInt64Array> : SimpleType<VariantType::PackedInt64Array> {};
template <> struct EngineType<PackedStringArray> : SimpleType<VariantType::PackedStringArray> {};
template <> struct EngineType<PackedVector2Array> : SimpleType<VariantType::PackedVector2Array> {};
template <> struct EngineType<PackedVector3Array> : SimpleType<VariantType::PackedVector3Array> {};

template <class T>
struct EngineType<Ref<T>> {
    static_assert(std::is_base_of_v<RefCounted, T>, "Ref<T> needs a reference-counted class");
    static TypeInfo info() { return {VariantType::Object, std::string(T::static_class_name())}; }
};

template <class T>
    requires std::is_base_of_v<Object, T>
struct EngineType<T*> {
    static_assert(!std::is_base_of_v<RefCounted, T>, "pass reference-counted objects as Ref<T>");
    static TypeInfo info() { return {VariantType::Object, std::string(T::static_class_name())}; }
};

/// Converts a call argument to the parameter type T (see variant.hpp).
template <class T>
bool from_argument(const Variant& v, T& out) {
    return convert(v, out);
}

// Objects: Nil or a null reference give a null object; an object must be of class T.
template <class T>
bool object_argument(const Variant& v, T*& out) {
    if (v.is_nil()) {
        out = nullptr;
        return true;
    }
    if (v.type() != VariantType::Object) return false;
    Object* o = v.as_object();
    if (o && !o->is_class(T::static_class_name())) return false;
    out = static_cast<T*>(o);
    return true;
}

template <class T>
bool from_argument(const Variant& v, Ref<T>& out) {
    T* p = nullptr;
    if (!object_argument(v, p)) return false;
    out = Ref<T>(p);
    return true;
}

template <class T>
    requires std::is_base_of_v<Object, T>
bool from_argument(const Variant& v, T*& out) {
    return object_argument(v, out);
}

// ---------------------------------------------------------------- member functions

template <class C, bool Const, class R, class... A>
struct MethodShape {
    using Class = C;
    using Result = R;
    using Args = std::tuple<std::remove_cvref_t<A>...>;
    static constexpr bool is_const = Const;
    static constexpr size_t arity = sizeof...(A);
    static_assert(((!std::is_lvalue_reference_v<A> || std::is_const_v<std::remove_reference_t<A>>) && ...),
                  "parameters are taken by value or by const reference");

    static std::vector<TypeInfo> param_types() { return {EngineType<std::remove_cvref_t<A>>::info()...}; }
    static TypeInfo result_type() { return EngineType<R>::info(); }
};

template <class F>
struct MethodTraits;
template <class C, class R, class... A>
struct MethodTraits<R (C::*)(A...)> : MethodShape<C, false, R, A...> {};
template <class C, class R, class... A>
struct MethodTraits<R (C::*)(A...) noexcept> : MethodShape<C, false, R, A...> {};
template <class C, class R, class... A>
struct MethodTraits<R (C::*)(A...) const> : MethodShape<C, true, R, A...> {};
template <class C, class R, class... A>
struct MethodTraits<R (C::*)(A...) const noexcept> : MethodShape<C, true, R, A...> {};

/// "Class.method", the prefix of every printed call error.
std::string call_site(const MethodRecord& m);
/// Prints a refusal or failure of a call and fills `error`.
void refuse(const MethodRecord& m, CallError& error, CallErrorKind kind, int32_t argument, int32_t expected,
            std::string_view detail);
/// Prints a failure caught by the guard.
void report_failure(const MethodRecord& m, std::string_view what);

/// Runs `body` under the guard; false when it threw.
template <class Body>
bool guarded(const MethodRecord& m, Body&& body) {
    try {
        body();
        return true;
    } catch (const std::exception& e) {
        report_failure(m, e.what());
    } catch (...) {
        report_failure(m, "unknown failure");
    }
    return false;
}

template <auto F, class Args, size_t... I>
decltype(auto) invoke(Object* self, Args& args, std::index_sequence<I...>) {
    using C = typename MethodTraits<decltype(F)>::Class;
    return std::invoke(F, static_cast<C*>(self), std::move(std::get<I>(args))...);
}

template <auto F>
Variant variant_call(const MethodRecord& m, Object* self, std::span<const Variant> args, CallError& error) {
    using Traits = MethodTraits<decltype(F)>;
    using Args = typename Traits::Args;
    constexpr size_t n = Traits::arity;
    error = CallError{};
    if (!on_main_thread()) {
        refuse(m, error, CallErrorKind::WrongThread, 0, 0, "called off the main thread");
        return {};
    }
    if (!self) {
        refuse(m, error, CallErrorKind::InstanceIsNull, 0, 0, "called without an object");
        return {};
    }
    if (args.size() != n) {
        refuse(m, error, args.size() > n ? CallErrorKind::TooManyArguments : CallErrorKind::TooFewArguments, 0,
               static_cast<int32_t>(n),
               "expected " + std::to_string(n) + " arguments, got " + std::to_string(args.size()));
        return {};
    }
    Variant result;
    bool converted = true;
    const bool ran = guarded(m, [&] {
        Args values;
        size_t bad = n;
        // Convert in order and stop at the first argument that does not convert.
        [&]<size_t... I>(std::index_sequence<I...>) {
            (void)((from_argument(args[I], std::get<I>(values)) || (bad = I, false)) && ...);
        }(std::make_index_sequence<n>{});
        if (bad < n) {
            converted = false;
            const TypeInfo& want = m.params.at(bad).type;
            refuse(m, error, CallErrorKind::InvalidArgument, static_cast<int32_t>(bad),
                   static_cast<int32_t>(want.type),
                   "argument " + std::to_string(bad + 1) + " (" + m.params.at(bad).name + ") cannot be converted from " +
                       std::string(type_name(args[bad].type())) + " to " + want.name());
            return;
        }
        if constexpr (std::is_void_v<typename Traits::Result>) {
            invoke<F>(self, values, std::make_index_sequence<n>{});
        } else {
            result = Variant(invoke<F>(self, values, std::make_index_sequence<n>{}));
        }
    });
    if (!ran) {
        error = CallError{CallErrorKind::BodyFailed, 0, 0};
        return {};
    }
    return converted ? result : Variant();
}

template <auto F>
bool ptr_call(const MethodRecord& m, Object* self, const void* const* args, void* result) {
    using Traits = MethodTraits<decltype(F)>;
    using Args = typename Traits::Args;
    using R = typename Traits::Result;
    CallError error;
    if (!on_main_thread()) {
        refuse(m, error, CallErrorKind::WrongThread, 0, 0, "called off the main thread");
        return false;
    }
    if (!self) {
        refuse(m, error, CallErrorKind::InstanceIsNull, 0, 0, "called without an object");
        return false;
    }
    return guarded(m, [&] {
        auto call = [&]<size_t... I>(std::index_sequence<I...>) -> decltype(auto) {
            using C = typename Traits::Class;
            return std::invoke(F, static_cast<C*>(self),
                               *static_cast<const std::tuple_element_t<I, Args>*>(args[I])...);
        };
        if constexpr (std::is_void_v<R>) {
            call(std::make_index_sequence<Traits::arity>{});
        } else {
            *static_cast<std::remove_cvref_t<R>*>(result) = call(std::make_index_sequence<Traits::arity>{});
        }
    });
}

template <class T>
Object* create_instance() {
    return new T();
}

/// Destroys the native object and default-constructs it again at the same
/// address; the engine's reference count survives. A constructor that throws
/// here ends the process, since the object cannot be left half built.
template <class T>
void recreate_instance(Object* object) noexcept {
    T* self = static_cast<T*>(object);
    uint32_t count = 0;
    if constexpr (std::is_base_of_v<RefCounted, T>) count = self->reference_count();
    self->~T();
    T* fresh = ::new (static_cast<void*>(self)) T();
    if constexpr (std::is_base_of_v<RefCounted, T>) fresh->restore_reference_count(count);
}

}  // namespace binding

/// Registers the methods of class T with the engine, one call per method.
template <class T>
class ClassBinder {
public:
    /// Binds member function F as the script method `name` with the given parameter names.
    template <auto F, class... Names>
    void method(std::string_view name, Names... param_names) {
        using Traits = binding::MethodTraits<decltype(F)>;
        static_assert(std::is_base_of_v<typename Traits::Class, T>, "the method belongs to another class");
        static_assert(sizeof...(Names) == Traits::arity, "one parameter name per parameter");
        static_assert((std::is_convertible_v<Names, std::string_view> && ...), "parameter names are texts");

        MethodRecord record;
        record.class_name = std::string(T::static_class_name());
        record.name = std::string(name);
        const std::vector<TypeInfo> types = Traits::param_types();
        const std::string_view names[] = {std::string_view(param_names)..., std::string_view()};
        for (size_t i = 0; i < Traits::arity; ++i) record.params.push_back({std::string(names[i]), types[i]});
        record.result = Traits::result_type();
        record.flags = Traits::is_const ? (kMethodFlagNormal | kMethodFlagConst) : kMethodFlagNormal;
        record.call = &binding::variant_call<F>;
        record.ptrcall = &binding::ptr_call<F>;

        const EngineInterface* api = current_interface();
        if (!api || !api->register_method(api->library, record)) ok_ = false;
    }

    bool ok() const { return ok_; }

private:
    bool ok_ = true;
};

/// Announces class T (base, create and re-create callbacks, level) and binds its
/// methods. False, with nothing registered, when the engine refused the class
/// or one of its methods.
template <class T>
bool register_class(InitLevel level) {
    const EngineInterface* api = current_interface();
    if (!api) return false;
    ClassRecord record{std::string(T::static_class_name()), std::string(T::base_type::static_class_name()), level,
                       &binding::create_instance<T>, &binding::recreate_instance<T>};
    if (!api->register_class(api->library, record)) return false;
    ClassBinder<T> binder;
    T::bind_methods(binder);
    // A class is registered whole or not at all.
    if (!binder.ok()) {
        api->unregister_class(api->library, record.name);
        return false;
    }
    return true;
}

/// One class of an extension library: its name, its level and how to register it.
struct ClassHook {
    InitLevel level;
    std::string_view name;
    bool (*register_fn)(InitLevel level);
};

template <class T>
constexpr ClassHook class_hook(InitLevel level) {
    return ClassHook{level, T::static_class_name(), &register_class<T>};
}

}  // namespace corvane::engine
