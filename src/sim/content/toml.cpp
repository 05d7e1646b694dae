// TOML parsing with toml++ (the only file that includes it) and the non-template
// parts of the typed reader.

#include "sim/content/toml.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <new>

// These settings must precede the include to take effect: with exceptions off, toml++ reports
// failure through the returned parse_result rather than by throwing, so `parse` tests the result;
// header-only builds the library inside this file; the unreleased-features switch turns on syntax
// beyond TOML 1.0.
#define TOML_EXCEPTIONS 0
#define TOML_HEADER_ONLY 1
#define TOML_ENABLE_UNRELEASED_FEATURES 1
#include <toml++/toml.h>

namespace corvane::content::toml {

// Each Kind has a case; the text after the switch is reached only by a value outside the
// enumerators.
std::string_view kind_name(Kind kind) {
    switch (kind) {
        case Kind::String: return "string";
        case Kind::Integer: return "integer";
        case Kind::Float: return "float";
        case Kind::Boolean: return "boolean";
        case Kind::DateTime: return "datetime";
        case Kind::Array: return "array";
        case Kind::Table: return "table";
    }
    return "value";
}

// Example: message "missing field `x`" with path "a.b" gives "missing field `x`\nin `a.b`\n"; with
// an empty path only the first line appears.
std::string ReadError::display() const {
    std::string out = message;
    out += '\n';
    if (!path.empty()) {
        out += "in `";
        out += path;
        out += "`\n";
    }
    return out;
}

namespace {

// ---------------------------------------------------------------------------
// Positions

/// Line (1-based) and column (1-based, in code points) of a byte offset.
std::pair<std::size_t, std::size_t> position_of(std::string_view text, std::size_t offset) {
    // Both counts start at 1 and advance per byte up to `offset`, clamped to the text's length, so
    // an offset past the end reports the position of the end.
    std::size_t line = 1;
    std::size_t column = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            ++line;
            column = 1;
        } else if ((c & 0xC0) != 0x80) {
            ++column;
        }
    }
    return {line, column};
}

// The message carries the position in its first line and the description in its second, each
// ending in a line feed; line and column are also kept as numbers.
SyntaxError syntax_error(std::size_t line, std::size_t column, std::string_view what) {
    std::string message = "TOML parse error at line " + std::to_string(line) + ", column " + std::to_string(column) + "\n";
    message += what;
    message += '\n';
    return SyntaxError{std::move(message), line, column};
}

// ---------------------------------------------------------------------------
// Nesting check before parsing
//
// The parser recurses once per level of nesting, and while it limits nested
// arrays and inline tables itself, a dotted key or table header with thousands
// of segments nests without limit and would exhaust the stack. This scan follows
// the structure of the document closely enough to bound the depth of the tree it
// describes: each key segment counts as two levels (it may open an array of
// tables as well as a table), each array or inline table as one. A document that
// is not well-formed may be misjudged; the parser then reports its real fault.

/// Byte offset just past a string starting at `i` (at its opening quote).
std::size_t skip_string(std::string_view s, std::size_t i) {
    // A basic string is one opened with a double quote; only basic strings take backslash escapes.
    // A triple opening quote marks a multi-line string.
    const char quote = s[i];
    const bool basic = quote == '"';
    const bool multi = s.substr(i, 3) == std::string_view(basic ? "\"\"\"" : "'''");
    std::size_t j = i + (multi ? 3 : 1);
    while (j < s.size()) {
        const char c = s[j];
        if (basic && c == '\\') {
            // The escaped byte is skipped whatever it is, so \" does not close the string; if this
            // passes the end, the loop ends and the caller's loop test stops the scan.
            j += 2;
            continue;
        }
        // An unclosed single-line string ends at the line feed, returned unconsumed so the caller
        // still sees the line end.
        if (!multi && c == '\n') return j;
        if (c == quote) {
            if (!multi) return j + 1;
            if (s.substr(j, 3) == std::string_view(basic ? "\"\"\"" : "'''")) {
                j += 3;
                // Up to two quotes right before the closing delimiter belong to the content.
                for (int extra = 0; extra < 2 && j < s.size() && s[j] == quote; ++extra) ++j;
                return j;
            }
        }
        ++j;
    }
    return j;
}

