#pragma once
// The engine's values: Variant and the types it holds.
//
// A Variant holds exactly one of the types listed in VariantType. int, bool and
// float are distinct: an integer is never a bool, and a whole float is not an
// int until a conversion says so. Containers have value semantics (copying an
// Array copies its elements), which is all the extension needs.
//
// Text form of a value (`to_text`), used wherever the engine turns a value into
// a String:
//   Nil                 <null>
//   bool                true / false
//   int                 decimal digits, with a minus sign when negative
//   float               the shortest decimal that reads back to the same double;
//                       ".0" is appended when that text is a whole number without
//                       an exponent (1.0, -3.0, 0.5, 1e+20); inf, -inf, nan
//   String              the text itself
//   Vector2, Vector3    (x, y) / (x, y, z), components as float text (1.0, 2.5)
//   Vector2i            (x, y) in decimal
//   Color               (r, g, b, a), components as float text
//   Array, packed       [a, b, c]; elements in text form, Strings inside
//                       containers in double quotes (not escaped)
//   Dictionary          { key: value, key: value } in insertion order, Strings
//                       quoted as in arrays; the empty Dictionary is {}
//   Object              <ClassName>, or <null> for a null reference
//
// Conversions (`convert`), used for the arguments of a Variant call and by method
// bodies that read values the engine hands them. A conversion either yields a
// value of the target type or refuses; it never invents a value.
//   bool                bool only (an int is not a bool)
//   int                 int; a float that is finite, whole and inside the 64-bit range
//   float               float; int (to the nearest double)
//   String              String only
//   Vector2             Vector2; Vector2i
//   Vector2i            Vector2i; Vector2 whose components are whole and inside 32 bits
//   Vector3, Color      themselves only
//   Array               Array; every packed array (its elements become Variants)
//   Dictionary          Dictionary only
//   PackedByteArray     itself; an Array whose every element converts to an int in 0..255
//   PackedInt32Array    itself; PackedInt64Array and Array when every element
//                       converts to an int inside the 32-bit range
//   PackedInt64Array    itself; PackedInt32Array; an Array whose every element converts to int
//   PackedStringArray   itself; an Array of Strings
//   PackedVector2Array  itself; an Array whose every element converts to Vector2
//   PackedVector3Array  itself; an Array of Vector3
//   objects             (in calls) Nil or a null reference as a null object; an
//                       object of the declared class or of a class derived from it
// Nil converts to no other type.

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace corvane::engine {

class Object;
class RefCounted;
class Variant;

using String = std::string;

/// 2D vector of 32-bit floats.
struct Vector2 {
    float x = 0.0f;
    float y = 0.0f;
    bool operator==(const Vector2&) const = default;
};

/// 2D vector of 32-bit integers.
struct Vector2i {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const Vector2i&) const = default;
};

/// 3D vector of 32-bit floats.
struct Vector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    bool operator==(const Vector3&) const = default;
};

/// Colour with 32-bit float components, 0..1 for ordinary colours.
struct Color {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;
    bool operator==(const Color&) const = default;

    /// The HTML colour notation: an optional "#", then 3 (RGB), 4 (RGBA),
    /// 6 (RRGGBB) or 8 (RRGGBBAA) hexadecimal digits of either case. A single
    /// digit d stands for the byte d * 17; a byte b becomes the component b / 255;
    /// alpha is 1 when not given. Any other text is refused (nullopt).
    static std::optional<Color> from_html(std::string_view text);
};

using PackedByteArray = std::vector<uint8_t>;
using PackedInt32Array = std::vector<int32_t>;
using PackedInt64Array = std::vector<int64_t>;
using PackedStringArray = std::vector<String>;
using PackedVector2Array = std::vector<Vector2>;
using PackedVector3Array = std::vector<Vector3>;

// Array and Dictionary hold vectors of Variant, which is complete only after
// them. Every member that needs the element type (size, iteration, copy, move,
// destruction) is therefore declared here and defined after Variant, at the end
// of this file; defining it in the class would instantiate the vector's members
// for an incomplete type, which some compilers reject.

/// An ordered list of Variants.
class Array {
public:
    using iterator = std::vector<Variant>::iterator;
    using const_iterator = std::vector<Variant>::const_iterator;

    Array();
    Array(std::initializer_list<Variant> items);
    Array(const Array& other);
    Array(Array&& other) noexcept;
    Array& operator=(const Array& other);
    Array& operator=(Array&& other) noexcept;
    ~Array();

    size_t size() const;
    bool empty() const;
    void push_back(Variant value);
    Variant& operator[](size_t i);
    const Variant& operator[](size_t i) const;
    iterator begin();
    iterator end();
    const_iterator begin() const;
    const_iterator end() const;

