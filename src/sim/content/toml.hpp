#pragma once
// TOML documents of content packs: the value tree and the typed record reader.
//
// Value tree
// ----------
// `toml::parse(text)` turns one document into a `Table`: an ordered map from key
// to `Value`, keyed and sorted by the bytes of the key. A `Value` is one of
// string, 64-bit signed integer, float (double), boolean, date-time (kept as its
// TOML text, e.g. "1979-05-27" or "1979-05-27T07:32:00Z"), `Array` or `Table`.
// Two values are equal when they are of the same kind and equal value: floats by
// IEEE comparison (NaN equals nothing, 0.0 equals -0.0), an integer never equals
// a float or a string of the same digits. A syntax error (including a key defined
// twice, an integer beyond 64 bits, a text that is not UTF-8 or nesting deeper
// than `max_depth`) is a `SyntaxError` naming the line and the column.
//
// Typed reading
// -------------
// `toml::read<T>(value)` reads a value into T with the same record declarations
// that drive the JSON codecs (`reflect`, see core/json.hpp). The result is the
// value or a `ReadError`, whose `display()` is the message a pack author sees:
// the message text and a line feed, then "in `a.b`" and a line feed when the
// failure lies inside the value of a key (the chain of keys from the record's own
// key down to the failing one; array positions are not part of it).
//
// How each C++ type reads from TOML (the name in quotes is the expectation
// named in "invalid type: ..., expected X"):
//   - std::uint8_t/uint16_t/uint32_t/uint64_t, std::int8_t..int64_t: an integer
//     within the type's range ("u8", "u16", "u32", "u64", "i32", ...). Out of range
//     (negative for unsigned included): "invalid value: integer `n`, expected u8".
//     A float: "invalid type: floating point `1.5`, expected u8".
//   - float (f32), double: a float or an integer, converted to the nearest value.
//   - bool: a boolean ("a boolean").
//   - std::string: a string, or a date-time taken as its text ("a string").
//   - std::vector<T>: an array, each element read as T in order ("a sequence").
//   - std::map<std::string, V>: a table, each value read as V, keys in byte order
//     ("a map"). With V an integer type this is the "table of amounts"; with V =
//     std::string a table of strings (a resource record).
//   - std::optional<T>: an absent key reads as none, a present one as T.
//   - a record (has `expecting` and `reflect`): a table ("struct X"), or an array
//     in the positional form (values in declaration order; trailing keys with a
//     default may be left off). Keys are visited in byte order; the first bad
//     value stops the reading; keys the record does not declare are skipped
//     unless the record sets `static constexpr bool deny_unknown_fields = true;`
//     (then "unknown field `k`, expected one of `a`, `b`, ..."); then absent keys
//     with `json::dflt` / `json::defaults_to(x)` take their default, absent
//     std::optional members are none, and the first absent required key in
//     declaration order fails with "missing field `k`".
//   - a unit enumeration (`enum_names(E)` found by ADL, see core/json.hpp): a string
//     holding one of the spellings (byte for byte), or a table with exactly one
//     key naming a spelling whose value is an empty table or an empty array. Any
//     other string is "unknown variant `x`, expected one of `a`, `b`, `c`"; any
//     value other than a string or table is "invalid type: unit variant, expected
//     string only".
//
// Reading never throws out of `read`; it has no side effects and keeps nothing of
// a value that fails.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"

namespace corvane::content::toml {

/// Kinds of TOML values, in the order of `Value::Data`.
enum class Kind : std::uint8_t { String, Integer, Float, Boolean, DateTime, Array, Table };

/// The TOML type name of a kind: "string", "integer", "float", "boolean",
/// "datetime", "array", "table".
std::string_view kind_name(Kind kind);

/// A TOML date, time or date-time, kept as its text: "1979-05-27",
/// "07:32:00.5", "1979-05-27T07:32:00-07:30". Equal texts mean equal in every part.
struct DateTime {
    std::string text;
    bool operator==(const DateTime&) const = default;
};

class Value;
/// A TOML array: values in document order.
using Array = std::vector<Value>;
/// A TOML table: keys in ascending byte order.
using Table = std::map<std::string, Value, std::less<>>;

/// One TOML value.
class Value {
public:
    using Data = std::variant<std::string, std::int64_t, double, bool, DateTime, Array, Table>;

