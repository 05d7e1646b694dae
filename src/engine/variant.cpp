/*
 * Implements the engine's value types: HTML colour parsing, Array and Dictionary storage, counted
 * object references, Variant equality, hashing, text form and conversions. Dictionary keeps its
 * entries in insertion order in one vector and finds them through an open-addressing slot index
 * fed by hash_value. hash_value therefore has to agree with Variant equality, including its NaN
 * and -0 rules. to_text walks a value with a visitor that recurses through append_text for
 * container elements and quotes Strings only when they are nested. The convert overloads build on
 * exact-type reads and int range checks, and the packed-array conversions reuse them element by
 * element.
 */
#include "engine/variant.hpp"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>

#include "engine/object.hpp"

namespace corvane::engine {

// ---------------------------------------------------------------- Color

namespace {

// Value of one hexadecimal digit of either case, or -1 for any other character; from_html uses it
// both to validate and to decode.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<Color> Color::from_html(std::string_view text) {
    // Only one leading '#' is dropped, so "##fff" keeps a '#' and fails the digit check below.
    if (!text.empty() && text.front() == '#') text.remove_prefix(1);
    const size_t n = text.size();
    // Length alone picks the form; an empty string or a lone "#" has length 0 and is refused.
    if (n != 3 && n != 4 && n != 6 && n != 8) return std::nullopt;
    // Every character is checked before decoding, so the loop below never sees -1.
    for (char c : text) {
        if (hex_digit(c) < 0) return std::nullopt;
    }
    const bool short_form = n <= 4;
    // The 4- and 8-digit forms carry alpha; otherwise alpha keeps the 1.0 preset in c.
    const size_t channels = (n == 4 || n == 8) ? 4 : 3;
    std::array<float, 4> c = {0.0f, 0.0f, 0.0f, 1.0f};
    for (size_t i = 0; i < channels; ++i) {
        // A short-form digit d gives d * 17 (f gives 255, 8 gives 136); the long form reads pairs,
        // so "ff8000" gives 255, 128, 0, which is 1.0, about 0.502 and 0.0.
        int byte = short_form ? hex_digit(text[i]) * 17 : hex_digit(text[2 * i]) * 16 + hex_digit(text[2 * i + 1]);
        c[i] = static_cast<float>(byte) / 255.0f;
    }
    return Color{c[0], c[1], c[2], c[3]};
}

// ---------------------------------------------------------------- Array

Array::Array(std::initializer_list<Variant> items) : items_(items) {}

void Array::push_back(Variant value) { items_.push_back(std::move(value)); }
// Indexing goes through at(), so an index past the end throws std::out_of_range instead of reading
// beyond the vector.
Variant& Array::operator[](size_t i) { return items_.at(i); }
const Variant& Array::operator[](size_t i) const { return items_.at(i); }
// Compares element by element through Variant's ==, so order matters and a NaN float element
// equals itself.
bool Array::operator==(const Array& other) const { return items_ == other.items_; }

// ---------------------------------------------------------------- Dictionary

Dictionary::Dictionary(std::initializer_list<std::pair<Variant, Variant>> entries) {
    // Going through set means a repeated key in the list keeps its first position and takes the
    // last value.
    for (const auto& [key, value] : entries) set(key, value);
}

// Returns the key's entry position, or entries_.size() as the not-found marker; the caller
// supplies the key's hash_value.
size_t Dictionary::lookup(const Variant& key, uint64_t hash) const {
    // Before the first insertion there is no index at all.
    if (slots_.empty()) return entries_.size();
    // slots_.size() is a power of two, so masking is the same as taking the remainder.
    const size_t mask = slots_.size() - 1;
    // Linear probing. The loop ends because insert keeps at least half of the slots empty, so an
    // absent key always reaches a 0 slot.
    for (size_t s = hash & mask;; s = (s + 1) & mask) {
        const uint32_t slot = slots_[s];
        if (slot == 0) return entries_.size();
        // Slots store position + 1, which leaves 0 free to mark an empty slot.
        if (entries_[slot - 1].key == key) return slot - 1;
    }
}

void Dictionary::rebuild_index() {
    // Picks the smallest power of two, at least 8, that is at least twice the entry count plus
    // one: 5 entries need 12, which gives 16.
    size_t capacity = 8;
    while (capacity < 2 * (entries_.size() + 1)) capacity *= 2;
    // The whole index is rebuilt from entries_; this is also how the table gets its first
    // allocation.
    slots_.assign(capacity, 0);
    const size_t mask = capacity - 1;
    for (size_t i = 0; i < entries_.size(); ++i) {
        // Re-inserts every entry in order, each probing forward to the next free slot.
        size_t s = hash_value(entries_[i].key) & mask;
        while (slots_[s] != 0) s = (s + 1) & mask;
        slots_[s] = static_cast<uint32_t>(i + 1);
    }
}

size_t Dictionary::insert(Variant key, Variant value) {
    entries_.push_back(Entry{std::move(key), std::move(value)});
    // Rebuild once the entry count passes half the slots. The first insertion (0 slots) makes 8,
    // and the fifth (10 > 8) grows the table to 16. Otherwise the new entry is probed into the
    // existing table.
    if (2 * entries_.size() > slots_.size()) {
        rebuild_index();
    } else {
        const size_t mask = slots_.size() - 1;
        size_t s = hash_value(entries_.back().key) & mask;
        while (slots_[s] != 0) s = (s + 1) & mask;
        // After the push_back above, entries_.size() is the new entry's position + 1.
        slots_[s] = static_cast<uint32_t>(entries_.size());
    }
    return entries_.size() - 1;
}

void Dictionary::set(Variant key, Variant value) {
    // An existing key is overwritten in place and keeps its insertion position; a new key is
    // appended.
    const size_t i = lookup(key, hash_value(key));
    if (i < entries_.size()) {
        entries_[i].value = std::move(value);
    } else {
        insert(std::move(key), std::move(value));
    }
}

Variant& Dictionary::operator[](const Variant& key) {
    size_t i = lookup(key, hash_value(key));
    // A new key gets Nil. The returned reference points into entries_, so a later insertion that
    // grows the vector can move it.
    if (i == entries_.size()) i = insert(key, Variant());
    return entries_[i].value;
}

// Returns null when the key is absent; otherwise, as with operator[], the pointer refers into
// entries_.
const Variant* Dictionary::find(const Variant& key) const {
    const size_t i = lookup(key, hash_value(key));
    return i < entries_.size() ? &entries_[i].value : nullptr;
}

// Returns a copy, either of the stored value or of fallback.
Variant Dictionary::get(const Variant& key, const Variant& fallback) const {
    const Variant* v = find(key);
    return v ? *v : fallback;
}

// Positions follow insertion order, and at() throws std::out_of_range past the end.
const Variant& Dictionary::key_at(size_t i) const { return entries_.at(i).key; }
const Variant& Dictionary::value_at(size_t i) const { return entries_.at(i).value; }

bool Dictionary::operator==(const Dictionary& other) const {
    // Order-sensitive: the same pairs inserted in another order compare unequal, matching the
    // order-sensitive Dictionary hash below.
    if (entries_.size() != other.entries_.size()) return false;
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (!(entries_[i].key == other.entries_[i].key) || !(entries_[i].value == other.entries_[i].value)) {
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------- ObjectRef

ObjectRef::ObjectRef(Object* object) : object_(object), counted_(object ? object->as_ref_counted() : nullptr) {
    // counted_ is set only when as_ref_counted returns the object, and only then is the count
    // raised; any other object is held without a count.
    if (counted_) counted_->reference();
}

ObjectRef::ObjectRef(const ObjectRef& other) : object_(other.object_), counted_(other.counted_) {
    // The copy takes its own count on the same counted object.
    if (counted_) counted_->reference();
}

// The source is left holding two nulls, so its destructor releases nothing and the count stays
// unchanged.
ObjectRef::ObjectRef(ObjectRef&& other) noexcept
    : object_(std::exchange(other.object_, nullptr)), counted_(std::exchange(other.counted_, nullptr)) {}

// Copy-and-swap: other arrives as a copy or a move, takes this reference's old pointers, and
// releases them when it is destroyed on return.
ObjectRef& ObjectRef::operator=(ObjectRef other) noexcept {
    std::swap(object_, other.object_);
    std::swap(counted_, other.counted_);
    return *this;
}

ObjectRef::~ObjectRef() {
    // Deletes the object when unreference returns true; objects without a count are never deleted
    // here.
    if (counted_ && counted_->unreference()) delete counted_;
}

// ---------------------------------------------------------------- Variant

Variant::Variant(Array value) : v_(std::move(value)) {}
Variant::Variant(Dictionary value) : v_(std::move(value)) {}
Variant::Variant(const Variant& other) = default;
Variant::Variant(Variant&& other) noexcept = default;
Variant& Variant::operator=(const Variant& other) = default;
Variant& Variant::operator=(Variant&& other) noexcept = default;
Variant::~Variant() = default;

// Returns null both for a non-object Variant and for an object reference holding null.
Object* Variant::as_object() const {
    const ObjectRef* r = std::get_if<ObjectRef>(&v_);
    return r ? r->get() : nullptr;
}

bool Variant::operator==(const Variant& other) const {
    // Different alternatives are never equal, so the int 1 and the float 1.0 differ.
    if (v_.index() != other.v_.index()) return false;
    // For floats, NaN equals NaN so that a NaN key can be found in a Dictionary; every other type
    // uses its own ==.
    if (const double* a = std::get_if<double>(&v_)) {
        const double b = std::get<double>(other.v_);
        return *a == b || (std::isnan(*a) && std::isnan(b));
    }
    return v_ == other.v_;
}

std::string_view type_name(VariantType type) {
    // Indexed by VariantType and listed in its order; at() throws std::out_of_range for a value
    // outside the 18 entries.
    static constexpr std::array<std::string_view, 18> names = {
        "Nil",        "bool",
        "int",        "float",
        "String",     "Vector2",
        "Vector2i",   "Vector3",
        "Color",      "Array",
        "Dictionary", "PackedByteArray",
        "PackedInt32Array", "PackedInt64Array",
        "PackedStringArray", "PackedVector2Array",
        "PackedVector3Array", "Object",
    };
    return names.at(static_cast<size_t>(type));
}

// ---------------------------------------------------------------- hashing

namespace {

// The offset basis and prime of 64-bit FNV-1a, which bytes applies one byte at a time.
constexpr uint64_t kFnvOffset = 0xcbf29ce484222325ULL;
constexpr uint64_t kFnvPrime = 0x100000001b3ULL;

struct Hasher {
    uint64_t h = kFnvOffset;

    void bytes(const void* data, size_t n) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * kFnvPrime;
    }
    // Feeds the eight bytes of v in the machine's byte order.
    void u64(uint64_t v) { bytes(&v, sizeof v); }
    // Equal floats hash alike: -0 as 0, every NaN as one NaN.
    void f64(double v) {
        if (v == 0.0) v = 0.0;
        if (std::isnan(v)) v = std::numeric_limits<double>::quiet_NaN();
        u64(std::bit_cast<uint64_t>(v));
    }
    // A float component widens to double first, so it hashes the same bytes as the equal double.
    void f32(float v) { f64(v); }

    void value(std::monostate) {}
    void value(bool v) { u64(v ? 1 : 0); }
    void value(int64_t v) { u64(static_cast<uint64_t>(v)); }
    void value(double v) { f64(v); }
    // The length goes in first, so in a PackedStringArray ["ab", "c"] and ["a", "bc"] feed
    // different data.
    void value(const String& v) {
        u64(v.size());
        bytes(v.data(), v.size());
    }
    void value(Vector2 v) { f32(v.x), f32(v.y); }
    // Components are hashed as zero-extended 32-bit patterns, so -1 feeds 0xffffffff.
    void value(Vector2i v) { u64(static_cast<uint32_t>(v.x)), u64(static_cast<uint32_t>(v.y)); }
    void value(Vector3 v) { f32(v.x), f32(v.y), f32(v.z); }
    void value(Color v) { f32(v.r), f32(v.g), f32(v.b), f32(v.a); }
    void value(const Array& v) {
        u64(v.size());
        // Each element contributes its full hash_value, so nested containers hash recursively.
        for (const Variant& e : v) u64(hash_value(e));
    }
    void value(const Dictionary& v) {
        u64(v.size());
        // Keys and values are fed in insertion order, consistent with Dictionary's order-sensitive
        // equality.
        for (const auto& [key, val] : v) u64(hash_value(key)), u64(hash_value(val));
    }
    template <class T>
    void value(const std::vector<T>& v) {
        u64(v.size());
        for (const T& e : v) value(e);
    }
    void value(uint8_t v) { u64(v); }
    void value(int32_t v) { u64(static_cast<uint32_t>(v)); }
    // Hashes the address, matching ObjectRef equality by address.
    void value(const ObjectRef& v) { u64(reinterpret_cast<uintptr_t>(v.get())); }
};

}  // namespace

uint64_t hash_value(const Variant& value) {
    Hasher h;
    // The alternative's index goes in first, so the int 1 and the float 1.0 hash differently and
    // Nil hashes its index alone.
    h.u64(value.storage().index());
    std::visit([&](const auto& v) { h.value(v); }, value.storage());
    return h.h;
}

// ---------------------------------------------------------------- text form

namespace {

void append_float(String& out, double v) {
    if (std::isnan(v)) {
        out += "nan";
        return;
    }
    if (std::isinf(v)) {
        out += v < 0 ? "-inf" : "inf";
        return;
    }
    char buf[64];
    // to_chars without a format gives the shortest text that reads back to the same double, such
    // as "0.5" for 0.5 and "1e+20" for 1e20.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    std::string_view text(buf, static_cast<size_t>(end - buf));
    out += text;
    // A whole number without an exponent gets ".0", so 3.0 prints as "3.0" and stays distinct from
    // the int 3.
    if (text.find_first_of(".e") == std::string_view::npos) out += ".0";
}

// A float32 component prints the shortest text of the float itself, not of its
// double widening (0.1f prints 0.1, not 0.10000000149011612).
void append_float32(String& out, float v) {
    // NaN and the infinities widen to double and print as nan, inf or -inf through append_float.
    if (std::isnan(v) || std::isinf(v)) {
        append_float(out, v);
        return;
    }
    char buf[64];
    // The float overload of to_chars gives the shortest text for the float itself.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    std::string_view text(buf, static_cast<size_t>(end - buf));
    out += text;
    if (text.find_first_of(".e") == std::string_view::npos) out += ".0";
}

// Declared ahead because TextWriter recurses into it for container elements.
void append_text(String& out, const Variant& v, bool nested);

// Visitor for every Variant alternative; nested says whether the value sits inside a container,
// where Strings get quotes.
struct TextWriter {
    String& out;
    bool nested;

    void operator()(std::monostate) { out += "<null>"; }
    void operator()(bool v) { out += v ? "true" : "false"; }
    void operator()(int64_t v) { out += std::to_string(v); }
    void operator()(double v) { append_float(out, v); }
    void operator()(const String& v) {
        if (nested) out += '"';
        out += v;
        if (nested) out += '"';
    }
    void operator()(Vector2 v) { floats({v.x, v.y}); }
    // Integer components print in decimal, without the ".0" of float vectors.
    void operator()(Vector2i v) { out += "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ")"; }
    void operator()(Vector3 v) { floats({v.x, v.y, v.z}); }
    void operator()(Color v) { floats({v.r, v.g, v.b, v.a}); }
    void operator()(const Array& v) { list(v); }
    void operator()(const Dictionary& v) {
        if (v.empty()) {
            out += "{}";
            return;
        }
        out += "{ ";
        bool first = true;
        // Entries come out in insertion order, and keys and values both use the nested form, so
        // String keys are quoted.
        for (const auto& [key, value] : v) {
            if (!first) out += ", ";
            first = false;
            append_text(out, key, true);
            out += ": ";
            append_text(out, value, true);
        }
        out += " }";
    }
    template <class T>
    void operator()(const std::vector<T>& v) { list(v); }
    void operator()(const ObjectRef& v) {
        // A null reference prints as <null>, the same as Nil.
        if (!v.get()) {
            out += "<null>";
            return;
        }
        out += "<";
        out += v.get()->class_name();
        out += ">";
    }

    // Vector2, Vector3 and Color components arrive as floats, so append_float32 prints them
    // without the digits added by double widening.
    void floats(std::initializer_list<float> values) {
        out += "(";
        bool first = true;
        for (float f : values) {
            if (!first) out += ", ";
            first = false;
            append_float32(out, f);
        }
        out += ")";
    }
    template <class List>
    void list(const List& v) {
        out += "[";
        bool first = true;
        for (const auto& e : v) {
            if (!first) out += ", ";
            first = false;
            append_text(out, Variant(e), true);
        }
        out += "]";
    }
};

void append_text(String& out, const Variant& v, bool nested) { std::visit(TextWriter{out, nested}, v.storage()); }

}  // namespace

String to_text(const Variant& value) {
    String out;
    // The top level is not nested, so a bare String comes back without quotes.
    append_text(out, value, false);
    return out;
}

// ---------------------------------------------------------------- conversions

namespace {

template <class T>
bool exact(const Variant& v, T& out) {
    if (const T* p = v.get_if<T>()) {
        out = *p;
        return true;
    }
    return false;
}

// The range check runs after a full int conversion, so the float 3.0 passes as 3 while 3.5 is
// refused.
bool int_in(const Variant& v, int64_t lo, int64_t hi, int64_t& out) { return convert(v, out) && out >= lo && out <= hi; }

// Converts an Array element by element with `each`.
template <class T, class F>
bool from_array(const Variant& v, std::vector<T>& out, F each) {
    const Array* a = v.get_if<Array>();
    if (!a) return false;
    out.clear();
    out.reserve(a->size());
    for (const Variant& e : *a) {
        T item{};
        if (!each(e, item)) return false;
        out.push_back(std::move(item));
    }
    return true;
}

template <class T>
bool int_element(const Variant& e, T& item) {
    int64_t i = 0;
    if (!int_in(e, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), i)) return false;
    item = static_cast<T>(i);
    return true;
}

}  // namespace

bool convert(const Variant& v, bool& out) { return exact(v, out); }

bool convert(const Variant& v, int64_t& out) {
    if (exact(v, out)) return true;
    if (const double* d = v.get_if<double>()) {
        // -2^63 is exact in a double; 2^63 is the first value past the range.
        if (!std::isfinite(*d) || std::trunc(*d) != *d || *d < -9223372036854775808.0 ||
            *d >= 9223372036854775808.0) {
            return false;
        }
        // Inside the range the cast is exact, so -4.0 becomes -4, while 1.5 and 1e19 were refused
        // above.
        out = static_cast<int64_t>(*d);
        return true;
    }
    return false;
}

bool convert(const Variant& v, double& out) {
    if (exact(v, out)) return true;
    if (const int64_t* i = v.get_if<int64_t>()) {
        // Rounds to the nearest double, so 2^53 + 1 becomes 2^53.
        out = static_cast<double>(*i);
        return true;
    }
    return false;
}

bool convert(const Variant& v, String& out) { return exact(v, out); }

bool convert(const Variant& v, Vector2& out) {
    if (exact(v, out)) return true;
    if (const Vector2i* p = v.get_if<Vector2i>()) {
        out = Vector2{static_cast<float>(p->x), static_cast<float>(p->y)};
        return true;
    }
    return false;
}

bool convert(const Variant& v, Vector2i& out) {
    if (exact(v, out)) return true;
    if (const Vector2* p = v.get_if<Vector2>()) {
        int64_t x = 0;
        int64_t y = 0;
        // Each component goes through the int conversion, so (1.0, -2.0) gives (1, -2), while
        // (0.5, 0.0) or a component past 32 bits is refused.
        if (!int_in(Variant(p->x), INT32_MIN, INT32_MAX, x) || !int_in(Variant(p->y), INT32_MIN, INT32_MAX, y)) {
            return false;
        }
        out = Vector2i{static_cast<int32_t>(x), static_cast<int32_t>(y)};
        return true;
    }
    return false;
}

bool convert(const Variant& v, Vector3& out) { return exact(v, out); }
bool convert(const Variant& v, Color& out) { return exact(v, out); }

bool convert(const Variant& v, Array& out) {
    if (exact(v, out)) return true;
    // Visits every alternative, but only the packed arrays convert; a Dictionary, Nil or scalar
    // returns false.
    return std::visit(
        [&](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, PackedByteArray> || std::is_same_v<T, PackedInt32Array> ||
                          std::is_same_v<T, PackedInt64Array> || std::is_same_v<T, PackedStringArray> ||
                          std::is_same_v<T, PackedVector2Array> || std::is_same_v<T, PackedVector3Array>) {
                out = Array();
                // Each packed element becomes a Variant: bytes and int32 values become ints, and
                // Strings stay Strings.
                for (const auto& e : value) out.push_back(Variant(e));
                return true;
            } else {
                return false;
            }
        },
        v.storage());
}

