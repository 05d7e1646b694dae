#include "sim/gen/scenario.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <queue>
#include <tuple>
#include <utility>
#include <vector>

#include "core/arith.hpp"
#include "core/floats.hpp"
#include "sim/base/names.hpp"
#include "sim/content/content.hpp"
#include "sim/economy/economy.hpp"
#include "sim/gen/mapgen.hpp"
#include "sim/war/army.hpp"
#include "sim/war/navy.hpp"

namespace corvane::scenario {

// ---------------------------------------------------------------------------
// Tags and colours

namespace {

/// Random redraws of a tag before the search turns to a scan. While the first
/// letter has a free tag the drawing goes on until it hits one: even a single
/// free tag of 676 is met within this bound with certainty for every practical
/// purpose (a miss has a chance of about e^-1551), so the bound only guarantees
/// that the call ends and never changes which tag is drawn.
constexpr std::uint32_t max_redraws = std::uint32_t{1} << 20;

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

/// The lowest free tag of a first letter, or an empty text when all 676 are taken.
std::string first_free(char first, const TagSet& used) {
    std::string tag{first, 'A', 'A'};
    for (char b = 'A'; b <= 'Z'; ++b) {
        for (char c = 'A'; c <= 'Z'; ++c) {
            tag[1] = b;
            tag[2] = c;
            if (!used.contains(tag)) return tag;
        }
    }
    return {};
}

}  // namespace

std::string make_tag(std::string_view name, TagSet& used, Rng& rng) {
    std::string letters;
    for (const char c : name) {
        const char u = upper(c);
        if (u >= 'A' && u <= 'Z') letters += u;
    }
    const char first = letters.empty() ? 'X' : letters[0];
    std::string candidate = letters.substr(0, 3);

    // Redrawing can only succeed while the first letter has a free tag. The test
    // draws nothing, so every case that can succeed draws as before.
    std::optional<bool> letter_full;
    for (std::uint32_t redraws = 0;; ++redraws) {
        if (candidate.size() >= 3 && !used.contains(candidate)) {
            used.insert(candidate);
            return candidate;
        }
        if (!letter_full) letter_full = first_free(first, used).empty();
        if (redraws == max_redraws || *letter_full) break;
        candidate.assign(1, first);
        candidate += static_cast<char>('A' + rng.below(26));
        candidate += static_cast<char>('A' + rng.below(26));
    }

    // The free tags of the first letter are too rare to hit by drawing, or there
    // are none: the lowest free tag of this letter or, failing that, of the next
    // letters in turn through the alphabet.
    for (int shift = 0; shift < 26; ++shift) {
        const char letter = static_cast<char>('A' + (first - 'A' + shift) % 26);
        std::string tag = first_free(letter, used);
        if (!tag.empty()) {
            used.insert(tag);
            return tag;
        }
    }
    // Every three-letter tag is taken: the first letter and a number, counted up
    // from the number of tags until free.
    for (std::size_t n = used.size();; ++n) {
        std::string tag(1, first);
        tag += std::to_string(n);
        if (used.insert(tag).second) return tag;
    }
}

std::array<std::uint8_t, 3> country_color(std::uint32_t index, Rng& rng) {
    const float hue = static_cast<float>(index) * 0.618034f;
    const float h = hue - std::trunc(hue);
    const float s = 0.45f + 0.3f * rng.next_f32();
    const float v = 0.6f + 0.3f * rng.next_f32();

    const float x = h * 6.0f;
    const float fl = std::floor(x);
    const std::int64_t i = sat_cast<std::int64_t>(fl);
    const float f = x - fl;
    const float p = (1.0f - s) * v;
    const float q = (1.0f - f * s) * v;
    const float t = v * (1.0f - (1.0f - f) * s);

    // The six sectors of the hue wheel.
    const float sectors[6][3] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
    const float* rgb = sectors[((i % 6) + 6) % 6];
    auto channel = [](float c) { return sat_cast<std::uint8_t>(std::min(255.0f, std::max(0.0f, c * 255.0f))); };
    return {channel(rgb[0]), channel(rgb[1]), channel(rgb[2])};
}

// ---------------------------------------------------------------------------
// States

StateData initial_state_data(const Geography& geo, const content::Content& content,
                             std::span<const ProvinceState> provinces, StateId state, bool is_capital) {
    const StateGeo& sg = geo.state(state);
    std::uint64_t rough = 0;
    std::uint64_t pop = 0;
    for (const ProvinceId p : sg.provinces) {
        const Terrain t = geo.province(p).terrain;
        if (t == Terrain::Mountains || t == Terrain::Marsh || t == Terrain::Tundra) ++rough;
        if (p.index() < provinces.size()) pop += provinces[p.index()].population;
    }
    std::int32_t infrastructure = 2;
    if (!sg.provinces.empty()) {
        if (pop > 12'000'000) ++infrastructure;
        if (sg.provinces.size() < 2 * rough) --infrastructure;
    }
    if (is_capital) ++infrastructure;

    StateData data;
    data.infrastructure = static_cast<std::uint8_t>(infrastructure);
    data.deposits.assign(content.resources.size(), 0);
    return data;
}

namespace {

const content::TerrainDef& terrain_def(const content::Content& content, Terrain t) {
    return content.terrain.at(static_cast<std::size_t>(t));
}

/// Step 2 of the founding: the states of each landmass in id order and the
/// landmass's size in land provinces.
struct Landmass {
    std::vector<StateId> states;
    std::uint64_t size = 0;
};

/// Capitals: each landmass of 6 or more provinces, largest first, founds a share
/// of the wanted countries proportional to its size (at least one, at most half
/// its states) at spread-out states.
std::vector<StateId> place_capitals(const Geography& geo, Rng& rng) {
    std::size_t count = geo.landmasses;
    for (const StateGeo& s : geo.states) count = std::max<std::size_t>(count, std::size_t{s.landmass} + 1);
    std::vector<Landmass> landmasses(count);
    std::uint64_t sum = 0;
    for (const StateGeo& s : geo.states) {
        Landmass& l = landmasses[s.landmass];
        l.states.push_back(s.id);
        l.size += s.provinces.size();
        sum += s.provinces.size();
    }
    const float total = static_cast<float>(std::max<std::uint64_t>(1, sum));
    const float wanted = static_cast<float>(geo.params.countries);

    std::vector<std::size_t> order(landmasses.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return landmasses[a].size > landmasses[b].size; });