    Value() : data_(Table{}) {}
    Value(std::string s) : data_(std::move(s)) {}
    Value(const char* s) : data_(std::string(s)) {}
    Value(std::int64_t i) : data_(i) {}
    Value(int i) : data_(static_cast<std::int64_t>(i)) {}
    Value(double f) : data_(f) {}
    Value(bool b) : data_(b) {}
    Value(DateTime d) : data_(std::move(d)) {}
    Value(Array a) : data_(std::move(a)) {}
    Value(Table t) : data_(std::move(t)) {}

    Kind kind() const { return static_cast<Kind>(data_.index()); }
    const Data& data() const { return data_; }
    Data& data() { return data_; }

    // Access by kind: a pointer to the held value, or null when the value is of another kind.
    const std::string* as_string() const { return std::get_if<std::string>(&data_); }
    const std::int64_t* as_integer() const { return std::get_if<std::int64_t>(&data_); }
    const double* as_float() const { return std::get_if<double>(&data_); }
    const bool* as_bool() const { return std::get_if<bool>(&data_); }
    const DateTime* as_date_time() const { return std::get_if<DateTime>(&data_); }
    const Array* as_array() const { return std::get_if<Array>(&data_); }
    Array* as_array() { return std::get_if<Array>(&data_); }
    const Table* as_table() const { return std::get_if<Table>(&data_); }
    Table* as_table() { return std::get_if<Table>(&data_); }

    /// Same kind and equal value (see the top of this file).
    friend bool operator==(const Value& a, const Value& b) { return a.data_ == b.data_; }

private:
    Data data_;
};

/// A TOML syntax error: the full message (naming the line and column) and the position.
struct SyntaxError {
    std::string message;
    std::size_t line = 0;
    std::size_t column = 0;
};

/// Tables and arrays nested deeper than this (counting each key segment of a
/// dotted key or table header twice) make a document a syntax error.
inline constexpr std::size_t max_depth = 256;

/// Largest document `parse` takes: 48 MiB, room for the data of the largest
/// predefined map even where it does not compress. Documents come from other
/// players, so their size is bounded before anything else.
inline constexpr std::size_t max_document_bytes = std::size_t{48} << 20;

/// The parse tree costs one to three hundred bytes per value, so the values a
/// text may describe are bounded by its length: `free_values`, and beyond those
/// one value per `bytes_per_value` bytes of text. The base pack holds a few
/// thousand values, at twenty to a hundred bytes each, so real content stays
/// within the free values; only long runs of short keys, empty tables or
/// one-digit numbers meet the bound.
inline constexpr std::size_t free_values = 262'144;
inline constexpr std::size_t bytes_per_value = 24;
constexpr std::size_t max_values(std::size_t text_bytes) { return free_values + text_bytes / bytes_per_value; }

/// The number of values a document describes as its pre-scan counts them (at
/// most one too many per array), or none when its nesting is too deep to count.
std::optional<std::size_t> count_values(std::string_view text);

/// Parses one TOML 1.1 document. Never throws. A document larger than
/// `max_document_bytes` or describing more than `value_limit` values is a
/// `SyntaxError` without a position: "TOML parse error: the document is larger
/// than 50331648 bytes", "TOML parse error: the document holds more than {n}
/// values".
Result<Table, SyntaxError> parse(std::string_view text, std::size_t value_limit);
/// The same with the limit of a document alone, `max_values(text.size())`.
Result<Table, SyntaxError> parse(std::string_view text);

/// A reading failure: the message and the dotted key path (empty: the value itself failed).
struct ReadError {
    std::string message;
    std::string path;