    bool operator==(const Array& other) const;

private:
    std::vector<Variant> items_;
};

/// A map from Variant keys to Variant values that keeps insertion order.
/// Setting a key that is already present replaces its value in place. Keys
/// compare by type and value (the int 1 and the float 1.0 are different keys).
/// Lookups go through a hash index, so building a large Dictionary stays linear.
class Dictionary {
public:
    struct Entry;
    using const_iterator = std::vector<Entry>::const_iterator;

    Dictionary();
    Dictionary(std::initializer_list<std::pair<Variant, Variant>> entries);
    Dictionary(const Dictionary& other);
    Dictionary(Dictionary&& other) noexcept;
    Dictionary& operator=(const Dictionary& other);
    Dictionary& operator=(Dictionary&& other) noexcept;
    ~Dictionary();

    size_t size() const;
    bool empty() const;
    /// Sets `key` to `value`; a new key goes to the end, an existing one keeps its place.
    void set(Variant key, Variant value);
    /// The value of `key`, inserting Nil at the end when the key is new.
    Variant& operator[](const Variant& key);
    /// The value of `key`, or null when absent.
    const Variant* find(const Variant& key) const;
    bool has(const Variant& key) const { return find(key) != nullptr; }
    /// The value of `key`, or `fallback` when absent.
    Variant get(const Variant& key, const Variant& fallback) const;

    const Variant& key_at(size_t i) const;
    const Variant& value_at(size_t i) const;
    const_iterator begin() const;
    const_iterator end() const;

    /// Equal when both hold the same entries in the same order.
    bool operator==(const Dictionary& other) const;

private:
    size_t lookup(const Variant& key, uint64_t hash) const;
    size_t insert(Variant key, Variant value);
    void rebuild_index();

    std::vector<Entry> entries_;
    // Open-addressing index: entry position + 1, 0 for an empty slot; its size is
    // a power of two at least twice the entry count.
    std::vector<uint32_t> slots_;
};

/// A reference to an engine object, held by a Variant. A reference-counted object
/// stays alive while a reference holds it; any other object is referenced
/// without ownership: it lives until the engine frees it, and afterwards the
/// reference may still be copied and destroyed but not followed.
class ObjectRef {
public:
    ObjectRef() = default;
    explicit ObjectRef(Object* object);
    ObjectRef(const ObjectRef& other);
    ObjectRef(ObjectRef&& other) noexcept;
    ObjectRef& operator=(ObjectRef other) noexcept;
    ~ObjectRef();

    Object* get() const { return object_; }
    bool operator==(const ObjectRef& other) const { return object_ == other.object_; }

private:
    Object* object_ = nullptr;
    RefCounted* counted_ = nullptr;  // the same object when it is reference counted
};

/// The types a Variant can hold, in the order of Variant's alternatives.
enum class VariantType : uint8_t {
    Nil,
    Bool,
    Int,
    Float,
    String,
    Vector2,
    Vector2i,
    Vector3,
    Color,
    Array,
    Dictionary,
    PackedByteArray,
    PackedInt32Array,
    PackedInt64Array,
    PackedStringArray,
    PackedVector2Array,
    PackedVector3Array,
    Object,
};

/// The engine's name of a type ("int", "float", "String", "PackedInt32Array", ...).
std::string_view type_name(VariantType type);

class Variant {
public:
    using Storage = std::variant<std::monostate, bool, int64_t, double, String, Vector2, Vector2i, Vector3,
                                 Color, Array, Dictionary, PackedByteArray, PackedInt32Array, PackedInt64Array,
                                 PackedStringArray, PackedVector2Array, PackedVector3Array, ObjectRef>;

