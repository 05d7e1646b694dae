#pragma once
// Diplomatic records of the world state: truces, non-aggression pacts, pending
// pact, alliance and peace offers, and guarantees of independence.
//
// Truces and pacts bind an unordered pair; offers and guarantees are directed.
// A record with an end hour holds while now < until.

#include <array>
#include <cstdint>
#include <string_view>

#include "core/json.hpp"
#include "sim/base/date.hpp"
#include "sim/base/ids.hpp"

namespace corvane {

/// The terms of a peace: White hands occupied provinces back to their owners,
/// KeepHeld gives them to their occupiers.
enum class PeaceTerms : std::uint8_t { White, KeepHeld };

inline constexpr std::array<std::string_view, 2> peace_terms_names{"White", "KeepHeld"};
constexpr const std::array<std::string_view, 2>& enum_names(PeaceTerms) { return peace_terms_names; }

/// The truce that follows a peace.
struct Truce {
    CountryId a;
    CountryId b;
    GameDate until;

    bool operator==(const Truce&) const = default;

    static constexpr std::string_view expecting = "struct Truce";
    template <class V>
    void reflect(V& v) {
        v("a", a);
        v("b", b);
        v("until", until);
    }
};

/// A non-aggression pact.
struct Pact {
    CountryId a;
    CountryId b;
    GameDate until;

    bool operator==(const Pact&) const = default;

    static constexpr std::string_view expecting = "struct Pact";
    template <class V>
    void reflect(V& v) {
        v("a", a);
        v("b", b);
        v("until", until);
    }
};

/// A pending pact or alliance proposal (the list holding it says which); it lapses
/// once now >= until.
struct PactOffer {
    CountryId from;
    CountryId to;
    GameDate until;

    bool operator==(const PactOffer&) const = default;

    static constexpr std::string_view expecting = "struct PactOffer";
    template <class V>
    void reflect(V& v) {
        v("from", from);
        v("to", to);
        v("until", until);
    }
};

/// A guarantee of independence; it has no end date.
struct Guarantee {
    CountryId guarantor;
    CountryId target;

    bool operator==(const Guarantee&) const = default;

    static constexpr std::string_view expecting = "struct Guarantee";
    template <class V>
    void reflect(V& v) {
        v("guarantor", guarantor);
        v("target", target);
    }
};

/// A pending peace offer; it lapses once now >= until.
struct PeaceOffer {
    CountryId from;
    CountryId to;
    PeaceTerms terms = PeaceTerms::White;
    GameDate until;

    bool operator==(const PeaceOffer&) const = default;

    static constexpr std::string_view expecting = "struct PeaceOffer";
    template <class V>
    void reflect(V& v) {
        v("from", from);
        v("to", to);
        v("terms", terms);
        v("until", until);
    }
};

}  // namespace corvane