    /// "message\n" followed by "in `path`\n" when there is a path.
    std::string display() const;
    bool operator==(const ReadError&) const = default;
};

// ---------------------------------------------------------------------------
// The reader's machinery. Record files use `read<T>` below.

namespace detail {

/// Walks a value tree, keeping the chain of keys that leads to the value being read.
class Decoder {
public:
    std::vector<std::string_view> path;

    /// Ends the read with a message and the current key path.
    [[noreturn]] void fail(std::string message) const;
    /// "invalid type: <found>, expected <expected>".
    [[noreturn]] void invalid_type(const Value& found, std::string_view expected) const;
    [[noreturn]] void invalid_type_text(std::string_view found, std::string_view expected) const;
    /// "invalid value: integer `n`, expected <expected>".
    [[noreturn]] void invalid_integer(std::int64_t n, std::string_view expected) const;
    /// "invalid length n, expected <expected>".
    [[noreturn]] void invalid_length(std::size_t n, std::string_view expected) const;
};

/// How a found value appears in an invalid-type message: integer `5`,
/// floating point `2.0`, boolean `true`, string "x" (also for a date-time), sequence, map.
std::string describe(const Value& v);

/// Index of the spelling a unit enumeration value is written as, or the read fails.
std::size_t read_enum_index(Decoder& d, const Value& v, std::span<const std::string_view> names);

template <class T, class = void>
struct Decode;

template <class T>
void decode(Decoder& d, const Value& v, T& out) {
    Decode<T>::read(d, v, out);
}

template <>
struct Decode<bool> {
    static void read(Decoder& d, const Value& v, bool& out) {
        const bool* b = v.as_bool();
        if (b == nullptr) d.invalid_type(v, "a boolean");
        out = *b;
    }
};

template <class T>
struct Decode<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static void read(Decoder& d, const Value& v, T& out) {
        const std::int64_t* i = v.as_integer();
        if (i == nullptr) d.invalid_type(v, json::int_name<T>());
        const std::int64_t n = *i;
        bool fits;
        if constexpr (std::is_signed_v<T>) {
            fits = n >= static_cast<std::int64_t>(std::numeric_limits<T>::min()) &&
                   n <= static_cast<std::int64_t>(std::numeric_limits<T>::max());
        } else {
            fits = n >= 0 && static_cast<std::uint64_t>(n) <= static_cast<std::uint64_t>(std::numeric_limits<T>::max());
        }
        if (!fits) d.invalid_integer(n, json::int_name<T>());
        out = static_cast<T>(n);
    }
};

template <class F>
struct Decode<F, std::enable_if_t<std::is_floating_point_v<F>>> {
    static void read(Decoder& d, const Value& v, F& out) {
        if (const double* f = v.as_float()) {
            out = static_cast<F>(*f);
        } else if (const std::int64_t* i = v.as_integer()) {
            out = static_cast<F>(*i);
        } else {
            d.invalid_type(v, std::is_same_v<F, float> ? "f32" : "f64");
        }
    }
};

template <>
struct Decode<std::string> {
    static void read(Decoder& d, const Value& v, std::string& out) {
        if (const std::string* s = v.as_string()) {
            out = *s;
        } else if (const DateTime* t = v.as_date_time()) {
            out = t->text;
        } else {
            d.invalid_type(v, "a string");
        }
    }
};

template <class T>
struct Decode<std::optional<T>> {
    static void read(Decoder& d, const Value& v, std::optional<T>& out) {
        T value{};
        decode(d, v, value);
        out = std::move(value);
    }
};

template <class T>
struct Decode<std::vector<T>> {
    static void read(Decoder& d, const Value& v, std::vector<T>& out) {
        const Array* a = v.as_array();
        if (a == nullptr) d.invalid_type(v, "a sequence");
        out.clear();
        out.reserve(a->size());
        for (const Value& element : *a) decode(d, element, out.emplace_back());
    }
};

template <class V>
struct Decode<std::map<std::string, V>> {
    static void read(Decoder& d, const Value& v, std::map<std::string, V>& out) {
        const Table* t = v.as_table();
        if (t == nullptr) d.invalid_type(v, "a map");
        out.clear();
        for (const auto& [key, value] : *t) {
            d.path.push_back(key);
            V item{};
            decode(d, value, item);
            d.path.pop_back();
            out.emplace_hint(out.end(), key, std::move(item));
        }
    }
};

template <json::UnitEnum E>
struct Decode<E> {
    static void read(Decoder& d, const Value& v, E& out) {
        const auto& names = enum_names(E{});
        out = static_cast<E>(read_enum_index(d, v, names));
    }
};

/// Reads the field named `key` from its value.
struct FieldByKey {
    Decoder& d;
    std::string_view key;
    const Value& value;
    std::vector<bool>& seen;
    std::size_t index = 0;
    bool found = false;
    template <class M, class... O>
    void operator()(std::string_view name, M& member, const O&...) {
        const std::size_t i = index++;
        if (found || name != key) return;
        found = true;
        seen[i] = true;
        d.path.push_back(name);
        decode(d, value, member);
        d.path.pop_back();
    }
};

/// Defaults for absent keys; the first absent required key fails.
struct FieldCompletion {
    Decoder& d;
    const std::vector<bool>& seen;
    std::size_t index = 0;
    template <class M, class... O>
    void operator()(std::string_view name, M& member, const O&... options) {
        if (seen[index++]) return;
        if constexpr (json::has_default<O...>) {
            json::assign_default(member, options...);
        } else if constexpr (json::is_optional<M>::value) {
            member.reset();
        } else {
            d.fail("missing field `" + std::string(name) + "`");
        }
    }
};

/// The positional form: the i-th value for the i-th field; trailing fields with a default may be left off.
struct FieldByPosition {
    Decoder& d;
    const Array& values;
    std::string_view expecting;
    std::size_t total;
    std::size_t index = 0;
    template <class M, class... O>
    void operator()(std::string_view, M& member, const O&... options) {
        const std::size_t i = index++;
        if (i < values.size()) {
            decode(d, values[i], member);
            return;
        }
        if constexpr (json::has_default<O...>) {
            json::assign_default(member, options...);
        } else {
            d.invalid_length(values.size(), json::with_elements(expecting, total));
        }
    }
};

template <json::Record T>
struct Decode<T> {
    static void read(Decoder& d, const Value& v, T& out) {
        if (const Table* t = v.as_table()) {
            std::vector<bool> seen(json::field_count<T>());
            for (const auto& [key, value] : *t) {
                FieldByKey fk{d, key, value, seen};
                out.reflect(fk);
                if constexpr (json::denies_unknown_fields<T>) {
                    if (!fk.found) d.fail(json::unknown_field(key, json::field_names<T>()));
                }
            }
            FieldCompletion fc{d, seen};
            out.reflect(fc);
        } else if (const Array* a = v.as_array()) {
            const std::size_t total = json::field_count<T>();
            FieldByPosition fp{d, *a, T::expecting, total};
            out.reflect(fp);
            if (a->size() > total) d.invalid_length(a->size(), "fewer elements in array");
        } else {
            d.invalid_type(v, T::expecting);
        }
    }
};

/// Thrown inside the reader only; `read` turns it into its result.
struct Failure {
    ReadError error;
};

}  // namespace detail

/// Reads a value into T by the rules at the top of this file.
template <class T>
Result<T, ReadError> read(const Value& value) {
    try {
        detail::Decoder d;
        T out{};
        detail::decode(d, value, out);
        return out;
    } catch (detail::Failure& f) {
        return Err{std::move(f.error)};
    }
}

}  // namespace corvane::content::toml