    Variant() = default;
    Variant(bool value) : v_(value) {}
    /// Any integer becomes an int; an unsigned 64-bit value keeps its bits.
    template <class I>
        requires(std::is_integral_v<I> && !std::is_same_v<I, bool>)
    Variant(I value) : v_(static_cast<int64_t>(value)) {}
    template <class F>
        requires std::is_floating_point_v<F>
    Variant(F value) : v_(static_cast<double>(value)) {}
    Variant(const char* text) : v_(String(text)) {}
    Variant(std::string_view text) : v_(String(text)) {}
    Variant(String text) : v_(std::move(text)) {}
    Variant(Vector2 value) : v_(value) {}
    Variant(Vector2i value) : v_(value) {}
    Variant(Vector3 value) : v_(value) {}
    Variant(Color value) : v_(value) {}
    Variant(Array value);
    Variant(Dictionary value);
    Variant(PackedByteArray value) : v_(std::move(value)) {}
    Variant(PackedInt32Array value) : v_(std::move(value)) {}
    Variant(PackedInt64Array value) : v_(std::move(value)) {}
    Variant(PackedStringArray value) : v_(std::move(value)) {}
    Variant(PackedVector2Array value) : v_(std::move(value)) {}
    Variant(PackedVector3Array value) : v_(std::move(value)) {}
    /// An object reference (of type Object even when `object` is null).
    Variant(Object* object) : v_(ObjectRef(object)) {}
    /// An object reference from a Ref<T>.
    template <class R>
        requires requires(const R& r) {
            { r.get() } -> std::convertible_to<Object*>;
        }
    Variant(const R& ref) : Variant(static_cast<Object*>(ref.get())) {}

    Variant(const Variant& other);
    Variant(Variant&& other) noexcept;
    Variant& operator=(const Variant& other);
    Variant& operator=(Variant&& other) noexcept;
    ~Variant();

    VariantType type() const { return static_cast<VariantType>(v_.index()); }
    bool is_nil() const { return type() == VariantType::Nil; }

    /// The held value when it is exactly of type T (no conversion), else null.
    template <class T>
    const T* get_if() const { return std::get_if<T>(&v_); }
    template <class T>
    T* get_if() { return std::get_if<T>(&v_); }
    /// The referenced object when the Variant holds an object reference, else null.
    Object* as_object() const;

    const Storage& storage() const { return v_; }

    /// Same type and equal value; a float NaN equals itself so that it can be a key.
    bool operator==(const Variant& other) const;

private:
    Storage v_;
};

/// The text form of a value (see the top of this file).
String to_text(const Variant& value);

/// Hash consistent with Variant equality.
uint64_t hash_value(const Variant& value);

struct Dictionary::Entry {
    Variant key;
    Variant value;
};

// Conversions of the table at the top of this file; each returns false and leaves
// `out` unspecified when the value does not convert.
bool convert(const Variant& v, bool& out);
bool convert(const Variant& v, int64_t& out);
bool convert(const Variant& v, double& out);
bool convert(const Variant& v, String& out);
bool convert(const Variant& v, Vector2& out);
bool convert(const Variant& v, Vector2i& out);
bool convert(const Variant& v, Vector3& out);
bool convert(const Variant& v, Color& out);
bool convert(const Variant& v, Array& out);
bool convert(const Variant& v, Dictionary& out);
bool convert(const Variant& v, PackedByteArray& out);
bool convert(const Variant& v, PackedInt32Array& out);
bool convert(const Variant& v, PackedInt64Array& out);
bool convert(const Variant& v, PackedStringArray& out);
bool convert(const Variant& v, PackedVector2Array& out);
bool convert(const Variant& v, PackedVector3Array& out);

/// The converted value, or nullopt when `v` does not convert to T.
template <class T>
std::optional<T> convert_to(const Variant& v) {
    T out{};
    if (!convert(v, out)) return std::nullopt;
    return out;
}

// ---------------------------------------------------------------- Array and Dictionary members
// Defined here, where Variant and Dictionary::Entry are complete (see above Array).

inline Array::Array() = default;
inline Array::Array(const Array& other) = default;
inline Array::Array(Array&& other) noexcept = default;
inline Array& Array::operator=(const Array& other) = default;
inline Array& Array::operator=(Array&& other) noexcept = default;
inline Array::~Array() = default;

inline size_t Array::size() const { return items_.size(); }
inline bool Array::empty() const { return items_.empty(); }
inline Array::iterator Array::begin() { return items_.begin(); }
inline Array::iterator Array::end() { return items_.end(); }
inline Array::const_iterator Array::begin() const { return items_.begin(); }
inline Array::const_iterator Array::end() const { return items_.end(); }

inline Dictionary::Dictionary() = default;
inline Dictionary::Dictionary(const Dictionary& other) = default;
inline Dictionary::Dictionary(Dictionary&& other) noexcept = default;
inline Dictionary& Dictionary::operator=(const Dictionary& other) = default;
inline Dictionary& Dictionary::operator=(Dictionary&& other) noexcept = default;
inline Dictionary::~Dictionary() = default;

inline size_t Dictionary::size() const { return entries_.size(); }
inline bool Dictionary::empty() const { return entries_.empty(); }
inline Dictionary::const_iterator Dictionary::begin() const { return entries_.cbegin(); }
inline Dictionary::const_iterator Dictionary::end() const { return entries_.cend(); }

}  // namespace corvane::engine
