#pragma once
// Standing trade deals: the importer receives a daily amount of one resource from
// the exporter and pays for it with civilian factories.

#include <cstdint>
#include <string_view>

#include "core/json.hpp"
#include "sim/base/ids.hpp"

namespace corvane {

struct TradeDeal {
    /// The receiving and paying country.
    CountryId importer;
    /// The supplying country.
    CountryId exporter;
    ResourceId resource;
    /// Units per day agreed.
    std::uint64_t amount = 0;
    /// Units delivered by the last daily step.
    std::uint64_t delivered = 0;

    bool operator==(const TradeDeal&) const = default;

    static constexpr std::string_view expecting = "struct TradeDeal";
    template <class V>
    void reflect(V& v) {
        v("importer", importer);
        v("exporter", exporter);
        v("resource", resource);
        v("amount", amount);
        v("delivered", delivered, json::dflt);
    }
};

}  // namespace corvane
