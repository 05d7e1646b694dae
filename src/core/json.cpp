/*
 * Holds the out-of-line parts of the JSON codecs: the texts of the reader's error messages,
 * reading a number as double or float, the hash table that maps a record's keys to field
 * positions, and reading the name of a variant in its bare-string or object form. A KeyTable is
 * built once per record type and consulted by read_record_object for each key that is not the one
 * expected next. read_variant_tag and end_variant_object pair up around the value of the object
 * form.
 */
#include "core/json.hpp"

#include <algorithm>
#include <cmath>

#include "core/hash.hpp"

namespace corvane::json {

// For example ("struct GameDate", 1) gives "struct GameDate with 1 element".
std::string with_elements(std::string_view expecting, std::size_t n) {
    return std::string(expecting) + " with " + std::to_string(n) + (n == 1 ? " element" : " elements");
}

std::string array_of_length(std::size_t n) { return "an array of length " + std::to_string(n); }

std::string tuple_of_size(std::size_t n) { return "a tuple of size " + std::to_string(n); }

namespace {

// Zero names give a fixed text, one gives "`A`", two give "`A` or `B`", three or more "one of `A`,
// `B`, `C`".
std::string one_of(std::span<const std::string_view> names) {
    std::string out;
    switch (names.size()) {
        case 0: return "there are no variants";
        case 1: return "`" + std::string(names[0]) + "`";
        case 2: return "`" + std::string(names[0]) + "` or `" + std::string(names[1]) + "`";
        default: break;
    }
    out = "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i != 0) out += ", ";
        out += '`';
        out += names[i];
        out += '`';
    }
    return out;
}

}  // namespace

std::string unknown_variant(std::string_view name, std::span<const std::string_view> names) {
    return "unknown variant `" + std::string(name) + "`, expected " + one_of(names);
}

std::string unknown_field(std::string_view name, std::span<const std::string_view> names) {
    if (names.empty()) return "unknown field `" + std::string(name) + "`, there are no fields";
    return "unknown field `" + std::string(name) + "`, expected " + one_of(names);
}

double read_number(Reader& r, std::string_view expected) {
    const int c = r.peek_value();
    // Only a minus sign or a digit may start a number; any other value fails as the wrong type,
    // named by `expected`.
    if (c != '-' && (c < '0' || c > '9')) r.invalid_type(expected);
    const Number n = r.parse_number();
    switch (n.kind) {
        // Integers above 2^53 become the nearest double, not always the exact value.
        case Number::Kind::U64: return static_cast<double>(n.u);
        case Number::Kind::I64: return static_cast<double>(n.i);
        case Number::Kind::F64: break;
    }
    return n.f;
}

void Codec<float>::read(Reader& r, float& v) {
    const int c = r.peek_value();
    if (c != '-' && (c < '0' || c > '9')) r.invalid_type("f32");
    const Number n = r.parse_number();
    switch (n.kind) {
        case Number::Kind::U64: v = static_cast<float>(n.u); return;
        case Number::Kind::I64: v = static_cast<float>(n.i); return;
        case Number::Kind::F64: break;
    }
    v = static_cast<float>(n.f);
    // A number beyond the 32-bit range would become an infinity, which the writer
    // can only write as null: refuse it rather than accept a value that cannot be
    // saved again.
    if (std::isinf(v)) r.invalid_value(n.describe(), "f32");
}

KeyTable::KeyTable(std::span<const std::string_view> names) : names_(names) {
    // The slot count is a power of two, at least 8 and at least twice the names, so at most half
    // the slots are filled and every probe reaches a free slot; 5 names give 16 slots.
    std::size_t slot_count = 8;
    while (slot_count < 2 * names.size()) slot_count *= 2;
    slots_.assign(slot_count, -1);
    std::vector<std::size_t> offsets(names.size(), std::string::npos);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string_view name = names[i];
        if (find(name) >= 0) continue;  // a repeated key always finds its first field
        // Linear probing from the hash; the mask wraps the search past the last slot.
        for (std::size_t s = fnv1a64(name) & (slot_count - 1);; s = (s + 1) & (slot_count - 1)) {
            if (slots_[s] < 0) {
                slots_[s] = static_cast<std::int32_t>(i);
                break;
            }
        }
        // Matched straight in the text only when the quoted key is read back as
        // this very key: printable ASCII without quote or backslash.
        const bool plain = std::all_of(name.begin(), name.end(), [](char c) {
            return c >= 0x20 && c < 0x7f && c != '"' && c != '\\';
        });
        if (!plain) continue;
        offsets[i] = storage_.size();
        storage_ += '"';
        storage_ += name;
        storage_ += '"';
        // Zero bytes pad the storage to a multiple of eight, so each quoted key starts on a word:
        // "id" quoted is 4 bytes, and 7 - (4 + 7) % 8 = 4 more make 8.
        storage_.append(7 - (storage_.size() + 7) % 8, '\0');
    }
    // The views are taken only after storage_ is complete, because appending could move its buffer
    // and leave earlier views dangling.
    quoted_.resize(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (offsets[i] != std::string::npos) quoted_[i] = std::string_view(storage_).substr(offsets[i], names[i].size() + 2);
    }
}

int KeyTable::find(std::string_view key) const {
    const std::size_t mask = slots_.size() - 1;
    // An empty slot ends the search: the key is not in the table.
    for (std::size_t s = fnv1a64(key) & mask;; s = (s + 1) & mask) {
        const int i = slots_[s];
        if (i < 0) return -1;
        if (names_[static_cast<std::size_t>(i)] == key) return i;
    }
}

int find_name(std::span<const std::string_view> names, std::string_view name) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) return static_cast<int>(i);
    }
    return -1;
}

// The bare-string form ends with the name; the object form leaves the reader inside the object
// after its colon, with the value still to read and end_variant_object still to call.
VariantTag read_variant_tag(Reader& r, std::span<const std::string_view> names) {
    const int c = r.peek_value();
    if (c == '"') {
        const std::string_view name = r.parse_string();
        const int index = find_name(names, name);
        if (index < 0) r.fail(unknown_variant(name, names));
        return {index, false};
    }
    if (c != '{') r.fail_peek("expected value");
    r.enter();
    const int k = r.peek();
    if (k != '"') {
        // A negative peek means the input ended; any other first character is not a name.
        if (k < 0) r.fail_peek("EOF while parsing a value");
        r.invalid_type("variant identifier");
    }
    const std::string_view name = r.parse_string();
    const int index = find_name(names, name);
    if (index < 0) r.fail(unknown_variant(name, names));
    r.object_colon();
    return {index, true};
}

void end_variant_object(Reader& r) {
    r.leave();
    // The object form holds exactly one key, so anything after the value but the closing brace
    // fails the read.
    const int c = r.peek();
    if (c == '}') {
        r.eat();
        return;
    }
    if (c < 0) r.fail("EOF while parsing an object");
    r.fail("expected value");
}

}  // namespace corvane::json
