#include "ext/translations.hpp"

#include <array>
#include <cstddef>

namespace corvane::ext::online {

namespace {

/// The characters with the Unicode White_Space property, in UTF-8.
constexpr std::array<std::string_view, 25> white_space = {
    "\t",           "\n",           "\v",           "\f",           "\r",           " ",
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
    "\xE3\x80\x80",
};

/// The bytes of the white space character that `text` starts with, or 0.
std::size_t space_at_start(std::string_view text) {
    for (const std::string_view s : white_space) {
        if (text.starts_with(s)) return s.size();
    }
    return 0;
}

/// The bytes of the white space character that `text` ends with, or 0. Every
/// sequence above begins with an ASCII or a lead byte, so a match is always a
/// whole character.
std::size_t space_at_end(std::string_view text) {
    for (const std::string_view s : white_space) {
        if (text.ends_with(s)) return s.size();
    }
    return 0;
}

/// The text without white space (Unicode White_Space) at either end.
std::string_view trim(std::string_view text) {
    while (const std::size_t n = space_at_start(text)) text.remove_prefix(n);
    while (const std::size_t n = space_at_end(text)) text.remove_suffix(n);
    return text;
}

/// What continuation lines add to.
enum class Target { None, Source, Translation };

/// Reads a catalogue line by line.
class PoReader {
public:
    void line(std::string_view line) {
        if (line.empty()) {
            complete();
            source_.clear();
            translation_.clear();
            target_ = Target::None;
        } else if (line.starts_with("msgid ")) {
            complete();
            translation_.clear();
            source_ = unquote(line.substr(6));
            target_ = Target::Source;
        } else if (line.starts_with("msgid_plural")) {
            target_ = Target::None;
        } else if (line.starts_with("msgstr[0] ")) {
            translation_ = unquote(line.substr(10));
            target_ = Target::Translation;
        } else if (line.starts_with("msgstr ")) {
            translation_ = unquote(line.substr(7));
            target_ = Target::Translation;
        } else if (line.starts_with("msgstr[")) {
            target_ = Target::None;
        } else if (line.starts_with('"')) {
            if (target_ == Target::Source) source_ += unquote(line);
            if (target_ == Target::Translation) translation_ += unquote(line);
        }
        // Comments and other keywords leave everything as it is.
    }

    std::vector<std::pair<std::string, std::string>> take() { return std::move(pairs_); }

private:
    /// Keeps the current entry when both its texts are non-empty.
    void complete() {
        if (!source_.empty() && !translation_.empty()) pairs_.emplace_back(source_, translation_);
    }

    std::string source_;
    std::string translation_;
    Target target_ = Target::None;
    std::vector<std::pair<std::string, std::string>> pairs_;
};

}  // namespace

std::vector<std::pair<std::string, std::string>> parse_po(std::string_view text) {
    PoReader reader;
    for (;;) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        reader.line(trim(line));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    // One more, empty line completes the last entry.
    reader.line({});
    return reader.take();
}

std::string unquote(std::string_view text) {
    text = trim(text);
    if (text.starts_with('"')) text.remove_prefix(1);
    if (text.ends_with('"')) text.remove_suffix(1);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
            const char next = text[i + 1];
            if (next == 'n' || next == '"' || next == '\\') {
                out += next == 'n' ? '\n' : next;
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

engine::Dictionary collect_translations(std::span<const std::map<std::string, std::string>> packs) {
    constexpr std::string_view folder = "locale/";
    constexpr std::string_view extension = ".po";
    engine::Dictionary locales;
    for (const std::map<std::string, std::string>& files : packs) {
        for (const auto& [name, text] : files) {
            std::string_view rest = name;
            if (!rest.starts_with(folder)) continue;
            rest.remove_prefix(folder.size());
            if (!rest.ends_with(extension)) continue;
            rest.remove_suffix(extension.size());
            engine::Dictionary catalogue;
            for (auto& [source, translation] : parse_po(text)) catalogue.set(std::move(source), std::move(translation));
            locales.set(std::string(rest), std::move(catalogue));
        }
    }
    return locales;
}

}  // namespace corvane::ext::online
