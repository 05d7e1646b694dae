// The script-facing method table: every registered method of both engine
// classes against its row of the table, the order and levels of registration,
// and the calls the binding refuses before a body runs.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "ext/game_fixture.hpp"

namespace corvane::ext {
namespace {

using engine::CallErrorKind;
using engine::MethodRecord;
using engine::Variant;

// These are the two flag words the table expects. They are compared with each registered method's
// flags as whole values, not bit by bit.
enum Kind : std::uint32_t { kMut = 1, kConst = 5 };

/// One row of the method table: number, module, name, parameters as
/// "name: type" separated by ", ", result type, flags.
struct Row {
    // Numbers run from 1 with no gaps. TheTableIsWhole checks this, and row() relies on it to find
    // a row by position.
    int number;
    std::string_view module;
    std::string_view name;
    std::string_view params;
    std::string_view result;
    Kind kind;
};

// The whole table: rows 1 to 121 belong to CorvaneGame, 122 and 123 to CrashReporter.
const std::vector<Row> kTable = {
    {1, "lib", "load_content", "packs: Array, seed: int", "String", kMut},
    {2, "lib", "new_game", "seed: int", "void", kMut},
    {3, "lib", "local_maps", "", "Array", kConst},
    {4, "lib", "new_game_on_map", "map: String, seed: int", "void", kMut},
    {5, "lib", "content_info", "", "Dictionary", kConst},
    {6, "lib", "save_game", "path: String", "String", kConst},
    {7, "lib", "load_game", "path: String", "String", kMut},
    {8, "lib", "map_size", "", "Vector2i", kConst},
    {9, "lib", "province_map_image", "", "Image", kConst},
    {10, "lib", "elevation_image", "", "Image", kConst},
    {11, "lib", "set_fog", "on: bool", "void", kMut},
    {12, "lib", "fog", "", "bool", kConst},
    {13, "lib", "visibility", "player: int", "PackedByteArray", kConst},
    {14, "lib", "info_images", "mode: int, selected: int, player: int", "Array", kConst},
    {15, "lib", "province_at", "x: int, y: int", "int", kConst},
    {16, "lib", "country_labels", "", "Array", kConst},
    {17, "lib", "capitals", "", "Array", kConst},
    {18, "lib", "news_map_image", "province: int, width: int, height: int", "Image", kConst},
    {19, "lib", "province_center", "id: int", "Vector2", kConst},
    {20, "lib", "advance", "delta: float, paused: bool, speed: int, player: int", "Dictionary", kMut},
    {21, "lib", "date", "", "PackedInt32Array", kConst},
    {22, "lib", "country_count", "", "int", kConst},
    {23, "lib", "province_info", "id: int", "Dictionary", kConst},
    {24, "lib", "state_info", "id: int", "Dictionary", kConst},
    {25, "lib", "specialize_institutes", "country: int, state: int, field: int", "void", kMut},
    {26, "lib", "country_info", "id: int", "Dictionary", kConst},
    {27, "lib", "leader_portraits", "pool: int", "PackedInt32Array", kConst},
    {28, "lib", "victory_info", "", "Dictionary", kConst},
    {29, "lib", "at_war", "a: int, b: int", "bool", kConst},
    {30, "lib", "economy_info", "id: int", "Dictionary", kConst},
    {31, "lib", "can_build", "country: int, state: int, kind: int", "String", kConst},
    {32, "lib", "army_info", "id: int", "Dictionary", kConst},
    {33, "lib", "template_preview", "battalions: PackedInt32Array", "Dictionary", kConst},
    {34, "lib", "unit_stacks", "per_state: bool", "Array", kConst},
    {35, "lib", "fleets", "", "Array", kConst},
    {36, "lib", "battles_of", "country: int", "Array", kConst},
    {37, "lib", "battle_setup", "province: int", "Dictionary", kConst},
    {38, "lib", "battle_outcome", "country: int, province: int, divisions: Array, attackers_won: bool", "void", kMut},
    {39, "lib", "set_tactic", "country: int, province: int, tactic: int", "void", kMut},
    {40, "lib", "battle_markers", "", "PackedVector2Array", kConst},
    {41, "lib", "battle_provinces", "", "PackedInt64Array", kConst},
    {42, "lib", "division_info", "id: int", "Dictionary", kConst},
    {43, "lib", "armies_info", "country: int", "Array", kConst},
    {44, "lib", "set_army_order", "country: int, army: int, kind: String, provinces: PackedInt64Array, province: int",
     "void", kMut},
    {45, "lib", "suggest_front", "country: int, army: int", "PackedInt64Array", kConst},
    {46, "lib", "commanders_info", "country: int", "Array", kConst},
    {47, "lib", "unassigned_divisions", "country: int", "PackedInt64Array", kConst},
    {48, "lib", "create_army", "country: int", "void", kMut},
    {49, "lib", "disband_army", "country: int, army: int", "void", kMut},
    {50, "lib", "assign_to_army", "country: int, army: int, ids: PackedInt64Array", "void", kMut},
    {51, "lib", "assign_commander", "country: int, army: int, commander: int", "void", kMut},
    {52, "lib", "division_exists", "id: int", "bool", kConst},
    {53, "lib", "set_player", "new: int, old: int", "void", kMut},
    {54, "lib", "declare_war", "country: int, target: int", "void", kMut},
    {55, "lib", "annex", "province: int, country: int", "void", kMut},
    {56, "lib", "set_production", "country: int, equipment: int, factories: int", "void", kMut},
    {57, "lib", "queue_construction", "country: int, state: int, kind: int", "void", kMut},
    {58, "lib", "cancel_construction", "country: int, index: int", "void", kMut},
    {59, "lib", "recruit", "country: int, template: int, province: int", "void", kMut},
    {60, "lib", "add_template", "country: int, name: String, battalions: PackedInt32Array", "void", kMut},
    {61, "lib", "move_divisions", "country: int, ids: PackedInt64Array, target: int", "Dictionary", kMut},
    {62, "lib", "trade_info", "country: int", "Dictionary", kConst},
    {63, "lib", "set_trade", "country: int, exporter: int, resource: int, amount: int", "void", kMut},
    {64, "lib", "war_score", "a: int, b: int", "int", kConst},
    {65, "lib", "truce_days", "a: int, b: int", "int", kConst},
    {66, "lib", "relation_info", "a: int, b: int", "Dictionary", kConst},
    {67, "lib", "alliances_open", "", "bool", kConst},
    {68, "lib", "alliance_offers", "country: int", "Array", kConst},
    {69, "lib", "alliance_blocked", "a: int, b: int", "String", kConst},
    {70, "lib", "propose_alliance", "country: int, target: int", "void", kMut},
    {71, "lib", "answer_alliance", "country: int, from: int, accept: bool", "void", kMut},
    {72, "lib", "leave_alliance", "country: int", "void", kMut},
    {73, "lib", "alliance_members", "country: int", "PackedInt64Array", kConst},
    {74, "lib", "pact_offers", "country: int", "Array", kConst},
    {75, "lib", "propose_pact", "country: int, target: int", "void", kMut},
    {76, "lib", "answer_pact", "country: int, from: int, accept: bool", "void", kMut},
    {77, "lib", "cancel_pact", "country: int, target: int", "void", kMut},
    {78, "lib", "set_guarantee", "country: int, target: int, on: bool", "void", kMut},
    {79, "lib", "offer_peace", "country: int, target: int, white: bool", "void", kMut},
    {80, "lib", "peace_offers", "country: int", "Array", kConst},
    {81, "lib", "demo_battle", "country: int", "int", kMut},
    {82, "lib", "demo_peace", "country: int", "int", kMut},
    {83, "lib", "answer_peace", "country: int, from: int, accept: bool", "void", kMut},
    {84, "lib", "move_fleet", "country: int, fleet: int, target: int", "String", kMut},
    {85, "lib", "form_fleet", "country: int, port: int", "String", kMut},
    {86, "lib", "disband_fleet", "country: int, fleet: int", "void", kMut},
    {87, "lib", "ships_in_stock", "country: int", "int", kConst},
    {88, "lib", "fleet_info", "fleet: int", "Dictionary", kConst},
    {89, "lib", "set_fleet_mission", "country: int, fleet: int, kind: int, area: int", "void", kMut},
    {90, "lib", "stop_divisions", "country: int, ids: PackedInt64Array", "void", kMut},
    {91, "lib", "demo_orders", "player: int, days: int", "Array", kMut},
    {92, "lib", "demo_war", "player: int", "Array", kMut},
    {93, "borders", "border_lines", "", "Array", kConst},
    {94, "borders", "border_mesh", "", "Dictionary", kConst},
    {95, "borders", "border_kinds", "pairs: PackedInt32Array", "PackedByteArray", kConst},
    {96, "guide", "guide_info", "country: int", "Dictionary", kConst},
    {97, "research", "research_info", "country: int", "Dictionary", kConst},
    {98, "research", "assign_scientist", "country: int, scientist: int, field: int", "void", kMut},
    {99, "research", "set_research_allocation", "country: int, allocation: PackedInt32Array", "void", kMut},
    {100, "research", "set_research_project", "country: int, field: int, technology: int", "void", kMut},
    {101, "research", "set_consumer_share", "country: int, share: int", "void", kMut},
    {102, "research", "set_line_model", "country: int, equipment: int, model: int", "void", kMut},
    {103, "online", "net_connect", "url: String, name: String, token: String", "void", kMut},
    {104, "online", "net_disconnect", "", "void", kMut},
    {105, "online", "is_online", "", "bool", kConst},
    {106, "online", "net_poll", "", "Array", kMut},
    {107, "online", "net_info", "", "Dictionary", kConst},
    {108, "online", "net_find_match", "find: bool", "void", kConst},
    {109, "online", "net_list_rooms", "", "void", kConst},
    {110, "online", "net_create_room", "name: String, size: int, seed: int, packs: PackedStringArray, mode: int",
     "void", kConst},
    {111, "online", "net_set_roles", "player: int, roles: Dictionary", "void", kConst},
    {112, "online", "net_configure_room", "size: int, seed: int, packs: PackedStringArray, mode: int", "void", kConst},
    {113, "online", "net_join_room", "room: int", "void", kConst},
    {114, "online", "net_leave_room", "", "void", kConst},
    {115, "online", "net_chat", "text: String", "void", kConst},
    {116, "online", "net_set_time", "speed: int, paused: bool", "void", kConst},
    {117, "online", "net_pick_country", "country: int", "void", kConst},
    {118, "online", "lan_host", "name: String, port: int", "String", kMut},
    {119, "online", "lan_port", "", "int", kConst},
    {120, "online", "lan_stop", "", "void", kMut},
    {121, "online", "lan_scan", "", "Array", kMut},
    {122, "crash", "send", "url: String, report: String", "void", kMut},
    {123, "crash", "poll", "", "String", kMut},
};

struct Param {
    std::string name;
    std::string type;
};

// Splits on ", " and then on ": ". For "x: int, y: int", the first item is "x: int" (name x, type
// int) and 8 characters are removed. The last item has no ", ", so end is clamped to its length
// and removing min(end + 2, size) empties the text. An empty string gives no parameters.
std::vector<Param> params_of(std::string_view text) {
    std::vector<Param> out;
    while (!text.empty()) {
        const size_t end = std::min(text.find(", "), text.size());
        const std::string_view item = text.substr(0, end);
        const size_t colon = item.find(": ");
        out.push_back({std::string(item.substr(0, colon)), std::string(item.substr(colon + 2))});
        text.remove_prefix(std::min(end + 2, text.size()));
    }
    return out;
}

// Turns the 1-based row number into an index; at() throws on a number outside the table.
const Row& row(int number) { return kTable.at(static_cast<size_t>(number - 1)); }

class Registration : public fixture::EngineTest {};

TEST_F(Registration, TheTableIsWhole) {
    ASSERT_EQ(kTable.size(), 123u);
    for (size_t i = 0; i < kTable.size(); ++i) EXPECT_EQ(kTable[i].number, static_cast<int>(i) + 1);
    // 121 rows belong to CorvaneGame, matching the range expect_rows checks for that class.
    EXPECT_EQ(std::count_if(kTable.begin(), kTable.end(), [](const Row& r) { return r.module != "crash"; }), 121);
    // Modules in registration order, each a contiguous block.
    std::vector<std::string_view> modules;
    // A new entry is added only when the module changes. A module split into two runs would appear
    // twice, so the equality below also checks that each module is one contiguous block.
    for (const Row& r : kTable) {
        if (modules.empty() || modules.back() != r.module) modules.push_back(r.module);
    }
    EXPECT_EQ(modules, (std::vector<std::string_view>{"lib", "borders", "guide", "research", "online", "crash"}));
}

/// The methods of `class_name` equal the table's rows `first` to `last`, in order.
void expect_rows(const engine::ClassDB& classes, std::string_view class_name, int first, int last) {
    SCOPED_TRACE(std::string(class_name));
    const engine::ClassDB::Entry* entry = classes.find_class(class_name);
    ASSERT_NE(entry, nullptr);

    std::vector<std::string> expected_names;
    for (int n = first; n <= last; ++n) expected_names.emplace_back(row(n).name);
    std::vector<std::string> names;
    for (const MethodRecord& m : entry->methods) names.push_back(m.name);
    // Name any difference first: the lists are too long to show whole.
    const auto has = [](const std::vector<std::string>& list, const std::string& name) {
        return std::find(list.begin(), list.end(), name) != list.end();
    };
    // Each missing or extra name gets its own message before the full comparison, so a failure
    // names the method instead of printing two 121-entry lists.
    for (const std::string& n : expected_names) EXPECT_TRUE(has(names, n)) << n << " is not registered";
    for (const std::string& n : names) EXPECT_TRUE(has(expected_names, n)) << n << " is not in the table";
    // ASSERT stops here on any difference. The loop below indexes methods by position, which would
    // run past the end if the counts differed.
    ASSERT_EQ(names, expected_names);

    for (int n = first; n <= last; ++n) {
        const Row& r = row(n);
        // Methods and rows pair up by position, because the names were just shown to match in
        // order.
        const MethodRecord& m = entry->methods[static_cast<size_t>(n - first)];
        SCOPED_TRACE(std::string(r.name));
        const std::vector<Param> want = params_of(r.params);
        // The count is asserted before the loop indexes m.params, so a short list cannot be read
        // past its end.
        ASSERT_EQ(m.params.size(), want.size());
        for (size_t p = 0; p < want.size(); ++p) {
            EXPECT_EQ(m.params[p].name, want[p].name);
            // Types are compared by their names as text, against the type part that params_of
            // split out of the row.
            EXPECT_EQ(m.params[p].type.name(), want[p].type);
        }
        EXPECT_EQ(m.result.name(), r.result);
        EXPECT_EQ(m.flags, static_cast<std::uint32_t>(r.kind));
    }
}

TEST_F(Registration, EveryMethodEqualsItsRowInTableOrder) {
    // The crash reporter first: its level comes first.
    EXPECT_EQ(driver().classes().extension_classes(), (std::vector<std::string>{"CrashReporter", "CorvaneGame"}));

    const engine::ClassDB::Entry* game_class = driver().classes().find_class("CorvaneGame");
    ASSERT_NE(game_class, nullptr);
    EXPECT_EQ(game_class->record.base, "Node");
    EXPECT_EQ(game_class->record.level, engine::InitLevel::Scene);
    expect_rows(driver().classes(), "CorvaneGame", 1, 121);

    const engine::ClassDB::Entry* reporter_class = driver().classes().find_class("CrashReporter");
    ASSERT_NE(reporter_class, nullptr);
    EXPECT_EQ(reporter_class->record.base, "RefCounted");
    EXPECT_EQ(reporter_class->record.level, engine::InitLevel::Core);
    expect_rows(driver().classes(), "CrashReporter", 122, 123);
}

TEST(RegistrationLevels, TheCrashReporterExistsFromTheCoreLevelOn) {
    using engine::InitLevel;
    using Names = std::vector<std::string>;
    {
        SCOPED_TRACE("the engine starts at the Core level");
        engine::Driver driver;
        // Each block builds its own driver, so registration starts from nothing instead of from
        // the fixture's shared engine.
        ASSERT_TRUE(driver.load(&corvane_library_init));
        driver.initialize(InitLevel::Core);
        EXPECT_EQ(driver.classes().extension_classes(), Names{"CrashReporter"});
        // The Servers level registers nothing new; CorvaneGame only appears at Scene.
        driver.initialize(InitLevel::Servers);
        EXPECT_EQ(driver.classes().extension_classes(), Names{"CrashReporter"});
        driver.initialize(InitLevel::Scene);
        EXPECT_EQ(driver.classes().extension_classes(), (Names{"CrashReporter", "CorvaneGame"}));
        {
            // A script may make one as soon as the class exists.
            const Variant reporter = driver.instantiate("CrashReporter");
            // A fresh reporter with nothing sent returns an empty string from poll.
            EXPECT_EQ(driver.call(reporter, "poll").value, Variant(""));
        }
        // Shutdown unregisters both classes, and neither block logs any error along the way.
        driver.shutdown();
        EXPECT_EQ(driver.classes().extension_classes(), Names{});
        EXPECT_EQ(driver.errors(), Names{});
    }
    {
        SCOPED_TRACE("the engine starts at the Scene level");
        engine::Driver driver;
        ASSERT_TRUE(driver.load(&corvane_library_init));
        // Jumping straight to Scene still registers both classes, with the Core-level class first.
        driver.initialize(InitLevel::Scene);
        EXPECT_EQ(driver.classes().extension_classes(), (Names{"CrashReporter", "CorvaneGame"}));
        driver.shutdown();
        EXPECT_EQ(driver.classes().extension_classes(), Names{});
        EXPECT_EQ(driver.errors(), Names{});
    }
}

TEST_F(Registration, CallsOfTheWrongShapeAreRefusedBeforeTheBody) {
    // Uses the fixture's shared game, so this test must leave its world as it found it.
    const Variant& g = shared();
    const Simulation* before = game(g).sim.get();

    // fog takes no parameters, so one argument is refused.
    const auto fog = driver().call(g, "fog", {Variant(true)});
    EXPECT_EQ(fog.error.kind, CallErrorKind::TooManyArguments);
    const auto new_game = driver().call(g, "new_game", {});
    // The error also reports how many arguments the method expects.
    EXPECT_EQ(new_game.error.kind, CallErrorKind::TooFewArguments);
    EXPECT_EQ(new_game.error.expected, 1);
    // A String is not converted to the int parameter; the call is refused as an invalid argument.
    const auto wrong_type = driver().call(g, "new_game", {Variant("5")});
    EXPECT_EQ(wrong_type.error.kind, CallErrorKind::InvalidArgument);
    // Each refused call logs exactly one error.
    EXPECT_EQ(driver().take_errors().size(), 3u);

    // The world is the same object, which shows the body of new_game never ran for any of the
    // refused calls.
    EXPECT_EQ(game(g).sim.get(), before) << "no new game was started";
    // A correctly shaped call still works afterwards and returns true.
    EXPECT_EQ(call(g, "fog"), Variant(true));
}

}  // namespace
}  // namespace corvane::ext
