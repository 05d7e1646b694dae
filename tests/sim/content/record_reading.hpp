#pragma once
// Small helpers for the record tests: read a TOML snippet, or a list of the
// built-in base pack, through the typed reader.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "sim/content/embedded.hpp"
#include "sim/content/toml.hpp"

namespace corvane::content::test {

inline toml::Table parsed(std::string_view text) {
    auto r = toml::parse(text);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message);
    return r.ok() ? std::move(r.value()) : toml::Table{};
}

/// Reads the value under key `x` of the document as T.
template <class T>
Result<T, toml::ReadError> read_x(std::string_view text) {
    const toml::Table doc = parsed(text);
    const auto it = doc.find("x");
    if (it == doc.end()) return Err{toml::ReadError{"no key x", ""}};
    return toml::read<T>(it->second);
}

/// "ok" or the displayed reading message of the value under key `x`.
template <class T>
std::string outcome(std::string_view text) {
    auto r = read_x<T>(text);
    return r.ok() ? "ok" : r.error().display();
}

/// One row of an edge-case table: a reader, the TOML document (its key `x` is
/// read) and the expected outcome.
struct Case {
    std::string (*read)(std::string_view);
    std::string toml;
    std::string expected;
};

inline void run(const std::vector<Case>& cases) {
    for (const Case& c : cases) EXPECT_EQ(c.read(c.toml), c.expected) << c.toml;
}

/// The parsed document of one base pack file.
inline toml::Table base_file(std::string_view name) {
    for (const EmbeddedFile& file : base_pack_files()) {
        if (file.name == name) return parsed(file.text);
    }
    ADD_FAILURE() << "no base pack file " << name;
    return {};
}

/// The value under `key` of a base pack file read as T.
template <class T>
T base_read(std::string_view file, std::string_view key) {
    const toml::Table doc = base_file(file);
    const auto it = doc.find(key);
    if (it == doc.end()) {
        ADD_FAILURE() << file << " has no " << key;
        return T{};
    }
    auto r = toml::read<T>(it->second);
    if (!r.ok()) {
        ADD_FAILURE() << file << ": " << r.error().display();
        return T{};
    }
    return std::move(r.value());
}

}  // namespace corvane::content::test
