#pragma once
// Record declarations and the JSON codecs they drive.
//
// A record lists its fields once, in declaration order:
//
//     struct GameDate {
//         std::int64_t hours = 0;
//         static constexpr std::string_view expecting = "struct GameDate";
//         template <class V> void reflect(V& v) { v("hours", hours); }
//     };
//
// Each call `v(key, member, options...)` names one field. The same list drives
// the JSON writer, the JSON reader (object form and positional array form) and
// the content packs' TOML reader. Options:
//   - none: the key is required (an empty std::optional member reads an absent key as none in the
//     object form, but its value must be present, possibly null, in the array form);
//   - `json::dflt`: an absent key (or a missing trailing array value) reads as the value-initialised member;
//   - `json::defaults_to(x)`: likewise with the value x;
//   - `json::skip_none`: the writer leaves the key out when the optional member is empty;
//   - `json::skip_default`: the writer leaves the key out when the member equals its
//     value-initialised state (a flag written only when true).
//
// Unit enumerations provide `enum_names(E)` (found by argument-dependent lookup)
// returning the spellings in value order; they are written as the bare name and
// read from the name or from {"Name":null}. Enumerations with data are
// std::variant of alternatives that each carry `static constexpr std::string_view
// variant_name`: a record alternative is a struct variant ({"Name":{...}}), an
// alternative without fields a unit variant ("Name"), an alternative holding one
// member named `value` a newtype variant ({"Name":value}); the variant index is
// the declaration order.
//
// Keys a record does not declare are skipped on reading, unless the record sets
// `static constexpr bool deny_unknown_fields = true;`: then such a key fails the
// read with "unknown field `x`, expected one of ..." (see `field_names`).
//
// Reading is all or nothing: a failure anywhere refuses the whole value.
//
// `write_sorted` writes the same text with the keys of every record in ascending
// byte order: the form of a document built as a generic JSON value.

#include <algorithm>
#include <array>
#include <concepts>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/id.hpp"
#include "core/json_reader.hpp"
#include "core/json_writer.hpp"
#include "core/result.hpp"

