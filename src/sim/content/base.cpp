#include "sim/content/base.hpp"

#include <array>
#include <memory>
#include <stdexcept>
#include <string>

#include "sim/content/content.hpp"
#include "sim/content/embedded.hpp"

namespace corvane::content {

PackSource base_source() {
    PackSource pack;
    for (const EmbeddedFile& file : base_pack_files()) pack.files.emplace(file.name, file.text);
    return pack;
}

std::shared_ptr<const Content> Content::base() {
    // Built once per process: the first caller loads the pack while callers
    // arriving meanwhile wait; afterwards every call is a guard check and a
    // reference-count increment. Should the built-in texts fail to load (a
    // broken build), the exception leaves the slot empty, so a later call tries
    // again; the content is never freed or replaced while the process runs.
    static const std::shared_ptr<const Content> slot = [] {
        const std::array<PackSource, 1> sources{base_source()};
        auto loaded = Content::load(sources);
        if (!loaded.ok()) throw std::logic_error("base content is valid: " + loaded.error().debug());
        return std::make_shared<const Content>(std::move(loaded).value());
    }();
    return slot;
}

}  // namespace corvane::content
