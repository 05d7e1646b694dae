#pragma once
// Result<T, E>: the value of a fallible operation, or its error.
//
// Expected failures (a bad save, a refused command, a malformed pack) travel as
// values; nothing is thrown across a library boundary.

#include <cassert>
#include <type_traits>
#include <utility>
#include <variant>

namespace corvane {

/// Wraps an error so that Result<T, E> can be built from it even when T and E coincide.
template <class E>
struct Err {
    E error;
};
template <class E>
Err(E) -> Err<E>;

/// Marker value for Result<void-like> operations.
struct Ok {
    bool operator==(const Ok&) const = default;
};

template <class T, class E>
class [[nodiscard]] Result {
public:
    Result(const T& value) : v_(std::in_place_index<0>, value) {}
    Result(T&& value) : v_(std::in_place_index<0>, std::move(value)) {}
    template <class F>
        requires std::is_constructible_v<E, F&&>
    Result(Err<F>&& err) : v_(std::in_place_index<1>, std::move(err.error)) {}
    template <class F>
        requires std::is_constructible_v<E, const F&>
    Result(const Err<F>& err) : v_(std::in_place_index<1>, err.error) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { assert(ok()); return std::get<0>(v_); }
    const T& value() const& { assert(ok()); return std::get<0>(v_); }
    T&& value() && { assert(ok()); return std::get<0>(std::move(v_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    E& error() & { assert(!ok()); return std::get<1>(v_); }
    const E& error() const& { assert(!ok()); return std::get<1>(v_); }
    E&& error() && { assert(!ok()); return std::get<1>(std::move(v_)); }

    bool operator==(const Result&) const = default;

private:
    std::variant<T, E> v_;
};

}  // namespace corvane