namespace corvane::json {

// ---------------------------------------------------------------------------
// Field options

struct DefaultInit {};
/// An absent key reads as the value-initialised member.
inline constexpr DefaultInit dflt{};

template <class T>
struct DefaultValue {
    T value;
};
/// An absent key reads as the given value.
template <class T>
constexpr DefaultValue<T> defaults_to(T value) {
    return DefaultValue<T>{value};
}

struct SkipNone {};
/// The writer leaves the key out when the optional member holds no value.
inline constexpr SkipNone skip_none{};

template <class O>
struct is_default_option : std::false_type {};
template <>
struct is_default_option<DefaultInit> : std::true_type {};
template <class T>
struct is_default_option<DefaultValue<T>> : std::true_type {};

/// True when the options give the field a default.
template <class... O>
inline constexpr bool has_default = (is_default_option<O>::value || ...);
struct SkipDefault {};
/// The writer leaves the key out when the member equals its value-initialised state.
inline constexpr SkipDefault skip_default{};

template <class... O>
inline constexpr bool has_skip_none = (std::is_same_v<O, SkipNone> || ...);
template <class... O>
inline constexpr bool has_skip_default = (std::is_same_v<O, SkipDefault> || ...);

/// Assigns the default an option list gives (the first default option).
template <class M, class O, class... Rest>
void assign_default(M& member, const O& option, const Rest&... rest) {
    if constexpr (std::is_same_v<O, DefaultInit>) {
        member = M{};
    } else if constexpr (is_default_option<O>::value) {
        member = static_cast<M>(option.value);
    } else {
        assign_default(member, rest...);
    }
}

// ---------------------------------------------------------------------------
// Type traits

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

/// A record: declares `expecting` (its name in error texts) and `reflect`.
template <class T>
concept Record = requires(T& t) {
    { T::expecting } -> std::convertible_to<std::string_view>;
};

/// A record that refuses keys it does not declare.
template <class T>
inline constexpr bool denies_unknown_fields = [] {
    if constexpr (requires { T::deny_unknown_fields; }) return static_cast<bool>(T::deny_unknown_fields);
    else return false;
}();

/// A unit enumeration with a name table.
template <class T>
concept UnitEnum = std::is_enum_v<T> && requires(T t) {
    { enum_names(t) };
};

/// Name of an integer type in error texts ("u16", "i64").
template <class T>
constexpr std::string_view int_name() {
    if constexpr (std::is_same_v<T, bool>) return "a boolean";
    else if constexpr (std::is_same_v<T, std::uint8_t>) return "u8";
    else if constexpr (std::is_same_v<T, std::uint16_t>) return "u16";
    else if constexpr (std::is_same_v<T, std::uint32_t>) return "u32";
    else if constexpr (std::is_same_v<T, std::uint64_t>) return "u64";
    else if constexpr (std::is_same_v<T, std::int8_t>) return "i8";
    else if constexpr (std::is_same_v<T, std::int16_t>) return "i16";
    else if constexpr (std::is_same_v<T, std::int32_t>) return "i32";
    else return "i64";
}

/// "struct X with N elements" (singular for one).
std::string with_elements(std::string_view expecting, std::size_t n);
/// "unknown variant `x`, expected one of `A`, `B`" and its shorter forms for one or two names.
std::string unknown_variant(std::string_view name, std::span<const std::string_view> names);
/// "unknown field `x`, expected one of `A`, `B`".
std::string unknown_field(std::string_view name, std::span<const std::string_view> names);

template <class T, class = void>
struct Codec;

template <class T>
void write(Writer& w, const T& value) {
    Codec<T>::write(w, value);
}

/// A type whose text has a known upper length: its codec's `put` writes it into
/// `max_size` bytes of Writer::room() without checks, so that a key and its value,
/// or a whole array of such values, need one check.
template <class T>
concept Bounded = requires(char* p, const T& v) {
    { Codec<T>::max_size } -> std::convertible_to<std::size_t>;
    { Codec<T>::put(p, v) } -> std::same_as<char*>;
};
template <class T>
void read(Reader& r, T& value) {
    Codec<T>::read(r, value);
}

// ---------------------------------------------------------------------------
// Scalars

template <>
struct Codec<bool> {
    static constexpr std::size_t max_size = 5;
    static char* put(char* p, bool v) { return Writer::put_bool(p, v); }
    static void write(Writer& w, bool v) { w.boolean(v); }
    static void read(Reader& r, bool& v) {
        const int c = r.peek_value();
        if (r.consume("true")) {
            v = true;
        } else if (r.consume("false")) {
            v = false;
        } else if (c == 't') {
            r.eat();
            r.expect_ident("rue");
            v = true;
        } else if (c == 'f') {
            r.eat();
            r.expect_ident("alse");
            v = false;
        } else {
            r.invalid_type("a boolean");
        }
    }
};

/// Reads an integer of type T (range-checked, never through a double).
template <class T>
T read_integer(Reader& r) {
    const int c = r.peek_value();
    if (std::uint64_t u = 0; r.parse_small_uint(u)) {
        if (u > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
            r.invalid_value(Number{Number::Kind::U64, u}.describe(), int_name<T>());
        }
        return static_cast<T>(u);
    }
    if (c != '-' && (c < '0' || c > '9')) r.invalid_type(int_name<T>());
    const Number n = r.parse_number();
    switch (n.kind) {
        case Number::Kind::U64:
            if (n.u > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) r.invalid_value(n.describe(), int_name<T>());
            return static_cast<T>(n.u);
        case Number::Kind::I64:
            if constexpr (std::is_signed_v<T>) {
                if (n.i >= static_cast<std::int64_t>(std::numeric_limits<T>::min())) return static_cast<T>(n.i);
            }
            r.invalid_value(n.describe(), int_name<T>());
        case Number::Kind::F64: break;
    }
    r.invalid_type(n.describe(), int_name<T>());
}

/// The longest decimal text of an integer type, its sign included.
template <class T>
inline constexpr std::size_t max_integer_size =
    static_cast<std::size_t>(std::numeric_limits<T>::digits10) + 1 + (std::is_signed_v<T> ? 1 : 0);

template <class T>
struct Codec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static constexpr std::size_t max_size = max_integer_size<T>;
    static char* put(char* p, T v) {
        if constexpr (std::is_signed_v<T>) return Writer::put_sint(p, v);
        else return Writer::put_uint(p, v);
    }
    static void write(Writer& w, T v) { w.commit(put(w.room(max_size), v)); }
    static void read(Reader& r, T& v) { v = read_integer<T>(r); }
};