    std::vector<StateId> capitals;
    for (const std::size_t m : order) {
        const Landmass& l = landmasses[m];
        if (l.size < 6) continue;
        const std::uint64_t k = sat_cast<std::uint64_t>(std::round((static_cast<float>(l.size) * wanted) / total));
        const std::uint64_t n = l.states.size();
        const std::uint64_t picks = k == 0 ? 1 : std::min(k, std::max<std::uint64_t>(1, n / 2));
        const std::vector<StateId> chosen =
            mapgen::spread_picks<StateId>(std::span<const StateId>(l.states), static_cast<std::size_t>(picks), rng,
                                          [&geo](StateId s) { return geo.state(s).centre; });
        capitals.insert(capitals.end(), chosen.begin(), chosen.end());
    }
    // Country ids are 16-bit: a map that would found more countries keeps the first ones.
    constexpr std::size_t max_countries = std::size_t{std::numeric_limits<CountryId::rep>::max()} + 1;
    if (capitals.size() > max_countries) capitals.resize(max_countries);
    return capitals;
}

/// Territory: a Dijkstra search from all capitals at once, each country's step
/// into a state priced by the state's mean terrain movement, the state's cost
/// factor and the country's expansion weight. States the search cannot reach go
/// to the country whose capital state is nearest. Returns the owner per state.
std::vector<std::optional<CountryId>> divide_states(const Geography& geo, const content::Content& content,
                                                    const std::vector<StateId>& capitals,
                                                    const std::vector<std::uint64_t>& weight,
                                                    const std::vector<std::uint64_t>& factor) {
    const std::size_t n = geo.states.size();
    std::vector<std::optional<CountryId>> owner(n);
    std::vector<std::uint64_t> best(n, std::numeric_limits<std::uint64_t>::max());

    // The mean movement cost of each state's provinces.
    std::vector<std::uint64_t> avg(n, 0);
    for (std::size_t s = 0; s < n; ++s) {
        const StateGeo& sg = geo.states[s];
        std::uint64_t sum = 0;
        for (const ProvinceId p : sg.provinces) sum += terrain_def(content, geo.province(p).terrain).movement;
        avg[s] = sum / std::max<std::uint64_t>(1, sg.provinces.size());
    }

    using Entry = std::tuple<std::uint64_t, std::uint32_t, std::uint16_t>;  // cost, state, country
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> frontier;
    for (std::size_t c = 0; c < capitals.size(); ++c) {
        best[capitals[c].index()] = 0;
        frontier.emplace(0, capitals[c].value, static_cast<std::uint16_t>(c));
    }
    while (!frontier.empty()) {
        const auto [cost, state, country] = frontier.top();
        frontier.pop();
        if (owner[state]) continue;
        owner[state] = CountryId{country};
        for (const StateId nb : geo.states[state].neighbours) {
            if (nb.index() >= n || owner[nb.index()]) continue;
            const std::uint64_t step = avg[nb.index()] * factor[nb.index()] * 100 / weight[country];
            const std::uint64_t c = cost + step;
            if (c < best[nb.index()]) {
                best[nb.index()] = c;
                frontier.emplace(c, nb.value, country);
            }
        }
    }

    if (capitals.empty()) return owner;
    for (std::size_t s = 0; s < n; ++s) {
        if (owner[s]) continue;
        if (capitals.size() == 1) {
            owner[s] = CountryId{0};
            continue;
        }
        const Vec2 at = geo.states[s].centre;
        std::size_t nearest = 0;
        float nearest_d = 0.0f;
        for (std::size_t c = 0; c < capitals.size(); ++c) {
            const Vec2 cap = geo.state(capitals[c]).centre;
            const float dx = at.x - cap.x;
            const float dy = at.y - cap.y;
            const float d = dx * dx + dy * dy;
            if (c == 0 || d < nearest_d) {
                nearest = c;
                nearest_d = d;
            }
        }
        owner[s] = CountryId{static_cast<std::uint16_t>(nearest)};
    }
    return owner;
}

Country make_country(const content::Content& content, std::size_t index, std::string name, std::string tag,
                     std::array<std::uint8_t, 3> color, ProvinceId capital) {
    Country c;
    c.id = CountryId{static_cast<std::uint16_t>(index)};
    c.tag = std::move(tag);
    c.name = std::move(name);
    c.color = color;
    c.capital = capital;
    c.alive = true;
    c.ai = true;
    c.human = HumanControl{};
    c.alliance.reset();
    c.economy = Economy::make(content);
    c.military.templates = Template::defaults(content);
    c.military.manpower = 0;
    c.military.raised = 0;
    c.research = Research::make(content);
    c.home = HomeFront{};
    c.home.consumer_share = static_cast<std::uint32_t>(content.rules.consumer_goods_permille);
    c.home.need = 0;
    c.home.expected_per_million = 0;
    c.home.satisfaction = 1000;
    c.home.morale = 1000;
    c.home.level = 0;
    c.home.penalty = content::Modifiers{};
    return c;
}

}  // namespace

