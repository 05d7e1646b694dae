#pragma once
// Engine objects: Object, RefCounted (kept alive by references), Node, and the
// Ref<T> handle.
//
// An engine class names itself with CORVANE_CLASS(Name, Base) inside its body;
// that gives the class its engine name and lets the engine test "is this object
// a Name?" without C++ run-time type information, which does not cross the
// boundary of a shared library built with hidden symbols.

#include <cstdint>
#include <string_view>
#include <utility>

#include "engine/variant.hpp"

namespace corvane::engine {

class RefCounted;

/// Declares the engine name and base class of an engine class.
#define CORVANE_CLASS(Name, Base)                                                              \
public:                                                                                        \
    using base_type = Base;                                                                    \
    static constexpr std::string_view static_class_name() { return #Name; }                    \
    std::string_view class_name() const override { return #Name; }                             \
    bool is_class(std::string_view name) const override { return name == #Name || Base::is_class(name); } \
                                                                                               \
private:

/// The root of every engine class.
class Object {
public:
    Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object() = default;

    static constexpr std::string_view static_class_name() { return "Object"; }
    /// The engine name of the object's class.
    virtual std::string_view class_name() const { return "Object"; }
    /// True when the object's class is `name` or derives from it.
    virtual bool is_class(std::string_view name) const { return name == "Object"; }
    /// The object as a RefCounted, or null when it is not reference counted.
    virtual RefCounted* as_ref_counted() { return nullptr; }
};

/// An object that lives while references hold it and is deleted when the last
/// one goes. The count starts at 0; every Ref and every Variant holding the
/// object counts once. Counting is not atomic: objects belong to the main thread.
class RefCounted : public Object {
    CORVANE_CLASS(RefCounted, Object)

public:
    RefCounted* as_ref_counted() override { return this; }

    void reference() { ++count_; }
    /// Drops one reference; true when none is left and the object must be deleted.
    bool unreference() { return --count_ == 0; }
    uint32_t reference_count() const { return count_; }
    /// Restores the count after the engine re-created the object in place.
    void restore_reference_count(uint32_t count) { count_ = count; }

private:
    uint32_t count_ = 0;
};

/// An object of the scene. The stand-in keeps no scene tree: a Node lives until
/// the engine frees it.
class Node : public Object {
    CORVANE_CLASS(Node, Object)
};

/// A counted reference to a RefCounted object of class T (or null).
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(T* object) : p_(object) {
        if (p_) p_->reference();
    }
    Ref(const Ref& other) : Ref(other.p_) {}
    Ref(Ref&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    template <class U>
        requires std::is_convertible_v<U*, T*>
    Ref(const Ref<U>& other) : Ref(other.get()) {}
    Ref& operator=(Ref other) noexcept {
        std::swap(p_, other.p_);
        return *this;
    }
    ~Ref() {
        if (p_ && p_->unreference()) delete p_;
    }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    bool is_null() const { return p_ == nullptr; }

    /// The object held by `v` as a T, or null when `v` holds no object of class T.
    static Ref from_variant(const Variant& v) {
        Object* o = v.as_object();
        return (o && o->is_class(T::static_class_name())) ? Ref(static_cast<T*>(o)) : Ref();
    }

private:
    T* p_ = nullptr;
};

/// A new reference-counted object of class T.
template <class T, class... Args>
Ref<T> make_ref(Args&&... args) {
    return Ref<T>(new T(std::forward<Args>(args)...));
}

}  // namespace corvane::engine