/// Reads any JSON number as a double (floats keep the nearest value of their width).
double read_number(Reader& r, std::string_view expected);

template <>
struct Codec<float> {
    static void write(Writer& w, float v) { w.f32(v); }
    static void read(Reader& r, float& v);
};
template <>
struct Codec<double> {
    static void write(Writer& w, double v) { w.f64(v); }
    static void read(Reader& r, double& v) { v = read_number(r, "f64"); }
};

template <>
struct Codec<std::string> {
    static void write(Writer& w, const std::string& v) { w.string(v); }
    static void read(Reader& r, std::string& v) {
        if (r.peek_value() != '"') r.invalid_type("a string");
        v.assign(r.parse_string());
    }
};

template <class Tag, class Rep>
struct Codec<corvane::Id<Tag, Rep>> {
    static constexpr std::size_t max_size = max_integer_size<Rep>;
    static char* put(char* p, corvane::Id<Tag, Rep> v) { return Writer::put_uint(p, v.value); }
    static void write(Writer& w, corvane::Id<Tag, Rep> v) { w.commit(put(w.room(max_size), v)); }
    static void read(Reader& r, corvane::Id<Tag, Rep>& v) { v.value = read_integer<Rep>(r); }
};

// ---------------------------------------------------------------------------
// Containers

template <class T>
struct Codec<std::optional<T>> {
    static constexpr std::size_t max_size = [] {
        if constexpr (Bounded<T>) return std::max(std::size_t{4}, std::size_t{Codec<T>::max_size});
        else return 0;
    }();
    static char* put(char* p, const std::optional<T>& v)
        requires Bounded<T>
    {
        return v ? Codec<T>::put(p, *v) : Writer::put_null(p);
    }
    static void write(Writer& w, const std::optional<T>& v) {
        if (v) json::write(w, *v);
        else w.null();
    }
    static void read(Reader& r, std::optional<T>& v) {
        if (r.peek_value() == 'n') {
            if (r.consume("null")) {
                v.reset();
                return;
            }
            r.eat();
            r.expect_ident("ull");
            v.reset();
            return;
        }
        T value{};
        json::read(r, value);
        v = std::move(value);
    }
};

/// Writes an array of values; values of bounded length take one check for the whole array.
template <class T, class Sequence>
void write_sequence(Writer& w, const Sequence& v) {
    const std::size_t n = v.size();
    if constexpr (Bounded<T>) {
        char* p = w.room(2 + n * (1 + Codec<T>::max_size));
        *p++ = '[';
        for (std::size_t i = 0; i < n; ++i) {
            *p = ',';
            p += i != 0 ? 1 : 0;
            p = Codec<T>::put(p, v[i]);
        }
        *p++ = ']';
        w.commit(p);
    } else {
        w.raw('[');
        for (std::size_t i = 0; i < n; ++i) {
            if (i != 0) w.raw(',');
            json::write(w, v[i]);
        }
        w.raw(']');
    }
}

template <class T>
struct Codec<std::vector<T>> {
    static void write(Writer& w, const std::vector<T>& v) { write_sequence<T>(w, v); }
    static void read(Reader& r, std::vector<T>& v) {
        if (r.peek_value() != '[') r.invalid_type("a sequence");
        r.enter();
        v.clear();
        bool first = true;
        while (r.next_element(first)) {
            if constexpr (std::is_same_v<T, bool>) {
                // std::vector<bool> hands out proxies, not references: read into a plain bool.
                bool flag = false;
                json::read(r, flag);
                v.push_back(flag);
            } else {
                json::read(r, v.emplace_back());
            }
        }
        r.end_array();
        r.leave();
    }
};

/// Fixed-length arrays: "an array of length N".
std::string array_of_length(std::size_t n);

template <class T, std::size_t N>
struct Codec<std::array<T, N>> {
    static void write(Writer& w, const std::array<T, N>& v) { write_sequence<T>(w, v); }
    static void read(Reader& r, std::array<T, N>& v) {
        if (r.peek_value() != '[') r.invalid_type(array_of_length(N));
        r.enter();
        bool first = true;
        for (std::size_t i = 0; i < N; ++i) {
            if (!r.next_element(first)) {
                r.eat();
                r.invalid_length(i, array_of_length(N));
            }
            json::read(r, v[i]);
        }
        r.end_array();
        r.leave();
    }
};