void state_pass(const Geography& geo, const content::Content& content, std::span<const StateId> capitals,
                WorldState& world) {
    std::vector<bool> is_capital(geo.states.size(), false);
    for (const StateId s : capitals) {
        if (s.index() < is_capital.size()) is_capital[s.index()] = true;
    }
    world.states.clear();
    world.states.reserve(geo.states.size());
    for (const StateGeo& s : geo.states) {
        world.states.push_back(initial_state_data(geo, content, world.provinces, s.id, is_capital[s.id.index()]));
    }

    // The south: the bottom 40 % of the map (y grows southwards).
    const float south_edge = static_cast<float>(geo.height) * 0.6f;
    const std::size_t resources = content.resources.size();
    Rng& rng = world.rng;
    for (const StateGeo& sg : geo.states) {
        StateData& data = world.states[sg.id.index()];
        const std::uint64_t roll = 60 + rng.below(81);
        data.infrastructure = static_cast<std::uint8_t>(std::min<std::uint32_t>(5, data.infrastructure + rng.below(2)));

        std::uint64_t pop = 0;
        for (const ProvinceId p : sg.provinces) {
            const ProvinceGeo& pg = geo.province(p);
            if (p.index() < world.provinces.size()) pop += world.provinces[p.index()].population;
            const bool south = pg.centre.y > south_edge;
            for (const content::DepositRule& rule : content.deposits) {
                if (rule.terrain != pg.terrain || (rule.south && !south)) continue;
                if (rng.below(100) >= rule.chance) continue;
                // A range of max below min wraps; a range of 0 gives exactly min.
                const std::uint32_t amount = rule.min + rng.below(rule.max - rule.min + 1u);
                if (rule.resource.index() < resources) data.deposits[rule.resource.index()] += amount;
            }
        }

        if (sg.provinces.empty()) continue;
        const std::uint64_t slots = std::uint64_t{data.infrastructure} + sg.provinces.size() + 2;
        const std::uint64_t budget = static_cast<std::uint32_t>(pop * roll / 150'000'000);
        const std::uint64_t civilian = std::min(2 * slots / 3, budget);
        const std::uint64_t military = std::min(slots - civilian, 2 * budget / 5);
        data.civilian_factories = static_cast<std::uint32_t>(civilian);
        data.military_factories = static_cast<std::uint32_t>(military);
    }
}