/// Byte offset where the document's nesting first passes max_depth, or npos.
std::size_t too_deep_at(std::string_view s) {
    // A Frame is one open array or inline table: `table` tells which, `depth` is the depth of the
    // container's own value; elements or keys inside count from it.
    enum class State : std::uint8_t { LineStart, Header, AfterHeader, Key, Value };
    struct Frame {
        bool table;
        std::size_t depth;
    };
    std::vector<Frame> stack;
    State state = State::LineStart;
    std::size_t table_depth = 0;  // of the table the last header opened
    std::size_t key_base = 0;     // of the table the key being read belongs to
    std::size_t segments = 0;     // of the key or header being read
    bool array_header = false;
    std::size_t depth = 0;  // of the value being read
    std::size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        // Strings and comments are skipped in every state, so a dot or bracket inside a quoted key
        // or string value never counts as structure.
        if (c == '"' || c == '\'') {
            i = skip_string(s, i);
            continue;
        }
        // The line feed ending the comment is left for the switch, which needs it to end the line.
        if (c == '#') {
            while (i < s.size() && s[i] != '\n') ++i;
            continue;
        }
        switch (state) {
            case State::LineStart:
                if (c == '[') {
                    // Example: [[a.b]] sets array_header and skips both brackets; the header then
                    // counts 2 segments.
                    array_header = i + 1 < s.size() && s[i + 1] == '[';
                    state = State::Header;
                    segments = 1;
                    i += array_header ? 2 : 1;
                    continue;
                }
                // Blank space at the start of a line leaves the state unchanged.
                if (c == ' ' || c == '\t' || c == '\r' || c == '\n') break;
                state = State::Key;
                key_base = table_depth;
                segments = 1;
                // No ++i: the same byte is examined again in the Key state, so a leading '.' or
                // '=' counts.
                continue;  // the byte starts the key
            case State::Header:
                if (c == '.') {
                    ++segments;
                } else if (c == ']') {
                    // Example: [a.b.c] gives 2*3 = 6; [[a.b]] gives 2*2+1 = 5, the extra level
                    // being the array of tables.
                    table_depth = 2 * segments + (array_header ? 1 : 0);
                    if (table_depth > max_depth) return i;
                    state = State::AfterHeader;
                } else if (c == '\n') {
                    state = State::LineStart;
                }
                break;
            case State::AfterHeader:
                if (c == '\n') state = State::LineStart;
                break;
            case State::Key:
                if (c == '.') {
                    ++segments;
                } else if (c == '=') {
                    // Keys under a header count from that header's depth: with [a.b.c] (depth 6),
                    // x.y = gives 6 + 2*2 = 10.
                    depth = key_base + 2 * segments;
                    if (depth > max_depth) return i;
                    state = State::Value;
                } else if (c == '}' && !stack.empty() && stack.back().table) {
                    depth = stack.back().depth;  // an empty inline table, or one after a trailing comma
                    stack.pop_back();
                    state = State::Value;
                } else if (c == '\n' && stack.empty()) {
                    state = State::LineStart;
                }
                break;
            case State::Value:
                switch (c) {
                    case '[':
                        // The frame keeps the array's own depth; its elements sit one level
                        // deeper.
                        stack.push_back({false, depth});
                        if (++depth > max_depth) return i;
                        break;
                    case '{':
                        stack.push_back({true, depth});
                        // Only the table's own level is checked here; its keys add 2 per segment
                        // when their '=' is reached, counted from this depth.
                        if (depth + 1 > max_depth) return i;
                        key_base = depth;
                        segments = 1;
                        state = State::Key;
                        break;
                    // In an array the comma resets the depth to that of an element, undoing any
                    // rise from the previous element; in an inline table it starts the next key.
                    case ',':
                        if (stack.empty()) break;
                        if (stack.back().table) {
                            key_base = stack.back().depth;
                            segments = 1;
                            state = State::Key;
                        } else {
                            depth = stack.back().depth + 1;
                        }
                        break;
                    // Brackets are not matched to the frame's kind; a mismatch only happens in a
                    // malformed document, which the parser then reports.
                    case ']':
                    case '}':
                        if (stack.empty()) break;
                        depth = stack.back().depth;
                        stack.pop_back();
                        break;
                    case '\n':
                        // Arrays may span lines, so a line feed ends the value only when no array
                        // or inline table is open.
                        if (stack.empty()) state = State::LineStart;
                        break;
                    default: break;
                }
                break;
        }
        ++i;
    }
    return std::string_view::npos;
}

// ---------------------------------------------------------------------------
// Conversion of the parser's tree

void append_2(std::string& out, unsigned v) {
    // Writes the last two decimal digits, zero-padded: 7 becomes "07".
    out += static_cast<char>('0' + (v / 10) % 10);
    out += static_cast<char>('0' + v % 10);
}

void append_date(std::string& out, const ::toml::date& d) {
    char buf[16];
    // The year is zero-padded to four digits: 979 becomes "0979-".
    std::snprintf(buf, sizeof buf, "%04u-", static_cast<unsigned>(d.year));
    out += buf;
    append_2(out, d.month);
    out += '-';
    append_2(out, d.day);
}

