// corvane new-world: generates the map and the first world of a new game on the
// built-in base content and prints a summary of it, or the world's JSON text.

#include <cinttypes>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands.hpp"
#include "core/json.hpp"
#include "sim/content/content.hpp"
#include "sim/world/geo.hpp"
#include "sim/gen/mapgen.hpp"
#include "sim/gen/scenario.hpp"
#include "sim/world/world.hpp"

namespace corvane::cli {

namespace {

// parse_arguments prints this after any fault line, so it must end in a newline.
constexpr std::string_view usage_text =
    "usage: corvane new-world [--seed N] [--width W] [--height H] [--land-ratio R]\n"
    "                         [--land-provinces N] [--sea-provinces N] [--countries N] [--json]\n";

/// The options, in the order of the cases of read_options.
constexpr Option options[] = {
    {"--json", false},           {"--seed", true},           {"--width", true},         {"--height", true},
    {"--land-ratio", true},      {"--land-provinces", true}, {"--sea-provinces", true}, {"--countries", true},
};

/// Reads the options into `params`; false (with a message) on a malformed line,
/// `help` set when the usage was asked for.
bool read_options(std::span<const std::string_view> args, MapGenParams& params, bool& json, bool& help) {
    // max_plain 0: any argument not starting with '-' is unexpected.
    const std::optional<Arguments> parsed = parse_arguments("new-world", usage_text, options, 0, args);
    if (!parsed) return false;
    // With help set the option list is empty, so the loop below does nothing and the caller
    // returns 0.
    help = parsed->help;
    // Options apply in the order given, so a repeated option keeps its last value: "--seed 1
    // --seed 2" gives seed 2.
    for (const GivenOption& given : parsed->options) {
        const std::string_view value = given.value;
        bool ok = false;
        // Parses with the field's own type, so a value with trailing text, or out of that type's
        // range, leaves the field unchanged and ok false.
        auto take = [&](auto& field) {
            using T = std::remove_reference_t<decltype(field)>;
            if (const std::optional<T> v = parse_number<T>(value)) {
                field = *v;
                ok = true;
            }
        };
        // given.option indexes the options table, so these cases must follow its order.
        switch (given.option) {
            case 0:
                json = true;
                ok = true;
                break;
            case 1: take(params.seed); break;
            case 2: take(params.width); break;
            case 3: take(params.height); break;
            case 4: take(params.land_ratio); break;
            case 5: take(params.land_provinces); break;
            case 6: take(params.sea_provinces); break;
            case 7: take(params.countries); break;
            default: break;
        }
        // One bad value stops the reading; fields taken before it stay set, but the caller exits
        // with status 2.
        if (!ok) {
            const std::string_view opt = options[given.option].name;
            std::fprintf(stderr, "corvane new-world: %.*s is not a valid value for %.*s\n",
                         static_cast<int>(value.size()), value.data(), static_cast<int>(opt.size()), opt.data());
            return false;
        }
    }
    return true;
}

/// Per country: provinces owned, civilian and military factories of its states.
struct Totals {
    std::uint64_t provinces = 0;
    std::uint64_t population = 0;
    std::uint64_t civilian = 0;
    std::uint64_t military = 0;
    std::uint64_t divisions = 0;
    std::uint64_t fleets = 0;
};

void print_summary(const Geography& geo, const WorldState& world, std::uint64_t sum) {
    std::uint64_t land = 0;
    // land_provinces() is only iterated, so its count comes from walking it; the sea count is the
    // rest of geo.provinces.
    for (const ProvinceGeo& p : geo.land_provinces()) {
        (void)p;
        ++land;
    }
    const Ymd date = world.date.ymd();
    std::printf("map: %u x %u, seed %" PRIu64 ", %" PRIu64 " land and %" PRIu64 " sea provinces, %zu states\n",
                geo.width, geo.height, geo.params.seed, land, static_cast<std::uint64_t>(geo.provinces.size()) - land,
                geo.states.size());
    std::printf("start: %04d-%02u-%02u\n", date.year, date.month, date.day);
    std::printf("countries: %zu\n\n", world.countries.size());

    // Indexed by country index; an owner index outside the range is skipped rather than written
    // past the end.
    std::vector<Totals> totals(world.countries.size());
    for (const ProvinceState& p : world.provinces) {
        // Unowned provinces belong to no row.
        if (!p.owner || p.owner->index() >= totals.size()) continue;
        ++totals[p.owner->index()].provinces;
        totals[p.owner->index()].population += p.population;
    }
    // A state's factories count for whoever owns its seed province, looked up in world.provinces
    // by the seed's index.
    for (const StateGeo& s : geo.states) {
        const std::optional<CountryId> owner = world.provinces[s.seed.index()].owner;
        if (!owner || owner->index() >= totals.size()) continue;
        totals[owner->index()].civilian += world.states[s.id.index()].civilian_factories;
        totals[owner->index()].military += world.states[s.id.index()].military_factories;
    }
    for (const Division& d : world.divisions) {
        if (d.owner.index() < totals.size()) ++totals[d.owner.index()].divisions;
    }
    for (const Fleet& f : world.fleets) {
        if (f.owner.index() < totals.size()) ++totals[f.owner.index()].fleets;
    }

    std::printf("%-3s  %-16s  %-16s  %9s  %12s  %8s  %8s  %9s  %6s\n", "tag", "name", "capital", "provinces",
                "population", "civilian", "military", "divisions", "fleets");
    // Rows follow world.countries, each reading its totals by its id's index.
    for (const Country& c : world.countries) {
        const Totals& t = totals[c.id.index()];
        // The capital's name comes from the geography, not the world state.
        const std::string& capital = geo.province(c.capital).name;
        std::printf("%-3s  %-16s  %-16s  %9" PRIu64 "  %12" PRIu64 "  %8" PRIu64 "  %8" PRIu64 "  %9" PRIu64
                    "  %6" PRIu64 "\n",
                    c.tag.c_str(), c.name.c_str(), capital.c_str(), t.provinces, t.population, t.civilian, t.military,
                    t.divisions, t.fleets);
    }
    std::printf("\nchecksum: %016" PRIx64 "\n", sum);
}

}  // namespace

// Exit status 2 for a malformed line, 0 after help, 1 when the parameters fail their check.
int run_new_world(std::span<const std::string_view> args) {
    MapGenParams params = MapGenParams::defaults();
    bool json = false;
    bool help = false;
    if (!read_options(args, params, json, help)) return 2;
    if (help) return 0;
    // The check runs after all options are read, so the values are judged together rather than one
    // by one.
    if (const auto checked = params.check(); !checked) {
        const std::string_view why = checked.error();
        std::fprintf(stderr, "corvane new-world: %.*s\n", static_cast<int>(why.size()), why.data());
        return 1;
    }

    const std::shared_ptr<const content::Content> content = content::Content::base();
    // The world is built on the generated geography, so the map must come first.
    const Geography geo = mapgen::generate(params, *content);
    const WorldState world = scenario::initial_state(geo, *content);

    if (json) {
        // JSON output replaces the summary entirely, with a newline added after the text.
        std::string text = json::to_string(world);
        text += '\n';
        std::fwrite(text.data(), 1, text.size(), stdout);
        return 0;
    }
    std::string buffer;
    // The buffer is scratch space for the checksum, computed before any summary line is printed.
    print_summary(geo, world, checksum(world, buffer));
    return 0;
}

}  // namespace corvane::cli