void country_pass(const Geography& geo, const content::Content& content, WorldState& world) {
    const std::size_t countries = world.countries.size();

    // Owned states (by their seat province) and population, per country.
    std::vector<std::vector<StateId>> owned(countries);
    for (std::size_t ci = 0; ci < countries; ++ci) {
        owned[ci] = economy::owned_states(geo, world, CountryId{static_cast<std::uint16_t>(ci)});
    }
    std::vector<std::uint64_t> population(countries, 0);
    for (const ProvinceState& p : world.provinces) {
        if (p.owner && p.owner->index() < countries) population[p.owner->index()] += p.population;
    }

    const content::Rules& rules = content.rules;
    const std::uint64_t days = content.scenario.starting_stockpile_days;
    std::optional<std::size_t> last_line;
    for (std::size_t e = 0; e < content.equipment.size(); ++e) {
        if (content.equipment[e].start_share != 0) last_line = e;
    }
    std::uint32_t line_template = 0;
    for (std::size_t t = 0; t < content.templates.size(); ++t) {
        if (content.templates[t].role == content::TemplateRole::Line) {
            line_template = static_cast<std::uint32_t>(t);
            break;
        }
    }

    for (std::size_t ci = 0; ci < countries; ++ci) {
        const CountryId id{static_cast<std::uint16_t>(ci)};
        const std::uint64_t pop = population[ci];
        std::uint32_t military = 0;
        std::uint32_t civilian = 0;
        for (const StateId s : owned[ci]) {
            military += world.states[s.index()].military_factories;
            civilian += world.states[s.index()].civilian_factories;
        }
        Country& country = world.countries[ci];
        Economy& economy = country.economy;

        // Production lines: each line with a start share takes its percentage of the
        // military factories, the last such line the rest. Shares adding up to more
        // than 100 leave the last line nothing rather than a wrapped-around count.
        std::uint64_t given = 0;
        for (std::size_t e = 0; e < content.equipment.size(); ++e) {
            std::uint64_t n = 0;
            if (last_line && e == *last_line) {
                n = sat_sub<std::uint64_t>(military, given);
            } else {
                n = content.equipment[e].start_share * military / 100;
            }
            const std::uint32_t factories =
                static_cast<std::uint32_t>(std::min<std::uint64_t>(n, std::numeric_limits<std::uint32_t>::max()));
            given += factories;
            Economy::set_line_factories(economy.lines, static_cast<std::uint16_t>(e), factories,
                                        rules.efficiency_start);
        }

        // The stockpile covers `days` days of every line's resource need ...
        for (std::size_t e = 0; e < content.equipment.size() && e < economy.lines.size(); ++e) {
            const std::vector<std::uint64_t>& need = content.equipment[e].resources;
            const std::uint64_t line_days = std::uint64_t{economy.lines[e].factories} * days;
            for (std::size_t r = 0; r < need.size() && r < economy.stockpile.size(); ++r) {
                economy.stockpile[r] += need[r] * line_days;
            }
        }
        for (std::size_t e = 0; e < content.equipment.size() && e < economy.equipment.size(); ++e) {
            economy.equipment[e] = content.equipment[e].start_stock_per_million * pop / 1'000'000;
        }
        country.military.manpower = pop / 100;

        // ... and of the consumer-goods factories.
        const std::uint32_t consumer =
            static_cast<std::uint32_t>((std::uint64_t{civilian} * rules.consumer_goods_permille + 999) / 1000);
        country.home.expected_per_million =
            std::max<std::uint64_t>(1, std::uint64_t{consumer} * 1'000'000 / std::max<std::uint64_t>(1, pop / 1000));
        const std::uint64_t consumer_days = std::uint64_t{consumer} * days;
        for (std::size_t r = 0; r < content.consumer_resources.size() && r < economy.stockpile.size(); ++r) {
            economy.stockpile[r] += content.consumer_resources[r] * consumer_days;
        }

        // Research institutes in the capital's state, one per `institutes_per_civilian`
        // civilian factories of the country, 1 to 6.
        if (country.capital.index() < geo.provinces.size()) {
            if (const std::optional<StateId> s = geo.province(country.capital).state;
                s && s->index() < world.states.size()) {
                const std::uint32_t d = std::max<std::uint32_t>(1, rules.institutes_per_civilian);
                world.states[s->index()].research_institutes = std::clamp<std::uint32_t>(civilian / d, 1, 6);
            }
        }

        // Starting divisions: one per 5,000,000 people (1 to 20), spread round the
        // seeds of the owned states, capital first. A country with nowhere to stand
        // them, or without a template, raises none.
        const std::uint64_t count = pop < 5'000'000 ? 1 : std::min<std::uint64_t>(pop / 5'000'000, 20);
        std::vector<ProvinceId> places;
        places.reserve(owned[ci].size());
        for (const StateId s : owned[ci]) places.push_back(geo.state(s).seed);
        std::sort(places.begin(), places.end());
        std::stable_partition(places.begin(), places.end(), [&](ProvinceId p) { return p == country.capital; });
        if (!places.empty() && line_template < country.military.templates.size()) {
            for (std::uint64_t i = 0; i < count; ++i) {
                world.spawn_division(id, line_template, places[i % places.size()], 0);
            }
        }

        navy::starting_fleet(geo, content, world, id, military);
    }

    for (std::size_t ci = 0; ci < countries; ++ci) {
        command::organize(geo, content, world, CountryId{static_cast<std::uint16_t>(ci)});
    }
}