template <class A, class B>
struct Codec<std::pair<A, B>> {
    static void write(Writer& w, const std::pair<A, B>& v) {
        w.raw('[');
        json::write(w, v.first);
        w.raw(',');
        json::write(w, v.second);
        w.raw(']');
    }
    static void read(Reader& r, std::pair<A, B>& v) {
        static constexpr std::string_view expected = "a tuple of size 2";
        if (r.peek_value() != '[') r.invalid_type(expected);
        r.enter();
        bool first = true;
        if (!r.next_element(first)) {
            r.eat();
            r.invalid_length(0, expected);
        }
        json::read(r, v.first);
        if (!r.next_element(first)) {
            r.eat();
            r.invalid_length(1, expected);
        }
        json::read(r, v.second);
        r.end_array();
        r.leave();
    }
};

/// Tuples: an array of exactly their values, "a tuple of size N".
std::string tuple_of_size(std::size_t n);

template <class... T>
struct Codec<std::tuple<T...>> {
    static void write(Writer& w, const std::tuple<T...>& v) {
        w.raw('[');
        std::apply(
            [&w](const auto&... item) {
                bool first = true;
                ((first ? void(first = false) : w.raw(','), json::write(w, item)), ...);
            },
            v);
        w.raw(']');
    }
    static void read(Reader& r, std::tuple<T...>& v) {
        const std::string expected = tuple_of_size(sizeof...(T));
        if (r.peek_value() != '[') r.invalid_type(expected);
        r.enter();
        bool first = true;
        std::size_t index = 0;
        std::apply(
            [&](auto&... item) {
                ((r.next_element(first) ? json::read(r, item) : (r.eat(), r.invalid_length(index, expected)),
                  ++index),
                 ...);
            },
            v);
        r.end_array();
        r.leave();
    }
};

/// Ordered map from text: an object whose keys are written in ascending byte order.
template <class V>
struct Codec<std::map<std::string, V>> {
    static void write(Writer& w, const std::map<std::string, V>& m) {
        w.raw('{');
        bool first = true;
        for (const auto& [k, v] : m) {
            if (!first) w.raw(',');
            first = false;
            w.key(k);
            json::write(w, v);
        }
        w.raw('}');
    }
    static void read(Reader& r, std::map<std::string, V>& m) {
        if (r.peek_value() != '{') r.invalid_type("a map");
        r.enter();
        m.clear();
        bool first = true;
        std::string_view key;
        while (r.next_key(first, key)) {
            std::string k(key);
            r.object_colon();
            V value{};
            json::read(r, value);
            m.insert_or_assign(std::move(k), std::move(value));
        }
        r.end_object();
        r.leave();
    }
};

// ---------------------------------------------------------------------------
// Records

/// Counts the fields of a record.
struct FieldCounter {
    std::size_t count = 0;
    template <class M, class... O>
    void operator()(std::string_view, M&, const O&...) {
        ++count;
    }
};

template <Record T>
std::size_t field_count() {
    static const std::size_t n = [] {
        T t{};
        FieldCounter c;
        t.reflect(c);
        return c.count;
    }();
    return n;
}

/// Collects the keys of a record in declaration order.
struct FieldNames {
    std::vector<std::string_view> names;
    template <class M, class... O>
    void operator()(std::string_view key, M&, const O&...) {
        names.push_back(key);
    }
};

/// The keys of a record in declaration order (the list an unknown-field error names).
template <Record T>
std::span<const std::string_view> field_names() {
    static const std::vector<std::string_view> names = [] {
        T t{};
        FieldNames f;
        t.reflect(f);
        return std::move(f.names);
    }();
    return names;
}

struct FieldWriter {
    Writer& w;
    bool first = true;

