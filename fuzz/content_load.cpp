// Loading a content pack set whose files come from outside. The first byte picks
// which file of an add-on pack the rest of the input is; the add-on requires the
// built-in base pack, so resolution runs over a full content every time.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "sim/content/base.hpp"
#include "sim/content/content.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace corvane::content;
    if (size == 0) return 0;
    static const PackSource base = base_source();
    const std::string_view file = PACK_FILES[data[0] % PACK_FILES.size()];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    PackSource addon;
    addon.files["pack.toml"] = "id = \"addon\"\nname = \"Add-on\"\nversion = \"1\"\nrequires = [\"base\"]\n";
    if (file == "pack.toml") addon.files["pack.toml"] += text;
    else addon.files[std::string(file)] = text;

    const PackSource sources[] = {base, addon};
    auto content = Content::load(sources);
    if (content.ok()) {
        // A loaded content is checked: its fingerprint is the hash of its own JSON form.
        if (content->fingerprint != fingerprint(*content)) std::abort();
    } else if (content.error().display().empty()) {
        std::abort();
    }
    return 0;
}