void append_time(std::string& out, const ::toml::time& t) {
    append_2(out, t.hour);
    out += ':';
    append_2(out, t.minute);
    out += ':';
    append_2(out, t.second);
    // Nanoseconds print as nine digits with trailing zeros dropped: 500000000 gives ".5", 1500
    // gives ".0000015"; zero writes no fraction, so "07:32:00.000" comes back as "07:32:00".
    if (t.nanosecond != 0) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%09u", static_cast<unsigned>(t.nanosecond));
        std::string_view digits(buf);
        while (!digits.empty() && digits.back() == '0') digits.remove_suffix(1);
        out += '.';
        out += digits;
    }
}

class Converter {
public:
    explicit Converter(std::string_view text) : text_(text) {}

    Value convert(const ::toml::node& node) {
        switch (node.type()) {
            case ::toml::node_type::table: {
                Table out;
                // The std::map reorders keys by bytes, whatever their order in the document.
                for (auto&& [key, child] : *node.as_table()) out.emplace(std::string(key.str()), convert(child));
                return Value(std::move(out));
            }
            case ::toml::node_type::array: {
                const ::toml::array& in = *node.as_array();
                Array out;
                out.reserve(in.size());
                for (const ::toml::node& child : in) out.push_back(convert(child));
                return Value(std::move(out));
            }
            case ::toml::node_type::string: return Value(std::string(node.as_string()->get()));
            case ::toml::node_type::integer: return Value(static_cast<std::int64_t>(node.as_integer()->get()));
            case ::toml::node_type::floating_point: return Value(node.as_floating_point()->get());
            case ::toml::node_type::boolean: return Value(node.as_boolean()->get());
            case ::toml::node_type::date: {
                std::string s;
                append_date(s, node.as_date()->get());
                return Value(DateTime{std::move(s)});
            }
            case ::toml::node_type::time: {
                std::string s;
                append_time(s, node.as_time()->get());
                return Value(DateTime{std::move(s)});
            }
            case ::toml::node_type::date_time: return Value(DateTime{date_time_text(node)});
            // A node without a type, and any type not listed, converts to an empty table.
            case ::toml::node_type::none: break;
        }
        return Value(Table{});
    }

private:
    std::string date_time_text(const ::toml::node& node) {
        const ::toml::date_time& dt = node.as_date_time()->get();
        std::string s;
        append_date(s, dt.date);
        s += 'T';
        append_time(s, dt.time);
        if (dt.offset) {
            int minutes = dt.offset->minutes;
            // The parsed offset holds only minutes, so a zero offset is checked against the source
            // text to keep "Z" apart from "+00:00".
            if (minutes == 0 && written_as_z(node)) {
                s += 'Z';
            } else {
                // Example: -450 minutes gives "-07:30" (450/60 = 7, 450%60 = 30).
                s += minutes < 0 ? '-' : '+';
                if (minutes < 0) minutes = -minutes;
                append_2(s, static_cast<unsigned>(minutes / 60));
                s += ':';
                append_2(s, static_cast<unsigned>(minutes % 60));
            }
        }
        return s;
    }

    /// Whether a date-time with a zero offset was written with Z rather than +00:00.
    bool written_as_z(const ::toml::node& node) {
        const ::toml::source_position end = node.source().end;
        // The line start table is built once per Converter, on the first zero-offset date-time,
        // and reused for later ones.
        if (line_starts_.empty()) {
            line_starts_.push_back(0);
            for (std::size_t i = 0; i < text_.size(); ++i) {
                if (text_[i] == '\n') line_starts_.push_back(i + 1);
            }
        }
        // When the end position cannot be placed in the text, the date-time is taken as written
        // with Z.
        if (end.line == 0 || end.line > line_starts_.size() || end.column < 2) return true;
        // The column counts code points; find the byte just before the end position.
        std::size_t i = line_starts_[end.line - 1];
        // The end column is taken as one past the value's last character, so this stops on the
        // lead byte of the code point at column end.column - 1: the final Z, or the last digit of
        // +00:00.
        for (std::size_t column = 1; i < text_.size(); ++i) {
            if ((static_cast<unsigned char>(text_[i]) & 0xC0) == 0x80) continue;
            if (column == end.column - 1) break;
            ++column;
        }
        return i >= text_.size() || text_[i] == 'Z' || text_[i] == 'z';
    }

    std::string_view text_;
    std::vector<std::size_t> line_starts_;
};

}  // namespace