    /// A key declared in a record (a literal): its quoted form is stored as it is,
    /// with a value of bounded length in the same room.
    template <std::size_t N, class M, class... O>
    void operator()(const char (&key)[N], const M& member, const O&...) {
        if constexpr (has_skip_none<O...>) {
            if (!member) return;
        }
        if constexpr (has_skip_default<O...>) {
            if (member == M{}) return;
        }
        constexpr std::size_t key_room = 1 + Writer::literal_key_room<N>;
        if constexpr (Bounded<M>) {
            char* p = w.room(key_room + Codec<M>::max_size);
            p = put_separator(p);
            p = Writer::put_key(p, key);
            w.commit(Codec<M>::put(p, member));
        } else if constexpr (std::is_same_v<M, std::string>) {
            if (member.size() > Writer::long_piece) [[unlikely]] {
                char* p = w.room(key_room);
                p = put_separator(p);
                w.commit(Writer::put_key(p, key));
                w.string(member);
                return;
            }
            char* p = w.room(key_room + Writer::string_room(member.size()));
            p = put_separator(p);
            p = Writer::put_key(p, key);
            w.commit(Writer::put_string(p, member));
        } else {
            char* p = w.room(key_room);
            p = put_separator(p);
            w.commit(Writer::put_key(p, key));
            json::write(w, member);
        }
    }

    /// Any other key (escaped as a string).
    template <class M, class... O>
    void operator()(std::string_view key, const M& member, const O&...) {
        if constexpr (has_skip_none<O...>) {
            if (!member) return;
        }
        if constexpr (has_skip_default<O...>) {
            if (member == M{}) return;
        }
        if (!first) w.raw(',');
        first = false;
        w.key(key);
        json::write(w, member);
    }

private:
    char* put_separator(char* p) {
        *p = ',';
        p += first ? 0 : 1;
        first = false;
        return p;
    }
};

/// The fields of a record read so far, by declaration position: one word of
/// bits holds the first 64, and the set grows for a record with more.
class SeenFields {
public:
    bool operator[](std::size_t i) const {
        if (i < 64) return ((first_ >> i) & 1U) != 0;
        return i - 64 < more_.size() && more_[i - 64];
    }
    void set(std::size_t i) {
        if (i < 64) {
            first_ |= std::uint64_t{1} << i;
            return;
        }
        if (i - 64 >= more_.size()) more_.resize(i - 63, false);
        more_[i - 64] = true;
    }

private:
    std::uint64_t first_ = 0;
    std::vector<bool> more_;
};

/// Finds the fields of a record by the keys read from a text: the quoted form of
/// each key, for matching the key a record expects next straight in the text,
/// and a hash table for keys in any other order.
class KeyTable {
public:
    explicit KeyTable(std::span<const std::string_view> names);
    /// The index of the first field named `key`, or -1.
    int find(std::string_view key) const;
    /// Field i's key in quotes, padded for Reader::same_words; empty when the key
    /// would need escapes (it is then only ever found by find()).
    std::string_view quoted(std::size_t i) const {
        return i < quoted_.size() ? quoted_[i] : std::string_view();
    }

private:
    std::span<const std::string_view> names_;
    std::string storage_;                  // the quoted keys, each padded to whole words
    std::vector<std::string_view> quoted_;  // views into storage_
    std::vector<std::int32_t> slots_;      // open addressing by hash: field index, -1 when free
};

template <Record T>
const KeyTable& key_table() {
    static const KeyTable table(field_names<T>());
    return table;
}

/// Reads the value of the field at `target`.
struct FieldAt {
    Reader& r;
    std::size_t target;
    std::size_t index = 0;
    template <class M, class... O>
    void operator()(std::string_view, M& member, const O&...) {
        if (index++ == target) json::read(r, member);
    }
};

/// After the closing brace: defaults for absent keys, the first missing required key fails.
struct FieldCompletion {
    Reader& r;
    const SeenFields& seen;
    std::size_t index = 0;
    template <class M, class... O>
    void operator()(std::string_view name, M& member, const O&... options) {
        if (seen[index++]) return;
        if constexpr (has_default<O...>) {
            assign_default(member, options...);
        } else if constexpr (is_optional<M>::value) {
            member.reset();
        } else {
            r.fail("missing field `" + std::string(name) + "`");
        }
    }
};