bool convert(const Variant& v, Dictionary& out) { return exact(v, out); }

bool convert(const Variant& v, PackedByteArray& out) {
    return exact(v, out) || from_array(v, out, int_element<uint8_t>);
}

bool convert(const Variant& v, PackedInt32Array& out) {
    if (exact(v, out)) return true;
    if (const PackedInt64Array* p = v.get_if<PackedInt64Array>()) {
        out.clear();
        for (int64_t i : *p) {
            // An out-of-range value refuses the whole array, and out keeps what was pushed before
            // it.
            if (i < INT32_MIN || i > INT32_MAX) return false;
            out.push_back(static_cast<int32_t>(i));
        }
        return true;
    }
    return from_array(v, out, int_element<int32_t>);
}

bool convert(const Variant& v, PackedInt64Array& out) {
    if (exact(v, out)) return true;
    if (const PackedInt32Array* p = v.get_if<PackedInt32Array>()) {
        // Every int32 value fits when widened to int64.
        out.assign(p->begin(), p->end());
        return true;
    }
    // Array elements use the int conversion, so whole floats such as 2.0 are accepted.
    return from_array(v, out, [](const Variant& e, int64_t& item) { return convert(e, item); });
}

bool convert(const Variant& v, PackedStringArray& out) {
    // Elements must be Strings exactly.
    return exact(v, out) || from_array(v, out, [](const Variant& e, String& item) { return exact(e, item); });
}

bool convert(const Variant& v, PackedVector2Array& out) {
    // Elements may also be Vector2i, through the Vector2 conversion.
    return exact(v, out) || from_array(v, out, [](const Variant& e, Vector2& item) { return convert(e, item); });
}

bool convert(const Variant& v, PackedVector3Array& out) {
    // Elements must be exactly Vector3; no other element type is accepted.
    return exact(v, out) || from_array(v, out, [](const Variant& e, Vector3& item) { return exact(e, item); });
}

}  // namespace corvane::engine