Result<Table, SyntaxError> parse(std::string_view text) {
    try {
        // The nesting scan runs first so that a document too deep for the recursive parser is
        // refused with a position before the parser sees it.
        if (const std::size_t at = too_deep_at(text); at != std::string_view::npos) {
            const auto [line, column] = position_of(text, at);
            return Err{syntax_error(line, column,
                                    "tables and arrays are nested deeper than " + std::to_string(max_depth) + " levels")};
        }
        ::toml::parse_result result = ::toml::parse(text);
        if (!result) {
            const ::toml::parse_error& e = result.error();
            // Parser errors keep toml++'s description and the start of its source range.
            return Err{syntax_error(e.source().begin.line, e.source().begin.column, e.description())};
        }
        Converter converter(text);
        Value root = converter.convert(result.table());
        // The root converts from a table, so as_table() is never null here.
        return std::move(*root.as_table());
    } catch (const std::bad_alloc&) {
        // Failures outside the parser's own error reporting have no position and report line and
        // column 0.
        return Err{SyntaxError{"TOML parse error: the document is too large\n", 0, 0}};
    } catch (const std::exception& e) {
        return Err{SyntaxError{"TOML parse error: " + std::string(e.what()) + "\n", 0, 0}};
    }
}

// ---------------------------------------------------------------------------
// Typed reading

namespace detail {

namespace {

/// A float as error texts show it: the shortest text that reads back, never
/// with an exponent, with ".0" added when it has no decimal point.
std::string format_float(double x) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
    char buf[400];
    // Fixed notation without a precision gives the shortest digits that read back: 0.1 gives
    // "0.1", 1e20 gives "100000000000000000000"; 400 bytes holds the longest double in this form.
    const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
    std::string out(buf, r.ptr);
    // Example: 2.0 formats as "2", shown as "2.0".
    if (out.find('.') == std::string::npos) out += ".0";
    return out;
}

// Array positions are never pushed onto the path, so an element's failure names only the keys
// above it; an empty path joins to the empty text, which display() leaves out.
std::string join_path(const std::vector<std::string_view>& path) {
    std::string out;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (i != 0) out += '.';
        out += path[i];
    }
    return out;
}

}  // namespace

std::string describe(const Value& v) {
    switch (v.kind()) {
        case Kind::String: return json::describe_string(*v.as_string());
        case Kind::Integer: return "integer `" + std::to_string(*v.as_integer()) + "`";
        case Kind::Float: return "floating point `" + format_float(*v.as_float()) + "`";
        case Kind::Boolean: return *v.as_bool() ? "boolean `true`" : "boolean `false`";
        case Kind::DateTime: return json::describe_string(v.as_date_time()->text);
        case Kind::Array: return "sequence";
        case Kind::Table: return "map";
    }
    return "value";
}

// The Failure propagates up to read<T>, which turns it into its result; the path is captured as it
// stands at the throw.
void Decoder::fail(std::string message) const { throw Failure{ReadError{std::move(message), join_path(path)}}; }

void Decoder::invalid_type(const Value& found, std::string_view expected) const {
    invalid_type_text(describe(found), expected);
}

void Decoder::invalid_type_text(std::string_view found, std::string_view expected) const {
    fail("invalid type: " + std::string(found) + ", expected " + std::string(expected));
}

void Decoder::invalid_integer(std::int64_t n, std::string_view expected) const {
    fail("invalid value: integer `" + std::to_string(n) + "`, expected " + std::string(expected));
}

void Decoder::invalid_length(std::size_t n, std::string_view expected) const {
    fail("invalid length " + std::to_string(n) + ", expected " + std::string(expected));
}

std::size_t read_enum_index(Decoder& d, const Value& v, std::span<const std::string_view> names) {
    // Example with spellings {"a", "b"}: "b" gives 1, "c" fails with unknown variant.
    if (const std::string* s = v.as_string()) {
        const int index = json::find_name(names, *s);
        if (index < 0) d.fail(json::unknown_variant(*s, names));
        return static_cast<std::size_t>(index);
    }
    const Table* t = v.as_table();
    // The fail functions never return, so past each check the table exists and holds exactly one
    // key.
    if (t == nullptr) d.invalid_type_text("unit variant", "string only");
    if (t->empty()) d.fail("wanted exactly 1 element, found 0 elements");
    if (t->size() > 1) d.fail("wanted exactly 1 element, more than 1 element");
    const auto& [name, inner] = *t->begin();
    const int index = json::find_name(names, name);
    if (index < 0) d.fail(json::unknown_variant(name, names));
    // Example: { b = [] } and { b = {} } both read as 1; { b = 1 } fails with "expected table,
    // found integer".
    if (const Array* a = inner.as_array()) {
        if (!a->empty()) d.fail("expected empty array");
    } else if (const Table* u = inner.as_table()) {
        if (!u->empty()) d.fail("expected empty table");
    } else {
        d.fail("expected table, found " + std::string(kind_name(inner.kind())));
    }
    return static_cast<std::size_t>(index);
}

}  // namespace detail

}  // namespace corvane::content::toml