/// Reads the positional array form: values in declaration order; only fields with
/// defaults may be left off at the end.
struct FieldByPosition {
    Reader& r;
    std::string_view expecting;
    std::size_t total;
    bool first = true;
    bool ended = false;
    std::size_t index = 0;
    template <class M, class... O>
    void operator()(std::string_view, M& member, const O&... options) {
        const std::size_t i = index++;
        if (!ended && !r.next_element(first)) ended = true;
        if (!ended) {
            json::read(r, member);
            return;
        }
        if constexpr (has_default<O...>) {
            assign_default(member, options...);
        } else {
            r.eat();  // the closing bracket
            r.invalid_length(i, with_elements(expecting, total));
        }
    }
};

template <Record T>
void write_record(Writer& w, const T& value) {
    w.raw('{');
    FieldWriter fw{w};
    const_cast<T&>(value).reflect(fw);  // the writer only reads the members
    w.raw('}');
}

/// Reads the fields of a record from an object whose opening brace was consumed by enter().
template <Record T>
void read_record_object(Reader& r, T& value) {
    const KeyTable& keys = key_table<T>();
    const std::span<const std::string_view> names = field_names<T>();
    SeenFields seen;
    bool first = true;
    // Keys usually come in declaration order: the field after the last one read
    // is tried first, straight against the text.
    std::size_t expected = 0;
    std::string_view key;
    while (true) {
        int index;
        const int got = r.next_key_expecting(first, keys.quoted(expected), key);
        if (got == 0) break;
        if (got == 2) {
            index = static_cast<int>(expected);
        } else {
            index = keys.find(key);
            if (index < 0) {
                if constexpr (denies_unknown_fields<T>) r.fail(unknown_field(key, names));
                r.object_colon();
                r.skip_value();
                continue;
            }
        }
        if (seen[static_cast<std::size_t>(index)]) {
            r.skip_whitespace();
            r.fail("duplicate field `" + std::string(names[static_cast<std::size_t>(index)]) + "`");
        }
        seen.set(static_cast<std::size_t>(index));
        r.object_colon();
        FieldAt at{r, static_cast<std::size_t>(index)};
        value.reflect(at);
        expected = static_cast<std::size_t>(index) + 1;
    }
    r.eat();  // the closing brace
    r.leave();
    FieldCompletion fc{r, seen};
    value.reflect(fc);
}

template <Record T>
void read_record(Reader& r, T& value, std::string_view expecting = T::expecting) {
    const int c = r.peek_value();
    if (c == '{') {
        r.enter();
        read_record_object(r, value);
    } else if (c == '[') {
        r.enter();
        FieldByPosition fp{r, expecting, field_count<T>()};
        value.reflect(fp);
        r.end_array();
        r.leave();
    } else {
        r.invalid_type(expecting);
    }
}

template <Record T>
struct Codec<T> {
    static void write(Writer& w, const T& value) { write_record(w, value); }
    static void read(Reader& r, T& value) { read_record(r, value); }
};

// ---------------------------------------------------------------------------
// Unit enumerations

/// Index of `name` in `names`, or -1.
int find_name(std::span<const std::string_view> names, std::string_view name);

/// Reads a variant name: from a bare string, or from an object {"Name": ...}. Returns
/// the index and whether the object form was used (the colon then consumed).
struct VariantTag {
    int index;
    bool in_object;
};
VariantTag read_variant_tag(Reader& r, std::span<const std::string_view> names);
/// Closes the object form of a variant after its value.
void end_variant_object(Reader& r);

template <UnitEnum E>
struct Codec<E> {
    static void write(Writer& w, E v) {
        const auto& names = enum_names(v);
        w.string(names[static_cast<std::size_t>(v)]);
    }
    static void read(Reader& r, E& v) {
        const auto& names = enum_names(E{});
        // An enumeration that declares names_only(E) refuses a value of another
        // JSON type by its type rather than as a malformed value.
        if constexpr (requires { names_only(E{}); }) {
            const int c = r.peek_value();
            if (c != '"' && c != '{') r.invalid_type("variant identifier");
        }
        const VariantTag tag = read_variant_tag(r, names);
        if (tag.in_object) {
            r.read_null("unit");
            end_variant_object(r);
        }
        v = static_cast<E>(tag.index);
    }
};

// ---------------------------------------------------------------------------
// Enumerations with data

/// An alternative carrying one unnamed value: {"Name":value}.
template <class A>
concept NewtypeAlternative = !Record<A> && requires(A& a) {
    A::variant_name;
    a.value;
};
template <class A>
concept UnitAlternative = !Record<A> && !NewtypeAlternative<A> && requires { A::variant_name; };