WorldState initial_state(const Geography& geo, const content::Content& content) {
    Rng rng{geo.params.seed ^ seed_mix};

    const std::vector<StateId> capitals = place_capitals(geo, rng);

    std::vector<std::uint64_t> weight;
    weight.reserve(capitals.size());
    for (std::size_t c = 0; c < capitals.size(); ++c) weight.push_back(60 + rng.below(101));
    std::vector<std::uint64_t> factor;
    factor.reserve(geo.states.size());
    for (std::size_t s = 0; s < geo.states.size(); ++s) factor.push_back(80 + rng.below(41));

    const std::vector<std::optional<CountryId>> state_owner = divide_states(geo, content, capitals, weight, factor);

    std::vector<ProvinceId> capital_province;
    capital_province.reserve(capitals.size());
    for (const StateId s : capitals) capital_province.push_back(geo.state(s).seed);

    WorldState world;
    NameGen names;
    TagSet tags;
    world.countries.reserve(capitals.size());
    for (std::size_t i = 0; i < capitals.size(); ++i) {
        std::string name = names.country(rng);
        std::string tag = make_tag(name, tags, rng);
        const std::array<std::uint8_t, 3> color = country_color(static_cast<std::uint32_t>(i), rng);
        world.countries.push_back(
            make_country(content, i, std::move(name), std::move(tag), color, capital_province[i]));
    }

    std::vector<bool> is_capital(geo.provinces.size(), false);
    for (const ProvinceId p : capital_province) {
        if (p.index() < is_capital.size()) is_capital[p.index()] = true;
    }
    world.provinces.reserve(geo.provinces.size());
    for (const ProvinceGeo& pg : geo.provinces) {
        const std::uint64_t roll = 60 + rng.below(81);
        std::uint64_t population = std::uint64_t{pg.cells} * terrain_def(content, pg.terrain).density * roll / 25;
        if (pg.coastal) population = population * 13 / 10;
        if (is_capital[pg.id.index()]) population *= 3;
        ProvinceState ps;
        if (pg.state && pg.state->index() < state_owner.size()) ps.owner = state_owner[pg.state->index()];
        ps.controller = ps.owner;
        ps.population = population;
        world.provinces.push_back(ps);
    }

    const content::Scenario& sc = content.scenario;
    world.date = GameDate::make(sc.start_year, sc.start_month, sc.start_day, 0);
    world.supply.assign(geo.provinces.size(), 1000);
    world.rng = rng;

    state_pass(geo, content, capitals, world);
    country_pass(geo, content, world);
    return world;
}

}  // namespace corvane::scenario
