/*
 * Turns a `SaveError` into text in two forms: `debug` gives a structural form with each string
 * quoted by `json::debug_quoted`, and `display` gives a sentence for people. Both visit the
 * error's `kind` variant with one lambda per alternative, merged by `Overloaded`. Both share the
 * pack-list formatters in the unnamed namespace.
 */
#include "sim/game/save.hpp"

namespace corvane {

namespace {

// Inherits every lambda's call operator so that one object overloads on the alternative's type,
// which is what `std::visit` dispatches on.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
// Lets `Overloaded{...}` deduce its lambda types from the braces.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

/// [("id", "version"), ...]
std::string debug_packs(const std::vector<PackVersion>& packs) {
    // Two packs give `[(a, b), (c, d)]`, each string quoted; an empty list gives `[]`.
    std::string out = "[";
    for (std::size_t i = 0; i < packs.size(); ++i) {
        if (i != 0) out += ", ";
        out += '(' + json::debug_quoted(packs[i].first) + ", " + json::debug_quoted(packs[i].second) + ')';
    }
    return out + "]";
}

/// id version, id version
std::string display_packs(const std::vector<PackVersion>& packs) {
    // An empty list gives an empty string, so `display` prints `[]` around it.
    std::string out;
    for (std::size_t i = 0; i < packs.size(); ++i) {
        if (i != 0) out += ", ";
        out += packs[i].first + ' ' + packs[i].second;
    }
    return out;
}

}  // namespace

std::string SaveError::debug() const {
    // Every lambda must return `std::string` for `std::visit` to have one result type, which is
    // why the `Mismatch` branch wraps its literal.
    return std::visit(
        Overloaded{
            [](const Io& e) {
                const std::string message = json::debug_quoted(e.error.message());
                // Errors of the system category print as `Os` with code and message; any other
                // category is also named.
                if (e.error.category() == std::system_category()) {
                    return "Io(Os { code: " + std::to_string(e.error.value()) + ", message: " + message + " })";
                }
                return "Io(Custom { category: " + json::debug_quoted(e.error.category().name()) +
                       ", code: " + std::to_string(e.error.value()) + ", message: " + message + " })";
            },
            [](const Format& e) {
                return "Format(Error(" + json::debug_quoted(e.error.message) + ", line: " +
                       std::to_string(e.error.line) + ", column: " + std::to_string(e.error.column) + "))";
            },
            [](const Version& e) { return "Version(" + std::to_string(e.version) + ")"; },
            [](const Mismatch&) { return std::string("Mismatch"); },
            [](const Content& e) {
                return "Content { saved: " + debug_packs(e.saved) + ", loaded: " + debug_packs(e.loaded) + " }";
            },
        },
        kind);
}

std::string SaveError::display() const {
    // Same visit as `debug`, with the same rule that every branch returns `std::string`.
    return std::visit(
        Overloaded{
            [](const Io& e) { return "I/O error: " + e.error.message(); },
            [](const Format& e) { return "corrupt save: " + e.error.display(); },
            [](const Version& e) {
                return "unsupported save version " + std::to_string(e.version) + " (expected " +
                       std::to_string(save_version) + ")";
            },
            [](const Mismatch&) { return std::string("save does not match the current map generator"); },
            [](const Content& e) {
                return "save was made with content [" + display_packs(e.saved) + "] but [" +
                       display_packs(e.loaded) + "] is loaded";
            },
        },
        kind);
}

}  // namespace corvane