template <class... A>
struct Codec<std::variant<A...>> {
    static constexpr std::array<std::string_view, sizeof...(A)> names{A::variant_name...};

    static void write(Writer& w, const std::variant<A...>& v) {
        std::visit(
            [&w](const auto& alt) {
                using Alt = std::decay_t<decltype(alt)>;
                if constexpr (Record<Alt>) {
                    w.raw('{');
                    w.key(Alt::variant_name);
                    write_record(w, alt);
                    w.raw('}');
                } else if constexpr (NewtypeAlternative<Alt>) {
                    w.raw('{');
                    w.key(Alt::variant_name);
                    json::write(w, alt.value);
                    w.raw('}');
                } else {
                    w.string(Alt::variant_name);
                }
            },
            v);
    }

    static void read(Reader& r, std::variant<A...>& v) {
        const VariantTag tag = read_variant_tag(r, names);
        read_alternative<0>(r, v, tag);
        if (tag.in_object) end_variant_object(r);
    }

private:
    template <std::size_t I>
    static void read_alternative(Reader& r, std::variant<A...>& v, const VariantTag& tag) {
        if constexpr (I < sizeof...(A)) {
            if (tag.index != static_cast<int>(I)) return read_alternative<I + 1>(r, v, tag);
            using Alt = std::variant_alternative_t<I, std::variant<A...>>;
            Alt alt{};
            if constexpr (Record<Alt>) {
                if (!tag.in_object) r.invalid_type("unit variant", "struct variant");
                read_record(r, alt);
            } else if constexpr (NewtypeAlternative<Alt>) {
                if (!tag.in_object) r.invalid_type("unit variant", "newtype variant");
                json::read(r, alt.value);
            } else {
                if (tag.in_object) r.read_null("unit");
            }
            v.template emplace<I>(std::move(alt));
        }
    }
};

// ---------------------------------------------------------------------------
// Keys in byte order

// The sorted form of a value: the same text as the writer's, except that the
// keys of every record, nested records included, come in ascending byte order
// instead of declaration order. It is the form of a document built as a
// generic JSON value and written out, produced here straight from the record.

template <class T, class = void>
struct SortedCodec {
    // Scalars, texts, identifiers and enumerations: no keys, the writer's text.
    static void write(Writer& w, const T& value) { Codec<T>::write(w, value); }
};

template <class T>
void write_sorted(Writer& w, const T& value) {
    SortedCodec<T>::write(w, value);
}

/// The declaration positions of a record's fields in ascending byte order of
/// their keys (equal keys keep declaration order).
template <Record T>
std::span<const std::size_t> sorted_field_order() {
    static const std::vector<std::size_t> order = [] {
        const std::span<const std::string_view> names = field_names<T>();
        std::vector<std::size_t> positions(names.size());
        for (std::size_t i = 0; i < positions.size(); ++i) positions[i] = i;
        // std::string_view compares bytes as unsigned char: byte order.
        std::stable_sort(positions.begin(), positions.end(),
                         [&names](std::size_t a, std::size_t b) { return names[a] < names[b]; });
        return positions;
    }();
    return order;
}

/// Writes the field at declaration position `target` with its key, honouring
/// the record's skip options as the writer does.
struct SortedFieldAt {
    Writer& w;
    bool& first;
    std::size_t target;
    std::size_t index = 0;
    template <class M, class... O>
    void operator()(std::string_view key, const M& member, const O&...) {
        if (index++ != target) return;
        if constexpr (has_skip_none<O...>) {
            if (!member) return;
        }
        if constexpr (has_skip_default<O...>) {
            if (member == M{}) return;
        }
        if (!first) w.raw(',');
        first = false;
        w.key(key);
        json::write_sorted(w, member);
    }
};

template <Record T>
struct SortedCodec<T> {
    // One walk of the declaration per field picks that field: no storage, and
    // records are small enough that the walks cost less than gathering would.
    static void write(Writer& w, const T& value) {
        w.raw('{');
        bool first = true;
        for (const std::size_t position : sorted_field_order<T>()) {
            SortedFieldAt at{w, first, position};
            const_cast<T&>(value).reflect(at);  // the writer only reads the members
        }
        w.raw('}');
    }
};

