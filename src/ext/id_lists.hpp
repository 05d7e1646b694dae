#pragma once
// How a script's list of ids becomes the list a command carries.
//
// A script may pass any list: ids past the end, another country's records, the
// same id ten million times. Before anything is queued, such a list is cut down
// to the ids that name one of the records the acting country may order, each
// once, in the script's order. The command, the frame that applies it and a
// save made before that frame then cost what the country holds, not what the
// script sent.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "ext/narrow.hpp"

namespace corvane::ext::id_lists {

/// The records a list may name, asked once per element.
template <class IdT>
class Allowed {
public:
    explicit Allowed(std::vector<IdT> ids) : ids_(std::move(ids)) {
        std::sort(ids_.begin(), ids_.end());
        ids_.erase(std::unique(ids_.begin(), ids_.end()), ids_.end());
        taken_.assign(ids_.size(), false);
    }

    /// True the first time the id of an allowed record is offered, false for
    /// any other id and for every later offer of the same one.
    bool take(IdT id) {
        const auto at = std::lower_bound(ids_.begin(), ids_.end(), id);
        if (at == ids_.end() || *at != id) return false;
        const auto i = static_cast<std::size_t>(at - ids_.begin());
        if (taken_[i]) return false;
        taken_[i] = true;
        ++count_;
        return true;
    }

    /// Every allowed record has been taken: later elements can add nothing.
    bool all_taken() const { return count_ == ids_.size(); }

private:
    std::vector<IdT> ids_;
    std::vector<bool> taken_;
    std::size_t count_ = 0;
};

/// The elements of `values` (each narrowed to the low bits of IdT) that name one
/// of `allowed`, each once, in the order of `values`.
template <class IdT, class Values>
std::vector<IdT> kept(const Values& values, std::vector<IdT> allowed) {
    Allowed<IdT> set(std::move(allowed));
    std::vector<IdT> out;
    for (const auto element : values) {
        if (set.all_taken()) break;
        const IdT id = narrow::low<IdT>(static_cast<std::int64_t>(element));
        if (set.take(id)) out.push_back(id);
    }
    return out;
}

}  // namespace corvane::ext::id_lists
