#include "sim/content/content.hpp"

#include <type_traits>

#include "core/hash.hpp"

namespace corvane::content {
namespace {

/// The pack list as the fingerprint sees it: every display name the empty text.
struct PacksWithoutNames {
    const std::vector<PackInfo>& packs;
};

/// Writes a pack manifest's fields with the name replaced by the empty text.
struct PackWithoutName {
    json::FieldWriter fields;
    template <class M, class... O>
    void operator()(std::string_view key, const M& member, const O&... options) {
        if constexpr (std::is_same_v<M, std::string>) {
            if (key == "name") return fields(key, std::string{}, options...);
        }
        fields(key, member, options...);
    }
};

/// Writes the entries of the content object, the presentation-only ones as
/// emptied values. Each of these types occurs once in the content, so the type
/// alone picks the entry.
struct FingerprintEntries {
    json::FieldWriter fields;
    template <class M, class... O>
    void operator()(std::string_view key, const M& member, const O&... options) {
        if constexpr (std::is_same_v<M, std::vector<EraDef>> || std::is_same_v<M, std::vector<NewsDef>> ||
                      std::is_same_v<M, std::vector<IllustrationDef>> || std::is_same_v<M, Newspapers>) {
            fields(key, M{}, options...);
        } else if constexpr (std::is_same_v<M, std::vector<PackInfo>>) {
            fields(key, PacksWithoutNames{member}, options...);
        } else {
            fields(key, member, options...);
        }
    }
};

}  // namespace
}  // namespace corvane::content

namespace corvane::json {

template <>
struct Codec<content::PacksWithoutNames> {
    static void write(Writer& w, const content::PacksWithoutNames& v) {
        w.raw('[');
        for (std::size_t i = 0; i < v.packs.size(); ++i) {
            if (i != 0) w.raw(',');
            w.raw('{');
            content::PackWithoutName pack{FieldWriter{w}};
            const_cast<content::PackInfo&>(v.packs[i]).reflect(pack);  // the writer only reads the members
            w.raw('}');
        }
        w.raw(']');
    }
};

}  // namespace corvane::json

namespace corvane::content {

void append_fingerprint_json(std::string& out, const Content& content) {
    json::Writer w(out);
    w.raw('{');
    FingerprintEntries entries{json::FieldWriter{w}};
    const_cast<Content&>(content).reflect(entries);  // the writer only reads the members
    w.raw('}');
}

std::uint64_t fingerprint(const Content& content) {
    std::string text;
    append_fingerprint_json(text, content);
    return fnv1a64(text);
}

}  // namespace corvane::content