template <class T>
struct SortedCodec<std::optional<T>> {
    static void write(Writer& w, const std::optional<T>& v) {
        if (v) json::write_sorted(w, *v);
        else w.null();
    }
};

template <class T, class Sequence>
void write_sorted_sequence(Writer& w, const Sequence& v) {
    if constexpr (Bounded<T>) {
        write_sequence<T>(w, v);  // values without keys
    } else {
        w.raw('[');
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (i != 0) w.raw(',');
            json::write_sorted(w, v[i]);
        }
        w.raw(']');
    }
}

template <class T>
struct SortedCodec<std::vector<T>> {
    static void write(Writer& w, const std::vector<T>& v) { write_sorted_sequence<T>(w, v); }
};

template <class T, std::size_t N>
struct SortedCodec<std::array<T, N>> {
    static void write(Writer& w, const std::array<T, N>& v) { write_sorted_sequence<T>(w, v); }
};

template <class A, class B>
struct SortedCodec<std::pair<A, B>> {
    static void write(Writer& w, const std::pair<A, B>& v) {
        w.raw('[');
        json::write_sorted(w, v.first);
        w.raw(',');
        json::write_sorted(w, v.second);
        w.raw(']');
    }
};

template <class... T>
struct SortedCodec<std::tuple<T...>> {
    static void write(Writer& w, const std::tuple<T...>& v) {
        w.raw('[');
        std::apply(
            [&w](const auto&... item) {
                bool first = true;
                ((first ? void(first = false) : w.raw(','), json::write_sorted(w, item)), ...);
            },
            v);
        w.raw(']');
    }
};

/// A map's keys are in byte order already; its values are sorted in turn.
template <class V>
struct SortedCodec<std::map<std::string, V>> {
    static void write(Writer& w, const std::map<std::string, V>& m) {
        w.raw('{');
        bool first = true;
        for (const auto& [k, v] : m) {
            if (!first) w.raw(',');
            first = false;
            w.key(k);
            json::write_sorted(w, v);
        }
        w.raw('}');
    }
};

/// A variant's object form has the one key of its name; a record inside is sorted.
template <class... A>
struct SortedCodec<std::variant<A...>> {
    static void write(Writer& w, const std::variant<A...>& v) {
        std::visit(
            [&w](const auto& alt) {
                using Alt = std::decay_t<decltype(alt)>;
                if constexpr (Record<Alt>) {
                    w.raw('{');
                    w.key(Alt::variant_name);
                    SortedCodec<Alt>::write(w, alt);
                    w.raw('}');
                } else if constexpr (NewtypeAlternative<Alt>) {
                    w.raw('{');
                    w.key(Alt::variant_name);
                    json::write_sorted(w, alt.value);
                    w.raw('}');
                } else {
                    w.string(Alt::variant_name);
                }
            },
            v);
    }
};

// ---------------------------------------------------------------------------
// Entry points

/// Appends the compact JSON form of a value.
template <class T>
void append(std::string& out, const T& value) {
    Writer w(out);
    json::write(w, value);
}

/// The compact JSON form of a value.
template <class T>
std::string to_string(const T& value) {
    std::string out;
    append(out, value);
    return out;
}

/// The compact JSON form of a value with the keys of every record in ascending
/// byte order (see write_sorted).
template <class T>
std::string to_sorted_string(const T& value) {
    std::string out;
    {
        Writer w(out);
        json::write_sorted(w, value);
    }
    return out;
}

/// FNV-1a 64 over the compact JSON form of a value followed by zero bytes that fill
/// its last group of eight. The text is hashed as it is written, a small chunk at a
/// time, and never held whole; `scratch` holds the chunk and is reused from call to call.
template <class T>
std::uint64_t padded_hash(const T& value, std::string& scratch) {
    Writer w(hash_text, scratch);
    json::write(w, value);
    return w.padded_hash();
}

/// Reads a value from a whole JSON text (whitespace may surround it).
template <class T>
Result<T, Error> from_string(std::string_view text) {
    try {
        Reader r(text);
        T value{};
        json::read(r, value);
        r.finish();
        return value;
    } catch (Error& e) {
        return Err{std::move(e)};
    }
}

}  // namespace corvane::json
